/*
 * Shows the sales reports of a date range and branch scope in four tabs, behind a check of the
 * user's right. Each reload takes a ticket, asks for the right again and reads the report in
 * parts; each part becomes a list of small steps in one queue, which is worked off a few
 * milliseconds per event loop turn. A newer reload makes older tickets void and empties the queue,
 * so results of an earlier range or branch are dropped. The coroutines hold a QPointer to the
 * screen and test it after a wait before touching members. What is visible or enabled is derived
 * from the state flags in one place, which has to be called after they change. The Excel export
 * runs beside this with its own shared cancel flag and progress counters.
 */
#include "reports/ui/reports_screen.h"

#include "auth/right_keys.h"
#include "cloud/data_flow_status.h"
#include "core/branch_summary_source.h"
#include "core/date_picker.h"
#include "core/kit_colors.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/export_notice.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/snack_bar.h"
#include "platform/clock.h"
#include "reports/branch_scope.h"
#include "reports/sales_export.h"
#include "reports/ui/financial_summary_panel.h"
#include "reports/ui/report_charts_tab.h"
#include "reports/ui/restaurant_reports_tab.h"
#include "reports/ui/sales_records_table.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QLocale>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QtConcurrentRun>

#include <algorithm>

namespace tarvo::reports::ui {

namespace {

const QColor kAccent { 0x15, 0x65, 0xC0 };
using auth::kReportsModule;
using auth::kSalesReportRight;
const QDate kFirstPickDay(2020, 1, 1);
const QDate kLastPickDay(2100, 1, 1);

struct TabSpec {
    const char* label;
    const char* icon;
};
// The position here is the tab index used by the tab bar and the page stack, so the order must
// match the order in which the constructor adds the part pages. The texts are UTF-8 and have to be
// read with fromUtf8.
const TabSpec kTabSpecs[] = {
    { "Satış Detayı", "table" },
    { "Grafikler", "insights" },
    { "Reçete Maliyeti", "restaurant_menu" },
    { "Restoran", "storefront" },
};

// To be asked after a wait: the pointer is null once the screen has been destroyed, and the ticket
// is superseded once another load has begun or the screen was locked.
bool stillCurrent(const QPointer<ReportsScreen>& screen, const LoadTicket& ticket) { return screen && !ticket.superseded(); }

QDateTime dayStart(QDate day) { return QDateTime(day, QTime(0, 0)); }
QDateTime dayEnd(QDate day) { return QDateTime(day, QTime(23, 59, 59, 999)); }
QString dotted(const QDateTime& time) { return time.date().toString(QStringLiteral("dd.MM.yyyy")); }

// Stands in a tab whose figures are still being read.
QWidget* partBusyView(QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("reportPartBusy"));
    auto* column = core::makeColumn(view, 10);
    column->addStretch(1);
    column->addWidget(new core::BusySpinner(36, 3, core::colors::primaryBlue, view), 0, Qt::AlignHCenter);
    core::KitLabel* text = core::makeLabel(QStringLiteral("Hesaplanıyor…"), 13, 600, core::colors::slateText, 0, view);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return view;
}

// Enough for the title, the column heads and a handful of rows when the page is short.
constexpr int kSalesTableMinimumHeight = 340;

// The button starts without text; renderChrome() writes the date into it.
core::KitButton* dateButton(const QString& icon, QWidget* parent)
{
    core::KitButtonStyle style = core::KitButtonStyle::outlined(core::colors::darkInk, core::colors::hairline);
    style.padding = QMargins(12, 8, 12, 8);
    return new core::KitButton(QString(), style, core::KitIcon::named(icon), parent);
}

} // namespace

// Builds one button per entry of kTabSpecs in a strip that scrolls sideways when it is too narrow.
// A click marks the tab first and then emits selected(), so a listener already finds the new index
// in current().
ReportsTabBar::ReportsTabBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reportsTabBar"));
    auto* outer = core::makeColumn(this);
    auto* box = new core::DecoratedBox(core::BoxDecoration { Qt::white, 14, core::colors::hairline, 1, {} }, this);
    auto* boxColumn = core::makeColumn(box);
    boxColumn->setContentsMargins(4, 4, 4, 4);
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_strip = new QWidget(scroll);
    auto* row = core::makeRow(m_strip, 4);
    for (int i = 0; i < int(std::size(kTabSpecs)); ++i) {
        auto* tab = new core::KitButton(QString::fromUtf8(kTabSpecs[i].label), core::KitButtonStyle::text(core::colors::darkInk),
            core::KitIcon::named(QString::fromUtf8(kTabSpecs[i].icon)), m_strip);
        // When the bar is narrow the buttons lose their text, and then the tooltip and the
        // accessible name are what still carries the label.
        tab->setToolTip(QString::fromUtf8(kTabSpecs[i].label));
        tab->setAccessibleName(QString::fromUtf8(kTabSpecs[i].label));
        connect(tab, &QAbstractButton::clicked, this, [this, i] {
            setCurrent(i);
            emit selected(i);
        });
        row->addWidget(tab, 1);
        m_tabs.append(tab);
    }
    scroll->setWidget(m_strip);
    boxColumn->addWidget(scroll);
    outer->addWidget(box);
    restyle();
}

QStringList ReportsTabBar::labels()
{
    QStringList texts;
    for (const TabSpec& spec : kTabSpecs)
        texts.append(QString::fromUtf8(spec.label));
    return texts;
}

