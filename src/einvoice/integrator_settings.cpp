/*
 * Describes the integrator firms in a fixed table and keeps the user's choice and credentials in
 * two stores. The firm and the user name go through JSON text in the preferences, while the
 * password and the key go through the secure store. Loading joins both parts and caches them;
 * saving writes both parts and then replaces the cache. Damaged preference text reads as empty
 * settings, but errors of the stores pass through to the caller.
 */
#include "einvoice/integrator_settings.h"

#include "data/secure_store.h"
#include "platform/preferences_store.h"

#include <QCoroFuture>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tarvo::einvoice {

namespace {

struct IntegratorInfo {
    IntegratorType type;
    const char* valueName;
    const char* displayName; // UTF-8
    const char* description; // UTF-8
};

// The rows must stay in the order of the enum, because integratorInfo uses the enum value as the
// index. A new firm needs a row here, an enum value in the same place and an entry in
// allIntegrators().
const IntegratorInfo kIntegratorInfo[] = {
    { IntegratorType::uyumsoft, "uyumsoft", "Uyumsoft", "Uyumsoft GİB entegrasyonu" },
    { IntegratorType::qnb, "qnb", "QNB eSolutions", "QNB Finansbank e-Fatura" },
    { IntegratorType::izibiz, "izibiz", "İzibiz", "İzibiz e-Fatura / e-Arşiv" },
    { IntegratorType::logo, "logo", "Logo e-Fatura", "Logo Yazılım e-Fatura" },
};

// There is no range check: the type must be one of the declared enum values.
const IntegratorInfo& integratorInfo(IntegratorType type) { return kIntegratorInfo[int(type)]; }

// A text field of the stored map: missing or null is empty, another type is a damaged record.
QString storedSettingsText(const QJsonObject& map, const QString& key)
{
    // QJsonObject gives an undefined value for a missing key, which is how a missing field is told
    // from one of the wrong type.
    const QJsonValue value = map.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        throw EInvoiceError(QStringLiteral("E-Fatura ayarlarında %1 metin değil").arg(key));
    return value.toString();
}

} // namespace

const QList<IntegratorType>& allIntegrators()
{
    static const QList<IntegratorType> all { IntegratorType::uyumsoft, IntegratorType::qnb, IntegratorType::izibiz,
        IntegratorType::logo };
    return all;
}

QString integratorValueName(IntegratorType type) { return QString::fromLatin1(integratorInfo(type).valueName); }
QString integratorDisplayName(IntegratorType type) { return QString::fromUtf8(integratorInfo(type).displayName); }
QString integratorDescription(IntegratorType type) { return QString::fromUtf8(integratorInfo(type).description); }

std::optional<IntegratorType> integratorFromValueName(const QString& name)
{
    for (const IntegratorInfo& info : kIntegratorInfo) {
        // An empty name equals no row, so a null or missing selected_integrator ends as no
        // integrator.
        if (name == QLatin1String(info.valueName))
            return info.type;
    }
    return std::nullopt;
}

// The text is held as UTF-8 in the base class and message() converts it back, so Turkish letters
// survive.
EInvoiceError::EInvoiceError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

bool hasIntegratorCredentials(const IntegratorSettings& settings)
{
    // Trimming serves the test only; the settings keep the spaces as entered.
    return settings.integrator && !settings.apiUsername.trimmed().isEmpty() && !settings.apiPassword.trimmed().isEmpty();
}

core::OrderedJson integratorSettingsMap(const IntegratorSettings& settings)
{
    return core::OrderedJson::object({
        { QStringLiteral("selected_integrator"),
            settings.integrator ? core::OrderedJson(integratorValueName(*settings.integrator)) : core::OrderedJson() },
        { QStringLiteral("api_username"), settings.apiUsername },
        { QStringLiteral("api_password"), settings.apiPassword },
        { QStringLiteral("api_key"), settings.apiKey },
    });
}

