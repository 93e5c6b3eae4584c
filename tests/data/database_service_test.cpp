/*
 * Exercises the database service against real SQLite files in temporary folders, from first
 * opening through write jobs, reads and two-part reads to file permissions on Unix. A test
 * typically builds a service over a temporary data folder, hands it callables that receive a Sql,
 * and waits on the returned futures, which rethrow whatever a job threw. Opening tests also look
 * at the file from outside the service, by separate queries and raw bytes, so that they judge what
 * was stored and not what the service reports. State shared with hooks and jobs is captured by
 * reference, so it has to live until that work has ended.
 */
#include "data/database_service.h"
#include "platform/thread_priority.h"

#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <QDir>
#include <QFile>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace tarvo;
using data::DatabaseService;
using data::SchemaHooks;
using data::Sql;

namespace {

// sqlite_sequence is left out because SQLite adds it by itself for AUTOINCREMENT tables, and it
// would upset the table counts. Sorting by name gives lists a fixed order, so "marker" comes
// before "upgraded" in the expected values.
QStringList tableNames(const QString& path)
{
    return test::columnOnFile(path,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name != 'sqlite_sequence' ORDER BY name"));
}

int userVersion(const QString& path) { return test::scalarOnFile(path, QStringLiteral("PRAGMA user_version")).toInt(); }

// Prepares a file the way an earlier run of the program (or another version of it) left it.
QString prepareFile(const test::TempFolders& folders, int version)
{
    // The service has not run yet at this point, so the data folder has to be made here before
    // SQLite can create a file in it.
    QDir().mkpath(folders.dataFolder());
    const QString path = QDir(folders.dataFolder()).filePath(QStringLiteral("tarvo_local.db"));
    test::execOnFile(path,
        QStringLiteral("CREATE TABLE marker (id INTEGER); INSERT INTO marker VALUES (7); PRAGMA user_version = %1")
            .arg(version));
    return path;
}

// Records which schema hooks ran. The fields are atomic because hooks run inside the service's
// asynchronous opening while the test reads them from its own thread; -1 in upgradedFrom means the
// upgrade hook was not called.
struct HookCounts {
    std::atomic<int> created { 0 };
    std::atomic<int> upgradedFrom { -1 };
};

// The hooks keep a reference to counts, so counts must be declared before the service that
// receives them and outlive it. The upgrade hook also creates a table, which leaves evidence in
// the file itself that its statements were committed.
SchemaHooks countingHooks(HookCounts& counts)
{
    SchemaHooks hooks;
    hooks.seedFirstAdministrator = [&counts](Sql&) { ++counts.created; };
    hooks.upgrade = [&counts](Sql& sql, int from) {
        counts.upgradedFrom = from;
        sql.exec(QStringLiteral("CREATE TABLE upgraded (id INTEGER)"));
    };
    return hooks;
}

} // namespace

TEST(DatabaseOpening, CreatesFolderAndFullSchemaOnFirstCall)
{
    test::TempFolders folders;
    HookCounts counts;
    auto db = test::makeDatabase(folders.dataFolder(), countingHooks(counts));
    // Building the service must not touch the disk: even the documents folder is still absent
    // here, so what appears later comes from open().
    ASSERT_FALSE(QDir(folders.root() + QStringLiteral("/Documents")).exists());

    // Waiting rethrows an exception stored in the future, so a failed opening ends the test here
    // instead of showing up as odd file contents below.
    db->open().waitForFinished();

    const QString path = QDir(folders.dataFolder()).filePath(QStringLiteral("tarvo_local.db"));
    EXPECT_EQ(db->databasePath(), path);
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(userVersion(path), 51);
    EXPECT_EQ(tableNames(path).size(), 35);
    EXPECT_EQ(counts.created, 1);
    // WAL mode is recorded in the database file, which is why a separate connection can see the
    // mode the service chose.
    EXPECT_EQ(test::scalarOnFile(path, QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
}

// What each stored version leads to: creation, upgrade, refusal or nothing at all.
TEST(DatabaseOpening, VersionDecidesWhatRuns)
{
    // One stored version with the outcome expected of it. An upgradedFrom of -1 says that the
    // upgrade hook must stay uncalled, matching the starting value in HookCounts.
    struct Case {
        int version;
        bool hasUpgrade;
        bool opens;
        QStringList tables; // empty means "the full schema"
        int upgradedFrom;
        int versionAfter;
    };
    const QStringList markerOnly { QStringLiteral("marker") };
    // Version 0 counts as not yet created, 51 is current, and 60 is newer and opened untouched,
    // keeping its number. Version 30 appears twice: with an upgrade hook it ends at 51 with the
    // extra table, without one the opening is refused and the file stays at 30.
    const Case cases[] = {
        { 0, true, true, {}, -1, 51 },
        { 51, true, true, markerOnly, -1, 51 },
        { 60, true, true, markerOnly, -1, 51 },
        { 30, true, true, { QStringLiteral("marker"), QStringLiteral("upgraded") }, 30, 51 },
        { 30, false, false, markerOnly, -1, 30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " upgrade hook " << c.hasUpgrade);
        test::TempFolders folders;
        const QString path = prepareFile(folders, c.version);
        // Taken before the service exists, so a refused opening can be compared with the untouched
        // file.
        const QByteArray before = test::fileBytes(path);
        HookCounts counts;
        SchemaHooks hooks = countingHooks(counts);
        if (!c.hasUpgrade)
            hooks.upgrade = nullptr;
        auto db = test::makeDatabase(folders.dataFolder(), hooks);

        bool opened = true;
        try {
            db->open().waitForFinished();
        } catch (const data::SqlError&) {
            opened = false;
        }
        EXPECT_EQ(opened, c.opens);
        EXPECT_EQ(db->isOpen(), c.opens);
        // Destroying the service first means that the checks below look at the file as it is left
        // after shutdown, not at one still in use.
        db.reset();

        // The prepared file already holds the marker table, and creation adds to it without
        // dropping anything, hence 36 where a new file has 35.
        if (c.tables.isEmpty()) {
            EXPECT_EQ(tableNames(path).size(), 36); // the marker and the 35 tables
            EXPECT_EQ(counts.created, 1);
        } else {
            EXPECT_EQ(tableNames(path), c.tables);
            EXPECT_EQ(counts.created, 0);
        }
        EXPECT_EQ(counts.upgradedFrom, c.upgradedFrom);
        EXPECT_EQ(userVersion(path), c.versionAfter);
        // Checked for each case, since neither creation, upgrade nor refusal may lose rows that
        // were there before.
        EXPECT_EQ(test::scalarOnFile(path, QStringLiteral("SELECT id FROM marker")), QStringLiteral("7"));
        // A refusal has to come before any write at all. Even switching the file to WAL would
        // change bytes in its header and fail this comparison.
        if (!c.opens) {
            EXPECT_EQ(test::fileBytes(path), before);
        }
    }
}

// Covers a file that already existed: a failed creation must be undone completely, yet the same
// service object must be able to try again.
TEST(DatabaseOpening, FailureInsideVersionStepLeavesFileAsItWasAndNextCallRetries)
{
    test::TempFolders folders;
    const QString path = prepareFile(folders, 0);
    const QByteArray before = test::fileBytes(path);
    std::atomic<bool> failSeed { true };
    SchemaHooks hooks;
    // The seed runs after a dozen tables already exist, so a partial creation would be visible.
    hooks.seedFirstAdministrator = [&failSeed](Sql& sql) {
        // This insert succeeds before the throw, so the rollback has a row to undo as well as the
        // tables created earlier.
        sql.exec(QStringLiteral("INSERT INTO users (full_name, username, password, created_at) VALUES ('a','a','x','t')"));
        if (failSeed)
            throw data::SqlError(1, QStringLiteral("tohum hatası"));
    };
    auto db = test::makeDatabase(folders.dataFolder(), hooks);

    EXPECT_THROW(db->open().waitForFinished(), data::SqlError);
    EXPECT_FALSE(db->isOpen());
    EXPECT_EQ(test::fileBytes(path), before);
    // Reading through SQLite would also bring up content waiting in a WAL beside the file, which
    // comparing the bytes of the main file alone would miss.
    EXPECT_EQ(tableNames(path), QStringList { QStringLiteral("marker") });

    // With the flag cleared the same hook gets through, so the second open() differs from the
    // first only in the seed's outcome.
    failSeed = false;
    db->open().waitForFinished();
    EXPECT_TRUE(db->isOpen());
    EXPECT_EQ(userVersion(path), 51);
    const int users = db->run([](Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM users")).toInt(); })
                          .result();
    // Exactly one user: the row from the second attempt. The one inserted before the first
    // attempt's error was rolled back.
    EXPECT_EQ(users, 1);
}

// The counterpart for a file that did not exist before. Here undoing the creation means removing
// the file too, so that no empty database is left for the next start to find.
TEST(DatabaseOpening, FailedCreationOfNewFileLeavesNoFileBehind)
{
    test::TempFolders folders;
    SchemaHooks hooks;
    hooks.seedMainBranch = [](Sql&) { throw data::SqlError(1, QStringLiteral("şube tohumu başarısız")); };
    auto db = test::makeDatabase(folders.dataFolder(), hooks);
    EXPECT_THROW(db->open().waitForFinished(), data::SqlError);
    EXPECT_FALSE(QFile::exists(db->databasePath()));
}

TEST(DatabaseOpening, UnusableFolderFailsWithoutWritingAndServiceStaysEmpty)
{
    test::TempFolders folders;
    // A regular file where the documents folder should be: the data folder cannot be created.
    QDir().mkpath(folders.root());
    // The blocker takes the path of the parent folder. Opening it for writing is what creates the
    // file, and closing it leaves an ordinary empty file in the way.
    QFile blocker(folders.folders().documents);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto db = test::makeDatabase(folders.dataFolder());
    EXPECT_THROW(db->open().waitForFinished(), data::SqlError);
    EXPECT_FALSE(db->isOpen());
    // runOr turns the failed opening into its neutral value. Getting -1 and not 5 shows that the
    // job's result never came about.
    const auto value = db->runOr(QStringLiteral("okunamadı: "), -1, [](Sql&) { return 5; }).result();
    EXPECT_EQ(value, -1);
}

TEST(DatabaseOpening, ConcurrentFirstCallersShareOneOpening)
{
    test::TempFolders folders;
    HookCounts counts;
    std::atomic<int> afterOpenRuns { 0 };
    // The configuration is filled in by hand here because the test needs an afterOpen step besides
    // the hooks, to count how often it runs.
    data::DatabaseService::Config config;
    config.dataFolder = folders.dataFolder();
    config.hooks = countingHooks(counts);
    config.afterOpen.push_back([&afterOpenRuns](Sql&) { ++afterOpenRuns; });
    DatabaseService db(std::move(config));

    // A starting gate: both threads wait on the same shared future, so set_value() lets them go
    // together and makes an overlap of their first calls likely.
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    // Neither caller calls open(); run() has to bring about the opening by itself, and both must
    // get a finished schema with version 51.
    auto caller = [&db, start] {
        start.wait();
        return db.run([](Sql& sql) { return sql.scalar(QStringLiteral("PRAGMA user_version")).toInt(); }).result();
    };
    // The async policy forces a thread for each caller. A deferred one would run inside get(), one
    // after the other, and nothing would compete.
    auto first = std::async(std::launch::async, caller);
    auto second = std::async(std::launch::async, caller);
    go.set_value();
    EXPECT_EQ(first.get(), 51);
    EXPECT_EQ(second.get(), 51);
    EXPECT_EQ(db.successfulOpenings(), 1);
    EXPECT_EQ(counts.created, 1);
    EXPECT_EQ(afterOpenRuns, 1);
}

TEST(DatabaseOpening, CallersWaitingOnAFailedOpeningGetItsErrorAndLaterCallsRetry)
{
    test::TempFolders folders;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> attempts { 0 };
    SchemaHooks hooks;
    hooks.seedFirstAdministrator = [&](Sql&) {
        // The first attempt is held open until the test releases it and then fails; later attempts
        // pass. This keeps the opening pending while a second call joins it.
        if (++attempts == 1) {
            released.wait();
            throw data::SqlError(1, QStringLiteral("ilk açılış başarısız"));
        }
    };
    auto db = test::makeDatabase(folders.dataFolder(), hooks);
    QFuture<void> opening = db->open();
    // Must be issued before release is set, so that it finds the opening still in progress and has
    // to wait for its result.
    QFuture<int> waiting = db->run([](Sql&) { return 1; });
    release.set_value();

    EXPECT_THROW(opening.waitForFinished(), data::SqlError);
    EXPECT_THROW(waiting.waitForFinished(), data::SqlError);
    // Still one attempt, although two futures failed: the waiting job received the error of the
    // shared opening and did not start another.
    EXPECT_EQ(attempts, 1);

    // The failure is not remembered. This call opens again, the second attempt does not throw, and
    // the job gives its 2.
    EXPECT_EQ(db->run([](Sql&) { return 2; }).result(), 2);
    EXPECT_EQ(attempts, 2);
}

TEST(DatabaseJobs, FailedTransactionLeavesNoRowAndNeutralValueIsLoggedOnce)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    // Has to be alive before the job runs, since the message it should catch is logged while the
    // future completes.
    test::LogCapture log;
    // The neutral value is written as qint64(-1) so that it has the same type as the row id the
    // job would return.
    const qint64 id = db->runOr(QStringLiteral("Ürün kaydedilirken hata oluştu: "), qint64(-1), [](Sql& sql) {
                            return sql.transaction([&] {
                                sql.insert(QStringLiteral("INSERT INTO products (name, stock) VALUES ('Çay', 5)"));
                                // This insert breaks a NOT NULL rule and throws, so lastInsertId()
                                // is not reached and the product inserted just before must vanish
                                // with the transaction.
                                sql.insert(QStringLiteral("INSERT INTO stock_movements (product_id) VALUES (1)"));
                                return sql.lastInsertId();
                            });
                        }).result();
    EXPECT_EQ(id, -1);
    EXPECT_EQ(db->run([](Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toInt(); })
                  .result(),
        0);
    EXPECT_EQ(log.count(QStringLiteral("Ürün kaydedilirken hata oluştu: NOT NULL constraint failed")), 1);
}

// The inner exception is caught inside the outer callable, so the outer transaction ends normally
// and commits 'a', while 'b' is undone. A count of 0 would mean the inner failure took everything
// with it, 2 that nothing was rolled back.
TEST(DatabaseJobs, NestedTransactionRollsBackOnlyItsOwnPart)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    const int count = db->run([](Sql& sql) {
                            sql.transaction([&] {
                                sql.execute(QStringLiteral("INSERT INTO app_settings VALUES ('a', '1')"));
                                try {
                                    sql.transaction([&] {
                                        sql.execute(QStringLiteral("INSERT INTO app_settings VALUES ('b', '2')"));
                                        throw std::runtime_error("iç işlem");
                                    });
                                } catch (const std::runtime_error&) {
                                }
                            });
                            return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM app_settings")).toInt();
                        }).result();
    EXPECT_EQ(count, 1);
}

TEST(DatabaseJobs, ReadConnectionSeesCommittedRowsAndRefusesWrites)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    // Waiting here matters: the read uses another connection and sees the row only once the write
    // is committed.
    db->run([](Sql& sql) { sql.execute(QStringLiteral("INSERT INTO app_settings VALUES ('k', 'v')")); })
        .waitForFinished();
    const QString value
        = db->read([](Sql& sql) { return sql.scalar(QStringLiteral("SELECT value FROM app_settings")).toString(); })
              .result();
    EXPECT_EQ(value, QStringLiteral("v"));
    EXPECT_THROW(db->read([](Sql& sql) { sql.execute(QStringLiteral("DELETE FROM app_settings")); }).waitForFinished(),
        data::SqlError);
}

TEST(DatabaseJobs, StatementErrorsCarryExtendedCode)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    try {
        db->run([](Sql& sql) {
              sql.execute(QStringLiteral("INSERT INTO app_settings VALUES ('k', 'v')"));
              sql.execute(QStringLiteral("INSERT INTO app_settings VALUES ('k', 'w')"));
          }).waitForFinished();
        FAIL() << "duplicate key accepted";
    } catch (const data::SqlError& e) {
        // An extended code carries the primary one in its low byte: 1555 is 6 * 256 + 19, so both
        // checks describe the same error at different precision.
        EXPECT_EQ(e.extendedCode(), 1555); // SQLITE_CONSTRAINT_PRIMARYKEY
        EXPECT_EQ(e.primaryCode(), 19);
    }
}

TEST(DatabaseJobs, VisitedRowsReadAsColumnsAndAVisitThatThrowsStopsTheQuery)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    db->run([](Sql& sql) {
          // Column n has no declared type, so SQLite keeps each value as given: 2.5 as a real, '7'
          // as text. That lets the test read one column through several conversions.
          sql.exec(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, n, s TEXT); "
                                  "INSERT INTO t VALUES (1, 2.5, 'Çay'), (2, NULL, ''), (3, '7', NULL), (4, 9, 'x')"));
      }).waitForFinished();

    struct Seen {
        qint64 id;
        bool nullNumber;
        double number;
        qint64 whole;
        QByteArray bytes;
        bool nullText;
        QString text;
    };
    // On the read connection, as the reports use it; a parameter after the visit's own.
    const QList<Seen> rows = db->read([](Sql& sql) {
                                   QList<Seen> seen;
                                   // The bound 4 keeps out the fourth row, so three visits are
                                   // expected out of four stored rows. It also shows that the
                                   // caller's parameter reaches its own placeholder.
                                   sql.visitRows(QStringLiteral("id, n, s"), QStringLiteral("FROM t WHERE id < ?"), { 4 },
                                       [&](const data::VisitedRow& row) {
                                           EXPECT_EQ(row.count(), 3);
                                           // Everything is copied into a Seen during the visit, so
                                           // the checks can run after the query has moved on and
                                           // ended.
                                           seen.append({ row.int64(0), row.isNull(1), row.number(1), row.int64(1),
                                               row.bytes(2).toByteArray(), row.bytes(2).isNull(), row.text(2) });
                                       });
                                   return seen;
                               }).result();
    // An assertion that stops the test, because the lines below index the list. They rely on the
    // rows arriving in id order.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_DOUBLE_EQ(rows[0].number, 2.5);
    // Reading 2.5 as a whole number drops the fraction.
    EXPECT_EQ(rows[0].whole, 2);
    EXPECT_EQ(rows[0].text, QStringLiteral(u"Çay"));
    EXPECT_EQ(rows[0].bytes, QStringLiteral(u"Çay").toUtf8());
    EXPECT_TRUE(rows[1].nullNumber);
    // NULL reads as 0, the same as a stored zero would, so a caller who must tell them apart has
    // to ask isNull().
    EXPECT_DOUBLE_EQ(rows[1].number, 0);
    EXPECT_FALSE(rows[1].nullText); // an empty text is no NULL
    EXPECT_TRUE(rows[1].text.isEmpty());
    EXPECT_DOUBLE_EQ(rows[2].number, 7); // a stored text reads as its number
    EXPECT_TRUE(rows[2].nullText);

    // The visit's exception comes out of the query as it was, the next query on the connection runs.
    int visited = 0;
    // The table has four rows and the second visit throws, so visited stays at 2 if the query
    // really stops there and does not run through the rest.
    const auto failing = [&](Sql& sql) {
        sql.visitRows(QStringLiteral("id"), QStringLiteral("FROM t"), {}, [&](const data::VisitedRow&) {
            if (++visited == 2)
                throw std::logic_error("stop");
        });
    };
    // The type is std::logic_error and not SqlError: the visit's own exception must not be turned
    // into a database error on the way through SQLite.
    EXPECT_THROW(db->read(failing).waitForFinished(), std::logic_error);
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(db->read([](Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(); }).result(), 4);

    // SQL text cannot call the visit function itself, nor pass a visit of its own.
    EXPECT_THROW(db->read([](Sql& sql) { sql.scalar(QStringLiteral("SELECT tarvo_visit_rows(1, id) FROM t")); }).waitForFinished(),
        data::SqlError);
    // A broken query fails as any statement does.
    EXPECT_THROW(db->read([](Sql& sql) {
                       sql.visitRows(QStringLiteral("nope"), QStringLiteral("FROM t"), {}, [](const data::VisitedRow&) { });
                   }).waitForFinished(),
        data::SqlError);
}

