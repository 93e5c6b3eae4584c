/*
 * These tests drive the kitchen display and the kitchen queue as real widgets over the fixture's
 * database and check what a cook would see. Orders are written straight to the tables, the screen
 * is opened or made to reload, and visible widgets are then looked up by object name. Reads and
 * saves finish later than the click or timer that starts them, so the tests wait for a visible
 * result, or drain the database where nothing is expected to change. The station filter lives in
 * the shared kitchen object and the device lock in app_settings, which is why one can be reset
 * while the other survives. Time moves when a test sets the clock and fires a timer by name.
 */
#include "restaurant_fixture.h"

#include "core/ui/pull_to_refresh.h"
#include "core/ui/snack_bar.h"
#include "data/app_settings.h"
#include "restaurant/ui/kitchen_display_screen.h"
#include "restaurant/ui/kitchen_queue_screen.h"
#include "support/counting_alert_sound.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace tarvo::test {
namespace {

using restaurant::ui::KitchenDisplayScreen;
using restaurant::ui::KitchenQueueScreen;

// Holds the helpers for both screens; the queue tests derive from it to reuse the order and lookup
// functions.
class KitchenScreens : public RestaurantFixture {
protected:
    // Writes one approved order with a line of quantity 2 for each product and returns its id. It
    // goes past the screens, so an open one shows the order after its next reload. The table text
    // serves as both id and name.
    qint64 approvedOrder(const QString& table, QList<qint64> products, const QString& approvedAt = QStringLiteral("2026-03-05T12:25:00"))
    {
        QList<restaurant::TableOrderLine> lines;
        // The line takes the product's stored name, which is the text the tickets are later
        // compared with.
        for (const qint64 id : products)
            lines.append(line(id, 2, 10, scalar(QStringLiteral("SELECT name FROM products WHERE id = ?"), { id }).toString()));
        const qint64 id = run([=, this](data::Sql& sql) {
            restaurant::NewTableOrder o;
            o.lines = lines;
            o.source = QStringLiteral("qr_cloud");
            o.status = QStringLiteral("approved");
            o.tableId = table;
            o.tableName = table;
            return restaurant::insertTableOrder(sql, clock->now(), o);
        });
        // The approval time is set by a separate update, so a test can choose it to the second
        // independently of the clock used for the insert.
        exec(QStringLiteral("UPDATE table_orders SET approved_at = ? WHERE id = ?"), { approvedAt, id });
        return id;
    }

    // Returns the display once its first load is over, so tests can check tickets at once. A load
    // that never ends is recorded as a failure, but the screen is still returned.
    std::unique_ptr<KitchenDisplayScreen> openDisplay(QSize size = { 1366, 768 })
    {
        auto screen = std::make_unique<KitchenDisplayScreen>(restaurant::ui::KitchenDisplayServices {
            .kitchen = &kitchen, .database = db.get(), .alertSound = &sound, .clock = clock, .openParkedEvents = {} });
        screen->resize(size);
        screen->show();
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        drainEvents();
        return screen;
    }
    // Collects the widgets with this name that are not hidden within the screen. Asking relative
    // to the screen makes the answer depend on the page's own hiding, not on the window's state.
    // Results come in findChildren order, which the list comparisons below rely on.
    static QList<QWidget*> shown(QWidget* screen, const QString& name)
    {
        drainEvents(); // cards built into a shown page show once their show event has run
        QList<QWidget*> found;
        for (QWidget* widget : screen->findChildren<QWidget*>(name))
            if (widget->isVisibleTo(screen))
                found.append(widget);
        return found;
    }
    // Works for names given to labels; each widget found is read as a QLabel.
    static QStringList shownTexts(QWidget* screen, const QString& name)
    {
        QStringList texts;
        for (QWidget* widget : shown(screen, name))
            texts.append(qobject_cast<QLabel*>(widget)->text());
        return texts;
    }
    static QString title(KitchenDisplayScreen& screen) { return screen.findChild<QLabel*>("kitchenTitle")->text(); }
    // The station menu holds a single entry whose text switches between locking and unlocking, so
    // checking the text also checks the lock state. A failed ASSERT leaves this helper but not the
    // calling test.
    static void chooseMenuEntry(KitchenDisplayScreen& screen, const QString& text)
    {
        const QList<QAction*> entries = screen.findChild<QToolButton*>("kitchenStationMenu")->menu()->actions();
        ASSERT_EQ(entries.size(), 1);
        ASSERT_EQ(entries[0]->text(), text);
        entries[0]->trigger();
    }
    // Waits for a message bar, then returns its text and deletes it, so the next call cannot read
    // the same message again. Gives nullopt if no bar appears in time.
    static std::optional<QString> takeBar(QWidget* screen)
    {
        core::SnackBarHost* host = nullptr;
        (void)waitFor([&] {
            // Looked up again on each try, since the host may not exist until a message is shown.
            host = core::SnackBarHost::existingFor(screen);
            return host && host->visibleBar();
        });
        if (!host || !host->visibleBar())
            return std::nullopt;
        const QString text = host->visibleBar()->text();
        delete host->visibleBar();
        return text;
    }
    // Gives nullopt while no lock has been stored; after an unlock the value is present but empty.
    std::optional<QString> lockSetting()
    {
        return run([](data::Sql& sql) { return data::readAppSettingValue(sql, QStringLiteral("kds_locked_station")); });
    }

