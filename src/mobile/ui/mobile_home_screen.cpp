/*
 * Builds the phone's home page and keeps it current. The constructor lays out the header, the card
 * host and the tile grid once, follows the change signals of the services it was given, and then
 * fills the page. Figures take one path: loadTodayFigures() stores them in m_figures, and
 * rebuildHeader() makes a new revenue card and sets the notice badge from there. A pairing change
 * redraws header and menu, while sync notices and data flow changes start a new load.
 * m_loadGeneration lets only the newest load write its result. Pages are opened through the
 * nearest MobileNavigator above the screen.
 */
#include "mobile/ui/mobile_home_screen.h"

#include "auth/section_access.h"
#include "cloud/business_sync_settings.h"
#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "core/kit_colors.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"
#include "mobile/ui/mobile_navigator.h"
#include "mobile/ui/phone_widgets.h"
#include "restaurant/table_order_service.h"

#include <QCoroFuture>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>

namespace tarvo::mobile::ui {

namespace {

constexpr int kCompactBelow = 380;
const QColor kHeaderFrom(0x15, 0x65, 0xC0);
const QColor kHeaderTo(0x00, 0xAC, 0xC1);
const QColor kHomeBackground(0xF4, 0xF6, 0xF9);

// The gradient block with the curved lower edge.
class HomeHeader final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal w = width();
        const qreal h = height();
        QPainterPath path;
        path.moveTo(0, 0);
        path.lineTo(w, 0);
        // The sides end 26 px above the bottom and the control point lies 18 px below it. The
        // curve's middle is halfway between the two: h - 26 + 22 = h - 4, so the lowest point
        // stays inside the widget.
        path.lineTo(w, h - 26);
        path.quadTo(w / 2, h + 18, 0, h - 26);
        path.closeSubpath();
        QLinearGradient gradient(0, 0, w, h);
        gradient.setColorAt(0, kHeaderFrom);
        gradient.setColorAt(1, kHeaderTo);
        painter.fillPath(path, gradient);
    }
};

} // namespace

