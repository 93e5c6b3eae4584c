/*
 * Drives the restaurant screens as real widgets over the fixture's database and services, then
 * checks texts, states and stored rows. Screen tests mostly store tables and orders, build a
 * screen from services(), wait for its load to end, then act and read the widgets by object name.
 * A change reaches an open screen through refreshTableOrderCounts, which leaves a reload timer
 * running; tests that count loads hold this timer and fire it by hand. The screens use pointers to
 * fixture members, so they have to be gone before the fixture is.
 */
#include "table_checkout_fixture.h"

#include "cloud/business_sync_settings.h"
#include "cloud/sync_indicator_state.h"
#include "cloud/ui/data_flow_reload.h"
#include "cloud/ui/sync_indicator.h"
#include "platform/preferences_store.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_assignment_service.h"
#include "restaurant/ui/kitchen_display_screen.h"
#include "restaurant/ui/restaurant_home_screen.h"
#include "restaurant/ui/table_checkout_screen.h"
#include "restaurant/ui/tables_screen.h"
#include "restaurant/ui/waiter_assignment_screen.h"
#include "core/ui/snack_bar.h"
#include "support/counting_alert_sound.h"
#include "support/letter_room.h"
#include "support/phone_fit.h"
#include "support/screenshots.h"
#include "support/test_screen.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

namespace tarvo::test {
namespace {

using restaurant::ui::TableState;

// Adds what the screens need beyond the checkout fixture, with plain fields to steer the callbacks
// and a list of the orders sent to review.
class RestaurantScreens : public TableCheckoutFixture {
protected:
    // Each call gives a new struct that points at the same fixture members. A test can blank or
    // swap a pointer in its copy without touching other screens, while paired and waiterModule are
    // read when the callbacks run.
    restaurant::ui::RestaurantScreenServices services()
    {
        restaurant::ui::RestaurantScreenServices s;
        s.tableOrders = &orders;
        s.assignments = &assignments;
        s.qrMenu = &qrMenu;
        s.payments = &payments;
        s.database = db.get();
        s.loadPaired = [this]() -> QCoro::Task<bool> { co_return paired; };
        s.canUseWaiterModule = [this](const QVariantMap&) { return waiterModule; };
        // A user map without a role gives an empty text and so does not count as a waiter.
        s.canActAsWaiter = [](const QVariantMap& user) { return user.value("role").toString() == QStringLiteral("ADMIN"); };
        // Takes the place of the review window: it notes which order was to be reviewed and
        // answers false at once, so a tap that leads here can be awaited.
        s.openOrderReview = [this](QWidget*, QVariantMap, QVariantMap order) -> QCoro::Task<bool> {
            reviewed.append(order.value("id").toLongLong());
            co_return false;
        };
        s.findOpenShift = [this](qint64 userId) { return findShift(userId); };
        s.listCustomers = [this] { return customers(); };
        s.syncSettings = &pairing;
        s.syncState = &syncState;
        return s;
    }
    void pairAsMainRegister()
    {
        // ASSERT macros return from the function they stand in, so this helper has to be void, and
        // a failure here ends the helper, not the calling test.
        ASSERT_TRUE(await(cloud::saveBusinessPairing(pairingStore, { QStringLiteral("biz"), QStringLiteral("Kafe"),
                                                                       QStringLiteral("TARVO-0001"), cloud::kPrimaryRole, std::nullopt })));
        // Reads the stored pairing into the object that services() hands to the screens; it has to
        // follow the save.
        await(cloud::loadBusinessSyncSettings(pairingStore, pairing));
    }
    bool reloadDue(QWidget* screen) const
    {
        // True while a change has been noticed but its load has not started yet.
        return timerRunning(screen, QString::fromLatin1(cloud::ui::kDataReloadTimer));
    }
    bool fireReload(QWidget* screen) const { return fireTimer(screen, QString::fromLatin1(cloud::ui::kDataReloadTimer)); }
    // The reload waits for the test to fire it, however slow the machine.
    static void holdReloads(QWidget* screen)
    {
        // One day in milliseconds, 86,400,000, which still fits an int. The screen must already
        // have its timer, since the pointer is used unchecked.
        namedTimer(screen, QString::fromLatin1(cloud::ui::kDataReloadTimer))->setInterval(24 * 3600 * 1000);
    }
    // The label's text shows whole, the marks of its capitals included; its text is compared with
    // the freely drawn line when it stands on one line.
    static testing::AssertionResult showsWhole(QLabel* label)
    {
        // A text wider than the content area is wrapped over several lines, so one freely drawn
        // line could not match it.
        const bool oneLine = QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width();
        return test::showsLineWhole(label, label->font(), oneLine ? label->text() : QString());
    }
    static QStringList texts(QWidget* root, const QString& name)
    {
        // Searches all levels below root. Comparing the result with a one-entry list therefore
        // checks the text and also that exactly one such label exists.
        QStringList found;
        for (QLabel* label : root->findChildren<QLabel*>(name))
            found.append(label->text());
        return found;
    }
    // The text of the message bar shown on the page, or of the next one waiting.
    static QString barText(QWidget* page)
    {
        // With no bar the answer is an empty text, so a test comparing messages fails with a
        // readable difference instead of crashing.
        core::SnackBarHost* host = core::SnackBarHost::existingFor(page);
        if (!host || !host->visibleBar())
            return {};
        return host->visibleBar()->text();
    }
    void closeOpenPages()
    {
        // Rejects visible dialogs and leaves other windows alone. The events are processed
        // afterwards so that code waiting for a dialog to close can go on before the next check.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
                dialog->reject();
        }
        QCoreApplication::processEvents();
    }
    // Runs before the fixture's members are destroyed, so a dialog left by a failed test does not
    // outlive the services it uses.
    void TearDown() override { closeOpenPages(); }

