/*
 * Checks what a screen takes on through its hooks and gives back when it closes: followed signals,
 * a timer, a poller stop, owned controllers and a first-frame step. SampleScreen registers one set
 * of these in its constructor and reports into a Counts that the test owns, so the numbers can
 * still be read after the screen is destroyed. Periodic refreshes run against HeldRefreshes, whose
 * gates keep each refresh pending until the test releases it, which makes overlaps and late
 * endings repeatable. The remaining tests cover smaller screen helpers: the scanner receiver, the
 * first modifier selection, the stored palette and the support phone link.
 */
#include "cloud/data_flow_status.h"
#include "core/code_receiver_slot.h"
#include "core/modifier_selection.h"
#include "core/periodic_refresh.h"
#include "core/support_phone.h"
#include "core/theme_controller.h"
#include "core/ui/screen_hooks.h"
#include "data/app_settings.h"

#include "support/await.h"
#include "support/recording_file_opener.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// A screen that follows a notifier, owns a timer, a poller and a controller, and has a first-frame step.
class SampleScreen : public QWidget {
public:
    // Lives in the test rather than in the screen, so it must be declared before the screen and
    // outlive it.
    struct Counts {
        int reactions = 0;
        int alwaysReactions = 0;
        int ticks = 0;
        int pollerStops = 0;
        int released = 0;
        int firstFrame = 0;
        bool firstFrameSawVisible = false;
    };

    // Stands for an object the hooks own; its destructor is the proof that it was released, and a
    // double delete would count too high.
    struct Controller {
        explicit Controller(Counts* counts)
            : counts(counts)
        {
        }
        ~Controller() { ++counts->released; }
        Counts* counts;
    };

    // Everything is registered here, before the screen is shown. The callbacks hold the address of
    // the test's counters, so a callback that wrongly came after the screen's end would still
    // raise a number the test can see.
    SampleScreen(cloud::DataFlowStatus& notifier, Counts& counts)
    {
        Counts* c = &counts;
        // Without a check argument the reaction is skipped while the screen is not visible; the
        // same signal is followed again below with Check::always, so one notification tells the
        // two apart.
        m_hooks.follow(&notifier, &cloud::DataFlowStatus::changed, [c] { ++c->reactions; });
        m_hooks.follow(&notifier, &cloud::DataFlowStatus::changed, [c] { ++c->alwaysReactions; }, core::ScreenHooks::Check::always);
        m_timer = m_hooks.startTimer(20, [c] { ++c->ticks; });
        m_hooks.addPoller([c] { ++c->pollerStops; });
        // Two controllers, so a full close must bring released to 2 and not merely to 1.
        m_hooks.own(new Controller(c));
        m_hooks.own(new Controller(c));
        // The one callback that captures the screen itself, so it must not run once the screen is
        // gone. It records visibility at the moment it runs, since later reads could not tell.
        m_hooks.afterFirstFrame([this, c] {
            ++c->firstFrame;
            c->firstFrameSawVisible = isVisible();
        });
    }

    core::ScreenHooks& hooks() { return m_hooks; }
    QTimer* timer() { return m_timer; }

private:
    QTimer* m_timer = nullptr;
    // Declared last and therefore destroyed first, while the QWidget base it was given still
    // exists.
    core::ScreenHooks m_hooks { this };
};

// Refreshes that wait until the test lets them end, failing when told to.
struct HeldRefreshes {
    // Counts refreshes ever started and never goes down, while running drops again when a refresh
    // ends, by success or by failure.
    int calls = 0;
    int running = 0;
    bool fail = false;
    std::vector<std::shared_ptr<QPromise<void>>> gates;

    // Ends every refresh held so far. The waiting coroutines resume through the event loop, not
    // inside this call, so tests have to wait for the effect after releasing. Clearing is fine
    // because each coroutine holds its own share of its gate.
    void release()
    {
        for (const auto& gate : gates)
            gate->finish();
        gates.clear();
    }
};

// Takes a pointer that the coroutine keeps across its wait, so the HeldRefreshes must outlive each
// refresh started on it.
QCoro::Task<> heldRefresh(HeldRefreshes* held)
{
    // A QCoro task runs at once up to its first real wait, so calls, running and the new gate are
    // in place as soon as the refresh has been started.
    ++held->calls;
    ++held->running;
    // Read at the start, so changing held->fail later affects only refreshes started after the
    // change.
    const bool fail = held->fail;
    auto gate = std::make_shared<QPromise<void>>();
    gate->start();
    held->gates.push_back(gate);
    auto waiting = gate->future();
    co_await waiting;
    // Lowered before the throw, so a failing refresh does not stay counted as running.
    --held->running;
    if (fail)
        throw std::runtime_error("yazıcı listesi alınamadı");
}

} // namespace

