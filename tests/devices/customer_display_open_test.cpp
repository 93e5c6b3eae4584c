/*
 * Opens the customer display through a real CustomerDisplayLink and CustomerDisplayController that
 * sit on FakeAppWindows instead of real windows. An openCustomerDisplay call runs from the
 * controller through the link to the fake, and the tests read the outcome back from the fake's
 * recorded requests and posted messages, the window the link remembers, and the notices collected
 * by the screen callbacks. A second opening on the same controller depends on what the first one
 * left in the link. The argument matcher is tested by itself at the end.
 */
#include "core/kiosk_mode.h"
#include "devices/customer_display_controller.h"
#include "devices/customer_display_link.h"
#include "support/await.h"
#include "support/recording_window_manager.h"
#include "support/sqlite_file.h"

#include "customer_display_fake_windows.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tarvo;

namespace {

// Compared character for character with the text after "create:", so it has to equal what the link
// sends, spacing included.
const QString kArgument = QStringLiteral(R"({"type":"customer_display"})");
const QString kIdle = QStringLiteral(R"({"state":"idle"})");

struct OpenFixture {
    test::FakeAppWindows windows;
    // windows has to stay declared above link: members are built in declaration order, and link
    // receives windows here. The 20 is how many times the window list is asked for again after a
    // create, which WindowNeverListedIsAFailure counts.
    devices::CustomerDisplayLink link { windows, { 1ms, 1ms, 1ms, 20 } };
    QStringList notices; // "green:<text>" / "orange:<text>"
    bool cartHasLines = false;
    core::KioskMode* kiosk = nullptr;

    // The callbacks capture this, so the fixture must outlive the returned controller and must not
    // be moved meanwhile. cartHasLines is read at the time of the call, so a test may change it
    // later.
    std::unique_ptr<devices::CustomerDisplayController> controller()
    {
        devices::CustomerDisplayScreen screen;
        screen.cartHasLines = [this] { return cartHasLines; };
        screen.buildPayload = [](const sales::CustomerDisplayRequest& request) {
            sales::CustomerDisplayPayload payload;
            payload.state = request.state;
            return payload;
        };
        screen.notify = [this](const QString& text, bool opened) {
            notices.append((opened ? QStringLiteral("green:") : QStringLiteral("orange:")) + text);
        };
        // The pointer is copied here, so a test has to set kiosk before it calls controller().
        screen.kiosk = kiosk;
        return std::make_unique<devices::CustomerDisplayController>(link, std::move(screen));
    }
};

} // namespace

TEST(CustomerDisplayOpen, CreatesOnceThenReshowsTheRememberedWindow)
{
    OpenFixture f;
    auto controller = f.controller();
    test::await(controller->openCustomerDisplay());
    EXPECT_TRUE(controller->displayOpen());
    ASSERT_TRUE(f.link.rememberedWindow());
    // The existing windows are looked through before one is created.
    EXPECT_EQ(f.windows.requests.first(), QStringLiteral("list"));
    EXPECT_EQ(f.windows.requests.filter(QStringLiteral("create:")), QStringList { QStringLiteral("create:") + kArgument });
    // The short idle message, then the screen's own state.
    ASSERT_EQ(f.windows.posted.size(), 2);
    EXPECT_EQ(f.windows.posted.first(), kIdle);
    EXPECT_EQ(f.notices, QStringList { QStringLiteral("green:Müşteri ekranı açıldı.") });

    // Cleared so that first() below is the first request of the second press, not of the first
    // one.
    f.windows.requests.clear();
    test::await(controller->openCustomerDisplay());
    // The remembered id is shown directly, with no list request before it.
    EXPECT_EQ(f.windows.requests.first(), QStringLiteral("show:1"));
    EXPECT_TRUE(f.windows.requests.filter(QStringLiteral("create:")).isEmpty());
}

TEST(CustomerDisplayOpen, ClosedDisplayIsRecreatedAfterAFailedReshow)
{
    OpenFixture f;
    auto controller = f.controller();
    test::await(controller->openCustomerDisplay());
    // The link is not told about this, so it still remembers window 1 and tries to show it first.
    f.windows.closeAll(); // the cashier closed it
    test::LogCapture log;
    f.windows.requests.clear();
    test::await(controller->openCustomerDisplay());
    EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı yeniden gösterilemedi: ")), 1);
    EXPECT_EQ(f.windows.requests.filter(QStringLiteral("create:")).size(), 1);
    // Id 2 proves that the stale window 1 was replaced in the link's memory and not merely
    // reported as open.
    EXPECT_EQ(f.link.rememberedWindow()->windowId, QStringLiteral("2"));
    EXPECT_TRUE(controller->displayOpen());
}

TEST(CustomerDisplayOpen, FindsAnExistingDisplayByItsArgument)
{
    OpenFixture f;
    // The display stands second, behind a report window, so taking the first listed window would
    // give 3 instead of 7.
    f.windows.windows = { { QStringLiteral("3"), QStringLiteral(R"({"type":"report"})") },
        { QStringLiteral("7"), QStringLiteral(R"({"type":"customer_display"})") } };
    auto controller = f.controller();
    test::await(controller->openCustomerDisplay());
    EXPECT_EQ(f.link.rememberedWindow()->windowId, QStringLiteral("7"));
    EXPECT_TRUE(f.windows.requests.filter(QStringLiteral("create:")).isEmpty());
    EXPECT_TRUE(f.windows.requests.contains(QStringLiteral("show:7")));
}

