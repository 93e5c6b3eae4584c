#pragma once

#include "data/sql.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <utility>
#include <vector>

// The lines of a report's orders. A period's orders mostly fill a block of ids (ids are handed out
// one after another), and the lines' index is kept in order id order: the lines of such a block are
// read in one pass along that index, instead of a seek into it for every order.
namespace tarvo::reports {

// The orders a report covers, each with a number of the report's own (the place of its row, or 0):
// added while the orders are read, then looked up by id while their lines are.
class OrderSlots {
public:
    static constexpr qint32 kNone = -1;

    // Orders that are not read for themselves: their lines are joined to the scope's orders, each
    // line with slot 0.
    static OrderSlots byJoin()
    {
        OrderSlots orders;
        orders.m_byJoin = true;
        return orders;
    }

    void add(qint64 order, qint32 slot) { m_added.emplace_back(order, slot); }

    // After the last add. Ids that fill their block densely enough are kept in place, others in a
    // hash; denser still, the lines are read in a pass along their index, instead of a seek per order.
    void finish();

    bool isByJoin() const { return m_byJoin; }
    bool isEmpty() const { return !m_byJoin && m_count == 0; }
    qint64 count() const { return m_count; }
    bool isBlock() const { return m_block; }
    qint64 firstId() const { return m_first; }
    qint64 lastId() const { return m_last; }

    // The slot added with the order, kNone for an order not added.
    qint32 slotOf(qint64 order) const
    {
        if (m_inPlace) {
            const quint64 index = quint64(order) - quint64(m_first);
            return index < m_dense.size() ? m_dense[size_t(index)] : kNone;
        }
        return m_sparse.value(order, kNone);
    }

private:
    std::vector<std::pair<qint64, qint32>> m_added;
    qint64 m_count = 0;
    qint64 m_first = 0;
    qint64 m_last = -1;
    bool m_byJoin = false;
    bool m_inPlace = false;
    bool m_block = false;
    std::vector<qint32> m_dense;
    QHash<qint64, qint32> m_sparse;
};

// Where a report's orders come from: "o.<condition>" over orders as "o", with its parameters.
struct OrderScope {
    QString where;
    QVariantList params;
};

// A column for the lines' pass: the units of the line "oi" that left the shelf, for what the goods
// sold cost. A campaign's gift row (promotional, at price 0) first holds units that the customer
// scanned in the order's paid lines of the same product ("3 al 1 bedava" of 4 scanned units is a paid
// line of 4 and a gift row of 1): only the gift units beyond those paid units were handed over on
// top, shared over the order's gift rows of the product. Any other line left the shelf whole. The
// order's other lines are looked up for gift rows only.
QString shelfUnitsColumn();

// The orders of the scope, each with slot 0, from one pass over them.
OrderSlots readOrderSlots(data::Sql& sql, const OrderScope& scope);

// The orders of the scope for a pass over their lines alone. Over all branches, a period's orders
// fill their block of ids, which one pass over them tells; one branch's orders among the others'
// seldom do, and are joined to their lines without that pass.
OrderSlots ordersForTheirLines(data::Sql& sql, const OrderScope& scope, bool allBranches);

namespace detail {
// The lines' pass: "SELECT oi.order_id, <columns> FROM order_items oi ..." over the orders' block,
// or joined to the scope's orders, with `lineCondition` (over oi; may be empty) in either case.
void visitOrderLines(data::Sql& sql, const OrderSlots& orders, const OrderScope& scope, const QString& columns,
    const QString& lineCondition, void* self, void (*visit)(void*, qint32, const data::VisitedRow&));
}

// Hands every line of the orders (order_items as "oi") to visit(slot, line), the line's columns as
// `columns` lists them from column 1 on (column 0 is its order id), in no particular order. `scope`
// must choose the orders that were added (or those to join); it is read again only when they fill no
// block. Throws SqlError.
template <typename F>
void visitOrderLines(data::Sql& sql, const OrderSlots& orders, const OrderScope& scope, const QString& columns,
    const QString& lineCondition, F&& visit)
{
    using Visit = std::remove_reference_t<F>;
    detail::visitOrderLines(sql, orders, scope, columns, lineCondition, &visit,
        [](void* self, qint32 slot, const data::VisitedRow& line) { (*static_cast<Visit*>(self))(slot, line); });
}

} // namespace tarvo::reports
