/*
 * Holds the SQL that stores table orders, approves them, takes their stock and moves them through
 * the kitchen. New and approved orders follow one path inside a transaction: rows are written,
 * stock is checked, stock is taken, and an exception from any step abandons the whole. The kitchen
 * functions mark lines prepared and then let settlePreparedOrder decide whether the order itself
 * moves from approved to prepared. No state is kept between calls, as callers pass in the
 * connection and mostly the time too. The added columns and indexes come from
 * prepareRestaurantSchema, which has to run before orders are stored.
 */
#include "restaurant/table_order_store.h"

#include "catalog/product_dialog_model.h"
#include "catalog/stock_quantity.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/null_text.h"
#include "core/record_reader.h"
#include "data/app_settings.h"
#include "sales/sale_stock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tarvo::restaurant {

namespace {

// A missing id is bound as NULL rather than 0, so it can't be mistaken for a stored id.
QVariant optionalId(const std::optional<qint64>& id) { return id ? QVariant(*id) : QVariant(); }

// Spliced in after "status IN", both in the partial index and in the active count, so the two
// conditions stay the same.
QString activeStatusSql() { return QString::fromLatin1(kActiveStatusSql); }

// Builds the inside of an IN list with one mark per value: a count of 3 gives "?, ?, ?". The
// caller has to bind exactly that many values, in the same order.
QString placeholders(qsizetype count)
{
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

// Keeps a shortage message readable when the product has no name: id 12 becomes "Ürün #12".
QString productLabel(const QVariantMap& product, qint64 id)
{
    const QString name = product.value(QStringLiteral("name")).toString();
    return name.isEmpty() ? QStringLiteral("Ürün #%1").arg(id) : name;
}

// Throws instead of returning a result, so that the transaction around the stock check is given up
// together with the rows already written in it.
[[noreturn]] void throwShortage(const QString& name, double required, double stock)
{
    throw sales::SaleStockError(QStringLiteral("Yetersiz stok: %1 (gerekli: %2, mevcut: %3)")
                                    .arg(name, catalog::stockText(required), catalog::stockText(stock))
                                    .toStdString());
}

// A NULL or empty flag counts as tracked.
bool trackedFlag(const QVariant& flag)
{
    if (flag.isNull() || !flag.isValid() || flag.toString().trimmed().isEmpty())
        return true;
    return core::parseIntLoose(flag) != 0;
}

// An order is finished for the kitchen when this count is 0. Cancelled lines don't hold it open,
// and an order with no lines counts as finished too.
const QString kOpenItemCount = QStringLiteral(
    "SELECT COUNT(*) FROM table_order_items WHERE table_order_id = ? AND kitchen_status != 'prepared' "
    "AND is_cancelled = 0");

} // namespace

// Expects table_orders and table_order_items to exist already. It can run again on a prepared
// database: columns are looked up before they are added, and the indexes use IF NOT EXISTS.
void prepareRestaurantSchema(data::Sql& sql)
{
    // The columns come before the indexes because the unique index below names origin_key and
    // can't be created without it.
    if (!sql.hasColumn(QStringLiteral("table_orders"), QStringLiteral("origin_key")))
        sql.exec(QStringLiteral("ALTER TABLE table_orders ADD COLUMN origin_key TEXT"));
    if (!sql.hasColumn(QStringLiteral("table_orders"), QStringLiteral("hold_reason")))
        sql.exec(QStringLiteral("ALTER TABLE table_orders ADD COLUMN hold_reason TEXT"));
    sql.exec(QStringLiteral(
        "CREATE INDEX IF NOT EXISTS idx_table_order_items_order ON table_order_items(table_order_id);"
        "CREATE INDEX IF NOT EXISTS idx_table_orders_remote_event ON table_orders(remote_event_id);"
        // An order a waiter device sent is stored once, however often its event arrives.
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_table_orders_origin_key ON table_orders(origin_key) "
        "WHERE origin_key IS NOT NULL;"));
    // The orders still at the tables and those awaiting approval, in the order the overviews read
    // them. Partial, with the overviews' own conditions, so the planner always takes them: a year of
    // completed orders makes the status index look unselective and the created_at index wins, which
    // reads every order ever taken.
    sql.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_table_orders_active_created_at ON table_orders(created_at, id) "
                            "WHERE status IN ")
        + activeStatusSql()
        + QStringLiteral(";CREATE INDEX IF NOT EXISTS idx_table_orders_submitted_created_at ON table_orders(created_at, id) "
                         "WHERE status = 'submitted';"));
}