    // The display gets a pointer to this counter. As a fixture member it outlives the screens,
    // which are locals of the test bodies.
    CountingAlertSound sound;
};

TEST_F(KitchenScreens, StationFilterLockAndItsRestart)
{
    const qint64 kebab = addProduct(QStringLiteral("Adana"), 0, 200, QStringLiteral("grill"), false);
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 0, 20, QStringLiteral("bar"), false);
    // A station that has no chip of its own, with spaces around it: the ticket shows it trimmed,
    // and the filter files it under general.
    const qint64 pizza = addProduct(QStringLiteral("Margarita"), 0, 150, QStringLiteral(" Pizza "), false);
    approvedOrder(QStringLiteral("Bahçe 1"), { kebab, ayran });
    approvedOrder(QStringLiteral("Bahçe 2"), { kebab });
    approvedOrder(QStringLiteral("Salon 3"), { ayran, pizza });

    {
        auto screen = openDisplay();
        // The number in the title counts the tickets shown, so it follows the chips: 3 in all, 1
        // for general, 2 for the grill.
        EXPECT_EQ(title(*screen), QStringLiteral("Mutfak (3)"));
        EXPECT_EQ(shown(screen.get(), "kitchenTicket").size(), 3);
        EXPECT_TRUE(shownTexts(screen.get(), "ticketLineStation").contains(QStringLiteral("Pizza")));

        // "Tümü" cannot be locked.
        chooseMenuEntry(*screen, QStringLiteral("Bu cihazı seçili istasyona kilitle"));
        EXPECT_EQ(takeBar(screen.get()), QStringLiteral("Önce bir istasyon seçin (Izgara, Bar vb.)"));
        EXPECT_FALSE(lockSetting().has_value());

        screen->findChild<QPushButton*>("kitchenChip_general")->click();
        EXPECT_EQ(title(*screen), QStringLiteral("Mutfak (1)")); // the pizza counts as general
        screen->findChild<QPushButton*>("kitchenChip_grill")->click();
        EXPECT_EQ(title(*screen), QStringLiteral("Mutfak (2)")); // "Salon 3" holds nothing for the grill
        EXPECT_EQ(shownTexts(screen.get(), "ticketTable"), QStringList({ "Bahçe 1", "Bahçe 2" }));
        // A filtered ticket drops the other stations' lines: "Bahçe 1" also holds an Ayran, which
        // is not listed here.
        EXPECT_EQ(shownTexts(screen.get(), "ticketLineText"), QStringList({ "2x Adana", "2x Adana" }));

        chooseMenuEntry(*screen, QStringLiteral("Bu cihazı seçili istasyona kilitle"));
        EXPECT_EQ(takeBar(screen.get()), QStringLiteral("Bu cihaz Izgara istasyonuna kilitlendi."));
        EXPECT_EQ(lockSetting(), QStringLiteral("grill"));
        EXPECT_EQ(title(*screen), QStringLiteral("Mutfak — Izgara (2)"));
        // While locked the station chips are hidden, so the station can't be changed without
        // removing the lock first.
        EXPECT_FALSE(screen->findChild<QPushButton*>("kitchenChip_all")->isVisibleTo(screen.get()));
        EXPECT_EQ(shownTexts(screen.get(), "kitchenLockLine"), QStringList({ "Izgara tableti" }));
    }

