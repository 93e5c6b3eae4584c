/*
 * Shows a waiter's assigned tables as cards and runs what can be done on them: reviewing a waiting
 * order, opening the table's menu, acknowledging a call. Service signals and the pull gesture lead
 * to reloadWaiterHome, which gathers tables, calls and submitted orders over several awaits and
 * then hands m_tables and m_ordersByTable to redraw in one go. Pending calls are not copied into
 * the screen; cards and taps ask the notifier for them. The actions never edit the cached lists:
 * they await their service or page and then ask for a reload, so cards change only through freshly
 * read data.
 */
#include "restaurant/ui/waiter_screens.h"

#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/decorated_box.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/theme_apply.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_assignment_service.h"
#include "restaurant/table_order_service.h"
#include "restaurant/waiter_calls.h"
#include "restaurant/ui/waiter_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

namespace {

// Fixed, unlike the other accents, which come from the page's WaiterLook: a called table is the
// same orange under every palette.
const QColor kCallOrange { 0xEF, 0x6C, 0x00 };

} // namespace

// The user argument is moved into m_user, so the id is read from the member. That works only while
// m_user is declared before m_userId in the class, because members are initialised in declaration
// order.
WaiterTablesScreen::WaiterTablesScreen(WaiterScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
    , m_userId(core::parseIntLoose(m_user.value(QStringLiteral("id"))))
    , m_reload([this](bool silent) { return reloadWaiterHome(silent); })
{
    setObjectName(QStringLiteral("waiterTablesScreen"));
    auto* column = core::makeColumn(this);
    m_content = new QStackedWidget(this);
    column->addWidget(m_content);
    // Added first, so the spinner is page 0 and the list below is page 1; redraw() switches
    // between them by these numbers.
    m_content->addWidget(core::centredSpinner(m_content));
    // Also sets m_list, the layout redraw() fills, so it has to run before the first redraw().
    QScrollArea* scroll = scrollingList(m_content, QStringLiteral("waiterTablesList"), m_list);
    new core::PullToRefresh(scroll, [this] { reload(false); });
    m_content->addWidget(scroll);

    const auto changed = [this] { onServiceChanged(); };
    m_hooks.follow(m_services.restaurant.assignments, &TableAssignmentService::changed, changed, core::ScreenHooks::Check::always);
    m_hooks.follow(m_services.restaurant.tableOrders, &TableOrderService::changed, changed, core::ScreenHooks::Check::always);
    m_hooks.follow(m_services.waiterCalls, &WaiterCallNotifier::changed, changed, core::ScreenHooks::Check::always);
    if (m_services.restaurant.qrMenu)
        m_hooks.follow(m_services.restaurant.qrMenu, &QrMenuSettings::tablesChanged, changed, core::ScreenHooks::Check::always);
    // The cards wear the colours of the page: a new palette on the waiter shell redraws them.
    core::followPageTheme(this, [this] { redraw(); });
    redraw();
    reload(false);
}

// Changes seen while hidden collapse into one flag: five signals on a hidden tab cost a single
// reload when it is shown.
void WaiterTablesScreen::onServiceChanged()
{
    // A tab out of sight catches up when it is shown again.
    if (isVisible())
        m_reload.requestFromNotification();
    else
        m_stale = true;
}

// Reloads only if something changed while the screen was hidden, so merely switching tabs costs
// nothing. The reload is silent: the old cards stay up instead of the spinner until the new data
// is in.
void WaiterTablesScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_stale) {
        m_stale = false;
        reload(true);
    }
}

