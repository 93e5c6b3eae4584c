#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
class SecureStore;
} // namespace tarvo::data

namespace tarvo::auth {

// SHA-256 (lower-case hex) of the UTF-8 bytes of the record's "permissions": a text as it is, any
// other value as compact JSON, a missing value as "{}". A map form thus differs from a stored text
// that orders or spaces its keys otherwise.
QString permissionsDigest(const QVariantMap& user);

// The staff user signed in on this window, in memory only: user id, role, permissions digest and an
// HMAC-SHA-256 signature over them with a key kept in the secure store. The session is active when it
// holds both a user id and a signature.
//
// Use it from the UI thread. Both references must outlive the session and any task it returned.
// Errors of the secure store reach the callers of staffSessionKey, computeStaffSessionSignature,
// startStaffSession and verifyStaffSessionSignature; the check* guards catch them and answer false.
class StaffSession {
public:
    StaffSession(data::SecureStore& secureStore, data::DatabaseService& database);

    // The signing key text (Base64 of 32 random bytes); a missing or shorter stored value is replaced.
    QCoro::Task<QString> staffSessionKey();
    // HMAC-SHA-256 over "<id or 0>|<role>|<digest>" of the current session, keyed with the UTF-8 bytes
    // of the key text, as lower-case hex.
    QCoro::Task<QString> computeStaffSessionSignature();

    // Replaces the session with the record's id, role and digest. The session stays inactive until its
    // signature is stored; a failed signature leaves it inactive, and a session cleared or restarted
    // meanwhile is not overwritten.
    QCoro::Task<> startStaffSession(QVariantMap user);
    void clearStaffSession();

    bool isActive() const;
    // The signed-in user's id; nullopt while no session is active. Log rows written for the signed-in
    // user take their user id from here, never from a record a screen holds.
    std::optional<qint64> sessionUserId() const;
    QString sessionRole() const { return m_role; }

    // The record is the signed-in user's row as it was at sign-in: same id, role text and permissions
    // digest. Does not recompute the signature.
    bool isStaffSessionValidFor(const QVariantMap& user) const;
    // An active session whose role is "ADMIN" or "DEVELOPER".
    bool isPrivilegedSession() const;
    // False without a session, or when the stored key or the session fields no longer match the signature.
    QCoro::Task<bool> verifyStaffSessionSignature();

    // Guard of operations on one user's account: an active session whose signature verifies, acting on
    // its own user or privileged.
    QCoro::Task<bool> checkSessionForUser(qint64 userId);
    // Guard of operations that need one right: an active session whose signature verifies, whose user's
    // active row is still the one signed in and holds the right.
    QCoro::Task<bool> checkSessionRight(QString module, QString key);

private:
    static QString signatureWith(
        const QString& key, std::optional<qint64> userId, const QString& role, const QString& digest);
    // verifyStaffSessionSignature with a store failure logged and answered false.
    QCoro::Task<bool> verifiedOrLogged();
    // After an await: the session is still the one the caller looked at.
    bool unchanged(quint64 generation) const { return generation == m_generation && isActive(); }

    data::SecureStore& m_secureStore;
    data::DatabaseService& m_database;

    std::optional<qint64> m_userId;
    QString m_role;
    QString m_digest;
    QString m_signature;
    quint64 m_generation = 0; // advanced by every start and clear
};

} // namespace tarvo::auth