// Marks a tab without emitting selected(), so a caller in code has to switch the page itself. An
// index out of range goes to the nearest tab: with four tabs, 9 becomes 3 and -1 becomes 0.
void ReportsTabBar::setCurrent(int index)
{
    m_current = std::clamp(index, 0, int(m_tabs.size()) - 1);
    restyle();
}

void ReportsTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool iconsOnly = width() < ReportsScreen::kIconTabsBelow;
    // The buttons are restyled only when the width crosses the limit, not at every pixel of a
    // drag.
    if (iconsOnly != m_iconsOnly) {
        m_iconsOnly = iconsOnly;
        restyle();
    }
}

// Sets the look of all buttons from m_current and m_iconsOnly alone, so it can be called again at
// any time after either has changed.
void ReportsTabBar::restyle()
{
    const QStringList texts = labels();
    for (int i = 0; i < m_tabs.size(); ++i) {
        core::KitButton* tab = m_tabs.at(i);
        core::KitButtonStyle style = i == m_current ? core::KitButtonStyle::filled(kAccent)
                                                    : core::KitButtonStyle::text(core::colors::darkInk);
        style.radius = 10;
        style.minHeight = 40;
        tab->setButtonStyle(style);
        tab->setText(m_iconsOnly ? QString() : texts.at(i));
        tab->setMinimumWidth(m_iconsOnly ? 64 : 0);
        tab->updateGeometry();
    }
}

