/*
 * Tests when the backup service runs, what it uploads and what it records about each run. A fake
 * edge server counts the backup-sync requests, the device's clock is set by hand, and timers are
 * fired by name instead of waited for. Most schedule tests therefore follow one path: set the
 * time, change a table, fire a timer or call the run, wait until the service is idle, then compare
 * the upload count and the stored times. The remaining tests cover the countdown text, a device
 * without a cloud, a context closed during a run, and the messages shown for a result.
 */
#include "backup_fixture.h"

#include "../cloud/cloud_fixture.h"
#include "core/cloud_services_switch.h"
#include "data/data_change_notifier.h"

namespace tarvo::test {
namespace {

class BackupScheduleTest : public ::testing::Test {
protected:
    BackupScheduleTest()
    {
        // Only uploads succeed. Everything else gets 404, which still counts as a reachable cloud
        // because the answer is below 500.
        server.answer = [](const FakeHttpsSeen& seen) {
            if (seen.path.endsWith(QStringLiteral("/backup-sync")))
                return EdgeAnswer { 200, R"({"success":true,"message":"Yedek buluta kaydedildi.","backup_date":"x"})" };
            return EdgeAnswer { 404, R"({"success":false})" };
        };
    }

    qsizetype uploads() const
    {
        qsizetype n = 0;
        for (const FakeHttpsSeen& seen : server.seen)
            n += seen.path.endsWith(QStringLiteral("/backup-sync"));
        return n;
    }
    bool idle() { return !device.service().isRunning(); }
    // Starts the schedule and lets its start-up local backup end.
    void startService()
    {
        device.service().startBackupService();
        // Both conditions are needed: a run that starts while another is going is refused, so a
        // test that went on too early would lose its own run.
        ASSERT_TRUE(waitFor([&] { return device.service().lastLocalBackupAt().has_value() && idle(); }));
    }
    // The day stays 5 March 2026, so hour keys in these tests differ only in their last two
    // digits.
    void setTime(int hour, int minute, int second = 0) { device.clock->set(QDateTime(QDate(2026, 3, 5), QTime(hour, minute, second))); }