// Both parameters are moved into members before the body runs, so the body reads m_services and
// m_user, not the parameters.
MobileHomeScreen::MobileHomeScreen(MobileHomeServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("mobileHomeScreen"));
    core::markAsPage(this);
    // Kept in a local because the scroll area's body is given the same palette further down.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kHomeBackground);
    setPalette(palette);
    setAutoFillBackground(true);

    auto* column = core::makeColumn(this);
    m_header = new HomeHeader(this);
    // Heights follow the width: the labels wrap and the card's rows stack on a narrow phone.
    QSizePolicy growing(QSizePolicy::Preferred, QSizePolicy::Minimum);
    growing.setHeightForWidth(true);
    m_header->setSizePolicy(growing);
    column->addWidget(m_header);
    auto* headerColumn = core::makeColumn(m_header, 4);
    // The bottom margin of 30 keeps the content above the curved edge, whose sides end 26 px from
    // the bottom.
    headerColumn->setContentsMargins(12, 8, 12, 30);

    auto* buttons = core::makeRow(6);
    m_person = new BadgeIconButton(core::KitIcon::named(QStringLiteral("person")), QStringLiteral("Profil"), Qt::white, m_header);
    connect(m_person, &QAbstractButton::clicked, this, [this] {
        if (auto item = mobileMenuItem(QStringLiteral("profile")))
            openModuleScreen(*item);
    });
    buttons->addWidget(m_person);
    buttons->addStretch(1);
    auto* bell = new BadgeIconButton(core::KitIcon::named(QStringLiteral("notifications")), QStringLiteral("Bildirimler"), Qt::white, m_header);
    m_bell = bell;
    connect(m_bell, &QAbstractButton::clicked, this, &MobileHomeScreen::openNotices);
    buttons->addWidget(m_bell);
    // Decided once, when the page is built. For a user without the waiter module the button is not
    // made and m_restaurant stays null, so restaurantButton() can return null.
    if (m_services.rules.checks && m_services.rules.checks->canUseWaiterModule(m_user)) {
        auto* restaurant = new BadgeIconButton(core::KitIcon::named(QStringLiteral("restaurant_menu")), QStringLiteral("Restoran"), Qt::white, m_header);
        m_restaurant = restaurant;
        connect(m_restaurant, &QAbstractButton::clicked, this, [this] {
            if (auto item = mobileMenuItem(QStringLiteral("restaurant")))
                openModuleScreen(*item);
        });
        buttons->addWidget(m_restaurant);
        if (restaurant::TableOrderService* orders = m_services.tableOrders) {
            const auto showCount = [restaurant, orders] { restaurant->setBadge(orders->submittedCount()); };
            // Called once by hand because following the signal reports only later changes; the
            // badge would otherwise stay unset until the first one.
            showCount();
            m_hooks.follow(orders, &restaurant::TableOrderService::changed, showCount, core::ScreenHooks::Check::always);
        }
    }
    m_logout = new BadgeIconButton(core::KitIcon::named(QStringLiteral("logout")), QStringLiteral("Çıkış Yap"), Qt::white, m_header);
    connect(m_logout, &QAbstractButton::clicked, this, &MobileHomeScreen::logout);
    buttons->addWidget(m_logout);
    headerColumn->addLayout(buttons);

    m_title = core::makeLabel(QString(), 20, 700, Qt::white, 1, m_header);
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setObjectName(QStringLiteral("homeTitle"));
    headerColumn->addWidget(m_title);
    auto* roleRow = core::makeRow(8);
    roleRow->addStretch(1);
    m_role = core::makeLabel(auth::roleLabel(m_user, *m_services.rules.checks), 13, 500,
        core::colors::withOpacity(Qt::white, 0.9), 1, m_header);
    roleRow->addWidget(m_role, 0, Qt::AlignVCenter);
    // The chip needs an administrator and a factory, and the factory may still return null, so
    // m_chip can stay null.
    if (auth::isAdmin(m_user) && m_services.pairedChip) {
        m_chip = m_services.pairedChip(m_user, m_header);
        if (m_chip)
            roleRow->addWidget(m_chip, 0, Qt::AlignVCenter);
    }
    roleRow->addStretch(1);
    headerColumn->addLayout(roleRow);
    // Takes up the height the header has beyond its content, which keeps the card at the bottom
    // edge.
    headerColumn->addStretch(1);
    // A lasting place for the card: rebuildHeader() deletes and remakes the card, and the new one
    // lands here without disturbing the rest of the header.
    m_cardHost = new QWidget(m_header);
    m_cardHost->setSizePolicy(growing);
    core::makeColumn(m_cardHost);
    headerColumn->addWidget(m_cardHost);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setPalette(palette);
    body->setAutoFillBackground(true);
    auto* bodyColumn = core::makeColumn(body);
    bodyColumn->setContentsMargins(16, 12, 16, 24);
    m_grid = new MenuTileGrid(3, 12, 0.9, body);
    bodyColumn->addWidget(m_grid);
    m_empty = core::makeLabel(QStringLiteral("Erişim yetkiniz olan menü öğesi yok."), 14, 500, core::colors::slateText, 0, body);
    m_empty->setObjectName(QStringLiteral("homeEmptyMenu"));
    static_cast<core::KitLabel*>(m_empty)->setAlignment(Qt::AlignHCenter);
    bodyColumn->addWidget(m_empty);
    bodyColumn->addStretch(1);
    m_scroll->setWidget(body);
    column->addWidget(m_scroll, 1);

    // Pairing decides both the title and which tiles are locked, so the two are rebuilt together.
    if (m_services.pairing)
        m_hooks.follow(m_services.pairing, &cloud::BusinessSyncSettings::changed, [this] {
            rebuildHeader();
            rebuildMenu();
        }, core::ScreenHooks::Check::always);
    if (m_services.syncNotices)
        m_hooks.follow(m_services.syncNotices, &cloud::SyncNotices::changed, [this] { onSyncNotices(); });
    // Also under a module page: data brought there (the profile's refresh) shows on the way back.
    if (m_services.dataFlow)
        m_hooks.follow(m_services.dataFlow, &cloud::DataFlowStatus::changed, [this] { loadTodayFigures(); },
            core::ScreenHooks::Check::always);
    // A user map without an id gives 0 here, and then no poll is started. The stop function is
    // registered with the hooks only after a start.
    const qint64 id = m_user.value(QStringLiteral("id")).toLongLong();
    if (m_services.rules.checks && m_services.rules.checks->canUseWaiterModule(m_user) && id > 0 && m_services.startWaiterPoll) {
        m_services.startWaiterPoll(id);
        if (m_services.stopWaiterPoll)
            m_hooks.addPoller(m_services.stopWaiterPoll);
    }

    // m_loading is still true, so this first card is drawn in its loading state. The load comes
    // last because it ends in another rebuildHeader(), which needs the finished layout.
    rebuildHeader();
    rebuildMenu();
    loadTodayFigures();
}

