/*
 * Exercises the storage that seals secrets into one file with a key kept in a second file, using
 * real files in a temporary folder. Tests write through one instance and then check from outside:
 * through a second instance over the same folder, through the raw bytes and through the file
 * modes. Damaged files are expected to be set aside and replaced, while a key file with too open a
 * mode is refused and left as it is. The clock is fixed, so the names of files set aside are known
 * in advance.
 */
#include "platform/file_secure_storage.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/await.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>

using tarvo::platform::FileSecureStorage;
using tarvo::platform::ManualClock;
using tarvo::platform::SecureStorageError;

using tarvo::test::await;

namespace {

const QString kSecret = QStringLiteral("S3cret-Değer");
const QString kDamagedNotice = QStringLiteral("Güvenli depo okunamadı; yeni bir depo oluşturuldu.");

// A missing or unreadable file gives the same empty array as an empty file, so where existence
// matters it has to be checked separately.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating makes the new bytes the whole content even when they are shorter than the old ones. A
// failed ASSERT leaves only this helper.
void putBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

unsigned modeOf(const QString& path)
{
    struct stat info {};
    // The mask leaves at most 0777, which is 511, so the 0xFFFF returned on failure can never
    // equal an expected mode. A missing file therefore fails the check.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 0777) : 0xFFFFu;
}

class FileSecureStorageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Every instance shares the folder and the clock but nothing else in the fixture, so it stands
    // for a restart or a second running program.
    std::unique_ptr<FileSecureStorage> makeStorage() { return std::make_unique<FileSecureStorage>(folder, clock); }

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("config/tarvo"));
    // This moment gives the stamp 20261216-040659 that the damage test expects in file names.
    std::shared_ptr<ManualClock> clock
        = std::make_shared<ManualClock>(QDateTime(QDate(2026, 12, 16), QTime(4, 6, 59)));
    // Declared last because makeStorage() uses the folder and the clock, which must already be
    // built.
    std::unique_ptr<FileSecureStorage> storage = makeStorage();
};

TEST_F(FileSecureStorageTest, ValuesSurviveANewInstanceInOwnerOnlyFilesWithoutTheTextInThem)
{
    // A folder someone else made readable is closed up before any secret goes into it.
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sets up group and world access on purpose; after the writes the folder must be down to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_EQ(await(storage->read(QStringLiteral("a"))), std::nullopt);
    // Reading a value that was never stored answers nullopt and does not create the store file.
    EXPECT_FALSE(QFile::exists(storage->storePath()));

    await(storage->write(QStringLiteral("a"), kSecret));
    await(storage->write(QStringLiteral("b"), QStringLiteral("ikinci")));
    await(storage->write(QStringLiteral("c"), QStringLiteral("silinecek")));
    await(storage->remove(QStringLiteral("c")));
    // Removing a key that was never written must succeed quietly, as await() would pass on an
    // exception.
    await(storage->remove(QStringLiteral("hiç yazılmadı")));

    auto reopened = makeStorage();
    EXPECT_EQ(await(reopened->read(QStringLiteral("a"))), kSecret);
    EXPECT_EQ(await(reopened->read(QStringLiteral("b"))), QStringLiteral("ikinci"));
    EXPECT_EQ(await(reopened->read(QStringLiteral("c"))), std::nullopt);

    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(storage->storePath()), 0600u);
    EXPECT_EQ(modeOf(storage->keyPath()), 0600u);
    EXPECT_EQ(bytesOf(storage->keyPath()).size(), FileSecureStorage::kKeyBytes);
    const QByteArray sealed = bytesOf(storage->storePath());
    EXPECT_FALSE(sealed.contains(kSecret.toUtf8()));
    // QString keeps text as UTF-16, so a raw memory dump would escape the UTF-8 check above. The
    // 12 code units of the secret are looked for as 24 bytes.
    EXPECT_FALSE(sealed.contains(QByteArray(reinterpret_cast<const char*>(kSecret.utf16()), kSecret.size() * 2)));
    EXPECT_FALSE(sealed.contains("ikinci"));

    // The same contents sealed again never give the same bytes: every write draws a new nonce.
    await(reopened->write(QStringLiteral("b"), QStringLiteral("ikinci")));
    EXPECT_NE(bytesOf(storage->storePath()), sealed);
    EXPECT_TRUE(storage->takeNotices().isEmpty());
}