    // Declared before the device, which needs the server's address when it is built.
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    BackupDevice device { server.baseUrl(), QStringLiteral("anon-key") };
};

TEST_F(BackupScheduleTest, BurstOfChangesGivesOneUploadAfterTheLast)
{
    startService();
    backup::BackupService& service = device.service();
    for (int i = 0; i < 5; ++i) {
        device.exec(QStringLiteral("INSERT INTO products (name) VALUES (?)"), { QStringLiteral("Ürün %1").arg(i) });
        service.notifyDataChanged();
    }
    QTimer* change = namedTimer(&service, backup::kBackupChangeTimerName);
    ASSERT_TRUE(change && change->isActive());
    EXPECT_TRUE(change->isSingleShot());
    // Three seconds of quiet, in milliseconds. Each new change starts the wait again, so five
    // quick changes still end in one upload.
    EXPECT_EQ(change->interval(), 3000);
    // Changes reported by writers on the database worker restart the same timer.
    change->stop();
    data::FunctionDataChangeNotifier* notifier = &device.context->dataChangeNotifier();
    device.run([notifier](data::Sql& sql) {
        for (int i = 0; i < 5; ++i) {
            sql.execute(QStringLiteral("INSERT INTO customers (name) VALUES ('Müşteri')"));
            notifier->notifyDataChanged();
        }
    });
    // The reports come from the database worker, while the timer belongs to the service, so the
    // restart may arrive a little after run() returns.
    ASSERT_TRUE(waitFor([&] { return change->isActive(); }));
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(service.changeAwaitingUpload());
    ASSERT_TRUE(fireTimer(change));
    ASSERT_TRUE(waitFor([&] { return uploads() == 1 && idle(); }));
    // Gives a second upload the chance to show up before the count is checked again.
    drainEvents();
    EXPECT_FALSE(change->isActive());
    EXPECT_EQ(uploads(), 1);
    EXPECT_FALSE(service.changeAwaitingUpload());
    EXPECT_TRUE(service.cloudReachable());
    EXPECT_EQ(service.lastCloudBackupAt(), device.clock->now());

    // The same data again: no request, the run counts as done, the cloud time stays.
    setTime(9, 30);
    const std::optional<backup::BackupRunResult> skipped = await(service.runBackup(true, true));
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->cloudOk);
    EXPECT_EQ(skipped->message, backup::kUploadSkippedMessage);
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(service.progress(), 1);
    // The two times part ways here: the run itself is noted at 09:30, while the cloud time stays
    // at the last real upload.
    EXPECT_EQ(service.lastBackupAt(), device.clock->now());
    EXPECT_NE(service.lastCloudBackupAt(), device.clock->now());
}

TEST_F(BackupScheduleTest, HourlyUploadRunsInTheFirstTenMinutesOfAnHourOnce)
{
    struct Case {
        int hour, minute, second;
        const char* storedKey;
        bool uploads;
    };
    // An upload needs a minute below 10 and a stored hour other than the current one. At 10:09:59
    // with hour 09 stored both hold; at 10:10:00 the window is over; at 10:05 hour 10 is already
    // done; at 11:00:00 the stored hour 10 is the previous one.
    const QList<Case> cases {
        { 10, 9, 59, "2026-03-05-09", true },
        { 10, 10, 0, "2026-03-05-09", false },
        { 10, 5, 0, "2026-03-05-10", false },
        { 11, 0, 0, "2026-03-05-10", true },
    };
    for (const Case& c : cases) {
        device.prefs()->writeText(QString::fromLatin1(backup::kLastHourlyCloudHourKey), QString::fromLatin1(c.storedKey));
        // The service works from the times it has loaded, so the preference written above takes
        // effect only after this call.
        await(device.service().loadBackupTimes());
        // Without a change the upload would be skipped as unchanged, and the count could not tell
        // a due hour from one that was not.
        device.exec(QStringLiteral("INSERT INTO products (name) VALUES ('değişiklik')"));
        setTime(c.hour, c.minute, c.second);
        const qsizetype before = uploads();
        await(device.service().runHourlyCloudBackup());
        EXPECT_EQ(uploads() - before, c.uploads ? 1 : 0) << c.hour << ":" << c.minute;
        if (c.uploads) {
            EXPECT_EQ(device.pref(backup::kLastHourlyCloudHourKey), backup::backupHourKey(device.clock->now()));
            EXPECT_EQ(device.service().lastCloudBackupAt(), device.clock->now());
        }
    }
    // An unchanged upload inside the hourly check still counts as the hour's backup.
    setTime(12, 1);
    // The last case left hour 11 stored, so 12:01 is due, and nothing was inserted since. In the
    // burst test above, an unchanged run outside the hourly check leaves the cloud time alone.
    await(device.service().runHourlyCloudBackup());
    EXPECT_EQ(device.service().lastCloudBackupAt(), device.clock->now());
}

TEST_F(BackupScheduleTest, StartAtHalfPastUploadsOnceThenAtTheHour)
{
    setTime(10, 30);
    startService();
    backup::BackupService& service = device.service();
    ASSERT_TRUE(fireTimer(&service, backup::kBackupStartUploadTimerName));
    ASSERT_TRUE(waitFor([&] { return uploads() == 1 && idle(); }));
    // The start-up upload also claims its hour, although 10:30 lies outside the ten-minute window.
    // The checks at 10:31, 10:45 and 10:59 therefore find hour 10 already done.
    EXPECT_EQ(service.lastHourKey(), QStringLiteral("2026-03-05-10"));
    for (int minute : { 31, 45, 59 }) {
        setTime(10, minute);
        device.exec(QStringLiteral("INSERT INTO products (name) VALUES ('x')"));
        ASSERT_TRUE(fireTimer(&service, backup::kBackupHourlyTimerName));
        // Events are processed first, because the service is also idle before the fired timer has
        // started anything.
        drainEvents();
        ASSERT_TRUE(waitFor([&] { return idle(); }));
    }
    EXPECT_EQ(uploads(), 1);
    // The hour is now 11 while 10 is stored, and the products added in the loop make the data
    // differ from the first upload.
    setTime(11, 0);
    ASSERT_TRUE(fireTimer(&service, backup::kBackupHourlyTimerName));
    ASSERT_TRUE(waitFor([&] { return uploads() == 2 && idle(); }));
}

TEST_F(BackupScheduleTest, RunDuringAnotherLeavesNoTrace)
{
    backup::BackupService& service = device.service();
    // The task is kept without being awaited, so the run has begun and is still open while the
    // next two calls are made.
    auto local = service.runLocalBackup();
    ASSERT_TRUE(service.isRunning());
    const std::optional<backup::BackupRunResult> refused = await(service.runBackup(true));
    // A refused run gives an empty optional, not a result with an error, and changes neither the
    // upload count nor the cloud time.
    EXPECT_FALSE(refused);
    EXPECT_FALSE(await(service.runLocalBackup()));
    const std::optional<backup::BackupRunResult> done = await(std::move(local));
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->filePath.isEmpty());
    EXPECT_EQ(uploads(), 0);
    EXPECT_FALSE(service.lastCloudBackupAt());
    EXPECT_EQ(service.lastLocalBackupAt(), device.clock->now());
    EXPECT_EQ(device.pref(backup::kLastLocalBackupAtKey), backup::backupDateText(device.clock->now()));
}

