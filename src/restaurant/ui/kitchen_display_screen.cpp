/*
 * Shows the kitchen's tickets as a grid of cards, where a line or a whole ticket can be marked
 * ready and the device can be filtered or locked to one station. The queue and the station filter
 * live in KitchenService, while the lines are kept here in m_items, so a refresh reads the queue
 * first and the lines after it. State changes are drawn by redraw(), which rebuilds the cards;
 * between rebuilds the clock timer updates just the elapsed times. While m_loading is set, the
 * alert stays quiet and queue changes are ignored. After a wait, the coroutines check that the
 * screen still exists before using its members.
 */
#include "restaurant/ui/kitchen_display_screen.h"

#include "catalog/product_dialog_model.h"
#include "cloud/ui/sync_indicator.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_icon.h"
#include "core/ui/snack_bar.h"
#include "data/app_settings.h"
#include "platform/alert_sound.h"
#include "platform/clock.h"
#include "restaurant/kitchen_service.h"
#include "sales/order_line_label.h"
#include "core/ui/kit_widgets.h"

#include <QCoroFuture>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

namespace {

// The setting that holds the station key this device is locked to; a blank value or kAllStations
// is read as no lock.
const QString kLockKey = QStringLiteral("kds_locked_station");
const QColor kDisplayBackground { 0x11, 0x18, 0x27 };
const QColor kCardBackground { 0x1F, 0x29, 0x37 };
const QColor kLightText { 0xF3, 0xF4, 0xF6 };
const QColor kDimText { 0x9C, 0xA3, 0xAF };
const QColor kCalm { 0x43, 0xA0, 0x47 };
const QColor kLate { 0xFB, 0x8C, 0x00 };
const QColor kOverdue { 0xE5, 0x39, 0x35 };

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// an urgency is added; such a value would be drawn as calm.
QColor urgencyColour(TicketUrgency urgency)
{
    switch (urgency) {
    case TicketUrgency::late:
        return kLate;
    case TicketUrgency::overdue:
        return kOverdue;
    case TicketUrgency::calm:
        break;
    }
    return kCalm;
}

// Style sheets need this form where the colour is translucent, because QColor::name() gives
// #RRGGBB and drops the alpha.
QString rgba(const QColor& colour)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(colour.alphaF());
}

// Table names, notes and product names are typed text. QLabel guesses the format by default, so a
// name with markup in it would be rendered as rich text; plain text shows it as typed.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

struct StationChip {
    QString key;
    QString label;
};

// "All" comes first, then the catalogue's stations in their order. redraw() pairs this list with
// m_chipButtons by index, so it has to give the same stations in the same order on each call.
QList<StationChip> stationChips()
{
    QList<StationChip> chips { { kAllStations, QStringLiteral("Tümü") } };
    for (const catalog::KitchenStation& station : catalog::kitchenStations())
        chips.append({ station.key, station.label });
    return chips;
}

// No start gives no result, and a start later than the clock's present time gives a negative
// number.
std::optional<qint64> secondsSince(const std::optional<QDateTime>& start, const platform::Clock& clock)
{
    if (!start)
        return std::nullopt;
    return start->secsTo(clock.now());
}

} // namespace

