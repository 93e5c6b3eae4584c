/*
 * Runs the database maintenance pass against real files in temporary folders and checks when it
 * runs, what it deletes and what it reports. MaintenanceRig fills a database, closes it, and opens
 * it again with the pass as background steps; its manual clock stands still, so ages can be exact.
 * BackupFolder tests the pruning of backup files directly. The last two tests cover timing: other
 * jobs can run between steps, and the whole program starts the pass after opening its database.
 */
#include "app/app_context.h"
#include "core/date_time_text.h"
#include "data/database_maintenance.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"

#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <mutex>

using namespace tarvo;
using data::MaintenanceReport;
using data::Sql;

namespace {

const QDateTime kMaintenanceNow(QDate(2026, 3, 5), QTime(9, 0));

// Waits up to two minutes and handles events meanwhile, so work posted to this thread can still
// run. Passing the limit fails the test.
template <typename T>
void waitUntilFinished(const QFuture<T>& future)
{
    QDeadlineTimer limit(120000);
    while (!future.isFinished() && !limit.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_TRUE(future.isFinished());
}

// For futures that carry a value. A QFuture<void> has no result and goes to waitUntilFinished
// directly.
template <typename T>
T waitForResult(QFuture<T> future)
{
    waitUntilFinished(future);
    return future.result();
}

// A data folder whose file is prepared first, then opened again by a service that runs the pass.
class MaintenanceRig {
public:
    MaintenanceRig()
    {
        preferences = platform::PreferencesStore::load(QDir(folders.folders().config).filePath("preferences.json"));
    }

    // Runs fill in one transaction, which keeps thousands of inserts quick, and waits for it. The
    // service is local, so it is gone before run() opens the same file.
    template <typename F>
    void prepare(F fill)
    {
        auto db = test::makeDatabase(folders.dataFolder());
        db->run([fill](Sql& sql) { sql.transaction([&] { fill(sql); }); }).waitForFinished();
    }

    data::MaintenancePass::Options options()
    {
        data::MaintenancePass::Options options;
        options.dataFolder = folders.dataFolder();
        options.clock = clock;
        options.preferences = [prefs = preferences] { return prefs; };
        // Without a set size the option stays untouched and the pass uses its own way of measuring
        // the file.
        if (size)
            options.fileSize = [value = *size] { return value; };
        return options;
    }

    // Opens the file with the pass behind it and gives the pass's report.
    MaintenanceReport run()
    {
        // Gives the steps to be run and a future for their report. The steps do nothing until the
        // service has them as background work, so the report can be awaited only after open().
        auto [steps, report] = data::MaintenancePass::steps(options());
        data::DatabaseService::Config config;
        config.dataFolder = folders.dataFolder();
        config.background = std::move(steps);
        // Kept in the member so that job() can look into the database after the pass. Until run()
        // has been called the pointer is null and job() may not be used.
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->open().waitForFinished();
        return waitForResult(report);
    }

    template <typename F>
    auto job(F f)
    {
        return db->run(std::move(f)).result();
    }

    std::optional<QString> storedTime() const { return preferences->readText(data::kMaintenanceLastRunKey); }

    // Members are destroyed in reverse order, so the folders, declared first, outlast the service
    // in db. Keep db below them.
    test::TempFolders folders;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(kMaintenanceNow);
    std::shared_ptr<platform::PreferencesStore> preferences;
    // Two levels: outer empty means the real file is measured, inner empty means the size is
    // unknown, and a number is taken as the size.
    std::optional<std::optional<qint64>> size;
    std::unique_ptr<data::DatabaseService> db;
};

QString iso(const QDateTime& time) { return core::isoLocalText(time); }

// Integer division gives two neighbouring rows the same time: rows 0 and 1 get start, rows 2 and 3
// get start plus secondsPerPair. Later rows are never older than earlier ones.
void insertLogs(Sql& sql, int count, const QDateTime& start, int secondsPerPair)
{
    for (int i = 0; i < count; ++i)
        sql.execute(QStringLiteral("INSERT INTO user_logs (action, created_at) VALUES ('Giris', ?)"),
            { iso(start.addSecs(qint64(i / 2) * secondsPerPair)) });
}

} // namespace

TEST(DatabaseMaintenance, RunsOnlyWhenDueAndStoresTheTimeOfACompletedPass)
{
    // The pass is due from 20 hours after the last run: 19:59 skips, 20:00 runs. An unreadable
    // time or one in the future also counts as due, so a clock set back cannot block the pass. A
    // failure leaves the stored time alone, so the pass remains due at the next opening.
    const struct {
        const char* name;
        std::optional<QString> stored;
        bool breakPass;
        MaintenanceReport::Outcome outcome;
        std::optional<QString> storedAfter;
    } cases[] = {
        { "none", std::nullopt, false, MaintenanceReport::Outcome::Ran, iso(kMaintenanceNow) },
        { "junk", QStringLiteral("dün akşam"), false, MaintenanceReport::Outcome::Ran, iso(kMaintenanceNow) },
        { "19:59 ago", iso(kMaintenanceNow.addSecs(-(19 * 3600 + 59 * 60))), false, MaintenanceReport::Outcome::Skipped,
            iso(kMaintenanceNow.addSecs(-(19 * 3600 + 59 * 60))) },
        { "20:00 ago", iso(kMaintenanceNow.addSecs(-20 * 3600)), false, MaintenanceReport::Outcome::Ran,
            iso(kMaintenanceNow) },
        { "1 h ahead", iso(kMaintenanceNow.addSecs(3600)), false, MaintenanceReport::Outcome::Ran, iso(kMaintenanceNow) },
        { "pass fails", std::nullopt, true, MaintenanceReport::Outcome::Failed, std::nullopt },
        { "pass fails after an old run", iso(kMaintenanceNow.addDays(-3)), true, MaintenanceReport::Outcome::Failed,
            iso(kMaintenanceNow.addDays(-3)) },
    };
    for (const auto& c : cases) {
        // Made anew for each case, so the count of failure lines starts at zero.
        test::LogCapture log;
        MaintenanceRig rig;
        if (c.stored) {
            ASSERT_TRUE(rig.preferences->writeText(data::kMaintenanceLastRunKey, *c.stored));
        }
        // Without its table the log step fails, which gives a failure with a known step name.
        if (c.breakPass)
            rig.prepare([](Sql& sql) { sql.exec(QStringLiteral("DROP TABLE user_logs")); });

        const MaintenanceReport report = rig.run();
        EXPECT_EQ(report.outcome, c.outcome) << c.name;
        EXPECT_EQ(rig.storedTime(), c.storedAfter) << c.name;
        if (c.breakPass) {
            EXPECT_EQ(log.count(QStringLiteral("DB bakımı başarısız: ")), 1) << c.name;
            EXPECT_TRUE(report.failure.contains(QStringLiteral("user_logs"))) << report.failure.toStdString();
            // The text ends with the name of the step that failed, after the database's own
            // message.
            EXPECT_TRUE(report.failure.endsWith(QStringLiteral("(adım: kullanıcı logları)")))
                << report.failure.toStdString();
        }
    }
}

TEST(DatabaseMaintenance, KeepsTheNewestLogsWithTiesBrokenByIdAndReportsTheExactLine)
{
    test::LogCapture log;
    MaintenanceRig rig;
    // Pairs of rows share a time, so the cut between ids 1000 and 1001 falls inside a pair.
    rig.prepare([](Sql& sql) { insertLogs(sql, 6000, kMaintenanceNow.addDays(-10), 1); });

    // Ten days is too young for removal by age, so only the cap of 5000 rows acts: 6000 - 5000 =
    // 1000.
    const MaintenanceReport report = rig.run();
    EXPECT_EQ(report.logs, 1000);
    EXPECT_TRUE(report.vacuumed);
    // Count, lowest and highest id together leave no gap: 1001 to 6000 is exactly 5000 ids, so the
    // deleted rows are 1 to 1000.
    EXPECT_EQ(rig.job([](Sql& sql) {
        return sql.scalar(QStringLiteral("SELECT count(*) || '/' || min(id) || '/' || max(id) FROM user_logs")).toString();
    }),
        QStringLiteral("5000/1001/6000"));
    EXPECT_EQ(log.count(QStringLiteral("DB bakımı: 1000 log, 0 barkod önbelleği, 0 eski yedek silindi, VACUUM.")), 1);
}

TEST(DatabaseMaintenance, OldRowsGoBeforeTheCountIsTaken)
{
    test::LogCapture log;
    MaintenanceRig rig;
    rig.size = std::optional<qint64>(); // unknown size: no VACUUM
    rig.prepare([](Sql& sql) {
        // The 20 rows older than 90 days go by age. That leaves 4990, which is under the cap of
        // 5000, so the cap takes none.
        insertLogs(sql, 4990, kMaintenanceNow.addDays(-89), 1);
        insertLogs(sql, 20, kMaintenanceNow.addDays(-91), 1);
        for (int i = 0; i < 508; ++i) {
            // Three rows past 30 days, then 505 young ones whose five oldest exceed the cap.
            const QDateTime updated = i < 3 ? kMaintenanceNow.addDays(-31) : kMaintenanceNow.addSecs(-100000 + i);
            // Young rows get one second more with each i, so b0003 is the oldest of them. The
            // number is padded to four digits so that min(barcode), which compares text, finds the
            // lowest index.
            sql.execute(QStringLiteral("INSERT INTO barcode_cache (barcode, product_name, updated_at) VALUES (?, 'x', ?)"),
                { QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0')), iso(updated) });
        }
    });

    const MaintenanceReport report = rig.run();
    EXPECT_EQ(report.logs, 20);
    // Three go by age and five by the cap of 500: 508 - 3 = 505, then 505 - 500 = 5.
    EXPECT_EQ(report.barcodes, 8);
    EXPECT_FALSE(report.vacuumed);
    // The ISO texts sort in the order of their times, so min(created_at) is the oldest row left,
    // 89 days old.
    EXPECT_EQ(rig.job([](Sql& sql) {
        return sql.scalar(QStringLiteral("SELECT count(*) || '/' || min(created_at) FROM user_logs")).toString();
    }),
        QStringLiteral("4990/") + iso(kMaintenanceNow.addDays(-89)));
    // b0003..b0007 were the oldest young rows.
    EXPECT_EQ(rig.job([](Sql& sql) {
        return sql.scalar(QStringLiteral("SELECT count(*) || '/' || min(barcode) FROM barcode_cache")).toString();
    }),
        QStringLiteral("500/b0008"));
    EXPECT_EQ(log.count(QStringLiteral("DB bakımı: 20 log, 8 barkod önbelleği, 0 eski yedek silindi.")), 1);
}

TEST(DatabaseMaintenance, QuietPassWritesNoSummary)
{
    test::LogCapture log;
    MaintenanceRig rig;
    // With the size unknown there is no VACUUM, which would be something to report. The ten young
    // logs give nothing to delete either.
    rig.size = std::optional<qint64>();
    rig.prepare([](Sql& sql) { insertLogs(sql, 10, kMaintenanceNow.addDays(-1), 1); });

    const MaintenanceReport report = rig.run();
    EXPECT_EQ(report.outcome, MaintenanceReport::Outcome::Ran);
    EXPECT_EQ(log.count(QStringLiteral("DB bakımı")), 0);
    // A pass that found nothing to do still counts as completed and sets the time.
    EXPECT_EQ(rig.storedTime(), iso(kMaintenanceNow));
}

TEST(DatabaseMaintenance, VacuumOnlyWithinTheSizeWindow)
{
    // The upper limit is included: 83886080 bytes is 80 * 1024 * 1024, and one byte more is too
    // much. Zero and an unknown size both rule VACUUM out.
    const struct {
        std::optional<qint64> size;
        bool vacuumed;
    } cases[] = {
        { qint64(83886080), true },
        { qint64(83886081), false },
        { qint64(1), true },
        { qint64(0), false },
        { std::nullopt, false },
    };
    for (const auto& c : cases) {
        MaintenanceRig rig;
        rig.size = c.size;
        // The -1 only marks the unknown size in a failure message.
        EXPECT_EQ(rig.run().vacuumed, c.vacuumed) << (c.size ? *c.size : -1);
    }
}

TEST(DatabaseMaintenance, FileSizeIsNothingForAMissingFile)
{
    MaintenanceRig rig;
    const QString path = QDir(rig.folders.dataFolder()).filePath(QStringLiteral("tarvo_local.db"));
    // Making the rig does not create the database, so the file is still missing here. The answer
    // is no value, not 0.
    EXPECT_EQ(data::databaseFileSize(path), std::nullopt);
    // An empty fill is enough, since opening the database creates the file.
    rig.prepare([](Sql&) {});
    EXPECT_EQ(data::databaseFileSize(path), QFileInfo(path).size());
    EXPECT_GT(QFileInfo(path).size(), 0);
}

namespace {

// Gives each test a fresh temporary folder with an empty backups folder in it, at the path the
// pruning itself uses.
class BackupFolder : public testing::Test {
protected:
    void SetUp() override { QDir().mkpath(folder()); }

    QString folder() const { return data::backupsFolderPath(folders.dataFolder()); }

    // The age is set as the file's modification time, counted back from a fixed 09:00. The name
    // may hold a subfolder, which has to exist. A failed ASSERT in here leaves only this helper,
    // not the calling test.
    void makeFile(const QString& name, int minutesOld)
    {
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.flush(); // a write after the time is set would move it to now
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 5), QTime(9, 0)).addSecs(-60 * minutesOld),
            QFileDevice::FileModificationTime));
    }