// Builds all pages up front, including the lock, and clamps the first tab to 0..3. The widgets
// must be complete before start() is called at the end, because a coroutine runs at once up to its
// first real wait and already switches pages.
ReportsScreen::ReportsScreen(ReportsScreenServices services, QVariantMap user, int initialTab, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_initialTab(std::clamp(initialTab, 0, 3))
{
    setObjectName(QStringLiteral("reportsScreen"));
    core::markAsPage(this);
    const QDate today = now().date();
    m_rangeStart = dayStart(today);
    m_rangeEnd = dayEnd(today);

    auto* root = core::makeColumn(this);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    // The pages are switched by number: 0 is this spinner, 1 the lock and 2 the reports. start()
    // and showLock() rely on that order, so a new page belongs after them.
    m_pages->addWidget(core::centredSpinner(m_pages));

    // Without the right only the lock (and the way back) is shown.
    m_lockView = new QWidget(m_pages);
    m_lockView->setObjectName(QStringLiteral("reportsLock"));
    auto* lockColumn = core::makeColumn(m_lockView, 12);
    lockColumn->setContentsMargins(24, 20, 24, 24);
    if (m_services.goBack) {
        auto* back = new core::KitButton(QStringLiteral("Geri"), core::KitButtonStyle::text(kAccent),
            core::KitIcon::named(QStringLiteral("arrow_back")), m_lockView);
        connect(back, &QAbstractButton::clicked, this, [this] { m_services.goBack(); });
        lockColumn->addWidget(back, 0, Qt::AlignLeft);
    }
    lockColumn->addStretch(1);
    lockColumn->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("lock")), 64, core::colors::mutedIcon, m_lockView),
        0, Qt::AlignHCenter);
    core::KitLabel* lockText = core::makeLabel(
        QStringLiteral("Satış raporlarını görüntüleme yetkiniz yok."), 16, 600, core::colors::slateText, 0, m_lockView);
    lockText->setObjectName(QStringLiteral("reportsLockText"));
    lockText->setAlignment(Qt::AlignHCenter);
    lockColumn->addWidget(lockText);
    lockColumn->addStretch(2);
    m_pages->addWidget(m_lockView);

    auto* main = new QWidget(m_pages);
    auto* column = core::makeColumn(main, 12);
    column->setContentsMargins(20, 16, 20, 12);

    m_refresh = new core::KitButton(QString(), core::KitButtonStyle::text(kAccent), core::KitIcon::named(QStringLiteral("refresh")), main);
    m_refresh->setObjectName(QStringLiteral("reportsRefresh"));
    m_refresh->setToolTip(QStringLiteral("Yenile"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { reloadReports(); });
    if (m_services.goBack) {
        m_back = new core::KitButton(QString(), core::KitButtonStyle::text(kAccent), core::KitIcon::named(QStringLiteral("arrow_back")), main);
        m_back->setToolTip(QStringLiteral("Geri"));
        connect(m_back, &QAbstractButton::clicked, this, [this] { m_services.goBack(); });
    }
    column->addWidget(new core::PageHeader({ QStringLiteral("Raporlar & Analiz"),
                                               QStringLiteral("Satış detayı, grafiksel analiz, reçete maliyeti ve restoran raporları"),
                                               core::KitIcon::named(QStringLiteral("insights")), { m_refresh }, m_back, kAccent },
        main));

    m_selectorSlot = new core::DecoratedBox(core::softCardDecoration(), main);
    auto* selectorColumn = core::makeColumn(m_selectorSlot);
    selectorColumn->setContentsMargins(16, 10, 16, 10);
    // The slot stays hidden until rebuildSelector() has a selector to put in it, so no empty card
    // shows while the branches are read.
    m_selectorSlot->hide();
    column->addWidget(m_selectorSlot);

    auto* filters = new core::DecoratedBox(core::softCardDecoration(), main);
    filters->setObjectName(QStringLiteral("reportsFilterBar"));
    auto* flow = new core::FlowLayout(filters, 8, 8);
    flow->setContentsMargins(14, 10, 14, 10);
    // The order has to follow the numbers of ReportPeriod: periodChip() and renderChrome() take
    // the number of a period as the place of its chip in m_chips.
    const std::pair<ReportPeriod, QString> presets[] = { { ReportPeriod::today, QStringLiteral("Bugün") },
        { ReportPeriod::week, QStringLiteral("Bu Hafta") }, { ReportPeriod::month, QStringLiteral("Bu Ay") } };
    for (const auto& [preset, label] : presets) {
        auto* chip = new core::PeriodChip(label, preset == m_period, [this, preset = preset] { applyReportPeriod(preset); }, filters);
        m_chips.append(chip);
        flow->addWidget(chip);
    }
    m_startButton = dateButton(QStringLiteral("calendar"), filters);
    m_startButton->setObjectName(QStringLiteral("reportsStart"));
    connect(m_startButton, &QAbstractButton::clicked, this, [this] { pickStartDate(); });
    flow->addWidget(m_startButton);
    m_endButton = dateButton(QStringLiteral("calendar"), filters);
    m_endButton->setObjectName(QStringLiteral("reportsEnd"));
    connect(m_endButton, &QAbstractButton::clicked, this, [this] { pickEndDate(); });
    flow->addWidget(m_endButton);
    m_fetch = new core::KitButton(QStringLiteral("Getir"), core::KitButtonStyle::filled(kAccent), core::KitIcon::named(QStringLiteral("search")), filters);
    m_fetch->setObjectName(QStringLiteral("reportsFetch"));
    connect(m_fetch, &QAbstractButton::clicked, this, [this] { reloadReports(); });
    flow->addWidget(m_fetch);
    m_excel = new core::KitButton(QStringLiteral("Excel"), core::KitButtonStyle::outlined(core::colors::success, core::colors::success),
        core::KitIcon::named(QStringLiteral("arrow_down")), filters);
    m_excel->setObjectName(QStringLiteral("reportsExcel"));
    connect(m_excel, &QAbstractButton::clicked, this, [this] { exportSalesExcel(); });
    flow->addWidget(m_excel);
    m_hideProfit = new core::KitButton(QStringLiteral("Kârı Gizle"), core::KitButtonStyle::text(core::colors::slateText),
        core::KitIcon::named(QStringLiteral("visibility_off")), filters);
    m_showProfit = new core::KitButton(QStringLiteral("Kârı Göster"), core::KitButtonStyle::text(core::colors::slateText),
        core::KitIcon::named(QStringLiteral("visibility")), filters);
    // Both buttons run the same toggle. renderChrome() shows only the one that fits the present
    // state, so the pair acts as a single button.
    for (core::KitButton* button : { m_hideProfit, m_showProfit }) {
        connect(button, &QAbstractButton::clicked, this, [this] { toggleProfitHidden(); });
        flow->addWidget(button);
    }
    m_showProfit->hide();
    column->addWidget(filters);

    m_exportStrip = new core::DecoratedBox(core::softCardDecoration(), main);
    m_exportStrip->setObjectName(QStringLiteral("exportStrip"));
    auto* stripRow = core::makeRow(m_exportStrip, 12);
    stripRow->setContentsMargins(14, 8, 14, 8);
    m_exportText = core::makeLabel(QString(), 13, 600, core::colors::darkInk, 1, m_exportStrip);
    m_exportBar = new QProgressBar(m_exportStrip);
    m_exportBar->setTextVisible(false);
    m_exportBar->setMaximumHeight(8);
    m_exportCancelButton = new core::KitButton(QStringLiteral("İptal"), core::KitButtonStyle::text(core::colors::error),
        core::KitIcon::named(QStringLiteral("close")), m_exportStrip);
    connect(m_exportCancelButton, &QAbstractButton::clicked, this, &ReportsScreen::cancelExport);
    stripRow->addWidget(m_exportText);
    stripRow->addWidget(m_exportBar, 1);
    stripRow->addWidget(m_exportCancelButton);
    m_exportStrip->hide();
    column->addWidget(m_exportStrip);
    // The export only stores numbers in a shared state, and this timer turns them into text and
    // bar ten times a second. The number of rows written therefore does not decide how often the
    // strip is redrawn.
    m_exportTimer = new QTimer(this);
    m_exportTimer->setObjectName(QString::fromLatin1(kExportProgressTimerName));
    m_exportTimer->setInterval(100);
    connect(m_exportTimer, &QTimer::timeout, this, &ReportsScreen::showExportProgress);

    m_tabBar = new ReportsTabBar(main);
    column->addWidget(m_tabBar);

    m_contentStack = new QStackedWidget(main);
    m_spinner = core::centredSpinner(m_contentStack);
    m_contentStack->addWidget(m_spinner);
    m_tabs = new QStackedWidget(m_contentStack);

    // Each tab shows "Hesaplanıyor…" until its own queries of the load have answered.
    const auto partPage = [this](ReportPart part, QWidget* content) {
        // Each part gets a stack with the busy view at 0 and its content at 1, found later through
        // m_partPages. The place in m_tabs comes from the order of the calls below, which must
        // stay that of kTabSpecs.
        auto* page = new QStackedWidget(m_tabs);
        page->addWidget(partBusyView(page));
        content->setParent(page);
        page->addWidget(content);
        // The content is in front at first; renderChrome() brings the busy view forward while a
        // load has not yet shown this part.
        page->setCurrentIndex(1);
        m_partPages[size_t(part)] = page;
        m_tabs->addWidget(page);
    };
    // The records and the summary under them scroll together, as one page: the summary's cards wrap
    // to the width and are never a scrolling box of their own.
    auto* salesPage = new QScrollArea(m_tabs);
    salesPage->setObjectName(QStringLiteral("salesPageScroll"));
    salesPage->setWidgetResizable(true);
    salesPage->setFrameShape(QFrame::NoFrame);
    salesPage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    salesPage->viewport()->setAutoFillBackground(false);
    auto* salesContent = new QWidget(salesPage);
    salesContent->setObjectName(QStringLiteral("salesPageContent"));
    auto* salesColumn = core::makeColumn(salesContent, 12);
    m_salesTable = new SalesRecordsTable({ [this](int page) { goToPage(page); }, [this](int size) { setPageSize(size); },
                                             [this](qint64 code) { openSale(code); } },
        salesContent);
    m_salesTable->setMinimumHeight(kSalesTableMinimumHeight);
    salesColumn->addWidget(m_salesTable, 1);
    m_summaryPanel = new FinancialSummaryPanel([this] { toggleFinancialDetails(); }, salesContent);
    salesColumn->addWidget(m_summaryPanel);
    salesPage->setWidget(salesContent);
    partPage(ReportPart::sales, salesPage);
    m_chartsTab = new ReportChartsTab(m_tabs);
    partPage(ReportPart::charts, m_chartsTab);
    m_recipeTab = new RecipeCostTab(m_tabs);
    partPage(ReportPart::recipes, m_recipeTab);
    m_restaurantTab = new RestaurantReportsTab(m_tabs);
    partPage(ReportPart::restaurant, m_restaurantTab);
    m_contentStack->addWidget(m_tabs);
    column->addWidget(m_contentStack, 1);
    m_pages->addWidget(main);

    // Only clicks arrive through this signal. The first tab is set on both the bar and the stack
    // below, since setCurrent() emits nothing.
    connect(m_tabBar, &ReportsTabBar::selected, this, [this](int index) { m_tabs->setCurrentIndex(index); });
    m_tabBar->setCurrent(m_initialTab);
    m_tabs->setCurrentIndex(m_initialTab);

    renderChrome();
    renderSales();
    start();
}