    bool paired = false;
    bool waiterModule = true;
    QList<qint64> reviewed;
    restaurant::TableAssignmentService assignments { restaurant::TableAssignmentService::Services {
        .database = db.get(), .clock = clock, .publish = events.poster(), .pairedAsPrimary = {} } };
    restaurant::QrMenuSettings qrMenu { restaurant::QrMenuSettings::Services {
        .database = db.get(), .clock = clock, .publish = {}, .pairedAsPrimary = {}, .notifyDataChanged = {} } };
    // Lies in the test's own temporary folder, so a pairing saved by one test is not found by
    // another.
    platform::PreferencesLoader pairingStore { folders.root() + QStringLiteral("/pairing.json") };
    cloud::BusinessSyncSettings pairing;
    // Takes the standing clock, which makes the time of the last sync a fixed text, 12:30:00.
    cloud::SyncIndicatorState syncState { *clock };
    CountingAlertSound sound;
};

TEST_F(RestaurantScreens, TilesShowEachTablesStateAndTapsOpenTheRightScreen)
{
    setTables(QStringLiteral(R"([{"id":"b1","name":"Bahçe 1","sort_order":0},{"id":"b2","name":"Bahçe 2","sort_order":1},)"
                             R"({"id":"b3","name":"Bahçe 3","sort_order":2},{"id":"b4","name":"Bahçe 4","sort_order":3}])"));
    // b1: approved (2 + 3 units) and a new QR order; b2: a QR order only; b3: prepared; b4: nothing.
    const qint64 approved = approvedOrder({ line(kofte, 2, 25), line(ayran, 3, 30) });
    // This order turns the state of b1 to waiting for approval but stays out of its sums: 2 + 3
    // units make 5, and 2 × 25 + 3 × 30 make 140.00.
    submitted({ line(ayran, 1, 30) }, QStringLiteral("b1"));
    const qint64 waiting = submitted({ line(kofte, 1, 25) }, QStringLiteral("b2"));
    // submitted() fixes the status, so this order is built by hand to start as approved.
    const qint64 prepared = run([this](data::Sql& sql) {
        restaurant::NewTableOrder o;
        o.lines = { line(kofte, 1, 25) };
        o.source = QStringLiteral("qr_cloud");
        o.status = QStringLiteral("approved");
        o.tableId = QStringLiteral("b3");
        o.tableName = QStringLiteral("Bahçe 3");
        return restaurant::insertTableOrder(sql, clock->now(), o);
    });
    // A prepared order is still open and unpaid: its tile shows one unit, 25.00 and the request
    // for payment.
    exec(QStringLiteral("UPDATE table_orders SET status = 'prepared' WHERE id = ?"), { prepared });
    // The table is not in the list, so this order must not bring a fifth tile.
    submitted({ line(kofte, 1, 25) }, QStringLiteral("nowhere"));

    restaurant::ui::TablesScreen screen(services(), QVariantMap { { "id", cashierId } }, true);
    screen.resize(1366, 700);
    screen.show();
    // The tiles are filled by an asynchronous load; reading them earlier would test an unfinished
    // screen.
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    test::keepScreenshotsAt(&screen, QStringLiteral("tables-screen"));

    struct Expect {
        QString id;
        TableState state;
        QString status;
        QString lines;
        QString amount;
        QString hint;
    };
    const QList<Expect> expected = {
        { "b1", TableState::waitingForApproval, "Garson onayı bekliyor", "5 kalem", "140.00 ₺", "Ödeme almak için dokunun" },
        { "b2", TableState::waitingForApproval, "Garson onayı bekliyor", "1 kalem", "25.00 ₺", "Onaylamak için dokunun" },
        { "b3", TableState::waitingForPayment, "Ödeme bekliyor", "1 kalem", "25.00 ₺", "Ödeme almak için dokunun" },
        { "b4", TableState::free, "Boş", "", "", "" },
    };
    ASSERT_EQ(screen.tiles().size(), 4);
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id.toStdString());
        auto* tile = screen.findChild<QWidget*>(QStringLiteral("tableTile-") + e.id);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(texts(tile, "tileStatus"), QStringList { e.status });
        // Joined, so a free table passes whether the label is missing or merely empty. The status
        // above has to be there exactly once.
        EXPECT_EQ(texts(tile, "tileLines").join(QString()), e.lines);
        EXPECT_EQ(texts(tile, "tileAmount").join(QString()), e.amount);
        EXPECT_EQ(texts(tile, "tileHint").join(QString()), e.hint);
        for (const char* name : { "tileStatus", "tileHint" })
            for (QLabel* label : tile->findChildren<QLabel*>(QString::fromLatin1(name)))
                EXPECT_TRUE(showsWhole(label)) << name;
    }
    EXPECT_EQ(screen.tiles()[0].state(), TableState::waitingForApproval);

    // Approved plus submitted: the tap takes payment, it does not review.
    screen.tapTable(QStringLiteral("b1"));
    // The tap is started but not awaited, because the test itself has to see the checkout open and
    // then close it.
    ASSERT_TRUE(waitFor([] { return qApp->findChild<QWidget*>(QStringLiteral("tableCheckoutScreen")) != nullptr
                                 || !QApplication::topLevelWidgets().isEmpty(); }));
    // Requires a visible window that contains the checkout, not just some open window.
    ASSERT_TRUE(waitFor([] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->findChild<QWidget*>(QStringLiteral("tableCheckoutScreen")))
                return true;
        return false;
    }));
    // The checkout has to go before the next tap. The empty list afterwards shows that b1 was not
    // sent to review although it holds a submitted order.
    closeOpenPages();
    EXPECT_TRUE(reviewed.isEmpty());
    // b2 has nothing approved, so the tap goes to the review callback with the id of its waiting
    // order.
    await(screen.tapTable(QStringLiteral("b2")));
    EXPECT_EQ(reviewed, QList<qint64>({ waiting }));

    // Paid elsewhere between drawing and tapping.
    exec(QStringLiteral("UPDATE table_orders SET status = 'completed' WHERE id = ?"), { prepared });
    // The tile still shows the payment state it was drawn with. The tap has to look at the stored
    // orders again, and it ends in a message instead of a checkout.
    await(screen.tapTable(QStringLiteral("b3")));
    EXPECT_EQ(barText(&screen), QStringLiteral("Bahçe 3 için açık sipariş yok."));
    Q_UNUSED(approved);
}

