/*
 * Puts a permission check in front of the accounting writes and turns their numeric results into
 * an AccountingResult. Each public coroutine awaits allowed() first and writes only when it gives
 * true. Adding an entry and closing the day go through the accounting service, while deleting runs
 * its own transaction on the database and sends the change notice itself.
 */
#include "register/accounting_operations.h"

#include "core/refusals.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/log.h"
#include "register/accounting_service.h"

#include <QCoroFuture>

namespace tarvo::cashregister {

namespace {

// What the delete job found.
constexpr int kDeleteFailed = -1;
// Both codes are negative so that they cannot be mistaken for a count of deleted rows, which
// starts at 0.
constexpr int kDeleteRefused = -2;

} // namespace

bool isDeletableAccountingEntry(const QVariantMap& row)
{
    static const QStringList manualCategories { QStringLiteral("Fatura"), QStringLiteral("Maaş"), QStringLiteral("Kira"),
        QStringLiteral("Diğer"), QStringLiteral("Gelir"), QStringLiteral("Gider") };
    // The comparison is exact, including case. A row with another category, or none, can still
    // qualify through its title below.
    if (manualCategories.contains(row.value(QStringLiteral("category")).toString()))
        return true;
    return isReviewEntryTitle(row.value(QStringLiteral("title")).toString());
}

QString accountingRefusalText(AccountingOutcome outcome)
{
    switch (outcome) {
    case AccountingOutcome::denied:
        return core::kNoRightText;
    case AccountingOutcome::notDeletable:
        return QStringLiteral("Satış ve iade kayıtları buradan silinemez.");
    default:
        return {};
    }
}

AccountingOperations::AccountingOperations(AccountingService& accounting, data::DatabaseService& database,
    data::DataChangeNotifier& notifier, AccountingRightCheck checkRight)
    : m_accounting(accounting)
    , m_database(database)
    , m_notifier(notifier)
    , m_checkRight(std::move(checkRight))
{
}

QCoro::Task<bool> AccountingOperations::allowed(QString key)
{
    // Fails closed: a missing check, or one that throws, counts as not having the right.
    if (!m_checkRight)
        co_return false;
    try {
        // The await stays inside the try because a coroutine's exception surfaces there, not at
        // the call.
        QCoro::Task<bool> checking = m_checkRight(key);
        const bool granted = co_await checking;
        co_return granted;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Muhasebe yetkisi denetlenemedi: "));
        co_return false;
    }
}

QCoro::Task<AccountingResult> AccountingOperations::addEntry(
    QString title, AccountingEntryKind kind, QString category, double amount, QString paymentMethod)
{
    QCoro::Task<bool> checking = allowed(kMayAddAccountingEntries);
    if (!co_await checking)
        co_return AccountingResult { AccountingOutcome::denied };
    QCoro::Task<qint64> adding
        = m_accounting.addAccountingEntry(title, accountingEntryKindCode(kind), category, amount, paymentMethod);
    const qint64 id = co_await adding;
    // A row id is positive, so 0 and negative values are reported as failed.
    if (id <= 0)
        co_return AccountingResult { AccountingOutcome::failed };
    co_return AccountingResult { AccountingOutcome::done, id };
}

QCoro::Task<AccountingResult> AccountingOperations::deleteEntry(qint64 id)
{
    QCoro::Task<bool> checking = allowed(kMayDeleteAccountingEntries);
    if (!co_await checking)
        co_return AccountingResult { AccountingOutcome::denied };
    QFuture<int> deleting = m_database.runOr<int>(
        QStringLiteral("Muhasebe kaydı silinirken hata oluştu: "), kDeleteFailed, [id](data::Sql& sql) {
            // Reading, judging and deleting share one transaction, so the row that was judged is
            // the row that goes.
            return sql.transaction([&] {
                const std::optional<QVariantMap> row = sql.queryOne(
                    QStringLiteral("SELECT title, category FROM accounting_transactions WHERE id = ?"), { id });
                if (!row)
                    return 0;
                if (!isDeletableAccountingEntry(*row))
                    return kDeleteRefused;
                return deleteAccountingEntryRow(sql, id);
            });
        });
    const int deleted = co_await deleting;
    // Must come before the test for negative values: kDeleteRefused is -2 and would otherwise be
    // reported as failed.
    if (deleted == kDeleteRefused)
        co_return AccountingResult { AccountingOutcome::notDeletable };
    if (deleted < 0)
        co_return AccountingResult { AccountingOutcome::failed };
    // A row that was already gone gives 0, which is still done but sends no notice.
    if (deleted > 0)
        m_notifier.notifyDataChanged();
    co_return AccountingResult { AccountingOutcome::done, deleted };
}

// The figures are taken by value, so they live in the coroutine's frame while the right is being
// checked, and are moved on only once it is granted.
QCoro::Task<AccountingResult> AccountingOperations::closeDayEnd(DayEndFigures figures, std::optional<qint64> branchId)
{
    QCoro::Task<bool> checking = allowed(kMayCloseDay);
    if (!co_await checking)
        co_return AccountingResult { AccountingOutcome::denied };
    QCoro::Task<qint64> inserting = m_accounting.insertDailyRegister(std::move(figures), branchId);
    const qint64 id = co_await inserting;
    if (id <= 0)
        co_return AccountingResult { AccountingOutcome::failed };
    co_return AccountingResult { AccountingOutcome::done, id };
}

} // namespace tarvo::cashregister