// Collects everything in locals and touches the members only at the end, so a run that stops early
// leaves the previous tables and orders in place. Each co_await may outlast the screen, hence the
// check after every one of them before any member is used again.
QCoro::Task<> WaiterTablesScreen::reloadWaiterHome(bool silent)
{
    if (!m_hooks.isOpen())
        co_return;
    // Lives in the coroutine's own frame, not in the screen, so it can still be tested after the
    // widget has been deleted.
    QPointer self(this);
    if (!silent) {
        m_loading = true;
        redraw();
    }
    QList<RestaurantTable> tables;
    // Without both services the table list stays empty and the screen shows its empty notice.
    if (m_services.restaurant.assignments && m_services.restaurant.qrMenu) {
        auto assigned = m_services.restaurant.assignments->tablesAssignedToWaiter(m_userId);
        const QStringList ids = co_await assigned;
        if (!self || !m_hooks.isOpen())
            co_return;
        auto loading = m_services.restaurant.qrMenu->loadTables();
        const std::optional<QList<RestaurantTable>> stored = co_await loading;
        if (!self || !m_hooks.isOpen())
            co_return;
        // Cards follow the order of the stored tables, not of the assignment: stored A, B, C with
        // assigned ids C, A gives A, C. An assigned id with no stored table is dropped, and a load
        // that yields no list counts as an empty one.
        for (const RestaurantTable& table : stored.value_or(QList<RestaurantTable>()))
            if (ids.contains(table.id))
                tables.append(table);
    }
    if (m_services.waiterCalls) {
        // The notifier's changed signal leads back to m_reload through onServiceChanged(), so the
        // guard is held across the whole await, to the end of this block.
        core::CoalescedReload::OwnRefresh own(m_reload);
        // Nothing is kept from this call; tableCard() and tapTable() read the refreshed calls from
        // the notifier itself.
        auto calls = m_services.waiterCalls->reloadWaiterCalls();
        co_await calls;
        if (!self || !m_hooks.isOpen())
            co_return;
    }
    // Keyed by the table id as text, to match RestaurantTable::id. Orders with table_id 5, "5" and
    // null give one group "5" with two orders; the null one belongs to no card and is left out.
    // Within a group the service's order is kept, which decides the order approveTable() opens.
    QHash<QString, QList<QVariantMap>> grouped;
    if (m_services.restaurant.tableOrders) {
        auto listing = m_services.restaurant.tableOrders->listSubmittedOrdersForWaiter(m_userId);
        const QList<QVariantMap> orders = co_await listing;
        if (!self || !m_hooks.isOpen())
            co_return;
        for (const QVariantMap& order : orders) {
            const QVariant tableId = order.value(QStringLiteral("table_id"));
            if (!tableId.isNull() && !tableId.toString().isEmpty())
                grouped[tableId.toString()].append(order);
        }
    }
    // No await stands between these assignments and redraw(), so cards are never built from new
    // tables with old orders.
    m_tables = tables;
    m_ordersByTable = grouped;
    m_loading = false;
    redraw();
}

// Rebuilds the list from the members without fetching anything, which is why a change of theme can
// call it directly.
void WaiterTablesScreen::redraw()
{
    // While loading, the list is left untouched behind the spinner; the redraw at the end of the
    // load rebuilds it with the colours of that moment.
    if (m_loading) {
        m_content->setCurrentIndex(0);
        return;
    }
    core::clearLayout(m_list);
    const WaiterLook look = waiterLookOf(this);
    if (m_tables.isEmpty()) {
        m_list->addWidget(waiterEmptyState(QStringLiteral("Size atanmış masa yok"),
            QStringLiteral("Ana kasada Restoran → Garson Atamaları bölümünden masalarınızı tanımlayın. Masalar birkaç saniye "
                           "içinde senkronize olur; olmazsa Profil → Ana Kasadan Güncelle."),
            QStringLiteral("waiterTablesEmpty"), look));
    }
    for (const RestaurantTable& table : m_tables)
        m_list->addWidget(tableCard(table, look));
    // Takes up the spare height, so a few cards stay at the top instead of spreading over the
    // page.
    m_list->addStretch(1);
    m_content->setCurrentIndex(1);
}