// Checks that an open screen follows a change by itself, and that two loads at once still end in
// one settled state.
TEST_F(RestaurantScreens, AnOrderArrivingTurnsItsTileWithoutAnyAction)
{
    setTables(QStringLiteral(R"([{"id":"b1","name":"Bahçe 1","sort_order":0}])"));
    restaurant::ui::TablesScreen screen(services(), QVariantMap { { "id", cashierId } }, true);
    screen.resize(1024, 700);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    EXPECT_EQ(screen.tiles()[0].state(), TableState::free);

    approvedOrder({ line(kofte, 1, 25) });
    await(orders.refreshTableOrderCounts()); // what every change ends with
    // Both conditions are needed: isLoading() is also false before the delayed reload has begun,
    // while the tile still shows the old state.
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading() && screen.tiles()[0].state() == TableState::waitingForPayment; }));

    // Overlapping loads: the newest one ends the loading.
    auto older = screen.load();
    // A QCoro task starts running when it is called, so both loads are under way before the first
    // await.
    auto newer = screen.load();
    await(std::move(older));
    await(std::move(newer));
    EXPECT_FALSE(screen.isLoading());
    EXPECT_EQ(screen.tiles()[0].state(), TableState::waitingForPayment);
}

// Checks that changes in quick succession are gathered into one reload, by holding the timer and
// looking before and after it fires.
TEST_F(RestaurantScreens, ABurstOfOrderChangesIsOneLoad)
{
    setTables(QStringLiteral(R"([{"id":"b1","name":"Bahçe 1","sort_order":0}])"));
    restaurant::ui::TablesScreen screen(services(), QVariantMap { { "id", cashierId } }, true);
    screen.resize(1024, 700);
    screen.show();
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    // Held after the first load, so from here on a reload starts when the test fires it.
    holdReloads(&screen);

    // As the feed applies orders one after another, each ending with the counts.
    for (int i = 0; i < 20; ++i) {
        approvedOrder({ line(kofte, 1, 25) });
        await(orders.refreshTableOrderCounts());
    }
    // Twenty changes have come in, yet no load has begun and the tile is as first drawn.
    EXPECT_FALSE(screen.isLoading());
    EXPECT_EQ(screen.tiles()[0].state(), TableState::free);
    ASSERT_TRUE(fireReload(&screen));
    // Firing begins the load at once, so the flag can be checked without waiting.
    EXPECT_TRUE(screen.isLoading());
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    // No second load may be left over from the burst. The one load has brought in all 20 orders of
    // one unit each.
    EXPECT_FALSE(reloadDue(&screen));
    EXPECT_EQ(screen.tiles()[0].active->lineCount(), 20);
}

