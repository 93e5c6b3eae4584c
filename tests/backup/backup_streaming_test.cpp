/*
 * Seeds a shop database, writes full backups as gzip files or streams, unpacks them again and
 * compares them byte for byte with the plain document the device builds from the same data. The
 * device's clock is set first where names or dates matter, since the file name and the date inside
 * the document both come from it. Further tests hold database jobs open on a promise to show which
 * reads and writes can pass one another, and break a run half way to see what stays on disk. The
 * last group fills a folder with files of chosen sizes and ages and checks which ones pruning
 * removes.
 */
#include "backup_fixture.h"

#include "../cloud/cloud_fixture.h"

#include "backup/backup_compression.h"
#include "core/backup_content_hash.h"
#include "data/database_maintenance.h"
#include "platform/thread_priority.h"
#include "support/temp_data_folder.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QRandomGenerator>

#include <csignal>
#include <future>
#include <stdexcept>

#include <sys/resource.h>

namespace tarvo::test {
namespace {

// An unopenable file gives empty bytes and a broken stream gives a fixed marker text. Neither can
// equal a backup document, so callers compare the result directly and the mismatch shows which of
// the two happened.
QByteArray gunzipFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray out;
    const std::optional<qint64> size = backup::gunzipFrom(file, [&out](QByteArrayView bytes) { out += bytes; });
    return size ? out : QByteArray("not a whole gzip stream");
}

// Hidden and system files are listed too, so a partial file left under a dot name would show up.
// Sorting by name lets two listings be compared as they are.
QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

class BackupStreamingTest : public ::testing::Test {
protected:
    BackupDevice device;

    // Enough rows that tables run over many row batches, with names that do not compress away.
    void seedManyRows(int orders)
    {
        // The shop comes first because the rows below start at order id 2 and refer to product 1.
        // With orders = 12000 the ids run from 2 to 12001.
        device.seedShop();
        device.run([orders](data::Sql& sql) {
            // One transaction around the loop, so that thousands of inserts do not each commit on
            // their own.
            sql.transaction([&] {
                // The fixed seed gives the same rows on each run, so the document sizes the tests
                // rely on do not drift.
                QRandomGenerator random(20261218);
                for (int o = 2; o <= orders + 1; ++o) {
                    // The minute is o % 60 padded to two digits: order 125 gets 09:05.
                    sql.execute(QStringLiteral("INSERT INTO orders (id, total_amount, payment_type, created_at) VALUES (?, ?, 'Nakit', ?)"),
                        { o, double(random.bounded(100000)) / 100.0, QStringLiteral("2026-03-05T09:%1:00.000").arg(o % 60, 2, 10, QLatin1Char('0')) });
                    // The quantity is 1 to 4, as the upper bound is exclusive. The 64-bit number
                    // in base 36 resists gzip, and the Turkish letters take two bytes each in
                    // UTF-8, so byte counts and character counts differ.
                    sql.execute(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price, modifiers_json) VALUES (?, 1, ?, 12.5, ?)"),
                        { o, random.bounded(1, 5), QString::number(random.generate64(), 36) + QStringLiteral(" ğüşiöç") });
                }
            });
        });
    }

    // Failures come back in two ways: an exception thrown inside the task is rethrown here by the
    // wait, while other failures arrive in the result's error field. Callers have to check for the
    // one they expect.
    backup::WrittenBackup writeFiles()
    {
        return await(backup::writeFullBackupFile(device.context->database(), device.dataFolder(), device.context->sharedClock()));
    }
};

