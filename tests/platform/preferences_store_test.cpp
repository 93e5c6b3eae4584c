/*
 * Covers the preferences file from both ends: the store with its typed reads and writes, and the
 * loader that hands one shared store to its callers. Tests prepare the JSON on disk or write it
 * through a store, then load it again to see what was really kept. Failures are part of the
 * contract: a bad file makes the load throw without spoiling later attempts, and a failed write
 * returns false and leaves the values in memory unchanged.
 */
#include "platform/preferences_store.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/await.h"

#include <gtest/gtest.h>

#include <exception>
#include <limits>

using tarvo::platform::PreferencesError;
using tarvo::platform::PreferencesLoader;
using tarvo::platform::PreferencesStore;

using tarvo::test::await;

namespace {

using StorePtr = std::shared_ptr<PreferencesStore>;

// Creates the missing parent folders first, since opening a file for writing does not.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class PreferencesStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QTemporaryDir dir;
    // Neither "config" nor "sub" exists at the start, so the first write through a store has to
    // create both.
    const QString path = dir.filePath(QStringLiteral("config/sub/preferences.json"));
};

TEST_F(PreferencesStoreTest, TypedValuesSurviveANewStoreOverTheSameFile)
{
    PreferencesLoader loader(path);
    StorePtr store = await(loader.loadPreferences());
    // There is no file yet. That counts as an empty store and not as a failed load.
    EXPECT_EQ(store->readText(QStringLiteral("never_written")), std::nullopt);

    // 9223372036854775807 does not fit a double exactly and would come back as
    // 9223372036854775808, so this value shows whether integers pass through unrounded.
    const qint64 big = std::numeric_limits<qint64>::max();
    // The empty last element must survive too, or the list would return with two entries instead
    // of three.
    const QStringList list { QStringLiteral("olay-1"), QStringLiteral("çğıöşü"), QString() };
    ASSERT_TRUE(store->writeText(QStringLiteral("text"), QStringLiteral("Şube İzmir")));
    ASSERT_TRUE(store->writeText(QStringLiteral("empty_text"), QString()));
    ASSERT_TRUE(store->writeInt(QStringLiteral("zero"), 0));
    ASSERT_TRUE(store->writeInt(QStringLiteral("negative"), -42));
    ASSERT_TRUE(store->writeInt(QStringLiteral("big"), big));
    ASSERT_TRUE(store->writeStringList(QStringLiteral("list"), list));
    ASSERT_TRUE(store->writeStringList(QStringLiteral("empty_list"), {}));
    ASSERT_TRUE(store->writeText(QStringLiteral("removed"), QStringLiteral("x")));
    ASSERT_TRUE(store->remove(QStringLiteral("removed")));
    // Removing a key that does not exist counts as success.
    ASSERT_TRUE(store->remove(QStringLiteral("never_written")));

    StorePtr reloaded = await(PreferencesLoader(path).loadPreferences());
    // A different object means that the values below came from the file and not from the first
    // store's memory.
    ASSERT_NE(reloaded, store);
    EXPECT_EQ(reloaded->readText(QStringLiteral("text")), QStringLiteral("Şube İzmir"));
    // A stored empty text is a value: the result must hold an empty string, not nullopt as for a
    // key that was never written.
    EXPECT_EQ(reloaded->readText(QStringLiteral("empty_text")), QString());
    EXPECT_EQ(reloaded->readInt(QStringLiteral("zero")), 0);
    EXPECT_EQ(reloaded->readInt(QStringLiteral("negative")), -42);
    EXPECT_EQ(reloaded->readInt(QStringLiteral("big")), big);
    EXPECT_EQ(reloaded->readStringList(QStringLiteral("list")), list);
    EXPECT_EQ(reloaded->readStringList(QStringLiteral("empty_list")), QStringList());
    EXPECT_EQ(reloaded->readText(QStringLiteral("removed")), std::nullopt);
}

