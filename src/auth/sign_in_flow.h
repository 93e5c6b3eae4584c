#pragma once

#include "auth/audit_log.h"
#include "auth/credentials.h"

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::auth {

class StaffSession;
class TotpEnrolment;

// What the sign-in acts on. Every service must outlive the tasks below.
struct SignInServices {
    data::DatabaseService& database;
    StaffSession& session;
    TotpEnrolment& enrolment;
    const AuditLog& auditLog;
};

// The dialogs an account may have to pass after its credentials were accepted; each opens over the
// sign-in page and answers true only when it ended with success.
struct SignInDialogs {
    using Open = std::function<QCoro::Task<bool>(qint64 userId, QString userName)>;
    Open verifyCode; // an enrolled administrator's current code
    Open securitySetup; // must_change_password: a new password, for an administrator with enrolment
    Open totpSetup; // the mandatory enrolment of an administrator without two-factor authentication
};

enum class SignInOutcome {
    SignedIn, // every step passed and the "Giris" row is written
    Abandoned, // a dialog did not end with success, or the page went away: the session is cleared
    Failed, // the session, the enrolment state or a step could not be had: the session is cleared
};

struct SignInResult {
    SignInOutcome outcome = SignInOutcome::Abandoned;
    QVariantMap user; // the record to hand on, as read after the last change
    // For Failed, the line naming the cause when it is known ("Güvenli depo kullanılamıyor: …").
    QString cause;
};

// The credentials check of the sign-in: the matching record, or nothing after one "Giris_Basarisiz"
// row without user id naming the trimmed name and the login type.
QCoro::Task<std::optional<QVariantMap>> checkSignInCredentials(SignInServices services, QString typedName,
    QString password, LoginType type, SignInLayout layout = SignInLayout::Desktop);

// Everything after accepted credentials, in this order: the staff session; for an administrator with
// two-factor authentication the code; when must_change_password is 1 the security dialog (then the
// row is read again and the session restarted); for an administrator still without two-factor
// authentication the enrolment (row read again, session restarted); the "Giris" row. Each dialog opens
// at most once. stillShown tells whether the sign-in page is still there; once it is gone nothing
// further happens and the session is cleared, so no session outlives an unfinished sign-in. It never
// throws: a step that fails unexpectedly ends as Failed (Abandoned once the page is gone).
QCoro::Task<SignInResult> completeSignIn(SignInServices services, QVariantMap record, LoginType type,
    QString typedName, SignInDialogs dialogs, std::function<bool()> stillShown,
    SignInLayout layout = SignInLayout::Desktop);

} // namespace tarvo::auth
