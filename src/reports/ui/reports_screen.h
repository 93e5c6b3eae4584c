#pragma once

#include "auth/permissions.h"
#include "cloud/active_branch.h"
#include "cloud/branch_scope_selector.h"
#include "core/excel_export.h"
#include "reports/report_queries.h"
#include "reports/report_screen_texts.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QProgressBar;
class QStackedWidget;

namespace tarvo::cloud {
class DataFlowStatus;
} // namespace tarvo::cloud

namespace tarvo::core {
class BranchSummarySource;
class DatePicker;
class KitButton;
class KitLabel;
class PeriodChip;
} // namespace tarvo::core

namespace tarvo::platform {
class Clock;
}

namespace tarvo::reports::ui {

class FinancialSummaryPanel;
class RecipeCostTab;
class ReportChartsTab;
class ReportsTabBar;
class RestaurantReportsTab;
class SalesRecordsTable;

// What the reports screen works with. Pointers must outlive every screen made with them.
struct ReportsScreenServices {
    ReportQueries* queries = nullptr;
    // The signed-in session's right, asked afresh before the screen shows and before every load.
    std::function<QCoro::Task<bool>(QString module, QString key)> checkRight;
    // Whether a record is the signed-in user's: only then does a branch manager's branch bind the screen.
    auth::StaffSessionCheck isStaffSessionValidFor;
    // The branch list, the main branch first; empty: no branches.
    std::function<QCoro::Task<QList<cloud::BranchRecord>>()> listBranches;
    cloud::ActiveBranchResolver activeBranch; // 0 or empty: no active branch
    core::BranchSummarySource* branchChanges = nullptr; // tells when branches or the active branch changed
    cloud::DataFlowStatus* dataFlow = nullptr; // null: nothing to listen to
    cloud::BranchScopeSelectorFactory makeBranchSelector; // empty: no selector
    core::DatePicker* datePicker = nullptr;
    core::ExportPlatform exportPlatform;
    std::shared_ptr<platform::Clock> clock;
    // Shows the receipt named in the text over the screen; done when it is closed.
    std::function<QCoro::Task<>(QWidget* screen, QString text)> openReceipt;
    std::function<void()> goBack; // empty when the screen was not opened over another one
};

enum class ReportPeriod { today, week, month, custom };

// "Raporlar & Analiz": one period and branch filter over four tabs (sales details with the
// financial summary, charts, recipe costs, restaurant), all filled by one load. Shown only to a
// session holding the sales report right.
class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconTabsBelow = 720;
    static constexpr char kExportProgressTimerName[] = "exportProgress";

    ReportsScreen(ReportsScreenServices services, QVariantMap user, int initialTab = 0, QWidget* parent = nullptr);
    ~ReportsScreen() override;

    // State.
    bool accessChecked() const { return m_accessChecked; }
    bool isLocked() const { return m_locked; }
    bool isLoading() const { return m_loading; }
    int currentTab() const;
    void selectTab(int index);
    ReportPeriod period() const { return m_period; }
    QDateTime rangeStart() const { return m_rangeStart; }
    QDateTime rangeEnd() const { return m_rangeEnd; }
    bool allBranches() const { return m_allBranches; }
    std::optional<qint64> selectedBranchId() const { return m_selectedBranch; }
    std::optional<qint64> scopeBranch() const; // what the branch-scoped queries get
    bool profitHidden() const { return m_profitHidden; }
    bool showFinancialDetails() const { return m_showDetails; }
    int pageIndex() const { return m_pageIndex; }
    int pageSize() const { return m_pageSize; }
    const QVariantMap& salesSummary() const { return m_summary; }
    const QList<SalesReportRow>& salesRows() const { return m_salesRows; }
    const ReportsResults& results() const { return m_results; }
    bool isExporting() const { return bool(m_exportCancel); }

    // Parts.
    QWidget* lockView() const { return m_lockView; }
    core::KitButton* backButton() const { return m_back; } // null when the screen cannot go back
    core::KitButton* refreshButton() const { return m_refresh; }
    core::KitButton* fetchButton() const { return m_fetch; }
    core::KitButton* excelButton() const { return m_excel; }
    core::KitButton* profitButton() const; // the one shown: "Kârı Gizle" or "Kârı Göster"
    core::KitButton* startButton() const { return m_startButton; }
    core::KitButton* endButton() const { return m_endButton; }
    core::PeriodChip* periodChip(ReportPeriod period) const;
    QWidget* branchSelector() const { return m_selector; } // null when none is shown
    ReportsTabBar* tabBar() const { return m_tabBar; }
    QWidget* loadingIndicator() const { return m_spinner; }
    bool showsTabContents() const;
    // Whether the part's tab shows its figures; while a load has not brought them yet it shows
    // "Hesaplanıyor…". The sales figures show once they or the whole sales report came.
    bool partShown(ReportPart part) const;
    SalesRecordsTable* salesTable() const { return m_salesTable; }
    FinancialSummaryPanel* summaryPanel() const { return m_summaryPanel; }
    ReportChartsTab* chartsTab() const { return m_chartsTab; }
    RecipeCostTab* recipeTab() const { return m_recipeTab; }
    RestaurantReportsTab* restaurantTab() const { return m_restaurantTab; }
    QWidget* exportStrip() const { return m_exportStrip; }
    QProgressBar* exportProgress() const { return m_exportBar; }
    core::KitButton* exportCancelButton() const { return m_exportCancelButton; }

