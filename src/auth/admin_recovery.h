#pragma once

#include "auth/user_password.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
class PreferencesLoader;
class PreferencesStore;
} // namespace tarvo::platform

namespace tarvo::auth {

class AuditLog;
class TotpEnrolment;

// The answer of one recovery step: ok, or the Turkish text to show for the refusal.
struct RecoveryStepResult {
    bool ok = false;
    std::optional<QString> message;

    static RecoveryStepResult accepted() { return { true, std::nullopt }; }
    static RecoveryStepResult refused(QString text) { return { false, std::move(text) }; }
};

// Password recovery of an administrator who proves the enrolled authenticator: a verified code grants
// one reset for 10 minutes. Failed attempts are counted on this device in the preferences store; five
// inside a window of 15 minutes from the first one lock the code step until the window is over.
// The reset is authorised by the grant alone, as nobody is signed in.
//
// Use it from the UI thread; every reference must outlive the object and its tasks.
class AdminRecovery {
public:
    static constexpr const char* kWindowStartKey = "admin_recovery_window_start";
    static constexpr const char* kAttemptCountKey = "admin_recovery_attempt_count";
    static constexpr const char* kGrantedUserKey = "admin_recovery_granted_user_id";
    static constexpr const char* kGrantExpiryKey = "admin_recovery_grant_expiry";
    static constexpr qint64 kWindowMs = 15 * 60 * 1000;
    static constexpr qint64 kGrantMs = 10 * 60 * 1000;
    static constexpr qint64 kMaxFailures = 5;

    AdminRecovery(data::DatabaseService& database, platform::PreferencesLoader& preferences, TotpEnrolment& enrolment,
        const AuditLog& auditLog, const platform::Clock& clock, InitialPasswordSource initialPassword);

    // The first step: an active administrator's name and a current code of the enrolled authenticator.
    QCoro::Task<RecoveryStepResult> verifyAdminRecoveryCode(QString userName, QString code);
    // The second step: the new password as typed, written for the granted administrator. The grant is
    // used up by this call whatever its outcome.
    QCoro::Task<RecoveryStepResult> resetAdminPasswordWithGrant(QString newPassword);

    // Refused while five failures or more stand in the current window; an expired window is cleared.
    // Also refused when the counters cannot be read, since the limit could not be kept.
    QCoro::Task<RecoveryStepResult> checkRecoveryLockout();
    QCoro::Task<> countRecoveryAttempt();
    QCoro::Task<> clearRecoveryAttempts();
    // False when the grant could not be stored.
    QCoro::Task<bool> grantRecovery(qint64 userId);
    // The granted id when the grant is there and not expired; the grant is removed in any case.
    QCoro::Task<std::optional<qint64>> takeRecoveryGrant();
    QCoro::Task<> clearRecoveryGrant();
    QCoro::Task<> logRecoveryFailure(QString reason, QString userName, std::optional<qint64> userId = std::nullopt);

private:
    // The store, or nullptr after a logged failure.
    QCoro::Task<std::shared_ptr<platform::PreferencesStore>> store();

    data::DatabaseService& m_database;
    platform::PreferencesLoader& m_preferences;
    TotpEnrolment& m_enrolment;
    const AuditLog& m_auditLog;
    const platform::Clock& m_clock;
    InitialPasswordSource m_initialPassword;
};

// Starts clearing the grant without waiting for it; for a dialog that is going away.
void clearRecoveryGrantLater(AdminRecovery& recovery);

} // namespace tarvo::auth
