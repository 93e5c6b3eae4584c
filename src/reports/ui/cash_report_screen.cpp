/*
 * Draws the phone's cash report: a balance in the header, a date bar, a grid of period figures and
 * a card with the cash and bank balances. The constructor builds the lasting widgets once; after
 * that redraw() fills them from the loader's state whenever the loader signals a change. A reload
 * goes through loadCashReport(), which waits for admission, hands the chosen range to the loader
 * and awaits the reading. Sync changes start the same path. The loader is stopped both on closing
 * and on destruction.
 */
#include "reports/ui/cash_report_screen.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/theme_data.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"
#include "register/daily_summary_loader.h"
#include "reports/report_period.h"

#include <QCloseEvent>
#include <QFrame>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>

namespace tarvo::reports::ui {

namespace {

// A line of the balances card: icon, label, and the amount in the line's colour.
QWidget* cashBalanceLine(const QString& label, const QString& icon, const QColor& color, core::KitLabel** amount, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = core::makeRow(line, 10);
    row->addWidget(new core::KitIconView(core::KitIcon::named(icon), 22, color, line));
    row->addWidget(core::makeLabel(label, 14, 600, core::colors::darkInk, 1, line), 1);
    *amount = core::makeLabel(core::formatLira(0), 15, 800, color, 1, line);
    (*amount)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The caller keeps this label through the amount pointer, so redraw() can rewrite the figure
    // without rebuilding the line; until then it shows zero.
    row->addWidget(*amount);
    return line;
}

} // namespace

// Everything redraw() touches has to exist before the first reading starts, so the widgets are
// built first, then the sync listener is set up, and reload() comes last.
MobileCashReportScreen::MobileCashReportScreen(PhoneReportServices services, QVariantMap user, QWidget* parent)
    : PhoneReportPage(std::move(services), parent)
{
    setObjectName(QStringLiteral("mobileCashReportScreen"));

    // The loader's two seams: the sales report in its map form and the user's branch.
    const PeriodQuery salesReport = m_services.salesReport;
    // The seam captures its own copy of the query rather than the screen, and turns the finished
    // report into a map once it arrives.
    cashregister::SalesReportFunction reportSeam = [salesReport](QDateTime from, QDateTime to, std::optional<qint64> branch) {
        return salesReport(from, to, branch).then([](const SalesReport& report) { return report.toMap(); });
    };
    // The accounting service is dereferenced here, so it must be set. The range passed in is only
    // the starting one; loadCashReport() sets it anew for each reading.
    m_loader = new cashregister::DailySummaryLoader(
        *m_services.accounting, std::move(reportSeam), m_services.branchFilter, std::move(user), m_range, this);
    // Both connections use the screen as context, so Qt drops them when the screen is destroyed.
    connect(m_loader, &cashregister::DailySummaryLoader::stateChanged, this, &MobileCashReportScreen::redraw);
    connect(m_loader, &cashregister::DailySummaryLoader::errorNotice, this, [this](const QString& text) {
        core::showFloatingSnackBar(this, text, core::colors::errorBanner, core::kSnackBarMs);
    });

    auto* body = new QWidget;
    auto* bodyColumn = core::makeColumn(body);
    // Two pages share this stack, the spinner and the scrolling list, and redraw() picks one by
    // the loading flag.
    m_content = new QStackedWidget(body);
    bodyColumn->addWidget(m_content);
    m_spinner = core::centredSpinner(m_content);
    m_content->addWidget(m_spinner);

    auto* scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("cashReportList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list = new QWidget(scroll);
    // The date bar and the figure grid keep their own side margins; the other blocks get theirs here,
    // so that nothing is indented twice on a narrow phone.
    auto* column = core::makeColumn(m_list, 14);
    column->setContentsMargins(0, 16, 0, 24);
    const auto padded = [column](QWidget* block) {
        auto* row = core::makeRow();
        row->setContentsMargins(16, 0, 16, 0);
        row->addWidget(block);
        column->addLayout(row);
    };
    m_errorLine = core::makeLabel(QString(), 14, 600, core::colors::errorBanner, 0, m_list);
    m_errorLine->setObjectName(QStringLiteral("cashReportError"));
    m_errorLine->hide();
    padded(m_errorLine);
    // Also after a cancelled picker the figures are read again.
    column->addWidget(makeDateBar(m_list, true));
    // The grid is replaced on each full redraw, so this empty column holds its place between the
    // date bar and the balances card.
    m_tilesSlot = core::makeColumn();
    column->addLayout(m_tilesSlot);

    auto* card = new core::DecoratedBox(core::cardDecoration(), m_list);
    auto* cardColumn = core::makeColumn(card, 10);
    cardColumn->setContentsMargins(16, 16, 16, 16);
    cardColumn->addWidget(core::makeLabel(QStringLiteral("Anlık Bakiyeler"), 16, 800, core::colors::headingInk, 1, card));
    cardColumn->addWidget(cashBalanceLine(QStringLiteral("Kasa (nakit)"), QStringLiteral("payments"), core::colors::success,
        &m_cashBalance, card));
    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    cardColumn->addWidget(divider);
    cardColumn->addWidget(cashBalanceLine(QStringLiteral("Banka (pos)"), QStringLiteral("credit_card"), core::colors::primaryBlue,
        &m_bankBalance, card));
    cardColumn->addWidget(core::makeLabel(QStringLiteral("Anlık bakiyeler son gün sonu kaydından bu yana hesaplanır."), 12, 400,
        core::colors::greyBlueText, 0, card));
    padded(card);
    column->addStretch(1);
    // setWidget() moves the list into the scroll area's viewport; redraw() relies on that chain of
    // parents to find the page again.
    scroll->setWidget(m_list);
    m_content->addWidget(scroll);

    m_balance = core::makeLabel(core::formatLira(0), 30, 800, Qt::white, 1);
    m_balance->setObjectName(QStringLiteral("cashReportBalance"));
    m_balance->setAlignment(Qt::AlignHCenter);
    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Kasa Raporu");
    fields.subtitle = QStringLiteral("Güncel kasa bakiyesi");
    fields.headerView = m_balance;
    fields.body = body;
    setScaffold(new core::MobilePageScaffold(std::move(fields)), false);
    m_loader->listenToSyncChanges(m_services.syncNotices, m_services.dataFlowStatus, [this] { reload(); });

    // The first redraw paints the loader's initial state, so the page is filled in before the
    // reading that follows reports anything.
    redraw();
    reload();
}

// The loader is a child and is deleted only later, by the QObject base, so it is stopped here
// while the screen's own members still exist.
MobileCashReportScreen::~MobileCashReportScreen() { m_loader->stop(); }

bool MobileCashReportScreen::isLoading() const { return m_loader->state().loading; }

void MobileCashReportScreen::reload()
{
    if (!isClosed())
        loadCashReport();
}

// The callers drop the returned task. A QCoro task starts at once and runs on without being held,
// so the guards below have to cope with a screen that goes away while it waits.
QCoro::Task<> MobileCashReportScreen::loadCashReport()
{
    QPointer<MobileCashReportScreen> self(this);
    // Taken before the first wait: if a second reload starts while this one awaits admission, this
    // ticket is no longer the latest and only the second goes on to the loader.
    const quint64 ticket = nextTicket();
    QCoro::Task<bool> admitting = admit();
    const bool admitted = co_await admitting;
    // self is tested first, because isLatest() is a member call and must not run on a destroyed
    // screen.
    if (!self || !admitted || !isLatest(ticket))
        co_return;
    // The range is read after admission, so a period changed during the wait is the one that gets
    // loaded.
    m_loader->setRange(m_range);
    QCoro::Task<> loading = m_loader->reloadDailySummary();
    co_await loading;
    // The signal is held back while the loader still reports loading, so listeners hear of it only
    // when the figures have settled.
    if (self && !isClosed() && !m_loader->state().loading)
        emit loadFinished();
}

// The loader is stopped before the base class handles the closing, so the order here matters if
// either side changes.
void MobileCashReportScreen::closeEvent(QCloseEvent* event)
{
    m_loader->stop();
    PhoneReportPage::closeEvent(event);
}

// Handles both states of the loader. The header balance is updated even while loading, since it
// stays visible above the spinner; the rest waits for a finished reading.
void MobileCashReportScreen::redraw()
{
    const cashregister::DailySummaryState& state = m_loader->state();
    m_balance->setText(core::formatLira(state.kasa));
    if (state.loading) {
        m_content->setCurrentWidget(m_spinner);
        return;
    }
    // A later state without an error text hides the line again and empties it.
    m_errorLine->setVisible(state.errorText.has_value());
    m_errorLine->setText(state.errorText.value_or(QString()));
    m_dateBar->setTexts(formatRangeStart(m_range), formatRangeEnd(m_range));
    // Summary values are loosely typed, so each is parsed to a number before it is formatted as
    // money.
    const auto figure = [&](const char* key) {
        return core::formatLira(core::parseDoubleLoose(state.summary.value(QString::fromLatin1(key))));
    };
    // Deleting null is harmless on the first pass, and a deleted widget leaves its layout by
    // itself, so the new grid takes the same place. A pointer got from tiles() does not survive
    // this.
    delete m_tiles;
    QList<core::MetricTile> tiles { { QStringLiteral("Nakit Satış"), figure("nakit") }, { QStringLiteral("Pos Satış"), figure("pos") },
        { QStringLiteral("Tahsilatlar"), figure("alinan_odemeler") }, { QStringLiteral("Firma Ödemeleri"), figure("firma_odemeleri") },
        { QStringLiteral("Giderler"), figure("giderler") }, { QStringLiteral("Kasa Nakit"), figure("kasa_nakit") } };
    // Money booked for review is in the register's cash but no sale's: shown apart, while there is some.
    if (core::parseDoubleLoose(state.summary.value(QStringLiteral("incelenecek_odemeler"))) > 0.009)
        tiles.append({ QStringLiteral("İncelenecek Ödemeler"), figure("incelenecek_odemeler") });
    m_tiles = new core::MetricGrid(tiles, 2, m_list);
    m_tiles->setObjectName(QStringLiteral("cashReportTiles"));
    m_tilesSlot->addWidget(m_tiles);
    m_cashBalance->setText(core::formatLira(state.kasa));
    m_bankBalance->setText(core::formatLira(state.banka));
    // The list's parent is the viewport and the viewport's parent is the scroll area, which is the
    // page that was added to the stack.
    m_content->setCurrentWidget(m_list->parentWidget()->parentWidget());
}

} // namespace tarvo::reports::ui
