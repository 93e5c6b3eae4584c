#include "platform/keychain_secure_storage.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <exception>

using tarvo::platform::KeychainSecureStorage;

namespace {

// QCoro::waitFor never returns when the awaited work throws, so the exception is carried out here.
QCoro::Task<std::optional<std::optional<QString>>> guardedRead(
    QFuture<std::optional<QString>> future, std::shared_ptr<std::exception_ptr> error)
{
    try {
        co_return co_await future;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

QCoro::Task<bool> guardedVoid(QFuture<void> future, std::shared_ptr<std::exception_ptr> error)
{
    try {
        co_await future;
        co_return true;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return false;
}

std::optional<QString> await(QFuture<std::optional<QString>> future)
{
    auto error = std::make_shared<std::exception_ptr>();
    auto result = QCoro::waitFor(guardedRead(std::move(future), error));
    if (*error)
        std::rethrow_exception(*error);
    return *result;
}

void await(QFuture<void> future)
{
    auto error = std::make_shared<std::exception_ptr>();
    QCoro::waitFor(guardedVoid(std::move(future), error));
    if (*error)
        std::rethrow_exception(*error);
}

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
