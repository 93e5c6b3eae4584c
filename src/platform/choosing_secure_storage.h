#pragma once

#include "platform/preferences_store.h"
#include "platform/secret_service_probe.h"
#include "platform/secure_storage.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo::platform {

// The platform secure storage of an installation: the desktop keyring where it can be used without a
// prompt, else the sealed file store. The choice is made once, at the first call, and recorded in the
// preferences store ("secure_store_backend": "keyring" or "file"); from then on that backend alone is
// used, so values never scatter between two stores.
//
// A recorded keyring that no longer answers (locked after a restart, service gone) is not replaced by
// the file store: every call fails with a SecureStorageError "Güvenli depo kullanılamıyor" naming the
// cause, and the next call checks again.
//
// Use it from the UI thread; the preferences loader must outlive it.
class ChoosingSecureStorage final : public SecureStorage {
public:
    static constexpr const char* kPreferenceKey = "secure_store_backend";
    static constexpr const char* kKeyring = "keyring";
    static constexpr const char* kFile = "file";

    struct Backends {
        std::function<std::unique_ptr<SecureStorage>()> makeKeyring;
        std::function<std::unique_ptr<SecureStorage>()> makeFile;
        std::unique_ptr<SecretServiceProbe> probe;
        // A service that has not answered by then counts as absent.
        std::chrono::milliseconds probeTimeout { 2000 };
    };

    ChoosingSecureStorage(PreferencesLoader& preferences, Backends backends);
    ~ChoosingSecureStorage() override;

    QFuture<std::optional<QString>> read(const QString& key) override;
    QFuture<void> write(const QString& key, const QString& value) override;
    QFuture<void> remove(const QString& key) override;
    QStringList takeNotices() override;

    // "keyring" or "file" once a backend is in use; empty before.
    QString activeBackend() const { return m_activeName; }

private:
    struct Chosen;
    QFuture<SecureStorage*> backend();

    PreferencesLoader& m_preferences;
    Backends m_backends;
    std::unique_ptr<SecureStorage> m_active;
    QString m_activeName;
    std::optional<QFuture<SecureStorage*>> m_choosing;
    std::shared_ptr<bool> m_alive;
};

} // namespace tarvo::platform