    // The lock outlives the screen and the filter of the process.
    kitchen.setKitchenStationFilter(QStringLiteral("all"));
    auto reopened = openDisplay({ 1024, 700 });
    EXPECT_TRUE(reopened->isLocked());
    EXPECT_EQ(title(*reopened), QStringLiteral("Mutfak — Izgara (2)"));
    chooseMenuEntry(*reopened, QStringLiteral("İstasyon kilidini kaldır"));
    EXPECT_EQ(takeBar(reopened.get()), QStringLiteral("İstasyon kilidi kaldırıldı."));
    // Unlocking leaves an empty value behind, not a missing one; a nullopt would fail this
    // comparison.
    EXPECT_EQ(lockSetting(), QString());
    // Removing the lock keeps the grill as an ordinary filter, with its chip checked, instead of
    // jumping back to all tickets.
    EXPECT_EQ(kitchen.stationFilter(), QStringLiteral("grill"));
    EXPECT_TRUE(reopened->findChild<QPushButton*>("kitchenChip_grill")->isChecked());
}

TEST_F(KitchenScreens, StoredAllOrEmptyLockOpensUnlocked)
{
    // Neither value names a station to lock to, so both must open like a device that was never
    // locked.
    for (const QString& stored : { QStringLiteral("all"), QStringLiteral("") }) {
        SCOPED_TRACE(stored.toStdString());
        // REPLACE lets the second round overwrite the row left by the first.
        exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('kds_locked_station', ?)"), { stored });
        auto screen = openDisplay();
        EXPECT_FALSE(screen->isLocked());
        EXPECT_EQ(title(*screen), QStringLiteral("Mutfak (0)"));
        EXPECT_EQ(shown(screen.get(), "kitchenEmpty").size(), 1);
    }
}

TEST_F(KitchenScreens, ElapsedTimesAdvanceWithTheClock)
{
    const qint64 soup = addProduct(QStringLiteral("Çorba"), 0, 50, QStringLiteral("general"), false);
    approvedOrder(QStringLiteral("Bahçe 1"), { soup }, QStringLiteral("2026-03-05T12:24:53"));
    auto screen = openDisplay();
    // The fixture clock stands at 12:30:00, which is 5 min 7 s after the approval at 12:24:53.
    EXPECT_EQ(shownTexts(screen.get(), "ticketElapsed"), QStringList({ "5dk 07sn" }));
    EXPECT_EQ(shownTexts(screen.get(), "ticketClock"), QStringList({ "12:24" }));
    EXPECT_EQ(shownTexts(screen.get(), "ticketSource"), QStringList({ "QR" }));

    // The same card pointer is checked again after the tick, so the card has to be restyled in
    // place and not rebuilt.
    QWidget* card = shown(screen.get(), "kitchenTicket").value(0);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->styleSheet().contains(QStringLiteral("#43a047"))) << card->styleSheet().toStdString(); // green

    // Exactly one hour after approval. From here the text is in hours and minutes, without
    // seconds, and the card has turned from green to red.
    clock->set(QDateTime(QDate(2026, 3, 5), QTime(13, 24, 53)));
    ASSERT_TRUE(fireTimer(screen.get(), QStringLiteral("kitchenClockTimer")));
    EXPECT_EQ(shownTexts(screen.get(), "ticketElapsed"), QStringList({ "1s 0dk" }));
    EXPECT_TRUE(card->styleSheet().contains(QStringLiteral("#e53935"))) << card->styleSheet().toStdString(); // red
}

TEST_F(KitchenScreens, TheSoundPlaysWhenMoreTicketsShow)
{
    const qint64 kebab = addProduct(QStringLiteral("Adana"), 0, 200, QStringLiteral("grill"), false);
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 0, 20, QStringLiteral("bar"), false);
    approvedOrder(QStringLiteral("Bahçe 1"), { kebab });
    // Set before opening, so the first load already shows the grill alone.
    kitchen.setKitchenStationFilter(QStringLiteral("grill"));
    auto screen = openDisplay();
    // The ticket found on opening makes no sound; the first load just sets the count that later
    // loads are compared with.
    EXPECT_EQ(sound.played, 0);

    approvedOrder(QStringLiteral("Bahçe 2"), { kebab });
    ASSERT_TRUE(fireTimer(screen.get(), QStringLiteral("kitchenRefreshTimer")));
    ASSERT_TRUE(waitFor([&] { return shown(screen.get(), "kitchenTicket").size() == 2; }));
    // Lets outstanding database work finish before counting, so a second, unwanted sound would be
    // caught.
    ASSERT_TRUE(drainDatabase(*db));
    EXPECT_EQ(sound.played, 1);

    // A bar order does not show under the grill; a ticket made ready stays quiet.
    approvedOrder(QStringLiteral("Bar 1"), { ayran });
    ASSERT_TRUE(fireTimer(screen.get(), QStringLiteral("kitchenRefreshTimer")));
    // Nothing visible should change for the bar order, so there is no widget to wait for; draining
    // gives the reload time to end.
    ASSERT_TRUE(drainDatabase(*db));
    // Takes the count from 2 to 1, and a falling count must stay silent.
    qobject_cast<QPushButton*>(shown(screen.get(), "ticketAllReady").value(0))->click();
    ASSERT_TRUE(waitFor([&] { return shown(screen.get(), "kitchenTicket").size() == 1; }));
    ASSERT_TRUE(drainDatabase(*db));
    EXPECT_EQ(sound.played, 1);

    // The view goes from one grill ticket to two with the bar order, and that rise plays the sound
    // even though no new order came in.
    screen->findChild<QPushButton*>("kitchenChip_all")->click();
    ASSERT_TRUE(drainDatabase(*db));
    EXPECT_EQ(shown(screen.get(), "kitchenTicket").size(), 2);
    EXPECT_EQ(sound.played, 2);
}