TEST(CustomerDisplayOpen, WindowNeverListedIsAFailure)
{
    OpenFixture f;
    // The fake accepts the create but leaves the new window out of its list, so the link keeps
    // asking until its attempts run out.
    f.windows.listCreated = false;
    auto controller = f.controller();
    test::LogCapture log;
    test::await(controller->openCustomerDisplay());
    EXPECT_FALSE(controller->displayOpen());
    EXPECT_FALSE(f.link.rememberedWindow());
    // The flag has to fall after a failure too; left set, it would make the next press fail as a
    // second press does.
    EXPECT_FALSE(f.link.isOpening());
    EXPECT_EQ(log.count(QStringLiteral("Müşteri ekranı açılamadı: ")), 1);
    // One request looks for an existing display before the create and 20 look for the new one
    // after it, 21 in all.
    EXPECT_EQ(f.windows.requests.count(QStringLiteral("list")), 1 + 20);
    EXPECT_EQ(f.notices,
        QStringList { QStringLiteral("orange:Müşteri ekranı açılamadı. Kiosk modundan çıkıp tekrar deneyin.") });
    EXPECT_TRUE(f.windows.posted.isEmpty());
}

TEST(CustomerDisplayOpen, SecondPressWhileOpeningFailsAtOnce)
{
    test::FakeAppWindows windows;
    // The third wait is 30ms instead of the fixture's 1ms. The second press has to finish while
    // the first opening is still under way, otherwise displayOpen() would already be true at the
    // check below.
    devices::CustomerDisplayLink link(windows, { 1ms, 1ms, 30ms, 20 });
    devices::CustomerDisplayScreen screen;
    screen.buildPayload = [](const sales::CustomerDisplayRequest&) { return sales::CustomerDisplayPayload {}; };
    QStringList notices;
    screen.notify = [&notices](const QString& text, bool opened) { notices.append(opened ? "green:" + text : "orange:" + text); };
    devices::CustomerDisplayController controller(link, screen);

    // A QCoro::Task starts running when it is called and returns at its first suspension, so the
    // opening is already in progress here. The task is kept so that it can be awaited after the
    // second press.
    QCoro::Task<> first = controller.openCustomerDisplay();
    ASSERT_TRUE(link.isOpening());
    test::await(controller.openCustomerDisplay());
    EXPECT_FALSE(controller.displayOpen());
    EXPECT_EQ(notices, QStringList { QStringLiteral("orange:Müşteri ekranı açılamadı. Kiosk modundan çıkıp tekrar deneyin.") });
    test::await(std::move(first));
    EXPECT_TRUE(controller.displayOpen()); // the button then reads "Çift Ekran Açık"
    EXPECT_EQ(notices.last(), QStringLiteral("green:Müşteri ekranı açıldı."));
    // The refused press made no window of its own, and it did not stop the first one from
    // finishing.
    EXPECT_EQ(windows.requests.filter(QStringLiteral("create:")).size(), 1);
}

TEST(CustomerDisplayOpen, LeavesKioskModeFirst)
{
    test::RecordingWindowManager windowManager;
    core::KioskMode kiosk(windowManager);
    test::await(kiosk.enterKioskMode());
    ASSERT_TRUE(kiosk.isInKiosk());
    OpenFixture f;
    // Set before controller(), which copies the pointer into the screen.
    f.kiosk = &kiosk;
    auto controller = f.controller();
    test::await(controller->openCustomerDisplay());
    EXPECT_FALSE(kiosk.isInKiosk());
    EXPECT_EQ(f.notices,
        QStringList { QStringLiteral("green:Müşteri ekranı açıldı. Çift ekran için kiosk modu kapatıldı.") });
}

TEST(CustomerDisplayOpen, SilentOpenWithTwoDisplaysOnly)
{
    // With one display the automatic opening does nothing, with two it opens the window. Neither
    // case may produce a notice, unlike a press of the button.
    for (const int count : { 1, 2 }) {
        OpenFixture f;
        devices::CustomerDisplayScreen screen;
        screen.buildPayload = [](const sales::CustomerDisplayRequest&) { return sales::CustomerDisplayPayload {}; };
        screen.notify = [&f](const QString& text, bool) { f.notices.append(text); };
        // The entries are default-made, so the two rounds differ in the length of the list and in
        // nothing else.
        screen.displays = [count] { return QList<platform::DisplayInfo>(count, platform::DisplayInfo {}); };
        devices::CustomerDisplayController controller(f.link, screen);
        test::await(controller.autoOpenCustomerDisplay());
        EXPECT_EQ(controller.displayOpen(), count == 2) << count;
        EXPECT_TRUE(f.notices.isEmpty()) << count;
    }
    OpenFixture f;
    devices::CustomerDisplayScreen screen;
    // A display list that cannot be read counts as having no second display, and the exception
    // does not reach the caller.
    screen.displays = []() -> QList<platform::DisplayInfo> { throw std::runtime_error("ekran listesi yok"); };
    devices::CustomerDisplayController controller(f.link, screen);
    EXPECT_FALSE(controller.hasSecondDisplay());
}

TEST(CustomerDisplayOpen, RecognisesTheDisplayArgument)
{
    const struct {
        QString text;
        bool display;
    } cases[] = {
        { QStringLiteral(R"({"type":"customer_display"})"), true },
        { QStringLiteral("eski customer_display penceresi"), true },
        { QStringLiteral(R"({"type":"customer\u005fdisplay"})"), true },
        { QStringLiteral(R"({"type":"x"})"), false },
        { QStringLiteral("{type:customer-display"), false },
        { QStringLiteral("[\"customer\\u005fdisplay\"]"), false },
        { QString(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(devices::isCustomerDisplayWindowArgument(c.text), c.display) << c.text.toStdString();
}
