/*
 * Reads the orders and lines of restaurant tables and applies the checkout's changes to them,
 * keeping no state outside the database. On the reading side, order rows are grouped by table,
 * joined with their lines that are not cancelled and summed. On the writing side, cancelling,
 * increasing or adding a line each run in one transaction that first confirms the order is still
 * active, then moves stock, changes the line and rebuilds the order total from the stored lines.
 * Adding a product hands over to the increase path when a matching line exists. Completing orders
 * is a single guarded update.
 */
#include "restaurant/table_checkout_store.h"

#include "core/date_time_text.h"
#include "core/money_text.h"
#include "restaurant/table_order_store.h"
#include "sales/sale_stock.h"

#include <QHash>

#include <algorithm>

namespace tarvo::restaurant {

namespace {

// The constant is pasted into statements straight after "IN ", so its text has to carry its own
// parentheses; it adds no bound arguments.
QString activeStatuses() { return QString::fromLatin1(kActiveStatusSql); }

// Gives one mark per id, so 3 becomes "?, ?, ?". The count must equal the length of the list bound
// through idArgs, or marks and arguments no longer line up.
QString idPlaceholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

QVariantList idArgs(const QList<qint64>& ids)
{
    QVariantList args;
    for (const qint64 id : ids)
        args.append(id);
    return args;
}

// A NULL column and a key missing from the row both come back as empty text, so callers need only
// test isEmpty().
QString textOrEmpty(const QVariant& value) { return value.isNull() ? QString() : value.toString(); }

} // namespace

// The id breaks ties between orders created at the same moment, which keeps the sequence the same
// from one read to the next.
QList<QVariantMap> listActiveTableOrders(data::Sql& sql)
{
    return sql.query(QStringLiteral("SELECT * FROM table_orders WHERE status IN ") + activeStatuses()
        + QStringLiteral(" ORDER BY created_at ASC, id ASC"));
}

QList<TableOverview> listTableOverviewRows(data::Sql& sql, bool withSubmitted)
{
    QList<QVariantMap> orders = listActiveTableOrders(sql);
    // Submitted orders go behind the active ones, so a table that has both lists its active orders
    // first and takes its name from the first of those.
    if (withSubmitted)
        orders.append(listSubmittedTableOrders(sql, std::nullopt, {}));
    return buildTableOverview(sql, orders, withSubmitted);
}

// Works in two passes: the first collects the orders per table in order of appearance, the second
// reads each order's lines and drops tables left with none. The table name comes from the first
// order seen; later orders with another name do not change it, and a missing name falls back to
// the table id.
QList<TableOverview> buildTableOverview(data::Sql& sql, const QList<QVariantMap>& orders, bool keepAwaiting)
{
    QList<TableOverview> overviews;
    // Holds positions in the list rather than pointers, because appending may move the elements.
    QHash<QString, qsizetype> indexOfTable;
    for (const QVariantMap& order : orders) {
        const QString tableId = textOrEmpty(order.value(QStringLiteral("table_id")));
        if (tableId.isEmpty())
            continue;
        auto found = indexOfTable.constFind(tableId);
        if (found == indexOfTable.cend()) {
            TableOverview overview;
            overview.tableId = tableId;
            const QString name = textOrEmpty(order.value(QStringLiteral("table_name")));
            overview.name = name.isEmpty() ? tableId : name;
            // The size is taken before the append, so it is exactly the position the new overview
            // will get.
            found = indexOfTable.insert(tableId, overviews.size());
            overviews.append(overview);
        }
        overviews[*found].orders.append(order);
    }
    QList<TableOverview> withLines;
    for (TableOverview& overview : overviews) {
        for (const QVariantMap& order : overview.orders) {
            const QVariant id = order.value(QStringLiteral("id"));
            // An order without an id stays in the group's orders but adds no lines, no money and
            // no awaiting mark.
            if (id.isNull())
                continue;
            for (const QVariantMap& line : listTableOrderItems(sql, core::parseIntLoose(id))) {
                if (core::parseIntLoose(line.value(QStringLiteral("is_cancelled"))) == 1)
                    continue;
                overview.lines.append(line);
                overview.total += core::parseDoubleLoose(line.value(QStringLiteral("quantity")))
                    * core::parseDoubleLoose(line.value(QStringLiteral("unit_price")));
            }
            if (keepAwaiting && order.value(QStringLiteral("status")).toString() == TableOrderStatus::submitted)
                overview.awaitingApproval = true;
        }
        if (overview.lines.isEmpty())
            continue;
        // The sum is rounded once, after all orders of the table are added: 2 × 12.50 and 1 × 7.25
        // give 32.25.
        overview.total = core::roundToKurus(overview.total);
        withLines.append(overview);
    }
    // The sort is stable, so tables sharing a name keep the order in which they first appeared.
    std::stable_sort(withLines.begin(), withLines.end(), [](const TableOverview& a, const TableOverview& b) {
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return withLines;
}

QList<TableOrderLine> listTableOrderLineRows(data::Sql& sql, const QList<qint64>& orderIds)
{
    QList<TableOrderLine> lines;
    for (const qint64 orderId : orderIds) {
        for (const QVariantMap& item : listTableOrderItems(sql, orderId)) {
            if (core::parseIntLoose(item.value(QStringLiteral("is_cancelled"))) == 1 || item.value(QStringLiteral("id")).isNull()
                || item.value(QStringLiteral("product_id")).isNull())
                continue;
            TableOrderLine line;
            line.itemId = core::parseIntLoose(item.value(QStringLiteral("id")));
            line.productId = core::parseIntLoose(item.value(QStringLiteral("product_id")));
            const QString name = textOrEmpty(item.value(QStringLiteral("product_name")));
            line.productName = name.isEmpty() ? QStringLiteral("Ürün") : name;
            line.quantity = core::parseIntLoose(item.value(QStringLiteral("quantity")));
            line.unitPrice = core::parseDoubleLoose(item.value(QStringLiteral("unit_price")));
            line.modifiersJson = item.value(QStringLiteral("modifiers_json"));
            lines.append(line);
        }
    }
    return lines;
}

QList<QVariantMap> listTableOrdersByIds(data::Sql& sql, const QList<qint64>& orderIds)
{
    // Returning early keeps a statement with an empty IN list from being built.
    if (orderIds.isEmpty())
        return {};
    return sql.query(QStringLiteral("SELECT * FROM table_orders WHERE id IN (") + idPlaceholders(orderIds.size())
            + QStringLiteral(") ORDER BY id"),
        idArgs(orderIds));
}

bool isTableOrderActive(data::Sql& sql, qint64 orderId)
{
    const QVariant status = sql.scalar(QStringLiteral("SELECT status FROM table_orders WHERE id = ?"), { orderId });
    // An order that is not found counts as not active. A NULL status ends the same way below,
    // since it becomes empty text, which is not in the list.
    if (!status.isValid())
        return false;
    static const QStringList active { QStringLiteral("approved"), QStringLiteral("prepared"), QStringLiteral("open"),
        QStringLiteral("pending"), QStringLiteral("accepted") };
    return active.contains(textOrEmpty(status));
}

// Sums the stored lines again instead of adjusting the old total, so it must run after the line
// was changed and inside the same transaction. With lines of 3 × 40 and 1 × 15.50 the order gets
// 155.50; with every line cancelled it gets 0.
void recomputeTableOrderTotal(data::Sql& sql, qint64 orderId, const QDateTime& now)
{
    double total = 0;
    for (const QVariantMap& line : sql.query(
             QStringLiteral("SELECT quantity, unit_price FROM table_order_items WHERE table_order_id = ? AND is_cancelled = 0"),
             { orderId }))
        total += core::parseDoubleLoose(line.value(QStringLiteral("quantity")))
            * core::parseDoubleLoose(line.value(QStringLiteral("unit_price")));
    sql.execute(QStringLiteral("UPDATE table_orders SET total_amount = ?, updated_at = ? WHERE id = ?"),
        { core::roundToKurus(total), core::isoLocalText(now), orderId });
}

void reopenPreparedTableOrder(data::Sql& sql, qint64 orderId, const QDateTime& now)
{
    // The status condition makes this a no-op for an order in any state but "prepared", so callers
    // can run it without checking first.
    sql.execute(QStringLiteral("UPDATE table_orders SET status = 'approved', updated_at = ? WHERE id = ? AND status = 'prepared'"),
        { core::isoLocalText(now), orderId });
}

// All refusals come before the first write, so returning false leaves nothing to undo. Because the
// cancelled flag is read inside the transaction, cancelling the same line twice gives false the
// second time and its stock is returned once.
bool cancelTableLineRows(data::Sql& sql, qint64 itemId, const QDateTime& now)
{
    return sql.transaction([&] {
        const std::optional<QVariantMap> item
            = sql.queryOne(QStringLiteral("SELECT * FROM table_order_items WHERE id = ?"), { itemId });
        if (!item || core::parseIntLoose(item->value(QStringLiteral("is_cancelled"))) == 1)
            return false;
        const qint64 orderId = core::parseIntLoose(item->value(QStringLiteral("table_order_id")));
        if (orderId <= 0 || !isTableOrderActive(sql, orderId))
            return false;
        const qint64 productId = core::parseIntLoose(item->value(QStringLiteral("product_id")));
        const qint64 quantity = core::parseIntLoose(item->value(QStringLiteral("quantity")));
        if (productId <= 0 || quantity <= 0)
            return false;
        const QString note = QStringLiteral("Masa iptal #%1 kalem #%2").arg(orderId).arg(itemId);
        const QString type = QStringLiteral("IADE");
        sales::deductProductStock(sql, now, sales::StockDirection::Return, type, note, productId, quantity);
        // The options' stock is returned for the line's full quantity, as the product's is, so a
        // line of 3 gives back three times its options.
        sales::deductModifierStock(sql, now, sales::StockDirection::Return,
            textOrEmpty(item->value(QStringLiteral("modifiers_json"))), type, note, quantity);
        sql.execute(QStringLiteral("UPDATE table_order_items SET is_cancelled = 1 WHERE id = ?"), { itemId });
        recomputeTableOrderTotal(sql, orderId, now);
        return true;
    });
}

// Refusals are thrown rather than returned, and a throw inside the transaction abandons the whole
// change, including the new quantity if taking the stock fails afterwards.
void increaseTableLineRows(data::Sql& sql, qint64 itemId, const QDateTime& now)
{
    if (itemId < 1)
        throw TableLineRefusal("Geçersiz miktar.");
    sql.transaction([&] {
        const std::optional<QVariantMap> item
            = sql.queryOne(QStringLiteral("SELECT * FROM table_order_items WHERE id = ?"), { itemId });
        if (!item)
            throw TableLineRefusal("Kalem bulunamadı.");
        if (core::parseIntLoose(item->value(QStringLiteral("is_cancelled"))) == 1)
            throw TableLineRefusal("İptal edilmiş kalem artırılamaz.");
        const qint64 orderId = core::parseIntLoose(item->value(QStringLiteral("table_order_id")));
        if (orderId <= 0 || !isTableOrderActive(sql, orderId))
            throw TableLineRefusal("Sipariş ödeme için uygun değil.");
        // Describes only the added unit, not the whole line: going from 2 to 3 checks and takes
        // stock for 1.
        TableOrderLine unit;
        unit.productId = core::parseIntLoose(item->value(QStringLiteral("product_id")));
        unit.quantity = 1;
        unit.modifiersJson = item->value(QStringLiteral("modifiers_json"));
        checkTableOrderStock(sql, { unit });
        // The line goes back to pending with its prepared time cleared, because the added unit has
        // not been made yet; the order itself is reopened below for the same reason.
        sql.execute(QStringLiteral("UPDATE table_order_items SET quantity = ?, kitchen_status = 'pending', prepared_at = NULL "
                                   "WHERE id = ?"),
            { core::parseIntLoose(item->value(QStringLiteral("quantity"))) + 1, itemId });
        takeTableOrderStock(sql, now, { unit }, orderId);
        recomputeTableOrderTotal(sql, orderId, now);
        reopenPreparedTableOrder(sql, orderId, now);
    });
}

qint64 addProductToTableOrderRows(data::Sql& sql, const QList<qint64>& orderIds, qint64 productId,
    const QString& productName, double unitPrice, const QString& modifiersJson, const QDateTime& now)
{
    if (orderIds.isEmpty())
        throw TableLineRefusal("Aktif sipariş bulunamadı.");
    // The last id is taken as the newest order, so callers must pass the ids oldest first.
    const qint64 target = orderIds.last();
    // Only the newest order is looked at: a line of an older one is left as it was sent.
    for (const QVariantMap& item : listTableOrderItems(sql, target)) {
        // Options are compared as text, with missing and empty treated alike, so a product with
        // different options gets its own line.
        if (core::parseIntLoose(item.value(QStringLiteral("product_id"))) == productId
            && textOrEmpty(item.value(QStringLiteral("modifiers_json"))) == modifiersJson) {
            const qint64 itemId = core::parseIntLoose(item.value(QStringLiteral("id")));
            // Called before this function opens a transaction, since the increase runs in its own
            // and makes its own checks.
            increaseTableLineRows(sql, itemId, now);
            return itemId;
        }
    }
    if (target < 1 || productId < 1)
        throw TableLineRefusal("Geçersiz ürün veya miktar.");
    return sql.transaction([&] {
        if (!isTableOrderActive(sql, target))
            throw TableLineRefusal("Sipariş ödeme için uygun değil.");
        TableOrderLine unit;
        unit.productId = productId;
        unit.productName = productName;
        unit.quantity = 1;
        unit.unitPrice = core::roundToKurus(unitPrice);
        // Without options the field stays unset instead of holding empty text.
        if (!modifiersJson.isEmpty())
            unit.modifiersJson = modifiersJson;
        checkTableOrderStock(sql, { unit });
        insertTableOrderItems(sql, target, { unit });
        // Read right after the insert, because any row inserted while taking the stock would
        // replace the last id.
        const qint64 itemId = sql.lastInsertId();
        takeTableOrderStock(sql, now, { unit }, target);
        recomputeTableOrderTotal(sql, target, now);
        reopenPreparedTableOrder(sql, target, now);
        return itemId;
    });
}

// An order that is no longer active is left untouched and not counted: of three ids with one
// already completed, the result is 2. A caller can compare the count with its ids to notice that.
int completeActiveTableOrders(data::Sql& sql, const QList<qint64>& orderIds, const QDateTime& now)
{
    if (orderIds.isEmpty())
        return 0;
    // The time comes first because its mark stands before the id list in the statement.
    QVariantList args { core::isoLocalText(now) };
    args.append(idArgs(orderIds));
    return sql.execute(QStringLiteral("UPDATE table_orders SET status = 'completed', updated_at = ? WHERE id IN (")
            + idPlaceholders(orderIds.size()) + QStringLiteral(") AND status IN ") + activeStatuses(),
        args);
}

} // namespace tarvo::restaurant
