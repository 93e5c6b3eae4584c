#pragma once

#include "platform/secure_storage.h"

#include <QHash>

#include <array>

namespace tarvo::platform {

// Secure storage kept in memory, for tests. Calls complete at once; failures can be arranged per
// operation. Use it from one thread.
class MemorySecureStorage final : public SecureStorage {
public:
    enum class Operation { Read, Write, Remove };

    QFuture<std::optional<QString>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QString& value) override;
    QFuture<void> remove(const QString& key) override;

    // The next `count` calls of the operation fail with `backendText` and change nothing.
    void failNext(Operation operation, int count = 1,
        const QString& backendText = QStringLiteral("yapay arıza"));

    // Direct access to the contents, bypassing the calls and their arranged failures.
    void set(const QString& key, const QString& value) { m_entries.insert(key, value); }
    std::optional<QString> value(const QString& key) const;
    bool contains(const QString& key) const { return m_entries.contains(key); }
    const QHash<QString, QString>& entries() const { return m_entries; }

private:
    struct PendingFailure {
        int remaining = 0;
        QString backendText;
    };

    // Consumes one arranged failure of the operation; returns its error when there was one.
    std::exception_ptr takeFailure(Operation operation, const QString& description);

    QHash<QString, QString> m_entries;
    std::array<PendingFailure, 3> m_failures; // indexed by Operation
};

} // namespace tarvo::platform