// Builds the widgets before the first redraw(), which writes to them without null checks. The
// kitchen, database and clock services are used unchecked as well and must outlive the screen; the
// sync indicator and the alert sound may be absent.
KitchenDisplayScreen::KitchenDisplayScreen(KitchenDisplayServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("kitchenDisplayScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kDisplayBackground);
    palette.setColor(QPalette::WindowText, kLightText);
    setPalette(palette);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto* bar = new QHBoxLayout;
    m_title = plainLabel({}, this);
    m_title->setObjectName(QStringLiteral("kitchenTitle"));
    m_title->setStyleSheet(QStringLiteral("color: #F3F4F6; font-size: 22px; font-weight: 700;"));
    bar->addWidget(m_title, 1);

    // The menu starts empty: redraw() fills it with either the lock or the unlock action,
    // depending on m_locked.
    m_stationMenu = new QMenu(this);
    m_stationMenuButton = new QToolButton(this);
    m_stationMenuButton->setObjectName(QStringLiteral("kitchenStationMenu"));
    m_stationMenuButton->setIcon(core::KitIcon::named(QStringLiteral("more_vert")).icon(24, kLightText));
    m_stationMenuButton->setIconSize(QSize(24, 24));
    m_stationMenuButton->setToolTip(QStringLiteral("Tablet / istasyon"));
    m_stationMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_stationMenuButton->setMenu(m_stationMenu);
    m_stationMenuButton->setStyleSheet(QStringLiteral("QToolButton { color: #F3F4F6; background: transparent; border: none; "
                                                      "font-size: 22px; padding: 4px 12px; } QToolButton:hover { background: #374151; "
                                                      "border-radius: 8px; } QToolButton::menu-indicator { image: none; }"));
    bar->addWidget(m_stationMenuButton);

    m_refreshButton = new QToolButton(this);
    m_refreshButton->setObjectName(QStringLiteral("kitchenRefresh"));
    m_refreshButton->setIcon(core::KitIcon::named(QStringLiteral("refresh")).icon(24, kLightText));
    m_refreshButton->setIconSize(QSize(24, 24));
    m_refreshButton->setToolTip(QStringLiteral("Yenile"));
    m_refreshButton->setStyleSheet(QStringLiteral("QToolButton { color: #F3F4F6; background: transparent; border: none; "
                                                  "font-size: 22px; padding: 4px 12px; } QToolButton:hover { "
                                                  "background: #374151; border-radius: 8px; }"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] { refreshKitchenDisplay(); });
    bar->addWidget(m_refreshButton);
    m_refreshSpinner = new core::BusySpinner(22, 2.5, kLightText, this);
    m_refreshSpinner->setObjectName(QStringLiteral("kitchenRefreshSpinner"));
    bar->addWidget(m_refreshSpinner);
    column->addLayout(bar);

    // Where the feed of the other devices stands: a failing one must show where the orders are made.
    if (m_services.syncSettings && m_services.syncState) {
        m_syncIndicator = new cloud::ui::SyncIndicator(*m_services.syncSettings, *m_services.syncState, this);
        m_syncIndicator->setParkedEventsOpener(m_services.openParkedEvents);
        column->addWidget(m_syncIndicator);
    }

    // The station chips wrap onto a second row on a narrow tablet, each caption whole.
    m_chips = new QWidget(this);
    auto* chipLine = new core::FlowLayout(m_chips, 8, 8);
    chipLine->setContentsMargins(0, 0, 0, 0);
    for (const StationChip& chip : stationChips()) {
        auto* button = new QPushButton(chip.label, m_chips);
        button->setObjectName(QStringLiteral("kitchenChip_") + chip.key);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral(
            "QPushButton { color: #E5E7EB; background: #374151; border: none; border-radius: 16px; padding: 6px 18px; "
            "font-size: 14px; font-weight: 600; } QPushButton:checked { background: #1565C0; color: white; }"));
        const QString key = chip.key;
        // A click toggles a checkable button by itself, so clicking the active chip would uncheck
        // it. redraw() follows in any case and sets all the check marks from the service's filter
        // again.
        connect(button, &QPushButton::clicked, this, [this, key] {
            m_services.kitchen->setKitchenStationFilter(key);
            redraw();
        });
        chipLine->addWidget(button);
        m_chipButtons.append(button);
    }
    column->addWidget(m_chips);

    m_lockRow = new QWidget(this);
    auto* lockLine = new QHBoxLayout(m_lockRow);
    lockLine->setContentsMargins(0, 8, 0, 8);
    lockLine->setSpacing(8);
    QLabel* lockSymbol = plainLabel({}, m_lockRow);
    lockSymbol->setPixmap(core::KitIcon::named(QStringLiteral("lock")).pixmap(20, kLightText, devicePixelRatioF()));
    lockLine->addWidget(lockSymbol);
    m_lockLine = plainLabel({}, m_lockRow);
    m_lockLine->setObjectName(QStringLiteral("kitchenLockLine"));
    m_lockLine->setStyleSheet(QStringLiteral("color: #F3F4F6; font-size: 16px; font-weight: 600;"));
    lockLine->addWidget(m_lockLine);
    lockLine->addStretch(1);
    column->addWidget(m_lockRow);

    // Holds three pages, the spinner, the ticket grid and the empty text; rebuildTickets() decides
    // which one is shown.
    m_content = new QStackedWidget(this);
    m_loadingPage = core::centredSpinner(m_content);
    m_content->addWidget(m_loadingPage);
    m_gridPage = new QScrollArea(m_content);
    m_gridPage->setObjectName(QStringLiteral("kitchenTickets"));
    m_gridPage->setFrameShape(QFrame::NoFrame);
    m_gridPage->setWidgetResizable(true);
    m_gridPage->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_grid = new QWidget(m_gridPage);
    m_grid->setStyleSheet(QStringLiteral("background: transparent;"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(12);
    m_gridPage->setWidget(m_grid);
    m_content->addWidget(m_gridPage);
    m_emptyPage = plainLabel(QStringLiteral("Hazırlanacak sipariş yok — onaylanan siparişler burada görünür."), m_content);
    m_emptyPage->setObjectName(QStringLiteral("kitchenEmpty"));
    m_emptyPage->setAlignment(Qt::AlignCenter);
    m_emptyPage->setWordWrap(true);
    m_emptyPage->setStyleSheet(QStringLiteral("color: #9CA3AF; font-size: 17px;"));
    m_content->addWidget(m_emptyPage);
    column->addWidget(m_content, 1);

    // initKitchenDisplay
    connect(m_services.kitchen, &KitchenService::changed, this, &KitchenDisplayScreen::onKitchenDisplayQueueChanged);
    // Reads the queue again at a fixed interval in addition to the changed signal. The refresh is
    // silent, so the refresh button does not flicker into a spinner each time.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("kitchenRefreshTimer"));
    m_refreshTimer->setInterval(kRefreshMs);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        // The indicator reads its freshness only when it is rebuilt.
        if (m_syncIndicator)
            m_syncIndicator->rebuild();
        refreshKitchenDisplay(true);
    });
    m_refreshTimer->start();
    // Moves the elapsed times on without reading any data, and does nothing while the screen is
    // hidden, still loading or the queue is empty.
    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("kitchenClockTimer"));
    m_clockTimer->setInterval(kClockMs);
    connect(m_clockTimer, &QTimer::timeout, this, [this] {
        if (isVisible() && !m_loading && !m_services.kitchen->orders().isEmpty())
            updateElapsed();
    });
    m_clockTimer->start();
    // Gives the widgets their state before any data is there; loading is asynchronous and may
    // finish long after the constructor has returned.
    redraw();
    loadKitchenDisplay();
}