// Walks one screen through its life: registered but hidden, shown, then destroyed. After the end,
// neither a notification nor a timer may move a counter.
TEST(ScreenHooks, NothingReachesAClosedScreen)
{
    cloud::DataFlowStatus notifier;
    SampleScreen::Counts counts;
    auto screen = std::make_unique<SampleScreen>(notifier, counts);
    notifier.notifyChanged(); // open but not shown yet
    EXPECT_EQ(counts.reactions, 0);
    // Check::always reacts even though the screen has not been shown.
    EXPECT_EQ(counts.alwaysReactions, 1);
    EXPECT_EQ(counts.firstFrame, 0);

    screen->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return counts.firstFrame == 1; }, tarvo::test::kWaitLimitMs));
    EXPECT_TRUE(counts.firstFrameSawVisible);
    notifier.notifyChanged();
    EXPECT_EQ(counts.reactions, 1);
    // Two ticks rather than one show that the timer repeats.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counts.ticks >= 2; }, tarvo::test::kWaitLimitMs));

    // A QPointer turns null when its object dies, so the timer's end can be checked without
    // touching a dead pointer.
    const QPointer<QTimer> timer = screen->timer();
    screen.reset();
    EXPECT_EQ(counts.pollerStops, 1);
    EXPECT_EQ(counts.released, 2);
    EXPECT_TRUE(timer.isNull());
    // The number of ticks so far depends on how fast the test ran, so it is noted after the close
    // and compared with itself later.
    const int ticks = counts.ticks;
    notifier.notifyChanged();
    test::drainEvents();
    EXPECT_EQ(counts.reactions, 1);
    // One from before the screen was shown and one while it was open; the notification after the
    // close adds none.
    EXPECT_EQ(counts.alwaysReactions, 2);
    EXPECT_EQ(counts.ticks, ticks);
    EXPECT_EQ(counts.firstFrame, 1);
}

TEST(ScreenHooks, ClosingTwiceGivesBackOnceAndAFirstFrameStepOfAClosedScreenNeverRuns)
{
    cloud::DataFlowStatus notifier;
    SampleScreen::Counts counts;
    {
        SampleScreen screen(notifier, counts);
        // Closed before any event is processed, so neither the 20 ms timer nor the first-frame
        // step has had a chance to run.
        screen.hooks().close();
        screen.hooks().close();
        EXPECT_EQ(counts.pollerStops, 1);
        EXPECT_EQ(counts.released, 2);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        test::drainEvents(); // the first frame is painted
        // The widget is visible now, so a reaction that stays at 0 is due to the close and not to
        // the visibility check.
        notifier.notifyChanged();
        EXPECT_EQ(counts.firstFrame, 0);
        EXPECT_EQ(counts.reactions, 0);
        EXPECT_EQ(counts.ticks, 0);
        // Nothing new is taken on after closing.
        QTimer* late = screen.hooks().startTimer(5, [&counts] { ++counts.ticks; });
        // Callers have to expect a null timer from hooks that are already closed.
        EXPECT_EQ(late, nullptr);
    }
    // The screen's destructor has run as well by now, after two explicit closes, and still gave
    // nothing back a second time.
    EXPECT_EQ(counts.pollerStops, 1);
    EXPECT_EQ(counts.released, 2);

    // A timer cancelled by the screen stops ticking and is forgotten.
    SampleScreen screen(notifier, counts);
    QTimer* timer = screen.timer();
    const QPointer<QTimer> cancelled = timer;
    ASSERT_TRUE(cancelled->isActive());
    // Takes the pointer by reference and sets it to null, which is why a local variable is passed
    // and the timer is watched through the separate QPointer.
    screen.hooks().cancelTimer(timer);
    EXPECT_EQ(timer, nullptr);
    // Holds whether the timer is already deleted or only stopped; its deletion may wait for the
    // event loop, so the null check comes after the events are drained.
    EXPECT_FALSE(cancelled && cancelled->isActive());
    const int ticks = counts.ticks;
    test::drainEvents();
    EXPECT_TRUE(cancelled.isNull());
    EXPECT_EQ(counts.ticks, ticks);
}