MobileHomeScreen::~MobileHomeScreen() = default;

// The limit is exclusive: a width of 379 is compact and 380 is not. A width of 0 counts as not
// compact.
bool MobileHomeScreen::isCompact() const { return width() > 0 && width() < kCompactBelow; }

SalePairing MobileHomeScreen::salePairing() const
{
    if (!m_services.pairing)
        return {};
    return { m_services.pairing->paired(), m_services.pairing->isPairedMobileDevice() };
}

QList<QWidget*> MobileHomeScreen::tiles() const { return m_grid->tiles(); }

// Matches the accessible name that rebuildMenu() sets, so the label must be exactly the menu
// item's; the first match wins, and no match gives null.
QWidget* MobileHomeScreen::tile(const QString& label) const
{
    for (QWidget* tile : m_grid->tiles()) {
        if (tile->accessibleName() == label)
            return tile;
    }
    return nullptr;
}

// Makes a fresh set of tiles from the current rights and pairing. The lock on a tile shows the
// state at this moment; openModuleScreen() tests it again on the tap.
void MobileHomeScreen::rebuildMenu()
{
    const QList<MobileMenuItem> items = visibleMenu();
    const SalePairing pairing = salePairing();
    QList<QWidget*> tiles;
    QPointer<MobileHomeScreen> self(this);
    for (const MobileMenuItem& item : items) {
        const bool locked = isMenuItemLocked(pairing, item);
        auto* tile = new core::HomeMenuTile(item.label,
            core::KitIcon::named(locked ? QStringLiteral("lock") : item.icon),
            [self, item] {
                if (self)
                    self->openModuleScreen(item);
            },
            locked);
        tile->setAccessibleName(item.label);
        tile->setProperty("locked", locked);
        tiles.append(tile);
    }
    m_grid->setTiles(tiles);
    // The grid and the empty note swap places: exactly one of them is set visible.
    m_grid->setVisible(!tiles.isEmpty());
    m_empty->setVisible(tiles.isEmpty());
}

void MobileHomeScreen::rebuildHeader()
{
    // The company name is asked for only while paired. Without one, or with one made of blanks,
    // the title falls back to the user's display name.
    const std::optional<QString> company = m_services.pairing && m_services.pairing->paired()
        ? m_services.pairing->companyName()
        : std::nullopt;
    m_title->setText(company && !company->trimmed().isEmpty() ? *company : core::userDisplayName(m_user));
    static_cast<BadgeIconButton*>(m_bell)->setBadge(m_figures.noticeCount);
    // The card gets its values through its constructor, so new values mean a new card. Deleting it
    // also takes it out of the host's layout; on the first call the pointer is null and the delete
    // does nothing.
    delete m_card;
    core::TodayRevenueCard::Fields fields;
    fields.loading = m_loading;
    fields.revenue = m_figures.revenue;
    fields.receiptCount = int(m_figures.receiptCount);
    fields.cashTotal = m_figures.cashTotal;
    fields.cardTotal = m_figures.cardTotal;
    fields.compact = isCompact();
    m_card = new core::TodayRevenueCard(fields, m_cardHost);
    QSizePolicy cardPolicy = m_card->sizePolicy();
    cardPolicy.setHeightForWidth(true);
    m_card->setSizePolicy(cardPolicy);
    m_cardHost->layout()->addWidget(m_card);
    // Remembers which form the card was built in, for resizeEvent() to compare with.
    m_lastCompact = fields.compact;
    placeHeader();
}

