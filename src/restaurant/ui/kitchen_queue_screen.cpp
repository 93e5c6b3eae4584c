/*
 * Shows the orders waiting in the kitchen as a scrolling list of cards, with a button to mark an
 * order ready when the user has that right. The service holds the orders, while this widget keeps
 * its own copy of their item lines, and redraw() builds the cards from both. A full reload
 * refreshes the service's queue first and the item lines second. The service's change signal
 * fetches just the item lines, and the two optional sync sources trigger a silent reload. Work
 * that resumes after a wait checks that the widget still exists before touching its members.
 */
#include "restaurant/ui/kitchen_queue_screen.h"

#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/report_blocks.h"
#include "restaurant/kitchen_service.h"
#include "core/ui/kit_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

namespace {

// Plain text is forced because notes, table names and product names pass through here; with Qt's
// automatic detection, text that looks like markup would be rendered instead of shown as typed.
QLabel* queueLabel(const QString& text, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

// Falls back from table name to table id to a fixed word, trimming first so that blanks count as
// missing: a name of two spaces with id " 7 " gives "7".
QString queueTicketTitle(const QVariantMap& order)
{
    const QString name = order.value(QStringLiteral("table_name")).toString().trimmed();
    if (!name.isEmpty())
        return name;
    const QString id = order.value(QStringLiteral("table_id")).toString().trimmed();
    return id.isEmpty() ? QStringLiteral("Masa") : id;
}

} // namespace

// The kitchen service must be set, as it is used without a null check; the two sync sources may be
// null. The widgets have to be built before the closing redraw() and reload, which use them
// straight away.
KitchenQueueScreen::KitchenQueueScreen(KitchenQueueServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("kitchenQueueScreen"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_readOnly = queueLabel(QStringLiteral("Salt okunur görünüm. Hazır işaretlemek için sipariş onay yetkisi gerekir."),
        QStringLiteral("color: #E65100; background: #FFF3E0; border: 1px solid #FFCC80; border-radius: 10px; "
                       "padding: 10px 12px; font-size: 13px;"),
        body);
    m_readOnly->setObjectName(QStringLiteral("kitchenQueueReadOnly"));
    m_readOnly->setWordWrap(true);
    // The wrapper carries the notice's outer margins. redraw() hides this parent rather than the
    // label, so the 12 pixel gap above goes away with it.
    auto* notice = new QWidget(body);
    auto* noticeLine = new QVBoxLayout(notice);
    noticeLine->setContentsMargins(16, 12, 16, 0);
    noticeLine->addWidget(m_readOnly);
    column->addWidget(notice);

    m_content = new QStackedWidget(body);
    m_loadingPage = core::centredSpinner(m_content);
    m_content->addWidget(m_loadingPage);
    auto* scroll = new QScrollArea(m_content);
    scroll->setObjectName(QStringLiteral("kitchenQueueList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_listPage = scroll;
    auto* list = new QWidget(scroll);
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(16, 12, 16, 16);
    m_list->setSpacing(10);
    scroll->setWidget(list);
    new core::PullToRefresh(scroll, [this] { reloadKitchenQueueScreen(); });
    m_content->addWidget(m_listPage);
    m_emptyPage = new core::EmptyStateView(
        QStringLiteral("Mutfak kuyruğunda bekleyen sipariş yok."), core::KitIcon::named(QStringLiteral("kitchen")));
    m_emptyPage->setObjectName(QStringLiteral("kitchenQueueEmpty"));
    m_content->addWidget(m_emptyPage);
    column->addWidget(m_content, 1);

    core::MobilePageScaffold::Fields fields;
    fields.title = QStringLiteral("Mutfak");
    fields.body = body;
    auto* refresh = new core::HeaderActionButton(
        core::KitIcon::named(QStringLiteral("refresh")), [this] { reloadKitchenQueueScreen(); }, QStringLiteral("Yenile"));
    refresh->setObjectName(QStringLiteral("kitchenQueueRefresh"));
    fields.actions = { refresh };
    m_scaffold = new core::MobilePageScaffold(std::move(fields), this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);

    // initKitchenQueueScreen: this screen always shows every station, for the whole process.
    m_services.kitchen->setKitchenStationFilter(kAllStations);
    // Connected after the filter is set, so a change signal sent from within that call does not
    // start an item load here.
    connect(m_services.kitchen, &KitchenService::changed, this, &KitchenQueueScreen::onKitchenQueueChanged);
    if (m_services.syncNotices)
        connect(m_services.syncNotices, &cloud::SyncNotices::changed, this, &KitchenQueueScreen::refreshKitchenQueueSilently);
    if (m_services.dataFlowStatus) {
        connect(m_services.dataFlowStatus, &cloud::DataFlowStatus::changed, this,
            &KitchenQueueScreen::refreshKitchenQueueSilently);
    }
    redraw();
    reloadKitchenQueueScreen();
}

KitchenQueueScreen::~KitchenQueueScreen() { disposeKitchenQueueScreen(); }

// The flag makes a second call do nothing. It also stops the slots and the resumed coroutines that
// test it.
void KitchenQueueScreen::disposeKitchenQueueScreen()
{
    if (m_disposed)
        return;
    m_disposed = true;
    disconnect(m_services.kitchen, nullptr, this, nullptr);
    if (m_services.syncNotices)
        disconnect(m_services.syncNotices, nullptr, this, nullptr);
    if (m_services.dataFlowStatus)
        disconnect(m_services.dataFlowStatus, nullptr, this, nullptr);
}

// A silent reload leaves the current page up while it runs; otherwise the spinner replaces it.
// With m_loading set, onKitchenQueueChanged() ignores signals raised during the queue reload, so
// the items are not fetched twice.
QCoro::Task<> KitchenQueueScreen::reloadKitchenQueueScreen(bool silent)
{
    QPointer self(this);
    if (!silent) {
        m_loading = true;
        redraw();
    }
    auto reloading = m_services.kitchen->reloadKitchenQueue();
    co_await reloading;
    if (!self)
        co_return;
    auto loading = loadKitchenQueueItems();
    co_await loading;
    // When m_loading was set, the redraw inside loadKitchenQueueItems() still showed the spinner,
    // so clearing the flag and drawing again below is what brings up the tickets.
    if (!self || m_disposed)
        co_return;
    // A failed read has been logged; the last content stays instead of a spinner that never ends.
    m_loading = false;
    redraw();
}

QCoro::Task<> KitchenQueueScreen::loadKitchenQueueItems()
{
    QPointer self(this);
    auto loading = m_services.kitchen->loadKitchenItems();
    const std::optional<KitchenItemsByOrder> items = co_await loading;
    // self is tested first because reading m_disposed goes through the widget. No value means the
    // read failed and the old items stay; an empty map is a valid result and replaces them.
    if (!self || m_disposed || !items)
        co_return;
    m_items = *items;
    redraw();
}

void KitchenQueueScreen::onKitchenQueueChanged()
{
    if (!m_disposed && !m_loading)
        loadKitchenQueueItems();
}

void KitchenQueueScreen::refreshKitchenQueueSilently()
{
    if (!m_disposed)
        reloadKitchenQueueScreen(true);
}

// The order is taken by value so that the coroutine owns its copy while it waits, even if a redraw
// removes the card that was clicked. A permission function that is not set counts as a refusal.
// Nothing is redrawn here; the list follows through the change signal and reloads.
QCoro::Task<> KitchenQueueScreen::markQueueOrderReady(QVariantMap order)
{
    if (!m_services.canMarkKitchenReady || !m_services.canMarkKitchenReady() || !m_services.checkMarkRight)
        co_return;
    QPointer self(this);
    auto checking = m_services.checkMarkRight();
    if (!co_await checking || !self || m_disposed)
        co_return;
    auto marking = m_services.kitchen->markKitchenOrderReady(order);
    co_await marking;
}

void KitchenQueueScreen::redraw()
{
    // Asked again on each redraw, so a changed right shows up in the notice and the buttons at the
    // next one.
    const bool mayMark = m_services.canMarkKitchenReady && m_services.canMarkKitchenReady();
    m_readOnly->parentWidget()->setVisible(!mayMark);
    if (m_loading) {
        m_content->setCurrentWidget(m_loadingPage);
        return;
    }
    // Cleared before the empty check, so that old cards and the trailing stretch do not remain
    // when the last ticket goes.
    core::clearLayout(m_list);
    const QList<QVariantMap> tickets = m_services.kitchen->visibleKitchenTickets(m_items);
    if (tickets.isEmpty()) {
        m_content->setCurrentWidget(m_emptyPage);
        return;
    }
    for (const QVariantMap& order : tickets)
        m_list->addWidget(buildTicket(order, mayMark));
    // Takes up the spare height; without it a few cards would be spread over the whole viewport.
    m_list->addStretch(1);
    m_content->setCurrentWidget(m_listPage);
}

QWidget* KitchenQueueScreen::buildTicket(const QVariantMap& order, bool mayMark)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("kitchenQueueTicket"));
    // The selector names the card because QLabel is itself a QFrame, and a bare QFrame rule would
    // draw the border around each label too.
    card->setStyleSheet(QStringLiteral("QFrame#kitchenQueueTicket { background: white; border: 1px solid #E2E8F0; "
                                       "border-radius: 12px; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    QLabel* title = queueLabel(queueTicketTitle(order),
        QStringLiteral("color: #1A2332; font-size: 17px; font-weight: 700; border: none;"), card);
    title->setObjectName(QStringLiteral("kitchenQueueTicketTitle"));
    head->addWidget(title, 1);
    if (mayMark) {
        auto* ready = new core::KitButton(QStringLiteral("Hazır"), core::KitButtonStyle::filled(core::colors::success),
            core::KitIcon::named(QStringLiteral("check")), card);
        ready->setObjectName(QStringLiteral("kitchenQueueReady"));
        // The lambda copies the order, since the reference points into a list that ends with
        // redraw().
        connect(ready, &QAbstractButton::clicked, this, [this, order] { markQueueOrderReady(order); });
        head->addWidget(ready);
    }
    column->addLayout(head);

    const QString note = order.value(QStringLiteral("note")).toString();
    if (!note.isEmpty()) {
        QLabel* noteLabel = queueLabel(note, QStringLiteral("color: #78909C; font-size: 12px; border: none;"), card);
        noteLabel->setObjectName(QStringLiteral("kitchenQueueNote"));
        noteLabel->setWordWrap(true);
        column->addWidget(noteLabel);
    }

    const qint64 orderId = core::parseIntLoose(order.value(QStringLiteral("id")));
    // An order id with no entry yields an empty list, so the card then has a title and no lines.
    for (const QVariantMap& item : m_items.value(orderId)) {
        auto* row = new QHBoxLayout;
        // Items that are no longer open stay on the card, greyed and struck through, so the order
        // can be read whole. Quantity 2 of "Ayran" reads "2× Ayran".
        const bool open = isOpenKitchenItem(item);
        QLabel* text = queueLabel(item.value(QStringLiteral("quantity")).toString() + QStringLiteral("× ")
                + item.value(QStringLiteral("product_name")).toString(),
            open ? QStringLiteral("color: #263238; font-size: 15px; border: none;")
                 : QStringLiteral("color: #90A4AE; font-size: 15px; text-decoration: line-through; border: none;"),
            card);
        text->setObjectName(QStringLiteral("kitchenQueueLine"));
        text->setProperty("prepared", !open);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        QLabel* station = queueLabel(kitchenStationLabel(item.value(QStringLiteral("kitchen_station"))),
            QStringLiteral("color: #90A4AE; font-size: 12px; border: none;"), card);
        station->setObjectName(QStringLiteral("kitchenQueueLineStation"));
        row->addWidget(station);
        column->addLayout(row);
    }
    return card;
}

} // namespace tarvo::restaurant::ui
