/*
 * Keeps both ends of the stock-transfer relay in the database. On the sending end a completed
 * transfer is frozen as JSON in an outbox row, and the row counts as waiting until it gets a sent
 * time. On the receiving end the JSON is checked, a local product is found for it, and the stock
 * change, journal row and receipt are written together. The transfer key links the two ends: it
 * stops a side from being queued twice and from being booked twice. The tables must be prepared
 * before anything else here reads or writes them.
 */
#include "branches/transfer_relay_store.h"

#include "branches/branch_record.h"
#include "branches/branch_store.h"
#include "catalog/product_record.h"
#include "catalog/stock_journal.h"
#include "catalog/stock_quantity.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "data/app_settings.h"

#include <QJsonDocument>

namespace tarvo::branches {

namespace {

QString sideText(TransferSide side) { return side == TransferSide::in ? QStringLiteral("in") : QStringLiteral("out"); }

QJsonObject branchPart(data::Sql& sql, qint64 branchId)
{
    const QVariant name = sql.scalar(QStringLiteral("SELECT name FROM business_branches WHERE id = ?"), { branchId });
    return { { QStringLiteral("id"), branchId }, { QStringLiteral("name"), name.isNull() ? QString() : name.toString() } };
}

// A branch that travelled without a name is shown by its number: id 7 gives "şube 7".
QString branchLabel(const QJsonObject& branch)
{
    const QString name = branch.value(QStringLiteral("name")).toString().trimmed();
    return name.isEmpty() ? QStringLiteral("şube %1").arg(qint64(branch.value(QStringLiteral("id")).toDouble())) : name;
}

QString textOf(const QVariant& value) { return value.isNull() ? QString() : value.toString().trimmed(); }

// The id alone does not decide. If "Çay" arrives with id 12 and product 12 here is "Kahve" with
// another barcode, the search goes on by barcode and then by name. Empty names and barcodes are
// skipped, so two products without a barcode never count as the same. When several rows share a
// barcode or name, the lowest id wins, which keeps the choice the same on every call.
std::optional<QVariantMap> matchingProduct(data::Sql& sql, const QJsonObject& product)
{
    const qint64 id = qint64(product.value(QStringLiteral("id")).toDouble());
    const QString name = product.value(QStringLiteral("name")).toString().trimmed();
    const QString barcode = product.value(QStringLiteral("barcode")).toString().trimmed();
    if (id > 0) {
        const std::optional<QVariantMap> same = sql.queryOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), { id });
        if (same
            && ((!name.isEmpty() && textOf(same->value(QStringLiteral("name"))).compare(name, Qt::CaseInsensitive) == 0)
                || (!barcode.isEmpty() && textOf(same->value(QStringLiteral("barcode"))) == barcode)))
            return same;
    }
    if (!barcode.isEmpty()) {
        if (auto byBarcode = sql.queryOne(QStringLiteral("SELECT * FROM products WHERE barcode = ? ORDER BY id LIMIT 1"), { barcode }))
            return byBarcode;
    }
    if (!name.isEmpty())
        return sql.queryOne(QStringLiteral("SELECT * FROM products WHERE TRIM(name) = ? COLLATE NOCASE ORDER BY id LIMIT 1"), { name });
    return std::nullopt;
}

} // namespace

// Can be run at every start, since existing tables are left alone. A null sent_at is what marks an
// outbox row as still waiting.
void prepareTransferRelaySchema(data::Sql& sql)
{
    sql.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS branch_transfer_outbox (transfer_key TEXT PRIMARY KEY, transfer_id INTEGER NOT NULL, "
        "target_device_id TEXT NOT NULL, payload TEXT NOT NULL, created_at TEXT NOT NULL, sent_at TEXT, last_error TEXT);"
        "CREATE TABLE IF NOT EXISTS branch_transfer_receipts (transfer_key TEXT PRIMARY KEY, sender_device_id TEXT, "
        "transfer_id INTEGER, product_id INTEGER, quantity INTEGER, applied_at TEXT NOT NULL);"));
}

// Both codes are trimmed and upper-cased before they are compared, so a stored " tarvo-a1b2"
// equals this register's own "TARVO-A1B2" and gives the empty result.
QString relayTargetOf(data::Sql& sql, qint64 branchId, const QString& ownDeviceCode)
{
    const QString code
        = textOf(sql.scalar(QStringLiteral("SELECT primary_device_id FROM business_branches WHERE id = ?"), { branchId })).toUpper();
    return code == ownDeviceCode.trimmed().toUpper() ? QString() : code;
}