NotAwaitingApprovalError::NotAwaitingApprovalError()
    : std::runtime_error(kNotAwaitingApprovalMessage)
{
}

// Writes the lines as they are given, without touching stock or the order's total. A line with no
// kitchen status starts as pending, while a status that is set is kept. The caller supplies the
// transaction.
void insertTableOrderItems(data::Sql& sql, qint64 orderId, const QList<TableOrderLine>& lines)
{
    for (const TableOrderLine& line : lines) {
        sql.insert(QStringLiteral("INSERT INTO table_order_items (table_order_id, product_id, product_name, quantity, "
                                  "unit_price, modifiers_json, kitchen_status) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { orderId, line.productId, line.productName.isEmpty() ? QStringLiteral("Ürün") : line.productName,
                line.quantity, line.unitPrice, line.modifiersJson,
                line.kitchenStatus && !line.kitchenStatus->isEmpty() ? *line.kitchenStatus : QStringLiteral("pending") });
    }
}

// Stores the order with its lines and gives the new id. Only an approved order takes stock here;
// with another status it is stored without a stock check, and a submitted one has its stock taken
// in approveTableOrderRows.
qint64 insertTableOrder(data::Sql& sql, const QDateTime& now, const NewTableOrder& order)
{
    // Refused before the transaction opens, so an empty order leaves no row behind.
    if (order.lines.isEmpty())
        throw std::invalid_argument("Masa siparişinde kalem yok.");
    const QString stamp = core::isoLocalText(now);
    const bool approved = order.status == TableOrderStatus::approved;
    // The approver and the approval time are written together or not at all: an approved order
    // with no approver, or with id 0, has NULL in both columns.
    const bool withApprover = approved && order.approvedByUserId && *order.approvedByUserId > 0;
    return sql.transaction([&] {
        const qint64 id = sql.insert(
            QStringLiteral("INSERT INTO table_orders (remote_event_id, table_id, table_name, status, total_amount, note, "
                           "source, assigned_waiter_id, approved_by_user_id, approved_at, created_at, updated_at, "
                           "origin_key, hold_reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { core::nullIfEmpty(order.remoteEventId), order.tableId, order.tableName, order.status,
                tableOrderTotal(order.lines), core::nullIfEmpty(order.note), order.source, optionalId(order.assignedWaiterId),
                withApprover ? QVariant(*order.approvedByUserId) : QVariant(), withApprover ? QVariant(stamp) : QVariant(),
                stamp, stamp, core::nullIfEmpty(order.originKey), core::nullIfEmpty(order.holdReason) });
        insertTableOrderItems(sql, id, order.lines);
        if (approved) {
            // The id is needed for the stock note, so the rows go in first. A shortage found here
            // throws and takes the inserted order back with it.
            checkTableOrderStock(sql, order.lines);
            takeTableOrderStock(sql, now, order.lines, id);
        }
        return id;
    });
}

// Compares the lines with the stock on record and throws at the first shortage; nothing is
// written. Lines with no catalogue product, or with a quantity below 1, are passed over, as they
// are in takeTableOrderStock.
void checkTableOrderStock(data::Sql& sql, const QList<TableOrderLine>& lines)
{
    for (const TableOrderLine& line : lines) {
        if (line.productId < 1 || line.quantity < 1)
            continue;
        const std::optional<QVariantMap> product = sql.queryOne(
            QStringLiteral("SELECT id, name, stock, is_stock_tracked FROM products WHERE id = ?"), { line.productId });
        // A product that is no longer in the catalogue has no stock to compare, so its line
        // doesn't block the order.
        if (!product)
            continue;
        const QList<QVariantMap> recipe = sales::loadProductRecipeItems(sql, line.productId);
        // Without a recipe the product's own stock decides: 3 ordered with 2 in stock throws, with
        // 3 in stock it passes. With a recipe, only the ingredients are checked and the product's
        // own stock is ignored.
        if (recipe.isEmpty()) {
            const double stock = catalog::readStockValue(product->value(QStringLiteral("stock")));
            if (trackedFlag(product->value(QStringLiteral("is_stock_tracked"))) && stock < double(line.quantity))
                throwShortage(productLabel(*product, line.productId), line.quantity, stock);
            continue;
        }
        for (const QVariantMap& item : recipe) {
            const qint64 ingredientId = core::parseIntLoose(item.value(QStringLiteral("ingredient_product_id")));
            const std::optional<QVariantMap> ingredient = sql.queryOne(
                QStringLiteral("SELECT id, name, stock, is_stock_tracked, unit_type FROM products WHERE id = ?"),
                { ingredientId });
            if (!ingredient || !trackedFlag(ingredient->value(QStringLiteral("is_stock_tracked"))))
                continue;
            // In the ingredient's own unit, as the sale will take it.
            const double required = sales::ingredientAmount(core::parseDoubleLoose(item.value(QStringLiteral("quantity"))),
                line.quantity, core::readText(*ingredient, QStringLiteral("unit_type")));
            // Without this, an ingredient whose stock is already below zero would be reported
            // short although nothing of it is needed: -1 is less than 0.
            if (required <= 0)
                continue;
            const double stock = catalog::readStockValue(ingredient->value(QStringLiteral("stock")));
            if (stock < required)
                throwShortage(productLabel(*ingredient, ingredientId), required, stock);
        }
    }
}

