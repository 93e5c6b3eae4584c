/*
 * Shows sales, cash, stock and recent orders for a chosen period and branch scope, or an
 * access-denied page when the session may not see them. start() settles the branch scope; load()
 * then checks the session, awaits the figures and stores them, and render() rebuilds the whole
 * page from that store. Chips, the refresh button, pulling down and data changes lead to load(),
 * where a ticket lets only the newest run publish. Width changes redraw from the stored figures
 * without reading again. After a refusal, m_denied makes later loads and choices return at once.
 */
#include "reports/ui/dashboard_screen.h"

#include "cloud/ui/data_flow_reload.h"
#include "core/branch_summary_source.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/access_denied_view.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/figure_tiles.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/page_header.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/snack_bar.h"
#include "platform/clock.h"
#include "reports/report_screen_texts.h"
#include "reports/ui/dashboard_parts.h"

#include <QBarCategoryAxis>
#include <QVBoxLayout>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCoroFuture>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>

namespace tarvo::reports::ui {

namespace {

const QColor kDashboardBlue { 0x15, 0x65, 0xC0 };
const QColor kDashboardTeal { 0x00, 0x89, 0x7B };
const QColor kDashboardGreen { 0x2E, 0x7D, 0x32 };
const QColor kDashboardRed { 0xC6, 0x28, 0x28 };
const QColor kDashboardPurple { 0x6A, 0x1B, 0x9A };
const QColor kDashboardPage { 0xF4, 0xF7, 0xFB };
const QColor kDashboardPaleBlue { 0xDC, 0xE8, 0xF5 };
const QColor kDashboardGrey { 0x9E, 0x9E, 0x9E };
// Used both as the content's side margin and in the width sums, where it is taken off twice; the
// two uses must stay in step.
constexpr int kDashboardMargin = 20;
// Upper limit for the stock alerts and the recent orders alike.
constexpr int kDashboardShownRows = 6;
constexpr int kDashboardChartHeight = 240;

// Only a null or invalid value is replaced; an empty string that was really set is shown as it is.
QString dashboardTextOr(const QVariant& value, const QString& missing)
{
    return value.isNull() || !value.isValid() ? missing : value.toString();
}

// The object name goes on the card itself, which is how section() finds a block by name.
core::SectionCard* dashboardCard(const QString& title, const QString& subtitle, const QString& icon, const QColor& accent,
    QWidget* child, QWidget* parent, const QString& objectName)
{
    auto* card = new core::SectionCard(
        { title, subtitle, core::KitIcon::named(icon), accent, nullptr, child, QMargins(16, 12, 16, 16) }, parent);
    card->setObjectName(objectName);
    return card;
}

QLabel* dashboardStruckLabel(const QString& text, int pixelSize, int weight, QWidget* parent)
{
    QLabel* label = core::makePlainLabel(text, pixelSize, weight, kDashboardGrey, parent);
    label->setObjectName(QStringLiteral("dashboardStruck"));
    // font() gives a read-only reference, so the strike-out is set on a copy that is then put
    // back.
    QFont font = label->font();
    font.setStrikeOut(true);
    label->setFont(font);
    return label;
}

// A box layout that is a row or a column; stretches only count in a row.
QBoxLayout* dashboardRowOrColumn(QWidget* owner, bool row, int spacing)
{
    auto* layout = new QBoxLayout(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The direction is read back from the layout, so callers pass one stretch for both cases. In a
// row, parts of 3 and 2 share the width as three fifths to two fifths and keep to the top; in a
// column the stretch is dropped and each part fills the width.
void addDashboardPart(QBoxLayout* layout, QWidget* part, int stretch)
{
    const bool row = layout->direction() == QBoxLayout::LeftToRight;
    layout->addWidget(part, row ? stretch : 0, row ? Qt::AlignTop : Qt::Alignment());
}

// The trend bars: one per point; the axis tops at 1.15 × the highest bar with a grid line every
// quarter of the highest (100 and 25 when there is nothing to show).
QChartView* dashboardTrendChart(const QList<TrendPoint>& points, QWidget* parent)
{
    // Starting from zero means that a window of zero or negative values counts as having nothing
    // to show.
    double highest = 0;
    for (const TrendPoint& point : points)
        highest = std::max(highest, point.value);
    // With a highest bar of 1000 the axis ends at 1150 and the step is 250, so lines fall at 0,
    // 250, 500, 750 and 1000; the next, 1250, is past the top.
    const double top = highest > 0 ? highest * 1.15 : 100;
    const double step = highest > 0 ? highest / 4 : 25;

    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    chart->setMargins(QMargins(0, 4, 0, 0));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* set = new QBarSet(QString());
    QLinearGradient gradient(0, 0, 0, 1);
    // In this mode the gradient's 0 to 1 is measured on the shape being filled, so a low bar runs
    // through the full range of colour just as a high one does.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, QColor(0x42, 0x8F, 0xE8));
    gradient.setColorAt(1, kDashboardBlue);
    set->setBrush(gradient);
    set->setPen(Qt::NoPen);
    QStringList labels;
    for (const TrendPoint& point : points) {
        set->append(point.value);
        // The category axis needs distinct names; an empty window repeats nothing anyway.
        labels.append(labels.contains(point.label) ? point.label + QString(labels.count(point.label), QChar(0x200B)) : point.label);
    }
    auto* series = new QBarSeries();
    series->append(set);
    series->setBarWidth(0.55);
    // The chart takes ownership of the series, and the series must be in the chart before an axis
    // can be attached to it.
    chart->addSeries(series);

    auto* bottom = new QBarCategoryAxis();
    bottom->append(labels);
    bottom->setGridLineVisible(false);
    bottom->setLineVisible(false);
    chart->addAxis(bottom, Qt::AlignBottom);
    series->attachAxis(bottom);

    auto* left = new QCategoryAxis();
    // Labels stand on the grid lines themselves instead of midway between two of them.
    left->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    left->setRange(0, top);
    left->setStartValue(0);
    // Category labels must differ, but small steps can round to the same text, so line i carries i
    // zero-width spaces that nobody sees. The tiny tolerance keeps a line lying exactly on the
    // top, such as 100 in the empty case, and the limit of 64 bounds the loop whatever the numbers
    // are.
    for (int i = 0; step * i <= top + 1e-9 && i < 64; ++i)
        left->append(formatAxisValue(step * i) + QString(i, QChar(0x200B)), step * i);
    left->setGridLineVisible(true);
    left->setGridLineColor(QColor(0xE6, 0xEB, 0xF1));
    left->setLineVisible(false);
    chart->addAxis(left, Qt::AlignLeft);
    series->attachAxis(left);

    // The view takes over the chart, and with it the series and the axes, so deleting the view
    // frees them all.
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QStringLiteral("dashboardTrendChart"));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(kDashboardChartHeight);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::white);
    return view;
}

} // namespace

// Turns a width, margins already taken off, into five independent switches. At 800 the first three
// are on and the last two off; at exactly 900 the second goes off as the fourth comes on. Since
// applyWidth() compares whole results, a new threshold here also adds a redraw at that width.
DashboardLayout dashboardLayoutFor(int availableWidth)
{
    return { availableWidth >= 560, availableWidth < 900, availableWidth >= 720, availableWidth >= 900, availableWidth >= 1100 };
}

// Builds only the frame: the stack, the spinner and an empty scrolling page. The sections come
// with the first render(), and the access-denied page is made when it is first needed.
DashboardScreen::DashboardScreen(
    DashboardScreenServices services, QVariantMap user, std::function<void(core::AppSection)> selectSection, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_selectSection(std::move(selectSection))
{
    setObjectName(QStringLiteral("dashboardScreen"));
    core::markAsPage(this);
    // A plain QWidget paints its palette's window colour only with this switched on.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kDashboardPage);
    setPalette(palette);

    auto* root = core::makeColumn(this);
    // The optional notice sits above the stack, so it stays in view whether the spinner, the
    // figures or the access-denied page is showing.
    if (m_services.feedNotice) {
        auto* notice = new QWidget(this);
        auto* noticeColumn = new QVBoxLayout(notice);
        noticeColumn->setContentsMargins(kDashboardMargin, 12, kDashboardMargin, 0);
        noticeColumn->addWidget(m_services.feedNotice(notice));
        root->addWidget(notice);
    }
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);
    m_spinner = core::centredSpinner(m_pages);
    m_spinner->setObjectName(QStringLiteral("dashboardSpinner"));
    m_pages->addWidget(m_spinner);

    m_scroll = new QScrollArea(m_pages);
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The callback reports the content's full width, so the margins come off here: 940 becomes
    // 900, which is what the thresholds are measured against.
    m_content = new DashboardContent([this](int width) { applyWidth(width - 2 * kDashboardMargin); }, m_scroll);
    m_content->setObjectName(QStringLiteral("dashboardContent"));
    m_content->setAutoFillBackground(true);
    m_content->setPalette(palette);
    m_contentColumn = core::makeColumn(m_content, 16);
    m_contentColumn->setContentsMargins(kDashboardMargin, 16, kDashboardMargin, 20);
    m_scroll->setWidget(m_content);
    new core::PullToRefresh(m_scroll, [this] { loadDashboard(); });
    m_pages->addWidget(m_scroll);

    // A first guess from the screen's own width, so that a layout exists before anything is laid
    // out; later resize events correct it.
    m_availableWidth = std::max(0, width() - 2 * kDashboardMargin);
    m_layout = dashboardLayoutFor(m_availableWidth);
    m_pages->setCurrentWidget(m_spinner);
    // Data changes ask for the quiet reload, which leaves the present figures on the page while
    // new ones are read.
    if (m_services.dataFlow) {
        m_dataReload = new cloud::ui::DataFlowReload(this, [this] { reloadDashboardQuietly(); });
        m_dataReload->followDataFlow(m_services.dataFlow,
            { QStringLiteral("orders"), QStringLiteral("order_items"), QStringLiteral("products") });
    }
    // Has to be last. The coroutine runs at once up to its first real wait, and without a branch
    // list it can get as far as load() inside this call, which already uses the stack and the
    // scroll page.
    start();
}

DashboardScreen::~DashboardScreen()
{
    // A load still under way gives nothing to a screen that is gone.
    m_loads.supersedeAll();
}

// The request and the header both take the time from here, so a supplied clock governs them
// together.
QDateTime DashboardScreen::now() const { return m_services.clock ? m_services.clock->now() : QDateTime::currentDateTime(); }

// The last answer covers a selected branch that is not in the list, for instance when a user is
// bound to a branch and the list came back empty.
QString DashboardScreen::scopeLabel() const
{
    if (m_allBranches)
        return QStringLiteral("Tüm şubeler");
    for (const cloud::BranchRecord& branch : m_branches)
        if (m_selectedBranch && branch.id == *m_selectedBranch)
            return branch.name;
    return QStringLiteral("Şube");
}

// Chips are stored in the order of dashboardPeriods(), so the index there is the index here.
// Before the first render, or for a period not in that list, value() answers null instead of
// failing.
core::PeriodChip* DashboardScreen::periodChip(DashboardPeriod period) const
{
    return m_periodChips.value(int(dashboardPeriods().indexOf(period)));
}

// An empty id finds the chip for all branches, since two empty optionals compare equal. The answer
// is null when the scope card was not drawn.
core::PeriodChip* DashboardScreen::branchChip(std::optional<qint64> branchId) const
{
    for (const auto& [id, chip] : m_branchChips)
        if (id == branchId)
            return chip;
    return nullptr;
}

// Finds only what the latest render() drew. That pass clears the column first, so look a section
// up again after a redraw.
QWidget* DashboardScreen::section(const QString& name) const
{
    return m_content->findChild<QWidget*>(name);
}

// The subscription comes before the first reading, so a branch change during that reading is
// followed too and overtakes it.
QCoro::Task<> DashboardScreen::start()
{
    QPointer<DashboardScreen> self(this);
    if (m_services.branchChanges)
        connect(m_services.branchChanges, &core::BranchSummarySource::changed, this, [this] { followBranchChange(); });
    auto following = followBranchChange();
    co_await following;
}

// Runs at the start and again on each branch change. The filter must be settled before the load,
// because the request is built from it.
QCoro::Task<> DashboardScreen::followBranchChange()
{
    QPointer<DashboardScreen> self(this);
    if (m_denied)
        co_return;
    auto initialising = initDashboardBranchFilter();
    co_await initialising;
    // Another run may have been refused while this one waited, so the flag is tested again.
    if (!self || m_denied)
        co_return;
    auto loading = loadDashboard();
    co_await loading;
}

// Decides which branch the figures cover. A bound user gets that branch and no other; with two or
// more branches an earlier choice is kept, or else the active one is taken; with one or none the
// scope is all branches.
QCoro::Task<> DashboardScreen::initDashboardBranchFilter()
{
    QPointer<DashboardScreen> self(this);
    // Separates overlapping runs: if a second call raises the number to 2 while the first waits
    // with 1, the first sees the difference when it resumes and leaves the fields to the second.
    const quint64 generation = ++m_branchGeneration;
    QList<cloud::BranchRecord> branches;
    if (m_services.listBranches) {
        auto listing = m_services.listBranches();
        branches = co_await listing;
        if (!self || generation != m_branchGeneration)
            co_return;
    }
    // Evaluated after the list has arrived, so the binding reflects the session at that moment
    // rather than when the run began.
    const std::optional<qint64> bound = userBranchScopeId(m_user, m_services.isStaffSessionValidFor);
    m_branches = branches;
    m_branchBound = bool(bound);
    if (bound) {
        m_allBranches = false;
        m_selectedBranch = bound;
        co_return;
    }
    if (branches.size() >= 2) {
        // A branch already selected survives a branch change, and so does the choice between all
        // branches and one.
        if (m_selectedBranch)
            co_return;
        qint64 active = 0;
        if (m_services.activeBranch) {
            QFuture<qint64> resolving = m_services.activeBranch();
            active = co_await resolving;
            if (!self || generation != m_branchGeneration)
                co_return;
        }
        // Anything below 1 counts as no active branch. With branches 4 and 7, an answer of 0
        // selects 4 and an answer of 7 selects 7; first() is valid because at least two exist
        // here.
        m_selectedBranch = active >= 1 ? active : branches.first().id;
        co_return;
    }
    // A single branch needs no filter, but its id is still remembered; with no branches the
    // selection is emptied.
    m_allBranches = true;
    m_selectedBranch = branches.size() == 1 ? std::optional<qint64>(branches.first().id) : std::nullopt;
}

// The visible reload, with the spinner. Click handlers drop the task it returns, which is fine
// because a QCoro task has already started and finishes without being held.
QCoro::Task<> DashboardScreen::loadDashboard()
{
    auto loading = load(false);
    co_await loading;
}

// The reload for changes in the data, where nobody pressed anything and a spinner would only
// interrupt the reader.
QCoro::Task<> DashboardScreen::reloadDashboardQuietly()
{
    auto loading = load(true);
    co_await loading;
}

// Each step guards the next: take a ticket, ask the session, check the section, read the figures,
// then publish. Each wait is followed by a test that the screen still exists, before any member is
// used.
QCoro::Task<> DashboardScreen::load(bool quiet)
{
    QPointer<DashboardScreen> self(this);
    if (m_denied)
        co_return;
    // Taken before the first wait, so that any load begun later outdates this one.
    const LoadTicket ticket = m_loads.next();
    // Quiet only over figures on the page; before the first load the spinner stays.
    quiet = quiet && m_pages->currentWidget() == m_scroll;
    if (!quiet) {
        // While this is set, applyWidth() stores a new layout without drawing it, so old figures
        // are not redrawn behind the spinner.
        m_loading = true;
        m_pages->setCurrentWidget(m_spinner);
    }

    // The shell checks the section only when it opens it; every load asks the session again.
    bool allowed = false;
    // Without a way to verify the session, allowed stays false and the screen is refused; a
    // service left unset closes the page instead of opening it.
    if (m_services.verifySession) {
        auto verifying = m_services.verifySession();
        allowed = co_await verifying;
        if (!self)
            co_return;
    }
    allowed = allowed && m_services.canOpenSection && m_services.canOpenSection(m_user, core::AppSection::dashboard);
    // The refusal is handled before the ticket is looked at, so it takes effect even when a newer
    // load has already begun.
    if (!allowed) {
        showDenied();
        co_return;
    }
    if (ticket.superseded() || !m_services.queries)
        co_return;

    // The request copies the choices as they stand now. A chip pressed during the reading changes
    // the next request, not this one, and outdates this one's ticket.
    DashboardRequest request;
    request.period = m_period;
    request.branch = m_allBranches ? std::nullopt : m_selectedBranch;
    // The split by branch is asked for only when it can be shown: all branches in scope and at
    // least two of them.
    request.withBranchRevenue = m_allBranches && m_branches.size() >= 2;
    request.now = now();
    // The queries object is held only for the calls; the results outlive it if they must.
    std::shared_ptr<DashboardQueries> queries = m_services.queries;
    auto loading = loadDashboardFigures(queries.get(), request);
    DashboardFigures figures = co_await loading;
    // self comes first because the other two tests read members. A quiet load that is overtaken
    // ends here and leaves the page as it was.
    if (!self || ticket.superseded() || m_denied)
        co_return;
    // The flag is cleared before the page is shown, because showing it can resize the content, and
    // applyWidth() must then be free to draw again for the real width.
    m_figures = std::move(figures);
    m_loading = false;
    render();
    m_pages->setCurrentWidget(m_scroll);
    emit loaded();
}

// Ends the screen's work for good: running loads are outdated, branch and data changes are no
// longer followed, and the access-denied page takes over. It may run twice when two loads are
// refused one after the other, so each step tolerates a repeat.
void DashboardScreen::showDenied()
{
    m_denied = true;
    m_loading = false;
    m_loads.supersedeAll();
    if (m_services.branchChanges)
        disconnect(m_services.branchChanges, nullptr, this, nullptr);
    // Later: this may run inside the reload's own call.
    if (m_dataReload)
        m_dataReload->deleteLater();
    // Cleared at once, so a second refusal does not reach for an object that the event loop has
    // deleted by then.
    m_dataReload = nullptr;
    if (!m_deniedView) {
        // The button's callback is kept by the view, so it checks this guard rather than trusting
        // a captured screen.
        QPointer<DashboardScreen> self(this);
        m_deniedView = new core::AccessDeniedView(
            [self] {
                // To the first section the user may still open, as the shell's own lock page does.
                if (!self || !self->m_selectSection || !self->m_services.canOpenSection)
                    return;
                // Takes the first permitted section in the order of allSections() and leaves this
                // one out; if none is permitted, the button does nothing.
                for (core::AppSection section : core::allSections())
                    if (section != core::AppSection::dashboard && self->m_services.canOpenSection(self->m_user, section)) {
                        self->m_selectSection(section);
                        return;
                    }
            },
            m_pages);
        m_pages->addWidget(m_deniedView);
    }
    m_pages->setCurrentWidget(m_deniedView);
    emit denied();
}

// Pressing the chip already chosen starts no load. The new period is stored first, because load()
// copies it before reading.
void DashboardScreen::choosePeriod(DashboardPeriod period)
{
    if (period == m_period || m_denied)
        return;
    m_period = period;
    loadDashboard();
}

// A bound user cannot leave the branch, even if this is called without a chip.
void DashboardScreen::chooseBranchScope(bool allBranches, std::optional<qint64> branchId)
{
    if (m_branchBound || m_denied)
        return;
    // Choosing all branches leaves the last single branch in m_selectedBranch. load() ignores it
    // while the flag is set, and a later branch change takes it as a choice already made.
    m_allBranches = allBranches;
    if (!allBranches && branchId)
        m_selectedBranch = branchId;
    loadDashboard();
}

// The figures page reports its own width through DashboardContent, so this covers only the time
// when the spinner or the access-denied page is showing.
void DashboardScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Before the page is first laid out the content has no width of its own yet.
    if (m_pages->currentWidget() != m_scroll)
        applyWidth(width() - 2 * kDashboardMargin);
}