TEST_F(BackupStreamingTest, CompressedFilesAndCloudBuildHoldExactlyThePlainDocument)
{
    seedManyRows(12000); // sale_items alone runs over several row batches
    device.clock->set(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
    // Built after the clock is set and before anything is written, so the backup_date in this text
    // equals the one in the files.
    const QByteArray plain = device.build();
    // Guards the test itself: with a document of 2 MiB or less, the checks on batches and on the
    // text that is not kept would prove little.
    ASSERT_GT(plain.size(), 2 * 1024 * 1024);

    const backup::WrittenBackup written = writeFiles();
    ASSERT_FALSE(written.error);
    EXPECT_EQ(written.filePath, QDir(device.backupsFolder()).filePath(QStringLiteral("full_backup_20250301_140509.json.gz")));
    // textBytes counts the uncompressed document, not the size of the file on disk.
    EXPECT_EQ(written.textBytes, plain.size());
    EXPECT_EQ(gunzipFile(written.filePath), plain);
    // The dated file and the latest copy must both unpack to the same document.
    EXPECT_EQ(gunzipFile(QDir(device.backupsFolder()).filePath(QStringLiteral("latest_full_backup.json.gz"))), plain);
    EXPECT_EQ(backup::latestLocalBackupDate(device.dataFolder()), QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));

    // The cloud build, read in the canonical key order and compressed piece by piece.
    for (const bool images : { false, true }) {
        // The same database state is built three ways: plain, hashed but uncompressed, and hashed
        // while compressed. Each is held against the plain one, with and without images.
        const QByteArray expected = device.build(images);
        const backup::FullBackup hashed = device.buildHashed(images);
        const backup::FullBackup packed = await(backup::buildFullBackup(device.context->database(), device.dataFolder(),
            device.context->sharedClock(), { .includeImages = images, .withContentHash = true, .compressed = true }));
        ASSERT_TRUE(packed.ok());
        EXPECT_EQ(hashed.text, expected) << images;
        // The second argument is the largest length the unpacked text may have, so the exact size
        // is just enough.
        EXPECT_EQ(backup::gzipDecompress(packed.gzip, expected.size()), expected) << images;
        EXPECT_EQ(packed.textBytes, expected.size());
        EXPECT_TRUE(packed.text.isEmpty()); // large documents are never held plain
        // The reference hash is computed from the finished text in one go, so a hash gathered
        // during the build must come to the same value.
        EXPECT_EQ(packed.contentHash, core::contentHashOfBackupText(QString::fromUtf8(expected))) << images;
        EXPECT_EQ(hashed.contentHash, packed.contentHash);
    }
}

// The large document travels as the Base64 of one gzip stream, joined from pieces compressed apart.
TEST(CloudBackupUpload, LargeDocumentArrivesWholeThroughTheGzipMember)
{
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    // The device is built with the server's address, so the server has to exist before it.
    BackupDevice device { server.baseUrl(), QStringLiteral("anon-key") };
    server.answerAlways({ 200, R"({"success":true,"message":"ok","backup_date":"2026-03-05T09:07:05"})" });
    device.seedShop();
    // Adds 2990 products, ids 10 to 2999. The multiplier spreads the numbers in the names, for
    // example 79190 for id 10, so that they are not a plain run.
    device.run([](data::Sql& sql) {
        for (int p = 10; p < 3000; ++p)
            sql.execute(QStringLiteral("INSERT INTO products (id, name, price) VALUES (?, ?, 1.5)"), { p, QStringLiteral("Ürün %1 ğüşiöç").arg(p * 7919) });
    });
    const backup::BackupRunResult result = await(device.cloud().backupToCloudOnly());
    ASSERT_TRUE(result.cloudOk) << result.message.value_or(QString()).toStdString();
    // Only the last request is read, so the upload has to be the last thing the run sends.
    const QJsonObject body = QJsonDocument::fromJson(server.seen.back().body).object();
    ASSERT_TRUE(body.contains(QStringLiteral("backup_gzip_base64")));
    const QByteArray packed = QByteArray::fromBase64(body.value(QStringLiteral("backup_gzip_base64")).toString().toLatin1());
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(packed);
    // Closing flushes the bytes so that another process can read them. The file itself stays until
    // the object is destroyed.
    file.close();
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), { QStringLiteral("-dc"), file.fileName() });
    // While waiting, QProcess also collects the output, so a document larger than the pipe's
    // buffer does not block gzip.
    ASSERT_TRUE(gzip.waitForFinished(30000));
    EXPECT_EQ(gzip.exitCode(), 0);
    // Built with images, because the cloud run includes them.
    EXPECT_EQ(gzip.readAllStandardOutput(), device.build(true));
}

