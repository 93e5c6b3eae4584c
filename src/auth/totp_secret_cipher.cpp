/*
 * Seals and opens TOTP secrets with libsodium's secretbox and looks after the one key used for it.
 * Sealing and opening are static and take the key from the caller, who gets it from readKey, which
 * just looks, or from ensureKey, which also creates. The future in m_pendingKey is the one piece
 * of changing state: it lets calls that arrive during a running ensureKey wait for the same key.
 */
#include "auth/totp_secret_cipher.h"

#include "auth/secure_random.h"
#include "data/secure_store.h"

#include <QCoroFuture>
#include <QPromise>

#include <sodium.h>

#include <memory>

namespace tarvo::auth {

namespace {

// The key is kept as Base64, 44 characters for 32 bytes. Text that does not decode or has another
// length counts as no key, so readOrCreateKey then writes a new one in its place.
std::optional<QByteArray> keyFromText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(
        text->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != TotpSecretCipher::kKeyBytes)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

TotpSecretCipher::TotpSecretCipher(data::SecureStore& secureStore)
    : m_secureStore(secureStore)
{
}

bool TotpSecretCipher::isEncrypted(const QString& stored) { return stored.startsWith(QLatin1String(kPrefix)); }

QString TotpSecretCipher::encrypt(const QByteArray& key, const QString& secret)
{
    Q_ASSERT(key.size() == kKeyBytes);
    const QByteArray plain = secret.toUtf8();
    // The layout is nonce (24 bytes), MAC (16), ciphertext. A 32-character ASCII secret gives 72
    // bytes, so 96 Base64 characters after the prefix. The resize keeps the nonce at the front.
    QByteArray sealed = secureRandomBytes(crypto_secretbox_NONCEBYTES);
    sealed.resize(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    // Taken after the resize, which may move the buffer.
    auto* bytes = reinterpret_cast<unsigned char*>(sealed.data());
    crypto_secretbox_easy(bytes + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
        quint64(plain.size()), bytes, reinterpret_cast<const unsigned char*>(key.constData()));
    return QLatin1String(kPrefix) + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> TotpSecretCipher::decrypt(const QByteArray& key, const QString& stored)
{
    if (key.size() != kKeyBytes || !isEncrypted(stored))
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(stored.mid(qsizetype(qstrlen(kPrefix))).toLatin1(),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Needs at least 40 bytes, which also keeps the size of plain below from going negative.
    if (!decoded || decoded.decoded.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    // The box is MAC plus ciphertext: of 72 bytes, 48 are the box and 32 the plain text.
    const qsizetype boxSize = decoded.decoded.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray plain(boxSize - qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes + crypto_secretbox_NONCEBYTES,
            quint64(boxSize), bytes, reinterpret_cast<const unsigned char*>(key.constData()))
        != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}

QCoro::Task<std::optional<QByteArray>> TotpSecretCipher::readKey()
{
    const QString name = QString::fromLatin1(kKeyName);
    auto reading = m_secureStore.secureRead(name);
    const std::optional<QString> text = co_await reading;
    co_return keyFromText(text);
}

// A failed read throws instead of passing for a missing key, and a new key is returned after its
// write has finished, so no secret is sealed with a key that was not stored.
QCoro::Task<QByteArray> TotpSecretCipher::readOrCreateKey()
{
    auto reading = readKey();
    if (std::optional<QByteArray> key = co_await reading)
        co_return *key;
    const QByteArray key = secureRandomBytes(kKeyBytes);
    const QString name = QString::fromLatin1(kKeyName);
    const QString text = QString::fromLatin1(key.toBase64());
    auto writing = m_secureStore.secureWrite(name, text);
    co_await writing;
    co_return key;
}

QCoro::Task<QByteArray> TotpSecretCipher::ensureKey()
{
    if (m_pendingKey) {
        // Copied out of the member, because the first caller resets m_pendingKey while this one is
        // still waiting.
        const QFuture<QByteArray> pending = *m_pendingKey;
        co_return co_await pending;
    }
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    // Set before the first co_await, so a call made during the suspension finds it.
    m_pendingKey = promise->future();
    try {
        auto creating = readOrCreateKey();
        const QByteArray key = co_await creating;
        // Reset before the waiters are resumed, so one that calls ensureKey again starts a new
        // read.
        m_pendingKey.reset();
        promise->addResult(key);
        promise->finish();
        co_return key;
    } catch (...) {
        // The failure is not kept: current waiters get the same exception, the next call tries
        // again.
        m_pendingKey.reset();
        promise->setException(std::current_exception());
        promise->finish();
        throw;
    }
}

} // namespace tarvo::auth