// Redraws only when a threshold is crossed: going from 950 to 910 changes nothing, going on to 890
// does. Without the comparison each pixel of a window drag would rebuild the page.
void DashboardScreen::applyWidth(int width)
{
    m_availableWidth = std::max(0, width);
    const DashboardLayout layout = dashboardLayoutFor(m_availableWidth);
    if (layout == m_layout)
        return;
    m_layout = layout;
    // While loading or refused, the layout is only remembered; the render() after the load picks
    // it up.
    if (!m_loading && !m_denied)
        render();
}

// Rebuilds the page from m_figures and the present choices, without waiting or reading. Being free
// of side effects on the data, it can run again at any width change.
void DashboardScreen::render()
{
    // These pointers lead to widgets of the previous pass, so they are dropped before the column
    // is cleared; the builders below fill them again.
    m_periodChips.clear();
    m_branchChips.clear();
    m_reportsButton = nullptr;
    m_refreshButton = nullptr;
    core::clearLayout(m_contentColumn);
    m_contentColumn->addWidget(makeHeader(m_content));
    // With a fixed branch or fewer than two there is nothing to choose, so the card is left out
    // and branchChip() finds nothing.
    if (!m_branchBound && m_branches.size() >= 2)
        m_contentColumn->addWidget(makeBranchScopeCard(m_content));
    m_contentColumn->addWidget(makeBanner(m_content));
    m_contentColumn->addWidget(makePeriodChips(m_content));
    m_contentColumn->addWidget(makeKpis(m_content));
    // One row would compare a branch with itself, so the comparison needs at least two.
    if (m_allBranches && m_figures.branchRows.size() > 1)
        m_contentColumn->addWidget(makeBranchPerformance(m_content));
    m_contentColumn->addWidget(makeCashPosition(m_content));
    m_contentColumn->addWidget(makeTrendAndBestSellers(m_content));
    m_contentColumn->addWidget(makeAlertsAndRecent(m_content));
    core::KitLabel* footer = core::makeLabel(
        QStringLiteral("Tarvo · ") + (m_services.version.isEmpty() ? QString() : QStringLiteral("v") + m_services.version), 11,
        400, core::colors::greyBlueText, 1, m_content);
    footer->setObjectName(QStringLiteral("dashboardFooter"));
    footer->setAlignment(Qt::AlignHCenter);
    m_contentColumn->addWidget(footer);
    // Takes up the spare height, so a short page keeps its sections at the top.
    m_contentColumn->addStretch(1);
}

