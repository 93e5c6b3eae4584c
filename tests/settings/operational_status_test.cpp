/*
 * Checks the operational status from its plain rules up to the finished card. The first tests pass
 * times, flags, folders and preference files straight to the functions that judge, parse, count
 * and format. The later ones use a fixture whose sources answer from plain fields: a test sets the
 * fields, builds a summary or a card, and reads back the level, the texts and the order of the
 * calls in a journal. A promise can hold a check half-way, so that the loading state can be
 * examined or the card destroyed in the middle.
 */
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "settings/operational_status.h"
#include "settings/ui/operational_status_card.h"

#include "support/await.h"
#include "support/waits.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::settings;
using test::await;

namespace {

constexpr qint64 kMicro = 1;
// In microseconds, the unit of microsSinceEpoch. The LL keeps the product in 64 bits, because
// 3,600,000,000 does not fit into a 32-bit int.
constexpr qint64 kHour = 3600LL * 1000 * 1000;

// A failing ASSERT leaves only this helper, not the test that called it, so a file that cannot be
// opened may also show up later as a wrong count.
void writeFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(QByteArray(bytes, 'x'));
}

} // namespace

// A pending update makes the state critical whatever else holds. Without one, a cloud that is not
// configured or not reachable, or a backup that is missing or too old, gives a warning. Only when
// none of these applies is the state healthy.
TEST(OperationalHealth, FirstRuleThatHoldsDecides)
{
    const PreciseTime now = PreciseTime::of(QDateTime(QDate(2025, 3, 14), QTime(9, 5)));
    // Subtracts, so a negative argument such as -kHour gives a time in the future.
    const auto ago = [now](qint64 micros) { return std::optional<PreciseTime>(PreciseTime { now.microsSinceEpoch - micros }); };
    const std::optional<PreciseTime> none;
    struct Case {
        const char* name;
        bool update;
        bool configured;
        bool reachable;
        std::optional<PreciseTime> cloud;
        std::optional<PreciseTime> local;
        OperationalHealthLevel expected;
    };
    // The age limits are inclusive: exactly 48 hours for the cloud and 24 hours for the local
    // backup are still healthy, one microsecond more is not. A time in the future counts as fresh.
    const Case cases[] = {
        { "update pending, all else fine", true, true, true, ago(kHour), ago(kHour), OperationalHealthLevel::critical },
        { "update pending, no cloud at all", true, false, false, none, none, OperationalHealthLevel::critical },
        { "not configured", false, false, true, ago(kHour), ago(kHour), OperationalHealthLevel::warning },
        { "unreachable", false, true, false, ago(kHour), ago(kHour), OperationalHealthLevel::warning },
        { "cloud 47 h, local 23 h", false, true, true, ago(47 * kHour), ago(23 * kHour), OperationalHealthLevel::healthy },
        { "local 25 h", false, true, true, ago(47 * kHour), ago(25 * kHour), OperationalHealthLevel::warning },
        { "no local backup", false, true, true, ago(47 * kHour), none, OperationalHealthLevel::warning },
        { "cloud 49 h", false, true, true, ago(49 * kHour), ago(kHour), OperationalHealthLevel::warning },
        { "cloud exactly 48 h", false, true, true, ago(48 * kHour), ago(kHour), OperationalHealthLevel::healthy },
        { "cloud 48 h and 1 us", false, true, true, ago(48 * kHour + kMicro), ago(kHour), OperationalHealthLevel::warning },
        { "local exactly 24 h", false, true, true, ago(kHour), ago(24 * kHour), OperationalHealthLevel::healthy },
        { "local 24 h and 1 us", false, true, true, ago(kHour), ago(24 * kHour + kMicro), OperationalHealthLevel::warning },
        { "both in the future", false, true, true, ago(-kHour), ago(-kHour), OperationalHealthLevel::healthy },
        { "no cloud backup", false, true, true, none, ago(kHour), OperationalHealthLevel::warning },
    };
    for (const Case& c : cases)
        EXPECT_EQ(evaluateOperationalHealth(c.update, c.configured, c.reachable, c.cloud, c.local, now), c.expected) << c.name;
}