KitchenDisplayScreen::~KitchenDisplayScreen() { disposeKitchenDisplay(); }

// May be called before destruction and again by the destructor; the second call does nothing. The
// first one stops the timers and cuts the connection to the kitchen service, so that service must
// still exist then. Coroutines still waiting see m_disposed and stop before they draw.
void KitchenDisplayScreen::disposeKitchenDisplay()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_refreshTimer->stop();
    m_clockTimer->stop();
    disconnect(m_services.kitchen, nullptr, this, nullptr);
}

// Counts the tickets visible under the current filter, not the whole queue: "Mutfak (3)" when
// unlocked, and "Mutfak — Izgara (3)" when locked to a station with that label.
QString KitchenDisplayScreen::titleText() const
{
    const QString count = QString::number(visibleTickets().size());
    if (m_locked)
        return QStringLiteral("Mutfak — ") + kitchenStationLabel(m_services.kitchen->stationFilter()) + QStringLiteral(" (")
            + count + QLatin1Char(')');
    return QStringLiteral("Mutfak (") + count + QLatin1Char(')');
}

QList<QVariantMap> KitchenDisplayScreen::visibleTickets() const
{
    return m_services.kitchen->visibleKitchenTickets(m_items);
}

// The station lock is read first, so that the first ticket count is already made with the
// station's filter. The queue comes before the lines, and m_loading stays set until all three
// steps are over.
QCoro::Task<> KitchenDisplayScreen::loadKitchenDisplay()
{
    QPointer self(this);
    m_loading = true;
    redraw();
    auto locking = loadKitchenStationLock();
    co_await locking;
    if (!self)
        co_return;
    auto reloading = m_services.kitchen->reloadKitchenQueue();
    co_await reloading;
    if (!self)
        co_return;
    auto loading = loadKitchenTicketItems();
    co_await loading;
    if (!self || m_disposed)
        co_return;
    // A failed read has been logged; the display shows what it has rather than spinning on.
    m_lastVisibleCount = int(visibleTickets().size());
    // Cleared after the count is stored, so the tickets found on opening do not sound the alert.
    // From here on a higher count does, and queue changes are acted on.
    m_loading = false;
    redraw();
}