// The reports button appears only if the user may open that section, otherwise its pointer keeps
// the null that render() gave it. The refresh button is there in either case.
QWidget* DashboardScreen::makeHeader(QWidget* parent)
{
    QList<QWidget*> actions;
    if (m_services.canOpenSection && m_services.canOpenSection(m_user, core::AppSection::reports)) {
        m_reportsButton = new core::KitButton(QStringLiteral("Detaylı Raporlar"), core::KitButtonStyle::filled(kDashboardBlue),
            core::KitIcon::named(QStringLiteral("insights")), parent);
        m_reportsButton->setObjectName(QStringLiteral("dashboardReports"));
        connect(m_reportsButton, &QAbstractButton::clicked, this, [this] {
            if (m_selectSection)
                m_selectSection(core::AppSection::reports);
        });
        actions.append(m_reportsButton);
    }
    m_refreshButton = new core::KitButton(
        QString(), core::KitButtonStyle::text(kDashboardBlue), core::KitIcon::named(QStringLiteral("refresh")), parent);
    m_refreshButton->setObjectName(QStringLiteral("dashboardRefresh"));
    m_refreshButton->setToolTip(QStringLiteral("Yenile"));
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] { loadDashboard(); });
    actions.append(m_refreshButton);
    // Read once, so the greeting and the date cannot fall on different sides of midnight.
    const QDateTime time = now();
    auto* header = new core::PageHeader({ dashboardGreeting(time) + QStringLiteral(", ") + core::userDisplayName(m_user),
                                            m_figures.companyName + QStringLiteral(" · Yönetici özeti · ") + dashboardDateText(time.date()),
                                            core::KitIcon::named(QStringLiteral("insights")), actions, nullptr, kDashboardBlue },
        parent);
    header->setObjectName(QStringLiteral("dashboardHeader"));
    return header;
}

