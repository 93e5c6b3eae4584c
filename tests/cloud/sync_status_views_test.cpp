// The shell's cloud jobs and their timers, the sync status views and the push status.

#include "cloud_fixture.h"
#include "feed_device.h"

#include "cloud/portal_pulls.h"
#include "cloud/push_status_service.h"
#include "cloud/sync_notices.h"
#include "cloud/ui/notifications_page.h"
#include "cloud/ui/sync_indicator.h"
#include "cloud/ui/sync_status_card.h"
#include "core/cloud_services_switch.h"
#include "support/screenshots.h"

#include <QPushButton>
#include <QTest>

namespace tarvo::test {
namespace {

// The server is declared before the device because members are initialised in order and the
// device's initialiser reads server.baseUrl(). Destruction runs the other way, so the device goes
// while the server still stands.
class JobsTest : public ::testing::Test {
protected:
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    FeedDevice device { server.baseUrl(), QStringLiteral("anon"), QStringLiteral("machine-jobs") };
};

TEST_F(JobsTest, TheShellStartsEachJobOnceStopsThemAndStartsThemAgain)
{
    server.answerAlways({ 200, R"({"success":true,"events":[]})" });
    app::AppContext& ctx = *device.context;
    core::CloudServicesSwitch& jobs = ctx.cloudServices();
    jobs.startCloudServices();
    // The repeated start has to change nothing. A second timer under the same name would double
    // the polling, which is why the named timers are counted below rather than merely found.
    jobs.startCloudServices();
    EXPECT_TRUE(ctx.dataFlowStatus().cloudServicesStarted());
    EXPECT_EQ(ctx.businessSyncListener().findChildren<QTimer*>(cloud::kBusinessSyncTimerName).size(), 1);
    EXPECT_TRUE(timerRunning(&ctx.businessSyncListener(), cloud::kBusinessSyncTimerName));
    EXPECT_EQ(namedTimer(&ctx.businessSyncListener(), cloud::kBusinessSyncTimerName)->interval(), 3000);
    EXPECT_TRUE(timerRunning(&ctx.portalSyncScheduler(), cloud::kPortalSyncTimerName));
    EXPECT_EQ(namedTimer(&ctx.portalSyncScheduler(), cloud::kPortalSyncTimerName)->interval(), 15000);
    // The portal scheduler works with two timers: a first run after 3000 ms and then a period of
    // 15000 ms, so a freshly started register need not wait a full period.
    EXPECT_EQ(namedTimer(&ctx.portalSyncScheduler(), cloud::kPortalSyncFirstRunName)->interval(), 3000);

    // Stopping has to clear the shared started flag as well as both jobs. If the flag stayed set,
    // the repeat-start guard could swallow the start that follows.
    jobs.stopCloudServices();
    EXPECT_FALSE(ctx.dataFlowStatus().cloudServicesStarted());
    EXPECT_FALSE(ctx.businessSyncListener().isRunning());
    EXPECT_FALSE(ctx.portalSyncScheduler().isRunning());
    jobs.startCloudServices();
    EXPECT_TRUE(ctx.businessSyncListener().isRunning());
    EXPECT_TRUE(ctx.portalSyncScheduler().isRunning());
    jobs.stopCloudServices();
    EXPECT_TRUE(drainDatabase(ctx.database()));
}

// An empty address and key leave the cloud unconfigured. The two jobs differ here: the portal
// scheduler declines to start, while the business listener runs on a paired register and puts the
// reason into the sync indicator.
TEST(JobsWithoutCloud, ThePortalTimerNeverStartsAndAPairedRegisterSaysWhy)
{
    FeedDevice device { QString(), QString(), QStringLiteral("machine-offline") };
    device.pair(QStringLiteral("biz"), cloud::kPrimaryRole);
    device.context->cloudServices().startCloudServices();
    EXPECT_FALSE(device.context->portalSyncScheduler().isRunning());
    EXPECT_TRUE(device.context->businessSyncListener().isRunning());
    // The error reaches the indicator through the event loop after the start call has returned, so
    // the test waits for a value before comparing its text.
    EXPECT_TRUE(waitFor([&] { return device.context->syncIndicator().error().has_value(); }));
    EXPECT_EQ(device.context->syncIndicator().error(), QStringLiteral("Supabase yapılandırılmamış."));
    device.context->cloudServices().stopCloudServices();
}

// Fast polling means a 2000 ms period and normal polling 3000 ms. Starting makes one request at
// once; changing the waiter or the speed afterwards adjusts the running timer and must not send
// another.
TEST_F(JobsTest, TheWaiterPollerKeepsItsPeriodAndSwitchesWithoutAnExtraPoll)
{
    server.answerAlways({ 200, R"({"success":true,"events":[]})" });
    device.pair(QStringLiteral("biz"), cloud::kMobileRole);
    cloud::MobileWaiterSyncListener& waiter = device.context->waiterSyncListener();
    waiter.setWaiterFastPoll(true); // before any waiter: only remembered
    EXPECT_FALSE(waiter.isRunning());
    waiter.startWaiterSyncListener(5);
    // Waiting for the idle state as well as the request matters: a poll still in flight could blur
    // the later check that the count stays at one.
    ASSERT_TRUE(waitFor([&] { return server.seen.size() == 1 && !waiter.isBusy(); }));
    EXPECT_EQ(namedTimer(&waiter, cloud::kWaiterSyncTimerName)->interval(), 2000);
    waiter.startWaiterSyncListener(6); // another waiter: the same timer
    EXPECT_EQ(waiter.findChildren<QTimer*>(cloud::kWaiterSyncTimerName).size(), 1);
    EXPECT_EQ(waiter.waiterUserId(), 6);
    waiter.setWaiterFastPoll(false);
    EXPECT_EQ(namedTimer(&waiter, cloud::kWaiterSyncTimerName)->interval(), 3000);
    EXPECT_TRUE(timerRunning(&waiter, cloud::kWaiterSyncTimerName));
    // Pending events are run first, so that a request wrongly queued by the waiter or speed change
    // would show up in the count.
    drainEvents();
    EXPECT_EQ(server.seen.size(), 1u);
    // Firing the timer by hand proves that it still polls after both changes, without sitting
    // through its 3000 ms.
    fireTimer(namedTimer(&waiter, cloud::kWaiterSyncTimerName));
    EXPECT_TRUE(waitFor([&] { return server.seen.size() == 2 && !waiter.isBusy(); }));
    waiter.stopPollingListener();
    EXPECT_FALSE(waiter.isRunning());
    // Stopping also empties the waiter id, so no earlier waiter lingers in a stopped listener.
    EXPECT_FALSE(waiter.waiterUserId());
}

// The indicator draws from two sources, the pairing settings and the sync state, and stays hidden
// until a pairing is loaded. The manual clock lets the freshness limit be tested to the second.
TEST(SyncIndicatorStateTest, ErrorsFreshnessAndTheIndicatorsTexts)
{
    platform::ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 5)));
    cloud::SyncIndicatorState state(clock);
    cloud::BusinessSyncSettings settings;
    cloud::ui::SyncIndicator indicator(settings, state);
    EXPECT_TRUE(indicator.isHidden()); // not paired

    // Messages are trimmed. One that is blank after trimming is replaced by a general text, so an
    // error cannot be set without something to read.
    state.setSyncError(QStringLiteral("  "));
    EXPECT_EQ(state.error(), QStringLiteral("Senkron hatası"));
    state.setSyncError(QStringLiteral(" Kapalı "));
    EXPECT_EQ(state.error(), QStringLiteral("Kapalı"));

    TempFolders folders;
    platform::PreferencesLoader loader(folders.root() + QStringLiteral("/prefs.json"));
    ASSERT_TRUE(await(cloud::saveBusinessPairing(loader, { QStringLiteral("biz"), QStringLiteral("Kafe"), QStringLiteral("TARVO-0001"),
                                                              cloud::kPrimaryRole, std::nullopt })));
    // Saving writes the preferences; loading them into the settings is what makes the indicator
    // appear, here with the error set while it was hidden.
    await(cloud::loadBusinessSyncSettings(loader, settings));
    EXPECT_FALSE(indicator.isHidden());
    EXPECT_EQ(indicator.titleText(), QStringLiteral("Senkron hatası"));
    EXPECT_EQ(indicator.subtitleText(), QStringLiteral("Kapalı"));

    // A successful sync takes the error off the indicator. It counts as fresh for less than 120
    // seconds: at 119 the title still says up to date, one second later it says waiting.
    state.markSynced();
    clock.advanceSecs(119);
    // Moving the clock changes neither the state nor the settings, so the indicator is rebuilt by
    // hand. The state changes further down reach it without that call.
    indicator.rebuild();
    EXPECT_EQ(indicator.titleText(), QStringLiteral("Senkron güncel"));
    EXPECT_EQ(indicator.subtitleText(), QStringLiteral("Son senkron: 09:07:05 · Ana kasa"));
    clock.advanceSecs(1);
    indicator.rebuild();
    EXPECT_EQ(indicator.titleText(), QStringLiteral("Senkron bekleniyor"));
    EXPECT_FALSE(indicator.spinnerShown());
    state.setSyncing(true);
    EXPECT_TRUE(indicator.spinnerShown());
    state.setParkedEvents(2);
    EXPECT_TRUE(indicator.subtitleText().endsWith(QStringLiteral("2 olay uygulanamadı, bekletiliyor")));

    // Given the way to the list, a click opens it while events wait, and only then.
    int opened = 0;
    // Setting the opener rewrites the subtitle at once: the hint to click appears when there is
    // something a click can open.
    indicator.setParkedEventsOpener([&opened](QWidget*) { ++opened; });
    EXPECT_TRUE(indicator.subtitleText().endsWith(QStringLiteral("2 olay uygulanamadı, bekletiliyor — listelemek için tıklayın")));
    // The widget is never shown, so it gets a size here; QTest clicks at its centre by default.
    indicator.resize(300, 60);
    QTest::mouseClick(&indicator, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    state.setParkedEvents(0);
    QTest::mouseClick(&indicator, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(indicator.subtitleText().contains(QStringLiteral("tıklayın")));
}

// The card is driven through its button and through changes to the settings and data flow it
// watches, with no call to redraw it. The restore hook replaces the cloud, so one flag decides
// whether a sync succeeds.
TEST(SyncStatusCardTest, RowsFollowThePairingAndSyncNowReportsItsResult)
{
    platform::ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 5)));
    TempFolders folders;
    platform::PreferencesLoader loader(folders.root() + QStringLiteral("/prefs.json"));
    cloud::BusinessSyncSettings settings;
    cloud::DataFlowStatus flow(&clock);
    cloud::SyncDataHooks hooks;
    bool restoreOk = true;
    // Sync now has to ask for a forced restore of all data, not just the users. The flag is
    // captured by reference so that the second click can be made to fail.
    hooks.restoreFromCloudBackup = [&restoreOk](bool force, bool usersOnly) -> QCoro::Task<cloud::SyncOutcome> {
        EXPECT_TRUE(force);
        EXPECT_FALSE(usersOnly);
        cloud::SyncOutcome outcome;
        outcome.ok = restoreOk;
        co_return outcome;
    };
    std::optional<cloud::SyncNowResult> lastResult;
    auto* page = new QWidget;
    auto* card = new cloud::ui::SyncStatusCard(settings, flow, [&]() -> QCoro::Task<cloud::SyncNowResult> {
        auto running = cloud::runSyncNow(loader, settings, hooks);
        const cloud::SyncNowResult result = co_await running;
        lastResult = result;
        co_return result;
    }, page);
    EXPECT_EQ(card->rowValue(QStringLiteral("Durum")), QStringLiteral("Bağımsız cihaz"));
    EXPECT_EQ(card->rowValue(QStringLiteral("Kaynak")), QStringLiteral("Bulut yedek"));
    EXPECT_EQ(card->rowValue(QStringLiteral("Son senkron")), QStringLiteral("Henüz senkron yok"));
    EXPECT_TRUE(card->rowValue(QStringLiteral("İşletme")).isEmpty());

    card->syncButton()->click();
    // The result is stored before the card resumes from the awaited action, so the card's own
    // syncing state has to be waited for too.
    ASSERT_TRUE(waitFor([&] { return lastResult.has_value() && !card->syncing(); }));
    EXPECT_EQ(lastResult->message, QStringLiteral("Veriler buluttan güncellendi"));

    ASSERT_TRUE(await(cloud::saveBusinessPairing(loader, { QStringLiteral("biz"), QStringLiteral("Deneme Kafe"), QString(),
                                                              cloud::kMobileRole, std::nullopt })));
    await(cloud::loadBusinessSyncSettings(loader, settings));
    EXPECT_EQ(card->rowValue(QStringLiteral("Durum")), QStringLiteral("İşletmeye bağlı"));
    EXPECT_EQ(card->rowValue(QStringLiteral("İşletme")), QStringLiteral("Deneme Kafe"));
    // The third pairing field is empty this time, so the source row shows a dash in its brackets.
    EXPECT_EQ(card->rowValue(QStringLiteral("Kaynak")), QStringLiteral("Ana kasa (—)"));
    // A change of tables stamps the last sync from the clock: 09:07:05 on 5 March appears as
    // 05/03/2026 09:07, without seconds.
    flow.markTablesChanged({ QStringLiteral("products") });
    EXPECT_EQ(card->rowValue(QStringLiteral("Son senkron")), QStringLiteral("05/03/2026 09:07"));
    flow.setLastError(QStringLiteral(" Portal kapalı "));
    EXPECT_EQ(card->errorText(), QStringLiteral("Portal kapalı"));

    restoreOk = false;
    // The earlier success is cleared first; otherwise the wait below could be satisfied by the old
    // result.
    lastResult.reset();
    card->syncButton()->click();
    // The click may either leave the card syncing or finish before it returns, and both are
    // accepted.
    EXPECT_TRUE(card->syncing() || lastResult.has_value());
    ASSERT_TRUE(waitFor([&] { return lastResult.has_value() && !card->syncing(); }));
    EXPECT_EQ(lastResult->message, QStringLiteral("Senkronizasyon başarısız"));
    EXPECT_TRUE(card->syncButton()->isEnabled());
    // The page owns the card as its parent. Deleting it here removes the card while the settings
    // and flow it refers to are still alive.
    delete page;
}

