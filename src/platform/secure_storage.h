#pragma once

#include <QFuture>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tarvo::platform {

// A failed call of the platform secure storage: a Turkish description and the backend's own error text.
class SecureStorageError : public std::runtime_error {
public:
    SecureStorageError(const QString& description, const QString& backendText);
    const QString& backendText() const { return m_backendText; }

private:
    QString m_backendText;
};

// The operating system's store of small secret texts. Every call is asynchronous; a failure fails the
// future with a SecureStorageError.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

    // The stored text, or nullopt when the key is absent.
    virtual QFuture<std::optional<QString>> read(const QString& key) = 0;
    // Stores the text, replacing any earlier value.
    virtual QFuture<void> write(const QString& key, const QString& value) = 0;
    // Removes the key; an absent key is no error.
    virtual QFuture<void> remove(const QString& key) = 0;

    // Messages for the user that the storage gathered since the last call (a damaged store replaced),
    // each given once.
    virtual QStringList takeNotices() { return {}; }
};

} // namespace tarvo::platform
