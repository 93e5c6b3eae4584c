/*
 * Checks the display's own logic without showing a window. CustomerDisplayState takes JSON text
 * through handleDisplayUpdate, keeps it as its payload, and derives the view, the amounts and the
 * adverts from it. A success message also starts a timer that brings the state back to idle, which
 * the tests fire by hand. The placement tests pass made-up display areas to
 * customerDisplayPlacement and record the calls that prepareCustomerDisplayWindow makes on a
 * window manager.
 */
#include "devices/customer_display_placement.h"
#include "devices/customer_display_state.h"
#include "support/await.h"
#include "support/recording_window_manager.h"
#include "support/sqlite_file.h"
#include "support/waits.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tarvo;
using devices::CustomerDisplayState;

namespace {
const QString kUpdate = QStringLiteral("update_cart");
const QString kActive = QStringLiteral(R"({"state":"active","items":[{"name":"Çay","quantity":1,"lineTotal":15}],"total":"15.5"})");
}

TEST(CustomerDisplayState, TakesOnlyObjectsForItsOwnMethod)
{
    CustomerDisplayState state;
    ASSERT_EQ(state.handleDisplayUpdate(kUpdate, kActive), QStringLiteral("ok"));
    EXPECT_DOUBLE_EQ(state.amount("total"), 15.5); // a numeric text counts

    // None of the rejected messages below may change this payload, not even in part.
    const QVariantMap before = state.payload();
    EXPECT_THROW(state.handleDisplayUpdate(kUpdate, QStringLiteral("{bozuk")), std::exception);
    EXPECT_EQ(state.handleDisplayUpdate(kUpdate, QStringLiteral("[1]")), std::nullopt);
    // The method name has to match in full; "update" is just the beginning of update_cart.
    EXPECT_EQ(state.handleDisplayUpdate(QStringLiteral("update"), QStringLiteral(R"({"state":"idle"})")), std::nullopt);
    // Once the display is no longer shown, even a well-formed update gets the empty answer.
    state.setShown(false);
    EXPECT_EQ(state.handleDisplayUpdate(kUpdate, QStringLiteral(R"({"state":"idle"})")), std::nullopt);
    EXPECT_EQ(state.payload(), before);
}

TEST(CustomerDisplayState, ChoosesTheView)
{
    // "active" needs at least one item, otherwise the customer would face an empty basket, so it
    // falls back to idle, as an unknown or absent state does. "payment" and "success" are shown
    // without items.
    const struct {
        const char* message;
        const char* view;
    } cases[] = {
        { R"({"state":"active","items":[{"name":"Çay"}]})", "active" },
        { R"({"state":"active","items":[]})", "idle" },
        { R"({"state":"active"})", "idle" },
        { R"({"state":"bilinmeyen","items":[{"name":"Çay"}]})", "idle" },
        { R"({})", "idle" },
        { R"({"state":"payment"})", "payment" },
        { R"({"state":"success"})", "success" },
    };
    for (const auto& c : cases) {
        // A new state for each case, so that no payload carries over from the one before.
        CustomerDisplayState state;
        state.handleDisplayUpdate(kUpdate, QString::fromUtf8(c.message));
        EXPECT_EQ(state.viewName(), QString::fromUtf8(c.view)) << c.message;
    }
}

TEST(CustomerDisplayState, AdvertsNeedTheBooleanAndAPath)
{
    // The flag must be a JSON true; the text "true" does not count and empties the media as well.
    // Blank paths are dropped, so the first row keeps 2 of its 3 entries. A bare string in place
    // of the list gives no media.
    const struct {
        const char* message;
        bool showAds;
        int media;
    } cases[] = {
        { R"({"adsEnabled":true,"adMediaPaths":["/a.png","  ","/b.mov"]})", true, 2 },
        { R"({"adsEnabled":"true","adMediaPaths":["/a.png"]})", false, 0 },
        { R"({"adsEnabled":true,"adMediaPaths":[]})", false, 0 },
        { R"({"adsEnabled":true,"adMediaPaths":"/a.png"})", false, 0 },
    };
    for (const auto& c : cases) {
        CustomerDisplayState state;
        state.handleDisplayUpdate(kUpdate, QString::fromUtf8(c.message));
        EXPECT_EQ(state.showAds(), c.showAds) << c.message;
        EXPECT_EQ(state.adMedia().size(), c.media) << c.message;
    }
}