void MobileHomeScreen::placeHeader()
{
    // 720 stands in while the screen has no height. For a wide screen, a height of 900 gives 247
    // (247.5 cut off), while 700 gives 192, which is raised to the lower limit of 218.
    const int h = height() > 0 ? height() : 720;
    const bool compact = isCompact();
    const int headerHeight = compact ? qBound(198, int(h * 0.245), 252) : qBound(218, int(h * 0.275), 288);
    // The rule is the least height; the header grows by what its card and lines need beyond it.
    m_header->setMinimumHeight(headerHeight);
    m_header->updateGeometry();
}

void MobileHomeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The card is remade only when the width crosses the compact limit; for other size changes a
    // new minimum height for the header is enough.
    if (isCompact() != m_lastCompact)
        rebuildHeader();
    else
        placeHeader();
}

QCoro::Task<> MobileHomeScreen::loadTodayFigures()
{
    if (!m_services.figures.queries)
        co_return;
    QPointer<MobileHomeScreen> self(this);
    // Each load takes the next number. If a second load starts while the first is waiting, the
    // first wakes with 1 against a current 2 and gives up, so an older result cannot overwrite a
    // newer one. The test is repeated after each await, with self first because the others are
    // members.
    const quint64 generation = ++m_loadGeneration;
    std::optional<qint64> branch;
    if (m_services.figures.branchFilter) {
        auto filtering = m_services.figures.branchFilter();
        branch = co_await filtering;
        if (!self || !m_hooks.isOpen() || generation != m_loadGeneration)
            co_return;
    }
    // The namespace is needed: inside the class the plain name finds the member function, which
    // hides the free one.
    auto loading = mobile::loadTodayFigures(m_services.figures, branch);
    const HomeFigures figures = co_await loading;
    if (!self || !m_hooks.isOpen() || generation != m_loadGeneration)
        co_return;
    m_figures = figures;
    // Nothing sets this back to true, so later loads leave the last figures on the card until the
    // new ones arrive.
    m_loading = false;
    rebuildHeader();
}

void MobileHomeScreen::openModuleScreen(const MobileMenuItem& item)
{
    // Tested against the pairing at the time of the tap, which also covers callers other than the
    // tiles, such as the profile and restaurant buttons.
    if (isMenuItemLocked(salePairing(), item)) {
        showMobileSaleRefusal(this, salePairing());
        return;
    }
    MobileNavigator* navigator = MobileNavigator::of(this);
    if (!navigator || !m_services.modulePage)
        return;
    // A null page means the key has none, and then nothing is pushed.
    if (QWidget* page = m_services.modulePage(item.key, m_user, navigator))
        navigator->push(page);
}

void MobileHomeScreen::openNotices()
{
    MobileNavigator* navigator = MobileNavigator::of(this);
    if (!navigator || !m_services.noticesPage)
        return;
    QPointer<MobileHomeScreen> self(this);
    // The notice count is part of the figures, so they are loaded again once the notices page
    // closes. The navigator keeps this callback until then, hence the guard on the screen.
    navigator->push(m_services.noticesPage(navigator), [self] {
        if (self && self->m_hooks.isOpen())
            self->loadTodayFigures();
    });
}

void MobileHomeScreen::logout()
{
    // The session ends before the sign-in page is made, so that page does not come up over a
    // running session. The navigator drops this screen with deleteLater(), which lets this call
    // return first.
    if (m_services.endStaffSession)
        m_services.endStaffSession();
    if (MobileNavigator* navigator = MobileNavigator::of(this))
        navigator->resetToStaffSignIn();
}

void MobileHomeScreen::onSyncNotices()
{
    // Needs no null test, as this runs only from the signal followed when syncNotices is set.
    cloud::SyncNotices* notices = m_services.syncNotices;
    if (const std::optional<QString> error = notices->errorText(); error && !error->trimmed().isEmpty()) {
        core::showFloatingSnackBar(this, QStringLiteral("Arka plan senkronu: ") + *error, core::colors::error);
        // Cleared once shown, so the next change signal does not show the same text again. The
        // text is a local copy, and an error and an info can both be shown in one call.
        notices->clearSyncError();
    }
    if (const std::optional<QString> info = notices->infoText(); info && !info->trimmed().isEmpty()) {
        core::showFloatingSnackBar(this, *info, core::colors::primaryBlue);
        notices->clearSyncInfo();
    }
    loadTodayFigures();
}

} // namespace tarvo::mobile::ui