TEST_F(BackupScheduleTest, ClosedShellLeavesNoTimerAndDropsChanges)
{
    core::CloudServicesSwitch& shell = device.context->cloudServices();
    shell.startCloudServices();
    backup::BackupService& service = device.service();
    EXPECT_TRUE(service.isStarted());
    EXPECT_TRUE(timerRunning(&service, backup::kBackupLocalTimerName));
    ASSERT_TRUE(waitFor([&] { return service.lastLocalBackupAt().has_value() && idle(); }));
    shell.stopCloudServices();
    // A change can reach the service through the notifier or by a direct call, and both must be
    // ignored once the shell is closed.
    device.context->dataChangeNotifier().notifyDataChanged();
    service.notifyDataChanged();
    drainEvents();
    // Looks for timers of any state, so they have to be gone and not merely stopped.
    EXPECT_TRUE(service.findChildren<QTimer*>().isEmpty());
    EXPECT_FALSE(service.changeAwaitingUpload());
}

TEST(BackupCountdown, WholeMinutesThenSeconds)
{
    BackupDevice device;
    backup::BackupService& service = device.service();
    // Starts at 15 minutes, or 900 seconds. After 30 seconds 870 remain, which is 14 whole
    // minutes. Another 825 leave 45, shown in seconds because that is under a minute. 60 more put
    // the clock 15 seconds past the end, and the text stops at 0 minutes instead of going
    // negative.
    service.resetLocalBackupCountdown();
    EXPECT_EQ(service.countdownText(), QStringLiteral("Sonraki yerel yedeklemeye 15 dk kaldı"));
    device.clock->advanceSecs(30);
    service.updateLocalBackupCountdownText();
    EXPECT_EQ(service.countdownText(), QStringLiteral("Sonraki yerel yedeklemeye 14 dk kaldı"));
    device.clock->advanceSecs(14 * 60 - 15);
    service.updateLocalBackupCountdownText();
    EXPECT_EQ(service.countdownText(), QStringLiteral("Sonraki yerel yedeklemeye 45 sn kaldı"));
    device.clock->advanceSecs(60);
    service.updateLocalBackupCountdownText();
    EXPECT_EQ(service.countdownText(), QStringLiteral("Sonraki yerel yedeklemeye 0 dk kaldı"));
}

