#pragma once

#include "core/report_date_range.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::cloud {
class DataFlowStatus;
class SyncNotices;
} // namespace tarvo::cloud

namespace tarvo::cashregister {

class AccountingService;

// The sales report of the reports subsystem: {"summary": figures, "sales": rows} and, on failure,
// "error" with its Turkish text; the screen binds reports::salesReportMap, tests their own.
using SalesReportFunction
    = std::function<QFuture<QVariantMap>(QDateTime rangeStart, QDateTime rangeEnd, std::optional<qint64> branchId)>;
// The branch a report screen shows for the signed-in user (nothing = all branches): the screen binds
// reports::reportBranchFilter with the context's reportBranchSources().
using ReportBranchFilterFunction = std::function<QFuture<std::optional<qint64>>(QVariantMap user)>;

// What the cash report screen shows.
struct DailySummaryState {
    QVariantMap user;
    core::ReportDateRange range;
    bool loading = false;
    std::optional<QString> errorText;
    QVariantMap summary;
    double kasa = 0;
    double banka = 0;
    bool positionComputed = false;
};

// The load step of the cash report screen: the sales report of the screen's range and the cash and
// bank position, reloaded by itself when the background sync reports changed data. The screen
// creates it, calls start() when it opens and stop() when it closes; results that arrive after
// stop() (or after the loader is gone) change nothing. When several reloads overlap, the one
// started last decides what is shown.
class DailySummaryLoader : public QObject {
    Q_OBJECT
public:
    DailySummaryLoader(AccountingService& accounting, SalesReportFunction salesReport,
        ReportBranchFilterFunction reportBranchFilter, QVariantMap user, core::ReportDateRange range,
        QObject* parent = nullptr);

    const DailySummaryState& state() const { return m_state; }
    void setRange(const core::ReportDateRange& range) { m_state.range = range; }

    // Listens to both notifiers (either may be null) and loads once.
    void start(cloud::SyncNotices* syncNotices, cloud::DataFlowStatus* dataFlowStatus);
    // Stops listening and drops the stored reload; nothing changes afterwards.
    void stop();
    bool isShown() const { return m_shown; }

    QCoro::Task<> reloadDailySummary();
    void listenToSyncChanges(
        cloud::SyncNotices* syncNotices, cloud::DataFlowStatus* dataFlowStatus, std::function<void()> reload);
    void reloadCashReportIfMounted();

signals:
    void stateChanged();
    // A failure to show once as a floating notice on red (#D32F2F at 92 % opacity) for 2 seconds.
    void errorNotice(const QString& text);

private:
    AccountingService& m_accounting;
    SalesReportFunction m_salesReport;
    ReportBranchFilterFunction m_reportBranchFilter;
    DailySummaryState m_state;
    bool m_shown = true;
    quint64 m_latestReload = 0;
    std::function<void()> m_reload;
    QList<QMetaObject::Connection> m_listeners;
};

} // namespace tarvo::cashregister
