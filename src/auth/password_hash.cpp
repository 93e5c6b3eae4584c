#include "auth/password_hash.h"

#include "auth/secure_random.h"

#include <QList>

#include <crypt.h>
#include <sodium.h>

#include <cstring>
#include <memory>

namespace tarvo::auth {

namespace {

constexpr int kBcryptCost = 10;
constexpr int kSaltBytes = 16;

// Keeps the UTF-8 copy of a password out of freed memory.
class WipedBytes {
public:
    explicit WipedBytes(const QString& text)
        : m_bytes(text.toUtf8())
    {
    }
    ~WipedBytes()
    {
        if (!m_bytes.isEmpty())
            sodium_memzero(m_bytes.data(), size_t(m_bytes.size()));
    }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;

    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// bcrypt ends the password at the first NUL byte and after 72 bytes; both would let a different
// password verify, so such passwords are refused instead.
void checkHashable(const QByteArray& utf8)
{
    if (utf8.size() > kMaxPasswordBytes)
        throw PasswordError(QStringLiteral("Şifre en fazla %1 bayt olabilir.").arg(kMaxPasswordBytes));
    if (utf8.contains('\0'))
        throw PasswordError(QStringLiteral("Şifre geçersiz bir karakter içeriyor."));
}

QByteArray bcrypt(const QByteArray& password, const QByteArray& setting)
{
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof(crypt_data));
    const char* result = crypt_rn(password.constData(), setting.constData(), data.get(), int(sizeof(crypt_data)));
    QByteArray hash;
    if (result && result[0] != '*')
        hash = QByteArray(result);
    sodium_memzero(data.get(), sizeof(crypt_data));
    if (hash.isEmpty())
        throw PasswordError(QStringLiteral("Şifre özeti hesaplanamadı."));
    return hash;
}

qsizetype characterCount(const QString& text) { return text.toUcs4().size(); }

} // namespace

PasswordError::PasswordError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString hashPassword(const QString& plain)
{
    if (plain.isEmpty())
        throw PasswordError(QStringLiteral("Şifre boş olamaz."));
    const WipedBytes password(plain);
    checkHashable(password.bytes());

    const QByteArray random = secureRandomBytes(kSaltBytes);
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$2a$", kBcryptCost, random.constData(), int(random.size()), setting, int(sizeof setting)))
        throw PasswordError(QStringLiteral("Şifre tuzu üretilemedi."));
    return QString::fromLatin1(bcrypt(password.bytes(), QByteArray(setting)));
}

bool isBcryptHash(const QString& text)
{
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    return text.size() >= 7 && text.startsWith(QLatin1String("$2")) && QStringView(u"aby").contains(text[2])
        && text[3] == QLatin1Char('$') && isDigit(text[4]) && isDigit(text[5]) && text[6] == QLatin1Char('$');
}

bool verifyPasswordHash(const QString& password, const QString& storedHash)
{
    if (password.isEmpty() || storedHash.isEmpty() || !isBcryptHash(storedHash))
        return false;
    const WipedBytes typed(password);
    checkHashable(typed.bytes());
    const QByteArray stored = storedHash.toUtf8();
    const QByteArray computed = bcrypt(typed.bytes(), stored);
    return computed.size() == stored.size()
        && sodium_memcmp(computed.constData(), stored.constData(), size_t(stored.size())) == 0;
}

bool isAllowedNewPassword(const QString& typed, const std::optional<QString>& initialPassword)
{
    if (characterCount(typed) < kMinPasswordLength)
        return false;
    return !(initialPassword && typed == *initialPassword);
}

std::optional<QString> newPasswordFieldError(const QString& typed, const std::optional<QString>& initialPassword)
{
    const QString trimmed = typed.trimmed();
    if (characterCount(trimmed) < kMinPasswordLength)
        return QStringLiteral("En az 6 karakter");
    if (initialPassword && trimmed == *initialPassword)
        return QStringLiteral("Varsayılan şifre kullanılamaz");
    return std::nullopt;
}

} // namespace tarvo::auth