TEST(CustomerDisplayState, SuccessReturnsToIdleAfterTheLastSuccess)
{
    // The time is long, so only the test ends it; a second success starts it again from full.
    CustomerDisplayState state(1h);
    QTimer* reset = tarvo::test::namedTimer(&state, QLatin1String(CustomerDisplayState::kSuccessResetTimerName));
    ASSERT_NE(reset, nullptr);
    reset->setTimerType(Qt::PreciseTimer); // a coarse hour may be aligned, hiding the restart from remainingTime
    const QString success = QStringLiteral(
        R"({"state":"success","items":[{"name":"Çay"}],"changeAmount":20,"paymentType":"Nakit","adsEnabled":true,"adMediaPaths":["/a.png"]})");
    state.handleDisplayUpdate(kUpdate, success);
    ASSERT_TRUE(state.successResetPending());
    // Lets more than 20 ms pass, until less than 3599980 of the 3600000 ms are left. Without this
    // gap a restarted timer could not be told from one that simply went on.
    ASSERT_TRUE(tarvo::test::waitFor([&] { return reset->remainingTime() < reset->interval() - 20; }));
    const int leftOfTheFirst = reset->remainingTime();
    state.handleDisplayUpdate(kUpdate, success);
    // More time left than before is possible only if the second success started the timer again.
    EXPECT_GT(reset->remainingTime(), leftOfTheFirst);
    EXPECT_EQ(state.state(), QStringLiteral("success"));
    ASSERT_TRUE(tarvo::test::fireTimer(reset));
    EXPECT_EQ(state.state(), QStringLiteral("idle"));
    EXPECT_FALSE(state.successResetPending());
    // Every key but the state and the items is kept, and the adverts stay.
    QVariantMap expected = QJsonDocument::fromJson(success.toUtf8()).object().toVariantMap();
    expected.insert("state", "idle");
    // The items become an empty list and are not removed, so the key is still present in the
    // payload.
    expected.insert("items", QVariantList());
    EXPECT_EQ(state.payload(), expected);
    EXPECT_TRUE(state.showAds());

    // An "active" inside the time is shown at once and the return still comes; "payment" cancels it.
    state.handleDisplayUpdate(kUpdate, success);
    state.handleDisplayUpdate(kUpdate, kActive);
    // The view follows the new message although the timer from the success before it is still
    // running.
    EXPECT_EQ(state.viewName(), QStringLiteral("active"));
    EXPECT_TRUE(state.successResetPending());
    state.handleDisplayUpdate(kUpdate, success);
    state.handleDisplayUpdate(kUpdate, QStringLiteral(R"({"state":"payment"})"));
    EXPECT_FALSE(state.successResetPending());
    // No running timer is left to fire.
    EXPECT_FALSE(tarvo::test::fireTimer(reset));
    // Lets a return to idle that was already queued take effect, so that it would show in the next
    // check.
    tarvo::test::drainEvents();
    EXPECT_EQ(state.state(), QStringLiteral("payment"));
}

TEST(CustomerDisplayPlacement, UsesALargeEnoughSecondDisplay)
{
    const QRect primary(0, 0, 1920, 1040);
    // The window takes 95% of the width and 92% of the height of the second area: 1920 × 0.95 =
    // 1824 and 1040 × 0.92 = 956.8. Below 900 wide or 600 high the area is refused, logged, and
    // the default 1100x720 used. At 920x620 the shares would be 874 and 570.4, so they are raised
    // to 900 and 600. A single display is normal and is not logged.
    const struct {
        QList<QRect> areas;
        QRectF bounds;
        bool placed;
        int logged;
    } cases[] = {
        { { primary }, QRectF(0, 0, 1100, 720), false, 0 },
        { { primary, QRect(1920, 0, 1920, 1040) }, QRectF(1920, 0, 1824, 956.8), true, 0 },
        { { primary, QRect(1920, 0, 800, 1040) }, QRectF(0, 0, 1100, 720), false, 1 },
        { { primary, QRect(1920, 0, 1920, 580) }, QRectF(0, 0, 1100, 720), false, 1 },
        { { primary, QRect(1920, 0, 920, 620) }, QRectF(1920, 0, 900, 600), true, 0 }, // the lower limits win
    };
    for (const auto& c : cases) {
        test::LogCapture log;
        const auto placement = devices::customerDisplayPlacement([&c] {
            QList<platform::DisplayInfo> displays;
            // The same rectangle fills both of the first two fields, so the table does not show
            // which of them the placement reads.
            for (const QRect& area : c.areas)
                displays.append({ area, area, 1 });
            return displays;
        });
        EXPECT_EQ(placement.bounds, c.bounds) << c.areas.size();
        EXPECT_EQ(placement.placed, c.placed);
        EXPECT_EQ(log.count(QStringLiteral("Monitör bilgisi okunamadı: ")), c.logged);
    }
    test::LogCapture log;
    // A failure to read the displays ends in the same default as a single display, but its text
    // goes to the log.
    const auto unreadable = devices::customerDisplayPlacement(
        []() -> QList<platform::DisplayInfo> { throw std::runtime_error("ekranlar okunamadı"); });
    EXPECT_FALSE(unreadable.placed);
    EXPECT_EQ(unreadable.bounds, QRectF(0, 0, 1100, 720));
    EXPECT_EQ(log.count(QStringLiteral("Monitör bilgisi okunamadı: ekranlar okunamadı")), 1);
}

TEST(CustomerDisplayPlacement, PreparationCentresTheDefaultAndRaisesTheWindow)
{
    test::RecordingWindowManager windowManager; // one display
    test::await(devices::prepareCustomerDisplayWindow(&windowManager, 1ms));
    // The order matters: the bounds are set before the window is raised, and always-on-top is
    // switched off again so that the display does not stay above other windows.
    EXPECT_EQ(windowManager.calls,
        (QStringList { "init", "bounds(0,0 1100x720)", "alwaysOnTop(on)", "alwaysOnTop(off)" }));

    test::RecordingWindowManager failing;
    // The window manager fails at the raising step. The failure is logged once and must not escape
    // from the awaited preparation.
    failing.failing = QStringList { "alwaysOnTop(on)" };
    test::LogCapture log;
    test::await(devices::prepareCustomerDisplayWindow(&failing, 1ms));
    EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı gösterilemedi: ")), 1);
}