// A call outranks waiting orders in what the card shows, while orders outrank the call in what it
// does. With a call and two orders the card is orange and announces the call, a tap goes to the
// order review, and the button for acknowledging the call is absent.
QWidget* WaiterTablesScreen::tableCard(const RestaurantTable& table, const WaiterLook& look)
{
    const QList<QVariantMap> orders = m_ordersByTable.value(table.id);
    const bool call = m_services.waiterCalls && m_services.waiterCalls->hasPendingCall(table.id);
    const bool waiting = !orders.isEmpty();
    // An unset permission callback counts as a refusal, here and in the actions.
    const bool mayApprove = m_services.canApprove && m_services.canApprove(m_user);
    const bool mayAdd = m_services.canAddTableOrders && m_services.canAddTableOrders(m_user);
    const QColor accent = call ? kCallOrange : waiting ? look.approval : look.primary;

    core::BoxDecoration decoration = core::cardDecoration();
    decoration.fill = look.card;
    decoration.radius = 14;
    decoration.borderColor = call || waiting ? accent : look.cardBorder;
    decoration.borderWidth = call || waiting ? 2 : 1;
    auto* card = new core::DecoratedBox(decoration);
    card->setObjectName(QStringLiteral("waiterTableCard"));
    card->setProperty("tableId", table.id);
    // The same conditions under which tapTable() has something to do; a card without any of them
    // gets neither a tap handler nor the hand cursor.
    if (waiting || call || mayAdd) {
        QPointer self(this);
        // The table is captured by value because the reference points into m_tables, which the
        // next reload replaces.
        card->setOnTap([self, table] {
            if (self)
                self->tapTable(table);
        });
        card->setCursor(Qt::PointingHandCursor);
    }
    auto* column = core::makeColumn(card, 10);
    column->setContentsMargins(14, 12, 14, 12);
    auto* head = core::makeRow(12);
    head->addWidget(core::makeIconBox(core::KitIcon::named(call ? QStringLiteral("notifications") : QStringLiteral("table")), 22,
        accent, core::colors::withOpacity(accent, 0.12), 10, 8, card));
    auto* text = core::makeColumn(2);
    QLabel* name = core::makePlainLabel(table.name, 16, 700, look.heading, card);
    name->setObjectName(QStringLiteral("waiterTableName"));
    name->setWordWrap(true);
    text->addWidget(name);
    // For example, three orders and no call read "3 sipariş onay bekliyor — dokunun".
    const QString status = call ? QStringLiteral("Garson çağrısı — dokunun")
        : !waiting              ? QStringLiteral("Sipariş yok")
                                : QString::number(orders.size()) + QStringLiteral(" sipariş onay bekliyor — dokunun");
    QLabel* statusLabel = core::makePlainLabel(status, 13, 500, call || waiting ? accent : look.muted, card);
    statusLabel->setObjectName(QStringLiteral("waiterTableStatus"));
    statusLabel->setWordWrap(true);
    text->addWidget(statusLabel);
    if (call) {
        // A call without a message gives an empty string here, and the extra line is then left
        // out.
        const QString message = m_services.waiterCalls->calls().value(table.id).toObject().value(QStringLiteral("message")).toString();
        if (!message.isEmpty()) {
            QLabel* said = core::makePlainLabel(message, 13, 400, look.text, card);
            said->setObjectName(QStringLiteral("waiterCallMessage"));
            said->setWordWrap(true);
            text->addWidget(said);
        }
    }
    head->addLayout(text, 1);
    if (waiting || call)
        head->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("chevron_right")), 20, look.icon, card));
    column->addLayout(head);

    QList<core::KitButton*> buttons;
    QPointer self(this);
    // Hidden without the permission, yet approveTable() checks it again, since a tap on the card
    // gets there without this button.
    if (waiting && mayApprove) {
        auto* approve = new core::KitButton(QStringLiteral("Onayla"), core::KitButtonStyle::filled(look.approval, look.card),
            core::KitIcon::named(QStringLiteral("check_circle")), card);
        approve->setObjectName(QStringLiteral("waiterApprove"));
        connect(approve, &QAbstractButton::clicked, this, [self, table] {
            if (self)
                self->approveTable(table);
        });
        buttons.append(approve);
    }
    if (mayAdd) {
        core::KitButtonStyle outlined = core::KitButtonStyle::outlined(look.primary, look.primary);
        outlined.background = look.card;
        // Beside the approve action the menu is outlined with a short caption; with no orders
        // waiting it becomes the filled main button.
        auto* menu = waiting ? new core::KitButton(QStringLiteral("Menü"), outlined, core::KitIcon::named(QStringLiteral("restaurant_menu")), card)
                             : new core::KitButton(QStringLiteral("Masa Menüsü"), core::KitButtonStyle::filled(look.primary, look.onPrimary),
                                   core::KitIcon::named(QStringLiteral("restaurant_menu")), card);
        menu->setObjectName(QStringLiteral("waiterMenu"));
        connect(menu, &QAbstractButton::clicked, this, [self, table] {
            if (self)
                self->openTableMenu(table);
        });
        buttons.append(menu);
    }
    if (call && !waiting) {
        auto* seen = new core::KitButton(QStringLiteral("Çağrıyı gördüm"), core::KitButtonStyle::filled(kCallOrange),
            core::KitIcon::named(QStringLiteral("check")), card);
        seen->setObjectName(QStringLiteral("waiterCallSeen"));
        connect(seen, &QAbstractButton::clicked, this, [self, table] {
            if (self)
                self->acknowledgeCall(table);
        });
        buttons.append(seen);
    }
    if (!buttons.isEmpty()) {
        // Side by side while their captions fit, one under the other on a narrow phone.
        auto* strip = new QWidget(card);
        strip->setObjectName(QStringLiteral("waiterTableActions"));
        auto* row = new core::FlowLayout(strip, 8, 8);
        row->setEqualWidths(true);
        for (core::KitButton* button : buttons) {
            button->setMinimumHeight(40);
            row->addWidget(button);
        }
        column->addWidget(strip);
    }
    return card;
}