ReportsScreen::~ReportsScreen()
{
    // A load under way gives nothing to a screen that is gone; an export goes on and lands its file.
    m_loads.supersedeAll();
}

QDateTime ReportsScreen::now() const { return m_services.clock ? m_services.clock->now() : QDateTime::currentDateTime(); }

int ReportsScreen::currentTab() const { return m_tabs->currentIndex(); }

// The bar clamps the index and the page follows the clamped value, so the two cannot disagree:
// selectTab(7) ends on tab 3 in both.
void ReportsScreen::selectTab(int index)
{
    m_tabBar->setCurrent(index);
    m_tabs->setCurrentIndex(m_tabBar->current());
}

// No value means no limit to one branch. The selected branch is kept while all branches are shown,
// but it is not used for reading.
std::optional<qint64> ReportsScreen::scopeBranch() const { return m_allBranches ? std::nullopt : m_selectedBranch; }

core::KitButton* ReportsScreen::profitButton() const { return m_profitHidden ? m_showProfit : m_hideProfit; }

// A custom range has no chip and gives null; for the others the number of the period is the place
// in the list.
core::PeriodChip* ReportsScreen::periodChip(ReportPeriod period) const
{
    return period == ReportPeriod::custom ? nullptr : m_chips.value(int(period));
}

bool ReportsScreen::showsTabContents() const { return m_contentStack->currentWidget() == m_tabs; }

// Runs once from the constructor: it asks for the right, then shows either the lock or the
// reports, and only after that follows changes and starts the first load. Without a checkRight
// service the right counts as missing and the screen locks.
QCoro::Task<> ReportsScreen::start()
{
    QPointer<ReportsScreen> self(this);
    bool allowed = false;
    if (m_services.checkRight) {
        auto checking = m_services.checkRight(kReportsModule, kSalesReportRight);
        allowed = co_await checking;
        if (!self)
            co_return;
    }
    m_accessChecked = true;
    if (!allowed) {
        showLock();
        emit accessDecided();
        co_return;
    }
    // Changes are followed only from here on, so a screen that was refused never starts a load
    // through these signals. showLock() cuts the same two connections when the right is lost
    // later.
    m_pages->setCurrentIndex(2);
    if (m_services.branchChanges)
        connect(m_services.branchChanges, &core::BranchSummarySource::changed, this, [this] { followChange(); });
    // A change in the data flow reloads only while the screen is visible, unlike a branch change
    // above, which reloads a hidden screen too.
    if (m_services.dataFlow) {
        connect(m_services.dataFlow, &cloud::DataFlowStatus::changed, this, [this] {
            if (isVisible())
                followChange();
        });
    }
    // Emitted before the first load begins, so a listener must not expect any figures yet;
    // loaded() tells of those.
    emit accessDecided();
    auto following = followChange();
    co_await following;
}

// Ends the work of the screen for good: nothing here sets m_locked back. Tickets are superseded so
// that waiting loads stop at their next check, and the queue is emptied so that no built part
// appears behind the lock.
void ReportsScreen::showLock()
{
    m_locked = true;
    m_loads.supersedeAll();
    m_loading = false;
    m_displayQueue.clear();
    m_pages->setCurrentIndex(1);
    if (m_services.branchChanges)
        disconnect(m_services.branchChanges, nullptr, this, nullptr);
    if (m_services.dataFlow)
        disconnect(m_services.dataFlow, nullptr, this, nullptr);
}

// The branch filter must be settled before the reload, because the reload takes its scope from the
// fields the filter sets. When two changes overlap, the older one may leave the filter untouched
// and still reload, but then only the latest ticket gets its results shown.
QCoro::Task<> ReportsScreen::followChange()
{
    QPointer<ReportsScreen> self(this);
    auto initialising = initReportsBranchFilter();
    co_await initialising;
    if (!self || m_locked)
        co_return;
    auto loading = reloadReports();
    co_await loading;
}