// Checks that a reload updates the order lines of an open checkout but leaves the cashier's typed
// amount, focus and chosen customer alone.
TEST_F(RestaurantScreens, AnOpenCheckoutShowsAWaitersOrderAndKeepsWhatTheCashierEntered)
{
    const qint64 customer = addCustomer();
    approvedOrder({ line(kofte, 2, 25, QStringLiteral("Köfte")) });
    approvedOrder({ line(ayran, 1, 30, QStringLiteral("Ayran")) });
    const std::optional<QList<restaurant::TableOverview>> overviews = await(orders.listActiveTableOverviews());
    // Two orders on one table give one overview, and the page is built from it. Checked first
    // because first() needs a list that is not empty.
    ASSERT_TRUE(overviews && overviews->size() == 1);
    restaurant::ui::TableCheckoutScreen page(services(), QVariantMap { { "id", cashierId } }, overviews->first());
    page.resize(1024, 700);
    page.show();
    ASSERT_TRUE(waitFor([&] { return !page.controller().isLoading(); }));
    holdReloads(&page);
    auto* received = page.findChild<QLineEdit*>(QStringLiteral("checkoutReceived"));
    auto* chooser = page.findChild<QComboBox*>(QStringLiteral("checkoutCustomer"));
    ASSERT_TRUE(received && chooser);
    received->setFocus();
    // Typed through key events, as a cashier would, so the field goes through its normal editing.
    QTest::keyClicks(received, QStringLiteral("150"));
    chooser->setCurrentIndex(chooser->findData(customer));
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it for the page to take the customer over.
    emit chooser->activated(chooser->currentIndex());
    // Units and orders are counted apart: 2 + 1 units in 2 orders.
    EXPECT_EQ(texts(&page, "checkoutCount"), QStringList { "3 kalem · 2 sipariş" });

    for (int i = 0; i < 5; ++i) {
        approvedOrder({ line(kofte, 1, 25, QStringLiteral("Köfte")) });
        await(orders.refreshTableOrderCounts());
    }
    // Five more orders are stored, but the held reload has not fired, so the page still shows the
    // old count.
    EXPECT_EQ(texts(&page, "checkoutCount"), QStringList { "3 kalem · 2 sipariş" });
    ASSERT_TRUE(fireReload(&page));
    // The five new orders add one unit each: 3 + 5 = 8 units, 2 + 5 = 7 orders.
    ASSERT_TRUE(waitFor([&] { return texts(&page, "checkoutCount") == QStringList { "8 kalem · 7 sipariş" }; }));
    // 2 × 25 + 1 × 30 + 5 × 25 = 205.
    EXPECT_EQ(texts(&page, "checkoutTotal"), QStringList { "205.00 ₺" });
    // One frame per order line, not per unit: the first line holds two units, so 8 units stand in
    // 7 frames.
    EXPECT_EQ(page.findChildren<QFrame*>(QRegularExpression(QStringLiteral("^checkoutLine-"))).size(), 7);
    // Read through the pointers found before the reload, so the page has to keep these widgets and
    // not build new ones.
    EXPECT_EQ(received->text(), QStringLiteral("150"));
    EXPECT_TRUE(received->hasFocus());
    EXPECT_EQ(chooser->currentData().toLongLong(), customer);
    // The choice has to survive in the controller too, not just in the box.
    EXPECT_EQ(page.controller().customerId(), customer);
    EXPECT_FALSE(reloadDue(&page));
}

