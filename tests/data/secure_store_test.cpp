/*
 * Checks a store that keeps named values in secure storage while older copies may remain,
 * scrambled, in a JSON preferences file. The fixture builds the store over an in-memory storage
 * and a real file in a temporary folder; tests seed either side, await the store's calls and then
 * inspect both sides. Legacy copies are mostly read back from disk through a separate load. The
 * cases share one rule: a legacy copy is dropped only after the secure side has done its part, so
 * a failure on the way loses no value.
 */
#include "data/secure_store.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "support/await.h"

#include <gtest/gtest.h>

#include <exception>
#include <type_traits>

using tarvo::data::SecureStore;
using tarvo::data::SecureValueFormatError;
using tarvo::platform::MemorySecureStorage;
using tarvo::platform::PreferencesError;
using tarvo::platform::PreferencesLoader;
using tarvo::platform::PreferencesStore;
using tarvo::platform::SecureStorageError;

using tarvo::test::await;

namespace {

// What earlier versions wrote: Base64 of the UTF-8 bytes XOR the key digest (XOR is its own inverse).
// The key text is repeated here on purpose: changing the program's copy would orphan every old copy.
QString scrambleLegacy(const QByteArray& plainBytes)
{
    const QByteArray digest
        = QCryptographicHash::hash(QByteArrayLiteral("TARVO_LEGACY_SCRAMBLE_K01"), QCryptographicHash::Sha256);
    QByteArray bytes = plainBytes;
    // The digest is 32 bytes long, so the key repeats: byte 35 is combined with digest[3].
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ digest[i % 32]);
    return QString::fromLatin1(bytes.toBase64());
}

// Text goes through UTF-8 first; the byte overload stays separate so that tests can also scramble
// sequences that are not valid UTF-8.
QString scrambleLegacy(const QString& plain) { return scrambleLegacy(plain.toUtf8()); }

// Longer than the 32-byte digest, so the key wraps around, and not ASCII.
const QString kPlain = QStringLiteral("Gizli-Şifre-ğüı: otuz iki baytı aşan değer");

// The two prefixes keep the places apart: "written" is tarvo_sec_written in secure storage and
// tarvo_secure_legacy_written in the preferences file.
QString secureKey(const QString& name) { return QStringLiteral("tarvo_sec_") + name; }
QString legacyKey(const QString& name) { return QStringLiteral("tarvo_secure_legacy_") + name; }

class SecureStoreTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Uses the same loader as the store under test, so both work on one preferences file.
    PreferencesStore& preferences() { return *await((loader.loadPreferences())); }

    void putLegacy(const QString& name, const QString& scrambled)
    {
        // A failed ASSERT here leaves only this helper; the calling test is marked failed but runs
        // on.
        ASSERT_TRUE(preferences().writeText(legacyKey(name), scrambled));
    }

    // The legacy copy as the file holds it, so a removal only in memory does not pass.
    std::optional<QString> legacyOnDisk(const QString& name)
    {
        return PreferencesStore::load(path)->readText(legacyKey(name));
    }

    std::optional<QString> read(const QString& name) { return await(store.secureRead(name)); }

    // Declaration order matters: the path comes from dir, the loader needs the path, and the store
    // is built from storage and loader. Destruction runs the other way, so the folder goes last.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config/preferences.json"));
    MemorySecureStorage storage;
    PreferencesLoader loader { path };
    SecureStore store { storage, loader };
};

// The literal does not come from scrambleLegacy. If the key text changed both here and in the
// program, the round trips in the other tests would still agree and only this check would fail.
TEST(SecureStoreScramble, UnscramblesALegacyText)
{
    // Computed outside the program from the SHA-256 of the key text.
    EXPECT_EQ(SecureStore::scrambleSecureValue(
                  QStringLiteral("X5aigJSzKLtlXEr+o1iuBuFxGsVvaZJIp9PSpli1UA9hixxd3f8oum1UGP/rWK6gLw==")),
        kPlain);
    // Qt treats a null and an empty QString as equal, so this accepts either; what counts is that
    // empty input does not throw.
    EXPECT_EQ(SecureStore::scrambleSecureValue(QString()), QString());
}

