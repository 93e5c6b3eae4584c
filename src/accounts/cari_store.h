#pragma once

#include "accounts/cari_records.h"
#include "data/sql.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::accounts {

// The current-account SQL, for use inside a job or a caller's transaction. Everything here throws.

// Amounts a movement may carry: finite and above the 0.009 that counts as zero.
bool isBookableAmount(double amount);

std::optional<CariAccount> readCariAccount(data::Sql& sql, qint64 accountId, const QDateTime& now);
QList<CariMovement> readCariMovements(data::Sql& sql, qint64 accountId, const QDateTime& now); // newest first

// The two writers of cari_transactions for callers that hold a transaction (a sale, a refund, a
// supplier payment, a purchase invoice): one movement dated `date` and the account's balance moved
// by it, in one savepoint. The description is trimmed; a null text is stored as NULL, an empty one
// as the empty text. Nothing is written, and false returned, for an amount that is not bookable or
// a missing account, so the caller can refuse rather than lose the amount. Errors reach the caller.
bool recordCariDebtInTransaction(
    data::Sql& sql, qint64 accountId, const QString& description, double amount, const QDateTime& date);
bool recordCariPaymentInTransaction(
    data::Sql& sql, qint64 accountId, const QString& description, double amount, const QDateTime& date);

// Ids of ordinary accounts (customers, and supplier-type accounts made by hand) stay below the
// mirror range and are never handed out twice, even after the newest one was deleted. The mirrors
// raise the table's own sequence past 1000000, so these ids are counted separately.
qint64 allocateCariAccountId(data::Sql& sql);

// Inserts an ordinary account under a fresh id; gives the id. The caller checks the type.
qint64 insertCariAccountRow(data::Sql& sql, const QString& name, const QString& phone, const QString& type,
    double openingBalance, const QDateTime& now);

// The app setting that keeps the highest ordinary id ever handed out.
inline constexpr const char* kLastCariAccountIdKey = "cari_last_account_id";

} // namespace tarvo::accounts
