#pragma once

#include "platform/secure_storage.h"

namespace tarvo::platform {

// The desktop keyring through qtkeychain. Every job uses the same options (service "Tarvo", deleted
// when finished, never the plain-text fallback) and completes on the calling thread's event loop, so
// the calling thread must run one.
class KeychainSecureStorage final : public SecureStorage {
public:
    static constexpr const char* kServiceName = "Tarvo";

    QFuture<std::optional<QString>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QString& value) override;
    QFuture<void> remove(const QString& key) override;
};

} // namespace tarvo::platform
