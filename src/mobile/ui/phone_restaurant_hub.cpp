/*
 * Decides which restaurant views a user may open and shows them as a grid of tiles, or embeds the
 * waiter shell for a user who may only work as a waiter. RestaurantHubRules turns the rights and
 * the operation mode into an ordered list of titles. The hub computes that list when it is built
 * and whenever it is shown, and redraws the grid if it differs. The titles also act as keys: they
 * select the icon and, on a tap, the factory whose page is pushed on the navigator.
 */
#include "mobile/ui/phone_restaurant_hub.h"

#include "auth/permissions.h"
#include "auth/right_keys.h"
#include "core/kit_colors.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/summary_blocks.h"
#include "mobile/ui/mobile_navigator.h"
#include "mobile/ui/phone_widgets.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tarvo::mobile::ui {

namespace {

// These titles are compared as identifiers as well as displayed. A new tile needs its title added
// in hubTiles(), in openTile() and, unless the default icon suits it, in tileIcon().
const QString kKitchen = QStringLiteral("Mutfak");
const QString kQrMenu = QStringLiteral("QR Menü");
const QString kTables = QStringLiteral("Masalar");
const QString kApprovals = QStringLiteral("Sipariş Onay");
const QString kWaiterPanel = QStringLiteral("Garson Paneli");

QString tileIcon(const QString& title)
{
    if (title == kKitchen)
        return QStringLiteral("kitchen");
    if (title == kQrMenu)
        return QStringLiteral("qr_code");
    if (title == kTables)
        return QStringLiteral("table");
    if (title == kApprovals)
        return QStringLiteral("notifications");
    // The waiter panel has no branch of its own and gets its icon here.
    return QStringLiteral("phone");
}

// A titled phone page holding another view, without actions.
QWidget* titledPage(const QString& title, QWidget* body, QWidget* parent)
{
    core::MobilePageScaffold::Fields fields;
    fields.title = title;
    fields.body = body;
    return new core::MobilePageScaffold(fields, parent);
}

} // namespace

// A user limited to waiter work is turned away even when holding a right of the module; an
// administrator passes before that test.
bool RestaurantHubRules::canSeeRestaurantHub(const QVariantMap& user) const
{
    if (!restaurantMode || !checks)
        return false;
    return auth::isAdmin(user) || (!checks->isWaiterOnlyUser(user) && checks->hasAnyModulePermission(user, auth::kRestaurantModule));
}

bool RestaurantHubRules::canSeeKitchenQueue(const QVariantMap& user) const
{
    if (!restaurantMode || !checks)
        return false;
    return auth::isAdmin(user) || checks->canUseWaiterModule(user)
        || checks->hasPermission(user, auth::kRestaurantModule, auth::kApproveOrdersRight);
}

// Whoever passes canSeeRestaurantHub() passes here too, and waiters are added to them.
bool RestaurantHubRules::canSeeQrMenuStatus(const QVariantMap& user) const
{
    if (!restaurantMode || !checks)
        return false;
    return auth::isAdmin(user) || canSeeRestaurantHub(user) || checks->canUseWaiterModule(user);
}

// The order of the tests is the order on screen. In restaurant mode, a user of the waiter module
// without the approval right gets "Mutfak", "QR Menü", "Masalar" and "Garson Paneli".
QStringList RestaurantHubRules::hubTiles(const QVariantMap& user) const
{
    QStringList tiles;
    if (canSeeKitchenQueue(user))
        tiles.append(kKitchen);
    if (canSeeQrMenuStatus(user))
        tiles.append(kQrMenu);
    const bool waiter = checks && checks->canUseWaiterModule(user);
    if (waiter)
        tiles.append(kTables);
    // waiter is true only when checks is set, which is why checks can be used here without another
    // null test.
    if (waiter && checks->canApproveRestaurantOrders(user))
        tiles.append(kApprovals);
    if (waiter)
        tiles.append(kWaiterPanel);
    return tiles;
}

