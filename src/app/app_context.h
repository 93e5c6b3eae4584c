#pragma once

#include "core/excel_export.h"
#include "data/database_service.h"
#include "data/secure_store.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_opener.h"
#include "platform/known_folders.h"
#include "platform/preferences_store.h"
#include "platform/secure_storage.h"

#include <functional>
#include <memory>

namespace tarvo::core {
class PosPreferences;
class ThemeController;
}

namespace tarvo::auth {
class AuditLog;
class StaffSession;
class TotpEnrolment;
class TotpSecretCipher;
class UserPasswordService;
} // namespace tarvo::auth

namespace tarvo::app {

// Owns the services of one program instance and creates each on first use. main() builds one over the
// real platform; tests build their own over temporary folders and fakes. Use it from the UI thread.
class AppContext {
public:
    struct Options {
        platform::KnownFolders folders;
        std::shared_ptr<platform::Clock> clock; // the system clock when empty
        std::unique_ptr<platform::SecureStorage> secureStorage; // the system keyring when empty
        // When set, replaces the schema hooks of the module list (tests use plain schemas).
        std::optional<data::SchemaHooks> schemaHooks;
        // The installation's initial administrator password; tests inject it. When empty, the file
        // "initialAdminPassword" of the config folder, created when missing.
        std::function<QString()> initialAdminPassword;
        std::unique_ptr<platform::FileOpener> fileOpener; // the desktop's when empty
        std::unique_ptr<platform::Environment> environment; // the process environment when empty
    };

    explicit AppContext(Options options);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    static Options systemOptions();

    const platform::KnownFolders& folders() const { return m_folders; }
    QString dataFolder() const; // <documents>/TARVO_Data
    platform::Clock& clock() const { return *m_clock; }
    std::shared_ptr<platform::Clock> sharedClock() const { return m_clock; } // for jobs on other threads
    // Callable from any thread; throws when the password can be neither read nor created.
    std::function<QString()> initialAdminPasswordSource() const { return m_initialAdminPassword; }

    data::DatabaseService& database();
    platform::PreferencesLoader& preferences();
    platform::SecureStorage& secureStorage() { return *m_secureStorage; }
    data::SecureStore& secureStore();

    // The staff user signed in on this window, and the services that act for them.
    auth::StaffSession& staffSession();
    auth::TotpSecretCipher& totpSecretCipher();
    auth::TotpEnrolment& totpEnrolment();
    auth::UserPasswordService& userPasswords();
    auth::AuditLog& auditLog();

    platform::FileOpener& fileOpener() { return *m_fileOpener; }
    const platform::Environment& environment() const { return *m_environment; }
    // What spreadsheet exports need: the known folders, the environment and the file opener.
    core::ExportPlatform exportPlatform();
    core::PosPreferences& posPreferences();
    core::ThemeController& themeController();

private:
    platform::KnownFolders m_folders;
    std::shared_ptr<platform::Clock> m_clock;
    std::unique_ptr<platform::SecureStorage> m_secureStorage;
    std::optional<data::SchemaHooks> m_schemaHooks;
    std::function<QString()> m_initialAdminPassword;
    std::unique_ptr<platform::FileOpener> m_fileOpener;
    std::unique_ptr<platform::Environment> m_environment;

    std::unique_ptr<platform::PreferencesLoader> m_preferences;
    std::unique_ptr<core::PosPreferences> m_posPreferences;
    std::unique_ptr<core::ThemeController> m_themeController;
    std::unique_ptr<data::SecureStore> m_secureStore;
    std::unique_ptr<auth::StaffSession> m_staffSession;
    std::unique_ptr<auth::TotpSecretCipher> m_totpSecretCipher;
    std::unique_ptr<auth::TotpEnrolment> m_totpEnrolment;
    std::unique_ptr<auth::UserPasswordService> m_userPasswords;
    std::unique_ptr<auth::AuditLog> m_auditLog;
    // Declared last so it goes first: its workers finish the queued jobs while everything else stands.
    std::unique_ptr<data::DatabaseService> m_database;
};

} // namespace tarvo::app