// Reads the branches and the active branch, then decides the scope and rebuilds the selector. The
// fields are written only after the last wait, in one go, so a call that was overtaken leaves
// nothing half set.
QCoro::Task<> ReportsScreen::initReportsBranchFilter()
{
    QPointer<ReportsScreen> self(this);
    // Each call takes a new number and gives up after a wait if a later call has taken another.
    // Without it, a slow old answer could overwrite the branches of a newer one.
    const quint64 generation = ++m_branchGeneration;
    const std::optional<qint64> bound = userBranchScopeId(m_user, m_services.isStaffSessionValidFor);
    QList<cloud::BranchRecord> branches;
    if (m_services.listBranches) {
        auto listing = m_services.listBranches();
        branches = co_await listing;
        if (!self || generation != m_branchGeneration)
            co_return;
    }
    qint64 active = 0;
    if (m_services.activeBranch) {
        QFuture<qint64> resolving = m_services.activeBranch();
        active = co_await resolving;
        if (!self || generation != m_branchGeneration)
            co_return;
    }
    // An active branch below 1 counts as none: 0 gives no value, 4 gives branch 4.
    const std::optional<qint64> activeId = active >= 1 ? std::optional<qint64>(active) : std::nullopt;
    m_branchBound = bool(bound);
    // The order of the cases matters. A user bound to a branch gets that branch, even as an admin;
    // another admin starts from all branches each time this runs. With two or more branches an
    // existing choice is kept, else the active branch is taken, else the first: with branches 3
    // and 5 and none active, 3. With one branch or none, no limit is set.
    if (bound) {
        m_allBranches = false;
        m_selectedBranch = bound;
    } else if (auth::isAdmin(m_user)) {
        m_allBranches = true;
        m_selectedBranch = activeId;
    } else if (branches.size() >= 2) {
        if (!m_selectedBranch)
            m_selectedBranch = activeId ? activeId : std::optional<qint64>(branches.first().id);
    } else {
        m_allBranches = true;
        m_selectedBranch = branches.isEmpty() ? std::nullopt : std::optional<qint64>(branches.first().id);
    }
    m_branches = branches;
    rebuildSelector();
}

// Replaces the selector by one made from the present branches and scope, or hides the slot if
// there is nothing to choose.
void ReportsScreen::rebuildSelector()
{
    if (m_selector) {
        // The deletion waits for the event loop, so the old selector is hidden at once and does
        // not show next to the new one.
        m_selector->hide();
        m_selector->deleteLater();
        m_selector = nullptr;
    }
    // A user held to a branch is offered no way out of it.
    if (m_branchBound || m_branches.size() < 2 || !m_services.makeBranchSelector) {
        m_selectorSlot->hide();
        return;
    }
    // The callback holds a guarded pointer, so a choice that arrives after the screen is gone does
    // nothing.
    QPointer<ReportsScreen> self(this);
    m_selector = m_services.makeBranchSelector(
        cloud::BranchScopeSelectorFields { m_branches, m_allBranches, m_selectedBranch,
            [self](bool all, std::optional<qint64> id) {
                if (self)
                    self->changeBranchScope(all, id);
            } },
        m_selectorSlot);
    // The factory may also return no widget; the empty slot is then hidden as if there were no
    // selector.
    if (!m_selector) {
        m_selectorSlot->hide();
        return;
    }
    m_selectorSlot->layout()->addWidget(m_selector);
    m_selectorSlot->show();
}

// Takes a choice from the selector and reloads. Choosing all branches leaves m_selectedBranch as
// it was, so the last single branch stays known; a bound user or a locked screen changes nothing.
void ReportsScreen::changeBranchScope(bool allBranches, std::optional<qint64> branchId)
{
    if (m_branchBound || m_locked)
        return;
    m_allBranches = allBranches;
    if (!allBranches && branchId)
        m_selectedBranch = branchId;
    reloadReports();
}

// Sets a preset range and reloads at once, unlike the date pickers, which wait for "Getir". The
// day is read anew at each call, so a preset chosen after midnight uses the new day.
void ReportsScreen::applyReportPeriod(ReportPeriod period)
{
    const QDate today = now().date();
    switch (period) {
    case ReportPeriod::today:
        m_rangeStart = dayStart(today);
        break;
    case ReportPeriod::week:
        // Weeks begin on Monday, which Qt counts as 1: on a Wednesday (3) two days are taken off,
        // on a Monday none.
        m_rangeStart = dayStart(today.addDays(-(today.dayOfWeek() - 1)));
        break;
    case ReportPeriod::month:
        m_rangeStart = dayStart(QDate(today.year(), today.month(), 1));
        break;
    // A custom range has no dates of its own to set, so the range and the period stay as they are
    // and nothing is reloaded.
    case ReportPeriod::custom:
        return;
    }
    // Presets end today, not at the end of the week or month.
    m_rangeEnd = dayEnd(today);
    m_period = period;
    renderChrome();
    reloadReports();
}