// A failing feed shows on each restaurant screen of the register, whole at every window size.
TEST_F(RestaurantScreens, TheSyncIndicatorShowsOnTheRestaurantScreensAndFits)
{
    setTables(QStringLiteral(R"([{"id":"b1","name":"Bahçe 1","sort_order":0},{"id":"b2","name":"Bahçe 2","sort_order":1}])"));
    approvedOrder({ line(kofte, 2, 25, QStringLiteral("Köfte")) });
    submitted({ line(ayran, 1, 30, QStringLiteral("Ayran")) }, QStringLiteral("b2"));
    // Comes before the screens are made, because the indicator shows for a paired register.
    pairAsMainRegister();
    const QString failure = QStringLiteral("Olaylar alınamadı: bulut sunucusuna ulaşılamadı, bağlantı zaman aşımına uğradı.");
    syncState.setSyncError(failure);

    // make returns a bare pointer that the loop takes into a unique_ptr. ready casts to the exact
    // type that make built, so the two functions of an entry must be changed together.
    struct Screen {
        QString name;
        std::function<QWidget*()> make;
        std::function<bool(QWidget*)> ready;
    };
    const QList<Screen> screens = {
        { QStringLiteral("restaurant-home"),
            [this] { return new restaurant::ui::RestaurantHomeScreen(services(), QVariantMap { { "id", cashierId } }); },
            [](QWidget* w) { return !static_cast<restaurant::ui::RestaurantHomeScreen*>(w)->isLoading(); } },
        { QStringLiteral("tables-overview"),
            [this] { return new restaurant::ui::TablesScreen(services(), QVariantMap { { "id", cashierId } }, true); },
            [](QWidget* w) { return !static_cast<restaurant::ui::TablesScreen*>(w)->isLoading(); } },
        { QStringLiteral("kitchen-display"),
            [this] {
                // The kitchen display has its own services struct, so the pairing and sync state
                // are handed over here again.
                return new restaurant::ui::KitchenDisplayScreen(restaurant::ui::KitchenDisplayServices {
                    .kitchen = &kitchen, .database = db.get(), .alertSound = &sound, .clock = clock,
                    .syncSettings = &pairing, .syncState = &syncState, .openParkedEvents = {} });
            },
            [](QWidget* w) { return !static_cast<restaurant::ui::KitchenDisplayScreen*>(w)->isLoading(); } },
    };
    for (const Screen& each : screens) {
        // Three screens at three sizes give nine rounds, each with a newly built screen.
        for (const QSize size : { QSize(1366, 768), QSize(1024, 700), kPhoneLarge }) {
            const QString name = QStringLiteral("%1-%2x%3").arg(each.name).arg(size.width()).arg(size.height());
            SCOPED_TRACE(name.toStdString());
            std::unique_ptr<QWidget> screen(each.make());
            screen->resize(size);
            screen->show();
            ASSERT_TRUE(waitFor([&] { return each.ready(screen.get()); }));
            // Lets pending layout and paint events finish, so the fit is measured on the final
            // geometry.
            drainEvents();
            auto* indicator = screen->findChild<cloud::ui::SyncIndicator*>(QStringLiteral("syncIndicator"));
            ASSERT_NE(indicator, nullptr);
            EXPECT_TRUE(indicator->isVisible());
            EXPECT_EQ(indicator->titleText(), QStringLiteral("Senkron hatası"));
            EXPECT_EQ(indicator->subtitleText(), failure);
            // Compared with an empty list rather than tested for emptiness, so a failure prints
            // the faults found.
            EXPECT_EQ(phoneFitFaults(screen.get()), QStringList());
            keepScreenshot(screen.get(), name);

            // The next good poll shows on the open screen.
            syncState.markSynced();
            // Read without waiting: the indicator has to follow the state object within the call
            // that changed it.
            EXPECT_EQ(indicator->titleText(), QStringLiteral("Senkron güncel"));
            EXPECT_EQ(indicator->subtitleText(), QStringLiteral("Son senkron: 12:30:00 · Ana kasa"));
            // The state object is shared by all rounds; without putting the error back, the next
            // screen would open as synced.
            syncState.setSyncError(failure);
        }
    }

    // A register that is not paired shows no indicator and keeps no room for it.
    cloud::BusinessSyncSettings unpaired;
    // Gives the height at which the body begins, always at the same window size, so that two
    // results differ if an indicator takes up room.
    const auto bodyTop = [this](restaurant::ui::RestaurantScreenServices s) {
        restaurant::ui::TablesScreen tables(std::move(s), QVariantMap { { "id", cashierId } }, true);
        tables.resize(1024, 700);
        tables.show();
        EXPECT_TRUE(waitFor([&] { return !tables.isLoading(); }));
        drainEvents();
        // The indicator may be left out or hidden; a visible one is the failure.
        if (auto* indicator = tables.findChild<cloud::ui::SyncIndicator*>(QStringLiteral("syncIndicator"))) {
            EXPECT_FALSE(indicator->isVisible());
        }
        return tables.findChild<QWidget*>(QStringLiteral("tablesGrid"))->parentWidget()->y();
    };
    restaurant::ui::RestaurantScreenServices withIndicator = services();
    // The sync error is still set here, so the missing pairing alone has to keep the indicator
    // hidden.
    withIndicator.syncSettings = &unpaired;
    restaurant::ui::RestaurantScreenServices without = services();
    without.syncSettings = nullptr;
    without.syncState = nullptr;
    // An equal position means the hidden indicator leaves no gap compared with a screen that was
    // given no sync objects.
    EXPECT_EQ(bodyTop(withIndicator), bodyTop(without));
}