TEST_F(SecureStoreTest, NonEmptySecureValueWinsOverTheLegacyCopy)
{
    const QString name = QString::fromLatin1(tarvo::data::SecureNames::kEInvoiceApiKey);
    storage.set(secureKey(name), QStringLiteral("güvenli"));
    putLegacy(name, scrambleLegacy(QStringLiteral("eski")));

    EXPECT_EQ(read(name), QStringLiteral("güvenli"));
    // A read that finds a secure value leaves the legacy copy alone, even when the two differ.
    EXPECT_EQ(legacyOnDisk(name), scrambleLegacy(QStringLiteral("eski")));
}

TEST_F(SecureStoreTest, LegacyCopyMovesIntoSecureStorageWhenTheSecureValueIsMissingOrEmpty)
{
    // nullopt means the secure key is not set at all, QString() that it is present but empty. Both
    // must fall back to the legacy copy.
    const struct {
        const char* name;
        std::optional<QString> secureBefore;
    } cases[] = { { "staff_session_hmac_v1", std::nullopt }, { "e_invoice_api_password", QString() } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        if (c.secureBefore)
            storage.set(secureKey(name), *c.secureBefore);
        putLegacy(name, scrambleLegacy(kPlain));

        EXPECT_EQ(read(name), kPlain);
        EXPECT_EQ(storage.value(secureKey(name)), kPlain);
        EXPECT_EQ(legacyOnDisk(name), std::nullopt);
        // The legacy copy is gone by now, so this second read can only be served from secure
        // storage.
        EXPECT_EQ(read(name), kPlain);
    }
}