// Changes the range but reads nothing: the shown figures stay until the next reload. A cancelled
// pick gives no day and leaves the range and the period alone.
QCoro::Task<> ReportsScreen::pickStartDate()
{
    QPointer<ReportsScreen> self(this);
    if (!m_services.datePicker)
        co_return;
    auto picking = m_services.datePicker->pickDate({ kFirstPickDay, m_rangeStart.date(), kLastPickDay,
        QLocale(QLocale::Turkish, QLocale::Turkey), QString() });
    const std::optional<QDate> day = co_await picking;
    if (!self || !day)
        co_return;
    m_period = ReportPeriod::custom;
    m_rangeStart = dayStart(*day);
    // Keeps the start from lying after the end: with a range ending on the 5th, picking the 10th
    // as start moves the end to the 10th too, a range of one day.
    if (m_rangeStart > m_rangeEnd)
        m_rangeEnd = dayEnd(*day);
    renderChrome();
}

QCoro::Task<> ReportsScreen::pickEndDate()
{
    QPointer<ReportsScreen> self(this);
    if (!m_services.datePicker)
        co_return;
    auto picking = m_services.datePicker->pickDate({ kFirstPickDay, m_rangeEnd.date(), kLastPickDay,
        QLocale(QLocale::Turkish, QLocale::Turkey), QString() });
    const std::optional<QDate> day = co_await picking;
    if (!self || !day)
        co_return;
    m_period = ReportPeriod::custom;
    m_rangeEnd = dayEnd(*day);
    // The mirror of the start date: with a start on the 10th, picking the 4th as end moves the
    // start to 00:00 on the 4th.
    if (m_rangeEnd < m_rangeStart)
        m_rangeStart = dayStart(*day);
    renderChrome();
}

// Loads the reports for the present range and scope. It resets what is shown, asks for the right
// again, and hands each part to showPart() as it arrives; a closing step then ends the load.
// Calling it during a load is allowed, as the older load gives way.
QCoro::Task<> ReportsScreen::reloadReports()
{
    QPointer<ReportsScreen> self(this);
    if (m_locked)
        co_return;
    // Taken before the first wait, so from this line on the callbacks and waits of older loads see
    // that they are superseded.
    const LoadTicket ticket = m_loads.next();
    m_loading = true;
    // What an earlier load shows or was about to show belongs to another period or branch.
    m_displayQueue.clear();
    // An older run of displayQueued() may still be waiting for its turn and will leave without
    // touching this flag. If it stayed set, the parts of this load would be queued and never
    // built.
    m_displaying = false;
    m_partShown.fill(false);
    m_figuresShown = false;
    renderChrome();
    bool allowed = false;
    if (m_services.checkRight) {
        auto checking = m_services.checkRight(kReportsModule, kSalesReportRight);
        allowed = co_await checking;
        if (!self)
            co_return;
    }
    // Checked before the ticket on purpose of order: a refusal locks the screen even if a newer
    // load has begun in the meantime.
    if (!allowed) {
        // The session ended or lost the right: nothing more is read or shown.
        showLock();
        co_return;
    }
    if (ticket.superseded() || !m_services.queries)
        co_return;
    // Each part goes on screen as soon as its queries have answered, while the next ones are read.
    auto loading = loadReports(*m_services.queries, m_rangeStart, m_rangeEnd, scopeBranch(), ticket,
        [self, ticket](ReportPart part, const ReportsResults& results) {
            if (stillCurrent(self, ticket))
                self->showPart(part, results, ticket);
        });
    const std::optional<ReportsResults> results = co_await loading;
    if (!self || !results || ticket.superseded())
        co_return;
    // Last in the queue: the load ends once every part has been built.
    m_displayQueue.append([this] {
        // Runs after all parts have been built, not when the last query answers, so the buttons
        // stay disabled until the tabs are complete.
        m_loading = false;
        renderChrome();
        emit loaded();
    });
    // If a run is already working off the queue, this call returns at once and that run picks up
    // the closing step.
    displayQueued(ticket);
}

// Turns one part into steps and queues them. The steps may run in later turns, when the results
// passed in are out of reach, so they hold copies or use what was stored in m_results.
void ReportsScreen::showPart(ReportPart part, const ReportsResults& results, LoadTicket ticket)
{
    QList<std::function<void()>> steps;
    switch (part) {
    case ReportPart::salesFigures:
        steps.append([this, figures = *results.salesFigures] {
            m_summary = figures.toMap();
            // Pending makes renderSales() show the summary with a table that still waits for its
            // rows.
            m_salesPending = true;
            m_pageIndex = 0;
            renderSales();
            m_figuresShown = true;
            renderChrome();
        });
        break;
    case ReportPart::sales:
        steps.append([this, sales = results.sales] {
            m_salesPending = false;
            // The old report and rows stay in these locals until renderSales() has given the table
            // the new ones. QList shares its data between copies, so whichever copy goes last does
            // the freeing, and that must not be one on this thread.
            SalesReport previous = std::exchange(m_results.sales, sales);
            QList<SalesReportRow> previousRows = std::exchange(m_salesRows, m_results.sales.sales);
            m_summary = m_results.sales.summary.toMap();
            // The page open before may not exist among the new rows, so the table goes back to the
            // first.
            m_pageIndex = 0;
            renderSales();
            // The table has let go of the previous rows too: they are freed on a pool thread, since
            // freeing a year of them holds a thread longer than many frames.
            [[maybe_unused]] const QFuture<void> released
                = QtConcurrent::run([previous = std::move(previous), previousRows = std::move(previousRows)]() mutable {
                      // They are emptied inside the body so that the pool thread drops them
                      // itself, wherever the closure is destroyed later.
                      previous = SalesReport();
                      previousRows.clear();
                  });
        });
        break;
    case ReportPart::charts:
        m_results.chartData = results.chartData;
        m_results.categoryBestSellers = results.categoryBestSellers;
        steps = m_chartsTab->displaySteps(m_results.chartData, m_results.categoryBestSellers, m_rangeStart, m_rangeEnd);
        break;
    case ReportPart::recipes:
        m_results.recipeCosts = results.recipeCosts;
        steps = m_recipeTab->displaySteps(m_results.recipeCosts);
        break;
    case ReportPart::restaurant:
        m_results.modifierReport = results.modifierReport;
        m_results.lineDetails = results.lineDetails;
        m_results.tableStats = results.tableStats;
        m_results.waiterStats = results.waiterStats;
        m_results.kitchenTimes = results.kitchenTimes;
        m_results.orderFlow = results.orderFlow;
        steps = m_restaurantTab->displaySteps({ m_results.tableStats, m_results.waiterStats, m_results.kitchenTimes,
            m_results.orderFlow, m_results.modifierReport, m_results.lineDetails });
        break;
    }
    // The mark comes as the last step of a part, so its tab leaves the busy view only once its
    // widgets are built. The figures have set their own flag above and must not mark the whole
    // part as shown.
    if (part != ReportPart::salesFigures) {
        steps.append([this, part] {
            m_partShown[size_t(part)] = true;
            renderChrome();
        });
    }
    m_displayQueue += steps;
    displayQueued(ticket);
}

