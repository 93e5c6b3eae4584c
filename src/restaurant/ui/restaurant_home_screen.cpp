/*
 * Builds the restaurant hub page, its first-run setup wizard and its usage guide as Qt widgets.
 * The hub reads the setup flag, the tables and the open orders through coroutines, keeps the
 * results in members, and lets redraw() turn those members into numbered tiles; a tap passes the
 * tile's number to openTile(), which opens the matching page. The wizard works the same way on a
 * smaller scale: a step index and two loaded facts feed its redraw(), and finishing it saves the
 * flag that hides the hub's banner. Because a widget can be destroyed while a read or a page is
 * pending, the coroutines hold a QPointer to it and test that before touching members again. The
 * guide is static text laid out once.
 */
#include "restaurant/ui/restaurant_home_screen.h"

#include "cloud/ui/data_flow_reload.h"
#include "cloud/ui/sync_indicator.h"
#include "core/ui/busy_spinner.h"
#include "core/ui/kit_icon.h"
#include "core/ui/kit_label.h"
#include "core/ui/tap_area.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_order_service.h"
#include "restaurant/ui/tables_screen.h"
#include "restaurant/ui/waiter_assignment_screen.h"
#include "core/ui/kit_widgets.h"

#include <QCoroFuture>
#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarvo::restaurant::ui {