TEST_F(KitchenScreens, FailedReadsKeepTheTicketsAndAFailedLockSaveChangesNothing)
{
    const qint64 kebab = addProduct(QStringLiteral("Adana"), 0, 200, QStringLiteral("grill"), false);
    approvedOrder(QStringLiteral("Bahçe 1"), { kebab });
    auto screen = openDisplay();
    ASSERT_EQ(shown(screen.get(), "kitchenTicket").size(), 1);

    // With the table renamed, the reload's query fails. The ticket read earlier must stay on
    // screen, and the refresh button must be there to try again.
    exec(QStringLiteral("ALTER TABLE table_order_items RENAME TO table_order_items_gone"));
    screen->findChild<QToolButton*>("kitchenRefresh")->click();
    ASSERT_TRUE(waitFor([&] { return !screen->isRefreshing(); }));
    ASSERT_TRUE(drainDatabase(*db));
    EXPECT_EQ(shown(screen.get(), "kitchenTicket").size(), 1);
    EXPECT_TRUE(shown(screen.get(), "kitchenRefresh").size() == 1);

    screen->findChild<QPushButton*>("kitchenChip_grill")->click();
    // Makes the lock save fail. The lock may take effect only after it is stored, so the screen
    // stays unlocked and the title carries no station name.
    exec(QStringLiteral("ALTER TABLE app_settings RENAME TO app_settings_gone"));
    chooseMenuEntry(*screen, QStringLiteral("Bu cihazı seçili istasyona kilitle"));
    EXPECT_EQ(takeBar(screen.get()), QStringLiteral("İstasyon kilidi kaydedilemedi."));
    EXPECT_FALSE(screen->isLocked());
    EXPECT_EQ(title(*screen), QStringLiteral("Mutfak (1)"));
}

class KitchenQueue : public KitchenScreens {
protected:
    // mayMark decides whether the queue offers marking at all, while checkMarkRight asks the
    // fixture's granted rights each time it is called. Keeping them apart lets a test take the
    // right away while the button is still on screen. No sync notices are connected, so changes
    // written elsewhere don't announce themselves.
    std::unique_ptr<KitchenQueueScreen> openQueue(bool mayMark)
    {
        auto screen = std::make_unique<KitchenQueueScreen>(restaurant::ui::KitchenQueueServices {
            .kitchen = &kitchen,
            .canMarkKitchenReady = [mayMark] { return mayMark; },
            .checkMarkRight = [this]() { return right(QStringLiteral("restoran"), QStringLiteral("siparis_onaylayabilir")); },
            .syncNotices = nullptr,
            .dataFlowStatus = nullptr,
        });
        // A narrow, phone-like size, unlike the wide display.
        screen->resize(390, 780);
        screen->show();
        EXPECT_TRUE(waitFor([&] { return !screen->isLoading(); }));
        drainEvents();
        return screen;
    }
};