// Takes stock for the product and for its modifiers, each under a note carrying the order's
// number. It doesn't check for shortages itself, so callers run checkTableOrderStock first in the
// same transaction.
void takeTableOrderStock(data::Sql& sql, const QDateTime& now, const QList<TableOrderLine>& lines, qint64 orderId)
{
    const QString note = QStringLiteral("Masa sipariş #%1").arg(orderId);
    const QString type = QStringLiteral("SATIS");
    for (const TableOrderLine& line : lines) {
        if (line.productId < 1 || line.quantity < 1)
            continue;
        sales::deductProductStock(sql, now, sales::StockDirection::Sale, type, note, line.productId, line.quantity);
        sales::deductModifierStock(sql, now, sales::StockDirection::Sale, line.modifiersJson.toString(), type, note,
            line.quantity);
    }
}

// The given lines replace the stored ones entirely, and the total is worked out from them. The
// note is replaced as well: passing none clears the stored one.
void approveTableOrderRows(data::Sql& sql, const QDateTime& now, qint64 approverUserId,
    const QList<TableOrderLine>& lines, const std::optional<QString>& note, qint64 orderId)
{
    const QString stamp = core::isoLocalText(now);
    // The update comes first because its status condition is the guard. A second approval of the
    // same order changes 0 rows and throws before any line is deleted or any stock taken.
    sql.transaction([&] {
        // Only a submitted order has had no stock taken; anything else keeps its lines and stock.
        const int changed = sql.execute(
            QStringLiteral("UPDATE table_orders SET status = 'approved', approved_by_user_id = ?, approved_at = ?, "
                           "updated_at = ?, total_amount = ?, note = ?, hold_reason = NULL WHERE id = ? AND status = 'submitted'"),
            { approverUserId, stamp, stamp, tableOrderTotal(lines), note ? QVariant(*note) : QVariant(), orderId });
        if (changed == 0)
            throw NotAwaitingApprovalError();
        // A shortage thrown here also undoes the update above, so the order stays submitted with
        // its old lines and hold reason.
        checkTableOrderStock(sql, lines);
        sql.execute(QStringLiteral("DELETE FROM table_order_items WHERE table_order_id = ?"), { orderId });
        insertTableOrderItems(sql, orderId, lines);
        takeTableOrderStock(sql, now, lines, orderId);
    });
}

// Sets the status whatever the current one is, and leaves lines and stock alone. False means that
// no order has this id.
bool setTableOrderStatusRow(data::Sql& sql, const QDateTime& now, qint64 orderId, const QString& status)
{
    return sql.execute(QStringLiteral("UPDATE table_orders SET status = ?, updated_at = ? WHERE id = ?"),
               { status, core::isoLocalText(now), orderId })
        > 0;
}

namespace {

// "status = 'submitted'" narrowed to a waiter: his own orders, and with tables also theirs.
QString submittedScope(std::optional<qint64> waiterId, const QStringList& tableIds, QVariantList& args)
{
    QString where = QStringLiteral("status = 'submitted'");
    if (!waiterId)
        return where;
    // The waiter's id has to be bound before the table ids, because its mark comes first in both
    // forms of the condition. Waiter 7 with tables "3" and "5" binds 7, "3", "5" to
    // "assigned_waiter_id = ? OR table_id IN (?, ?)".
    args.append(*waiterId);
    if (tableIds.isEmpty())
        return where + QStringLiteral(" AND assigned_waiter_id = ?");
    for (const QString& id : tableIds)
        args.append(id);
    return where + QStringLiteral(" AND (assigned_waiter_id = ? OR table_id IN (") + placeholders(tableIds.size())
        + QStringLiteral("))");
}

} // namespace