    // Actions, as the controls run them.
    QCoro::Task<> reloadReports();
    QCoro::Task<> initReportsBranchFilter();
    void applyReportPeriod(ReportPeriod period);
    QCoro::Task<> pickStartDate();
    QCoro::Task<> pickEndDate();
    void changeBranchScope(bool allBranches, std::optional<qint64> branchId);
    void toggleProfitHidden();
    void toggleFinancialDetails();
    void goToPage(int pageIndex);
    void setPageSize(int pageSize);
    QCoro::Task<> exportSalesExcel();
    void cancelExport();

signals:
    void loaded(); // results of a load were applied
    void accessDecided();
    void exportFinished(); // an export ended while the screen was open (written, failed or cancelled)

private:
    QCoro::Task<> start();
    QCoro::Task<> followChange();
    QCoro::Task<> openSale(qint64 saleCode);
    QDateTime now() const;
    void showLock();
    void showPart(ReportPart part, const ReportsResults& results, LoadTicket ticket);
    QCoro::Task<> displayQueued(LoadTicket ticket);
    void renderChrome();
    void renderSales();
    void rebuildSelector();
    void message(const QString& text, const QColor& color);
    void showExportProgress();

    ReportsScreenServices m_services;
    QVariantMap m_user;
    int m_initialTab = 0;

    bool m_accessChecked = false;
    bool m_locked = false;
    bool m_loading = false;
    ReportPeriod m_period = ReportPeriod::today;
    QDateTime m_rangeStart;
    QDateTime m_rangeEnd;
    bool m_profitHidden = false;
    bool m_showDetails = false;
    int m_pageIndex = 0;
    int m_pageSize = 10;
    bool m_allBranches = true;
    std::optional<qint64> m_selectedBranch;
    QList<cloud::BranchRecord> m_branches;
    bool m_branchBound = false;
    QVariantMap m_summary;
    QList<SalesReportRow> m_salesRows;
    ReportsResults m_results;
    LoadTickets m_loads;
    std::array<bool, kReportPartCount> m_partShown {};
    bool m_figuresShown = false; // the sales figures read ahead of the sales report
    bool m_salesPending = false; // those figures are shown; the rows, the cost and the profit are still being read
    QList<std::function<void()>> m_displayQueue; // what the current load still has to build
    bool m_displaying = false;
    quint64 m_branchGeneration = 0;

    struct ExportProgress {
        std::atomic<qint64> written { 0 };
        std::atomic<qint64> total { 0 };
        std::atomic_bool finishing { false };
    };
    std::shared_ptr<std::atomic_bool> m_exportCancel;
    std::shared_ptr<ExportProgress> m_exportState;
    QTimer* m_exportTimer = nullptr;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_lockView = nullptr;
    core::KitButton* m_back = nullptr;
    core::KitButton* m_refresh = nullptr;
    core::KitButton* m_fetch = nullptr;
    core::KitButton* m_excel = nullptr;
    core::KitButton* m_hideProfit = nullptr;
    core::KitButton* m_showProfit = nullptr;
    core::KitButton* m_startButton = nullptr;
    core::KitButton* m_endButton = nullptr;
    QList<core::PeriodChip*> m_chips;
    QWidget* m_selectorSlot = nullptr;
    QWidget* m_selector = nullptr;
    ReportsTabBar* m_tabBar = nullptr;
    QStackedWidget* m_contentStack = nullptr;
    QWidget* m_spinner = nullptr;
    QStackedWidget* m_tabs = nullptr;
    std::array<QStackedWidget*, kReportPartCount> m_partPages {}; // each: "Hesaplanıyor…", then the tab
    SalesRecordsTable* m_salesTable = nullptr;
    FinancialSummaryPanel* m_summaryPanel = nullptr;
    ReportChartsTab* m_chartsTab = nullptr;
    RecipeCostTab* m_recipeTab = nullptr;
    RestaurantReportsTab* m_restaurantTab = nullptr;
    QWidget* m_exportStrip = nullptr;
    core::KitLabel* m_exportText = nullptr;
    QProgressBar* m_exportBar = nullptr;
    core::KitButton* m_exportCancelButton = nullptr;
};

// The four tabs in a white rounded bar: icons and labels sharing the width from 720 pixels, icons
// only (scrolling sideways) below.
class ReportsTabBar : public QWidget {
    Q_OBJECT
public:
    explicit ReportsTabBar(QWidget* parent = nullptr);
    int current() const { return m_current; }
    void setCurrent(int index);
    bool iconsOnly() const { return m_iconsOnly; }
    core::KitButton* tab(int index) const { return m_tabs.value(index); }
    static QStringList labels();

signals:
    void selected(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();

    QList<core::KitButton*> m_tabs;
    QWidget* m_strip = nullptr;
    int m_current = 0;
    bool m_iconsOnly = false;
};

} // namespace tarvo::reports::ui
