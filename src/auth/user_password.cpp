/*
 * Replaces stored passwords with bcrypt hashes, for one user or for the rows still in plain text.
 * The service checks the session, then the new-password rule, and only then hands over to
 * writePasswordHash, which does the hashing and the UPDATE in one job on the database worker. The
 * two writers differ in must_change_password: a chosen password clears it, a migrated one sets it.
 */
#include "auth/user_password.h"

#include "auth/password_hash.h"
#include "auth/staff_session.h"
#include "data/database_service.h"
#include "platform/log.h"

#include <QCoroFuture>

namespace tarvo::auth {

namespace {

const QString kPasswordUpdateFailed = QStringLiteral("Şifre güncellenirken hata oluştu: ");

} // namespace

QFuture<bool> writePasswordHash(data::DatabaseService& database, qint64 userId, QString newPassword)
{
    return database.runOr<bool>(kPasswordUpdateFailed, false, [userId, newPassword](data::Sql& sql) {
        // An id without a row changes 0 rows, so the result is false without an error.
        return sql.execute(QStringLiteral("UPDATE users SET password = ?, must_change_password = 0 WHERE id = ?"),
                   { hashPassword(newPassword), userId })
            > 0;
    });
}

QFuture<int> migratePlainPasswords(data::DatabaseService& database)
{
    // The caller ignores the count; a failure is not logged, the next start tries again.
    return database
        .run([](data::Sql& sql) {
            int converted = 0;
            const QList<QVariantMap> rows = sql.query(QStringLiteral("SELECT * FROM users"));
            for (const QVariantMap& row : rows) {
                const QString password = row.value(QStringLiteral("password")).toString();
                // Hashing a hash again would lock the user out, as the typed password would no
                // longer match; skipping hashes also lets a second run leave converted rows alone.
                if (password.isEmpty() || isBcryptHash(password))
                    continue;
                sql.execute(QStringLiteral("UPDATE users SET password = ?, must_change_password = 1 WHERE id = ?"),
                    { hashPassword(password), row.value(QStringLiteral("id")) });
                ++converted;
            }
            return converted;
        })
        .onFailed([] { return 0; });
}

UserPasswordService::UserPasswordService(
    data::DatabaseService& database, StaffSession& session, InitialPasswordSource initialPassword)
    : m_database(database)
    , m_session(session)
    , m_initialPassword(std::move(initialPassword))
{
}

QCoro::Task<bool> UserPasswordService::setUserPassword(qint64 userId, QString newPassword)
{
    auto checking = m_session.checkSessionForUser(userId);
    if (!co_await checking)
        co_return false;
    std::optional<QString> initial;
    try {
        // An empty function leaves `initial` unset, which tells the rule that the installation has
        // no initial password.
        if (m_initialPassword)
            initial = m_initialPassword();
    } catch (...) {
        // Without knowing the initial password the rule cannot be kept, so nothing changes.
        platform::logCurrentException(kPasswordUpdateFailed);
        co_return false;
    }
    if (userId <= 0 || !isAllowedNewPassword(newPassword, initial))
        co_return false;
    QFuture<bool> writing = writePasswordHash(m_database, userId, newPassword);
    co_return co_await writing;
}

} // namespace tarvo::auth
