/*
 * Keeps named secret texts in the platform's secure storage and takes over scrambled copies found
 * in the preferences store. Reading, writing and deleting are coroutines that first await
 * initSecureStore, so m_preferences is set before they use it. A read looks in secure storage
 * first and falls back to the legacy copy, which it unscrambles, writes to secure storage and then
 * removes. Writes and deletes change secure storage before they drop the legacy copy.
 */
#include "data/secure_store.h"

#include "platform/log.h"

#include <QByteArray>
#include <QCoroFuture>
#include <QCryptographicHash>
#include <QStringDecoder>

namespace tarvo::data {

namespace {

// Fixed in every installation: the legacy copies were scrambled with its SHA-256 digest.
constexpr char kScramblerKeyText[] = "TARVO_LEGACY_SCRAMBLE_K01";
// scrambleSecureValue hashes exactly 25 bytes, without the closing zero. A key text of another
// length fails the build here instead of giving a digest that undoes no old copy.
static_assert(sizeof(kScramblerKeyText) - 1 == 25);

QString storageKey(const QString& name) { return QLatin1String(SecureStore::kKeyPrefix) + name; }

QString legacyKey(const QString& name) { return QLatin1String(SecureStore::kLegacyPrefix) + name; }

} // namespace

SecureValueFormatError::SecureValueFormatError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

SecureStore::SecureStore(platform::SecureStorage& storage, platform::PreferencesLoader& preferences)
    : m_storage(storage)
    , m_loader(preferences)
{
}

QCoro::Task<> SecureStore::initSecureStore()
{
    if (m_preferences)
        co_return;
    auto loading = m_loader.loadPreferences();
    auto preferences = co_await loading;
    // Set only once loading has succeeded; after a failed load the pointer stays empty and the
    // next call tries again.
    m_preferences = std::move(preferences);
}

QCoro::Task<std::optional<QString>> SecureStore::secureRead(QString name)
{
    auto initialising = initSecureStore();
    co_await initialising;
    const QString key = storageKey(name);
    auto reading = m_storage.read(key);
    // Outside the try blocks below, so a storage error reaches the caller instead of passing for a
    // missing value.
    const std::optional<QString> stored = co_await reading;
    if (stored && !stored->isEmpty())
        co_return stored;

    const std::optional<QString> legacy = m_preferences->readText(legacyKey(name));
    if (!legacy || legacy->isEmpty())
        co_return std::nullopt;
    QString plain;
    try {
        plain = scrambleSecureValue(*legacy);
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Eski güvenli değer çözülemedi (%1): ").arg(name), error);
        co_return std::nullopt;
    }
    try {
        auto moving = m_storage.write(key, plain);
        co_await moving;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Eski güvenli değer güvenli depoya taşınamadı (%1): ").arg(name), error);
        co_return std::nullopt;
    }
    // The value is safe in secure storage now. A copy that could not be removed (the store has logged
    // why) is not read again while the secure value exists, and the next write or delete retries it.
    m_preferences->remove(legacyKey(name));
    co_return plain;
}

QCoro::Task<> SecureStore::secureWrite(QString name, QString value)
{
    auto initialising = initSecureStore();
    co_await initialising;
    auto writing = m_storage.write(storageKey(name), value);
    co_await writing;
    removeLegacyCopy(name);
}

QCoro::Task<> SecureStore::secureDelete(QString name)
{
    auto initialising = initSecureStore();
    co_await initialising;
    auto removing = m_storage.remove(storageKey(name));
    co_await removing;
    // A copy left behind would bring the deleted value back at the next secureRead, so a failed
    // removal throws.
    removeLegacyCopy(name);
}

void SecureStore::removeLegacyCopy(const QString& name)
{
    if (!m_preferences->remove(legacyKey(name)))
        throw platform::PreferencesError(QStringLiteral("Eski güvenli değerin kopyası silinemedi: %1").arg(name));
}

QString SecureStore::scrambleSecureValue(const QString& text)
{
    static const QByteArray digest
        = QCryptographicHash::hash(QByteArrayView(kScramblerKeyText, 25), QCryptographicHash::Sha256);
    auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw SecureValueFormatError(QStringLiteral("Eski güvenli değer geçerli Base64 değil"));
    QByteArray bytes = std::move(*decoded);
    // XOR with the repeating 32-byte digest undoes itself, so the same step scrambles and
    // unscrambles. Byte 35 uses digest byte 3, as 35 % 32 = 3.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ digest[i % digest.size()]);
    // Stateless makes a sequence cut off at the end an error; an initial BOM is part of the value.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString plain = utf8.decode(bytes);
    if (utf8.hasError())
        throw SecureValueFormatError(QStringLiteral("Eski güvenli değer geçerli UTF-8 değil"));
    return plain;
}

} // namespace tarvo::data