void queueRelayedTransfer(
    data::Sql& sql, const RelayedTransferSides& sides, TransferSide side, const QString& targetDeviceId, const QDateTime& now)
{
    // The name and barcode are copied into the payload now, so a later rename here does not change
    // what is sent. If the product row is gone, the id still travels with both texts empty.
    const std::optional<QVariantMap> product
        = sql.queryOne(QStringLiteral("SELECT id, name, barcode FROM products WHERE id = ?"), { sides.productId });
    const QJsonObject transfer {
        { QStringLiteral("transfer_id"), sides.transferId },
        { QStringLiteral("side"), sideText(side) },
        { QStringLiteral("quantity"), QJsonValue::fromVariant(catalog::stockValue(sides.quantity)) },
        { QStringLiteral("completed_at"), sides.completedAt },
        { QStringLiteral("product"),
            QJsonObject { { QStringLiteral("id"), sides.productId },
                { QStringLiteral("name"), product ? textOf(product->value(QStringLiteral("name"))) : QString() },
                { QStringLiteral("barcode"), product ? textOf(product->value(QStringLiteral("barcode"))) : QString() } } },
        { QStringLiteral("from_branch"), branchPart(sql, sides.fromBranchId) },
        { QStringLiteral("to_branch"), branchPart(sql, sides.toBranchId) },
    };
    // The completion time is part of the key, so a database started afresh never reuses a number.
    const QString key = QStringLiteral("transfer:%1:%2:%3").arg(sides.transferId).arg(sideText(side), sides.completedAt);
    // Queueing the same side again leaves the first row as it was, with its payload and sent time.
    // The side is part of the key, so the "out" and "in" of transfer 15 are two rows that are sent
    // independently.
    sql.execute(QStringLiteral("INSERT OR IGNORE INTO branch_transfer_outbox (transfer_key, transfer_id, target_device_id, payload, "
                               "created_at) VALUES (?, ?, ?, ?, ?)"),
        { key, sides.transferId, targetDeviceId, QString::fromUtf8(QJsonDocument(transfer).toJson(QJsonDocument::Compact)), core::isoLocalText(now) });
}

// A row whose sending failed still has no sent time and so comes up again. The key settles the
// order of rows created at the same moment.
QList<OutgoingTransfer> unsentTransfers(data::Sql& sql, int limit)
{
    QList<OutgoingTransfer> list;
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT transfer_key, target_device_id, payload FROM branch_transfer_outbox "
                                                           "WHERE sent_at IS NULL ORDER BY created_at, transfer_key LIMIT ?"),
             { limit }))
        list.append({ row.value(QStringLiteral("transfer_key")).toString(), row.value(QStringLiteral("target_device_id")).toString(),
            QJsonDocument::fromJson(row.value(QStringLiteral("payload")).toString().toUtf8()).object() });
    return list;
}

// A transfer with one side sent and the other waiting is still in the set.
QSet<qint64> transfersWaitingToBeSent(data::Sql& sql)
{
    QSet<qint64> ids;
    for (const QVariantMap& row : sql.query(QStringLiteral("SELECT DISTINCT transfer_id FROM branch_transfer_outbox WHERE sent_at IS NULL")))
        ids.insert(row.value(QStringLiteral("transfer_id")).toLongLong());
    return ids;
}

// The row is kept, not deleted: its key must stay taken so that the same side cannot be queued
// afresh.
void markTransferSent(data::Sql& sql, const QString& key, const QDateTime& now)
{
    sql.execute(QStringLiteral("UPDATE branch_transfer_outbox SET sent_at = ?, last_error = NULL WHERE transfer_key = ?"),
        { core::isoLocalText(now), key });
}

// Leaves sent_at null, so the row is offered again by unsentTransfers.
void noteTransferSendFailure(data::Sql& sql, const QString& key, const QString& error)
{
    sql.execute(QStringLiteral("UPDATE branch_transfer_outbox SET last_error = ? WHERE transfer_key = ?"), { error, key });
}

