#include "platform/keychain_secure_storage.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QProcess>
#include <QUuid>

#include "support/await.h"

#include <gtest/gtest.h>

#include <exception>

using tarvo::platform::KeychainSecureStorage;

using tarvo::test::await;

namespace {

// The keyring's own view of the entry, so a value that never left the process does not pass.
QString lookUpInKeyring(const QString& key)
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Tarvo"), QStringLiteral("user"), key });
    if (!lookup.waitForFinished(10000))
        return QStringLiteral("<secret-tool did not finish>");
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

// Runs for real only inside the private D-Bus session with an unlocked keyring that
// run_with_keyring.sh sets up (ctest test "KeyringIntegration").
TEST(KeyringIntegration, WritesReadsAndDeletesAKey)
{
    if (qEnvironmentVariable("TARVO_KEYRING_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "needs the keyring session of run_with_keyring.sh";

    KeychainSecureStorage storage;
    const QString key = QStringLiteral("tarvo_keyring_test_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString first = QStringLiteral("ilk değer: çğıöşü İ");

    EXPECT_EQ(await(storage.read(key)), std::nullopt);
    await(storage.write(key, first));
    EXPECT_EQ(await(storage.read(key)), first);
    EXPECT_EQ(lookUpInKeyring(key), first);

    await(storage.write(key, QStringLiteral("ikinci")));
    EXPECT_EQ(await(storage.read(key)), QStringLiteral("ikinci"));

    await(storage.remove(key));
    EXPECT_EQ(await(storage.read(key)), std::nullopt);
    EXPECT_EQ(lookUpInKeyring(key), QString());
    EXPECT_NO_THROW(await(storage.remove(key)));
}

} // namespace