// The backup neither runs on the reader the screens' reads queue on nor waits for the writer: both
// held by long jobs, a backup still starts, reads and ends.
TEST_F(BackupStreamingTest, BackupEndsWhileTheScreensReaderAndTheWriterAreHeld)
{
    seedManyRows(2000);
    data::DatabaseService& db = device.context->database();
    auto release = std::make_shared<std::promise<void>>();
    // A shared future, because two jobs wait for the same signal. Each lambda holds its own copy.
    std::shared_future<void> released = release->get_future().share();
    QFuture<void> heldReader = db.read([released](data::Sql&) { released.wait(); });
    QFuture<void> heldWriter = db.run([released](data::Sql&) { released.wait(); });

    bool done = false;
    std::optional<backup::WrittenBackup> written;
    // The backup runs as a coroutine of its own so that the test can wait with a time limit and
    // does not hang if the backup queues behind a held job. Everything is passed as a parameter
    // and not captured: the closure dies at the end of this statement, while the coroutine keeps
    // its parameters. The flag is set after the result is stored, so done means that written is
    // filled.
    auto settle = [](data::DatabaseService* database, QString folder, std::shared_ptr<const platform::Clock> clock,
                      bool* flag, std::optional<backup::WrittenBackup>* out) -> QCoro::Task<> {
        auto writing = backup::writeFullBackupFile(*database, folder, clock);
        *out = co_await writing;
        *flag = true;
    }(&db, device.dataFolder(), device.context->sharedClock(), &done, &written);
    const bool ended = waitFor([&] { return done; });
    // Both jobs must still be waiting at this point; otherwise the backup might have ended only
    // because one of them let go.
    EXPECT_FALSE(heldReader.isFinished());
    EXPECT_FALSE(heldWriter.isFinished());
    // The jobs are released before the assertion on ended, which would leave the function on
    // failure.
    release->set_value();
    ASSERT_TRUE(ended);
    ASSERT_TRUE(written && !written->error);
    EXPECT_EQ(gunzipFile(written->filePath), device.build());
}

TEST_F(BackupStreamingTest, SmallCompressedBuildAlsoCarriesItsText)
{
    device.seedShop();
    const backup::FullBackup packed = await(backup::buildFullBackup(device.context->database(), device.dataFolder(),
        device.context->sharedClock(), { .includeImages = true, .withContentHash = true, .compressed = true }));
    ASSERT_TRUE(packed.ok());
    const QByteArray expected = device.build(true);
    // Makes sure that this document lies on the small side of the limit, where the build keeps the
    // text beside the gzip stream.
    ASSERT_LT(expected.size(), backup::kSmallBackupBytes);
    EXPECT_EQ(packed.text, expected);
    EXPECT_EQ(backup::gzipDecompress(packed.gzip, expected.size()), expected);
}