// The waiter narrows only the submitted count; the active count covers the orders of all tables.
TableOrderCounts countTableOrders(data::Sql& sql, std::optional<qint64> waiterId, const QStringList& waiterTables)
{
    TableOrderCounts counts;
    counts.active = int(core::parseIntLoose(
        sql.scalar(QStringLiteral("SELECT COUNT(*) FROM table_orders WHERE status IN ") + activeStatusSql())));
    QVariantList args;
    const QString where = submittedScope(waiterId, waiterTables, args);
    counts.submitted
        = int(core::parseIntLoose(sql.scalar(QStringLiteral("SELECT COUNT(*) FROM table_orders WHERE ") + where, args)));
    return counts;
}

QList<QVariantMap> listSubmittedTableOrders(data::Sql& sql, std::optional<qint64> waiterId, const QStringList& tableIds)
{
    QVariantList args;
    const QString where = submittedScope(waiterId, tableIds, args);
    return sql.query(QStringLiteral("SELECT * FROM table_orders WHERE ") + where + QStringLiteral(" ORDER BY created_at ASC, id ASC"),
        args);
}

// A missing setting, or text that isn't a JSON array, gives an empty list. Entries without an id
// are dropped, while a table without a name is kept.
QList<StoredTable> readStoredTables(data::Sql& sql)
{
    const std::optional<QString> text = data::readAppSettingValue(sql, QStringLiteral("qr_menu_tables"));
    QList<StoredTable> tables;
    if (!text)
        return tables;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QStringLiteral("id"));
        StoredTable table;
        // Ids may be stored as numbers or as text. The step through qint64 keeps large numbers in
        // plain digits, where formatting the double directly would turn 1234567 into
        // "1.23457e+06".
        table.id = id.isDouble() ? QString::number(qint64(id.toDouble())) : id.toString().trimmed();
        table.name = object.value(QStringLiteral("name")).toString().trimmed();
        if (!table.id.isEmpty())
            tables.append(table);
    }
    return tables;
}

// --- kitchen ---

QList<QVariantMap> listKitchenOrders(data::Sql& sql)
{
    // Orders approved without an approver have no approved_at, so created_at puts those in order
    // among themselves.
    return sql.query(QStringLiteral(
        "SELECT o.* FROM table_orders o WHERE o.status = 'approved' AND EXISTS (SELECT 1 FROM table_order_items i "
        "WHERE i.table_order_id = o.id AND i.is_cancelled = 0 AND i.kitchen_status != 'prepared') "
        "ORDER BY o.approved_at ASC, o.created_at ASC"));
}

// The station belongs to the product, not to the line. The left join keeps lines whose product is
// gone, and they fall to the "general" station.
QList<QVariantMap> listTableOrderItems(data::Sql& sql, qint64 orderId)
{
    return sql.query(QStringLiteral("SELECT i.*, COALESCE(p.kitchen_station, 'general') AS kitchen_station "
                                    "FROM table_order_items i LEFT JOIN products p ON p.id = i.product_id "
                                    "WHERE i.table_order_id = ? AND i.is_cancelled = 0 ORDER BY i.id ASC"),
        { orderId });
}

// Also true for an order without lines and for an unknown id, since both count 0.
bool orderHasNoOpenItems(data::Sql& sql, qint64 orderId)
{
    return core::parseIntLoose(sql.scalar(kOpenItemCount, { orderId })) == 0;
}