TEST_F(RestaurantScreens, TheHomeCountsTablesAwaitingApprovalAndNumbersItsTiles)
{
    setTables(QStringLiteral(R"([{"id":"b1","name":"Bahçe 1"},{"id":"b2","name":"Bahçe 2"},{"id":"b3","name":"Bahçe 3"}])"));
    submitted({ line(kofte, 1, 25) }, QStringLiteral("b1"));
    submitted({ line(kofte, 1, 25) }, QStringLiteral("b2"));
    submitted({ line(kofte, 1, 25) }, QStringLiteral("b3"));
    // A second waiting order on b3. The badge counts tables, not orders, so it says 3 and not 4.
    const qint64 second = submitted({ line(kofte, 1, 25) }, QStringLiteral("b3"));
    // With the waiter module off one tile is missing, and the others keep their numbers: 1, 2, 4,
    // 5.
    waiterModule = false;

    restaurant::ui::RestaurantHomeScreen home(services(), QVariantMap { { "id", cashierId } });
    home.resize(1024, 700);
    home.show();
    ASSERT_TRUE(waitFor([&] { return !home.isLoading(); }));
    EXPECT_EQ(home.tableCount(), 3);
    test::keepScreenshotsAt(&home, QStringLiteral("restaurant-home"));
    QStringList numbers;
    for (int n = 1; n <= 5; ++n) {
        // A missing tile is skipped, so the gap shows in the compared list.
        if (auto* tile = home.findChild<QWidget*>(QStringLiteral("hubTile-%1").arg(n)))
            numbers.append(texts(tile, "tileNumber").join(QString()));
    }
    EXPECT_EQ(numbers, QStringList({ "1", "2", "4", "5" }));
    auto* tables = home.findChild<QWidget*>(QStringLiteral("hubTile-1"));
    EXPECT_EQ(texts(tables, "tileBadge"), QStringList { "3 onay" });
    EXPECT_EQ(texts(tables, "tileSubtitle"), QStringList { "3 masa · açık sipariş ve ödeme" });
    EXPECT_EQ(texts(&home, "setupBannerText"), QStringList { "Kurulum sihirbazını tamamlayarak ekibinizi hazırlayın." });

    // A decision elsewhere changes the badge without reopening the home, once the burst is over.
    holdReloads(&home);
    // Written straight to the table, so the home does not learn of it until the counts are
    // refreshed.
    exec(QStringLiteral("UPDATE table_orders SET status = 'rejected' WHERE table_id = 'b1'"));
    for (int i = 0; i < 10; ++i)
        await(orders.refreshTableOrderCounts());
    // Ten refreshes have not changed the badge yet, as the held reload is still to come. After it
    // b1 is gone, and b2 and b3 make 2.
    EXPECT_EQ(home.pendingTableCount(), 3);
    ASSERT_TRUE(fireReload(&home));
    ASSERT_TRUE(waitFor([&] { return home.pendingTableCount() == 2; }));
    EXPECT_FALSE(reloadDue(&home));
    Q_UNUSED(second);
}