QCoro::Task<> KitchenDisplayScreen::loadKitchenStationLock()
{
    QPointer self(this);
    auto reading = data::readAppSetting(*m_services.database, kLockKey);
    const std::optional<QString> stored = co_await reading;
    if (!self || m_disposed)
        co_return;
    // The filter is set before m_locked and the redraw, since the title and the lock line take
    // their station name from the filter.
    const QString value = stored.value_or(QString()).trimmed();
    if (!value.isEmpty() && value != kAllStations) {
        m_services.kitchen->setKitchenStationFilter(value);
        m_locked = true;
        redraw();
    }
}

// Serves the button (not silent) and the timer (silent). Only the button's refresh sets
// m_refreshing, which shows the spinner and makes further calls return at once until it ends; a
// silent run neither sets nor clears the flag.
QCoro::Task<> KitchenDisplayScreen::refreshKitchenDisplay(bool silent)
{
    if (m_refreshing)
        co_return;
    QPointer self(this);
    if (!silent) {
        m_refreshing = true;
        redraw();
    }
    auto reloading = m_services.kitchen->reloadKitchenQueue();
    co_await reloading;
    if (!self)
        co_return;
    auto loading = loadKitchenTicketItems();
    co_await loading;
    if (!self || m_disposed)
        co_return;
    if (!silent) {
        m_refreshing = false;
        redraw();
    }
}

// A failed read gives no value, and the lines held so far stay on the display. A successful one
// replaces them as a whole, then the count is settled and the cards are redrawn.
QCoro::Task<> KitchenDisplayScreen::loadKitchenTicketItems()
{
    QPointer self(this);
    auto loading = m_services.kitchen->loadKitchenItems();
    const std::optional<KitchenItemsByOrder> items = co_await loading;
    if (!self || m_disposed || !items)
        co_return;
    m_items = *items;
    settleVisibleCount();
    redraw();
}

void KitchenDisplayScreen::settleVisibleCount()
{
    // A ticket that appears, whether its items were just read or a wider station shows it, calls
    // the kitchen once; tickets that go away stay quiet.
    const int visible = int(visibleTickets().size());
    // One sound covers any number of new tickets: going from 3 to 5 plays once. Going from 5 to 4
    // just stores 4, so a return to 5 plays again. During the first load only the count is kept.
    if (!m_loading && visible > m_lastVisibleCount && m_services.alertSound)
        m_services.alertSound->play();
    m_lastVisibleCount = visible;
}

// Changes during the first load are skipped because loadKitchenDisplay() reads the queue and its
// lines itself and draws at the end.
void KitchenDisplayScreen::onKitchenDisplayQueueChanged()
{
    if (m_disposed || m_loading)
        return;
    // Counted with the items held now (a widened station filter shows more at once) and again when
    // the items of the new queue are read (a ticket that just came in).
    settleVisibleCount();
    redraw();
    loadKitchenTicketItems();
}

// The order is passed by value because the card whose button started this can be rebuilt, and its
// connection destroyed, while the marking is awaited. The lines are then read again, so the card
// shows what is stored rather than what was clicked.
QCoro::Task<> KitchenDisplayScreen::markTicketReady(QVariantMap order)
{
    QPointer self(this);
    auto marking = m_services.kitchen->markKitchenOrderReady(order);
    co_await marking;
    if (!self || m_disposed)
        co_return;
    auto loading = loadKitchenTicketItems();
    co_await loading;
}

