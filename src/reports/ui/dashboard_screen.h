#pragma once

#include "auth/permissions.h"
#include "cloud/active_branch.h"
#include "cloud/branch_scope_selector.h"
#include "core/app_section.h"
#include "reports/dashboard_queries.h"
#include "reports/report_queries.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvo::cloud {
class DataFlowStatus;
} // namespace tarvo::cloud
namespace tarvo::cloud::ui {
class DataFlowReload;
}
namespace tarvo::core {
class BranchSummarySource;
class KitButton;
class PeriodChip;
} // namespace tarvo::core
namespace tarvo::platform {
class Clock;
}

namespace tarvo::reports::ui {

// What the dashboard works with. Pointers must outlive every screen made with them.
struct DashboardScreenServices {
    std::shared_ptr<DashboardQueries> queries;
    // The signed-in session's signature, verified afresh before every load.
    std::function<QCoro::Task<bool>()> verifySession;
    // The shell's section rule for a user record (false once the session no longer matches it).
    std::function<bool(const QVariantMap& user, core::AppSection section)> canOpenSection;
    // Whether a record is the signed-in user's: only then does a branch manager's branch bind the screen.
    auth::StaffSessionCheck isStaffSessionValidFor;
    // The branch list, the main branch first; empty: no branches.
    std::function<QCoro::Task<QList<cloud::BranchRecord>>()> listBranches;
    cloud::ActiveBranchResolver activeBranch; // 0 or empty: no active branch
    core::BranchSummarySource* branchChanges = nullptr; // tells when branches or the active branch changed
    // Tells when data from other devices was applied; the figures follow sales and stock changes.
    cloud::DataFlowStatus* dataFlow = nullptr;
    // What waits from other devices (events not applied, sales to review for stock), above the
    // figures; empty: nothing is shown.
    std::function<QWidget*(QWidget* parent)> feedNotice;
    std::shared_ptr<platform::Clock> clock; // the system clock when empty
    QString version; // the build's version, shown in the footer
};

// Which arrangement each group takes at an available width.
struct DashboardLayout {
    bool kpiInRow = false; // 560 and more
    bool kpiCompact = true; // below 900
    bool bannerBeside = false; // 720 and more
    bool alertsBeside = false; // 900 and more
    bool trendBeside = false; // 1100 and more
    bool operator==(const DashboardLayout&) const = default;
};
DashboardLayout dashboardLayoutFor(int availableWidth);

// The executive dashboard of the section "dashboard": the period's figures for one branch or all,
// the cash position, the trend, best sellers, critical stock and the newest sales.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    DashboardScreen(DashboardScreenServices services, QVariantMap user, std::function<void(core::AppSection)> selectSection,
        QWidget* parent = nullptr);
    ~DashboardScreen() override;

    // State.
    bool isLoading() const { return m_loading; }
    bool isDenied() const { return m_denied; }
    DashboardPeriod period() const { return m_period; }
    bool allBranches() const { return m_allBranches; }
    std::optional<qint64> selectedBranchId() const { return m_selectedBranch; }
    bool isBranchBound() const { return m_branchBound; }
    const QList<cloud::BranchRecord>& branches() const { return m_branches; }
    const DashboardFigures& figures() const { return m_figures; }
    QString scopeLabel() const;
    int availableWidth() const { return m_availableWidth; }
    DashboardLayout currentLayout() const { return m_layout; }

    // Parts (null when not shown).
    QWidget* loadingView() const { return m_spinner; }
    QWidget* deniedView() const { return m_deniedView; }
    QWidget* content() const { return m_content; }
    core::KitButton* reportsButton() const { return m_reportsButton; }
    core::KitButton* refreshButton() const { return m_refreshButton; }
    core::PeriodChip* periodChip(DashboardPeriod period) const;
    core::PeriodChip* branchChip(std::optional<qint64> branchId) const; // none: "Tüm Şubeler"
    QWidget* section(const QString& name) const; // by object name: "dashboardBanner", "dashboardKpis", ...

    // Actions, as the controls run them.
    QCoro::Task<> loadDashboard();
    // The same load behind the figures already shown: no spinner, the page keeps its place.
    QCoro::Task<> reloadDashboardQuietly();
    QCoro::Task<> initDashboardBranchFilter();
    void choosePeriod(DashboardPeriod period);
    void chooseBranchScope(bool allBranches, std::optional<qint64> branchId);

signals:
    void loaded(); // the figures of a load were applied
    void denied(); // a load found the session ended or the section closed to the user

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> start();
    QCoro::Task<> followBranchChange();
    QCoro::Task<> load(bool quiet);
    QDateTime now() const;
    void showDenied();
    void render();
    void applyWidth(int width);

    QWidget* makeHeader(QWidget* parent);
    QWidget* makeBranchScopeCard(QWidget* parent);
    QWidget* makeBanner(QWidget* parent);
    QWidget* makePeriodChips(QWidget* parent);
    QWidget* makeKpis(QWidget* parent);
    QWidget* makeBranchPerformance(QWidget* parent);
    QWidget* makeCashPosition(QWidget* parent);
    QWidget* makeTrendAndBestSellers(QWidget* parent);
    QWidget* makeAlertsAndRecent(QWidget* parent);

    DashboardScreenServices m_services;
    QVariantMap m_user;
    std::function<void(core::AppSection)> m_selectSection;

    DashboardPeriod m_period = DashboardPeriod::today;
    bool m_loading = true;
    bool m_denied = false;
    bool m_allBranches = true;
    std::optional<qint64> m_selectedBranch;
    bool m_branchBound = false;
    QList<cloud::BranchRecord> m_branches;
    DashboardFigures m_figures;
    LoadTickets m_loads;
    quint64 m_branchGeneration = 0;
    int m_availableWidth = 0;
    DashboardLayout m_layout;
    cloud::ui::DataFlowReload* m_dataReload = nullptr;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_deniedView = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentColumn = nullptr;
    core::KitButton* m_reportsButton = nullptr;
    core::KitButton* m_refreshButton = nullptr;
    QList<core::PeriodChip*> m_periodChips;
    QList<QPair<std::optional<qint64>, core::PeriodChip*>> m_branchChips;
};

} // namespace tarvo::reports::ui