// The ticks are fired by the test through the refresh's own timer; the refreshes end when it lets them.
TEST(ScreenHooks, PanelRefreshEveryIntervalSkipsTicksWhilePendingAndSurvivesFailures)
{
    HeldRefreshes held;
    int redraws = 0;
    // Declared before the refresh and so destroyed after it, as locals go in reverse order.
    auto owner = std::make_unique<QObject>();
    // An interval of one hour cannot run out during the test, so each tick comes from fireTimer
    // and the counts are exact.
    core::PeriodicRefresh refresh(
        3'600'000, [&held] { return heldRefresh(&held); }, [&redraws] { ++redraws; },
        QStringLiteral("Donanım durumu yenilenemedi: "), owner.get());
    QTimer* tick = test::namedTimer(&refresh, QLatin1String(core::PeriodicRefresh::kTimerName));
    ASSERT_NE(tick, nullptr);
    EXPECT_FALSE(tick->isActive());
    refresh.start();
    EXPECT_EQ(held.calls, 0); // none at start
    EXPECT_TRUE(tick->isActive());
    EXPECT_EQ(tick->interval(), 3'600'000);
    // The first refresh comes with the first tick; start() only arms the timer.
    ASSERT_TRUE(test::fireTimer(tick));
    EXPECT_EQ(held.calls, 1);
    held.release();
    ASSERT_TRUE(test::waitFor([&] { return redraws == 1; }));

    // A refresh that outlasts two ticks: those ticks do nothing.
    ASSERT_TRUE(test::fireTimer(tick));
    ASSERT_TRUE(test::fireTimer(tick));
    ASSERT_TRUE(test::fireTimer(tick));
    // Three ticks but one new refresh: calls goes from 1 to 2, and the two ticks that found it
    // pending are dropped, not queued for later.
    EXPECT_EQ(held.calls, 2);
    EXPECT_EQ(held.running, 1);
    EXPECT_TRUE(refresh.isRunning());
    held.release();
    ASSERT_TRUE(test::waitFor([&] { return redraws == 2; }));
    EXPECT_FALSE(refresh.isRunning());

    // A failing refresh is logged, the panel redrawn, and the timer keeps running.
    held.fail = true;
    // Captures from here on, so the count of 1 below belongs to this failure alone.
    test::LogCapture log;
    ASSERT_TRUE(test::fireTimer(tick));
    held.release();
    ASSERT_TRUE(test::waitFor([&] { return redraws == 3; }));
    // The logged line is the prefix given to the constructor followed by the exception's own text.
    EXPECT_EQ(log.count(QStringLiteral("Donanım durumu yenilenemedi: yazıcı listesi alınamadı")), 1);
    EXPECT_TRUE(refresh.isActive());
    held.fail = false;
    ASSERT_TRUE(test::fireTimer(tick));
    // One refresh from the first tick, one from the three overlapping ticks, the failed one and
    // this one make 4.
    EXPECT_EQ(held.calls, 4);
    held.release();
    ASSERT_TRUE(test::waitFor([&] { return redraws == 4; }));

    // Closing the panel stops the timer; a refresh still pending then finishes and redraws once.
    ASSERT_TRUE(test::fireTimer(tick));
    refresh.stop();
    // A stopped timer cannot be fired, so the fifth refresh, started just before stop(), is the
    // last.
    EXPECT_FALSE(test::fireTimer(tick));
    held.release();
    ASSERT_TRUE(test::waitFor([&] { return redraws == 5; }));
    test::drainEvents();
    EXPECT_EQ(held.calls, 5);
    EXPECT_EQ(redraws, 5);
}

// Unlike stop(), which lets a pending refresh still redraw, destroying the PeriodicRefresh drops
// the redraw although the coroutine itself runs to its end.
TEST(ScreenHooks, PanelGoneBeforeItsRefreshEndsRedrawsNothing)
{
    HeldRefreshes held;
    int redraws = 0;
    auto refresh = std::make_unique<core::PeriodicRefresh>(
        1000, [&held] { return heldRefresh(&held); }, [&redraws] { ++redraws; },
        QStringLiteral("Donanım durumu yenilenemedi: "));
    // Starts a refresh directly, without start() or a tick.
    refresh->refreshNow();
    EXPECT_EQ(held.calls, 1);
    refresh.reset();
    held.release();
    // Waits for the refresh itself to end, and only then drains the events; checking redraws
    // earlier would pass simply because nothing had resumed yet.
    ASSERT_TRUE(test::waitFor([&] { return held.running == 0; }));
    test::drainEvents();
    EXPECT_EQ(redraws, 0);
}

