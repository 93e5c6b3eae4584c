#include "auth/staff_session.h"

#include "auth/permissions.h"
#include "auth/secure_random.h"
#include "core/ordered_json.h"
#include "core/record_reader.h"
#include "data/database_service.h"
#include "data/secure_store.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <sodium.h>

namespace tarvo::auth {

namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kMinKeyTextLength = 32;

bool sameText(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return x.size() == y.size() && sodium_memcmp(x.constData(), y.constData(), size_t(x.size())) == 0;
}

} // namespace

QString permissionsDigest(const QVariantMap& user)
{
    const QVariant value = user.value(QStringLiteral("permissions"));
    QByteArray bytes;
    if (!value.isValid() || value.isNull())
        bytes = QByteArrayLiteral("{}");
    else if (value.typeId() == QMetaType::QString)
        bytes = value.toString().toUtf8();
    else
        bytes = core::OrderedJson::fromVariant(value).toCompactJson();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

StaffSession::StaffSession(data::SecureStore& secureStore, data::DatabaseService& database)
    : m_secureStore(secureStore)
    , m_database(database)
{
}

QCoro::Task<QString> StaffSession::staffSessionKey()
{
    const QString name = QString::fromLatin1(data::SecureNames::kStaffSessionHmac);
    auto reading = m_secureStore.secureRead(name);
    const std::optional<QString> stored = co_await reading;
    if (stored && stored->size() >= kMinKeyTextLength)
        co_return *stored;
    const QString key = QString::fromLatin1(secureRandomBytes(kKeyBytes).toBase64());
    auto writing = m_secureStore.secureWrite(name, key);
    co_await writing;
    co_return key;
}

QString StaffSession::signatureWith(const QString& key, std::optional<qint64> userId, const QString& role,
    const QString& digest)
{
    const QString message
        = QString::number(userId.value_or(0)) + QLatin1Char('|') + role + QLatin1Char('|') + digest;
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<QString> StaffSession::computeStaffSessionSignature()
{
    // The fields as they are now, not as they may be once the key has been read.
    const std::optional<qint64> userId = m_userId;
    const QString role = m_role;
    const QString digest = m_digest;
    auto reading = staffSessionKey();
    const QString key = co_await reading;
    co_return signatureWith(key, userId, role, digest);
}

QCoro::Task<> StaffSession::startStaffSession(QVariantMap user)
{
    const quint64 generation = ++m_generation;
    m_userId = core::readOptionalInt(user, QStringLiteral("id"));
    m_role = user.value(QStringLiteral("role")).toString();
    m_digest = permissionsDigest(user);
    m_signature.clear();
    auto signing = computeStaffSessionSignature();
    const QString signature = co_await signing;
    if (generation == m_generation)
        m_signature = signature;
}

void StaffSession::clearStaffSession()
{
    ++m_generation;
    m_userId.reset();
    m_role.clear();
    m_digest.clear();
    m_signature.clear();
}

bool StaffSession::isActive() const { return m_userId.has_value() && !m_signature.isEmpty(); }

std::optional<qint64> StaffSession::sessionUserId() const
{
    return isActive() ? m_userId : std::nullopt;
}

bool StaffSession::isStaffSessionValidFor(const QVariantMap& user) const
{
    if (!isActive())
        return false;
    return core::readOptionalInt(user, QStringLiteral("id")) == m_userId
        && user.value(QStringLiteral("role")).toString() == m_role && permissionsDigest(user) == m_digest;
}

bool StaffSession::isPrivilegedSession() const
{
    return isActive() && (m_role == QLatin1String("ADMIN") || m_role == QLatin1String("DEVELOPER"));
}

QCoro::Task<bool> StaffSession::verifyStaffSessionSignature()
{
    if (!isActive())
        co_return false;
    const quint64 generation = m_generation;
    const QString stored = m_signature;
    auto signing = computeStaffSessionSignature();
    const QString fresh = co_await signing;
    co_return unchanged(generation) && sameText(fresh, stored);
}

QCoro::Task<bool> StaffSession::verifiedOrLogged()
{
    try {
        auto verifying = verifyStaffSessionSignature();
        co_return co_await verifying;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Personel oturumu doğrulanırken hata oluştu: "));
    }
    co_return false;
}

QCoro::Task<bool> StaffSession::checkSessionForUser(qint64 userId)
{
    if (!isActive() || (userId != *m_userId && !isPrivilegedSession()))
        co_return false;
    const quint64 generation = m_generation;
    auto verifying = verifiedOrLogged();
    if (!co_await verifying)
        co_return false;
    co_return unchanged(generation);
}

QCoro::Task<bool> StaffSession::checkSessionRight(QString module, QString key)
{
    if (!isActive())
        co_return false;
    const quint64 generation = m_generation;
    const qint64 userId = *m_userId;
    auto verifying = verifiedOrLogged();
    if (!co_await verifying)
        co_return false;
    QFuture<std::optional<QVariantMap>> reading = m_database.runOr<std::optional<QVariantMap>>(
        QStringLiteral("Oturum kullanıcısı okunurken hata oluştu: "), std::nullopt, [userId](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ? AND is_active = 1"), { userId });
        });
    const std::optional<QVariantMap> row = co_await reading;
    co_return row && unchanged(generation) && isStaffSessionValidFor(*row) && userHasPermission(*row, module, key);
}

} // namespace tarvo::auth
