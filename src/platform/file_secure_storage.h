#pragma once

#include "platform/clock.h"
#include "platform/secure_storage.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <memory>

namespace tarvo::platform {

// Secrets sealed in a file of the user's own configuration folder, for machines whose keyring cannot
// be used without a prompt. All values sit in one file, sealed with libsodium's secretbox under a fresh
// random nonce at every write, with a 32-byte key in a file beside it. The folder is kept 0700 and both
// files 0600; a key file that others may read is refused rather than used.
//
// Every call reads the file afresh under a lock file and replaces it whole (temporary file, then
// rename), so two processes of the program never lose each other's values and a failed write leaves
// the old file as it was. A store that does not open with the key is kept under a time-stamped name,
// reported once through takeNotices(), and its values count as missing.
//
// Calls complete before they return. Use it from one thread.
class FileSecureStorage final : public SecureStorage {
public:
    static constexpr const char* kStoreFileName = "secure_store.bin";
    static constexpr const char* kKeyFileName = "secure_store.key";
    static constexpr int kKeyBytes = 32;

    FileSecureStorage(QString folder, std::shared_ptr<const Clock> clock);

    QFuture<std::optional<QString>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QString& value) override;
    QFuture<void> remove(const QString& key) override;
    QStringList takeNotices() override;

    QString storePath() const;
    QString keyPath() const;

private:
    enum class Need { Read, Change };
    struct Opened {
        QByteArray key; // empty when there is none yet
        QHash<QString, QString> values;
    };

    void prepareFolder() const;
    // The key and the values as they are on disk now; throws SecureStorageError.
    Opened open(Need need);
    std::optional<QByteArray> readKey();
    QByteArray createKey() const;
    void save(const QByteArray& key, const QHash<QString, QString>& values) const;
    // Moves a file that cannot be used out of the way under a time-stamped name; returns that name.
    QString setAside(const QString& path) const;
    void reportDamage(const QString& reason, const QStringList& keptAs);

    const QString m_folder;
    const std::shared_ptr<const Clock> m_clock;
    QStringList m_notices;
};

} // namespace tarvo::platform