// The chip for all branches is stored under an empty id and the others under their own, which is
// the key branchChip() searches by.
QWidget* DashboardScreen::makeBranchScopeCard(QWidget* parent)
{
    auto* chips = new QWidget(parent);
    auto* flow = new core::FlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    auto* all = new core::PeriodChip(QStringLiteral("Tüm Şubeler"), m_allBranches,
        [this] { chooseBranchScope(true, std::nullopt); }, chips);
    flow->addWidget(all);
    m_branchChips.append({ std::nullopt, all });
    for (const cloud::BranchRecord& branch : m_branches) {
        // The callback outlives the loop, so it captures this copy of the id and not the branch it
        // came from.
        const qint64 id = branch.id;
        // Both conditions are needed, because a remembered branch stays in m_selectedBranch while
        // all branches are shown; without the first, two chips would look chosen.
        auto* chip = new core::PeriodChip(branch.name, !m_allBranches && m_selectedBranch == id,
            [this, id] { chooseBranchScope(false, id); }, chips);
        flow->addWidget(chip);
        m_branchChips.append({ id, chip });
    }
    return dashboardCard(QStringLiteral("Şube Kapsamı"), QStringLiteral("Özet verileri tüm şubeler veya tek şube için görüntüleyin"),
        QStringLiteral("storefront"), kDashboardBlue, chips, parent, QStringLiteral("dashboardBranchScope"));
}