// Works off the queue, with one run at a time: a second call returns, and the first run takes the
// added steps along. The ticket is tested after a pause only, since nothing else can start a load
// while a run holds the thread between its steps.
QCoro::Task<> ReportsScreen::displayQueued(LoadTicket ticket)
{
    QPointer<ReportsScreen> self(this);
    if (m_displaying)
        co_return;
    m_displaying = true;
    // A year's results build many widgets: they are built a few milliseconds' worth per turn of the
    // event loop, so the screen keeps painting (and the next part keeps being read) meanwhile. A
    // later load clears the queue and takes over at the next turn.
    constexpr qint64 kTurnBudgetMs = 8;
    QElapsedTimer turnTime;
    turnTime.start();
    while (!m_displayQueue.isEmpty()) {
        // With steps of 3 ms, the checks read about 0, 3, 6 and 9: three steps run, then the loop
        // pauses. A step is never interrupted, so one that takes 50 ms blocks for 50 ms; long work
        // has to be split into more steps.
        if (turnTime.elapsed() >= kTurnBudgetMs) {
            auto turn = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await turn;
            // A superseded run leaves m_displaying as it is, because the newer load has already
            // reset it and may have its own run going. Clearing it here would let two runs work on
            // one queue.
            if (!stillCurrent(self, ticket))
                co_return;
            turnTime.restart();
        }
        // The step is taken out before it runs, so a step that leads to the queue being cleared
        // does not destroy the function being executed.
        const std::function<void()> step = m_displayQueue.takeFirst();
        step();
    }
    m_displaying = false;
}

// Outside a load all parts count as shown. During one, a part counts once its last step has run;
// the figures also count when the full sales have arrived.
bool ReportsScreen::partShown(ReportPart part) const
{
    if (part == ReportPart::salesFigures)
        return !m_loading || m_figuresShown || m_partShown[size_t(ReportPart::sales)];
    return !m_loading || m_partShown[size_t(part)];
}

// Brings pages, buttons, chips and dates in line with the state fields. It changes none of them,
// so it can be called as often as needed, and must be called after a flag it reads has changed.
void ReportsScreen::renderChrome()
{
    // The large spinner covers the tabs only until the first part is on screen; after that each
    // tab has its own busy view.
    const bool anyShown = m_figuresShown || std::any_of(m_partShown.cbegin(), m_partShown.cend(), [](bool shown) { return shown; });
    m_contentStack->setCurrentWidget(m_loading && !anyShown ? m_spinner : static_cast<QWidget*>(m_tabs));
    for (int part = 0; part < kReportPartCount; ++part) {
        // The sales tab opens with the figures read ahead of its rows.
        const ReportPart shown = part == int(ReportPart::sales) ? ReportPart::salesFigures : ReportPart(part);
        m_partPages[size_t(part)]->setCurrentIndex(partShown(shown) ? 1 : 0);
    }
    m_fetch->setEnabled(!m_loading);
    // The export writes the rows in m_salesRows, so it has to wait for the load to end, and only
    // one runs at a time.
    m_excel->setEnabled(!m_loading && !isExporting());
    m_refresh->setEnabled(!m_loading);
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setSelected(int(m_period) == i);
    m_startButton->setText(dotted(m_rangeStart));
    m_endButton->setText(dotted(m_rangeEnd));
    m_hideProfit->setVisible(!m_profitHidden);
    m_showProfit->setVisible(m_profitHidden);
}

// Redraws the table and the summary from the fields already loaded; paging and page size go
// through here without a new query.
void ReportsScreen::renderSales()
{
    if (m_salesPending)
        m_salesTable->showPending();
    else
        m_salesTable->display(m_salesRows, SalesPage { int(m_salesRows.size()), m_pageSize, m_pageIndex });
    m_summaryPanel->display(m_summary, m_profitHidden, m_showDetails, m_salesPending);
}

// Only the summary is drawn again, from the figures in m_summary; nothing is read anew.
void ReportsScreen::toggleProfitHidden()
{
    m_profitHidden = !m_profitHidden;
    m_summaryPanel->display(m_summary, m_profitHidden, m_showDetails, m_salesPending);
    renderChrome();
}

void ReportsScreen::toggleFinancialDetails()
{
    m_showDetails = !m_showDetails;
    m_summaryPanel->display(m_summary, m_profitHidden, m_showDetails, m_salesPending);
}