TEST(OperationalHealth, StoredTimesKeepTheirMicroseconds)
{
    // The base for the differences below: both texts are read the same way, so the result does not
    // depend on the machine's time zone.
    const std::optional<PreciseTime> whole = parsePreciseTime(QStringLiteral("2025-03-12T09:05:00"));
    ASSERT_TRUE(whole);
    // The digits are a decimal fraction, not a count, so .5 means 500000 microseconds. A blank
    // instead of the T and a comma instead of the point are read as well.
    const std::pair<const char*, qint64> fractions[] = {
        { "2025-03-12T09:05:00.000001", 1 },
        { "2025-03-12T09:05:00.123456", 123456 },
        { "2025-03-12T09:05:00.5", 500000 },
        { "2025-03-12 09:05:00,000250", 250 },
    };
    for (const auto& [text, micros] : fractions) {
        const std::optional<PreciseTime> parsed = parsePreciseTime(QString::fromLatin1(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->microsSinceEpoch - whole->microsSinceEpoch, micros) << text;
    }
    // A cloud backup stored a microsecond past the 48 hours is too old; the stored text alone decides.
    const PreciseTime now = PreciseTime::of(QDateTime(QDate(2025, 3, 14), QTime(9, 5)));
    // The limit falls on 09:05:00 of the 12th, and this time lies one microsecond before it.
    // Rounded to milliseconds it would be exactly 48 hours old and pass as healthy.
    EXPECT_EQ(evaluateOperationalHealth(false, true, true, parsePreciseTime(QStringLiteral("2025-03-12T09:04:59.999999")),
                  PreciseTime::of(now.toDateTime()), now),
        OperationalHealthLevel::warning);
    // Impossible dates and hours are refused, not carried over: 30 February does not turn into 2
    // March.
    for (const char* bad : { "", "dün", "2025-02-30T10:00:00", "2025-03-12T25:00:00" })
        EXPECT_FALSE(parsePreciseTime(QString::fromUtf8(bad))) << bad;
}

TEST(BackupFiles, CountsJsonFilesDirectlyInTheFolder)
{
    QTemporaryDir root;
    const QString folder = QDir(root.path()).filePath(QStringLiteral("backups"));
    // The folder has not been created yet; a missing one counts as no files, not as an error.
    EXPECT_EQ(countLocalBackupFiles(folder), (BackupFileStats { 0, 0 }));

    ASSERT_TRUE(QDir().mkpath(folder));
    const QDir dir(folder);
    writeFile(dir.filePath(QStringLiteral("full_backup_20250314_090500.json")), 10);
    writeFile(dir.filePath(QStringLiteral("latest_full_backup.json")), 1014);
    writeFile(dir.filePath(QStringLiteral("notes.txt")), 5000);
    writeFile(dir.filePath(QStringLiteral("full_backup_old.json.bak")), 5000);
    // A directory with a matching name and a matching file inside checks two things at once: only
    // files count, and the search does not descend.
    ASSERT_TRUE(dir.mkdir(QStringLiteral("archive.json")));
    writeFile(dir.filePath(QStringLiteral("archive.json/inner.json")), 5000);
    // A backup whose size cannot be read still counts, with 0 bytes.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("broken.json"))));

    // 10 + 1014 + 0 bytes from the two backups and the broken link. The other names, the directory
    // and its inner file add nothing.
    EXPECT_EQ(countLocalBackupFiles(folder), (BackupFileStats { 3, 1024 }));
}

TEST(BackupFiles, SizesAndTimesAsTheCardWritesThem)
{
    // The unit changes only at a full multiple of 1024, even where rounding reaches it: 1048575
    // bytes are just under 1024 KB and print as "1024.0 KB". MB is the largest unit shown, so 5 GB
    // become "5120.0 MB".
    const std::pair<qint64, const char*> sizes[] = {
        { 0, "0 B" },
        { 1023, "1023 B" },
        { 1024, "1.0 KB" },
        { 1536, "1.5 KB" },
        { 1048575, "1024.0 KB" },
        { 1048576, "1.0 MB" },
        { 5LL * 1024 * 1024 * 1024, "5120.0 MB" },
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(formatByteSize(bytes), QString::fromLatin1(text)) << bytes;

    EXPECT_EQ(formatStatusTime(std::optional<QDateTime>()), QStringLiteral("—"));
    // Seconds are cut off, not rounded: 09:05:59 stays 09:05, and the last microsecond of a year
    // below does not tip into the next.
    EXPECT_EQ(formatStatusTime(std::optional<QDateTime>(QDateTime(QDate(2025, 3, 4), QTime(9, 5, 59)))),
        QStringLiteral("04.03.2025 09:05"));
    EXPECT_EQ(formatStatusTime(parsePreciseTime(QStringLiteral("2025-12-31T23:59:59.999999"))), QStringLiteral("31.12.2025 23:59"));
}

TEST(BackupFiles, BackupTimesComeFromThePreferences)
{
    QTemporaryDir root;
    const QString path = QDir(root.path()).filePath(QStringLiteral("prefs.json"));
    {
        std::shared_ptr<platform::PreferencesStore> store = platform::PreferencesStore::load(path);
        // Blanks around a stored time are tolerated. Each time is judged on its own, so the
        // unreadable cloud entry below does not cost the local one.
        ASSERT_TRUE(store->writeText(QStringLiteral("backup_last_local_backup_at"), QStringLiteral(" 2025-03-14T08:00:00.000500 ")));
        ASSERT_TRUE(store->writeText(QStringLiteral("backup_last_cloud_backup_at"), QStringLiteral("yesterday")));
    }
    platform::PreferencesLoader loader(path);
    const BackupTimes times = await(readBackupTimes(loader));
    ASSERT_TRUE(times.lastLocal);
    EXPECT_EQ(*times.lastLocal, *parsePreciseTime(QStringLiteral("2025-03-14T08:00:00.000500")));
    EXPECT_FALSE(times.lastCloud);

    // A store that cannot be read gives no times at all.
    const QString broken = QDir(root.path()).filePath(QStringLiteral("broken.json"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    // QFile buffers what is written, so the file is closed before the loader reads the same path;
    // otherwise the text might not be there yet.
    file.close();
    platform::PreferencesLoader brokenLoader(broken);
    const BackupTimes none = await(readBackupTimes(brokenLoader));
    EXPECT_FALSE(none.lastLocal);
    EXPECT_FALSE(none.lastCloud);
}

namespace {

// Sources a test steers: what the probes say, whether a mandatory update waits, and a gate that holds
// the cloud refresh until the test opens it.
struct StatusSourcesFixture : ::testing::Test {
    QTemporaryDir root;
    QString backups = QDir(root.path()).filePath(QStringLiteral("backups"));
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2025, 3, 14), QTime(9, 5)));
    bool configured = true;
    // The cloud counts as reachable if either the refresh or the direct probe says so; with these
    // defaults the refresh alone decides.
    bool recordedReachable = true;
    bool probeReachable = false;
    bool updateRequired = false;
    QString version = QStringLiteral("2.4.1");
    BackupTimes times;
    QStringList journal;
    std::shared_ptr<QPromise<void>> gate; // when set, the cloud refresh waits for it
    // Makes the backup times source throw, so that a check fails part-way.
    bool failTimes = false;
    int updateChecks = 0; // the last step of building a summary asks this

    // The version, the configured flag, the folder and the clock are copied when this is called,
    // while the lambdas read the fixture's fields when they run. A change to configured or version
    // therefore needs a new call, but recordedReachable, times, updateRequired and failTimes also
    // steer a card that is already open. The lambdas capture the fixture, so it has to outlive
    // every check.
    OperationalStatusSources sources()
    {
        OperationalStatusSources s;
        s.version = version;
        s.cloudConfigured = configured;
        s.deviceCode = []() -> QCoro::Task<QString> { co_return QStringLiteral("TARVO-1A2B"); };
        s.refreshCloudReachability = [this]() -> QCoro::Task<bool> {
            // Noted before the wait, so a test can tell from the journal that a check has arrived
            // at the gate.
            journal.append(QStringLiteral("reachability"));
            if (gate) {
                // A future of its own keeps the shared state alive for the waiting coroutine,
                // because releaseRefresh drops the promise right after finishing it.
                QFuture<void> waiting = gate->future();
                co_await waiting;
            }
            co_return recordedReachable;
        };
        s.probeCloudReachable = [this]() -> QCoro::Task<bool> {
            journal.append(QStringLiteral("probe"));
            co_return probeReachable;
        };
        s.backupTimes = [this]() -> QCoro::Task<BackupTimes> {
            if (failTimes)
                throw std::runtime_error("okunamadı");
            co_return times;
        };
        s.backupsFolder = backups;
        s.updateRequired = [this] {
            ++updateChecks;
            return updateRequired;
        };
        s.refreshUpdateRequirement = [this]() -> QCoro::Task<> {
            journal.append(QStringLiteral("update"));
            co_return;
        };
        s.clock = clock;
        return s;
    }
    // Counted from the manual clock, so ages stay exact however long a test takes.
    std::optional<PreciseTime> hoursAgo(int hours) const
    {
        return PreciseTime { PreciseTime::of(clock->now()).microsSinceEpoch - hours * kHour };
    }
    // Has to be called before the check it should hold: the refresh looks at the gate once, when
    // it runs.
    void holdRefresh()
    {
        gate = std::make_shared<QPromise<void>>();
        gate->start();
    }
    // Lets the waiting check go on. With the gate cleared, later refreshes run through until
    // holdRefresh is called again.
    void releaseRefresh()
    {
        gate->finish();
        gate.reset();
    }
};

using SystemStatus = StatusSourcesFixture;

} // namespace

TEST_F(SystemStatus, ProblemsAndNotesFollowTheCloudAndTheUpdate)
{
    // Both backups are well within their limits, so only the cloud and update flags can change the
    // level below. The first value is the local backup, the second the cloud one.
    times = { hoursAgo(2), hoursAgo(3) };
    struct Case {
        const char* name;
        bool configured;
        bool recorded;
        bool probe;
        bool update;
        bool reachable;
        QStringList problems;
        OperationalHealthLevel health;
    };
    // The fourth case shows the direct probe overruling a refresh that said no. In the last one
    // both problems are listed, the cloud before the update, although the update alone makes the
    // level critical.
    const Case cases[] = {
        { "all fine", true, true, false, false, true, {}, OperationalHealthLevel::healthy },
        { "not configured", false, false, false, false, false, { kCloudNotConfiguredProblem }, OperationalHealthLevel::warning },
        { "unreachable", true, false, false, false, false, { kCloudUnreachableProblem }, OperationalHealthLevel::warning },
        { "the direct probe answers", true, false, true, false, true, {}, OperationalHealthLevel::healthy },
        { "update pending", true, false, false, true, false, { kCloudUnreachableProblem, kUpdatePendingProblem },
            OperationalHealthLevel::critical },
    };
    for (const Case& c : cases) {
        configured = c.configured;
        recordedReachable = c.recorded;
        probeReachable = c.probe;
        updateRequired = c.update;
        const SystemStatusSummary summary = await(buildSystemStatus(sources()));
        EXPECT_EQ(summary.cloudReachable, c.reachable) << c.name;
        EXPECT_EQ(summary.problems, c.problems) << c.name;
        EXPECT_TRUE(summary.notes.isEmpty()) << c.name;
        EXPECT_EQ(summary.health, c.health) << c.name;
        EXPECT_EQ(summary.checkedAt, clock->now()) << c.name;
    }

    // With no backups at all, only the missing cloud backup earns a note; the level is still a
    // warning. An empty version is shown as a dash.
    times = { std::nullopt, std::nullopt };
    version.clear();
    configured = true;
    recordedReachable = true;
    updateRequired = false;
    const SystemStatusSummary bare = await(buildSystemStatus(sources()));
    EXPECT_EQ(bare.notes, QStringList { kNoCloudBackupNote });
    EXPECT_EQ(bare.version, QStringLiteral("—"));
    EXPECT_EQ(bare.backupFiles, (BackupFileStats { 0, 0 }));
    EXPECT_EQ(bare.health, OperationalHealthLevel::warning);
}

namespace {

struct StatusCard : StatusSourcesFixture {
    // Belongs to the derived fixture and is therefore destroyed before the base fields its sources
    // point to.
    std::unique_ptr<ui::OperationalStatusCard> card;

    // Builds a card from the current fields. The card starts its first check by itself, so callers
    // only have to wait. The returned reference is valid until card is reset or this is called
    // again.
    ui::OperationalStatusCard& show()
    {
        card = std::make_unique<ui::OperationalStatusCard>(sources());
        card->resize(720, 640);
        card->show();
        return *card;
    }
    // Returns at once when nothing is loading. After a click it therefore relies on the card being
    // marked as loading before click() returns.
    bool waitLoaded() { return QTest::qWaitFor([&] { return !card->isLoading(); }, 10000); }
};

} // namespace

TEST_F(StatusCard, ShowsTheSummaryRowsInTheLevelsColours)
{
    ASSERT_TRUE(QDir().mkpath(backups));
    // The three sizes, 300 + 300 + 424, make exactly 1024 bytes, shown as "1.0 KB".
    writeFile(QDir(backups).filePath(QStringLiteral("full_backup_1.json")), 300);
    writeFile(QDir(backups).filePath(QStringLiteral("full_backup_2.json")), 300);
    writeFile(QDir(backups).filePath(QStringLiteral("latest_full_backup.json")), 424);
    // Each age is one hour inside its limit, hence healthy. Counted back from 14.03. 09:05 they
    // give 13.03. 10:05 and 12.03. 10:05 in the rows below.
    times = { hoursAgo(23), hoursAgo(47) };
    ui::OperationalStatusCard& c = show();
    ASSERT_TRUE(waitLoaded());

    EXPECT_EQ(c.healthBanner()->text(), QStringLiteral("Genel durum: Sağlıklı"));
    EXPECT_EQ(c.healthBanner()->style().color, core::colors::success);
    EXPECT_EQ(c.rowValue(QStringLiteral("Uygulama sürümü")), QStringLiteral("2.4.1"));
    EXPECT_EQ(c.rowValue(QStringLiteral("Cihaz kodu")), QStringLiteral("TARVO-1A2B"));
    EXPECT_EQ(c.rowValue(QStringLiteral("Supabase")), QStringLiteral("Erişilebilir"));
    EXPECT_EQ(c.rowValue(QStringLiteral("Son yerel yedek")), QStringLiteral("13.03.2025 10:05"));
    EXPECT_EQ(c.rowValue(QStringLiteral("Son bulut yedek")), QStringLiteral("12.03.2025 10:05"));
    EXPECT_EQ(c.rowValue(QStringLiteral("Yerel yedek dosyaları")), QStringLiteral("3 dosya · 1.0 KB"));
    EXPECT_TRUE(c.problemTexts().isEmpty());
    EXPECT_TRUE(c.noteTexts().isEmpty());
    EXPECT_EQ(c.checkedLabel()->text(), QStringLiteral("Son kontrol: 14.03.2025 09:05"));

    ASSERT_TRUE(c.copyButton());
    EXPECT_EQ(c.copyButton()->toolTip(), QStringLiteral("Kopyala"));
    c.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("TARVO-1A2B"));
    core::SnackBarHost* host = core::SnackBarHost::existingFor(c.window());
    ASSERT_TRUE(host && host->visibleBar());
    EXPECT_EQ(host->visibleBar()->text(), QStringLiteral("Kopyalandı: TARVO-1A2B"));

    // The cloud goes away and the local backup ages: warning, with the problem in red and the note in grey.
    recordedReachable = false;
    // The local backup is one hour past its limit and the cloud one is missing. The direct probe
    // still says no by default, so the cloud stays unreachable.
    times = { hoursAgo(25), std::nullopt };
    // From here on c refers to a destroyed card; warned takes its place.
    card.reset();
    ui::OperationalStatusCard& warned = show();
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(warned.healthBanner()->text(), QStringLiteral("Genel durum: Dikkat"));
    EXPECT_EQ(warned.healthBanner()->style().color, core::colors::warning);
    EXPECT_EQ(warned.rowValue(QStringLiteral("Supabase")), QStringLiteral("Erişilemiyor"));
    EXPECT_EQ(warned.rowValue(QStringLiteral("Son bulut yedek")), QStringLiteral("—"));
    EXPECT_EQ(warned.problemTexts(), QStringList { kCloudUnreachableProblem });
    EXPECT_EQ(warned.noteTexts(), QStringList { kNoCloudBackupNote });

    // The other troubles stay as they were, so this flag alone lifts the level from warning to
    // critical.
    updateRequired = true;
    card.reset();
    ui::OperationalStatusCard& critical = show();
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(critical.healthBanner()->text(), QStringLiteral("Genel durum: Kritik"));
    EXPECT_EQ(critical.healthBanner()->style().color, core::colors::error);
}

