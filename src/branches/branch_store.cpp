/*
 * Keeps the SQL behind branches in one place: free functions that read and write
 * business_branches, repair the active-branch setting, seed and move stock between branches, rank
 * products by revenue and pack the catalog as JSON. No state is held between calls; what they
 * share is the data::Sql handle and the tables and settings behind it, and the caller passes in
 * the time. A stock transfer takes two calls: createStockTransfer only records a pending row, and
 * completeStockTransfer later moves the goods, journals them and queues relay messages in one
 * transaction. Deleting a branch ends by resolving the active branch again, so the setting does
 * not keep pointing at the removed row.
 */
#include "branches/branch_store.h"

#include "auth/first_run_seeds.h"
#include "branches/branch_record.h"
#include "branches/transfer_relay_store.h"
#include "catalog/product_record.h"
#include "catalog/stock_journal.h"
#include "catalog/stock_quantity.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "data/app_settings.h"
#include "reports/branch_scope.h"
#include "reports/report_period.h"

#include <QJsonArray>

#include <cmath>

namespace tarvo::branches {

namespace {

// Picks by id and not by the list order, so the answer stays the same when branches are re-sorted.
// With branches 1, 3 and 5, where 3 and 5 are marked main, it gives 3; with none marked it gives
// 1. An empty table gives nullopt, which resolveActiveBranchId takes as the signal to seed.
std::optional<qint64> firstBranchIdOrdered(data::Sql& sql)
{
    std::optional<QVariantMap> row
        = sql.queryOne(QStringLiteral("SELECT id FROM business_branches WHERE is_main = 1 ORDER BY id ASC LIMIT 1"));
    if (!row)
        row = sql.queryOne(QStringLiteral("SELECT id FROM business_branches ORDER BY id ASC LIMIT 1"));
    if (!row)
        return std::nullopt;
    return row->value(QStringLiteral("id")).toLongLong();
}

// Never a null text: the table keeps "" for a missing value, and a null QString would bind as NULL.
QString trimmedBranchText(const QVariant& value)
{
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    return text.isNull() ? QStringLiteral("") : text;
}

// Chooses the JSON type from the type held in the variant, not from the column. A blob becomes
// Base64 text, which looks like any other string in the package, so a reader has to know which
// columns are blobs. A type without a case of its own, a plain Int for instance, goes out as text.
QJsonValue catalogJsonValue(const QVariant& value)
{
    if (value.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return QJsonValue(value.toDouble());
    case QMetaType::QByteArray:
        return QJsonValue(QString::fromLatin1(value.toByteArray().toBase64()));
    default:
        return QJsonValue(value.toString());
    }
}

} // namespace

QList<QVariantMap> listBranchRows(data::Sql& sql)
{
    return sql.query(QStringLiteral("SELECT * FROM business_branches ORDER BY ") + QLatin1String(kBranchListOrder));
}

// Both order texts are constants, since an ORDER BY term cannot be bound as a parameter. The
// second order ends in id so that branches with equal sort_order keep a fixed sequence.
QList<BranchName> listBranchNames(data::Sql& sql, BranchNameOrder order)
{
    const QLatin1String orderBy(order == BranchNameOrder::branchList ? kBranchListOrder : "sort_order ASC, id ASC");
    QList<BranchName> names;
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT id, name FROM business_branches ORDER BY ") + orderBy))
        names.append({ row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("name")).toString() });
    return names;
}

// Ids below 1 are answered without a query, so 0 can stand for "no branch" in the callers.
std::optional<QVariantMap> getBranchRow(data::Sql& sql, qint64 id)
{
    if (id < 1)
        return std::nullopt;
    return sql.queryOne(QStringLiteral("SELECT * FROM business_branches WHERE id = ? LIMIT 1"), { id });
}

