/*
 * Writes suppliers and their money movements, keeping the mirror account at the opposite sign of
 * the supplier balance. Both booking functions follow one order inside a savepoint: ensure the
 * mirror, change the balance, write the movement, then book the same amount on the mirror. The
 * mirror has to come first because a new one copies the balance it finds. When no mirror can be
 * used, the supplier's side is booked alone.
 */
#include "accounts/supplier_store.h"

#include "accounts/cari_records.h"
#include "accounts/cari_store.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/null_text.h"

#include <cmath>

namespace tarvo::accounts {

double readSupplierBalance(const QVariant& value) { return readMoney(value); }

// A supplier owed 250 gets a mirror at -250. A null name becomes an empty text while a null phone
// stays NULL, and the given time is used only when the supplier has no creation time.
void insertSupplierMirrorRow(data::Sql& sql, const QVariantMap& supplier, const QDateTime& now)
{
    const QVariant name = supplier.value(QStringLiteral("company_name"));
    const QVariant phone = supplier.value(QStringLiteral("phone"));
    const QVariant createdAt = supplier.value(QStringLiteral("created_at"));
    sql.execute(QStringLiteral("INSERT INTO cari_accounts (id, name, type, phone, balance, created_at) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
        { supplierMirrorId(core::parseIntLoose(supplier.value(QStringLiteral("id")))),
            name.isNull() ? QStringLiteral("") : name.toString(), kSupplierType,
            phone.isNull() ? QVariant() : QVariant(phone.toString()),
            -readSupplierBalance(supplier.value(QStringLiteral("balance"))),
            createdAt.isNull() ? core::isoLocalText(now) : createdAt.toString() });
}

std::optional<qint64> ensureSupplierCariMirror(data::Sql& sql, qint64 supplierId, const QDateTime& now)
{
    // The mirror id is computed from the supplier id, so the account can be found without a stored
    // link.
    const qint64 mirrorId = supplierMirrorId(supplierId);
    const QVariant type
        = sql.scalar(QStringLiteral("SELECT type FROM cari_accounts WHERE id = ? LIMIT 1"), { mirrorId });
    if (!type.isNull()) {
        // Only an account of the supplier type is reused; for another type the callers get none
        // and skip the mirror booking.
        if (type.toString() == kSupplierType)
            return mirrorId;
        return std::nullopt;
    }
    const std::optional<QVariantMap> supplier = sql.queryOne(
        QStringLiteral("SELECT id, company_name, phone, balance, created_at FROM suppliers WHERE id = ? LIMIT 1"),
        { supplierId });
    if (!supplier)
        return std::nullopt;
    insertSupplierMirrorRow(sql, *supplier, now);
    return mirrorId;
}

qint64 insertSupplierRow(data::Sql& sql, const QString& companyName, const QString& contactName, const QString& phone,
    const QString& address, const QDateTime& now)
{
    return sql.transaction([&] {
        const qint64 id = sql.insert(
            QStringLiteral("INSERT INTO suppliers (company_name, contact_name, phone, address, balance, created_at) "
                           "VALUES (?, ?, ?, ?, 0, ?)"),
            { core::trimmedNullIfNull(companyName), core::trimmedNullIfNull(contactName), core::trimmedNullIfNull(phone),
                core::trimmedNullIfNull(address), core::isoLocalText(now) });
        // This reads back the row just inserted, so the mirror takes the trimmed texts and the
        // same creation time. Its result is ignored: the supplier is kept even without a mirror.
        if (id > 0)
            ensureSupplierCariMirror(sql, id, now);
        return id;
    });
}

bool paySupplierRows(data::Sql& sql, qint64 supplierId, double typedAmount, const QString& note, const QDateTime& now)
{
    // Money is booked to the kuruş, on the movement and on the balance alike.
    if (!isBookableAmount(typedAmount))
        return false;
    // Rounding comes before the balance test, so the test, the balance, the movement and the
    // mirror all use one figure.
    const double amount = core::roundToKurus(typedAmount);
    return sql.transaction([&] {
        // The balance is read in the same savepoint that changes it. With 99.995 stored, a payment
        // of 100.00 passes (limit 100.004); with 99.99 it is refused (limit 99.999).
        const std::optional<QVariantMap> supplier
            = sql.queryOne(QStringLiteral("SELECT balance FROM suppliers WHERE id = ? LIMIT 1"), { supplierId });
        if (!supplier)
            return false;
        // A cent's worth of rounding left on the balance must not block paying it off.
        if (amount > readSupplierBalance(supplier->value(QStringLiteral("balance"))) + 0.009)
            return false;
        // With a balance of 100 and a payment of 30, a new mirror starts at -100 and the payment
        // brings it to -70. Created after the update, it would start at -70 and count the payment
        // twice.
        const std::optional<qint64> mirrorId = ensureSupplierCariMirror(sql, supplierId, now);
        // Rounding in the statement stops binary residue from building up: 0.3 less 0.1 is stored
        // as 0.2.
        sql.execute(QStringLiteral("UPDATE suppliers SET balance = ROUND(balance - ?, 2) WHERE id = ?"), { amount, supplierId });
        // A blank note counts as none; the same text goes on the movement and the mirror.
        const QString text = note.trimmed().isEmpty() ? QStringLiteral("Ödeme") : note.trimmed();
        sql.execute(QStringLiteral("INSERT INTO supplier_transactions (supplier_id, amount, type, note, created_at) "
                                   "VALUES (?, ?, ?, ?, ?)"),
            { supplierId, amount, kSupplierPaymentMovement, text, core::isoLocalText(now) });
        if (mirrorId)
            recordCariPaymentInTransaction(sql, *mirrorId, text, amount, now);
        return true;
    });
}

bool addSupplierPurchaseDebtRows(
    data::Sql& sql, qint64 supplierId, double typedAmount, const QString& note, const QDateTime& now)
{
    if (!isBookableAmount(typedAmount))
        return false;
    const double amount = core::roundToKurus(typedAmount);
    return sql.transaction([&] {
        // Only existence matters here, as a new debt has no upper limit.
        if (!sql.queryOne(QStringLiteral("SELECT id FROM suppliers WHERE id = ? LIMIT 1"), { supplierId }))
            return false;
        // Made before the balance moves, so a new mirror starts from the balance as it stood.
        const std::optional<qint64> mirrorId = ensureSupplierCariMirror(sql, supplierId, now);
        sql.execute(QStringLiteral("UPDATE suppliers SET balance = ROUND(balance + ?, 2) WHERE id = ?"), { amount, supplierId });
        const QString text = note.trimmed().isEmpty() ? QStringLiteral("Alış / Borç") : note.trimmed();
        // The amount is stored positive, as for payments; the type alone tells whether the debt
        // rose or fell.
        sql.execute(QStringLiteral("INSERT INTO supplier_transactions (supplier_id, amount, type, note, created_at) "
                                   "VALUES (?, ?, ?, ?, ?)"),
            { supplierId, amount, kSupplierLegacyPurchaseMovement, text, core::isoLocalText(now) });
        // This is still inside the savepoint, so a failure here also takes back the balance and
        // the movement.
        if (mirrorId)
            recordCariDebtInTransaction(sql, *mirrorId, text, amount, now);
        return true;
    });
}

} // namespace tarvo::accounts
