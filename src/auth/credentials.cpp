#include "auth/credentials.h"

#include "auth/password_hash.h"
#include "auth/secure_random.h"
#include "data/database_service.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace tarvo::auth {

namespace {

const QString kVerifyFailed = QStringLiteral("Kullanıcı doğrulanırken hata oluştu: ");

// A hash nobody knows the password of, verified when there is no stored hash to check.
const QString& decoyHash()
{
    static const QString hash = hashPassword(QString::fromLatin1(secureRandomBytes(18).toBase64()));
    return hash;
}

bool passwordMatches(const QString& password, const QString& stored)
{
    try {
        if (!isBcryptHash(stored)) {
            verifyPasswordHash(password, decoyHash());
            return false;
        }
        return verifyPasswordHash(password, stored);
    } catch (...) {
        platform::logCurrentException(kVerifyFailed);
        return false;
    }
}

} // namespace

QString loginTypeValue(LoginType type)
{
    return type == LoginType::Admin ? QStringLiteral("ADMIN") : QStringLiteral("USER");
}

QString loginTypeLabel(LoginType type)
{
    return type == LoginType::Admin ? QStringLiteral("Yönetici") : QStringLiteral("Personel");
}

QStringList loginTypeRoles(LoginType type)
{
    if (type == LoginType::Admin)
        return { QStringLiteral("ADMIN") };
    return { QStringLiteral("USER"), QStringLiteral("BRANCH_MANAGER") };
}

QCoro::Task<std::optional<QVariantMap>> verifyCredentials(
    data::DatabaseService& database, QString userName, QString password, LoginType type)
{
    const QString name = userName.trimmed();
    if (name.isEmpty() || password.isEmpty())
        co_return std::nullopt;
    const QStringList roles = loginTypeRoles(type);
    QFuture<std::optional<QVariantMap>> reading = database.runOr<std::optional<QVariantMap>>(
        kVerifyFailed, std::nullopt, [name, roles](data::Sql& sql) {
            QVariantList args { name };
            QStringList marks;
            for (const QString& role : roles) {
                args.append(role);
                marks.append(QStringLiteral("?"));
            }
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE username = ? AND role IN (")
                    + marks.join(QStringLiteral(", ")) + QStringLiteral(") AND is_active = 1 LIMIT 1"),
                args);
        });
    const std::optional<QVariantMap> row = co_await reading;
    const QString stored = row ? row->value(QStringLiteral("password")).toString() : QString();
    QFuture<bool> checking = QtConcurrent::run([password, stored] { return passwordMatches(password, stored); });
    const bool matches = co_await checking;
    if (!row || !matches)
        co_return std::nullopt;
    co_return row;
}

} // namespace tarvo::auth
