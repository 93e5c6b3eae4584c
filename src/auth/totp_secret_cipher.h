#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFuture>
#include <QString>

#include <optional>

namespace tarvo::data {
class SecureStore;
}

namespace tarvo::auth {

// TOTP secrets are kept in users.totp_secret as "enc:v1:" + Base64(nonce ‖ secretbox), sealed with a
// 32-byte key that lives in the secure store, so the database file alone does not give the codes away.
// Texts without the prefix are secrets written in the clear by earlier versions.
//
// Use it from the UI thread; the store must outlive the cipher and its tasks.
class TotpSecretCipher {
public:
    static constexpr const char* kKeyName = "totp_secret_key_v1";
    static constexpr const char* kPrefix = "enc:v1:";
    static constexpr qsizetype kKeyBytes = 32;

    explicit TotpSecretCipher(data::SecureStore& secureStore);

    static bool isEncrypted(const QString& stored);
    // A fresh nonce every time, so the same secret never gives the same text twice.
    static QString encrypt(const QByteArray& key, const QString& secret);
    // nullopt when the text is not ours, is damaged, or was sealed with another key.
    static std::optional<QString> decrypt(const QByteArray& key, const QString& stored);

    // The stored key; nullopt when there is none or the stored text is not a key. Store errors propagate.
    QCoro::Task<std::optional<QByteArray>> readKey();
    // The stored key, created (and stored) first when there is none. Overlapping calls share one
    // creation, so two enrolments never seal with keys of which only one survives.
    QCoro::Task<QByteArray> ensureKey();

private:
    QCoro::Task<QByteArray> readOrCreateKey();

    data::SecureStore& m_secureStore;
    std::optional<QFuture<QByteArray>> m_pendingKey;
};

} // namespace tarvo::auth
