/*
 * Loads the cash report in three awaited steps, each needing the one before or its branch: the
 * branch filter, the sales report, then the cash and bank position. Results stay in locals until
 * the last step and are then written to the state together. The same load runs at start and on
 * each sync signal, so loads can overlap; the shown flag and a running number decide whether a
 * result may still be applied.
 */
#include "register/daily_summary_loader.h"

#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "platform/log.h"
#include "register/accounting_service.h"

#include <QCoroFuture>
#include <QPointer>

#include <stdexcept>

namespace tarvo::cashregister {

namespace {

const QString kSalesReportFailed = QStringLiteral("Satış raporu oluşturulamadı. Lütfen tekrar deneyin.");
const QString kPositionFailed = QStringLiteral("Kasa ve banka durumu hesaplanamadı. Lütfen tekrar deneyin.");

} // namespace

DailySummaryLoader::DailySummaryLoader(AccountingService& accounting, SalesReportFunction salesReport,
    ReportBranchFilterFunction reportBranchFilter, QVariantMap user, core::ReportDateRange range, QObject* parent)
    : QObject(parent)
    , m_accounting(accounting)
    , m_salesReport(std::move(salesReport))
    , m_reportBranchFilter(std::move(reportBranchFilter))
{
    m_state.user = std::move(user);
    m_state.range = std::move(range);
}

void DailySummaryLoader::start(cloud::SyncNotices* syncNotices, cloud::DataFlowStatus* dataFlowStatus)
{
    // Connected before the first load, so a change reported while that load is waiting starts
    // another one.
    listenToSyncChanges(syncNotices, dataFlowStatus, [this] { reloadDailySummary(); });
    reloadDailySummary();
}

void DailySummaryLoader::stop()
{
    // Cleared first, since a load in flight tests it after each await. Nothing in the class sets
    // it again, so a stopped loader stays stopped.
    m_shown = false;
    for (const QMetaObject::Connection& connection : std::as_const(m_listeners))
        disconnect(connection);
    m_listeners.clear();
    m_reload = nullptr;
}

void DailySummaryLoader::listenToSyncChanges(
    cloud::SyncNotices* syncNotices, cloud::DataFlowStatus* dataFlowStatus, std::function<void()> reload)
{
    m_reload = std::move(reload);
    if (syncNotices)
        m_listeners.append(
            connect(syncNotices, &cloud::SyncNotices::changed, this, &DailySummaryLoader::reloadCashReportIfMounted));
    if (dataFlowStatus)
        m_listeners.append(connect(
            dataFlowStatus, &cloud::DataFlowStatus::changed, this, &DailySummaryLoader::reloadCashReportIfMounted));
}

void DailySummaryLoader::reloadCashReportIfMounted()
{
    if (m_shown && m_reload)
        m_reload();
}

QCoro::Task<> DailySummaryLoader::reloadDailySummary()
{
    if (!m_shown)
        co_return;
    // The loader may be destroyed during an await. The pointer then turns null, and it must be
    // tested before any member is touched.
    QPointer<DailySummaryLoader> self(this);
    const quint64 reload = ++m_latestReload;
    m_state.loading = true;
    m_state.errorText.reset();
    emit stateChanged();

    // Copied into the coroutine, so a setRange call during an await does not alter this load.
    const QVariantMap user = m_state.user;
    const core::ReportDateRange range = m_state.range;
    const ReportBranchFilterFunction branchFilter = m_reportBranchFilter;
    const SalesReportFunction salesReport = m_salesReport;

    std::optional<qint64> branch;
    try {
        if (branchFilter) {
            QFuture<std::optional<qint64>> filtering = branchFilter(user);
            branch = co_await filtering;
        }
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Rapor şube filtresi okunamadı: "));
    }
    if (!self || !m_shown)
        co_return;

    QVariantMap report;
    try {
        // An unbound report takes the same path as a failing one: logged, then shown as an error.
        if (!salesReport)
            throw std::runtime_error("satış raporu bağlı değil");
        QFuture<QVariantMap> reporting = salesReport(range.start, range.end, branch);
        report = co_await reporting;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Satış raporu alınamadı: "));
        // This map has no summary, so the state ends up with an empty one.
        report = { { QStringLiteral("error"), kSalesReportFailed } };
    }
    if (!self || !m_shown)
        co_return;

    QCoro::Task<CashBankPosition> computing = m_accounting.computeCashBankPosition(branch);
    const CashBankPosition position = co_await computing;
    // If load 2 starts while load 1 waits, load 1 finds 2 in m_latestReload and leaves without a
    // trace; load 2 resets loading.
    if (!self || !m_shown || reload != m_latestReload)
        co_return;

    QStringList errors;
    // A report can also return normally with its failure under this key. If the position fails
    // too, both texts are shown, one per line.
    const QString reportError = report.value(QStringLiteral("error")).toString().trimmed();
    if (!reportError.isEmpty())
        errors.append(reportError);
    if (!position.computed)
        errors.append(kPositionFailed);

    m_state.summary = report.value(QStringLiteral("summary")).toMap();
    m_state.kasa = position.kasa;
    m_state.banka = position.banka;
    m_state.positionComputed = position.computed;
    m_state.errorText = errors.isEmpty() ? std::nullopt : std::optional<QString>(errors.join(QLatin1Char('\n')));
    m_state.loading = false;
    emit stateChanged();
    // Sent after stateChanged, so the state already holds the error when the notice arrives.
    if (m_state.errorText)
        emit errorNotice(*m_state.errorText);
}

} // namespace tarvo::cashregister