// The index counts from 0 and is clamped to the pages there are: with five pages, 9 becomes 4 and
// -1 becomes 0. The page built here serves only to count them.
void ReportsScreen::goToPage(int pageIndex)
{
    const SalesPage page { int(m_salesRows.size()), m_pageSize, 0 };
    m_pageIndex = std::clamp(pageIndex, 0, page.pageCount() - 1);
    renderSales();
}

// A size that is not on offer is ignored. The first page is opened because the same index would
// point at other rows under a new size.
void ReportsScreen::setPageSize(int pageSize)
{
    if (!kSalesPageSizes.contains(pageSize))
        return;
    m_pageSize = pageSize;
    m_pageIndex = 0;
    renderSales();
}

QCoro::Task<> ReportsScreen::openSale(qint64 saleCode)
{
    if (!m_services.openReceipt)
        co_return;
    // The function is copied into the coroutine, so it stays alive through the wait even if the
    // screen and its services are gone by then. Nothing after the wait uses the screen.
    const auto open = m_services.openReceipt;
    auto opening = open(this, QStringLiteral("Fiş #%1").arg(saleCode));
    co_await opening;
}

void ReportsScreen::message(const QString& text, const QColor& color) { core::showInfoSnackBar(this, text, color); }

// Writes the loaded rows to an Excel file and shows the progress strip meanwhile. A call during an
// export or a load is ignored without a signal; with no rows it warns and still emits
// exportFinished().
QCoro::Task<> ReportsScreen::exportSalesExcel()
{
    QPointer<ReportsScreen> self(this);
    if (isExporting() || m_loading)
        co_return;
    if (m_salesRows.isEmpty()) {
        message(QStringLiteral("Dışa aktarılacak satış kaydı bulunamadı."), core::colors::warning);
        emit exportFinished();
        co_return;
    }
    // Both objects are new for each export and shared with the writer, so they outlive the screen
    // if need be. The flag also identifies the export: if one is cancelled and another started,
    // m_exportCancel holds a different object and the first coroutine knows it is no longer the
    // current one.
    auto cancel = std::make_shared<std::atomic_bool>(false);
    auto state = std::make_shared<ExportProgress>();
    state->total = m_salesRows.size();
    m_exportCancel = cancel;
    m_exportState = state;
    core::ExcelExportControl control;
    control.cancel = cancel;
    // Captures the counters and not the screen, so the writer can go on reporting after the screen
    // is closed.
    control.progress = [state](qint64 written, qint64 total, bool finishing) {
        state->written = written;
        state->total = total;
        state->finishing = finishing;
    };
    // Filled in before the strip is shown, so it does not open with the text of an earlier export.
    showExportProgress();
    m_exportStrip->show();
    m_exportTimer->start();
    renderChrome();
    QFuture<core::ExcelExportResult> writing
        = exportSalesRows(m_services.exportPlatform, m_salesRows, m_rangeStart.date(), m_rangeEnd.date(), control);
    std::optional<core::ExcelExportResult> written;
    QString failure;
    try {
        // A failed write comes out of the wait as an exception. The text is kept and shown only
        // after the check below, since the screen may be gone by now.
        written = co_await writing;
    } catch (const core::ExcelExportError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // After close, or after "İptal" was pressed (the screen already moved on), nothing is shown.
    if (!self || m_exportCancel != cancel || cancel->load())
        co_return;
    m_exportCancel.reset();
    m_exportState.reset();
    m_exportTimer->stop();
    m_exportStrip->hide();
    renderChrome();
    // Holds a value only if no exception was caught, so this alone separates success from failure.
    if (written)
        core::showExportSaved(this, QStringLiteral("Satış raporu"), written->path, m_services.exportPlatform.opener);
    else
        message(QStringLiteral("Excel aktarımı başarısız: ") + failure, core::colors::error);
    emit exportFinished();
}

void ReportsScreen::cancelExport()
{
    if (!m_exportCancel)
        return;
    // The writer stops at its next row and removes what it wrote; the screen does not wait for it.
    m_exportCancel->store(true);
    m_exportCancel.reset();
    m_exportState.reset();
    m_exportTimer->stop();
    m_exportStrip->hide();
    renderChrome();
    message(QStringLiteral("Excel aktarımı iptal edildi."), core::colors::warning);
    emit exportFinished();
}

// Copies the counters into the strip, called once at the start and then by the timer. After the
// end of an export there is no state, and a late call does nothing.
void ReportsScreen::showExportProgress()
{
    if (!m_exportState)
        return;
    // At least 1, so an export with a total of 0 does not divide by zero.
    const qint64 total = std::max<qint64>(1, m_exportState->total.load());
    const qint64 written = m_exportState->written.load();
    if (m_exportState->finishing.load()) {
        // A range from 0 to 0 makes Qt draw a bar that moves without a percentage, as the
        // finishing phase has no count of its own.
        m_exportBar->setRange(0, 0);
        m_exportText->setText(QStringLiteral("Excel dosyası tamamlanıyor…"));
        return;
    }
    m_exportBar->setRange(0, 1000);
    // The bar counts in thousandths: 250 of 2000 rows give 125. The product is taken first and in
    // 64 bits, since dividing first would round to 0 until the last row.
    m_exportBar->setValue(int(written * 1000 / total));
    m_exportText->setText(QStringLiteral("Excel hazırlanıyor… %1 / %2 satır").arg(written).arg(m_exportState->total.load()));
}

} // namespace tarvo::reports::ui
