#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::auth {
class AdminRecovery;
class AuditLog;
class StaffSession;
class TotpEnrolment;
class UserPasswordService;
} // namespace tarvo::auth

namespace tarvo::auth::ui {

// What the sign-in pages and the dialogs they open reach. The program makes its services on first use,
// and some of them open the secure storage, so each is got only at the moment a page or dialog first
// needs it. The getters must stay callable, and what they give must stay, as long as any page, dialog
// or flow made with them.
struct SignInScreenServices {
    std::function<data::DatabaseService&()> database;
    std::function<StaffSession&()> staffSession;
    std::function<TotpEnrolment&()> totpEnrolment;
    std::function<AuditLog&()> auditLog;
    std::function<UserPasswordService&()> userPasswords;
    std::function<AdminRecovery&()> adminRecovery;
    // The installation's initial administrator password, which a new password must not repeat; it
    // throws when the password can be neither read nor created. Empty: none is known.
    std::function<QString()> initialAdminPassword;
    // What the secure storage gathered for the user since the last call (a damaged store replaced).
    std::function<QStringList()> takeStorageNotices;
};

} // namespace tarvo::auth::ui
