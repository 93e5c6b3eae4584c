/*
 * Turns two-factor authentication on and off in a user's row, checks codes against the stored
 * secret and tells whether an enrolment can still be used. Enabling and disabling pass a session
 * check before they write; the code checks and the state query start from one shared read of the
 * row. New secrets are sealed before they are stored, while a stored one may be sealed or in the
 * clear, so the readers branch on that. Failures to get the key are caught here and logged, and
 * database failures arrive as the fallback value given to runOr.
 */
#include "auth/totp_enrolment.h"

#include "auth/staff_session.h"
#include "auth/totp.h"
#include "auth/totp_secret_cipher.h"
#include "core/record_reader.h"
#include "data/database_service.h"
#include "platform/log.h"

#include <QCoroFuture>

namespace tarvo::auth {

namespace {

const QString kEnableFailed = QStringLiteral("TOTP etkinleştirilirken hata oluştu: ");
const QString kDisableFailed = QStringLiteral("TOTP kapatılırken hata oluştu: ");
// Also labels failures met by enrolmentState, so this text in the log does not prove that a code
// was being checked.
const QString kVerifyFailed = QStringLiteral("TOTP doğrulanırken hata oluştu: ");

struct StoredTotp {
    bool found = false; // an active row with the id exists
    bool enabled = false;
    // As stored, sealed or in the clear; empty when the column holds no text.
    QString secret;
};

// nullopt after a database failure (logged).
QFuture<std::optional<StoredTotp>> readStoredTotp(data::DatabaseService& database, qint64 userId)
{
    return database.runOr<std::optional<StoredTotp>>(
        kVerifyFailed, std::nullopt, [userId](data::Sql& sql) -> std::optional<StoredTotp> {
            const auto row = sql.queryOne(
                QStringLiteral("SELECT totp_secret, totp_enabled FROM users WHERE id = ? AND is_active = 1"),
                { userId });
            // The query worked, so this is a filled optional with found false, which callers can
            // tell from the nullopt of a failed read.
            if (!row)
                return StoredTotp {};
            // A missing number compares unequal to 1, so NULL, 0 and 2 alike count as not enabled.
            return StoredTotp { true, core::readOptionalInt(*row, QStringLiteral("totp_enabled")) == 1,
                row->value(QStringLiteral("totp_secret")).toString() };
        });
}

} // namespace

TotpEnrolment::TotpEnrolment(
    data::DatabaseService& database, StaffSession& session, TotpSecretCipher& cipher, const platform::Clock& clock)
    : m_database(database)
    , m_session(session)
    , m_cipher(cipher)
    , m_clock(clock)
{
}

// The code is checked against the secret passed in, not the stored one, so nothing reaches the row
// before the user has shown that the authenticator holds the new secret.
QCoro::Task<bool> TotpEnrolment::enableTotp(QString secret, qint64 userId, QString code)
{
    auto checking = m_session.checkSessionForUser(userId);
    if (!co_await checking)
        co_return false;
    // The same trimmed text is checked and later sealed; sealing the raw text could store
    // something other than what the code confirmed.
    const QString trimmed = secret.trimmed();
    if (userId <= 0 || trimmed.isEmpty() || !verifyTotp(trimmed, code, m_clock))
        co_return false;
    // ensureKey creates a key if there is none. It comes before the UPDATE, so a failing store
    // leaves an earlier enrolment untouched.
    QByteArray key;
    try {
        auto keying = m_cipher.ensureKey();
        key = co_await keying;
    } catch (...) {
        platform::logCurrentException(kEnableFailed);
        co_return false;
    }
    const QString sealed = TotpSecretCipher::encrypt(key, trimmed);
    // The lambda holds its own copies of the values. An id without a row changes 0 rows, which
    // gives false.
    QFuture<bool> writing = m_database.runOr<bool>(kEnableFailed, false, [sealed, userId](data::Sql& sql) {
        return sql.execute(QStringLiteral("UPDATE users SET totp_secret = ?, totp_enabled = 1 WHERE id = ?"),
                   { sealed, userId })
            > 0;
    });
    co_return co_await writing;
}

// Needs no key, so an enrolment whose secret no longer opens can still be removed. One statement
// clears both columns, so they cannot end up half changed.
QCoro::Task<bool> TotpEnrolment::disableTotp(qint64 userId)
{
    auto checking = m_session.checkSessionForUser(userId);
    if (!co_await checking)
        co_return false;
    if (userId <= 0)
        co_return false;
    QFuture<bool> writing = m_database.runOr<bool>(kDisableFailed, false, [userId](data::Sql& sql) {
        return sql.execute(QStringLiteral("UPDATE users SET totp_secret = NULL, totp_enabled = 0 WHERE id = ?"),
                   { userId })
            > 0;
    });
    co_return co_await writing;
}

QCoro::Task<bool> TotpEnrolment::verifyUserTotp(qint64 userId, QString code)
{
    auto verifying = verify(userId, code, false);
    co_return co_await verifying;
}

QCoro::Task<bool> TotpEnrolment::verifyEnrolledUserTotp(qint64 userId, QString code)
{
    auto verifying = verify(userId, code, true);
    co_return co_await verifying;
}

// Shared by both public checks, which differ in one case. For a user with flag 0 and code
// "123456", requireEnrolment false gives true and requireEnrolment true gives false.
QCoro::Task<bool> TotpEnrolment::verify(qint64 userId, QString code, bool requireEnrolment)
{
    if (userId <= 0 || code.trimmed().isEmpty())
        co_return false;
    QFuture<std::optional<StoredTotp>> reading = readStoredTotp(m_database, userId);
    const std::optional<StoredTotp> stored = co_await reading;
    // Must stay ahead of the enabled test: a missing row also has enabled false and would
    // otherwise pass when requireEnrolment is false.
    if (!stored || !stored->found)
        co_return false;
    if (!stored->enabled)
        co_return !requireEnrolment;
    const QString storedSecret = stored->secret;
    // Flag 1 without a secret is refused, not treated as a user without two-factor authentication.
    if (storedSecret.isEmpty())
        co_return false;

    // A secret in the clear is resealed after the code has matched, so a wrong code changes
    // nothing in the row.
    if (!TotpSecretCipher::isEncrypted(storedSecret)) {
        if (!verifyTotp(storedSecret, code, m_clock))
            co_return false;
        try {
            auto resealing = resealLegacySecret(userId, storedSecret);
            co_await resealing;
        } catch (...) {
            platform::logCurrentException(kVerifyFailed);
            co_return false;
        }
        co_return true;
    }

    // readKey, not ensureKey: a newly made key could not open a secret sealed with an earlier one.
    std::optional<QByteArray> key;
    try {
        auto keying = m_cipher.readKey();
        key = co_await keying;
    } catch (...) {
        platform::logCurrentException(kVerifyFailed);
        co_return false;
    }
    if (!key)
        co_return false;
    const std::optional<QString> secret = TotpSecretCipher::decrypt(*key, storedSecret);
    co_return secret && verifyTotp(*secret, code, m_clock);
}

// Throws when the key cannot be had; a failed rewrite is only logged, the code was right either way.
// The old text in the WHERE clause keeps an enrolment made meanwhile from being overwritten.
QCoro::Task<> TotpEnrolment::resealLegacySecret(qint64 userId, QString plainSecret)
{
    auto keying = m_cipher.ensureKey();
    const QByteArray key = co_await keying;
    const QString sealed = TotpSecretCipher::encrypt(key, plainSecret);
    QFuture<bool> writing = m_database.runOr<bool>(QStringLiteral("TOTP anahtarı şifrelenirken hata oluştu: "), false,
        [userId, sealed, plainSecret](data::Sql& sql) {
            return sql.execute(QStringLiteral("UPDATE users SET totp_secret = ? WHERE id = ? AND totp_secret = ?"),
                       { sealed, userId, plainSecret })
                > 0;
        });
    // Awaited so the rewrite is over before verify answers. The result is dropped, since 0 changed
    // rows can simply mean that the secret was replaced meanwhile.
    co_await writing;
}

QCoro::Task<TotpEnrolmentState> TotpEnrolment::enrolmentState(qint64 userId)
{
    QFuture<std::optional<StoredTotp>> reading = readStoredTotp(m_database, userId);
    const std::optional<StoredTotp> stored = co_await reading;
    if (!stored)
        co_return TotpEnrolmentState::Unavailable;
    // Covers a missing or inactive row too, because its enabled keeps the default false.
    if (!stored->enabled)
        co_return TotpEnrolmentState::NotEnrolled;
    if (stored->secret.isEmpty())
        co_return TotpEnrolmentState::Unreadable;
    const QString storedSecret = stored->secret;
    if (!TotpSecretCipher::isEncrypted(storedSecret))
        co_return TotpEnrolmentState::Enrolled;
    std::optional<QByteArray> key;
    try {
        auto keying = m_cipher.readKey();
        key = co_await keying;
    } catch (...) {
        // A store that throws leaves the question open, hence Unavailable; a store that answers
        // without a usable key leads to Unreadable below.
        platform::logCurrentException(kVerifyFailed);
        co_return TotpEnrolmentState::Unavailable;
    }
    // The opened text is discarded; what counts is that the present key opens it.
    if (!key || !TotpSecretCipher::decrypt(*key, storedSecret))
        co_return TotpEnrolmentState::Unreadable;
    co_return TotpEnrolmentState::Enrolled;
}

} // namespace tarvo::auth
