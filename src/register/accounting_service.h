#pragma once

#include "cloud/active_branch.h"
#include "register/accounting_store.h"
#include "register/period_store.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::cashregister {

// What the accounting screen shows of a branch scope, read together.
struct AccountingOverview {
    CashBankPosition position;
    QList<QVariantMap> todayEntries;
    QList<QVariantMap> dayEndHistory;
    bool activity = true;
};

// The accounting journal, the day-end rows and the figures of the current period. Branch
// arguments are optional branch ids (nothing = all branches). Every operation catches its own
// failure, logs one line and gives its neutral value: -1, an empty list, nothing, true for the
// activity check, a position marked not computed. Use it from the UI thread; the references must
// outlive the service and every task it returned.
class AccountingService {
public:
    AccountingService(data::DatabaseService& database, const platform::Clock& clock,
        data::DataChangeNotifier& notifier, cloud::ActiveBranchResolver resolveActiveBranchId);

    // A manual entry in the active branch. An amount that is not a finite number above 0 gives -1
    // at once and writes nothing.
    QCoro::Task<qint64> addAccountingEntry(
        QString title, QString type, QString category, double amount, QString paymentMethod);
    // The number of rows deleted (0 when there was none), -1 on failure.
    QCoro::Task<int> deleteAccountingEntry(qint64 id);
    QCoro::Task<QList<QVariantMap>> loadTodayAccountingEntries(std::optional<qint64> branchId);
    // Whole seconds from the start of `from` to the end of `to`; an empty type means both types.
    // Lines, not maps: a range may hold a year of rows.
    QCoro::Task<QList<AccountingEntryLine>> loadAccountingEntriesInRange(
        QDateTime from, QDateTime to, std::optional<qint64> branchId, QString type);

    // Without a branch the day-end goes to the active branch.
    QCoro::Task<qint64> insertDailyRegister(DayEndFigures figures, std::optional<qint64> branchId = std::nullopt);
    QCoro::Task<QList<QVariantMap>> loadDayEndHistory(std::optional<qint64> branchId);
    QCoro::Task<std::optional<QString>> lastDayEndTime(std::optional<qint64> branchId);
    QCoro::Task<bool> hasActivitySinceLastDayEnd(std::optional<qint64> branchId);

    QCoro::Task<CashBankPosition> computeCashBankPosition(std::optional<qint64> branchId);

    // The position, today's entries, the day-end history and the activity check in one read of one
    // snapshot; each part fails on its own, with its own line and neutral value, as its call above.
    QCoro::Task<AccountingOverview> loadAccountingOverview(std::optional<qint64> branchId);

    std::pair<QString, QString> todayBounds() const;
    QString todayDateText() const;

private:
    QCoro::Task<qint64> activeBranchId();

    data::DatabaseService& m_database;
    const platform::Clock& m_clock;
    data::DataChangeNotifier& m_notifier;
    cloud::ActiveBranchResolver m_resolveActiveBranchId;
};

} // namespace tarvo::cashregister
