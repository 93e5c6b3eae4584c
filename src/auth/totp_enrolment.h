#pragma once

#include <QCoroTask>
#include <QString>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::auth {

class StaffSession;
class TotpSecretCipher;

// Whether a user's stored enrolment can be used. An enrolment whose secret no longer opens with the
// present key (or with no key at all) counts as not enrolled for the mandatory setup, so the user can
// enrol again; it is only replaced once a new enrolment succeeds.
enum class TotpEnrolmentState {
    NotEnrolled, // flag not 1
    Enrolled, // a secret that opens, or a legacy one in the clear
    // flag 1, but no secret here (a restored account: secrets stay on the device that sealed them) or
    // one that does not open with the key the store holds (or there is none)
    Unreadable,
    Unavailable, // the secure store or the database failed; nothing can be decided
};

// The two-factor operations on users.totp_secret / totp_enabled. Secrets are stored sealed by
// TotpSecretCipher; a legacy secret in the clear is resealed the first time it verifies.
// Use it from the UI thread; every reference must outlive the object and its tasks.
class TotpEnrolment {
public:
    TotpEnrolment(data::DatabaseService& database, StaffSession& session, TotpSecretCipher& cipher,
        const platform::Clock& clock);

    // Stores the secret (sealed) with the flag 1 once the code confirms it. Needs a session allowed to
    // act for the user; without the key nothing is written and the answer is false.
    QCoro::Task<bool> enableTotp(QString secret, qint64 userId, QString code);
    // Clears secret and flag; needs a session allowed to act for the user.
    QCoro::Task<bool> disableTotp(qint64 userId);

    // The code check of an active user. A user without two-factor authentication passes with any
    // non-blank code: this proves nothing and only tells the flows that no code is needed.
    QCoro::Task<bool> verifyUserTotp(qint64 userId, QString code);
    // The same, but false unless the user is enrolled: the one to use where a code must be proven.
    QCoro::Task<bool> verifyEnrolledUserTotp(qint64 userId, QString code);

    QCoro::Task<TotpEnrolmentState> enrolmentState(qint64 userId);

private:
    QCoro::Task<bool> verify(qint64 userId, QString code, bool requireEnrolment);
    QCoro::Task<> resealLegacySecret(qint64 userId, QString plainSecret);

    data::DatabaseService& m_database;
    StaffSession& m_session;
    TotpSecretCipher& m_cipher;
    const platform::Clock& m_clock;
};

} // namespace tarvo::auth