TEST_F(BackupStreamingTest, FailedRunLeavesTheEarlierFilesAndNoPartOfItsOwn)
{
    seedManyRows(3000);
    device.clock->set(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
    ASSERT_FALSE(writeFiles().error);
    const QString latest = QDir(device.backupsFolder()).filePath(QStringLiteral("latest_full_backup.json.gz"));
    QFile before(latest);
    // The bytes are kept as well as the names, since a list of names would not show that the
    // latest copy had been overwritten.
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray earlier = before.readAll();
    before.close();
    const QStringList earlierEntries = folderEntries(device.backupsFolder());
    // Fifteen minutes later, so the failing runs would use a new dated name. A leftover then
    // appears as an extra entry and cannot hide behind the earlier file.
    device.clock->set(QDateTime(QDate(2025, 3, 1), QTime(14, 20, 9)));

    // The disk fills up in the middle of the file: writes past 16 KiB fail.
    ASSERT_TRUE(drainDatabase(device.context->database()));
    {
        // The size limit holds for the whole process, so it would also hit the database's own
        // files; that is why the database is drained first. Going over the limit raises SIGXFSZ,
        // which ends the process by default. With the signal ignored, the write fails with an
        // error that the code can handle.
        struct sigaction ignore {};
        struct sigaction previousAction {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previousAction);
        rlimit previous {};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        // Only the soft limit is lowered; with the hard limit untouched, the old value can be set
        // again without privileges. The backup is sure to pass 16384 bytes: 3000 random 64-bit
        // numbers alone carry about 24000 bytes that gzip cannot shrink.
        small.rlim_cur = 16 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        // An EXPECT and not an ASSERT, so that the limit and the signal action are put back even
        // when the check fails.
        EXPECT_THROW(writeFiles(), std::runtime_error);
        setrlimit(RLIMIT_FSIZE, &previous);
        sigaction(SIGXFSZ, &previousAction, nullptr);
    }
    EXPECT_EQ(folderEntries(device.backupsFolder()), earlierEntries);

    // A table that cannot be read stops the run after the tables before it were written.
    device.exec(QStringLiteral("DROP TABLE promotions"));
    // Unlike the full disk, this failure is returned in the result and not thrown, and the file
    // path stays empty.
    const backup::WrittenBackup failed = writeFiles();
    EXPECT_TRUE(failed.error);
    EXPECT_TRUE(failed.filePath.isEmpty());
    EXPECT_EQ(folderEntries(device.backupsFolder()), earlierEntries);
    QFile after(latest);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), earlier);
}

TEST_F(BackupStreamingTest, LatestDateReadsTheCompressedCopyFirstAndRefusesADamagedOne)
{
    device.seedShop();
    // No backup has been written yet, so the test makes the folder itself.
    QDir().mkpath(device.backupsFolder());
    const QString plainLatest = QDir(device.backupsFolder()).filePath(QStringLiteral("latest_full_backup.json"));
    QFile old(plainLatest);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{\"backup_date\":\"2024-01-02T03:04:05.000\",\"products\":[]}");
    old.close();
    // The date comes from the document's text: the file was written just now, yet the answer lies
    // in 2024.
    EXPECT_EQ(backup::latestLocalBackupDate(device.dataFolder()), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));

    device.clock->set(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
    ASSERT_FALSE(writeFiles().error);
    EXPECT_FALSE(QFile::exists(plainLatest)); // superseded by the compressed copy
    EXPECT_EQ(backup::latestLocalBackupDate(device.dataFolder()), QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));

    const QString latest = QDir(device.backupsFolder()).filePath(QStringLiteral("latest_full_backup.json.gz"));
    QFile file(latest);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // Half the stream lacks the checksum and length that end a gzip file. The plain copy is
    // already gone, so nothing else can supply a date and the answer is empty.
    file.resize(bytes.size() / 2);
    file.close();
    EXPECT_FALSE(backup::latestLocalBackupDate(device.dataFolder()));
}