TEST(BackupWithoutCloud, FileAndCloudRunRecordsTheLocalTimeOnly)
{
    BackupDevice device;
    const std::optional<backup::BackupRunResult> result = await(device.service().runBackup());
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->cloudOk);
    // The file is written although the cloud part fails, so the result holds a path and an error
    // text together.
    EXPECT_FALSE(result->filePath.isEmpty());
    EXPECT_EQ(result->message, backup::kCloudBackupUnavailableMessage);
    EXPECT_EQ(device.service().lastLocalBackupAt(), device.clock->now());
    EXPECT_FALSE(device.service().lastCloudBackupAt());
    EXPECT_EQ(backup::backupResultMessage(*result),
        QStringLiteral("Yedek dosyası oluşturuldu.\nYerel: ") + result->filePath + QStringLiteral("\nBulut: ") + backup::kCloudBackupUnavailableMessage);
    EXPECT_FALSE(await(device.service().probeCloudReachable()));
}

// The context closing while a backup it started is still being written: the run ends without touching
// the gone service, and the next context backs up as usual.
TEST(BackupServiceLifetime, TheContextGoesWhileABackupIsWritten)
{
    auto device = std::make_unique<BackupDevice>();
    backup::BackupService& service = device->service();
    // The service is passed as a parameter, not captured: a coroutine copies its parameters into
    // its own frame, whereas captures would live in the temporary lambda, which is gone after this
    // statement.
    [](backup::BackupService* running) -> QCoro::Task<> {
        auto backingUp = running->runLocalBackup(true);
        co_await backingUp;
    }(&service);
    EXPECT_TRUE(service.isRunning());
    // From here on the service reference is dangling and must not be used.
    device.reset();
    // Lets the interrupted run come to its end, which is where a use of the destroyed service
    // would show.
    drainEvents(20);

    BackupDevice next;
    const std::optional<backup::BackupRunResult> result = await(next.service().runLocalBackup(true));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->filePath.isEmpty());
}

TEST(BackupResultMessage, Variants)
{
    // After a real upload the message speaks of the cloud alone, even though the result also has a
    // local path.
    backup::BackupRunResult uploaded { QStringLiteral("/b/f.json"), true, QStringLiteral("ok"), QStringLiteral("https://x") };
    EXPECT_EQ(backup::backupResultMessage(uploaded), QStringLiteral("Veritabanı Supabase bulutuna yedeklendi!"));
    backup::BackupRunResult fileOnly { QStringLiteral("/b/f.json"), false, std::nullopt, std::nullopt };
    EXPECT_EQ(backup::backupResultMessage(fileOnly), QStringLiteral("Yedek dosyası oluşturuldu.\nYerel: /b/f.json"));
    // cloudOk is true here as well, yet the text tells of the skipped upload. With an empty path
    // the local line is left out.
    backup::BackupRunResult skipped { QString(), true, backup::kUploadSkippedMessage, std::nullopt };
    EXPECT_EQ(backup::backupResultMessage(skipped),
        QStringLiteral("Yedek dosyası oluşturuldu.\nBulut: Veri değişmedi, bulut yüklemesi atlandı."));
    EXPECT_EQ(backup::formatBackupTime(QDateTime(QDate(2025, 3, 14), QTime(9, 5))), QStringLiteral("14.03.2025 09:05"));
    // The hour is cut off, not rounded: 09:59 still belongs to hour 09.
    EXPECT_EQ(backup::backupHourKey(QDateTime(QDate(2025, 3, 14), QTime(9, 59))), QStringLiteral("2025-03-14-09"));
}

TEST_F(BackupScheduleTest, ReachabilityCountsAnswersBelow500)
{
    // 404 and 500 lie on either side of the rule: an error that the server itself words as a
    // client error still proves it is there.
    for (const auto& [status, reachable] : QList<std::pair<int, bool>> { { 404, true }, { 200, true }, { 500, false }, { 503, false } }) {
        server.answerAlways({ status, "{}" });
        await(device.service().refreshCloudReachability());
        EXPECT_EQ(device.service().cloudReachable(), reachable) << status;
    }
    const QJsonObject body = QJsonDocument::fromJson(server.seen.back().body).object();
    // The probe sends a device_id and nothing else. The extra parentheses keep the macro from
    // splitting the braces at their comma.
    EXPECT_EQ(body, (QJsonObject { { QStringLiteral("device_id"), QStringLiteral("TARVO-0000") } }));
}

} // namespace
} // namespace tarvo::test