namespace {

// The object name is set only when one is given, so decorative labels stay unnamed while the ones
// that code or style sheets may need to find get a name.
QLabel* plain(const QString& text, const QString& style, QWidget* parent, const QString& name = {})
{
    auto* label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // as rich text instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Keyed by the tile's number, not its position in the list. Tile 5 has no case of its own and
// takes the default, as would a number added later without a case here.
QString tileIcon(int number)
{
    switch (number) {
    case 1:
        return QStringLiteral("table");
    case 2:
        return QStringLiteral("kitchen");
    case 3:
        return QStringLiteral("person");
    case 4:
        return QStringLiteral("restaurant_menu");
    default:
        return QStringLiteral("insights");
    }
}

// The stretch above and below keeps the spinner vertically centred however tall the page gets.
QWidget* loadingPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch();
    column->addWidget(new core::BusySpinner(36, 3.5, kAccentBlue, page), 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

} // namespace

// The numbers are identities that tileIcon() and openTile() switch on, so they must not shift when
// a tile is left out: without the waiter module the list runs 1, 2, 4, 5. With 12 tables and 3
// pending, the first tile reads "12 masa · açık sipariş ve ödeme" and carries the badge "3 onay";
// with none pending its badge is empty and redraw() adds no badge label.
QList<HubTile> restaurantHubTiles(int tableCount, int pendingTables, bool waiterModule)
{
    QList<HubTile> tiles;
    tiles.append({ 1, QStringLiteral("Masalar"),
        tableCount > 0 ? QStringLiteral("%1 masa · açık sipariş ve ödeme").arg(tableCount)
                       : QStringLiteral("Henüz masa yok — QR Menü’den ekleyin"),
        pendingTables >= 1 ? QStringLiteral("%1 onay").arg(pendingTables) : QString() });
    tiles.append({ 2, QStringLiteral("Mutfak"), QStringLiteral("Onaylanan siparişlerin hazırlık kuyruğu"), {} });
    if (waiterModule)
        tiles.append({ 3, QStringLiteral("Garson atama"), QStringLiteral("Masaları garsonlara bağlayın"), {} });
    tiles.append({ 4, QStringLiteral("QR Menü"), QStringLiteral("Masa QR kodları, menü yayını ve premium ayarlar"), {} });
    tiles.append({ 5, QStringLiteral("Rapor"), QStringLiteral("Masa, garson ve restoran satış özeti"), {} });
    return tiles;
}

// Picks the banner's second line by whether tables exist yet: with none it names the steps ahead,
// otherwise it asks to complete the wizard.
QString setupReminderText(int tableCount)
{
    return tableCount > 0 ? QStringLiteral("Kurulum sihirbazını tamamlayarak ekibinizi hazırlayın.")
                          : QStringLiteral("Masalar, garson ataması ve bulut hesabı bağlantısı adımlarını izleyin.");
}

// The services and the user are kept for later, since tiles open pages long after construction.
// The widgets that redraw() touches have to be created before the call at the end.
RestaurantHomeScreen::RestaurantHomeScreen(RestaurantScreenServices services, QVariantMap user, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_user(std::move(user))
{
    setObjectName(QStringLiteral("restaurantHomeScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TitleBar bar = makeTitleBar(QStringLiteral("Restoran"), false, this);
    QToolButton* guide = makeTitleAction(bar, QStringLiteral("info"), QStringLiteral("Kullanım kılavuzu"), QStringLiteral("homeGuide"));
    connect(guide, &QToolButton::clicked, this, [this] { openRestaurantPage(this, new RestaurantUsageGuide); });
    QToolButton* wizard = makeTitleAction(bar, QStringLiteral("settings"), QStringLiteral("Kurulum sihirbazı"), QStringLiteral("homeWizard"));
    connect(wizard, &QToolButton::clicked, this, [this] { openWizard(); });
    m_refresh = makeTitleAction(bar, QStringLiteral("refresh"), QStringLiteral("Yenile"), QStringLiteral("homeRefresh"));
    // The returned task is dropped on purpose of fire and forget: a QCoro task starts running at
    // once and carries on after its Task object is gone.
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(); });
    column->addWidget(bar.bar);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(12);
    // The indicator takes both objects by reference, so it is built only when neither pointer is
    // null; otherwise the page has no sync strip.
    if (m_services.syncSettings && m_services.syncState) {
        auto* indicator = new cloud::ui::SyncIndicator(*m_services.syncSettings, *m_services.syncState, this);
        indicator->setParkedEventsOpener(m_services.openParkedEvents);
        content->addWidget(indicator);
    }
    m_banner = new QFrame(this);
    m_banner->setObjectName(QStringLiteral("setupBanner"));
    // The selector is the object name set above, which confines the border and background to the
    // frame itself and keeps them off the labels inside it.
    m_banner->setStyleSheet(QStringLiteral("#setupBanner { background: #FFF3E0; border: 1px solid #FFB74D; border-radius: 12px; }"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(14, 12, 14, 12);
    auto* flag = new QLabel(m_banner);
    flag->setPixmap(core::KitIcon::named(QStringLiteral("warning")).pixmap(26, kPaymentOrange));
    bannerRow->addWidget(flag);
    auto* bannerText = new QVBoxLayout;
    bannerText->addWidget(plain(QStringLiteral("İlk kurulumu tamamlayın"), QStringLiteral("font-weight: 800; font-size: 16px; border: none;"), m_banner));
    m_bannerText = plain({}, QStringLiteral("color: #475569; border: none;"), m_banner, QStringLiteral("setupBannerText"));
    bannerText->addWidget(m_bannerText);
    bannerRow->addLayout(bannerText, 1);
    auto* start = new QPushButton(QStringLiteral("Başla"), m_banner);
    start->setObjectName(QStringLiteral("setupStart"));
    start->setMinimumHeight(38);
    connect(start, &QPushButton::clicked, this, [this] { openWizard(); });
    bannerRow->addWidget(start);
    content->addWidget(m_banner);

    // Page 0 is the spinner and page 1 the scrolling tiles. redraw() selects them by these
    // indexes, so the order of the two addWidget calls matters.
    m_body = new QStackedWidget(this);
    m_body->addWidget(loadingPage(m_body));
    auto* scroll = new QScrollArea(m_body);
    // Lets the tile container follow the width of the viewport, so the tiles fill the row and
    // their labels wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_tiles = new QWidget(scroll);
    m_tilesLayout = new QVBoxLayout(m_tiles);
    m_tilesLayout->setContentsMargins(0, 0, 0, 0);
    m_tilesLayout->setSpacing(10);
    scroll->setWidget(m_tiles);
    m_body->addWidget(scroll);
    content->addWidget(m_body, 1);
    column->addLayout(content, 1);

    // One read follows a burst of order notifications, as the feed applies them one after another.
    auto* reload = new cloud::ui::DataFlowReload(this, [this] { refreshPending(); });
    connect(m_services.tableOrders, &TableOrderService::changed, reload, &cloud::ui::DataFlowReload::request);
    // Draws the members as they stand first, so the page is in a consistent state while load()
    // waits for its reads; load() then draws again with the results.
    redraw();
    load();
}

namespace {

// Counts tables that wait for approval, not orders: four overviews of which two are awaiting give
// 2. An empty optional counts as 0, which is why both callers test for a value first and keep
// their old count instead of falling to zero.
int pendingTablesOf(const std::optional<QList<TableOverview>>& overviews)
{
    int count = 0;
    for (const TableOverview& overview : overviews.value_or(QList<TableOverview>()))
        count += overview.awaitingApproval ? 1 : 0;
    return count;
}

} // namespace

// The three reads run one after another and their results stay in locals until the last one is in,
// so the page never draws a mix of old and new figures from this call. It does not raise
// m_loading, so a repeated load leaves the present tiles on screen until it finishes.
QCoro::Task<> RestaurantHomeScreen::load()
{
    // Set up before the first suspension. If the page is closed during a read, the pointer becomes
    // null and the coroutine leaves before using a member, which is why the test follows each
    // await.
    QPointer self(this);
    auto readingSetup = data::readAppSetting(*m_services.database, kSetupCompletedKey);
    const std::optional<QString> setup = co_await readingSetup;
    if (!self)
        co_return;
    auto readingTables = m_services.qrMenu->loadTables();
    const std::optional<QList<RestaurantTable>> tables = co_await readingTables;
    if (!self)
        co_return;
    auto readingOverviews = m_services.tableOrders->listOpenTableOverviews();
    const std::optional<QList<TableOverview>> overviews = co_await readingOverviews;
    if (!self)
        co_return;
    // An empty optional compares unequal to "1", so a setting without a value counts as setup not
    // completed and the banner shows.
    m_setupCompleted = setup == QStringLiteral("1");
    // Without a result the previous count stays, so a read that gives nothing does not turn "12
    // masa" into the no-tables text. The pending count below follows the same rule.
    if (tables)
        m_tableCount = int(tables->size());
    if (overviews)
        m_pendingTables = pendingTablesOf(overviews);
    m_loading = false;
    redraw();
}

// The light counterpart of load() for order changes: it rereads just the overviews and leaves the
// setup flag, the table count and m_loading alone. If it finishes before the first load() does,
// redraw() therefore still shows the spinner.
QCoro::Task<> RestaurantHomeScreen::refreshPending()
{
    QPointer self(this);
    auto reading = m_services.tableOrders->listOpenTableOverviews();
    const std::optional<QList<TableOverview>> overviews = co_await reading;
    if (!self || !overviews)
        co_return;
    m_pendingTables = pendingTablesOf(overviews);
    redraw();
}

// Derives the whole page from the members, so callers change a member and then call this. The
// tiles are rebuilt from scratch each time; don't keep pointers to tile widgets across a call.
void RestaurantHomeScreen::redraw()
{
    m_refresh->setEnabled(!m_loading);
    // Hidden while loading as well, because the setup flag is not known until the read is in and
    // the banner would otherwise flash up for a finished setup.
    m_banner->setVisible(!m_loading && !m_setupCompleted);
    m_bannerText->setText(setupReminderText(m_tableCount));
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    // The loop below appends a full set of tiles and a trailing stretch, so the layout has to be
    // emptied first or each redraw would add another set.
    core::clearLayout(m_tilesLayout);
    // The callback is optional; when it is not set the waiter tile is left out. It is asked again
    // on each redraw, so a changed answer shows up the next time the tiles are built.
    const bool waiterModule = m_services.canUseWaiterModule && m_services.canUseWaiterModule(m_user);
    for (const HubTile& tile : restaurantHubTiles(m_tableCount, m_pendingTables, waiterModule)) {
        // Copied because the handler runs long after this loop, when the temporary list that the
        // tile reference points into no longer exists.
        const int tileNumber = tile.number;
        auto* frame = new core::TapArea([this, tileNumber] { openTile(tileNumber); });
        frame->setObjectName(QStringLiteral("hubTile-%1").arg(tile.number));
        // Each frame has its own name, for example hubTile-4, so the rule matches that one frame
        // and not the labels within it.
        frame->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }").arg(frame->objectName()));
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(12);
        auto* number = plain(QString::number(tile.number),
            QStringLiteral("background: #1565C0; color: white; border-radius: 14px; font-weight: 800; border: none;"), frame,
            QStringLiteral("tileNumber"));
        // A 28 by 28 label with the 14 px radius from its style comes out as a circle.
        number->setFixedSize(28, 28);
        number->setAlignment(Qt::AlignCenter);
        row->addWidget(number);
        auto* icon = new QLabel(frame);
        icon->setPixmap(core::KitIcon::named(tileIcon(tile.number)).pixmap(28, kAccentBlue));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->addWidget(plain(tile.title, QStringLiteral("font-weight: 800; font-size: 16px; border: none;"), frame, QStringLiteral("tileTitle")));
        texts->addWidget(plain(tile.subtitle, QStringLiteral("color: #64748B; border: none;"), frame, QStringLiteral("tileSubtitle")));
        row->addLayout(texts, 1);
        if (!tile.badge.isEmpty())
            row->addWidget(plain(tile.badge,
                QStringLiteral("background: #6A1B9A; color: white; border-radius: 10px; padding: 2px 10px; font-weight: 700; border: none;"),
                frame, QStringLiteral("tileBadge")));
        auto* arrow = new QLabel(frame);
        arrow->setPixmap(core::KitIcon::named(QStringLiteral("chevron_right")).pixmap(22, QColor(0x90, 0xA4, 0xAE)));
        row->addWidget(arrow);
        m_tilesLayout->addWidget(frame);
    }
    // Takes up the spare height, so the tiles stay at the top at their natural size instead of
    // spreading over the page.
    m_tilesLayout->addStretch();
}

// Opens the page for a tile and waits until it closes. The tables and QR menu pages ask for a
// reload afterwards, since the counts shown on the hub may have changed there; the kitchen, waiter
// and report pages don't. The number is passed by value, so it remains valid after the tapped tile
// has been rebuilt.
QCoro::Task<> RestaurantHomeScreen::openTile(int number)
{
    QPointer self(this);
    RestaurantPage* page = nullptr;
    bool reloadAfter = false;
    switch (number) {
    case 1:
        page = new TablesScreen(m_services, m_user, true);
        reloadAfter = true;
        break;
    case 2:
        if (m_services.makeKitchenDisplay)
            page = m_services.makeKitchenDisplay();
        break;
    case 3:
        page = new WaiterAssignmentScreen(m_services);
        break;
    case 4:
        if (m_services.makeQrMenuScreen)
            page = m_services.makeQrMenuScreen();
        reloadAfter = true;
        break;
    case 5:
        if (m_services.makeRestaurantReports)
            page = m_services.makeRestaurantReports(m_user);
        break;
    default:
        break;
    }
    // Reached with null when a page's factory is not set or the number has no case; the tap then
    // does nothing.
    if (!page)
        co_return;
    auto opening = openRestaurantPage(this, page);
    co_await opening;
    // The hub may have been destroyed while the other page was open, so the pointer is tested
    // before load() is called on it.
    if (self && reloadAfter)
        load();
}

// Reloads only when the wizard reports success. Its title bar's back button ends it with false,
// and then the setup flag has not been saved and the banner stays as it is.
QCoro::Task<> RestaurantHomeScreen::openWizard()
{
    QPointer self(this);
    auto opening = openRestaurantPage(this, new RestaurantSetupWizard(m_services));
    const bool finished = co_await opening;
    if (self && finished)
        load();
}

// --- the setup wizard ---

namespace {

// Holds the fixed parts of a step. The body text is missing here because it depends on loaded
// state and comes from pageText().
struct WizardPage {
    QString icon;
    QString title;
    QString action; // empty: none
};

// The position in this list is the step number. pageText(), the button wiring for index 1, the
// progress range of 5 and the last step 4 in next(), redraw() and the forward button all rely on
// it, so adding or moving a page means changing those too. The list is static, so references into
// it stay valid.
const QList<WizardPage>& wizardPages()
{
    static const QList<WizardPage> pages {
        { QStringLiteral("storefront"), QStringLiteral("Restoran modülüne hoş geldiniz"), {} },
        { QStringLiteral("table"), QStringLiteral("Masaları tanımlayın"), QStringLiteral("QR Menüyü aç") },
        { QStringLiteral("person"), QStringLiteral("Garson ataması"), QStringLiteral("Garson atamalarını aç") },
        { QStringLiteral("phone"), QStringLiteral("Garson mobil girişi"), {} },
        { QStringLiteral("check_circle"), QStringLiteral("Kurulum tamam"), {} },
    };
    return pages;
}

} // namespace

// Creates all the pages up front and later just switches between them, which lets redraw() refresh
// texts on pages that are not visible. The final redraw() supplies the first texts, and load()
// replaces them once the table count and pairing state are read.
RestaurantSetupWizard::RestaurantSetupWizard(RestaurantScreenServices services, QWidget* parent)
    : RestaurantPage(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("restaurantSetupWizard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TitleBar bar = makeTitleBar(QStringLiteral("Restoran Kurulumu"), true, this);
    connect(bar.back, &QToolButton::clicked, this, [this] { finish(false); });
    column->addWidget(bar.bar);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("wizardProgress"));
    // redraw() sets the value to the step plus one, so the first page shows 1 of 5 and the last
    // page a full bar.
    m_progress->setRange(0, 5);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);

    m_pages = new QStackedWidget(this);
    for (int i = 0; i < wizardPages().size(); ++i) {
        const WizardPage& spec = wizardPages()[i];
        auto* page = new QWidget(m_pages);
        auto* pageColumn = new QVBoxLayout(page);
        pageColumn->setContentsMargins(32, 24, 32, 24);
        pageColumn->setSpacing(14);
        pageColumn->addStretch();
        auto* icon = new QLabel(page);
        icon->setPixmap(core::KitIcon::named(spec.icon).pixmap(72, kAccentBlue));
        pageColumn->addWidget(icon, 0, Qt::AlignHCenter);
        core::KitLabel* title = core::makeLabel(spec.title, 22, 800, QColor(0x1A, 0x23, 0x32), 0, page);
        title->setObjectName(QStringLiteral("wizardTitle"));
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        pageColumn->addWidget(title);
        // Created empty; redraw() fills it from pageText().
        core::KitLabel* text = core::makeLabel({}, 15, 400, QColor(0x47, 0x55, 0x69), 0, page);
        text->setObjectName(QStringLiteral("wizardText"));
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setMaximumWidth(640);
        pageColumn->addWidget(text, 0, Qt::AlignHCenter);
        // Appended in page order, so index i in m_texts belongs to step i. redraw() depends on
        // that match.
        m_texts.append(text);
        if (!spec.action.isEmpty()) {
            auto* action = new QPushButton(spec.action, page);
            action->setObjectName(QStringLiteral("wizardAction-%1").arg(i));
            action->setIcon(core::KitIcon::named(QStringLiteral("open_in_new")).icon(18, kAccentBlue));
            action->setMinimumHeight(40);
            pageColumn->addWidget(action, 0, Qt::AlignHCenter);
            // The tables step waits for the QR menu page to close and then reloads, because its
            // text states the number of tables. The waiter step further down needs no reload, as
            // its text is fixed.
            if (i == 1) {
                connect(action, &QPushButton::clicked, this, [this] {
                    // The pointer is a parameter and not a capture: parameters are copied into the
                    // coroutine frame, while captures live in the lambda object, a temporary that
                    // is gone once the coroutine first suspends.
                    [](QPointer<RestaurantSetupWizard> self) -> QCoro::Task<> {
                        if (!self->m_services.makeQrMenuScreen)
                            co_return;
                        auto opening = openRestaurantPage(self, self->m_services.makeQrMenuScreen());
                        co_await opening;
                        // The wizard can be gone by the time the QR menu page closes, so it is
                        // tested again here.
                        if (self)
                            self->load();
                    }(this);
                });
            } else {
                connect(action, &QPushButton::clicked, this,
                    [this] { openRestaurantPage(this, new WaiterAssignmentScreen(m_services)); });
            }
        }
        pageColumn->addStretch();
        m_pages->addWidget(page);
    }
    column->addWidget(m_pages, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 10, 16, 14);
    m_back = new QPushButton(QStringLiteral("Geri"), this);
    m_back->setObjectName(QStringLiteral("wizardBack"));
    m_back->setMinimumHeight(40);
    connect(m_back, &QPushButton::clicked, this, [this] { back(); });
    bottom->addWidget(m_back);
    bottom->addStretch();
    m_forward = new QPushButton(this);
    m_forward->setObjectName(QStringLiteral("wizardForward"));
    m_forward->setMinimumHeight(40);
    m_forward->setMinimumWidth(120);
    m_forward->setStyleSheet(QStringLiteral("QPushButton { background: #1565C0; color: white; border-radius: 8px; font-weight: 700; padding: 0 18px; }"));
    // One button serves both roles: steps 0 to 3 move on, and step 4 saves the setup. redraw()
    // switches its label at the same boundary, so the two conditions have to stay in line.
    connect(m_forward, &QPushButton::clicked, this, [this] {
        if (m_step < 4)
            next();
        else
            finishSetup();
    });
    bottom->addWidget(m_forward);
    column->addLayout(bottom);
    redraw();
    load();
}

// Steps 1 and 3 vary with the table count and the pairing state, the others are constant. With 8
// tables, step 1 begins "8 masa tanımlı"; with none it tells the user to add some. The last step
// falls under default.
QString RestaurantSetupWizard::pageText(int step) const
{
    switch (step) {
    case 0:
        return QStringLiteral("Masalar, mutfak, garson ataması ve QR menü tek merkezden yönetilir. Bu sihirbaz temel adımları birlikte tamamlar.");
    case 1:
        return m_tableCount > 0 ? QStringLiteral("%1 masa tanımlı. İsterseniz QR Menü’den yeni masa ekleyebilirsiniz.").arg(m_tableCount)
                                : QStringLiteral("Henüz masa yok. QR Menü ekranından masa ekleyin ve menüyü yayınlayın.");
    case 2:
        return QStringLiteral("Her masayı bir garsona bağlayın. Garson telefonu yalnızca kendi masalarını görür ve sipariş onaylar.");
    case 3:
        return m_paired ? QStringLiteral("Ana kasa ile mobil cihaz bağlı. Garson telefonunda Profil → Ana Kasadan Güncelle ile senkronu başlatın.")
                        : QStringLiteral("Personel bölümünden garson kullanıcısı oluşturun. Garson telefonunda kullanıcı adı ve şifre ile giriş yapın.");
    default:
        return QStringLiteral("Artık Restoran merkezinden masalar, mutfak ve raporlara tek akışla erişebilirsiniz. Kullanım kılavuzuna hub ekranından ulaşabilirsiniz.");
    }
}

// Runs at construction and again after the QR menu page closes. Both results are applied together
// after the last await, and the redraw leaves the current step untouched, so a read that finishes
// late does not move the user to another page.
QCoro::Task<> RestaurantSetupWizard::load()
{
    QPointer self(this);
    auto readingTables = m_services.qrMenu->loadTables();
    const std::optional<QList<RestaurantTable>> tables = co_await readingTables;
    if (!self)
        co_return;
    // Starts from the present value, so without a loadPaired callback the assignment below changes
    // nothing.
    bool paired = m_paired;
    if (m_services.loadPaired) {
        auto loading = m_services.loadPaired();
        paired = co_await loading;
        if (!self)
            co_return;
    }
    if (tables)
        m_tableCount = int(tables->size());
    m_paired = paired;
    redraw();
}

namespace {

// The page view slides to the new page in 250 ms, easing out.
void slideIn(QWidget* page, int fromX)
{
    // Animates the page's position inside the stack. The page is the parent, so the animation dies
    // with it if the wizard closes midway; otherwise it deletes itself when it stops.
    auto* animation = new QPropertyAnimation(page, "pos", page);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The first control point lies on the start and the second reaches full progress at 58% of the
    // time, so the page moves quickly at first and slows into place.
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    animation->setEasingCurve(curve);
    animation->setDuration(250);
    animation->setStartValue(QPoint(fromX, 0));
    animation->setEndValue(QPoint(0, 0));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

// Does nothing on the last step, which keeps m_step within the five pages.
void RestaurantSetupWizard::next()
{
    if (m_step >= 4)
        return;
    ++m_step;
    // Has to come before the slide, because redraw() makes the new page current and the next line
    // animates whichever page is current. In a stack 800 px wide the page then travels from x =
    // 800 to 0.
    redraw();
    slideIn(m_pages->currentWidget(), m_pages->width());
}

// Mirrors next(): it stops at step 0, and the negative width brings the page in from the left.
void RestaurantSetupWizard::back()
{
    if (m_step <= 0)
        return;
    --m_step;
    redraw();
    slideIn(m_pages->currentWidget(), -m_pages->width());
}

// Saves the setup flag and closes the wizard with true only once that has succeeded, which is what
// makes the hub reload and hide its banner.
QCoro::Task<> RestaurantSetupWizard::finishSetup()
{
    QPointer self(this);
    // The forward button stays enabled during the save, so a second click lands here and is
    // ignored instead of starting another save and finishing twice.
    if (m_finishing)
        co_return;
    m_finishing = true;
    auto saving = data::saveAppSetting(*m_services.database, kSetupCompletedKey, QStringLiteral("1"));
    const bool saved = co_await saving;
    if (!self)
        co_return;
    // Cleared before the result is examined, so that after a failed save the button works again.
    m_finishing = false;
    if (!saved) {
        // The wizard stays, so the setup can be finished again.
        showPageMessage(this, QStringLiteral("Kurulum kaydedilemedi."), QColor(0xC6, 0x28, 0x28));
        co_return;
    }
    finish(true);
}

// Writes the texts of all pages and not just the visible one, since load() can finish on any step
// and the other pages must be right when the user reaches them.
void RestaurantSetupWizard::redraw()
{
    m_progress->setValue(m_step + 1);
    m_pages->setCurrentIndex(m_step);
    for (int i = 0; i < m_texts.size(); ++i)
        m_texts[i]->setText(pageText(i));
    // There is nothing before step 0, so the button is hidden there.
    m_back->setVisible(m_step >= 1);
    m_forward->setText(m_step < 4 ? QStringLiteral("İleri") : QStringLiteral("Bitir"));
}

// --- the usage guide ---

QList<GuideSection> restaurantGuideSections()
{
    // The sections appear in the guide in this order. Their numbers are part of the title text, so
    // inserting a section in the middle means renumbering the later titles by hand.
    return {
        { QStringLiteral("1. Masalar"),
            { QStringLiteral("Restoran → Masalar ile açık siparişleri ve ödemeleri yönetin."),
                QStringLiteral("Onay bekleyen QR siparişleri masada turuncu görünür."),
                QStringLiteral("Masa yoksa Restoran → QR Menü’den masa ekleyin.") } },
        { QStringLiteral("2. Mutfak"),
            { QStringLiteral("Onaylanan siparişler mutfak kuyruğuna düşer."),
                QStringLiteral("Her kalem ayrı hazır işaretlenebilir; tümü hazır olunca sipariş tamamlanır."),
                QStringLiteral("Garson ve QR müşteri ekranı hazır durumunda güncellenir.") } },
        { QStringLiteral("3. Garson şablonu ve atama"),
            { QStringLiteral("Personel → yeni personel → Garson şablonunu seçin."),
                QStringLiteral("Restoran → Garson atama ile masaları garsonlara bağlayın."),
                QStringLiteral("Garson telefonu: Masalar / Onay / Profil sekmeleri.") } },
        { QStringLiteral("4. Senkron"),
            { QStringLiteral("Ana kasada Personel bölümünden garson kullanıcısı oluşturun."),
                QStringLiteral("Garson telefonunda kullanıcı adı ve şifre ile giriş yapın."),
                QStringLiteral("Profil → Ana Kasadan Güncelle ile ürün ve masa verisini çekin."),
                QStringLiteral("Üst şeritte son senkron saati ve hata varsa uyarı görünür."),
                QStringLiteral("Sipariş akışı: gönderildi → onaylandı → hazır → ödendi.") } },
        { QStringLiteral("5. QR Menü"),
            { QStringLiteral("Her masa için ayrı QR kod üretin ve masaya yerleştirin."),
                QStringLiteral("Menüyü yayınladıktan sonra müşteri telefonundan sipariş verebilir."),
                QStringLiteral("Siparişler garson onayına düşer; onay sonrası mutfağa gider.") } },
        { QStringLiteral("6. Rapor ve denetim"),
            { QStringLiteral("Restoran → Rapor ile masa ve garson özetlerine ulaşın."),
                QStringLiteral("Personel → İşlem logları: onay, red, iskonto, yedek geri yükleme kayıtları."),
                QStringLiteral("Logları Excel olarak dışa aktarabilirsiniz.") } },
        { QStringLiteral("7. Mutfak istasyonları"),
            { QStringLiteral("Ürün formunda mutfak istasyonu seçin (Genel, Izgara, Bar, Tatlı)."),
                QStringLiteral("Mutfak ekranında istasyon filtresi ile yalnızca ilgili kalemler görünür."),
                QStringLiteral("Tablet modu: Mutfak → menü → “Bu cihazı kilitle” ile tek istasyona sabitleyin."),
                QStringLiteral("Kalem bazlı ✓ ile tek tek veya “Tümünü Hazır” ile siparişi tamamlayın.") } },
        { QStringLiteral("8. QR Menü — analytics ve hesap"),
            { QStringLiteral("Restoran → QR Menü → Analytics paneli: 7 günlük menü/ürün/sepet/sipariş özeti."),
                QStringLiteral("Müşteri menüsünde ürün detayı: açıklama ve alerjen bilgisi görünür."),
                QStringLiteral("Hesabım: masa açık hesap önizlemesi (ödeme kasada alınır)."),
                QStringLiteral("Menüyü ana ekrana ekleyerek PWA gibi kullanılabilir.") } },
        { QStringLiteral("9. Ürün menü alanları"),
            { QStringLiteral("Menü açıklaması (TR/EN) ve alerjen listesi QR menüde gösterilir."),
                QStringLiteral("Alerjenleri virgülle yazın: Gluten, Süt, Fıstık."),
                QStringLiteral("Değişiklikten sonra Menüyü Yayınla ile bulutu güncelleyin.") } },
    };
}

// Builds one card per section in a scroll area and loads nothing, so it needs no services and no
// redraw. The back button ends the page with false; the hub opens the guide without using the
// result.
RestaurantUsageGuide::RestaurantUsageGuide(QWidget* parent)
    : RestaurantPage(parent)
{
    setObjectName(QStringLiteral("restaurantUsageGuide"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TitleBar bar = makeTitleBar(QStringLiteral("Restoran Kullanım Kılavuzu"), true, this);
    connect(bar.back, &QToolButton::clicked, this, [this] { finish(false); });
    column->addWidget(bar.bar);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget(scroll);
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(16, 16, 16, 16);
    listColumn->setSpacing(10);
    for (const GuideSection& section : restaurantGuideSections()) {
        auto* card = new QFrame(list);
        card->setObjectName(QStringLiteral("guideCard"));
        card->setStyleSheet(QStringLiteral("#guideCard { background: white; border: 1px solid #E2E8F0; border-radius: 12px; }"));
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->addWidget(plain(section.title, QStringLiteral("font-weight: 800; color: #1565C0; font-size: 16px; border: none;"), card));
        for (const QString& line : section.lines) {
            auto* row = new QHBoxLayout;
            // Aligned to the top so the bullet stays beside the first line when the text next to
            // it wraps.
            row->addWidget(plain(QStringLiteral("•  "), QStringLiteral("border: none;"), card), 0, Qt::AlignTop);
            row->addWidget(plain(line, QStringLiteral("color: #263238; border: none;"), card), 1);
            cardColumn->addLayout(row);
        }
        listColumn->addWidget(card);
    }
    // Keeps the cards packed at the top when the window is taller than the list.
    listColumn->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
}

} // namespace tarvo::restaurant::ui
