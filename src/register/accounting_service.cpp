/*
 * Carries out the journal and day-end operations as coroutines over the database service. A call
 * copies its arguments into a closure, hands it to runOr for a write or readOr for a read together
 * with a log text and a neutral value, and awaits the future. Clock times are taken before the job
 * is handed over, while branch scopes are resolved inside it because that needs the connection. A
 * write that changed a row tells the notifier once its result is back.
 */
#include "register/accounting_service.h"

#include "core/date_time_text.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "register/journal_time.h"
#include "reports/report_period.h"

#include <QCoroFuture>

#include <cmath>

namespace tarvo::cashregister {

AccountingService::AccountingService(data::DatabaseService& database, const platform::Clock& clock,
    data::DataChangeNotifier& notifier, cloud::ActiveBranchResolver resolveActiveBranchId)
    : m_database(database)
    , m_clock(clock)
    , m_notifier(notifier)
    , m_resolveActiveBranchId(std::move(resolveActiveBranchId))
{
}

QCoro::Task<qint64> AccountingService::activeBranchId()
{
    // Without a resolver the answer is 0, the same as after a failure; callers accept only ids
    // from 1 up, so 0 means no branch.
    if (!m_resolveActiveBranchId)
        co_return 0;
    // The try covers both the call and the await: a resolver that throws at once and a future that
    // ends in an exception both give 0. The caller's row is then still written, only without a
    // branch_id.
    try {
        QFuture<qint64> resolving = m_resolveActiveBranchId();
        const qint64 branch = co_await resolving;
        co_return branch;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Aktif şube okunamadı: "));
        co_return 0;
    }
}

QCoro::Task<qint64> AccountingService::addAccountingEntry(
    QString title, QString type, QString category, double amount, QString paymentMethod)
{
    // The test amount <= 0 is false for NaN and for plus infinity, so isfinite is what keeps those
    // two out of the journal.
    if (!std::isfinite(amount) || amount <= 0)
        co_return -1;
    QCoro::Task<qint64> resolving = activeBranchId();
    const qint64 branch = co_await resolving;
    // Built after the branch is known, so created_at is taken after the lookup and not at the
    // moment of the call. A branch of 0 becomes nullopt here.
    const QVariantMap entry = accountingEntryToMap(title.trimmed(), type, category, amount, paymentMethod,
        journalTimeText(m_clock.now()), branch >= 1 ? std::optional<qint64>(branch) : std::nullopt);
    QFuture<qint64> inserting = m_database.runOr<qint64>(QStringLiteral("Muhasebe kaydı eklenirken hata oluştu: "), -1,
        [entry](data::Sql& sql) { return insertAccountingEntryRow(sql, entry); });
    const qint64 id = co_await inserting;
    // A failed job's -1 and a 0 both skip the notice, and the return folds them into the single
    // value -1.
    if (id > 0)
        m_notifier.notifyDataChanged();
    co_return id > 0 ? id : -1;
}

QCoro::Task<int> AccountingService::deleteAccountingEntry(qint64 id)
{
    QFuture<int> deleting = m_database.runOr<int>(QStringLiteral("Muhasebe kaydı silinirken hata oluştu: "), -1,
        [id](data::Sql& sql) { return deleteAccountingEntryRow(sql, id); });
    const int deleted = co_await deleting;
    // An unknown id deletes 0 rows: that is passed on as 0, not as a failure, and no change is
    // announced.
    if (deleted > 0)
        m_notifier.notifyDataChanged();
    co_return deleted;
}

QCoro::Task<QList<QVariantMap>> AccountingService::loadTodayAccountingEntries(std::optional<qint64> branchId)
{
    // The day is fixed before the read is handed over, so a read that runs just after midnight
    // still covers the day on which it was asked for.
    const auto bounds = todayBounds();
    const QString start = bounds.first;
    const QString end = bounds.second;
    QFuture<QList<QVariantMap>> reading = m_database.readOr<QList<QVariantMap>>(
        QStringLiteral("Muhasebe kayıtları getirilirken hata oluştu: "), {},
        [start, end, branchId](data::Sql& sql) {
            // false leaves the end bound itself out of the range.
            return accountingEntryRows(sql, start, end, false, reports::resolveBranchScope(sql, branchId));
        });
    co_return co_await reading;
}

QCoro::Task<QList<AccountingEntryLine>> AccountingService::loadAccountingEntriesInRange(
    QDateTime from, QDateTime to, std::optional<qint64> branchId, QString type)
{
    const reports::ReportBounds bounds = reports::reportBounds(from, to);
    const QString start = bounds.start;
    const QString end = bounds.end;
    QFuture<QList<AccountingEntryLine>> reading = m_database.readOr<QList<AccountingEntryLine>>(
        QStringLiteral("Muhasebe kayıtları (aralık) getirilirken hata oluştu: "), {},
        [start, end, branchId, type](data::Sql& sql) {
            // true takes in rows stamped exactly at the end bound, unlike today's list.
            return accountingEntryLines(sql, start, end, true, reports::resolveBranchScope(sql, branchId), type);
        });
    co_return co_await reading;
}

QCoro::Task<qint64> AccountingService::insertDailyRegister(DayEndFigures figures, std::optional<qint64> branchId)
{
    qint64 branch = 0;
    // A given id is used as it stands. An explicit 0 therefore does not fall back to the active
    // branch: it fails the test branch >= 1 below, and the row is written without branch_id.
    if (branchId) {
        branch = *branchId;
    } else {
        QCoro::Task<qint64> resolving = activeBranchId();
        branch = co_await resolving;
    }
    const QVariantMap row = dailyRegisterToMap(figures, todayDateText(), journalTimeText(m_clock.now()),
        branch >= 1 ? std::optional<qint64>(branch) : std::nullopt);
    QFuture<qint64> inserting = m_database.runOr<qint64>(QStringLiteral("Gün sonu kaydı eklenirken hata oluştu: "), -1,
        [row](data::Sql& sql) { return insertDailyRegisterRow(sql, row); });
    const qint64 id = co_await inserting;
    if (id > 0)
        m_notifier.notifyDataChanged();
    co_return id > 0 ? id : -1;
}

QCoro::Task<QList<QVariantMap>> AccountingService::loadDayEndHistory(std::optional<qint64> branchId)
{
    QFuture<QList<QVariantMap>> reading = m_database.readOr<QList<QVariantMap>>(
        QStringLiteral("Gün sonu kayıtları getirilirken hata oluştu: "), {}, [branchId](data::Sql& sql) {
            return dayEndHistoryRows(sql, reports::resolveBranchScope(sql, branchId));
        });
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> AccountingService::lastDayEndTime(std::optional<qint64> branchId)
{
    // Nothing comes back both when the read fails and when the scope has no day-end yet; only the
    // log tells the two apart.
    QFuture<std::optional<QString>> reading = m_database.readOr<std::optional<QString>>(
        QStringLiteral("Son gün sonu kaydı alınırken hata oluştu: "), std::nullopt, [branchId](data::Sql& sql) {
            return lastDayEndTimeIn(sql, reports::resolveBranchScope(sql, branchId));
        });
    co_return co_await reading;
}

QCoro::Task<bool> AccountingService::hasActivitySinceLastDayEnd(std::optional<qint64> branchId)
{
    // A failing check answers true, so it never stands in the way of a day-end.
    QFuture<bool> reading = m_database.readOr<bool>(
        QStringLiteral("Son Z raporu sonrası işlem kontrolü yapılırken hata oluştu: "), true,
        [branchId](data::Sql& sql) {
            // The deferred transaction puts the scope lookup and the check on one snapshot, so a
            // write committed in between cannot be seen by one and not the other. It takes no
            // write lock for these reads.
            return sql.transaction(
                [&] { return hasActivitySinceLastDayEndIn(sql, reports::resolveBranchScope(sql, branchId)); },
                data::TransactionKind::Deferred);
        });
    co_return co_await reading;
}

QCoro::Task<CashBankPosition> AccountingService::computeCashBankPosition(std::optional<qint64> branchId)
{
    QFuture<CashBankPosition> reading = m_database.readOr<CashBankPosition>(
        QStringLiteral("Finansal özet hesaplanırken hata oluştu: "), CashBankPosition(),
        [branchId](data::Sql& sql) { return readCashBankPosition(sql, branchId); });
    co_return co_await reading;
}

QCoro::Task<AccountingOverview> AccountingService::loadAccountingOverview(std::optional<qint64> branchId)
{
    const auto bounds = todayBounds();
    const QString start = bounds.first;
    const QString end = bounds.second;
    QFuture<AccountingOverview> reading = m_database.readOr<AccountingOverview>(
        QStringLiteral("Muhasebe özeti getirilirken hata oluştu: "), AccountingOverview(),
        [start, end, branchId](data::Sql& sql) {
            return sql.transaction(
                [&] {
                    AccountingOverview overview;
                    // Runs one part and swallows its failure, so the parts after it are still
                    // read. Both returns must deduce the same type, which is why callers pass a
                    // full value such as QList<QVariantMap>() and not {}.
                    const auto part = [](const QString& failure, auto read, auto neutral) {
                        try {
                            return read();
                        } catch (...) {
                            platform::logCurrentException(failure);
                            return neutral;
                        }
                    };
                    // Resolved once for the three parts that take a scope, and outside part(): if
                    // this throws, no part is read and readOr gives the default overview, whose
                    // activity is true.
                    const reports::BranchScope scope = reports::resolveBranchScope(sql, branchId);
                    overview.position = part(QStringLiteral("Finansal özet hesaplanırken hata oluştu: "),
                        [&] { return readCashBankPosition(sql, branchId); }, CashBankPosition());
                    overview.todayEntries = part(QStringLiteral("Muhasebe kayıtları getirilirken hata oluştu: "),
                        [&] { return accountingEntryRows(sql, start, end, false, scope); },
                        QList<QVariantMap>());
                    overview.dayEndHistory = part(QStringLiteral("Gün sonu kayıtları getirilirken hata oluştu: "),
                        [&] { return dayEndHistoryRows(sql, scope); },
                        QList<QVariantMap>());
                    // A failing check answers true, so it never stands in the way of a day-end.
                    overview.activity = part(QStringLiteral("Son Z raporu sonrası işlem kontrolü yapılırken hata oluştu: "),
                        [&] {
                            // Opened while the outer transaction is still running, so
                            // sql.transaction has to accept being nested.
                            return sql.transaction(
                                [&] { return hasActivitySinceLastDayEndIn(sql, scope); },
                                data::TransactionKind::Deferred);
                        },
                        true);
                    return overview;
                },
                data::TransactionKind::Deferred);
        });
    co_return co_await reading;
}

std::pair<QString, QString> AccountingService::todayBounds() const
{
    // Today's reads use the pair as a half-open range: the first text is included, the second is
    // not.
    return dayBoundsText(m_clock.now().date());
}

QString AccountingService::todayDateText() const
{
    return core::dayKey(m_clock.now().date());
}

} // namespace tarvo::cashregister