// Needs no fixture: the texts come from plain functions of their arguments.
TEST(RestaurantHomeTexts, WithoutTables)
{
    // No tables, none waiting, waiter module on: all five tiles are there, and the first has a
    // hint in place of a count and no badge.
    const QList<restaurant::ui::HubTile> tiles = restaurant::ui::restaurantHubTiles(0, 0, true);
    EXPECT_EQ(tiles[0].subtitle, QStringLiteral("Henüz masa yok — QR Menü’den ekleyin"));
    EXPECT_TRUE(tiles[0].badge.isEmpty());
    EXPECT_EQ(tiles.size(), 5);
    EXPECT_EQ(restaurant::ui::setupReminderText(0),
        QStringLiteral("Masalar, garson ataması ve bulut hesabı bağlantısı adımlarını izleyin."));
    EXPECT_EQ(restaurant::ui::restaurantGuideSections().size(), 9);
}

TEST_F(RestaurantScreens, TheWizardWalksFivePagesAndBitirStoresTheSetupEveryTime)
{
    setTables(QStringLiteral("[]"));
    // Starts with a finished setup. The mark is deleted before the last click, so finding it again
    // proves that the button writes it and does not skip a setup done before.
    exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('restaurant_setup_completed', '1')"));
    restaurant::ui::RestaurantSetupWizard wizard(services());
    QSignalSpy finished(&wizard, &restaurant::ui::RestaurantPage::finished);
    wizard.resize(1024, 700);
    wizard.show();
    await(wizard.load());
    EXPECT_EQ(wizard.pageText(1), QStringLiteral("Henüz masa yok. QR Menü ekranından masa ekleyin ve menüyü yayınlayın."));
    EXPECT_EQ(wizard.pageText(3).left(21), QStringLiteral("Personel bölümünden g"));
    auto* forward = wizard.findChild<QPushButton*>(QStringLiteral("wizardForward"));
    auto* back = wizard.findChild<QPushButton*>(QStringLiteral("wizardBack"));
    EXPECT_FALSE(back->isVisible());
    // Returns nothing because it uses ASSERT. It is called after each step, since a page's texts
    // can be measured once that page is on show.
    const auto pageShowsWhole = [&] {
        // Once the page has slid in and laid its texts out.
        auto* pages = wizard.findChild<QStackedWidget*>();
        // A page sliding in has an offset; position (0, 0) means that it has arrived.
        ASSERT_TRUE(waitFor([&] { return pages->currentWidget()->pos().isNull(); }));
        drainEvents();
        for (const char* name : { "wizardTitle", "wizardText" })
            for (core::KitLabel* label : wizard.findChildren<core::KitLabel*>(QString::fromLatin1(name)))
                if (label->isVisibleTo(&wizard)) {
                    EXPECT_TRUE(test::showsLabelWhole(label)) << name << " on page " << wizard.step();
                }
        keepScreenshot(&wizard, QStringLiteral("restaurant-wizard-%1").arg(wizard.step()));
    };
    pageShowsWhole();
    // Steps count from 0, so four clicks lead from the first of five pages to step 4, where the
    // same button finishes the setup.
    for (int i = 0; i < 4; ++i) {
        forward->click();
        pageShowsWhole();
    }
    EXPECT_EQ(wizard.step(), 4);
    EXPECT_EQ(forward->text(), QStringLiteral("Bitir"));
    EXPECT_TRUE(back->isVisible());
    exec(QStringLiteral("DELETE FROM app_settings WHERE key = 'restaurant_setup_completed'"));
    forward->click();
    // The click saves asynchronously. The signal is awaited first, and the stored value is read
    // after it.
    ASSERT_TRUE(waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0][0].toBool(), true);
    EXPECT_EQ(scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'restaurant_setup_completed'")).toString(),
        QStringLiteral("1"));
}