TEST_F(PreferencesStoreTest, ReadingAValueOfAnotherTypeGivesNullopt)
{
    // Values as the program writes them, and as a hand-edited file may hold them.
    writeFile(path, R"({"text": "12", "int": 12, "list": ["12"],
                        "fraction": 1.5, "mixed": ["a", 1], "flag": true, "object": {}, "null": null})");
    // Nothing is converted on reading: the text "12" is not an integer, 1.5 is not cut to 1, and
    // one number in a list makes the whole list unreadable as text.
    StorePtr store = PreferencesStore::load(path);

    enum Reader { Text, Int, List };
    const struct {
        const char* key;
        Reader reader;
        bool present;
    } cases[] = {
        { "text", Text, true }, { "text", Int, false }, { "text", List, false },
        { "int", Int, true }, { "int", Text, false }, { "int", List, false },
        { "list", List, true }, { "list", Text, false }, { "list", Int, false },
        { "fraction", Int, false }, { "mixed", List, false }, { "flag", Text, false },
        { "flag", Int, false }, { "object", List, false }, { "null", Text, false },
    };
    for (const auto& c : cases) {
        // The reader prints as its enum number: 0 for Text, 1 for Int and 2 for List.
        SCOPED_TRACE(testing::Message() << c.key << " reader " << c.reader);
        const QString key = QString::fromLatin1(c.key);
        const bool present = c.reader == Text ? store->readText(key).has_value()
            : c.reader == Int                 ? store->readInt(key).has_value()
                                              : store->readStringList(key).has_value();
        EXPECT_EQ(present, c.present);
    }
}

TEST_F(PreferencesStoreTest, CallersDuringALoadShareIt)
{
    writeFile(path, R"({"k": "v"})");
    PreferencesLoader loader(path);
    QFuture<StorePtr> first = loader.loadPreferences();
    // Asked for before the first future is awaited, so that both callers can end up with the same
    // load.
    QFuture<StorePtr> second = loader.loadPreferences();
    StorePtr a = await(first);
    StorePtr b = await(second);
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    // A call made after the load has finished also gets the same store, so all users of one loader
    // see each other's writes.
    EXPECT_EQ(await(loader.loadPreferences()), a);
    EXPECT_EQ(a->readText(QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(PreferencesStoreTest, FailedLoadReachesEveryWaiterAndIsForgotten)
{
    // An empty file is an error here, unlike a missing one, which loads as an empty store.
    const struct {
        const char* what;
        QByteArray contents; // empty with asDirectory: the path is a folder, so it cannot be read
        bool asDirectory;
    } cases[] = {
        { "cut-off JSON", R"({"k": )", false },
        { "not an object", "[1, 2]", false },
        { "empty file", "", false },
        { "unreadable", "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous row may have left a file or a folder at this path, and each needs its own
        // way of removal.
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (c.asDirectory)
            ASSERT_TRUE(QDir().mkpath(path));
        else
            writeFile(path, c.contents);

        PreferencesLoader loader(path);
        QFuture<StorePtr> first = loader.loadPreferences();
        QFuture<StorePtr> second = loader.loadPreferences();
        EXPECT_THROW(await(first), PreferencesError);
        EXPECT_THROW(await(second), PreferencesError);

        QDir(path).removeRecursively();
        writeFile(path, R"({"k": "fixed"})");
        // The same loader is used again on purpose. Had it kept the failed load, this call would
        // throw although the file is now good.
        StorePtr store = await(loader.loadPreferences());
        EXPECT_EQ(store->readText(QStringLiteral("k")), QStringLiteral("fixed"));
    }
}

TEST_F(PreferencesStoreTest, FailedWriteReturnsFalseAndKeepsTheOldValue)
{
    StorePtr store = await(PreferencesLoader(path).loadPreferences());
    ASSERT_TRUE(store->writeInt(QStringLiteral("n"), 1));
    ASSERT_TRUE(store->writeStringList(QStringLiteral("l"), { QStringLiteral("a") }));

    // A regular file where the folder was: nothing can be written below it, not even by root.
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    writeFile(folder, "not a folder");

    // Each kind of write reports the failure through its return value and does not throw, so
    // callers have to look at the result.
    EXPECT_FALSE(store->writeInt(QStringLiteral("n"), 2));
    EXPECT_FALSE(store->writeText(QStringLiteral("t"), QStringLiteral("yeni")));
    EXPECT_FALSE(store->writeStringList(QStringLiteral("l"), { QStringLiteral("b") }));
    EXPECT_FALSE(store->remove(QStringLiteral("n")));
    // The file no longer exists, so these values come from memory. A store that changed memory
    // before saving would now show 2 here, or no value after the failed removal.
    EXPECT_EQ(store->readInt(QStringLiteral("n")), 1);
    EXPECT_EQ(store->readText(QStringLiteral("t")), std::nullopt);
    EXPECT_EQ(store->readStringList(QStringLiteral("l")), QStringList { QStringLiteral("a") });
}

} // namespace