TEST_F(KitchenQueue, ShowsEveryLineAndMarksWithTheRight)
{
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 0, 20, QStringLiteral("bar"), false);
    const qint64 kebab = addProduct(QStringLiteral("Adana"), 0, 200, QStringLiteral("grill"), false);
    const qint64 id = approvedOrder(QStringLiteral("Bahçe 1"), { ayran, kebab });
    // Sets one line to prepared while its order stays approved; the queue must still list that
    // line and flag it.
    exec(QStringLiteral("UPDATE table_order_items SET kitchen_status = 'prepared' WHERE product_id = ?"), { kebab });
    const qint64 untitled = approvedOrder(QStringLiteral(""), { ayran }, QStringLiteral("2026-03-05T12:26:00"));
    // With no table id or name the ticket falls back to the title "Masa".
    exec(QStringLiteral("UPDATE table_orders SET table_id = '', note = 'Acele' WHERE id = ?"), { untitled });
    // A filter left over from the display. Opening the queue sets it back to "all", because the
    // queue lists the lines of each station.
    kitchen.setKitchenStationFilter(QStringLiteral("grill"));

    auto screen = openQueue(true);
    EXPECT_EQ(kitchen.stationFilter(), QStringLiteral("all"));
    EXPECT_EQ(shown(screen.get(), "kitchenQueueReadOnly").size(), 0);
    EXPECT_EQ(shownTexts(screen.get(), "kitchenQueueTicketTitle"), QStringList({ "Bahçe 1", "Masa" }));
    EXPECT_EQ(shownTexts(screen.get(), "kitchenQueueLine"), QStringList({ "2× Ayran", "2× Adana", "2× Ayran" }));
    EXPECT_EQ(shownTexts(screen.get(), "kitchenQueueLineStation"), QStringList({ "Bar", "Izgara", "Bar" }));
    // Index 1 is the Adana line, the one marked prepared above.
    EXPECT_TRUE(shown(screen.get(), "kitchenQueueLine")[1]->property("prepared").toBool());
    EXPECT_EQ(shownTexts(screen.get(), "kitchenQueueNote"), QStringList({ "Acele" }));

    // The right is asked again at the press.
    granted.clear();
    // The button is still there, but with the right gone the press must leave the order approved.
    // Draining first makes sure a write started by the press would be seen.
    qobject_cast<QAbstractButton*>(shown(screen.get(), "kitchenQueueReady")[0])->click();
    ASSERT_TRUE(drainDatabase(*db));
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("approved"));
    granted = { QStringLiteral("siparis_onaylayabilir") };
    // The button is looked up afresh, as the earlier press may have rebuilt the cards.
    qobject_cast<QAbstractButton*>(shown(screen.get(), "kitchenQueueReady")[0])->click();
    // The prepared order leaves the queue and the untitled one remains.
    ASSERT_TRUE(waitFor([&] { return shown(screen.get(), "kitchenQueueTicket").size() == 1; }));
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("prepared"));
}

TEST_F(KitchenQueue, WithoutTheRightItIsReadOnly)
{
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 0, 20, QStringLiteral("bar"), false);
    approvedOrder(QStringLiteral("Bahçe 1"), { ayran });
    // Without the right the lines can still be read, but a notice takes the place of the ready
    // buttons.
    auto screen = openQueue(false);
    EXPECT_EQ(shownTexts(screen.get(), "kitchenQueueReadOnly"),
        QStringList({ "Salt okunur görünüm. Hazır işaretlemek için sipariş onay yetkisi gerekir." }));
    EXPECT_EQ(shownTexts(screen.get(), "kitchenQueueLine"), QStringList({ "2× Ayran" }));
    EXPECT_TRUE(shown(screen.get(), "kitchenQueueReady").isEmpty());
}

TEST_F(KitchenQueue, APullFromTheTopReloads)
{
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 0, 20, QStringLiteral("bar"), false);
    approvedOrder(QStringLiteral("Bahçe 1"), { ayran });
    auto screen = openQueue(true);
    ASSERT_EQ(shown(screen.get(), "kitchenQueueTicket").size(), 1);
    auto* list = screen->findChild<QScrollArea*>(QStringLiteral("kitchenQueueList"));
    ASSERT_NE(list, nullptr);
    // Presses near the top of the list and lets go further down; the distance between the two
    // points is the length of the pull.
    const auto pull = [&](int distance) {
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(100, 40));
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, QPoint(100, 40 + distance));
    };

    // Written by another device: no change notice reaches this screen.
    approvedOrder(QStringLiteral("Bahçe 2"), { ayran }, QStringLiteral("2026-03-05T12:26:00"));
    // Too short to count as a pull, so the new order must stay unseen. The drain and event pass
    // below give a wrongly started reload the chance to show itself.
    pull(30);
    ASSERT_TRUE(drainDatabase(*db));
    drainEvents();
    EXPECT_EQ(shown(screen.get(), "kitchenQueueTicket").size(), 1);
    // Measured from the widget's own limit, so the test still holds if that distance is changed.
    pull(core::PullToRefresh::kPullDistance + 10);
    EXPECT_TRUE(waitFor([&] { return shown(screen.get(), "kitchenQueueTicket").size() == 2; }));
}

} // namespace
} // namespace tarvo::test
