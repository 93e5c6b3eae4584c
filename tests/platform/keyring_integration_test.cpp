/*
 * Runs the keychain storage, the D-Bus probe and the choice between backends against a real
 * keyring session. An environment variable tells which session is present, and a test skips itself
 * unless its own kind, unlocked or locked, is running. Values are written through the storage and,
 * for the unlocked keyring, looked up again with the separate secret-tool program. The locked
 * tests check that a new setup falls back to the file store, while a recorded keyring is refused.
 */
#include "platform/choosing_secure_storage.h"
#include "platform/environment.h"
#include "platform/file_secure_storage.h"
#include "platform/keychain_secure_storage.h"
#include "platform/secret_service_probe.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include "support/await.h"

#include <gtest/gtest.h>

#include <exception>

using tarvo::platform::ChoosingSecureStorage;
using tarvo::platform::DBusSecretServiceProbe;
using tarvo::platform::FileSecureStorage;
using tarvo::platform::KeychainSecureStorage;
using tarvo::platform::PreferencesLoader;
using tarvo::platform::PreferencesStore;
using tarvo::platform::SecretServiceStatus;
using tarvo::platform::SecureStorageError;
using tarvo::platform::SystemEnvironment;

using tarvo::test::await;

namespace {

// The keyring's own view of the entry, so a value that never left the process does not pass.
QString lookUpInKeyring(const QString& key)
{
    QProcess lookup;
    // The lookup finds an entry by these two attributes, so they must match the ones under which
    // the keychain storage files its values.
    lookup.start(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Tarvo"), QStringLiteral("user"), key });
    // This is also false when the program cannot be started. The marker text differs from the
    // empty output of a missing entry, so a lookup that never ran cannot pass as a successful
    // removal.
    if (!lookup.waitForFinished(10000))
        return QStringLiteral("<secret-tool did not finish>");
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

// Runs for real only inside the private D-Bus session with an unlocked keyring that
// run_with_keyring.sh sets up (ctest test "KeyringIntegration").
TEST(KeyringIntegration, WritesReadsAndDeletesAKey)
{
    // The locked session sets the same variable to "locked", so one session never runs both
    // suites. GTEST_SKIP returns from the test at once.
    if (qEnvironmentVariable("TARVO_KEYRING_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "needs the keyring session of run_with_keyring.sh";

    KeychainSecureStorage storage;
    // A new UUID for each run keeps the first read empty even if an earlier run stopped before its
    // removal.
    const QString key = QStringLiteral("tarvo_keyring_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Letters outside ASCII show that the text keeps its encoding on the way into the keyring and
    // out through secret-tool.
    const QString first = QStringLiteral("ilk değer: çğıöşü İ");

    EXPECT_EQ(await(storage.read(key)), std::nullopt);
    await(storage.write(key, first));
    EXPECT_EQ(await(storage.read(key)), first);
    EXPECT_EQ(lookUpInKeyring(key), first);

    // Writing under an existing key must replace the value, not add a second entry beside it.
    await(storage.write(key, QStringLiteral("ikinci")));
    EXPECT_EQ(await(storage.read(key)), QStringLiteral("ikinci"));

    await(storage.remove(key));
    EXPECT_EQ(await(storage.read(key)), std::nullopt);
    EXPECT_EQ(lookUpInKeyring(key), QString());
    // The entry is already gone here, and removing it again must not count as an error.
    EXPECT_NO_THROW(await(storage.remove(key)));
}

// The program's own choice over the session's real keyring and a file store in a temporary folder.
class RealBackends {
public:
    RealBackends()
    {
        ChoosingSecureStorage::Backends backends;
        backends.makeKeyring = [] { return std::make_unique<KeychainSecureStorage>(); };
        // The factory keeps a pointer to this object and asks for the folder only when the file
        // store is really wanted, so the object has to stay in place while the storage is in use.
        backends.makeFile = [this] {
            return std::make_unique<FileSecureStorage>(folder(), std::make_shared<tarvo::platform::SystemClock>());
        };
        backends.probe = std::make_unique<DBusSecretServiceProbe>(environment);
        storage = std::make_unique<ChoosingSecureStorage>(loader, std::move(backends));
    }

    QString folder() const { return dir.filePath(QStringLiteral("config")); }
    // Either file is enough: a lone key file would already show that the file store had been
    // started.
    bool fileStoreExists() const
    {
        return QFile::exists(QDir(folder()).filePath(QLatin1String(FileSecureStorage::kStoreFileName)))
            || QFile::exists(QDir(folder()).filePath(QLatin1String(FileSecureStorage::kKeyFileName)));
    }
    std::optional<QString> recorded() const
    {
        return PreferencesStore::load(loader.filePath())->readText(QStringLiteral("secure_store_backend"));
    }

    // The storage is declared last and so destroyed first, while the loader, the environment and
    // the folder it was set up with still exist.
    QTemporaryDir dir;
    SystemEnvironment environment;
    // The preferences share the "config" folder with the file store. That folder's existence
    // therefore proves nothing, and fileStoreExists() looks for the store's own file names.
    PreferencesLoader loader { dir.filePath(QStringLiteral("config/preferences.json")) };
    std::unique_ptr<ChoosingSecureStorage> storage;
};

TEST(KeyringIntegration, AnUnlockedKeyringIsChosenAndHoldsTheValues)
{
    if (qEnvironmentVariable("TARVO_KEYRING_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "needs the keyring session of run_with_keyring.sh";

    RealBackends real;
    const QString key = QStringLiteral("tarvo_choice_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    await(real.storage->write(key, QStringLiteral("S3cret-Değer")));
    EXPECT_EQ(real.storage->activeBackend(), QStringLiteral("keyring"));
    EXPECT_EQ(real.recorded(), QStringLiteral("keyring"));
    EXPECT_EQ(lookUpInKeyring(key), QStringLiteral("S3cret-Değer"));
    EXPECT_FALSE(real.fileStoreExists());
    // The temporary folder cleans up after itself, but the entry sits in the session's keyring and
    // has to be removed by hand.
    await(real.storage->remove(key));
    EXPECT_EQ(lookUpInKeyring(key), QString());
}

// Runs for real only in the locked keyring session of run_with_keyring.sh (ctest test
// "LockedKeyringIntegration"). Nothing here may unlock the keyring: a prompt would hang headless.
TEST(LockedKeyringIntegration, ALockedDefaultKeyringGivesTheFileStoreWithoutAPrompt)
{
    if (qEnvironmentVariable("TARVO_KEYRING_SESSION") != QLatin1String("locked"))
        GTEST_SKIP() << "needs the locked keyring session of run_with_keyring.sh";

    SystemEnvironment environment;
    DBusSecretServiceProbe probe(environment);
    // Asking the probe on its own first pins the reason, so a fallback caused by something else,
    // such as a timeout, is not mistaken for a locked keyring.
    const SecretServiceStatus status = await(probe.check());
    EXPECT_FALSE(status.usable);
    EXPECT_EQ(status.reason, QStringLiteral("varsayılan anahtarlık kilitli"));

    RealBackends real;
    await(real.storage->write(QStringLiteral("tarvo_sec_deneme"), QStringLiteral("S3cret-Değer")));
    EXPECT_EQ(real.storage->activeBackend(), QStringLiteral("file"));
    EXPECT_EQ(real.recorded(), QStringLiteral("file"));
    EXPECT_TRUE(real.fileStoreExists());
    EXPECT_EQ(await(real.storage->read(QStringLiteral("tarvo_sec_deneme"))), QStringLiteral("S3cret-Değer"));

    // Still locked afterwards: nothing asked for it to be opened.
    EXPECT_EQ(await(probe.check()).reason, QStringLiteral("varsayılan anahtarlık kilitli"));
}

TEST(LockedKeyringIntegration, ARecordedKeyringThatIsNowLockedIsRefusedWithoutTouchingAFile)
{
    if (qEnvironmentVariable("TARVO_KEYRING_SESSION") != QLatin1String("locked"))
        GTEST_SKIP() << "needs the locked keyring session of run_with_keyring.sh";

    RealBackends real;
    // Written before the first storage call, because that call reads the record and makes the
    // choice.
    ASSERT_TRUE(PreferencesStore::load(real.loader.filePath())
                    ->writeText(QStringLiteral("secure_store_backend"), QStringLiteral("keyring")));
    try {
        await(real.storage->read(QStringLiteral("tarvo_sec_staff_session_hmac_v1")));
        ADD_FAILURE() << "a locked keyring answered";
    } catch (const SecureStorageError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Güvenli depo kullanılamıyor: varsayılan anahtarlık kilitli"));
    }
    // Neither the key nor the store file may appear, and the record must still name the keyring so
    // that it is used again once unlocked.
    EXPECT_FALSE(real.fileStoreExists());
    EXPECT_EQ(real.recorded(), QStringLiteral("keyring"));
}

} // namespace
