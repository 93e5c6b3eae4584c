#pragma once

#include "auth/right_keys.h"
#include "register/accounting_entry_kind.h"
#include "register/accounting_store.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::cashregister {

class AccountingService;

// The accounting rights of the staff permission map, under the module "muhasebe".
using auth::kAccountingModule;
inline const QString& kMayAddAccountingEntries = auth::kAddAccountingEntriesRight;
inline const QString& kMayCloseDay = auth::kCloseDayRight;
inline const QString& kMayDeleteAccountingEntries = auth::kDeleteAccountingEntriesRight;

// Asks the signed-in staff session, afresh, for one right of the accounting module.
using AccountingRightCheck = std::function<QCoro::Task<bool>(QString key)>;

// Whether a journal row may be deleted by hand: the manual categories, and the rows a cancelled
// split payment left for review. Sale and refund rows stand for orders; deleting one would make the
// position disagree with the orders and the reports.
bool isDeletableAccountingEntry(const QVariantMap& row);

enum class AccountingOutcome {
    done,
    denied, // the session lacks the right, or nobody is signed in
    notDeletable, // a sale or refund row
    failed,
};

struct AccountingResult {
    AccountingOutcome outcome = AccountingOutcome::failed;
    qint64 id = -1; // the new row of an add or a day-end; the rows deleted by a delete
};

// The message a screen shows for a refused operation (denied, notDeletable); empty otherwise.
QString accountingRefusalText(AccountingOutcome outcome);

// The accounting screens' writes, each behind the right it needs. Owned beside the accounting
// service, so a write under way when its screen closes still finishes. The references must outlive
// this object and every task it returned.
class AccountingOperations {
public:
    AccountingOperations(AccountingService& accounting, data::DatabaseService& database,
        data::DataChangeNotifier& notifier, AccountingRightCheck checkRight);

    // Needs kMayAddAccountingEntries. The amount is rounded to kuruş when it is stored.
    QCoro::Task<AccountingResult> addEntry(
        QString title, AccountingEntryKind kind, QString category, double amount, QString paymentMethod);
    // Needs kMayDeleteAccountingEntries. The row is read and deleted in one job, only when
    // isDeletableAccountingEntry; a row already gone is done with 0.
    QCoro::Task<AccountingResult> deleteEntry(qint64 id);
    // Needs kMayCloseDay. Without a branch the row goes to the active branch.
    QCoro::Task<AccountingResult> closeDayEnd(DayEndFigures figures, std::optional<qint64> branchId);

private:
    QCoro::Task<bool> allowed(QString key);

    AccountingService& m_accounting;
    data::DatabaseService& m_database;
    data::DataChangeNotifier& m_notifier;
    AccountingRightCheck m_checkRight;
};

} // namespace tarvo::cashregister