    // 80 backups in mixed letter case; the one with index i is i minutes old.
    void makeBackups()
    {
        // The letter case changes with i % 3, so index 75 is all lower case; the test with the
        // undeletable file relies on that name.
        const char* const patterns[] = { "full_backup_%1.json", "FULL_BACKUP_%1.JSON", "Full_Backup_%1.Json" };
        for (int i = 0; i < 80; ++i)
            makeFile(QString::fromLatin1(patterns[i % 3]).arg(i, 2, 10, QLatin1Char('0')), i);
    }

    QStringList names() const
    {
        // Lists files only and does not enter subfolders, so a folder with a backup's name is left
        // out.
        QStringList list = QDir(folder()).entryList(QDir::Files);
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
        return list;
    }

    test::TempFolders folders;
};

} // namespace

TEST_F(BackupFolder, KeepsTheNewest72AndTouchesNothingElse)
{
    makeBackups();
    // These files are older than all 80 backups, so they would be the first to go if the name test
    // were looser.
    makeFile(QStringLiteral("notes.txt"), 500);
    makeFile(QStringLiteral("full_backup_99.json.bak"), 500);
    makeFile(QStringLiteral("backup_full_98.json"), 500);
    // A folder whose name fits the pattern must be neither counted nor deleted, and the backup
    // inside it is not searched for.
    QDir(folder()).mkpath(QStringLiteral("full_backup_dir.json"));
    makeFile(QStringLiteral("full_backup_dir.json/full_backup_97.json"), 500);

    const data::BackupPruning result = data::pruneOldBackups(folders.dataFolder());
    // 80 - 72 = 8, the files with indexes 72 to 79.
    EXPECT_EQ(result.deleted, 8);
    EXPECT_EQ(result.kept, 72);
    const QStringList left = names();
    EXPECT_EQ(left.size(), 72 + 3);
    for (int i = 0; i < 80; ++i) {
        // The underscore and the dot close in the two digits, so "_07." matches one backup only,
        // whichever letter case its name has.
        const QString index = QStringLiteral("_%1.").arg(i, 2, 10, QLatin1Char('0'));
        const bool present = std::any_of(left.begin(), left.end(), [&](const QString& n) {
            return n.toLower().startsWith(QLatin1String("full_backup")) && n.toLower().endsWith(QLatin1String(".json"))
                && n.contains(index);
        });
        // The index is also the age in minutes, so the newest 72 are those from 0 to 71.
        EXPECT_EQ(present, i < 72) << i;
    }
    EXPECT_TRUE(left.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(left.contains(QStringLiteral("full_backup_99.json.bak")));
    EXPECT_TRUE(left.contains(QStringLiteral("backup_full_98.json")));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(QStringLiteral("full_backup_dir.json/full_backup_97.json"))));
}

