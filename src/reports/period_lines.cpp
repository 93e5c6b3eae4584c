#include "reports/period_lines.h"

#include <algorithm>
#include <limits>

namespace tarvo::reports {

namespace {

constexpr quint64 kMaxDense = quint64(1) << 24;

// Slots sit in place by id while the ids are no sparser than one in four.
bool worthInPlace(quint64 span, qint64 count)
{
    return span > 0 && span <= kMaxDense && span <= quint64(4 * count + 1024);
}

// A pass along the lines' index reads the lines of every id of the block, a seek per order only the
// orders' own; the pass costs well under what a seek does per line, so it wins while most of the
// block's ids are the report's orders. A small block is read along in any case.
bool worthABlock(quint64 span, qint64 count)
{
    return span <= quint64(count + count / 2 + 1024);
}

} // namespace

void OrderSlots::finish()
{
    m_count = qint64(m_added.size());
    if (m_added.empty())
        return;
    const auto [low, high] = std::minmax_element(
        m_added.cbegin(), m_added.cend(), [](const auto& a, const auto& b) { return a.first < b.first; });
    m_first = low->first;
    m_last = high->first;
    const quint64 span = quint64(m_last) - quint64(m_first) + 1; // 0 only for ids over the whole range
    if (worthInPlace(span, m_count)) {
        m_inPlace = true;
        m_block = worthABlock(span, m_count);
        m_dense.assign(size_t(span), kNone);
        for (const auto& [order, slot] : m_added)
            m_dense[size_t(quint64(order) - quint64(m_first))] = slot;
    } else {
        m_sparse.reserve(qsizetype(m_added.size()));
        for (const auto& [order, slot] : m_added)
            m_sparse.insert(order, slot);
    }
    std::vector<std::pair<qint64, qint32>>().swap(m_added);
}

OrderSlots readOrderSlots(data::Sql& sql, const OrderScope& scope)
{
    OrderSlots orders;
    sql.visitRows(QStringLiteral("o.id"), QStringLiteral("FROM orders o WHERE ") + scope.where, scope.params,
        [&](const data::VisitedRow& order) { orders.add(order.int64(0), 0); });
    orders.finish();
    return orders;
}

OrderSlots ordersForTheirLines(data::Sql& sql, const OrderScope& scope, bool allBranches)
{
    return allBranches ? readOrderSlots(sql, scope) : OrderSlots::byJoin();
}

QString shelfUnitsColumn()
{
    static const QString gift = QStringLiteral("%1.is_promotional = 1 AND COALESCE(%1.unit_price, 0) = 0");
    static const QString column = QStringLiteral(
        "CASE WHEN %1 THEN (SELECT MAX(0.0, TOTAL(CASE WHEN %2 THEN g.quantity END) "
        "- TOTAL(CASE WHEN %2 THEN 0 ELSE g.quantity END)) * oi.quantity / TOTAL(CASE WHEN %2 THEN g.quantity END) "
        "FROM order_items g WHERE g.order_id = oi.order_id AND g.product_id = oi.product_id) ELSE oi.quantity END")
                                      .arg(gift.arg(QStringLiteral("oi")), gift.arg(QStringLiteral("g")));
    return column;
}

namespace detail {

void visitOrderLines(data::Sql& sql, const OrderSlots& orders, const OrderScope& scope, const QString& columns,
    const QString& lineCondition, void* self, void (*visit)(void*, qint32, const data::VisitedRow&))
{
    if (orders.isEmpty())
        return;
    const QString selected = QStringLiteral("oi.order_id, ") + columns;
    const QString alsoLine = lineCondition.isEmpty() ? QString() : QStringLiteral(" AND (%1)").arg(lineCondition);
    auto each = [&](const data::VisitedRow& line) {
        const qint32 slot = orders.isByJoin() ? 0 : orders.slotOf(line.int64(0));
        if (slot != OrderSlots::kNone)
            visit(self, slot, line);
    };
    if (orders.isBlock()) {
        sql.visitRows(selected, QStringLiteral("FROM order_items oi WHERE oi.order_id >= ? AND oi.order_id <= ?") + alsoLine,
            { orders.firstId(), orders.lastId() }, each);
        return;
    }
    sql.visitRows(selected, QStringLiteral("FROM orders o JOIN order_items oi ON oi.order_id = o.id WHERE (") + scope.where
            + QLatin1Char(')') + alsoLine,
        scope.params, each);
}

} // namespace detail

} // namespace tarvo::reports