// Returns the stored id while it still names a row; otherwise it picks a branch, writes it to the
// setting and returns it. If the setting holds "7", branch 7 is gone and the main branch is 1,
// then "1" is stored and 1 returned. The result is 0 only when there is still no branch after
// seeding.
qint64 resolveActiveBranchId(data::Sql& sql, const QDateTime& now)
{
    auto storedBranch = [&sql]() -> std::optional<qint64> {
        const std::optional<QString> stored = data::readAppSettingValue(sql, QString::fromLatin1(kActiveBranchSetting));
        if (!stored)
            return std::nullopt;
        const std::optional<qint64> id = core::tryParseIntLoose(stored->trimmed());
        if (id && *id > 0 && getBranchRow(sql, *id))
            return id;
        return std::nullopt;
    };
    // Every sale asks: the usual answer needs no write transaction.
    if (const std::optional<qint64> id = storedBranch())
        return *id;
    return sql.transaction([&]() -> qint64 {
        // Asked again inside the transaction, because another connection may have repaired the
        // setting since the first look; its choice is then kept instead of being overwritten.
        if (const std::optional<qint64> id = storedBranch())
            return *id;
        std::optional<qint64> found = firstBranchIdOrdered(sql);
        // An empty table is seeded once and read again. The id is taken from the table, so nothing
        // here depends on which id the seed receives.
        if (!found) {
            auth::seedMainBranch(sql, now);
            found = firstBranchIdOrdered(sql);
        }
        if (!found)
            return 0;
        data::writeAppSetting(sql, QString::fromLatin1(kActiveBranchSetting), QString::number(*found));
        return *found;
    });
}

// A missing name key gives the default name, but a name that is present and blank is stored as "".
// primary_device_id is the one text that may stay NULL. A created_at given by the caller is kept,
// while updated_at is set to now in either case.
qint64 insertBranch(data::Sql& sql, const QVariantMap& values, const QDateTime& now)
{
    const QString time = core::isoLocalText(now);
    const QString name
        = values.contains(QStringLiteral("name")) ? trimmedBranchText(values.value(QStringLiteral("name"))) : QStringLiteral("Yeni Şube");
    const QVariant device = values.value(QStringLiteral("primary_device_id"));
    const QVariant created = values.value(QStringLiteral("created_at"));
    return sql.insert(QStringLiteral("INSERT INTO business_branches (name, manager_email, authorized_person, phone, is_main, "
                                     "primary_device_id, sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { name, trimmedBranchText(values.value(QStringLiteral("manager_email"))),
            trimmedBranchText(values.value(QStringLiteral("authorized_person"))),
            trimmedBranchText(values.value(QStringLiteral("phone"))), core::parseIntLoose(values.value(QStringLiteral("is_main"))),
            device.isNull() ? QVariant() : QVariant(device.toString()),
            core::parseIntLoose(values.value(QStringLiteral("sort_order"))),
            created.isNull() || created.toString().isEmpty() ? time : created.toString(), time });
}

// Writes only the columns whose keys are present, so a caller can change one field and leave the
// rest. For a name of " Merkez " alone, the statement sets name and updated_at, with "Merkez", the
// time and the id as arguments. A key that is present with a null value clears its column: to ""
// for the four texts, to NULL for the device. is_main is not among the columns, so passing it
// changes nothing.
bool updateBranch(data::Sql& sql, qint64 id, const QVariantMap& values, const QDateTime& now)
{
    if (id < 1)
        return false;
    QStringList sets;
    QVariantList args;
    // Column names come from this fixed list and not from the keys of the map, because they are
    // joined into the SQL text.
    for (const char* key : { "name", "manager_email", "authorized_person", "phone" }) {
        const QString column = QString::fromLatin1(key);
        if (!values.contains(column))
            continue;
        sets.append(column + QStringLiteral(" = ?"));
        args.append(trimmedBranchText(values.value(column)));
    }
    if (values.contains(QStringLiteral("primary_device_id"))) {
        const QVariant device = values.value(QStringLiteral("primary_device_id"));
        sets.append(QStringLiteral("primary_device_id = ?"));
        args.append(device.isNull() ? QVariant() : QVariant(device.toString()));
    }
    if (values.contains(QStringLiteral("sort_order"))) {
        sets.append(QStringLiteral("sort_order = ?"));
        args.append(core::parseIntLoose(values.value(QStringLiteral("sort_order"))));
    }
    // updated_at is set even when no known key was passed, so the SET list is never empty. The id
    // goes last in args, because placeholders are filled by position and the WHERE clause comes
    // last.
    sets.append(QStringLiteral("updated_at = ?"));
    args.append(core::isoLocalText(now));
    args.append(id);
    return sql.execute(QStringLiteral("UPDATE business_branches SET ") + sets.join(QStringLiteral(", "))
                   + QStringLiteral(" WHERE id = ?"),
               args)
        > 0;
}