// The large revenue figure with its scope and period, and three small figures beside or below it,
// depending on the layout.
QWidget* DashboardScreen::makeBanner(QWidget* parent)
{
    auto* banner = new core::DecoratedBox(core::BoxDecoration { QColor(0x0D, 0x47, 0xA1), 18, {}, 0, {} }, parent);
    banner->setObjectName(QStringLiteral("dashboardBanner"));
    banner->setGradient(QColor(0x0D, 0x2B, 0x5E), QColor(0x15, 0x65, 0xC0));
    QBoxLayout* layout = dashboardRowOrColumn(banner, m_layout.bannerBeside, 16);
    // Replaces the zero margins that the helper has just set, so it must come after the call.
    layout->setContentsMargins(22, 20, 22, 20);

    auto* text = new QWidget(banner);
    auto* textColumn = core::makeColumn(text, 6);
    core::KitLabel* scope = core::makeLabel(
        m_figures.companyName + QStringLiteral(" · ") + scopeLabel(), 13, 500, QColor(255, 255, 255, 200), 1, text);
    scope->setObjectName(QStringLiteral("dashboardBannerScope"));
    textColumn->addWidget(scope);
    core::KitLabel* revenue = core::makeLabel(core::formatLira(m_figures.periodRevenue), 32, 800, Qt::white, 1, text);
    revenue->setObjectName(QStringLiteral("dashboardBannerRevenue"));
    // A long amount is scaled down to stay on its single line.
    revenue->setShrinkToFit(true);
    textColumn->addWidget(revenue);
    textColumn->addWidget(core::makeLabel(
        QStringLiteral("Ciro · ") + dashboardPeriodLabel(m_period), 13, 500, QColor(255, 255, 255, 200), 1, text));
    addDashboardPart(layout, text, 3);

    // May be empty, so it goes through growthChipText() and is not formatted directly.
    const std::optional<double> growth = revenueGrowth(m_figures.periodRevenue, m_figures.previousRevenue);
    auto* chips = new QWidget(banner);
    auto* chipRow = core::makeRow(chips, 8);
    const QString growthIcon = growth && *growth >= 0 ? QStringLiteral("trending_up") : QStringLiteral("trending_down");
    const std::pair<QString, QString> stats[] = {
        { QStringLiteral("Fiş"), QString::number(m_figures.receiptCount) },
        { QStringLiteral("Ort. Sepet"), core::formatLira(averageBasket(m_figures.periodRevenue, m_figures.receiptCount)) },
        { QStringLiteral("Büyüme"), growthChipText(growth) },
    };
    // Paired with stats by position; an entry added to one needs its partner here and a higher
    // loop limit.
    const QString icons[] = { QStringLiteral("receipt"), QStringLiteral("payments"), growthIcon };
    for (int i = 0; i < 3; ++i) {
        auto* chip = new core::StatChip(stats[i].first, stats[i].second, core::KitIcon::named(icons[i]), chips);
        chip->setObjectName(QStringLiteral("dashboardStat") + QString::number(i));
        // A narrow chip scales its figure down rather than breaking an amount over two lines.
        chip->valueLabel()->setMaxLines(1);
        chip->valueLabel()->setShrinkToFit(true);
        chipRow->addWidget(chip, 1);
    }
    addDashboardPart(layout, chips, 2);
    return banner;
}