// Works like markTicketReady() for a single line. After the lines are read again, buildTicket()
// draws a line that is no longer open struck through and without its button, for as long as the
// ticket stays visible.
QCoro::Task<> KitchenDisplayScreen::markItemReady(QVariantMap item, QVariantMap order)
{
    QPointer self(this);
    auto marking = m_services.kitchen->markKitchenItemReady(item, order);
    co_await marking;
    if (!self || m_disposed)
        co_return;
    auto loading = loadKitchenTicketItems();
    co_await loading;
}

// A lock needs one particular station, so "all" is refused with a hint. m_locked is set after the
// setting was saved; on a failed save the screen stays unlocked, just as it would be after a
// restart.
QCoro::Task<> KitchenDisplayScreen::lockKitchenStation()
{
    const QString station = m_services.kitchen->stationFilter();
    if (station == kAllStations) {
        core::showInfoSnackBar(this, QStringLiteral("Önce bir istasyon seçin (Izgara, Bar vb.)"), core::colors::warning,
            core::kLongSnackBarMs);
        co_return;
    }
    QPointer self(this);
    auto saving = data::saveAppSetting(*m_services.database, kLockKey, station);
    const bool saved = co_await saving;
    if (!self || m_disposed)
        co_return;
    if (!saved) {
        core::showInfoSnackBar(this, QStringLiteral("İstasyon kilidi kaydedilemedi."), core::colors::error, core::kLongSnackBarMs);
        co_return;
    }
    m_locked = true;
    redraw();
    core::showInfoSnackBar(this,
        QStringLiteral("Bu cihaz ") + kitchenStationLabel(station) + QStringLiteral(" istasyonuna kilitlendi."),
        core::colors::success, core::kLongSnackBarMs);
}

// As with locking, the state changes only once the setting is saved. The filter is left alone, so
// the chips come back with the same station still selected.
QCoro::Task<> KitchenDisplayScreen::unlockKitchenStation()
{
    QPointer self(this);
    auto saving = data::saveAppSetting(*m_services.database, kLockKey, QStringLiteral(""));
    const bool saved = co_await saving;
    if (!self || m_disposed)
        co_return;
    if (!saved) {
        core::showInfoSnackBar(this, QStringLiteral("İstasyon kilidi kaydedilemedi."), core::colors::error, core::kLongSnackBarMs);
        co_return;
    }
    m_locked = false;
    redraw();
    core::showInfoSnackBar(this, QStringLiteral("İstasyon kilidi kaldırıldı."), core::colors::success, core::kLongSnackBarMs);
}

// Goes by the width of the whole window, not of this widget: 1000 pixels still give two columns,
// 1001 give three.
int KitchenDisplayScreen::columnCount() const
{
    const QWidget* area = window() ? window() : this;
    return area->width() > 1000 ? 3 : 2;
}

void KitchenDisplayScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Cards have a fixed height worked out from the width, so while tickets are shown any resize
    // needs a rebuild, not just one that changes the number of columns.
    if (m_builtColumns != columnCount() || !m_ticketClocks.isEmpty())
        rebuildTickets();
}

// Derives the header entirely from m_locked, m_refreshing and the service's filter and then
// rebuilds the cards, so callers change the state first and call this afterwards. It can be
// repeated at any time without adding up menu entries, because the menu is cleared first.
void KitchenDisplayScreen::redraw()
{
    m_title->setText(titleText());
    m_stationMenu->clear();
    if (m_locked) {
        m_stationMenu->addAction(QStringLiteral("İstasyon kilidini kaldır"), this, [this] { unlockKitchenStation(); });
    } else {
        m_stationMenu->addAction(QStringLiteral("Bu cihazı seçili istasyona kilitle"), this, [this] { lockKitchenStation(); });
    }
    m_refreshButton->setVisible(!m_refreshing);
    m_refreshSpinner->setVisible(m_refreshing);
    // A locked device shows the lock line in place of the chips, so the station cannot be switched
    // by a stray tap.
    m_chips->setVisible(!m_locked);
    const QString filter = m_services.kitchen->stationFilter();
    const QList<StationChip> chips = stationChips();
    for (int i = 0; i < m_chipButtons.size(); ++i)
        m_chipButtons[i]->setChecked(chips[i].key == filter);
    m_lockRow->setVisible(m_locked);
    m_lockLine->setText(kitchenStationLabel(filter) + QStringLiteral(" tableti"));
    rebuildTickets();
}