namespace {

// A pair of tables every write fills together, one row each in one transaction.
std::unique_ptr<DatabaseService> pairedTables(const test::TempFolders& folders)
{
    auto db = test::makeDatabase(folders.dataFolder());
    db->run([](Sql& sql) { sql.exec(QStringLiteral("CREATE TABLE left_side (n INTEGER); CREATE TABLE right_side (n INTEGER)")); })
        .waitForFinished();
    return db;
}

// The transaction keeps the rule the two-part tests rest on: no committed state has a different
// number of rows in the two tables.
void writePair(Sql& sql, int n)
{
    sql.transaction([&] {
        sql.execute(QStringLiteral("INSERT INTO left_side VALUES (?)"), { n });
        sql.execute(QStringLiteral("INSERT INTO right_side VALUES (?)"), { n });
    });
}

// The table name is put into the SQL text because names cannot be bound as parameters, so pass
// fixed literals only. A table that does not exist makes it throw, which one test uses to provoke
// a failure.
int countOf(Sql& sql, const char* table)
{
    return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
}

struct PartSeen {
    int rows = 0;
    std::thread::id thread;
};

PartSeen seenBy(Sql& sql, const char* table) { return { countOf(sql, table), std::this_thread::get_id() }; }

// Both tables read as the two parts of one read, each part saying what it saw and where it ran.
std::pair<PartSeen, PartSeen> readBothSides(DatabaseService& db)
{
    // The third callable combines the results in the order of the parts, whichever part ended
    // first.
    return db.readTogether([](Sql& sql) { return seenBy(sql, "left_side"); }, [](Sql& sql) { return seenBy(sql, "right_side"); },
                 [](PartSeen a, PartSeen b) { return std::make_pair(a, b); })
        .result();
}

} // namespace