TEST(NotificationsPageTest, CountTilesAndTheEmptyView)
{
    core::DashboardNoticesPage* loaded = nullptr;
    // The page calls its loader during construction and passes itself in. The loader marks it as
    // loading, and that lasts until setNotices() delivers a list, even an empty one.
    auto* page = new cloud::ui::NotificationsPage([&loaded](core::DashboardNoticesPage& target) {
        loaded = &target;
        target.setNoticesLoading();
    }, nullptr);
    EXPECT_TRUE(page->isLoading());
    ASSERT_EQ(loaded, page);
    page->setNotices({ { QStringLiteral("Senkron kapalı"), QStringLiteral("eşleşmemiş"), core::KitIcon::named(QStringLiteral("cloud_off")),
                           QColor(Qt::gray), {}, 1 },
        { QStringLiteral("Kritik stok"), QStringLiteral("Çay — kalan stok: 2"), core::KitIcon::named(QStringLiteral("warning")),
            QColor(Qt::red), {}, 5 } });
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->countText(), QStringLiteral("2"));
    page->resize(1024, 700);
    test::keepScreenshot(page, QStringLiteral("notifications"));
    // The tiles come out in the opposite order to the list given: the notice carrying 5 stands
    // before the one carrying 1.
    EXPECT_EQ(page->tileTitles(), (QStringList { QStringLiteral("Kritik stok"), QStringLiteral("Senkron kapalı") }));
    page->setNotices({});
    EXPECT_EQ(page->countText(), QStringLiteral("0"));
    EXPECT_TRUE(page->emptyShown());
    delete page;
}