// Picks the page to show and, if there are tickets, replaces all cards with new ones. Pointers to
// cards or their labels do not survive this call, which is why m_ticketClocks is emptied and
// filled again with them.
void KitchenDisplayScreen::rebuildTickets()
{
    if (m_loading) {
        m_content->setCurrentWidget(m_loadingPage);
        return;
    }
    const QList<QVariantMap> tickets = visibleTickets();
    // The old cards stay in the hidden grid until the next rebuild with tickets clears it; without
    // clock entries updateElapsed() no longer touches them.
    if (tickets.isEmpty()) {
        m_content->setCurrentWidget(m_emptyPage);
        m_ticketClocks.clear();
        return;
    }
    core::clearLayout(m_gridLayout);
    m_ticketClocks.clear();
    const int columns = columnCount();
    m_builtColumns = columns;
    // The page's own width: the scroll area has not been laid out yet when the first tickets come.
    const int scrollBar = m_gridPage->verticalScrollBar()->sizeHint().width();
    // The 32 is the left and right margin of 16 each. The lower bound of 240 keeps the card size
    // positive while the widget is still tiny: three columns then get (240 - 24) / 3 = 72 pixels
    // each.
    const int available = std::max(240, width() - 32 - scrollBar);
    // The 12 is the grid's spacing. A width of 1200 with an 18 pixel scroll bar leaves 1150, so
    // three columns get (1150 - 24) / 3 = 375 pixels each, and the height below becomes int(375 /
    // 0.78) = 480.
    const int cardWidth = (available - (columns - 1) * 12) / columns;
    // Fills the grid row by row in the service's order: with three columns, index 4 lands in row
    // 1, column 1.
    for (int i = 0; i < tickets.size(); ++i) {
        QWidget* card = buildTicket(tickets[i]);
        card->setFixedHeight(int(cardWidth / 0.78));
        m_gridLayout->addWidget(card, i / columns, i % columns);
    }
    for (int c = 0; c < columns; ++c)
        m_gridLayout->setColumnStretch(c, 1);
    m_gridLayout->setRowStretch(int((tickets.size() + columns - 1) / columns), 1);
    m_content->setCurrentWidget(m_gridPage);
    // New cards come without elapsed text, border or background; this call supplies them at once
    // instead of leaving them bare until the next clock tick.
    updateElapsed();
}

// Runs on each clock tick and after each rebuild. The text is set every time, the colours just
// when the urgency has changed.
void KitchenDisplayScreen::updateElapsed()
{
    for (TicketClock& clock : m_ticketClocks) {
        if (!clock.card || !clock.elapsed)
            continue;
        const std::optional<qint64> seconds = secondsSince(clock.start, *m_services.clock);
        clock.elapsed->setText(formatKitchenElapsed(seconds));
        // Styles are applied only when a ticket changes colour: a busy kitchen has hundreds of them.
        const TicketUrgency urgency = ticketUrgency(seconds);
        // A new card has no shown urgency yet, and an empty optional differs from any value, so
        // its first pass goes on to apply the styles.
        if (clock.shownUrgency == urgency)
            continue;
        clock.shownUrgency = urgency;
        const QColor colour = urgencyColour(urgency);
        clock.elapsed->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 3px 10px; "
                                                    "font-weight: 700; font-size: 14px;")
                                         .arg(colour.name(), rgba(core::colors::withOpacity(colour, 0.2))));
        // The selector names the card's object, so the border is not inherited by the frames and
        // labels inside it, which are QFrames too.
        clock.card->setStyleSheet(QStringLiteral("QFrame#kitchenTicket { background: %1; border: 2px solid %2; "
                                                 "border-radius: 12px; }")
                                      .arg(kCardBackground.name(), colour.name()));
    }
}