TEST(DatabaseJobs, ReadsStandBehindTheWritesOnTheProcessor)
{
    test::TempFolders folders;
    auto db = pairedTables(folders);
    // Niceness is asked for inside the jobs because it has to be that of the thread doing the
    // work, not of the test's thread.
    const int writing = db->run([](Sql&) { return platform::currentThreadNiceness(); }).result();
    const int reading = db->read([](Sql&) { return platform::currentThreadNiceness(); }).result();
    const auto [first, second] = db->readTogether([](Sql&) { return platform::currentThreadNiceness(); },
                                       [](Sql&) { return platform::currentThreadNiceness(); },
                                       [](int a, int b) { return std::make_pair(a, b); })
                                     .result();
    // A larger niceness means less claim to the processor, so greater here means that reads give
    // way to writes. Both parts of a two-part read must have the same standing as a plain read.
    EXPECT_GT(reading, writing);
    EXPECT_EQ(first, reading);
    EXPECT_EQ(second, reading);
}

TEST(DatabaseJobs, TwoPartReadsRunAtOnceOnTheSameRowsAndPassOnAPartsFailure)
{
    test::TempFolders folders;
    auto db = pairedTables(folders);
    db->run([](Sql& sql) { writePair(sql, 1); }).waitForFinished();

    const auto [first, second] = readBothSides(*db);
    EXPECT_EQ(first.rows, 1);
    EXPECT_EQ(second.rows, 1);
    EXPECT_NE(first.thread, second.thread); // no write ran: each part on a connection of its own

    // A part that throws fails the whole read once the other part has ended; the neutral form logs it.
    std::atomic<bool> firstEnded { false };
    EXPECT_THROW(db->readTogether(
                       [&](Sql& sql) {
                           // The other part fails almost at once while this one sleeps 20 ms.
                           // Finding firstEnded true afterwards therefore shows that the read
                           // waited for the slower part before passing on the error.
                           std::this_thread::sleep_for(std::chrono::milliseconds(20));
                           firstEnded = true;
                           return countOf(sql, "left_side");
                       },
                       [](Sql& sql) -> int {
                           countOf(sql, "right_side");
                           throw std::runtime_error("ikinci kısım");
                       },
                       [](int a, int b) { return a + b; })
                     .waitForFinished(),
        std::runtime_error);
    EXPECT_TRUE(firstEnded);
    test::LogCapture log;
    // The failing part comes first this time, and the combining step must not run: the right side
    // alone would count 1, but the result is the neutral -1.
    EXPECT_EQ(db->readTogetherOr(QStringLiteral("Rapor okunamadı: "), -1,
                    [](Sql& sql) { return countOf(sql, "no_such_table"); }, [](Sql& sql) { return countOf(sql, "right_side"); },
                    [](int a, int b) { return a + b; })
                  .result(),
        -1);
    EXPECT_EQ(log.count(QStringLiteral("Rapor okunamadı: no such table: no_such_table")), 1);
    // The connections are back out of their transactions: a later read sees a later write.
    db->run([](Sql& sql) { writePair(sql, 2); }).waitForFinished();
    // Two pairs are stored by now, so 2 + 2 = 4. A connection still inside an old read transaction
    // would count only 1 and make the sum smaller.
    EXPECT_EQ(db->readTogether([](Sql& sql) { return countOf(sql, "left_side"); }, [](Sql& sql) { return countOf(sql, "right_side"); },
                    [](int a, int b) { return a + b; })
                  .result(),
        4);
}

