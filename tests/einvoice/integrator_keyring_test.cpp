/*
 * Saves integrator settings through the real keychain storage, then checks both places they end up
 * in: the system keyring, asked through the secret-tool program, and the preferences file. A
 * second loader and settings store then read the record back, and the two keyring entries are
 * deleted at the end.
 */
#include "data/secure_store.h"
#include "einvoice/integrator_settings.h"
#include "platform/keychain_secure_storage.h"
#include "platform/preferences_store.h"

#include "support/await.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Asking a separate program shows that the secret reached the system keyring and not just the
// storage object. The output is returned untrimmed, because the saved password begins and ends
// with a blank that the comparison must see.
QString integratorSecretInKeyring(const QString& key)
{
    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Tarvo"), QStringLiteral("user"), key });
    // This is also false when the program cannot be started. The text returned matches no expected
    // secret, so the comparison fails and shows the reason.
    if (!lookup.waitForFinished(10000))
        return QStringLiteral("<secret-tool did not finish>");
    return QString::fromUtf8(lookup.readAllStandardOutput());
}

// Runs for real only inside the keyring session of run_with_keyring.sh (ctest "EInvoiceKeyringIntegration").
TEST(KeyringIntegration, IntegratorSecretsLiveInTheKeyringOnly)
{
    if (qEnvironmentVariable("TARVO_KEYRING_SESSION") != QLatin1String("1"))
        GTEST_SKIP() << "needs the keyring session of run_with_keyring.sh";

    QTemporaryDir dir;
    platform::KeychainSecureStorage storage;
    platform::PreferencesLoader loader(dir.filePath(QStringLiteral("preferences.json")));
    data::SecureStore secure(storage, loader);
    einvoice::IntegratorSettingsStore store(loader, secure);
    const einvoice::IntegratorSettings typed { einvoice::IntegratorType::qnb, QStringLiteral("servis"),
        QStringLiteral(" Şifre-2026 "), QStringLiteral("anahtar-9") };
    await(store.saveIntegratorSettings(typed));

    EXPECT_EQ(integratorSecretInKeyring(QStringLiteral("tarvo_sec_e_invoice_api_password")), QStringLiteral(" Şifre-2026 "));
    EXPECT_EQ(integratorSecretInKeyring(QStringLiteral("tarvo_sec_e_invoice_api_key")), QStringLiteral("anahtar-9"));
    QFile file(loader.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("servis")));
    EXPECT_FALSE(text.contains(QStringLiteral("Şifre")));
    EXPECT_FALSE(text.contains(QStringLiteral("anahtar-9")));

    // The new loader and settings store have cached nothing yet, so equality here means that the
    // file and the keyring together hold the whole record.
    platform::PreferencesLoader againLoader(loader.filePath());
    data::SecureStore againSecure(storage, againLoader);
    einvoice::IntegratorSettingsStore again(againLoader, againSecure);
    EXPECT_EQ(await(again.loadIntegratorSettings()), typed);

    // Keyring entries outlive the process and the temporary folder, so they have to be removed
    // explicitly.
    await(secure.secureDelete(QString::fromLatin1(data::SecureNames::kEInvoiceApiPassword)));
    await(secure.secureDelete(QString::fromLatin1(data::SecureNames::kEInvoiceApiKey)));
}

} // namespace
} // namespace tarvo::test