TEST_F(SecureStoreTest, UndecodableLegacyCopyGivesNullAndStays)
{
    // The first two texts fail as Base64; a decoder that skips foreign characters would accept
    // "YWJj*ZGVm" as "abcdef". The other four are valid Base64 whose unscrambled bytes break
    // UTF-8: 0xC3 opens a two-byte sequence that never ends, ED A0 80 would be U+D800, and C0 AF
    // is a two-byte spelling of "/".
    const struct {
        const char* what;
        QString scrambled;
    } cases[] = {
        { "not Base64", QStringLiteral("bu Base64 değil!") },
        { "stray character", QStringLiteral("YWJj*ZGVm") },
        { "invalid byte", scrambleLegacy(QByteArray("ab\xff")) },
        { "sequence cut off at the end", scrambleLegacy(QByteArray("ab\xc3")) },
        { "UTF-16 surrogate", scrambleLegacy(QByteArray("\xed\xa0\x80")) },
        { "overlong form", scrambleLegacy(QByteArray("\xc0\xaf")) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(SecureStore::scrambleSecureValue(c.scrambled), SecureValueFormatError);

        // The description doubles as the value name, which gives each case its own keys within the
        // shared fixture.
        const QString name = QString::fromLatin1(c.what);
        putLegacy(name, c.scrambled);
        EXPECT_EQ(read(name), std::nullopt);
        // Reading again shows that the first failure changed nothing: same answer, copy still
        // there.
        EXPECT_EQ(read(name), std::nullopt);
        EXPECT_EQ(legacyOnDisk(name), c.scrambled);
        EXPECT_FALSE(storage.contains(secureKey(name)));
    }
}

TEST_F(SecureStoreTest, WriteAndDeleteRemoveTheLegacyCopy)
{
    // Three starting points: "written" and "deleted_both" exist on both sides,
    // "deleted_legacy_only" just in the preferences file.
    const QString written = QStringLiteral("written");
    const QString deletedLegacyOnly = QStringLiteral("deleted_legacy_only");
    const QString deletedBoth = QStringLiteral("deleted_both");
    storage.set(secureKey(written), QStringLiteral("eski"));
    storage.set(secureKey(deletedBoth), QStringLiteral("eski"));
    for (const QString& name : { written, deletedLegacyOnly, deletedBoth })
        putLegacy(name, scrambleLegacy(kPlain));

    await(store.secureWrite(written, QStringLiteral("yeni")));
    await(store.secureDelete(deletedLegacyOnly));
    await(store.secureDelete(deletedBoth));
    // Deleting an unknown name must simply complete; an exception out of await would fail the
    // test.
    await(store.secureDelete(QStringLiteral("never_stored")));

    EXPECT_EQ(storage.value(secureKey(written)), QStringLiteral("yeni"));
    EXPECT_EQ(read(written), QStringLiteral("yeni"));
    for (const QString& name : { written, deletedLegacyOnly, deletedBoth })
        EXPECT_EQ(legacyOnDisk(name), std::nullopt) << qPrintable(name);
    for (const QString& name : { deletedLegacyOnly, deletedBoth }) {
        // Had a legacy copy survived the delete, this read would move it back and the deleted
        // value would reappear.
        EXPECT_EQ(read(name), std::nullopt) << qPrintable(name);
        EXPECT_FALSE(storage.contains(secureKey(name))) << qPrintable(name);
    }
}

TEST_F(SecureStoreTest, FailedMoveKeepsTheLegacyCopyForTheNextRead)
{
    const QString name = QStringLiteral("e_invoice_api_key");
    putLegacy(name, scrambleLegacy(kPlain));
    // The failure is used up by one write, so the second read below succeeds without further
    // setup.
    storage.failNext(MemorySecureStorage::Operation::Write);

    // A read that cannot move the value reports null instead of throwing, and the copy on disk is
    // what lets the next read try again.
    EXPECT_EQ(read(name), std::nullopt);
    EXPECT_EQ(legacyOnDisk(name), scrambleLegacy(kPlain));
    EXPECT_FALSE(storage.contains(secureKey(name)));

    EXPECT_EQ(read(name), kPlain);
    EXPECT_EQ(legacyOnDisk(name), std::nullopt);
}

TEST_F(SecureStoreTest, StorageErrorsReachTheCallerAndKeepTheLegacyCopy)
{
    const QString name = QStringLiteral("e_invoice_api_key");
    storage.set(secureKey(name), QStringLiteral("eski"));
    putLegacy(name, scrambleLegacy(kPlain));

    storage.failNext(MemorySecureStorage::Operation::Read);
    EXPECT_THROW(read(name), SecureStorageError);
    storage.failNext(MemorySecureStorage::Operation::Write);
    EXPECT_THROW(await(store.secureWrite(name, QStringLiteral("yeni"))), SecureStorageError);
    storage.failNext(MemorySecureStorage::Operation::Remove);
    EXPECT_THROW(await(store.secureDelete(name)), SecureStorageError);

    // Neither the failed write nor the failed delete got as far as the legacy copy, so both sides
    // still hold what was seeded.
    EXPECT_EQ(storage.value(secureKey(name)), QStringLiteral("eski"));
    EXPECT_EQ(legacyOnDisk(name), scrambleLegacy(kPlain));
}

TEST_F(SecureStoreTest, PreferencesLoadErrorReachesTheCallerAndIsRetried)
{
    // The fixture only names the config folder, so it has to be created before a broken file can
    // be placed in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ bozuk");
    file.close();

    EXPECT_THROW(read(QStringLiteral("e_invoice_api_key")), PreferencesError);
    EXPECT_THROW(await(store.secureWrite(QStringLiteral("e_invoice_api_key"), QStringLiteral("x"))), PreferencesError);
    // The preferences must load before secure storage is touched; with the opposite order "x"
    // would already be stored here.
    EXPECT_FALSE(storage.contains(secureKey(QStringLiteral("e_invoice_api_key"))));

    // With the broken file gone the same store works again, which it could not if the loader held
    // on to the first error.
    ASSERT_TRUE(QFile::remove(path));
    storage.set(secureKey(QStringLiteral("e_invoice_api_key")), QStringLiteral("değer"));
    EXPECT_EQ(read(QStringLiteral("e_invoice_api_key")), QStringLiteral("değer"));
}

TEST_F(SecureStoreTest, UnwritablePreferencesFile)
{
    const QString moved = QStringLiteral("moved");
    const QString written = QStringLiteral("written");
    putLegacy(moved, scrambleLegacy(kPlain));
    putLegacy(written, scrambleLegacy(kPlain));
    // Everything is loaded while the folder still exists, so the errors below come from saving,
    // not from loading.
    await(store.initSecureStore());
    // A regular file where the folder was: the loaded store can no longer save, not even as root.
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The secure write succeeded, so the value is kept and returned; the copy stays behind.
    EXPECT_EQ(read(moved), kPlain);
    EXPECT_EQ(storage.value(secureKey(moved)), kPlain);
    // Looks at the loaded preferences, since the file is gone: a removal that could not be saved
    // must not show in memory either.
    EXPECT_EQ(preferences().readText(legacyKey(moved)), scrambleLegacy(kPlain));

    // Unlike a read, a write reports that the legacy copy could not be removed, although the new
    // value is already in secure storage.
    EXPECT_THROW(await(store.secureWrite(written, QStringLiteral("yeni"))), PreferencesError);
    EXPECT_EQ(storage.value(secureKey(written)), QStringLiteral("yeni"));
}

} // namespace
