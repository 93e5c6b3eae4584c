/*
 * Carries older customers, suppliers and their movements over into cari_accounts and
 * cari_transactions, and keeps a mirror account for each supplier there. A mirror's id is the
 * supplier's id plus kSupplierCariIdOffset, which lets customers keep their own ids in the same
 * table. runCurrentAccountMigrations drives the steps. The two one-off steps check and set their
 * settings flag inside the transaction that does the work, so a failed step leaves its flag unset
 * and is tried again on the next run.
 */
#include "accounts/current_account_migrations.h"

#include "accounts/cari_records.h"
#include "accounts/supplier_store.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "data/app_settings.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace tarvo::accounts {

namespace {

// Keeps null apart from an empty text, and gives any other stored value its text form.
QVariant textOrNull(const QVariant& value) { return value.isNull() ? QVariant() : QVariant(value.toString()); }

QString timeOr(const QVariant& value, const QString& fallback) { return value.isNull() ? fallback : value.toString(); }

// Only the exact text "1" counts as done; any other value lets the step run.
bool isDone(data::Sql& sql, const char* key)
{
    return data::readAppSettingValue(sql, QString::fromLatin1(key)) == QStringLiteral("1");
}

// Copies the movements of one old owner to one account, in the order the query gives them. That
// order matters because histories break ties of date by id. paymentType is the word the source
// table uses for a payment, "TAHSILAT" for customers and kSupplierPaymentMovement for suppliers;
// any other type, null included, is booked as a debt.
void copyMovements(data::Sql& sql, const QString& selectSql, qint64 legacyId, qint64 accountId,
    const QString& paymentType, const QString& nowText)
{
    for (const QVariantMap& movement : sql.query(selectSql, { legacyId })) {
        const QVariant type = movement.value(QStringLiteral("type"));
        const bool payment = !type.isNull() && type.toString() == paymentType;
        // A movement without created_at takes the time of the migration as its date, while a
        // missing note stays null.
        sql.execute(QStringLiteral("INSERT INTO cari_transactions (customer_id, amount, type, date, description) "
                                   "VALUES (?, ?, ?, ?, ?)"),
            { accountId, readMoney(movement.value(QStringLiteral("amount"))),
                payment ? kPaymentMovement : kDebtMovement, timeOr(movement.value(QStringLiteral("created_at")), nowText),
                textOrNull(movement.value(QStringLiteral("note"))) });
    }
}

// Must run inside the caller's transaction, after the caller has made sure that only supplier
// mirrors may already be in cari_accounts. Customers can then be inserted under their old ids
// without a clash. With an offset of 1000000, customer 7 becomes account 7 and supplier 7 becomes
// account 1000007.
void moveLegacyRows(data::Sql& sql, const QDateTime& now)
{
    const QString nowText = core::isoLocalText(now);
    for (const QVariantMap& customer : sql.query(QStringLiteral("SELECT * FROM customers ORDER BY id"))) {
        const qint64 id = core::parseIntLoose(customer.value(QStringLiteral("id")));
        const QVariant name = customer.value(QStringLiteral("name"));
        // The tax details came with the customer; leaving them behind would lose them for good.
        sql.execute(QStringLiteral("INSERT INTO cari_accounts (id, name, type, phone, balance, created_at, tckn_vkn, "
                                   "tax_office, is_corporate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { id, name.isNull() ? QStringLiteral("") : name.toString(), kCustomerType,
                textOrNull(customer.value(QStringLiteral("phone"))), readMoney(customer.value(QStringLiteral("balance"))),
                nowText, textOrNull(customer.value(QStringLiteral("tckn_vkn"))),
                textOrNull(customer.value(QStringLiteral("tax_office"))),
                core::parseIntLoose(customer.value(QStringLiteral("is_corporate"))) == 1 ? 1 : 0 });
        // The account took over the customer's id, so the same id names both the old and the new
        // owner.
        copyMovements(sql,
            QStringLiteral("SELECT amount, type, note, created_at FROM customer_transactions WHERE customer_id = ? "
                           "ORDER BY id"),
            id, id, QStringLiteral("TAHSILAT"), nowText);
    }
    for (const QVariantMap& supplier : sql.query(QStringLiteral("SELECT * FROM suppliers ORDER BY id"))) {
        const qint64 supplierId = core::parseIntLoose(supplier.value(QStringLiteral("id")));
        const qint64 mirrorId = supplierMirrorId(supplierId);
        // The stored type picks one of three cases. No account yet: the mirror is inserted and the
        // movements follow. A supplier account without movements: only the movements are copied.
        // An account of another type, or one that already has movements: the supplier is skipped,
        // so nothing is booked twice or on someone else's account.
        const QVariant existingType
            = sql.scalar(QStringLiteral("SELECT type FROM cari_accounts WHERE id = ?"), { mirrorId });
        if (existingType.isNull()) {
            insertSupplierMirrorRow(sql, supplier, now);
        } else if (existingType.toString() != kSupplierType
            || sql.scalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM cari_transactions WHERE customer_id = ?)"),
                      { mirrorId })
                       .toLongLong()
                != 0) {
            continue;
        }
        copyMovements(sql,
            QStringLiteral("SELECT amount, type, note, created_at FROM supplier_transactions WHERE supplier_id = ? "
                           "ORDER BY id"),
            supplierId, mirrorId, kSupplierPaymentMovement, nowText);
    }
    // The rows above may carry ids chosen here, so the sequence is compared with the highest of
    // them before the transaction ends.
    fixCariAccountSequence(sql);
}

} // namespace

