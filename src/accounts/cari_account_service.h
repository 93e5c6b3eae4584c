#pragma once

#include "accounts/account_table_row.h"
#include "accounts/cari_records.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::accounts {

// The current accounts of customers and suppliers. Every operation catches its failure, logs one
// Turkish line and gives its neutral value (an empty list, none, false or -1); refusals of bad input
// write nothing and log nothing. A text argument that is null means "none". After every committed
// write the notifier is told, on the database worker thread.
class CariAccountService {
public:
    CariAccountService(data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::shared_ptr<const platform::Clock> clock);

    // By name without regard to (ASCII) case; only the given type when one is given.
    QFuture<QList<CariAccount>> listCariAccounts(std::optional<QString> type = std::nullopt);
    QFuture<QList<AccountTableRow>> listCustomerAccountSummaries();
    QFuture<QList<AccountTableRow>> listSupplierAccountSummaries();
    QFuture<std::optional<CariAccount>> getCariAccount(qint64 accountId);

    // The new id (below 1000000, never handed out before), or -1 for a type other than customer or
    // supplier, an opening balance that is not finite, or a failure.
    QFuture<qint64> addCariAccount(QString name, QString phone, QString type, double openingBalance = 0);
    // Rows changed, -1 for a missing account, a bad type or balance, or a failure. The phone changes
    // only when one is given, the balance only when given. A supplier's mirror keeps its type.
    QFuture<int> updateCariAccount(
        qint64 accountId, QString name, QString phone, QString type, std::optional<double> balance = std::nullopt);
    // True when the account was deleted: only one that is settled (|balance| <= 0.009) and has no
    // movement, checked and deleted in one transaction.
    QFuture<bool> deleteCariAccount(qint64 accountId);

    QFuture<QList<CariMovement>> listCariTransactions(qint64 accountId); // newest first

    // One movement and its balance change in one transaction; false (nothing written) for an amount
    // that is not finite or not above 0.009, a missing account, or a failure.
    QFuture<bool> recordCariPayment(qint64 accountId, QString description, double amount);
    QFuture<bool> recordCariDebt(qint64 accountId, QString description, double amount);

    // The data steps the current-account screen runs before its lists (each catches its own errors),
    // and the mirror sync run before a supplier statement.
    QFuture<void> runCurrentAccountMigrations();
    QFuture<void> syncSupplierAccounts();

private:
    QFuture<bool> recordMovement(qint64 accountId, QString description, double amount, bool debt);

    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
    std::shared_ptr<const platform::Clock> m_clock;
};

} // namespace tarvo::accounts
