/*
 * Reads accounts and their movements, books new movements and creates accounts, all through an SQL
 * handle supplied by the caller. Booking a movement inserts its row and updates the stored balance
 * in one transaction, so the two cannot drift apart. New ids come from a counter kept in the app
 * settings and checked against the table, and the counter and the new account row are written
 * together.
 */
#include "accounts/cari_store.h"

#include "core/date_time_text.h"
#include "core/money_text.h"
#include "data/app_settings.h"

#include <cmath>
#include <stdexcept>

namespace tarvo::accounts {

namespace {

bool recordMovement(data::Sql& sql, qint64 accountId, const QString& movementType, const QString& description,
    double typedAmount, const QDateTime& date)
{
    // Money is booked to the kuruş, on the movement and on the balance alike.
    if (!isBookableAmount(typedAmount))
        return false;
    // Rounded before anything uses it, so the movement row and the balance change carry the same
    // figure: 10.006 is booked as 10.01 on both.
    const double amount = core::roundToKurus(typedAmount);
    return sql.transaction([&] {
        // The balance is read inside the transaction that writes it back. Read earlier, it could
        // be outdated and the update would wipe out another booking.
        const std::optional<CariAccount> account = readCariAccount(sql, accountId, date);
        if (!account)
            return false;
        // The sum is rounded again to stop binary fractions from piling up: 0.1 + 0.2 is stored as
        // 0.3. The account type and movement type together decide the sign of the change.
        const double newBalance = core::roundToKurus(account->balance + balanceDelta(account->type, movementType, amount));
        sql.execute(QStringLiteral("INSERT INTO cari_transactions (customer_id, amount, type, date, description) "
                                   "VALUES (?, ?, ?, ?, ?)"),
            { accountId, amount, movementType, core::isoLocalText(date),
                description.isNull() ? QVariant() : QVariant(description.trimmed()) });
        sql.execute(QStringLiteral("UPDATE cari_accounts SET balance = ? WHERE id = ?"), { newBalance, accountId });
        return true;
    });
}

QVariant valueOrNull(const data::Statement& stmt, int column)
{
    return stmt.isNull(column) ? QVariant() : stmt.value(column);
}

} // namespace

// NaN and infinities fail the first test, zero and negative amounts the second. The limit itself
// is refused, while 0.01, the smallest coin, passes.
bool isBookableAmount(double amount) { return std::isfinite(amount) && amount > 0.009; }

std::optional<CariAccount> readCariAccount(data::Sql& sql, qint64 accountId, const QDateTime& now)
{
    const std::optional<QVariantMap> row = sql.queryOne(
        QStringLiteral("SELECT id, name, type, phone, balance, created_at FROM cari_accounts WHERE id = ? LIMIT 1"),
        { accountId });
    if (!row)
        return std::nullopt;
    return CariAccount::fromMap(*row, now);
}

QList<CariMovement> readCariMovements(data::Sql& sql, qint64 accountId, const QDateTime& now)
{
    // Read column by column rather than through row maps: an account can hold many thousands of rows.
    // The table admits only the two movement types, so the type arrives as a flag, not as a text.
    data::Statement stmt = sql.prepare(QStringLiteral(
        "SELECT id, amount, type = 'payment', date, description FROM cari_transactions "
        "WHERE customer_id = ? ORDER BY date DESC, id DESC"));
    // Parameters are numbered from 1, the result columns below from 0.
    stmt.bind(1, accountId);
    // Worked out once, so all movements without a stored date get the same time.
    const QString nowText = core::isoLocalText(now);
    QList<CariMovement> movements;
    while (stmt.step()) {
        CariMovement m;
        m.id = stmt.columnInt64(0); // the rowid: always an integer
        m.accountId = accountId; // the WHERE clause already matched it
        m.amount = readMoney(valueOrNull(stmt, 1));
        m.type = stmt.columnInt64(2) == 1 ? kPaymentMovement : kDebtMovement;
        m.date = stmt.isNull(3) ? nowText : stmt.columnText(3);
        // A NULL description leaves the field at its default, which keeps it apart from a stored
        // empty text.
        if (!stmt.isNull(4))
            m.description = stmt.columnText(4);
        movements.append(std::move(m));
    }
    return movements;
}

bool recordCariDebtInTransaction(
    data::Sql& sql, qint64 accountId, const QString& description, double amount, const QDateTime& date)
{
    return recordMovement(sql, accountId, kDebtMovement, description, amount, date);
}

bool recordCariPaymentInTransaction(
    data::Sql& sql, qint64 accountId, const QString& description, double amount, const QDateTime& date)
{
    return recordMovement(sql, accountId, kPaymentMovement, description, amount, date);
}

qint64 allocateCariAccountId(data::Sql& sql)
{
    const QString key = QString::fromLatin1(kLastCariAccountIdKey);
    const qint64 handedOut = core::parseIntLoose(data::readAppSettingValue(sql, key).value_or(QString()));
    // Only ids below the supplier range count, otherwise a single mirrored account would push the
    // result over the limit.
    const qint64 highest = core::parseIntLoose(
        sql.scalar(QStringLiteral("SELECT MAX(id) FROM cari_accounts WHERE id < ?"), { kSupplierCariIdOffset }));
    // The larger of the two wins. If 57 was handed out and then deleted, leaving 55 as the highest
    // row, the counter still gives 58.
    const qint64 next = std::max(handedOut, highest) + 1;
    // Checked before the counter is saved, so a refused request uses up no number.
    if (next >= kSupplierCariIdOffset)
        throw std::runtime_error("cari hesap numaraları tükendi");
    data::writeAppSetting(sql, key, QString::number(next));
    return next;
}

// The id and the row are written in one transaction: if the insert fails, the raised counter is
// undone with it. The opening balance goes on the account row alone, without a movement.
qint64 insertCariAccountRow(data::Sql& sql, const QString& name, const QString& phone, const QString& type,
    double openingBalance, const QDateTime& now)
{
    return sql.transaction([&] {
        const qint64 id = allocateCariAccountId(sql);
        sql.execute(QStringLiteral("INSERT INTO cari_accounts (id, name, type, phone, balance, created_at) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
            { id, name.trimmed(), type, phone.isNull() ? QVariant() : QVariant(phone.trimmed()), openingBalance,
                core::isoLocalText(now) });
        return id;
    });
}

} // namespace tarvo::accounts