// Builds one card from the order and its lines in m_items. The elapsed label and the card's
// colours are left unset; the entry added to m_ticketClocks at the end lets updateElapsed() fill
// them in.
QWidget* KitchenDisplayScreen::buildTicket(const QVariantMap& order)
{
    auto* card = new QFrame(m_grid);
    card->setObjectName(QStringLiteral("kitchenTicket"));
    card->setProperty("orderId", order.value(QStringLiteral("id")));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    const QString tableName = order.value(QStringLiteral("table_name")).toString().trimmed();
    QLabel* table = plainLabel(tableName.isEmpty() ? QStringLiteral("Masa") : tableName, card);
    table->setObjectName(QStringLiteral("ticketTable"));
    table->setStyleSheet(QStringLiteral("color: #F3F4F6; font-size: 22px; font-weight: 800; border: none;"));
    head->addWidget(table, 1);
    QLabel* elapsed = plainLabel({}, card);
    elapsed->setObjectName(QStringLiteral("ticketElapsed"));
    head->addWidget(elapsed);
    column->addLayout(head);

    auto* meta = new QHBoxLayout;
    QLabel* source = plainLabel(ticketSourceLabel(order.value(QStringLiteral("source"))), card);
    source->setObjectName(QStringLiteral("ticketSource"));
    source->setStyleSheet(QStringLiteral("color: #BFDBFE; background: rgba(21,101,192,0.45); border-radius: 8px; "
                                         "padding: 2px 8px; font-size: 12px; border: none;"));
    meta->addWidget(source);
    // Shows the time of approval, or of creation when there was none. The elapsed label beside the
    // table name does not depend on this text; it counts from ticketStartTime().
    const QVariant approvedAt = order.value(QStringLiteral("approved_at"));
    QLabel* clock = plainLabel(
        formatTicketTime(approvedAt.isNull() ? order.value(QStringLiteral("created_at")) : approvedAt), card);
    clock->setObjectName(QStringLiteral("ticketClock"));
    clock->setStyleSheet(QStringLiteral("color: #9CA3AF; font-size: 13px; border: none;"));
    meta->addWidget(clock);
    meta->addStretch(1);
    column->addLayout(meta);

    // A note of nothing but spaces is empty after trimming and gets no box.
    const QString note = order.value(QStringLiteral("note")).toString().trimmed();
    if (!note.isEmpty()) {
        auto* noteBox = new QFrame(card);
        noteBox->setStyleSheet(QStringLiteral("background: rgba(245,158,11,0.25); border-radius: 8px; border: none;"));
        auto* noteLine = new QHBoxLayout(noteBox);
        noteLine->setContentsMargins(8, 6, 8, 6);
        QLabel* symbol = plainLabel({}, noteBox);
        symbol->setPixmap(core::KitIcon::named(QStringLiteral("edit")).pixmap(16, QColor(0xFE, 0xF3, 0xC7), devicePixelRatioF()));
        symbol->setStyleSheet(QStringLiteral("background: transparent;"));
        noteLine->addWidget(symbol, 0, Qt::AlignTop);
        QLabel* noteText = plainLabel(note, noteBox);
        noteText->setObjectName(QStringLiteral("ticketNote"));
        noteText->setWordWrap(true);
        noteText->setStyleSheet(QStringLiteral("color: #FEF3C7; background: transparent; font-size: 14px;"));
        noteLine->addWidget(noteText, 1);
        column->addWidget(noteBox);
    }

    auto* divider = new QFrame(card);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #374151; background: #374151; border: none; max-height: 1px;"));
    column->addWidget(divider);

    // The card's height is fixed, so a long order scrolls inside its card instead of stretching
    // the row.
    auto* lineScroll = new QScrollArea(card);
    lineScroll->setFrameShape(QFrame::NoFrame);
    lineScroll->setWidgetResizable(true);
    lineScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    auto* lines = new QWidget(lineScroll);
    lines->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto* lineColumn = new QVBoxLayout(lines);
    lineColumn->setContentsMargins(0, 0, 0, 0);
    lineColumn->setSpacing(6);
    const QString filter = m_services.kitchen->stationFilter();
    const qint64 orderId = core::parseIntLoose(order.value(QStringLiteral("id")));
    // An order whose lines have not been read yet has no entry in m_items; value() then gives an
    // empty default and the card is drawn without lines.
    for (const QVariantMap& item : itemsOfStation(m_items.value(orderId), filter)) {
        auto* row = new QWidget(lines);
        row->setObjectName(QStringLiteral("ticketLine"));
        auto* rowLine = new QHBoxLayout(row);
        rowLine->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        const QString name = item.value(QStringLiteral("product_name")).toString();
        // A quantity of 2 starts the label with "2x "; a line without a product name is labelled
        // "Ürün", so it never shows a bare number.
        const QString label = item.value(QStringLiteral("quantity")).toString() + QStringLiteral("x ")
            + sales::lineLabelWithModifiers(item.value(QStringLiteral("modifiers_json")), name.isEmpty() ? QStringLiteral("Ürün") : name);
        QLabel* text = plainLabel(label, row);
        text->setObjectName(QStringLiteral("ticketLineText"));
        text->setWordWrap(true);
        // Decides two things for the line: open ones are bright and get a ready button, the others
        // are greyed, struck through and have none.
        const bool open = isOpenKitchenItem(item);
        text->setStyleSheet(open ? QStringLiteral("color: #F3F4F6; font-size: 16px; font-weight: 600;")
                                 : QStringLiteral("color: #6B7280; font-size: 16px; text-decoration: line-through;"));
        texts->addWidget(text);
        // The station is named under a line just when all stations are shown together; under a
        // station filter it would repeat the same name on each line.
        if (filter == kAllStations) {
            QLabel* station = plainLabel(kitchenStationLabel(item.value(QStringLiteral("kitchen_station"))), row);
            station->setObjectName(QStringLiteral("ticketLineStation"));
            station->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12px;"));
            texts->addWidget(station);
        }
        rowLine->addLayout(texts, 1);
        if (open) {
            auto* ready = new QToolButton(row);
            ready->setObjectName(QStringLiteral("ticketLineReady"));
            ready->setIcon(core::KitIcon::named(QStringLiteral("check")).icon(18, Qt::white));
            ready->setToolTip(QStringLiteral("Hazır"));
            ready->setCursor(Qt::PointingHandCursor);
            ready->setStyleSheet(QStringLiteral("QToolButton { color: white; background: #2E7D32; border-radius: 14px; "
                                                "min-width: 28px; min-height: 28px; font-weight: 700; }"));
            // Captures copies of the line and the order, since both are references into data that
            // may be replaced long before the button is clicked.
            connect(ready, &QToolButton::clicked, this, [this, item, order] { markItemReady(item, order); });
            rowLine->addWidget(ready, 0, Qt::AlignTop);
        }
        lineColumn->addWidget(row);
    }
    // Takes up the spare height, so a short order's lines stay together at the top.
    lineColumn->addStretch(1);
    lineScroll->setWidget(lines);
    column->addWidget(lineScroll, 1);

    auto* all = new QPushButton(QStringLiteral("Tümünü Hazır"), card);
    all->setObjectName(QStringLiteral("ticketAllReady"));
    all->setCursor(Qt::PointingHandCursor);
    all->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #2E7D32; border: none; border-radius: 8px; "
                                      "padding: 10px; font-size: 15px; font-weight: 700; }"));
    connect(all, &QPushButton::clicked, this, [this, order] { markTicketReady(order); });
    column->addWidget(all);

    // The last field, the urgency already drawn, starts empty so that the first updateElapsed()
    // styles the card.
    m_ticketClocks.append({ card, elapsed, ticketStartTime(order), std::nullopt });
    return card;
}

} // namespace tarvo::restaurant::ui