IntegratorSettings integratorSettingsFromMap(const QJsonObject& map)
{
    IntegratorSettings settings;
    // An unknown firm name is not an error here: it leaves the integrator unset and the other
    // fields are still read.
    settings.integrator = integratorFromValueName(storedSettingsText(map, QStringLiteral("selected_integrator")));
    settings.apiUsername = storedSettingsText(map, QStringLiteral("api_username"));
    settings.apiPassword = storedSettingsText(map, QStringLiteral("api_password"));
    settings.apiKey = storedSettingsText(map, QStringLiteral("api_key"));
    return settings;
}

QString storedIntegratorSettingsText(const IntegratorSettings& settings)
{
    // The secrets are removed from the full map, so a secret field added to integratorSettingsMap
    // has to be removed here as well, or it would be written to the preferences.
    core::OrderedJson map = integratorSettingsMap(settings);
    map.remove(QStringLiteral("api_password"));
    map.remove(QStringLiteral("api_key"));
    return map.toCompactJsonText();
}

IntegratorSettings readStoredIntegratorSettings(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    // One field of the wrong type discards the whole record, including the fields that were read
    // before it.
    try {
        return integratorSettingsFromMap(document.object());
    } catch (const EInvoiceError&) {
        return {};
    }
}

IntegratorSettingsStore::IntegratorSettingsStore(platform::PreferencesLoader& preferences, data::SecureStore& secureStore)
    : m_preferences(preferences)
    , m_secureStore(secureStore)
{
}

QCoro::Task<IntegratorSettings> IntegratorSettingsStore::loadIntegratorSettings()
{
    // A copy: QCoro's task moves from an lvalue handed to co_return, which would empty the cache.
    if (m_loaded)
        co_return IntegratorSettings(m_cached);
    auto loading = m_preferences.loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> preferences = co_await loading;
    IntegratorSettings settings = readStoredIntegratorSettings(preferences->readText(QString::fromLatin1(kIntegratorSettingsKey)));
    // The secure store is initialised before its first read, as it is before the first write when
    // saving.
    auto initialising = m_secureStore.initSecureStore();
    co_await initialising;
    auto readingPassword = m_secureStore.secureRead(QString::fromLatin1(data::SecureNames::kEInvoiceApiPassword));
    const std::optional<QString> password = co_await readingPassword;
    // This replaces whatever password the preference text may have carried; a missing entry
    // becomes empty. The key below is treated the same way.
    settings.apiPassword = password.value_or(QString());
    auto readingKey = m_secureStore.secureRead(QString::fromLatin1(data::SecureNames::kEInvoiceApiKey));
    const std::optional<QString> apiKey = co_await readingKey;
    settings.apiKey = apiKey.value_or(QString());
    // The cache is filled only after every read has succeeded, so a failed load leaves m_loaded
    // false and the next call tries again.
    m_cached = settings;
    m_loaded = true;
    co_return settings;
}

QCoro::Task<> IntegratorSettingsStore::saveIntegratorSettings(IntegratorSettings settings)
{
    // The secrets are written before the preferences. If a later step fails, the earlier writes
    // remain, while the cache keeps its previous content.
    auto initialising = m_secureStore.initSecureStore();
    co_await initialising;
    auto writingPassword = m_secureStore.secureWrite(QString::fromLatin1(data::SecureNames::kEInvoiceApiPassword), settings.apiPassword);
    co_await writingPassword;
    auto writingKey = m_secureStore.secureWrite(QString::fromLatin1(data::SecureNames::kEInvoiceApiKey), settings.apiKey);
    co_await writingKey;
    auto loading = m_preferences.loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> preferences = co_await loading;
    // writeText reports failure by its return value; it is turned into an exception so that the
    // caller learns of it and the cache below is not updated.
    if (!preferences->writeText(QString::fromLatin1(kIntegratorSettingsKey), storedIntegratorSettingsText(settings)))
        throw platform::PreferencesError(QStringLiteral("Tercihler dosyası yazılamadı"));
    // Moving is possible because this is the last use of settings. Setting m_loaded makes later
    // loads return these values without reading the stores.
    m_cached = std::move(settings);
    m_loaded = true;
}

} // namespace tarvo::einvoice