// Chips are appended in the order they are drawn, which periodChip() depends on. The period under
// the banner's revenue comes from the same label function, so both read alike.
QWidget* DashboardScreen::makePeriodChips(QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("dashboardPeriods"));
    auto* flow = new core::FlowLayout(row, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (DashboardPeriod period : dashboardPeriods()) {
        auto* chip = new core::PeriodChip(dashboardPeriodLabel(period), period == m_period,
            [this, period] { choosePeriod(period); }, row);
        flow->addWidget(chip);
        m_periodChips.append(chip);
    }
    return row;
}

// The four key figures, equal in width when in a row. The first two follow the chosen period; the
// cash card reads today's figures whichever period is chosen, and the stock card shows the number
// of critical products.
QWidget* DashboardScreen::makeKpis(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dashboardKpis"));
    QBoxLayout* layout = dashboardRowOrColumn(box, m_layout.kpiInRow, 12);
    const std::optional<double> growth = revenueGrowth(m_figures.periodRevenue, m_figures.previousRevenue);
    const int critical = int(m_figures.criticalProducts.size());
    const core::KpiCard::Fields cards[] = {
        { QStringLiteral("Ciro (") + dashboardPeriodLabel(m_period) + QLatin1Char(')'), core::formatLira(m_figures.periodRevenue),
            core::KitIcon::named(QStringLiteral("trending_up")), kDashboardBlue, growthCardText(growth), m_layout.kpiCompact },
        { QStringLiteral("Fiş Sayısı"), QString::number(m_figures.receiptCount), core::KitIcon::named(QStringLiteral("receipt")),
            kDashboardTeal,
            QStringLiteral("Ort. sepet: ") + core::formatLira(averageBasket(m_figures.periodRevenue, m_figures.receiptCount)),
            m_layout.kpiCompact },
        { QStringLiteral("Nakit Tahsilat (bugün)"), core::formatLira(m_figures.todayCash),
            core::KitIcon::named(QStringLiteral("payments")), kDashboardGreen,
            QStringLiteral("Kart: ") + core::formatLira(m_figures.todayCard)
                + (m_figures.todayReview > 0.009
                        ? QStringLiteral(" · İncelenecek: ") + core::formatLira(m_figures.todayReview)
                        : QString()),
            m_layout.kpiCompact },
        { QStringLiteral("Kritik Stok"), criticalStockText(critical),
            core::KitIcon::named(critical > 0 ? QStringLiteral("warning") : QStringLiteral("check_circle")),
            critical > 0 ? kDashboardRed : kDashboardGreen, std::nullopt, m_layout.kpiCompact },
    };
    // A stretch of 1 for each card gives equal widths; in a column it is 0, so the cards keep
    // their own heights.
    for (const core::KpiCard::Fields& fields : cards)
        layout->addWidget(new core::KpiCard(fields, box), m_layout.kpiInRow ? 1 : 0);
    return box;
}

QWidget* DashboardScreen::makeBranchPerformance(QWidget* parent)
{
    // The total needs a pass of its own, because each row's share is measured against all rows
    // together.
    double sum = 0;
    for (const QVariantMap& row : m_figures.branchRows)
        sum += core::parseDoubleLoose(row.value(QStringLiteral("revenue")));
    auto* list = new QWidget(parent);
    auto* column = core::makeColumn(list, 12);
    for (const QVariantMap& row : m_figures.branchRows) {
        const double revenue = core::parseDoubleLoose(row.value(QStringLiteral("revenue")));
        const double share = branchShare(revenue, sum);
        auto* line = new QWidget(list);
        line->setObjectName(QStringLiteral("dashboardBranchRow"));
        auto* lineRow = core::makeRow(line, 12);
        auto* nameColumn = core::makeColumn(6);
        nameColumn->addWidget(core::makeLabel(
            dashboardTextOr(row.value(QStringLiteral("branch_name")), QStringLiteral("—")), 14, 600, core::colors::darkInk, 1, line));
        // The share is a percentage while the bar wants a fraction: of 1000 in all, a branch with
        // 750 has 75, and the bar is given 0.75.
        nameColumn->addWidget(new ShareBar(share / 100, kDashboardBlue, kDashboardPaleBlue, line));
        lineRow->addLayout(nameColumn, 1);
        core::KitLabel* count = core::makeLabel(
            QStringLiteral("%1 fiş").arg(core::parseIntLoose(row.value(QStringLiteral("order_count")))), 13, 500,
            core::colors::slateText, 1, line);
        // Each row has its own layout, so fixed widths are what line the figures up from row to
        // row: 72, 120 and 48, together 240 pixels. The name and the bar share what remains.
        count->setFixedWidth(72);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lineRow->addWidget(count);
        core::KitLabel* amount = core::makeLabel(core::formatLira(revenue), 14, 700, kDashboardBlue, 1, line);
        amount->setFixedWidth(120);
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lineRow->addWidget(amount);
        core::KitLabel* percent = core::makeLabel(percentText(share), 13, 600, core::colors::slateText, 1, line);
        percent->setFixedWidth(48);
        percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lineRow->addWidget(percent);
        column->addWidget(line);
    }
    return dashboardCard(QStringLiteral("Şube Performansı"), dashboardPeriodLabel(m_period) + QStringLiteral(" · ciro ve fiş dağılımı"),
        QStringLiteral("insights"), kDashboardBlue, list, parent, QStringLiteral("dashboardBranchPerformance"));
}