// A long read on its own snapshot: held open by the test, it lets the screens' reads and the writes
// through, and sees the database as it was when it began.
TEST(DatabaseSnapshotRead, ReadsAndWritesPassWhileASnapshotIsHeld)
{
    // Declared before the database, so it is destroyed after it and the folder outlives the open
    // files.
    TempFolders folders;
    const std::unique_ptr<data::DatabaseService> database = makeDatabase(folders.dataFolder());
    data::DatabaseService& db = *database;
    await(db.run([](data::Sql& sql) {
        sql.exec(QStringLiteral("CREATE TABLE snapshot_items (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO snapshot_items (name) VALUES ('a'), ('b')"));
    }));

    auto started = std::make_shared<std::promise<void>>();
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    std::future<void> snapshotStarted = started->get_future();
    // The first count runs before the signal, so the snapshot is already fixed when the test goes
    // on to write. The job captures the shared future but not the release promise: if an assertion
    // leaves the test early, the promise dies before the database does and the wait ends.
    QFuture<qint64> snapshot = db.readSnapshot([started, released](data::Sql& sql) {
        const qint64 first = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM snapshot_items")).toLongLong();
        started->set_value();
        released.wait();
        // The rows written meanwhile are not in this snapshot.
        return first * 100 + sql.scalar(QStringLiteral("SELECT COUNT(*) FROM snapshot_items")).toLongLong();
    });
    ASSERT_EQ(snapshotStarted.wait_for(std::chrono::milliseconds(kWaitLimitMs)), std::future_status::ready);

    QFuture<qint64> reading = db.read([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM snapshot_items")).toLongLong(); });
    ASSERT_TRUE(waitFor([&] { return reading.isFinished(); }));
    EXPECT_EQ(reading.result(), 2);
    QFuture<void> writing = db.run([](data::Sql& sql) { sql.execute(QStringLiteral("INSERT INTO snapshot_items (name) VALUES ('c')")); });
    EXPECT_TRUE(waitFor([&] { return writing.isFinished(); }));
    // Shows that the read and the write above passed while the snapshot was open, not after it.
    EXPECT_FALSE(snapshot.isFinished());
    release->set_value();
    // The result packs both counts into one number: 2 * 100 + 2 = 202. Had the snapshot seen the
    // inserted row, it would be 203. A fresh read afterwards counts 3.
    EXPECT_EQ(await(snapshot), 202);
    EXPECT_EQ(await(db.read([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM snapshot_items")).toLongLong(); })), 3);
}

TEST(DatabaseSnapshotRead, FailuresReachTheFutureOrGiveTheNeutralValue)
{
    TempFolders folders;
    const std::unique_ptr<data::DatabaseService> database = makeDatabase(folders.dataFolder());
    data::DatabaseService& db = *database;
    const auto missingTable = [](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM nowhere")).toLongLong(); };
    // The same failing query through both entry points: readSnapshot hands the SqlError to whoever
    // awaits it, readSnapshotOr swallows it and returns the given -1.
    EXPECT_THROW(await(db.readSnapshot(missingTable)), data::SqlError);
    EXPECT_EQ(await(db.readSnapshotOr(QStringLiteral("Okunamadı: "), qint64(-1), missingTable)), -1);
#if defined(Q_OS_LINUX)
    // Behind the screens' reader, which stands behind the writer.
    const int readerNice = await(db.read([](data::Sql&) { return platform::currentThreadNiceness(); }));
    // On Linux a higher nice value means a lower priority, so greater here means that the snapshot
    // thread yields to the reader.
    EXPECT_GT(await(db.readSnapshot([](data::Sql&) { return platform::currentThreadNiceness(); })), readerNice);
#endif
    // The connection is read-only.
    EXPECT_THROW(await(db.readSnapshot([](data::Sql& sql) { sql.exec(QStringLiteral("CREATE TABLE t (x)")); })), data::SqlError);
}

// Pruning is tested on files of plain filler: their names, sizes and modification times decide the
// outcome, not their contents.
class BackupSizeBound : public ::testing::Test {
protected:
    TempFolders folders;
    QString folder() const { return data::backupsFolderPath(folders.dataFolder()); }

    // Files newest first: the first of the list is the newest by modification time.
    void makeBackups(const QList<std::pair<QString, qint64>>& newestFirst)
    {
        QDir().mkpath(folder());
        const QDateTime base(QDate(2026, 3, 1), QTime(12, 0));
        for (qsizetype i = 0; i < newestFirst.size(); ++i) {
            QFile file(QDir(folder()).filePath(newestFirst[i].first));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(newestFirst[i].second, 'x'));
            // Flushed before the time is set, since buffered bytes written at closing would move
            // the modification time to now.
            file.flush();
            // Each file is a minute older than the one before it: index 2 gets 11:58.
            file.setFileTime(base.addSecs(-60 * i), QFileDevice::FileModificationTime);
        }
    }
};

TEST_F(BackupSizeBound, DeletesTheOldestBeyondTheBoundAndNeverTheNewest)
{
    struct Case {
        const char* what;
        QList<std::pair<QString, qint64>> files; // newest first
        qint64 bound;
        QStringList left;
    };
    const QString a = QStringLiteral("full_backup_20260301_120000.json.gz");
    const QString b = QStringLiteral("full_backup_20260301_115900.json.gz");
    const QString c = QStringLiteral("full_backup_20260301_115800.json"); // from an earlier version
    // Upper case on purpose: this name must count as a dated backup too.
    const QString d = QStringLiteral("FULL_BACKUP_20260301_115700.JSON.GZ");
    const QString latest = QStringLiteral("latest_full_backup.json.gz");
    // The bound is inclusive: 300 bytes fit into 300. In the second case a and b make 200, and c
    // would bring 500, so c goes; d goes as well although its 10 bytes would still fit, because
    // nothing older than a deleted file stays. The third keeps a newest file of 500 bytes against
    // a bound of 100. In the last, the 1000 bytes of the latest copy are not counted, but a and b
    // make 200 against 150.
    const QList<Case> cases {
        { "all fit", { { a, 100 }, { b, 100 }, { c, 100 } }, 300, { a, b, c } },
        { "the oldest go first", { { a, 100 }, { b, 100 }, { c, 300 }, { d, 10 } }, 250, { a, b } },
        { "the newest stays alone", { { a, 500 }, { b, 10 } }, 100, { a } },
        { "the latest copy is no dated backup", { { latest, 1000 }, { a, 100 }, { b, 100 } }, 150, { a, latest } },
    };
    for (const Case& test : cases) {
        // Each case starts from an empty folder, or files of the case before would add to the
        // sizes.
        QDir(folder()).removeRecursively();
        makeBackups(test.files);
        const data::BackupPruning pruning = data::pruneBackupFolder(folder(), test.bound);
        QStringList expected = test.left;
        expected.sort();
        QStringList left = folderEntries(folder());
        left.sort();
        EXPECT_EQ(left, expected) << test.what;
        // The latest copy is not a dated backup and is left out of the count. Looking at the first
        // entry is enough, as the table puts it nowhere else. In the last case 3 files give 2
        // dated ones, 1 of them stays, so 1 deletion is expected.
        const qsizetype dated = test.files.size() - (test.files.front().first == latest ? 1 : 0);
        EXPECT_EQ(pruning.deleted, dated - (test.left.size() - (test.left.contains(latest) ? 1 : 0))) << test.what;
    }
}

TEST_F(BackupSizeBound, CountRuleStillHoldsForCompressedBackups)
{
    QList<std::pair<QString, qint64>> files;
    // The names run from 1000 for the newest down to 927 for the oldest. With 72 kept, 929 is the
    // oldest survivor, and 928 and 927 go.
    for (int i = 0; i < 74; ++i)
        files.append({ QStringLiteral("full_backup_%1.json.gz").arg(1000 - i), 10 });
    makeBackups(files);
    // Takes the data folder, while pruneBackupFolder takes the backups folder itself.
    const data::BackupPruning pruning = data::pruneOldBackups(folders.dataFolder());
    EXPECT_EQ(pruning.deleted, 2);
    EXPECT_EQ(pruning.kept, 72);
    EXPECT_FALSE(QFile::exists(QDir(folder()).filePath(QStringLiteral("full_backup_927.json.gz"))));
    EXPECT_TRUE(QFile::exists(QDir(folder()).filePath(QStringLiteral("full_backup_929.json.gz"))));
}

} // namespace
} // namespace tarvo::test