TEST(DatabaseJobs, TwoPartReadsSeeOneStateWhileWritesCommit)
{
    test::TempFolders folders;
    auto db = pairedTables(folders);
    std::atomic<bool> stop { false };
    // Writes one after another, each waited for, so that reads also find the writer idle between them.
    std::thread writer([&] {
        // The limit of 5000 ends the writer even if stop is never set; normally the flag stops it
        // once the reads are done.
        for (int n = 0; !stop && n < 5000; ++n)
            db->run([n](Sql& sql) { writePair(sql, n); }).waitForFinished();
    });
    for (int i = 0; i < 300; ++i) {
        const auto [first, second] = readBothSides(*db);
        // The absolute counts depend on timing and are not checked. Equality is the rule, since a
        // pair split between two states would show up as counts that differ by a row or more.
        ASSERT_EQ(first.rows, second.rows) << "read " << i;
    }
    stop = true;
    writer.join();
}

TEST(DatabaseJobs, TwoPartReadsBesideAWriteThatDoesNotEndReadOnOneConnection)
{
    test::TempFolders folders;
    auto db = pairedTables(folders);
    // Both read connections open first: opening waits for the writer.
    db->readTogether([](Sql&) { return 0; }, [](Sql&) { return 0; }, [](int, int) { return 0; }).waitForFinished();
    // A write job that has written one of its two rows and waits: the two connections could take two
    // states if it went on, so the parts are read one after the other in one transaction.
    std::promise<void> release;
    // Together with halfWritten this makes a handshake: the job reports that its first row is in,
    // then holds its transaction open until the test lets it go on.
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> halfWritten;
    auto writing = db->run([&](Sql& sql) {
        sql.transaction([&] {
            sql.execute(QStringLiteral("INSERT INTO left_side VALUES (1)"));
            halfWritten.set_value();
            released.wait();
            sql.execute(QStringLiteral("INSERT INTO right_side VALUES (1)"));
        });
    });
    // Without this wait the read could run before the write job had started, and would then not
    // meet an unfinished transaction.
    halfWritten.get_future().wait();
    const auto [first, second] = readBothSides(*db);
    // The row already inserted on the left is not committed, so neither part may see it.
    EXPECT_EQ(first.rows, 0);
    EXPECT_EQ(second.rows, 0);
    // The opposite of the check made with no write running: the same thread for both parts shows
    // that they were read in turn. This read must also finish before release is set, so one that
    // waited for the writer would hang here.
    EXPECT_EQ(first.thread, second.thread);
    release.set_value();
    writing.waitForFinished();
    // The left count goes into the tens, so 11 means one row on each side; a plain sum could not
    // tell 1 and 1 from 2 and 0.
    EXPECT_EQ(db->readTogether([](Sql& sql) { return countOf(sql, "left_side"); }, [](Sql& sql) { return countOf(sql, "right_side"); },
                    [](int a, int b) { return a * 10 + b; })
                  .result(),
        11);
}