// Checks that a setup that cannot be stored leaves the wizard open on its last page with a
// message.
TEST_F(RestaurantScreens, AFailedBitirKeepsTheWizard)
{
    restaurant::ui::RestaurantSetupWizard wizard(services());
    QSignalSpy finished(&wizard, &restaurant::ui::RestaurantPage::finished);
    wizard.show();
    await(wizard.load());
    // Dropped after the load, so opening the wizard works and the saving is what fails.
    exec(QStringLiteral("DROP TABLE app_settings"));
    for (int i = 0; i < 4; ++i)
        wizard.next();
    // Has to end normally despite the failed write. No finished signal may follow, since that
    // would report a setup that was not stored.
    await(wizard.finishSetup());
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(wizard.step(), 4);
    EXPECT_EQ(barText(&wizard), QStringLiteral("Kurulum kaydedilemedi."));
}

TEST_F(RestaurantScreens, WaiterLabelsAndChoices)
{
    // User 2 alone has the waiter right, so the labels of 3 and 9 get the suffix. The name falls
    // back from full name to username to the id, and an empty full name counts as missing.
    const QSet<qint64> waiters { 2 };
    struct Case {
        QVariantMap user;
        QString label;
    };
    const QList<Case> cases = {
        { { { "id", 2 }, { "full_name", "Ali Kaya" }, { "username", "ali" } }, "Ali Kaya" },
        { { { "id", 3 }, { "full_name", "" }, { "username", "veli" } }, "veli (garson yetkisi yok)" },
        { { { "id", 9 } }, "Kullanıcı #9 (garson yetkisi yok)" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(restaurant::ui::waiterLabel(c.user, waiters), c.label);
    // Waiter 9 is assigned to a table but not among the given waiters. He is still offered, so his
    // assignment can be shown, while waiter 2, who is in both, is listed once.
    const QList<QVariantMap> offered = restaurant::ui::offeredWaiters(
        { { { "id", 2 }, { "full_name", "Ali Kaya" } } }, {}, { { "T1", 9 }, { "T2", 2 } });
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].value("id").toLongLong(), 2);
    EXPECT_EQ(offered[1].value("id").toLongLong(), 9);

    setTables(QStringLiteral(R"([{"id":"T1","name":"Masa 1"}])"));
    // An ADMIN passes the waiter check from services(), so this user can be chosen.
    const qint64 admin = addUser(QStringLiteral("patron"), QStringLiteral("ADMIN"), QStringLiteral("{}"));
    restaurant::ui::WaiterAssignmentScreen screen(services());
    screen.show();
    ASSERT_TRUE(waitFor([&] { return !screen.isLoading(); }));
    // The selector's object name ends with the assigned waiter's id, and with nothing while the
    // table has none.
    auto* selector = screen.findChild<QComboBox*>(QStringLiteral("waiter-T1-"));
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->itemText(0), QStringLiteral("Atanmadı"));
    await(screen.chooseWaiter(QStringLiteral("T1"), admin));
    // After the choice a selector with the new id in its name has to exist, so the screen shows
    // the assignment and the setting below stores it.
    EXPECT_NE(screen.findChild<QComboBox*>(QStringLiteral("waiter-T1-%1").arg(admin)), nullptr);
    EXPECT_EQ(scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'table_waiter_assignments'")).toString(),
        QStringLiteral(R"({"T1":%1})").arg(admin));

    // A write that fails says so.
    exec(QStringLiteral("DROP TABLE app_settings"));
    // Taking the waiter away is a write as well. With the settings table gone it fails, and the
    // screen has to say so.
    await(screen.chooseWaiter(QStringLiteral("T1"), std::nullopt));
    EXPECT_EQ(barText(&screen), QStringLiteral("Garson ataması kaydedilemedi."));
}

} // namespace
} // namespace tarvo::test