// Shows cash, bank and their sum, so 300 and 100 give a total of 400. Nothing here depends on the
// chosen period.
QWidget* DashboardScreen::makeCashPosition(QWidget* parent)
{
    const double cash = m_figures.cashPosition;
    const double bank = m_figures.bankPosition;
    auto* body = new QWidget(parent);
    auto* column = core::makeColumn(body, 10);
    auto* tiles = core::makeRow(12);
    tiles->addWidget(new core::AmountKpiTile(QStringLiteral("Kasa (Nakit)"), core::formatLira(cash), kDashboardGreen, false, body), 1);
    tiles->addWidget(new core::AmountKpiTile(QStringLiteral("Banka / POS"), core::formatLira(bank), kDashboardBlue, false, body), 1);
    auto* total = new core::AmountKpiTile(QStringLiteral("Toplam Likidite"), core::formatLira(cash + bank), kDashboardPurple, true, body);
    total->setObjectName(QStringLiteral("dashboardLiquidity"));
    tiles->addWidget(total, 1);
    column->addLayout(tiles);
    // cashShare() goes to the bar undivided, unlike the branch share above, which is a percentage.
    auto* bar = new ShareBar(cashShare(cash, bank), kDashboardGreen, kDashboardPaleBlue, body);
    bar->setObjectName(QStringLiteral("dashboardCashBar"));
    column->addWidget(bar);
    core::KitLabel* share = core::makeLabel(cashShareText(cash, bank), 12, 500, core::colors::slateText, 0, body);
    share->setObjectName(QStringLiteral("dashboardCashShare"));
    column->addWidget(share);
    return dashboardCard(QStringLiteral("Kasa Durumu"), QStringLiteral("Gün sonu sonrası güncel tahmini bakiye"), QStringLiteral("wallet"),
        kDashboardGreen, body, parent, QStringLiteral("dashboardCashPosition"));
}

// Two cards, the chart with the larger part of the width. The chart takes its own series from the
// figures, while the list beside it follows the chosen period.
QWidget* DashboardScreen::makeTrendAndBestSellers(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dashboardTrendRow"));
    QBoxLayout* layout = dashboardRowOrColumn(box, m_layout.trendBeside, 16);

    addDashboardPart(layout,
        dashboardCard(QStringLiteral("Son 7 Gün Ciro Trendi"), QStringLiteral("Günlük satış performansı"), QStringLiteral("insights"),
            kDashboardBlue, dashboardTrendChart(m_figures.trend, box), box, QStringLiteral("dashboardTrend")),
        3);

    QWidget* sellers = nullptr;
    if (m_figures.topProducts.isEmpty()) {
        sellers = new core::InfoPlaceholder(core::KitIcon::named(QStringLiteral("inventory")), QStringLiteral("Bu dönemde satış kaydı yok"),
            std::nullopt, box);
    } else {
        sellers = new QWidget(box);
        auto* list = core::makeColumn(sellers, 10);
        // The rows are numbered in the order they arrive; nothing is sorted here, so the ranking
        // is only as good as that order.
        int rank = 0;
        for (const QVariantMap& row : m_figures.topProducts) {
            auto* line = new QWidget(sellers);
            line->setObjectName(QStringLiteral("dashboardTopProduct"));
            auto* lineRow = core::makeRow(line, 10);
            auto* badge = new core::DecoratedBox(core::BoxDecoration { core::colors::lightBlue, 12, {}, 0, {} }, line);
            badge->setFixedSize(24, 24);
            auto* badgeColumn = core::makeColumn(badge);
            core::KitLabel* number = core::makeLabel(QString::number(++rank), 12, 700, kDashboardBlue, 1, badge);
            number->setAlignment(Qt::AlignCenter);
            badgeColumn->addWidget(number);
            lineRow->addWidget(badge, 0, Qt::AlignVCenter);
            auto* names = core::makeColumn(2);
            names->addWidget(core::makeLabel(dashboardTextOr(row.value(QStringLiteral("name")), QStringLiteral("—")), 14, 600,
                core::colors::darkInk, 1, line));
            // The quantity is cut to a whole number for display, so 2.75 is written as 2.
            names->addWidget(core::makeLabel(QStringLiteral("%1 adet").arg(qint64(core::parseDoubleLoose(row.value(QStringLiteral("quantity"))))), 12, 400,
                core::colors::slateText, 1, line));
            lineRow->addLayout(names, 1);
            lineRow->addWidget(core::makeLabel(core::formatLira(core::parseDoubleLoose(row.value(QStringLiteral("revenue")))), 14, 700,
                kDashboardBlue, 1, line));
            list->addWidget(line);
        }
    }
    addDashboardPart(layout,
        dashboardCard(QStringLiteral("En Çok Satanlar"), QStringLiteral("Seçili dönem · adet sıralı"), QStringLiteral("trending_up"),
            kDashboardBlue, sellers, box, QStringLiteral("dashboardBestSellers")),
        2);
    return box;
}