TEST(DataNotifiers, OnlyChangesNotify)
{
    cloud::SyncNotices notices;
    int changes = 0;
    QObject::connect(&notices, &cloud::SyncNotices::changed, [&changes] { ++changes; });
    // Clearing what is already empty emits nothing. Setting and then clearing a real notice gives
    // two changes, and the clear drops the table names along with the text.
    notices.clearSyncInfo();
    notices.clearSyncError();
    EXPECT_EQ(changes, 0);
    notices.setSyncInfo(QStringLiteral("Veriler alındı"), { QStringLiteral("orders") });
    notices.clearSyncInfo();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(notices.changedTables().isEmpty());
    cloud::DataRefreshTick tick;
    tick.bumpDataRefreshTick();
    EXPECT_EQ(tick.value(), 1);
}

// A platform with push: fed the messages the test hands it.
class FedPushMessaging final : public platform::PushMessaging {
public:
    bool isSupported() const override { return supported; }
    void deliver(const QVariantMap& data) { emit messageReceived(data); }
    bool supported = true;
};

// Without push support a request for the fallback is ignored. With support it switches the mode,
// remembers the user and speeds up the waiter listener.
TEST(PushStatus, TheDesktopStaysUnavailableAndAPushPlatformFallsBackToFastPolling)
{
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    FeedDevice desktop { server.baseUrl(), QStringLiteral("anon"), QStringLiteral("machine-desk") };
    cloud::PushStatusService& onDesktop = desktop.context->pushStatus();
    onDesktop.switchToSyncFallback(5);
    EXPECT_EQ(onDesktop.mode(), cloud::PushNotificationMode::unavailable);
    EXPECT_FALSE(desktop.context->waiterSyncListener().fastPoll());
    EXPECT_TRUE(cloud::pushModeBannerText(onDesktop.mode()).isEmpty());

    FedPushMessaging messaging;
    // The second service drives the same listener that the desktop service has just left slow, so
    // fast polling seen below comes from the second one.
    cloud::MobileWaiterSyncListener& waiter = desktop.context->waiterSyncListener();
    cloud::PushStatusService push(messaging, &waiter);
    int modes = 0;
    int pushes = 0;
    QObject::connect(&push, &cloud::PushStatusService::modeChanged, [&modes] { ++modes; });
    QObject::connect(&push, &cloud::PushStatusService::pushSignal, [&pushes] { ++pushes; });
    push.switchToSyncFallback(5);
    // This repeats the mode already set, so modeChanged must stay at one.
    push.setPushMode(cloud::PushNotificationMode::syncFallback);
    EXPECT_EQ(modes, 1);
    EXPECT_EQ(push.userId(), 5);
    EXPECT_TRUE(waiter.fastPoll());
    EXPECT_EQ(cloud::pushModeBannerText(push.mode()), QStringLiteral("Push kapalı — siparişler 2 sn aralıkla kontrol ediliyor"));
    messaging.deliver({ { QStringLiteral("type"), QStringLiteral("waiter_order") } });
    messaging.deliver({ { QStringLiteral("type"), QStringLiteral("waiter_call") } });
    messaging.deliver({ { QStringLiteral("type"), QStringLiteral("promo") } });
    messaging.deliver({});
    // The waiter_order and waiter_call messages count; the promo message and the one with no type
    // do not.
    EXPECT_EQ(pushes, 2);
}

} // namespace
} // namespace tarvo::test