TEST_F(StatusCard, OneCheckAtATimeWithTheButtonsDisabled)
{
    // The gate is set up before the card exists, because the card begins checking on its own.
    holdRefresh();
    ui::OperationalStatusCard& c = show();
    // Waiting for the journal entry, not just for the loading flag, makes sure that the check now
    // stands at the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.contains(QStringLiteral("reachability")); }, tarvo::test::kWaitLimitMs));
    EXPECT_TRUE(c.isLoading());
    EXPECT_TRUE(c.showsProgress());
    EXPECT_FALSE(c.refreshAllButton()->isEnabled());
    EXPECT_FALSE(c.cloudCheckButton()->isEnabled());

    // A second check asked for meanwhile does nothing.
    c.loadOperationalStatus(true);
    c.refreshCloudAndStatus();
    // A second check would have left another entry here, since the refresh writes to the journal
    // before it waits.
    EXPECT_EQ(journal, QStringList { QStringLiteral("reachability") });

    releaseRefresh();
    ASSERT_TRUE(waitLoaded());
    EXPECT_FALSE(c.showsProgress());
    EXPECT_TRUE(c.refreshAllButton()->isEnabled());
    EXPECT_TRUE(c.cloudCheckButton()->isEnabled());
    ASSERT_TRUE(c.summary());
    EXPECT_EQ(c.rowValue(QStringLiteral("Yerel yedek dosyaları")), QStringLiteral("0 dosya · 0 B")); // no backups folder

    // "Tüm Kontrolleri Yenile" fetches the update state first; the old summary stays on screen meanwhile.
    journal.clear();
    // A new gate is needed because releaseRefresh dropped the first one.
    holdRefresh();
    c.refreshAllButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.contains(QStringLiteral("reachability")); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(journal, (QStringList { QStringLiteral("update"), QStringLiteral("reachability") }));
    EXPECT_TRUE(c.isLoading());
    // Progress is shown only while there is no summary yet; a repeated check is seen in isLoading
    // alone.
    EXPECT_FALSE(c.showsProgress());
    EXPECT_EQ(c.healthBanner()->text(), QStringLiteral("Genel durum: Dikkat")); // no cloud backup yet
    releaseRefresh();
    ASSERT_TRUE(waitLoaded());

    // "Supabase Kontrol" probes first, then checks everything.
    journal.clear();
    c.cloudCheckButton()->click();
    ASSERT_TRUE(waitLoaded());
    // One entry comes from the button's own check, the other from the full check after it. There
    // is no "update", and no "probe" because the refresh already says yes.
    EXPECT_EQ(journal, (QStringList { QStringLiteral("reachability"), QStringLiteral("reachability") }));
}