// Looks at the state at the moment of the tap, not at what the card was drawn with. If a call has
// gone in the meantime, the tap falls through to the menu, or does nothing without that
// permission.
void WaiterTablesScreen::tapTable(const RestaurantTable& table)
{
    const bool waiting = !m_ordersByTable.value(table.id).isEmpty();
    const bool call = m_services.waiterCalls && m_services.waiterCalls->hasPendingCall(table.id);
    if (waiting)
        approveTable(table);
    else if (call)
        acknowledgeCall(table);
    else if (m_services.canAddTableOrders && m_services.canAddTableOrders(m_user))
        openTableMenu(table);
}

// The table is taken by value, so the coroutine frame owns it while suspended, whatever happens to
// the card or m_tables. The same holds for the two actions below.
QCoro::Task<> WaiterTablesScreen::approveTable(RestaurantTable table)
{
    if (!m_services.canApprove || !m_services.canApprove(m_user)) {
        showPageMessage(this, QStringLiteral("Sipariş onay yetkiniz yok. Yöneticinize başvurun."), core::colors::error);
        co_return;
    }
    const QList<QVariantMap> orders = m_ordersByTable.value(table.id);
    if (orders.isEmpty() || !m_services.restaurant.openOrderReview)
        co_return;
    QPointer self(this);
    // Opens one order at a time: with three waiting, the first listed is reviewed and the others
    // are reached by tapping again.
    auto reviewing = m_services.restaurant.openOrderReview(this, m_user, orders.first());
    co_await reviewing;
    // The review's outcome is not passed back here, so the list is reloaded however it ended.
    if (self)
        reload(false);
}

QCoro::Task<> WaiterTablesScreen::openTableMenu(RestaurantTable table)
{
    if (!m_services.canAddTableOrders || !m_services.canAddTableOrders(m_user)) {
        showPageMessage(this, QStringLiteral("Masa siparişi ekleme yetkiniz yok."), core::colors::error);
        co_return;
    }
    QPointer self(this);
    auto* page = new WaiterTableMenuScreen(m_services, m_user, table);
    auto opening = openRestaurantPage(this, page);
    // Closing the menu without sending leaves the cards as they are; only a sent order triggers a
    // reload.
    const bool sent = co_await opening;
    if (self && sent)
        reload(false);
}

QCoro::Task<> WaiterTablesScreen::acknowledgeCall(RestaurantTable table)
{
    if (!m_services.waiterCalls)
        co_return;
    QPointer self(this);
    {
        // Covers the changed signal this removal may raise. The inner braces end the guard before
        // the reload below is requested.
        core::CoalescedReload::OwnRefresh own(m_reload);
        auto removing = m_services.waiterCalls->removePendingWaiterCall(table.id);
        co_await removing;
    }
    if (self)
        reload(true);
}

} // namespace tarvo::restaurant::ui
