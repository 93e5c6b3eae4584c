#pragma once

#include "platform/preferences_store.h"
#include "platform/secure_storage.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo::data {

// The names of the values kept in the secure store.
struct SecureNames {
    static constexpr const char* kStaffSessionHmac = "staff_session_hmac_v1";
    static constexpr const char* kEInvoiceApiKey = "e_invoice_api_key";
    static constexpr const char* kEInvoiceApiPassword = "e_invoice_api_password";
};

// Keys the cloud account session writes straight to the platform storage: no prefix, no legacy copy.
struct AccountSecureKeys {
    static constexpr const char* kAccessToken = "tarvo_account_access_token";
    static constexpr const char* kRefreshToken = "tarvo_account_refresh_token";
    static constexpr const char* kEmail = "tarvo_account_email";
    static constexpr const char* kExpiresAt = "tarvo_account_expires_at";
};

// A legacy scrambled text that is not valid Base64 or does not unscramble to valid UTF-8.
class SecureValueFormatError : public std::runtime_error {
public:
    explicit SecureValueFormatError(const QString& message);
};

// Named secret values in the platform secure storage, under "tarvo_sec_" + name. Earlier versions kept
// a scrambled copy in the preferences store; such a copy is read once, moved into secure storage and
// removed. The program never writes one.
//
// Errors of the storage and of the preferences store reach the caller, except while a legacy copy is
// being moved: then the read gives nullopt and the copy stays for the next try.
// Both references must outlive the store; use it from one thread.
class SecureStore {
public:
    static constexpr const char* kKeyPrefix = "tarvo_sec_";
    static constexpr const char* kLegacyPrefix = "tarvo_secure_legacy_";

    SecureStore(platform::SecureStorage& storage, platform::PreferencesLoader& preferences);

    // Loads the preferences store once; later calls return at once.
    QCoro::Task<> initSecureStore();
    // The value, or nullopt when it is missing (an empty stored text counts as missing).
    QCoro::Task<std::optional<QString>> secureRead(QString name);
    // Stores the value and removes any legacy copy.
    QCoro::Task<> secureWrite(QString name, QString value);
    // Removes the value and any legacy copy.
    QCoro::Task<> secureDelete(QString name);

    // Turns a legacy scrambled text back into the plain value; throws SecureValueFormatError.
    static QString scrambleSecureValue(const QString& text);

private:
    // Removes the legacy copy of the name; throws PreferencesError when the file could not be written.
    void removeLegacyCopy(const QString& name);

    platform::SecureStorage& m_storage;
    platform::PreferencesLoader& m_loader;
    std::shared_ptr<platform::PreferencesStore> m_preferences;
};

} // namespace tarvo::data