TEST_F(StatusCard, ACheckEndingAfterTheCardWentOrFailingChangesNothing)
{
    holdRefresh();
    show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return journal.contains(QStringLiteral("reachability")); }, tarvo::test::kWaitLimitMs));
    // Destroys the card while its check hangs at the gate, so the rest of the check has to manage
    // without it.
    card.reset();
    releaseRefresh();
    // The check finishes with nothing left to show it on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updateChecks == 1; }, tarvo::test::kWaitLimitMs));
    // Runs whatever the finished check may still have queued, now that the card is gone.
    QCoreApplication::processEvents();

    // A failed first check: no summary, no progress, the buttons ready for another try.
    failTimes = true;
    ui::OperationalStatusCard& c = show();
    // Loading has to end even though the source throws, or the buttons would stay disabled.
    ASSERT_TRUE(waitLoaded());
    EXPECT_FALSE(c.summary());
    EXPECT_FALSE(c.showsProgress());
    EXPECT_FALSE(c.healthBanner());
    EXPECT_TRUE(c.rowValue(QStringLiteral("Supabase")).isEmpty());
    EXPECT_TRUE(c.refreshAllButton()->isEnabled());

    // The source reads this flag on each run, so the open card can recover without being rebuilt.
    failTimes = false;
    c.refreshAllButton()->click();
    // The summary is awaited too, because the end of loading alone would also be met by another
    // failed try.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.summary().has_value() && !c.isLoading(); }, tarvo::test::kWaitLimitMs));
    EXPECT_TRUE(c.healthBanner());
}