// Stock alerts and the latest sales, sharing the width equally when side by side. Either card is
// drawn even when it has nothing to list, with a line saying so.
QWidget* DashboardScreen::makeAlertsAndRecent(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("dashboardAlertsRow"));
    QBoxLayout* layout = dashboardRowOrColumn(box, m_layout.alertsBeside, 16);

    const QList<QVariantMap>& critical = m_figures.criticalProducts;
    QWidget* alerts = nullptr;
    if (critical.isEmpty()) {
        alerts = core::makeLabel(QStringLiteral("Acil müdahale gerektiren stok bulunmuyor."), 14, 500, core::colors::slateText, 0, box);
    } else {
        alerts = new QWidget(box);
        auto* list = core::makeColumn(alerts, 8);
        // mid() copes with a shorter list, so 4 products give 4 lines and 9 give the first 6. The
        // key figure card still counts all 9.
        for (const QVariantMap& product : critical.mid(0, kDashboardShownRows)) {
            auto* line = new QWidget(alerts);
            line->setObjectName(QStringLiteral("dashboardStockAlert"));
            auto* lineRow = core::makeRow(line, 10);
            auto* dot = new core::DecoratedBox(core::BoxDecoration { kDashboardRed, 4, {}, 0, {} }, line);
            dot->setFixedSize(8, 8);
            lineRow->addWidget(dot, 0, Qt::AlignVCenter);
            lineRow->addWidget(core::makeLabel(dashboardTextOr(product.value(QStringLiteral("name")), QStringLiteral("—")), 14, 500,
                                   core::colors::darkInk, 1, line),
                1);
            lineRow->addWidget(core::makeLabel(
                stockLeftText(product.value(QStringLiteral("stock")), product.value(QStringLiteral("unit_type")).toString()), 14, 700, kDashboardRed, 1, line));
            list->addWidget(line);
        }
    }
    // Subtitle, icon and colour hang on this one flag, so the card cannot show a warning sign over
    // an all-clear text.
    const bool anyCritical = !critical.isEmpty();
    addDashboardPart(layout,
        dashboardCard(QStringLiteral("Stok Uyarıları"),
            anyCritical ? QStringLiteral("Kritik seviyenin altındaki ürünler") : QStringLiteral("Tüm ürünler yeterli stokta"),
            anyCritical ? QStringLiteral("warning") : QStringLiteral("check_circle"), anyCritical ? kDashboardRed : kDashboardGreen, alerts,
            box, QStringLiteral("dashboardStockAlerts")),
        1);

    QWidget* recent = nullptr;
    if (m_figures.recentOrders.isEmpty()) {
        recent = new core::InfoPlaceholder(core::KitIcon::named(QStringLiteral("receipt")), QStringLiteral("Henüz satış yok"), std::nullopt, box);
    } else {
        recent = new QWidget(box);
        auto* list = core::makeColumn(recent, 10);
        for (const QVariantMap& order : m_figures.recentOrders.mid(0, kDashboardShownRows)) {
            const bool refunded = core::parseIntLoose(order.value(QStringLiteral("is_refunded"))) == 1;
            auto* line = new QWidget(recent);
            line->setObjectName(QStringLiteral("dashboardRecentOrder"));
            // Puts the refund state on the line itself, where it can be read without inspecting
            // fonts or colours.
            line->setProperty("refunded", refunded);
            auto* lineRow = core::makeRow(line, 10);
            auto* texts = core::makeColumn(2);
            const QString numberText = QStringLiteral("Fiş #") + order.value(QStringLiteral("id")).toString();
            const QString amountText = core::formatLira(core::parseDoubleLoose(order.value(QStringLiteral("total_amount"))));
            // A refunded sale stays listed, greyed and struck through.
            texts->addWidget(refunded ? static_cast<QWidget*>(dashboardStruckLabel(numberText, 14, 600, line))
                                      : core::makeLabel(numberText, 14, 600, core::colors::darkInk, 1, line));
            // An order without a payment type is shown as cash.
            const QString payment = dashboardTextOr(order.value(QStringLiteral("payment_type")), QStringLiteral("Nakit"));
            texts->addWidget(core::makeLabel(orderTimeText(order.value(QStringLiteral("created_at"))) + QStringLiteral(" · ") + payment, 12,
                400, core::colors::slateText, 1, line));
            lineRow->addLayout(texts, 1);
            // The cast gives both outcomes one type, since the two label classes are different and
            // the conditional needs a common one.
            lineRow->addWidget(refunded ? static_cast<QWidget*>(dashboardStruckLabel(amountText, 14, 700, line))
                                        : core::makeLabel(amountText, 14, 700, kDashboardBlue, 1, line));
            list->addWidget(line);
        }
    }
    addDashboardPart(layout,
        dashboardCard(QStringLiteral("Son İşlemler"), QStringLiteral("En güncel satış kayıtları"), QStringLiteral("history"),
            kDashboardBlue, recent, box, QStringLiteral("dashboardRecent")),
        1);
    return box;
}

} // namespace tarvo::reports::ui