TEST_F(BackupFolder, UndeletableFileIsSkippedAndNotCounted)
{
    makeBackups();
    const QString stuck = QDir(folder()).filePath(QStringLiteral("full_backup_75.json"));
    ASSERT_TRUE(QFile::exists(stuck));

    // The second argument does the deleting and reports success. It refuses one path and really
    // removes the others.
    const data::BackupPruning result = data::pruneBackupFolder(
        folder(), [&](const QString& path) { return path != stuck && QFile::remove(path); });
    // Of the eight surplus files seven go. The stuck one counts as kept, 72 + 1 = 73, and no newer
    // file is deleted in its place.
    EXPECT_EQ(result.deleted, 7);
    EXPECT_EQ(result.kept, 73);
    EXPECT_TRUE(QFile::exists(stuck));
    EXPECT_EQ(names().size(), 73);
}

TEST_F(BackupFolder, MissingFolderCountsNothing)
{
    // SetUp has made the folder, so it has to be removed for this case.
    QDir(folder()).removeRecursively();
    const data::BackupPruning result = data::pruneOldBackups(folders.dataFolder());
    EXPECT_EQ(result.deleted, 0);
    EXPECT_EQ(result.kept, 0);

    // The rig has folders of its own, in which this test puts no backups; the whole pass still has
    // to complete.
    MaintenanceRig rig;
    rig.size = std::optional<qint64>();
    const MaintenanceReport report = rig.run();
    EXPECT_EQ(report.outcome, MaintenanceReport::Outcome::Ran);
    EXPECT_EQ(report.backups.deleted, 0);
}