#if defined(Q_OS_UNIX)
namespace {

// Gives -1 when stat fails, which equals no expected mode, so a missing file fails the comparison.
int modeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
    // sticky bits, so a stray special bit would also be noticed.
    return int(info.st_mode & 07777);
}

// The usual desktop umask, whatever the test machine's is, so the modes below come from the program.
class UsualUmask {
public:
    // umask() sets the new mask and returns the old one, so one call does both. The mask belongs
    // to the whole process and therefore also holds for files created on the service's threads.
    UsualUmask()
        : m_old(::umask(022))
    {
    }
    ~UsualUmask() { ::umask(m_old); }

private:
    mode_t m_old;
};

} // namespace

// Runs once over an empty place and once over a folder whose files others can read, because
// tightening access only at creation would leave existing installations open.
TEST(DataFolderAccess, DataBackupsAndDatabaseFilesAreTheOwnersAloneOnEveryStart)
{
    // Must come before any folder or file is made. Under 022 new files would normally end up
    // readable by others, so 0700 and 0600 below can only result from deliberate steps by the
    // program.
    const UsualUmask umask;
    for (const bool oldFolder : { false, true }) {
        SCOPED_TRACE(oldFolder ? "over a folder an earlier version left open" : "first start");
        test::TempFolders folders;
        const QString dataFolder = folders.dataFolder();
        const QString path = QDir(dataFolder).filePath(QStringLiteral("tarvo_local.db"));
        const QString backups = QDir(dataFolder).filePath(QStringLiteral("backups"));
        const QString backupFile = QDir(backups).filePath(QStringLiteral("tarvo_backup_2026-03-01.json"));
        if (oldFolder) {
            prepareFile(folders, 51);
            QDir().mkpath(backups);
            // Leaves an empty journal and a backup file behind, things the service did not create
            // in this run but still has to restrict.
            for (const QString& file : { path + QStringLiteral("-journal"), backupFile }) {
                QFile made(file);
                ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            }
            // The modes are set explicitly so that the starting point does not depend on how the
            // files were created.
            for (const QString& file : { path, path + QStringLiteral("-journal"), backupFile })
                ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
            for (const QString& folder : { dataFolder, backups })
                ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        }
        auto db = test::makeDatabase(dataFolder);
        db->open().waitForFinished();
        // A write brings the WAL and its index into being.
        db->run([](Sql& sql) { sql.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS written (id INTEGER)")); }).waitForFinished();
        // Checked while db is still alive, because SQLite normally removes the WAL and its index
        // when the last connection closes.
        ASSERT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
        ASSERT_TRUE(QFile::exists(path + QStringLiteral("-shm")));

        EXPECT_EQ(modeOf(dataFolder), 0700);
        for (const char* suffix : { "", "-wal", "-shm" })
            EXPECT_EQ(modeOf(path + QLatin1String(suffix)), 0600) << suffix;
        // The leftover journal may be gone after opening, so its mode is checked only if it still
        // exists.
        if (QFile::exists(path + QStringLiteral("-journal"))) {
            EXPECT_EQ(modeOf(path + QStringLiteral("-journal")), 0600);
        }
        // On a first start the test makes no backups folder, so there is nothing to compare in
        // that pass.
        if (oldFolder) {
            EXPECT_EQ(modeOf(backups), 0700);
            EXPECT_EQ(modeOf(backupFile), 0600);
        }
    }
}
#endif
