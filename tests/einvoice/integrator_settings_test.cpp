/*
 * Checks how integrator settings are split between two stores and put together again: the
 * integrator and user name are JSON text in the preferences, while the password and API key are in
 * the secure store. The tests plant texts and secrets directly, load them through a settings
 * store, and save through the service's store to see what lands where. That store caches the
 * settings, so the tests also check when the cache is filled, replaced or left alone. Read and
 * write failures are injected through the in-memory secure storage.
 */
#include "einvoice/integrator_settings.h"

#include "einvoice_fixture.h"

#include <QJsonDocument>

namespace tarvo::test {
namespace {

using einvoice::IntegratorSettings;
using einvoice::IntegratorType;

class IntegratorSettingsStoreTest : public EInvoiceFixture {
protected:
    // Goes through the service's own settings store, the one the tests also save through, so its
    // cache takes part. Tests that must see what is really stored build a separate store.
    IntegratorSettings load() { return await(service->settingsStore().loadIntegratorSettings()); }
};

// What a stored text loads as, with the secure store holding "geheim" and no key.
TEST_F(IntegratorSettingsStoreTest, StoredTextsLoadAsTheyShould)
{
    struct Case {
        const char* stored; // nullptr: nothing stored
        std::optional<IntegratorType> integrator;
        QString username;
    };
    // An unknown integrator costs only the integrator, while a record that cannot be read costs
    // the user name as well.
    const Case cases[] = {
        { R"({"selected_integrator":"izibiz","api_username":"u"})", IntegratorType::izibiz, QStringLiteral("u") },
        // Value names are compared exactly; an unknown firm keeps the user name.
        { R"({"selected_integrator":"QNB","api_username":"u"})", std::nullopt, QStringLiteral("u") },
        { R"({"selected_integrator":"parasut","api_username":"u"})", std::nullopt, QStringLiteral("u") },
        { R"({"selected_integrator":null,"api_username":"u"})", std::nullopt, QStringLiteral("u") },
        // A field of another type makes the whole record unreadable.
        { R"({"selected_integrator":"qnb","api_username":5})", std::nullopt, QString() },
        // The password in the preferences is never the one used.
        { R"({"selected_integrator":"logo","api_username":"u","api_password":"json"})", IntegratorType::logo, QStringLiteral("u") },
        { "{bozuk", std::nullopt, QString() },
        { R"(["qnb"])", std::nullopt, QString() },
        { "", std::nullopt, QString() },
        { nullptr, std::nullopt, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        // A loaded record is cached, so each case needs its own store; a shared one would keep
        // answering with the first case's settings.
        einvoice::IntegratorSettingsStore store(context->preferences(), context->secureStore());
        if (c.stored)
            storeSettingsText(QString::fromUtf8(c.stored));
        else
            preferences()->remove(QString::fromLatin1(einvoice::kIntegratorSettingsKey));
        storeSecrets(QStringLiteral("geheim"));
        const IntegratorSettings loaded = await(store.loadIntegratorSettings());
        EXPECT_EQ(loaded.integrator, c.integrator);
        EXPECT_EQ(loaded.apiUsername, c.username);
        // Expected in every case, unreadable records included: the secrets do not depend on the
        // preferences text. In the "logo" case the "json" password in the text must lose to this
        // one.
        EXPECT_EQ(loaded.apiPassword, QStringLiteral("geheim"));
        EXPECT_EQ(loaded.apiKey, QString());
    }
}

// Credentials count as present when an integrator is chosen and both user name and password hold
// something other than blanks; the key may be empty. So "  p  " passes, while "   " fails even
// with a key beside it.
TEST(IntegratorCredentials, PasswordBlanksAndOptionalKey)
{
    struct Case {
        std::optional<IntegratorType> integrator;
        QString username;
        QString password;
        QString key;
        bool present;
    };
    const Case cases[] = {
        { IntegratorType::uyumsoft, QStringLiteral("u"), QStringLiteral("p"), QString(), true },
        { IntegratorType::qnb, QStringLiteral("u"), QStringLiteral("  p  "), QStringLiteral("k"), true },
        { IntegratorType::izibiz, QStringLiteral("u"), QStringLiteral("   "), QStringLiteral("k"), false },
        { IntegratorType::logo, QStringLiteral(" \t"), QStringLiteral("p"), QString(), false },
        { std::nullopt, QStringLiteral("u"), QStringLiteral("p"), QString(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.toStdString());
        EXPECT_EQ(einvoice::hasIntegratorCredentials({ c.integrator, c.username, c.password, c.key }), c.present);
    }
}

TEST_F(IntegratorSettingsStoreTest, SaveKeepsSecretsOutOfThePreferencesAndLoadsFromTheCache)
{
    const IntegratorSettings typed { IntegratorType::izibiz, QStringLiteral("u"), QStringLiteral(" gizli parola "),
        QStringLiteral("anahtar-1") };
    await(service->settingsStore().saveIntegratorSettings(typed));

    // The text is compared whole, so field order and the absence of any secret field are part of
    // the stored format.
    EXPECT_EQ(preferences()->readText(QString::fromLatin1(einvoice::kIntegratorSettingsKey)),
        QStringLiteral(R"({"selected_integrator":"izibiz","api_username":"u"})"));
    // The blanks around the password must survive: they are part of the secret and are not trimmed
    // on saving.
    EXPECT_EQ(secure->value(secureKey(data::SecureNames::kEInvoiceApiPassword)), QStringLiteral(" gizli parola "));
    EXPECT_EQ(secure->value(secureKey(data::SecureNames::kEInvoiceApiKey)), QStringLiteral("anahtar-1"));
    const QString file = preferencesFileText();
    EXPECT_TRUE(file.contains(QStringLiteral("izibiz")));
    // Searched without the surrounding blanks, so a trimmed copy of the password would be found
    // too.
    EXPECT_FALSE(file.contains(QStringLiteral("gizli")));
    EXPECT_FALSE(file.contains(QStringLiteral("anahtar-1")));

    // After the first load nothing is read again until a save replaces the cache.
    storeSettingsText(QStringLiteral(R"({"selected_integrator":"qnb","api_username":"baska"})"));
    storeSecrets(QStringLiteral("degisti"));
    // The preferences now say "qnb" and the secure store "degisti", so only the cache filled
    // earlier can still give the typed values.
    EXPECT_EQ(load(), typed);
    EXPECT_EQ(load(), typed); // handing out the cache leaves it whole

    // A fresh store reads what is stored; an empty key is written too, and reads as empty.
    await(service->settingsStore().saveIntegratorSettings({ std::nullopt, QString(), QStringLiteral("p"), QString() }));
    EXPECT_EQ(preferences()->readText(QString::fromLatin1(einvoice::kIntegratorSettingsKey)),
        QStringLiteral(R"({"selected_integrator":null,"api_username":""})"));
    einvoice::IntegratorSettingsStore fresh(context->preferences(), context->secureStore());
    EXPECT_EQ(await(fresh.loadIntegratorSettings()), (IntegratorSettings { std::nullopt, QString(), QStringLiteral("p"), QString() }));
}

TEST_F(IntegratorSettingsStoreTest, StoreFailuresReachTheCallerAndKeepTheCache)
{
    storeWorkingSettings();
    // One failed read makes the whole load throw and leaves nothing cached, so the store does not
    // count as loaded. The next load reads again and succeeds.
    secure->failNext(platform::MemorySecureStorage::Operation::Read);
    EXPECT_THROW(load(), platform::SecureStorageError);
    EXPECT_FALSE(service->settingsStore().isLoaded());
    const IntegratorSettings stored = load();
    EXPECT_EQ(stored.integrator, IntegratorType::uyumsoft);

    secure->failNext(platform::MemorySecureStorage::Operation::Write);
    EXPECT_THROW(await(service->settingsStore().saveIntegratorSettings(
                     { IntegratorType::logo, QStringLiteral("yeni"), QStringLiteral("p"), QString() })),
        platform::SecureStorageError);
    // The failed save must not put "logo" and "yeni" into the cache: later loads still give the
    // settings from before it.
    EXPECT_EQ(load(), stored);
}

} // namespace
} // namespace tarvo::test