ReceivedTransferOutcome applyReceivedTransfer(
    data::Sql& sql, const QString& key, const QString& senderDeviceId, const QJsonObject& transfer, const QDateTime& now)
{
    const QString side = transfer.value(QStringLiteral("side")).toString();
    // A measured product travels with its decimals (1,5 kg); more than three of them is not a transfer
    // this program sent.
    const double quantityValue = transfer.value(QStringLiteral("quantity")).toDouble();
    const double quantity = catalog::stockInUnit(quantityValue, false);
    const qint64 transferId = qint64(transfer.value(QStringLiteral("transfer_id")).toDouble());
    // Refused before the transaction opens, so an unreadable transfer leaves no receipt. Comparing
    // the normalised quantity with the raw one catches decimals that would otherwise be lost
    // silently.
    if (key.isEmpty() || (side != QLatin1String("in") && side != QLatin1String("out")) || !catalog::hasStockLeft(quantity)
        || !catalog::sameStock(quantity, quantityValue))
        return ReceivedTransferOutcome::unreadable;
    return sql.transaction([&] {
        if (sql.scalar(QStringLiteral("SELECT COUNT(*) FROM branch_transfer_receipts WHERE transfer_key = ?"), { key }).toLongLong() > 0)
            return ReceivedTransferOutcome::alreadyApplied;
        const std::optional<QVariantMap> product = matchingProduct(sql, transfer.value(QStringLiteral("product")).toObject());
        // No receipt is written here, so the same key can still be booked once a matching product
        // exists.
        if (!product)
            return ReceivedTransferOutcome::noProduct;
        const qint64 productId = product->value(QStringLiteral("id")).toLongLong();
        const double change = side == QLatin1String("in") ? quantity : -quantity;
        const QVariant changed = catalog::stockValue(change);
        const QString time = core::isoLocalText(now);
        // An untracked product skips the stock and the journal but still gets its receipt below,
        // so it counts as applied.
        if (catalog::isStockTracked(*product)) {
            // The goods have moved already: what leaves may take the stock below zero.
            std::optional<qint64> branch;
            if (normalizeStockMode(data::readAppSettingValue(sql, QString::fromLatin1(kStockModeSetting))) == QLatin1String("branch")) {
                branch = resolveActiveBranchId(sql, now);
                // Without a stock row for this branch the change itself becomes the opening
                // quantity: 3 going out starts the row at -3. Rounding to three decimals keeps
                // repeated additions from drifting.
                if (sql.execute(QStringLiteral("UPDATE branch_product_stock SET quantity = ROUND(quantity + ?, 3), updated_at = ? "
                                               "WHERE product_id = ? AND branch_id = ?"),
                        { changed, time, productId, *branch })
                    == 0)
                    sql.insert(QStringLiteral("INSERT INTO branch_product_stock (product_id, branch_id, quantity, updated_at) "
                                              "VALUES (?, ?, ?, ?)"),
                        { productId, *branch, changed, time });
            } else {
                // COALESCE is needed because null plus a number stays null in SQL.
                sql.execute(QStringLiteral("UPDATE products SET stock = ROUND(COALESCE(stock, 0) + ?, 3) WHERE id = ?"), { changed, productId });
            }
            const QJsonObject from = transfer.value(QStringLiteral("from_branch")).toObject();
            const QJsonObject to = transfer.value(QStringLiteral("to_branch")).toObject();
            // The note names the other end of the move: the source for incoming goods, the target
            // for outgoing ones.
            const QString note = side == QLatin1String("in")
                ? QStringLiteral("Transfer #%1 ← %2").arg(transferId).arg(branchLabel(from))
                : QStringLiteral("Transfer #%1 → %2").arg(transferId).arg(branchLabel(to));
            catalog::insertStockMovement(sql, now, change,
                side == QLatin1String("in") ? catalog::movement::kTransferIn : catalog::movement::kTransferOut, note, productId, branch);
        }
        // The quantity is stored with its sign, so 1.5 going out is recorded as -1.5.
        sql.execute(QStringLiteral("INSERT INTO branch_transfer_receipts (transfer_key, sender_device_id, transfer_id, product_id, "
                                   "quantity, applied_at) VALUES (?, ?, ?, ?, ?, ?)"),
            { key, senderDeviceId, transferId, productId, changed, time });
        return ReceivedTransferOutcome::applied;
    });
}

} // namespace tarvo::branches