// SQLite keeps the last AUTOINCREMENT id of a table in sqlite_sequence. With a highest id of
// 1000007, an entry of 12 is raised to 1000007, while an entry of 1000020 stays, because lowering
// it would let ids of deleted rows be given out again. An empty accounts table changes nothing.
void fixCariAccountSequence(data::Sql& sql)
{
    const QVariant maxId = sql.scalar(QStringLiteral("SELECT MAX(id) AS max_id FROM cari_accounts"));
    if (maxId.isNull())
        return;
    const qint64 highest = core::parseIntLoose(maxId);
    // sqlite_sequence has no unique key on name, so the entry has to be looked up before choosing
    // between insert and update.
    const std::optional<QVariantMap> entry
        = sql.queryOne(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'cari_accounts'"));
    if (!entry)
        sql.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('cari_accounts', ?)"), { highest });
    else if (core::parseIntLoose(entry->value(QStringLiteral("seq"))) < highest)
        sql.execute(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = 'cari_accounts'"), { highest });
}

// The sign flips between the two tables: a supplier balance of 250 gives a mirror balance of -250.
// The EXISTS condition leaves supplier accounts without a matching supplier as they are; without
// it COALESCE would set them to 0. COALESCE itself serves a supplier whose balance is null.
void resyncSupplierMirrorBalances(data::Sql& sql)
{
    sql.execute(QStringLiteral("UPDATE cari_accounts SET balance = -COALESCE((SELECT s.balance FROM suppliers s "
                               "WHERE s.id = cari_accounts.id - ?), 0) "
                               "WHERE type = ? AND EXISTS (SELECT 1 FROM suppliers s WHERE s.id = cari_accounts.id - ?)"),
        { kSupplierCariIdOffset, kSupplierType, kSupplierCariIdOffset });
}

bool migrateLegacyCurrentAccounts(data::Sql& sql, const QDateTime& now)
{
    try {
        return sql.transaction([&] {
            // Mirrors made by an upgrade before this step are not a sign of moved data.
            const bool hasAccounts
                = sql.scalar(QStringLiteral("SELECT EXISTS(SELECT 1 FROM cari_accounts WHERE NOT (type = ? AND id > ?))"),
                         { kSupplierType, kSupplierCariIdOffset })
                      .toLongLong()
                == 1;
            // Accounts other than mirrors show that the table is already in use, and old customers
            // inserted under their own ids could collide with them. This counts as success, but
            // the flag is not written on this path.
            if (hasAccounts || isDone(sql, kLegacyMigratedKey))
                return true;
            moveLegacyRows(sql, now);
            data::writeAppSetting(sql, QString::fromLatin1(kLegacyMigratedKey), QStringLiteral("1"));
            return true;
        });
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Cari veri taşıma hatası: "));
        return false;
    }
}

// Needs no flag, because the query picks only suppliers with no account at their id plus the
// offset; a repeated run finds none left to insert.
void syncSupplierAccounts(data::Sql& sql, const QDateTime& now)
{
    try {
        sql.transaction([&] {
            for (const QVariantMap& supplier : sql.query(QStringLiteral(
                     "SELECT s.id, s.company_name, s.phone, s.balance, s.created_at FROM suppliers s "
                     "WHERE NOT EXISTS (SELECT 1 FROM cari_accounts c WHERE c.id = s.id + ?) ORDER BY s.id"),
                     { kSupplierCariIdOffset }))
                insertSupplierMirrorRow(sql, supplier, now);
            // Runs even when no mirror was missing, so a sequence that is too low is still lifted.
            fixCariAccountSequence(sql);
        });
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Tedarikçi cari senkronizasyon hatası: "));
    }
}

// Once the flag is set, later runs leave the mirror balances alone and do not overwrite what has
// been booked on them since.
void syncSupplierBalancesOnce(data::Sql& sql)
{
    try {
        sql.transaction([&] {
            if (isDone(sql, kSupplierBalanceSyncKey))
                return;
            resyncSupplierMirrorBalances(sql);
            data::writeAppSetting(sql, QString::fromLatin1(kSupplierBalanceSyncKey), QStringLiteral("1"));
        });
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Tedarikçi bakiye senkronizasyon hatası: "));
    }
}

void createCariHistoryIndex(data::Sql& sql)
{
    // Covering: an account's movements sit spread over the whole table, and fetching each row from
    // there costs more than the history read itself.
    sql.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_cari_transactions_account_history ON "
                            "cari_transactions(customer_id, date DESC, id DESC, amount, type, description)"));
}

// createCariHistoryIndex lets its errors through, so it is caught here, and the data steps still
// run without the index. The balance sync has to stay last: it updates only mirrors that exist and
// succeeds just once, so a mirror made after it would miss the sync.
void runCurrentAccountMigrations(data::Sql& sql, const platform::Clock& clock)
{
    try {
        createCariHistoryIndex(sql);
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Cari hareket dizini oluşturulamadı: "));
    }
    migrateLegacyCurrentAccounts(sql, clock.now());
    syncSupplierAccounts(sql, clock.now());
    syncSupplierBalancesOnce(sql);
}

} // namespace tarvo::accounts