TEST(DatabaseMaintenance, OpeningDoesNotWaitForThePassAndOtherWorkRunsBetweenItsSteps)
{
    MaintenanceRig rig;
    auto [steps, report] = data::MaintenancePass::steps(rig.options());

    // Shared by the test and by jobs that may run on another thread. Each copy of record keeps the
    // list and its mutex alive, and the lock guards every append.
    auto order = std::make_shared<std::pair<std::mutex, QStringList>>();
    auto record = [order](const QString& what) {
        std::lock_guard lock(order->first);
        order->second.append(what);
    };
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<std::function<void(Sql&)>> slowed;
    // Wraps each step so that it notes its number before doing its real work. Step 0 first waits
    // for the gate, which holds the pass at a known point.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        slowed.push_back([i, step = steps[i], record, opened](Sql& sql) {
            if (i == 0)
                opened.wait(); // held until the test has queued its own job
            record(QStringLiteral("step %1").arg(i));
            step(sql);
        });
    }
    data::DatabaseService::Config config;
    config.dataFolder = rig.folders.dataFolder();
    config.background = std::move(slowed);
    data::DatabaseService db(std::move(config));

    QFuture<void> opening = db.open();
    waitUntilFinished(opening);
    // open() has finished while step 0 is still held, so opening cannot depend on the pass. With
    // the gate closed the report cannot be ready yet.
    EXPECT_FALSE(report.isFinished());

    // Queued while step 0 is held, so it has to run after it. That it comes before step 1 shows
    // that the steps are not run as one block.
    QFuture<void> sale = db.run([record](Sql& sql) {
        record(QStringLiteral("sale"));
        sql.execute(QStringLiteral("INSERT INTO orders (total_amount, created_at) VALUES (10, '2026-03-05')"));
    });
    // Must follow the queueing of the sale. Opened earlier, the gate could let all steps run
    // before the sale was there.
    gate.set_value();
    EXPECT_EQ(waitForResult(report).outcome, MaintenanceReport::Outcome::Ran);
    sale.waitForFinished();

    std::lock_guard lock(order->first);
    ASSERT_GE(order->second.size(), 3);
    // Only the first three entries are fixed; the later steps follow without being compared.
    EXPECT_EQ(order->second.mid(0, 3), (QStringList { "step 0", "sale", "step 1" }));
}

TEST(DatabaseMaintenance, ProgramRunsThePassAfterItsFirstOpening)
{
    test::TempFolders folders;
    app::AppContext::Options options;
    options.folders = folders.folders();
    // The standing clock lets the stored time be compared exactly at the end.
    options.clock = std::make_shared<platform::ManualClock>(kMaintenanceNow);
    options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
    options.initialAdminPassword = [] { return QStringLiteral("şifre"); };
    app::AppContext context(std::move(options));
    context.database().open().waitForFinished();

    const std::shared_ptr<platform::PreferencesStore> preferences = waitForResult(context.preferences().loadPreferences());
    QDeadlineTimer limit(120000);
    // No report future is at hand here, so the stored time is polled as the sign that the pass has
    // completed, for two minutes at most.
    while (!preferences->readText(data::kMaintenanceLastRunKey) && !limit.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(preferences->readText(data::kMaintenanceLastRunKey), iso(kMaintenanceNow));
}