// Without a main branch the asked branch itself takes the main branch's place in the scope. The
// clause and its parameters must come from the same scope object, or placeholders and values no
// longer match; "WHERE 1 = 1" gives the clause a condition to join onto.
qint64 countBranchOrders(data::Sql& sql, qint64 branchId)
{
    if (branchId < 1)
        return 0;
    const reports::BranchScope scope { branchId, reports::getMainBranchId(sql).value_or(branchId) };
    return sql
        .scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM orders WHERE 1 = 1") + reports::branchScopeClause(scope),
            reports::branchScopeParams(scope))
        .toLongLong();
}

// Refuses an unknown id, the main branch and the last remaining branch, all with false. Orders of
// the branch are not looked at here; a caller that cares has to ask countBranchOrders first.
bool deleteBranchRow(data::Sql& sql, qint64 id, const QDateTime& now)
{
    if (id < 1)
        return false;
    // The checks and the delete share one transaction, so the row count that allowed the delete
    // still holds when it runs.
    const bool deleted = sql.transaction([&] {
        const std::optional<QVariantMap> row = getBranchRow(sql, id);
        if (!row || core::parseIntLoose(row->value(QStringLiteral("is_main"))) == 1)
            return false;
        if (sql.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM business_branches")).toLongLong() <= 1)
            return false;
        return sql.execute(QStringLiteral("DELETE FROM business_branches WHERE id = ?"), { id }) > 0;
    });
    // Runs after the delete so that a setting naming this branch no longer finds its row and moves
    // to another one. When a different branch was active, this only reads.
    if (deleted)
        resolveActiveBranchId(sql, now);
    return deleted;
}

// Example: a tracked product with stock 12 and branches 1 (main) and 2 gets the rows 12 for branch
// 1 and 0 for branch 2. INSERT OR IGNORE leaves a row that conflicts with an existing key
// untouched, so quantities already kept there are not overwritten.
void seedBranchStock(data::Sql& sql, const QDateTime& now)
{
    // The shared stock is where the units are: it becomes the main branch's (the first branch when
    // none is marked main), and every other branch starts at 0, so the branches together hold what
    // the shop holds.
    const QList<QVariantMap> branchRows
        = sql.query(QStringLiteral("SELECT id FROM business_branches ORDER BY is_main DESC, sort_order, id"));
    const QList<QVariantMap> products
        = sql.query(QStringLiteral("SELECT id, stock FROM products WHERE is_stock_tracked = 1"));
    const QString time = core::isoLocalText(now);
    sql.transaction([&] {
        data::Statement insert = sql.prepare(QStringLiteral(
            "INSERT OR IGNORE INTO branch_product_stock (product_id, branch_id, quantity, updated_at) VALUES (?, ?, ?, ?)"));
        for (const QVariantMap& branch : branchRows) {
            const qint64 branchId = core::parseIntLoose(branch.value(QStringLiteral("id")));
            if (branchId < 1)
                continue;
            for (const QVariantMap& product : products) {
                const qint64 productId = core::parseIntLoose(product.value(QStringLiteral("id")));
                if (productId < 1)
                    continue;
                // SQLite refuses new bindings on a statement that has been stepped and not reset,
                // so the reset has to come before bindAll on every round.
                insert.reset();
                // Compares addresses: the loop variable is a reference into branchRows, so only
                // the first element matches. Looping over copies would make this false for every
                // branch and lose the shared stock.
                const bool holder = &branch == &branchRows.front();
                insert.bindAll({ productId, branchId,
                    holder ? catalog::stockValue(catalog::readStockValue(product.value(QStringLiteral("stock")))) : QVariant(0), time });
                insert.step();
            }
        }
    });
}

// Only records the request as pending; no stock changes until completeStockTransfer. Returns -1
// for a bad id, an empty quantity or a fraction of a whole-unit product, and -2 when both branches
// are the same. The available stock is not checked here, since it may change before completion.
qint64 createStockTransfer(
    data::Sql& sql, qint64 fromBranchId, qint64 productId, double quantity, qint64 toBranchId, const QDateTime& now)
{
    quantity = catalog::stockInUnit(quantity, false);
    if (fromBranchId < 1 || productId < 1 || !catalog::hasStockLeft(quantity) || toBranchId < 1)
        return -1;
    if (fromBranchId == toBranchId)
        return -2;
    // Pieces move whole; a measured product moves to the thousandth.
    const QVariant unit = sql.scalar(QStringLiteral("SELECT unit_type FROM products WHERE id = ?"), { productId });
    // For a whole-unit product 1.5 rounds to 2, which differs, so it is refused; 3.0 rounds to
    // itself and passes.
    if (catalog::isWholeUnit(unit.toString()) && !catalog::sameStock(quantity, std::round(quantity)))
        return -1;
    return sql.insert(QStringLiteral("INSERT INTO branch_stock_transfers (from_branch_id, to_branch_id, product_id, quantity, "
                                     "status, note, created_by_user_id, created_at) VALUES (?, ?, ?, ?, 'pending', NULL, NULL, ?)"),
        { fromBranchId, toBranchId, productId, catalog::stockValue(quantity), core::isoLocalText(now) });
}

// Returns true only when stock, journal, status and relay messages were all written together. A
// transfer that is no longer pending gives false, so completing it twice does not move the goods
// twice. Only TransferRefused is caught; other exceptions reach the caller.
bool completeStockTransfer(data::Sql& sql, qint64 transferId, const QDateTime& now, const QString& ownDeviceCode)
{
    // A refusal throws out of the transaction so that nothing written before it stays.
    struct TransferRefused { };
    try {
        return sql.transaction([&] {
            const std::optional<QVariantMap> transfer
                = sql.queryOne(QStringLiteral("SELECT * FROM branch_stock_transfers WHERE id = ? LIMIT 1"), { transferId });
            if (!transfer || transfer->value(QStringLiteral("status")).toString() != QLatin1String("pending"))
                return false;
            const qint64 from = core::parseIntLoose(transfer->value(QStringLiteral("from_branch_id")));
            const qint64 to = core::parseIntLoose(transfer->value(QStringLiteral("to_branch_id")));
            const qint64 product = core::parseIntLoose(transfer->value(QStringLiteral("product_id")));
            const double quantity = catalog::readStockValue(transfer->value(QStringLiteral("quantity")));
            if (from < 1 || to < 1 || product < 1 || !catalog::hasStockLeft(quantity))
                return false;
            const QVariant moved = catalog::stockValue(quantity);
            const QString time = core::isoLocalText(now);
            // A branch with a register of its own keeps its goods in that register's database: its side
            // travels there through the relay, and this database books only the sides served here.
            const QString fromRegister = relayTargetOf(sql, from, ownDeviceCode);
            const QString toRegister = relayTargetOf(sql, to, ownDeviceCode);
            const QString mode = normalizeStockMode(data::readAppSettingValue(sql, QString::fromLatin1(kStockModeSetting)));
            // Branch mode leaves both flags true, since both branch rows are changed here. With
            // one shared stock, a flag is cleared when that side's goods belong to another
            // register, and that side then gets no stock change and no journal row here.
            bool journalOut = true;
            bool journalIn = true;
            if (mode == QLatin1String("branch")) {
                // Rounded to the thousandth, so 1,5 kg moved off 2,375 kg leaves 0,875 kg and no float noise.
                if (sql.execute(QStringLiteral("UPDATE branch_product_stock SET quantity = ROUND(quantity - ?, 3), updated_at = ? "
                                               "WHERE product_id = ? AND branch_id = ? AND ROUND(quantity, 3) >= ?"),
                        { moved, time, product, from, moved })
                    == 0)
                    return false;
                // The receiving branch may have no row for this product yet; zero changed rows
                // means that, and the row is then inserted with the moved quantity as its start.
                if (sql.execute(QStringLiteral("UPDATE branch_product_stock SET quantity = ROUND(quantity + ?, 3), updated_at = ? "
                                               "WHERE product_id = ? AND branch_id = ?"),
                        { moved, time, product, to })
                    == 0)
                    sql.insert(QStringLiteral("INSERT INTO branch_product_stock (product_id, branch_id, quantity, updated_at) "
                                              "VALUES (?, ?, ?, ?)"),
                        { product, to, moved, time });
            } else {
                const std::optional<QVariantMap> row
                    = sql.queryOne(QStringLiteral("SELECT * FROM products WHERE id = ? LIMIT 1"), { product });
                if (!row || !catalog::isStockTracked(*row))
                    return false;
                journalOut = fromRegister.isEmpty();
                journalIn = toRegister.isEmpty();
                if (journalOut && journalIn) {
                    // One stock for the whole business: moving goods between branches served here leaves
                    // its total as it is, so the product is only checked and the two journal rows net to zero.
                    const double stock = catalog::readStockValue(row->value(QStringLiteral("stock")));
                    // Stock equal to the quantity apart from float error must still pass, so a
                    // plain "less than" is not enough.
                    if (stock < quantity && !catalog::sameStock(stock, quantity))
                        return false;
                } else if (journalOut) {
                    // The goods leave this register's shop for a branch that keeps its own stock.
                    if (sql.execute(QStringLiteral("UPDATE products SET stock = ROUND(stock - ?, 3) WHERE id = ? AND ROUND(stock, 3) >= ?"),
                            { moved, product, moved })
                        == 0)
                        return false;
                } else if (journalIn) {
                    // Goods arrive from a branch with its own register, so they add to the shared
                    // stock. COALESCE is needed because NULL plus a number stays NULL in SQL.
                    sql.execute(QStringLiteral("UPDATE products SET stock = ROUND(COALESCE(stock, 0) + ?, 3) WHERE id = ?"), { moved, product });
                }
            }
            const QString id = QString::number(transferId);
            // The sign carries the direction: 5 pieces from branch 1 to branch 2 are journaled as
            // -5 for branch 1 and 5 for branch 2.
            if (journalOut)
                catalog::insertStockMovement(sql, now, -quantity, catalog::movement::kTransferOut,
                    QStringLiteral("Transfer #%1 → şube %2").arg(id).arg(to), product, from);
            if (journalIn)
                catalog::insertStockMovement(sql, now, quantity, catalog::movement::kTransferIn,
                    QStringLiteral("Transfer #%1 ← şube %2").arg(id).arg(from), product, to);
            // By now stock and journal are already changed, so a status that is no longer pending
            // must throw; returning false would leave the transaction normally and keep those
            // writes.
            if (sql.execute(QStringLiteral("UPDATE branch_stock_transfers SET status = 'completed', completed_at = ? "
                                           "WHERE id = ? AND status = 'pending'"),
                    { time, transferId })
                == 0)
                throw TransferRefused {};
            const RelayedTransferSides sides { transferId, from, to, product, quantity, time };
            // Queued inside the transaction, so a relay message exists only if the transfer was
            // completed, and a rollback removes it too.
            if (!fromRegister.isEmpty())
                queueRelayedTransfer(sql, sides, TransferSide::out, fromRegister, now);
            if (!toRegister.isEmpty())
                queueRelayedTransfer(sql, sides, TransferSide::in, toRegister, now);
            return true;
        });
    } catch (const TransferRefused&) {
        return false;
    }
}

// An empty status lists transfers of every status. The LEFT JOIN keeps a transfer whose product
// has been deleted, with a null unit_type. The id breaks ties between transfers created at the
// same time, newest first.
QList<QVariantMap> getStockTransfers(data::Sql& sql, const QString& status)
{
    // With the product's unit, so a screen can say "5 adet" or "1,5 Kg".
    const QString select = QStringLiteral("SELECT t.*, p.unit_type FROM branch_stock_transfers t "
                                          "LEFT JOIN products p ON p.id = t.product_id ");
    if (!status.isEmpty())
        return sql.query(select + QStringLiteral("WHERE t.status = ? ORDER BY t.created_at DESC, t.id DESC"), { status });
    return sql.query(select + QStringLiteral("ORDER BY t.created_at DESC, t.id DESC"));
}

// Ranks by revenue, not by quantity, and stops at 25 products. Revenue uses the price on the order
// line: 2 at 30 and 1 at 25 give qty 3 and revenue 85, whatever the product costs now. Refunded
// orders are left out, and so are lines whose product row is gone, because of the INNER JOIN.
QList<QVariantMap> getTopSellingProducts(
    data::Sql& sql, const QDateTime& start, const QDateTime& end, std::optional<qint64> branchId)
{
    const reports::ReportBounds bounds = reports::reportBounds(start, end);
    QString text = QStringLiteral("SELECT p.id AS product_id, p.name AS product_name, SUM(oi.quantity) AS qty, "
                                  "SUM(oi.quantity * oi.unit_price) AS revenue FROM order_items oi "
                                  "INNER JOIN orders o ON o.id = oi.order_id INNER JOIN products p ON p.id = oi.product_id "
                                  "WHERE o.is_refunded = 0 AND o.created_at >= ? AND o.created_at <= ?");
    QVariantList args { bounds.start, bounds.end };
    // No branch, or an id below 1, means the whole business. The scope's values are appended after
    // the two time bounds, matching the order of the placeholders in the text.
    if (branchId && *branchId >= 1) {
        const reports::BranchScope scope { *branchId, reports::getMainBranchId(sql).value_or(0) };
        text += reports::branchScopeClause(scope, QStringLiteral("o"));
        args += reports::branchScopeParams(scope);
    }
    text += QStringLiteral(" GROUP BY p.id, p.name ORDER BY revenue DESC LIMIT 25");
    return sql.query(text, args);
}

// Each table is present in the package, as an empty array when it has no rows, so a reader can
// tell "no rows" from "not sent". SELECT * lets a newly added column travel without a change here.
// QJsonObject sorts its keys, so the order of this list does not reach the reader. The version is
// the caller's and is only stored beside the tables.
QJsonObject readCatalogPackage(data::Sql& sql, qint64 version)
{
    // A fixed list: the table names never come from outside.
    static const char* const tables[] = { "product_categories", "modifier_groups", "products", "product_variants",
        "modifier_options", "product_modifier_groups", "branch_product_prices" };
    QJsonObject package;
    for (const char* table : tables) {
        QJsonArray rows;
        for (const QVariantMap& row : sql.query(QStringLiteral("SELECT * FROM ") + QLatin1String(table))) {
            QJsonObject object;
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                object.insert(it.key(), catalogJsonValue(it.value()));
            rows.append(object);
        }
        package.insert(QLatin1String(table), rows);
    }
    package.insert(QLatin1String(kProductSyncVersionSetting), version);
    return package;
}

} // namespace tarvo::branches