MobileRestaurantHub::MobileRestaurantHub(MobileRestaurantHubServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("mobileRestaurantHub"));
    auto* column = core::makeColumn(this);
    // The early return leaves m_grid, m_refusal and m_scaffold null. showEvent() and openTile()
    // therefore test m_shell before anything that needs the grid. Without a waiterShell factory
    // such a user gets the tile view.
    if (m_services.checks && m_services.checks->isWaiterOnlyUser(m_user) && m_services.waiterShell) {
        m_shell = m_services.waiterShell(m_user, this);
        column->addWidget(m_shell);
        return;
    }
    auto* body = new QWidget;
    auto* bodyColumn = core::makeColumn(body, 12);
    bodyColumn->setContentsMargins(16, 16, 16, 16);
    m_grid = new MenuTileGrid(2, 12, 1.1, body);
    bodyColumn->addWidget(m_grid);
    QLabel* refusal = core::makePlainLabel(
        QStringLiteral("Restoran modülüne erişim yetkiniz yok veya işletme restoran modunda değil."), 15, 500, core::colors::slateText, body);
    refusal->setObjectName(QStringLiteral("restaurantHubRefusal"));
    refusal->setAlignment(Qt::AlignCenter);
    refusal->setWordWrap(true);
    m_refusal = refusal;
    bodyColumn->addWidget(m_refusal, 1);
    bodyColumn->addStretch(1);
    m_scaffold = titledPage(QStringLiteral("Restoran"), body, this);
    column->addWidget(m_scaffold);
    rebuild();
}

// Built anew for each call so that the mode is current. A missing mode function counts as not
// being in restaurant mode.
RestaurantHubRules MobileRestaurantHub::rules() const
{
    return RestaurantHubRules { m_services.checks, m_services.restaurantMode && m_services.restaurantMode() };
}

void MobileRestaurantHub::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shell)
        rebuild();
}

void MobileRestaurantHub::rebuild()
{
    const QStringList titles = rules().hubTiles(m_user);
    // Unchanged titles keep the existing tiles. The second condition matters on the first call for
    // a user without rights: both lists are empty and equal, yet the code below must still run to
    // show the refusal and hide the grid.
    if (titles == m_tiles && !m_grid->tiles().isEmpty())
        return;
    m_tiles = titles;
    QList<QWidget*> tiles;
    QPointer<MobileRestaurantHub> self(this);
    for (const QString& title : titles) {
        auto* tile = new core::HomeMenuTile(title, core::KitIcon::named(tileIcon(title)), [self, title] {
            if (self)
                self->openTile(title);
        });
        tile->setAccessibleName(title);
        tiles.append(tile);
    }
    m_grid->setTiles(tiles);
    // Exactly one of the grid and the refusal is made visible.
    m_grid->setVisible(!tiles.isEmpty());
    m_refusal->setVisible(tiles.isEmpty());
}

bool MobileRestaurantHub::openTile(const QString& title)
{
    // Titles are checked against the last drawn list, so a view that was not offered cannot be
    // opened by name.
    if (m_shell || !m_tiles.contains(title))
        return false;
    // The navigator is looked up before any page is created, since the pages are made without a
    // parent and need push() to take them.
    MobileNavigator* navigator = MobileNavigator::of(this);
    if (!navigator)
        return false;
    QWidget* page = nullptr;
    if (title == kKitchen && m_services.kitchenQueue)
        page = m_services.kitchenQueue(m_user, nullptr);
    else if (title == kQrMenu && m_services.qrMenuStatus)
        page = m_services.qrMenuStatus(nullptr);
    else if (title == kTables && m_services.waiterTables)
        page = titledPage(kTables, m_services.waiterTables(m_user, nullptr), nullptr);
    else if (title == kApprovals && m_services.waiterApprovals)
        page = titledPage(kApprovals, m_services.waiterApprovals(m_user, nullptr), nullptr);
    else if (title == kWaiterPanel && m_services.waiterShell)
        page = m_services.waiterShell(m_user, nullptr);
    // The tile was shown but its factory is unset or returned nothing.
    if (!page)
        return false;
    navigator->push(page);
    return true;
}

} // namespace tarvo::mobile::ui