TEST_F(FileSecureStorageTest, ValuesWrittenByAnotherInstanceMeanwhileAreKept)
{
    // Two program windows each hold their own storage over the same files.
    auto other = makeStorage();
    await(storage->write(QStringLiteral("a"), QStringLiteral("1")));
    await(other->write(QStringLiteral("b"), QStringLiteral("2")));
    // This instance last wrote when only "a" existed. It has to take in the file's current content
    // before sealing, or "b" from the other instance would be lost.
    await(storage->write(QStringLiteral("c"), QStringLiteral("3")));
    EXPECT_EQ(await(other->read(QStringLiteral("a"))), QStringLiteral("1"));
    EXPECT_EQ(await(storage->read(QStringLiteral("b"))), QStringLiteral("2"));
    EXPECT_EQ(await(other->read(QStringLiteral("c"))), QStringLiteral("3"));
}

// Each row spoils the files in its own way, but the outcome is the same: the read finds nothing,
// one notice appears, the spoiled bytes survive under a stamped name, and the storage works again.
TEST_F(FileSecureStorageTest, AStoreThatDoesNotOpenIsKeptAsideReportedAndReplaced)
{
    struct Case {
        const char* name;
        std::function<void(FileSecureStorage&)> damage;
        QStringList keptFiles; // file names expected under the time-stamped names
    };
    const QString stamp = QStringLiteral(".damaged-20261216-040659");
    // The key file is kept aside only when its length is wrong. A key of the right length that
    // does not fit, or one that is gone, leaves just the store to be set aside.
    const QList<Case> cases {
        { "garbage", [](FileSecureStorage& s) { putBytes(s.storePath(), QByteArrayLiteral("bozuk içerik")); },
            { QStringLiteral("secure_store.bin") } },
        { "cut short",
            [](FileSecureStorage& s) {
                const QByteArray whole = bytesOf(s.storePath());
                putBytes(s.storePath(), whole.left(whole.size() - 5));
            },
            { QStringLiteral("secure_store.bin") } },
        { "one flipped byte",
            [](FileSecureStorage& s) {
                QByteArray bytes = bytesOf(s.storePath());
                // Flips the lowest bit of the middle byte, so 0x40 would become 0x41. The length
                // stays right, and only a check of the content can notice.
                bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x01);
                putBytes(s.storePath(), bytes);
            },
            { QStringLiteral("secure_store.bin") } },
        { "another key",
            [](FileSecureStorage& s) {
                // The length is correct, so this key gets past a length check and fails only when
                // the store is opened with it.
                putBytes(s.keyPath(), QByteArray(FileSecureStorage::kKeyBytes, 'k'));
            },
            { QStringLiteral("secure_store.bin") } },
        { "key file gone", [](FileSecureStorage& s) { QFile::remove(s.keyPath()); },
            { QStringLiteral("secure_store.bin") } },
        { "key of the wrong length", [](FileSecureStorage& s) { putBytes(s.keyPath(), QByteArrayLiteral("kısa")); },
            { QStringLiteral("secure_store.key"), QStringLiteral("secure_store.bin") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the clock standing still, files set aside by the previous row would carry the very
        // names this row expects.
        QDir(folder).removeRecursively();
        storage = makeStorage();
        await(storage->write(QStringLiteral("a"), kSecret));
        c.damage(*storage);
        // Taken after the damage and before the read, because the read is what moves these files
        // to their stamped names.
        QHash<QString, QByteArray> damaged;
        for (const QString& name : c.keptFiles)
            damaged.insert(name, bytesOf(QDir(folder).filePath(name)));

        EXPECT_EQ(await(storage->read(QStringLiteral("a"))), std::nullopt);
        EXPECT_EQ(storage->takeNotices(), QStringList { kDamagedNotice });
        // Taking the notices also clears them, so a user is told once about one damaged store.
        EXPECT_TRUE(storage->takeNotices().isEmpty());
        for (const QString& name : c.keptFiles)
            EXPECT_EQ(bytesOf(QDir(folder).filePath(name + stamp)), damaged.value(name)) << qPrintable(name);

        await(storage->write(QStringLiteral("a"), QStringLiteral("yeni")));
        // A fresh instance does the reading, which proves that the replacement key and store on
        // disk fit each other.
        EXPECT_EQ(await(makeStorage()->read(QStringLiteral("a"))), QStringLiteral("yeni"));
        EXPECT_TRUE(storage->takeNotices().isEmpty());
    }
}

// Others may already have read such a key, so both reading and writing throw. Unlike the folder's
// mode, the key file's mode is not quietly corrected.
TEST_F(FileSecureStorageTest, AKeyFileOthersMayReadIsRefusedAndLeftAlone)
{
    await(storage->write(QStringLiteral("a"), kSecret));
    const QByteArray key = bytesOf(storage->keyPath());
    const QByteArray sealed = bytesOf(storage->storePath());
    ASSERT_EQ(::chmod(QFile::encodeName(storage->keyPath()).constData(), 0644), 0);

    // Each lambda has its own type; wrapping both in std::function lets them share one list and
    // one try block.
    for (const auto& call : { std::function<void()>([&] { await(storage->read(QStringLiteral("a"))); }),
             std::function<void()>([&] { await(storage->write(QStringLiteral("a"), QStringLiteral("x"))); }) }) {
        try {
            call();
            ADD_FAILURE() << "a key file with mode 0644 was used";
        } catch (const SecureStorageError& error) {
            EXPECT_TRUE(error.backendText().contains(QStringLiteral("0644"))) << qPrintable(error.backendText());
            EXPECT_TRUE(error.backendText().contains(QStringLiteral("0600"))) << qPrintable(error.backendText());
        }
    }
    EXPECT_EQ(bytesOf(storage->keyPath()), key);
    EXPECT_EQ(bytesOf(storage->storePath()), sealed);
    EXPECT_EQ(modeOf(storage->keyPath()), 0644u);
}

// Lowers the largest file this process may write, so a write fails for real even as root.
class FileSizeLimit {
public:
    // The limit and the signal handler belong to the whole process, so an object of this type
    // should live only around the write that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        // By default SIGXFSZ ends the process. Ignored, it lets the oversized write return an
        // error that the storage can report.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_saved;
        // Only the soft limit drops. The hard limit stays where it was, so the destructor can
        // raise the soft one again without special rights.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_saved {};
    void (*m_previousHandler)(int) = nullptr;
};

TEST_F(FileSecureStorageTest, AFailedWriteLeavesTheOldFileWhole)
{
    await(storage->write(QStringLiteral("a"), kSecret));
    const QByteArray before = bytesOf(storage->storePath());
    {
        // Leaves room for 16 bytes beyond the old file, while the new value alone has 4096
        // characters. The block ends before the checks, so they run without the limit.
        const FileSizeLimit limit(rlim_t(before.size()) + 16);
        EXPECT_THROW(await(storage->write(QStringLiteral("b"), QString(4096, QLatin1Char('x')))), SecureStorageError);
    }
    EXPECT_EQ(bytesOf(storage->storePath()), before);
    // QDir lists by name, which puts the .bin file before the .key file; a visible leftover of the
    // failed write would show up as a third entry.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
        QStringList({ QStringLiteral("secure_store.bin"), QStringLiteral("secure_store.key") }));
    EXPECT_EQ(await(storage->read(QStringLiteral("a"))), kSecret);
    EXPECT_EQ(await(storage->read(QStringLiteral("b"))), std::nullopt);
    EXPECT_TRUE(storage->takeNotices().isEmpty());
}

} // namespace