// Moves approved orders that have no open line left, such as one whose last open line was
// cancelled, and gives how many moved.
int sweepPreparedOrders(data::Sql& sql, const QDateTime& now)
{
    const QList<QVariantMap> done = sql.query(QStringLiteral(
        "SELECT o.id FROM table_orders o WHERE o.status = 'approved' AND NOT EXISTS (SELECT 1 FROM table_order_items i "
        "WHERE i.table_order_id = o.id AND i.is_cancelled = 0 AND i.kitchen_status != 'prepared')"));
    if (done.isEmpty())
        return 0;
    const QString stamp = core::isoLocalText(now);
    int moved = 0;
    for (const QVariantMap& row : done) {
        const qint64 id = core::parseIntLoose(row.value(QStringLiteral("id")));
        if (id < 1)
            continue;
        // The comparison is evaluated before the addition, so each order adds 0 or 1. Repeating
        // the status condition leaves alone an order that is no longer approved.
        moved += sql.execute(QStringLiteral("UPDATE table_orders SET status = 'prepared', prepared_at = ?, updated_at = ? "
                                            "WHERE id = ? AND status = 'approved'"),
                     { stamp, stamp, id })
            > 0;
    }
    return moved;
}

// Closes the order once its last open line is done. True means the order is in a sound kitchen
// state: lines are still open, it has just moved, or it was already prepared. With no open lines,
// an unknown order or one in another status, such as submitted, gives false.
bool settlePreparedOrder(data::Sql& sql, qint64 orderId, const QDateTime& now)
{
    if (core::parseIntLoose(sql.scalar(kOpenItemCount, { orderId })) > 0)
        return true;
    const QString stamp = core::isoLocalText(now);
    if (sql.execute(QStringLiteral("UPDATE table_orders SET status = 'prepared', prepared_at = ?, updated_at = ? "
                                   "WHERE id = ? AND status = 'approved'"),
            { stamp, stamp, orderId })
        > 0)
        return true;
    const QVariant status = sql.scalar(QStringLiteral("SELECT status FROM table_orders WHERE id = ?"), { orderId });
    return !status.isNull() && status.toString() == TableOrderStatus::prepared;
}

// Lines that are already prepared keep their first prepared_at, and cancelled lines are left
// untouched.
bool markTableOrderPrepared(data::Sql& sql, qint64 orderId, const QDateTime& now)
{
    if (orderId < 1)
        return false;
    const QString stamp = core::isoLocalText(now);
    return sql.transaction([&] {
        sql.execute(QStringLiteral("UPDATE table_order_items SET kitchen_status = 'prepared', prepared_at = ? "
                                   "WHERE table_order_id = ? AND is_cancelled = 0 AND kitchen_status != 'prepared'"),
            { stamp, orderId });
        return settlePreparedOrder(sql, orderId, now);
    });
}

// Both station names are normalized before they are compared, which is why the lines are filtered
// here and not in the SQL. The result is that of settlePreparedOrder, so it is also true when no
// line matched but others are still open.
bool markKitchenStationReady(data::Sql& sql, qint64 orderId, const QString& station, const QDateTime& now)
{
    if (orderId < 1)
        return false;
    const QString wanted = catalog::normalizeKitchenStation(station);
    const QString stamp = core::isoLocalText(now);
    return sql.transaction([&] {
        for (const QVariantMap& item : listTableOrderItems(sql, orderId)) {
            const qint64 id = core::parseIntLoose(item.value(QStringLiteral("id")));
            if (id < 1 || !isOpenKitchenItem(item)
                || catalog::normalizeKitchenStation(item.value(QStringLiteral("kitchen_station"))) != wanted)
                continue;
            sql.execute(
                QStringLiteral("UPDATE table_order_items SET kitchen_status = 'prepared', prepared_at = ? WHERE id = ?"),
                { stamp, id });
        }
        return settlePreparedOrder(sql, orderId, now);
    });
}

// Marks one line and then settles its order, even if the line was already prepared, so a repeated
// call can still close the order.
bool markTableOrderItemPrepared(data::Sql& sql, qint64 itemId, const QDateTime& now)
{
    if (itemId < 1)
        return false;
    const QString stamp = core::isoLocalText(now);
    return sql.transaction([&] {
        const bool changed
            = sql.execute(QStringLiteral("UPDATE table_order_items SET kitchen_status = 'prepared', prepared_at = ? "
                                         "WHERE id = ? AND is_cancelled = 0 AND kitchen_status != 'prepared'"),
                  { stamp, itemId })
            > 0;
        const QVariant order
            = sql.scalar(QStringLiteral("SELECT table_order_id FROM table_order_items WHERE id = ?"), { itemId });
        const qint64 orderId = core::parseIntLoose(order);
        // With no order to settle, the answer is only whether the line changed; an unknown item
        // gives false.
        if (order.isNull() || orderId < 1)
            return changed;
        return settlePreparedOrder(sql, orderId, now);
    });
}

} // namespace tarvo::restaurant