// Each setReceiver replaces the receiver before it and returns a token, and a receiver can be
// cleared only with the token that is current. This covers a new screen that opens before the old
// one closes.
TEST(ScreenHooks, ScannerReceiverBelongsToTheNewestSalesScreen)
{
    core::CodeReceiverSlot scanner;
    QStringList first;
    QStringList second;
    // With no receiver the code is dropped and false is returned; the first list below shows that
    // it is not kept for the next receiver.
    EXPECT_FALSE(scanner.deliver(QStringLiteral("869")));
    const auto firstToken = scanner.setReceiver([&first](const QString& code) { first.append(code); });
    scanner.deliver(QStringLiteral("8690001"));
    const auto secondToken = scanner.setReceiver([&second](const QString& code) { second.append(code); });
    scanner.deliver(QStringLiteral("8690002"));
    scanner.clearReceiver(firstToken); // the first screen closes: the second keeps the scanner
    EXPECT_TRUE(scanner.holds(secondToken));
    scanner.deliver(QStringLiteral("8690003"));
    // The first receiver saw only the code delivered while it was the newest.
    EXPECT_EQ(first, QStringList { QStringLiteral("8690001") });
    EXPECT_EQ(second, (QStringList { QStringLiteral("8690002"), QStringLiteral("8690003") }));
    scanner.clearReceiver(secondToken);
    EXPECT_FALSE(scanner.hasReceiver());
    EXPECT_FALSE(scanner.deliver(QStringLiteral("8690004")));
}

TEST(ScreenHooks, FirstModifierSelection)
{
    using Group = core::ModifierGroupChoice;
    // A group holds its id, whether a choice is required, and its options as pairs of option id
    // and default flag.
    const QList<Group> groups {
        { 1, true, { { 11, false }, { 12, false } } }, // required, no defaults: the first option
        { 2, false, { { 21, false }, { 22, false } } }, // optional, no defaults: nothing
        { 3, false, { { 31, true }, { 32, false }, { 33, true } } }, // two defaults: both
        { 4, true, {} }, // required without options: nothing
        { 5, true, { { 51, false }, { 52, true } } }, // a default wins over the first option
    };
    const QMap<qint64, QSet<qint64>> selection = core::firstModifierSelection(groups);
    EXPECT_EQ(selection.value(1), QSet<qint64>({ 11 }));
    // value() gives an empty set for an absent key too, so this line alone does not prove that
    // group 2 has an entry; the size check at the end does.
    EXPECT_EQ(selection.value(2), QSet<qint64>());
    EXPECT_EQ(selection.value(3), QSet<qint64>({ 31, 33 }));
    EXPECT_EQ(selection.value(4), QSet<qint64>());
    EXPECT_EQ(selection.value(5), QSet<qint64>({ 52 }));
    // One entry a group, including groups 2 and 4 where nothing is selected.
    EXPECT_EQ(selection.size(), 5);
}

TEST(ScreenHooks, PaletteChoiceStoresOnlyAChange)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    // The second palette is a copy of the built-in one under another id, so the two differ only in
    // id and dark flag.
    core::ThemePalette sand = core::midnightPalette();
    sand.id = QStringLiteral("test-sand");
    sand.isDark = false;
    core::ThemeController controller(*db, { core::midnightPalette(), sand });
    QSignalSpy changed(&controller, &core::ThemeController::changed);
    const QString key = QStringLiteral("mobile_app_theme_id");

    // Choosing the palette that is already current sends no signal and writes nothing, so the
    // setting stays absent and not merely unchanged.
    test::await(controller.selectMobileTheme(controller.currentPalette().id));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(test::await(data::readAppSetting(*db, key)), std::nullopt);

    const QString other = sand.id;
    test::await(controller.selectMobileTheme(other));
    // Read back from the database, because the controller's own state would not show whether the
    // choice was stored.
    EXPECT_EQ(test::await(data::readAppSetting(*db, key)), other);
    // An id no palette has, while another palette is current: the default, stored as "midnight".
    test::await(controller.selectMobileTheme(QStringLiteral("bilinmeyen")));
    EXPECT_EQ(controller.currentPalette().id, QStringLiteral("midnight"));
    EXPECT_EQ(test::await(data::readAppSetting(*db, key)), QStringLiteral("midnight"));
    // One change to the second palette and one back to the default; the first selection counted
    // none.
    EXPECT_EQ(changed.count(), 2);
}

TEST(ScreenHooks, SupportPhoneDialsWithoutBlanks)
{
    EXPECT_EQ(core::telephoneLink(QStringLiteral("0 850 123 45 67")).toString(), QStringLiteral("tel:08501234567"));
    EXPECT_EQ(core::telephoneLink(QStringLiteral("+90\t212 555\u00A00000")).toString(), QStringLiteral("tel:+902125550000"));
    test::RecordingFileOpener opener;
    EXPECT_TRUE(core::callSupportPhone(opener, QStringLiteral("0 850 123 45 67")));
    ASSERT_EQ(opener.openedUrls.size(), 1);
    EXPECT_EQ(opener.openedUrls.first(), QUrl(QStringLiteral("tel:08501234567")));
    // A desktop that cannot open telephone links: nothing happens, and nothing is shown.
    opener.answer = false;
    // The opener's refusal is passed on as the return value, so the caller can tell that no call
    // was started.
    EXPECT_FALSE(core::callSupportPhone(opener, QStringLiteral("0850")));
}
