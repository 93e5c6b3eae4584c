/*
 * Creates base32 secrets and checks typed one-time codes against them. A check cleans the typed
 * code, decodes the secret into the HMAC key and compares the code with those computed for three
 * neighbouring time steps. No state is kept between calls, so the result depends only on the
 * secret, the code and the time passed in.
 */
#include "auth/totp.h"

#include "auth/secure_random.h"
#include "core/record_reader.h"
#include "platform/clock.h"

#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QtEndian>

#include <sodium.h>

namespace tarvo::auth {

namespace {

constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

// Gives 0 to 31, with '2' as 26 and '7' as 31, or -1 for other characters. Lower-case letters also
// give -1, which is why decodeBase32 upper-cases first.
int base32Value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'2' && u <= u'7')
        return 26 + (u - u'2');
    return -1;
}

// C++ division rounds towards zero, which would put times just before the epoch into step 0. Here
// -1 divided by 30000 gives -1.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

QString uriComponent(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()")));
}

} // namespace

QString generateTotpSecret() { return encodeBase32(secureRandomBytes(kTotpSecretBytes)); }

QString encodeBase32(const QByteArray& bytes)
{
    QString out;
    out.reserve((bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        // Bits already written simply shift out at the top; at most 12 are pending. The byte 0x66
        // gives 01100, an M, and the remaining 110 is padded to 11000, a Y.
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.append(QLatin1Char(kBase32Alphabet[(buffer >> bits) & 0x1f]));
        }
    }
    if (bits > 0)
        out.append(QLatin1Char(kBase32Alphabet[(buffer << (5 - bits)) & 0x1f]));
    return out;
}

QByteArray decodeBase32(const QString& text)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text.toUpper()) {
        const int value = base32Value(c);
        if (value < 0)
            continue;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            // For "MY" ten bits have arrived: the upper eight give 0x66 and the last two are never
            // written.
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    return out;
}

QString totpCode(const QByteArray& key, qint64 counter)
{
    char message[8];
    qToBigEndian(quint64(counter), message);
    const QByteArray mac
        = QMessageAuthenticationCode::hash(QByteArray(message, 8), key, QCryptographicHash::Sha1);
    // The low four bits give 0 to 15, so the four bytes read end at index 18 at most, within the
    // 20 bytes of a SHA-1 MAC.
    const int offset = quint8(mac.at(mac.size() - 1)) & 0x0f;
    // Clearing the top bit keeps the number within 31 bits; the quint8 casts prevent sign
    // extension.
    const quint32 number = (quint32(quint8(mac.at(offset)) & 0x7f) << 24) | (quint32(quint8(mac.at(offset + 1))) << 16)
        | (quint32(quint8(mac.at(offset + 2))) << 8) | quint32(quint8(mac.at(offset + 3)));
    return QStringLiteral("%1").arg(number % 1000000, kTotpDigits, 10, QLatin1Char('0'));
}

std::optional<QString> cleanTotpCode(const QString& code)
{
    QString cleaned;
    for (const QChar c : code) {
        if (!c.isSpace())
            cleaned.append(c);
    }
    if (cleaned.size() != kTotpDigits)
        return std::nullopt;
    // The explicit range keeps out digits of other scripts, which QChar::isDigit would accept.
    for (const QChar c : cleaned) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return cleaned;
}

bool verifyTotp(const QString& secret, const QString& code, qint64 unixMsecs)
{
    const std::optional<QString> cleaned = cleanTotpCode(code);
    if (!cleaned)
        return false;
    const QByteArray key = decodeBase32(secret);
    // An HMAC can be computed with an empty key too, so a secret without base32 characters must be
    // rejected here.
    if (key.isEmpty())
        return false;
    const QByteArray typed = cleaned->toLatin1();
    // At 59000 ms the step is 1, so the codes of steps 0, 1 and 2 match.
    const qint64 step = floorDiv(unixMsecs, qint64(kTotpPeriodSeconds) * 1000);
    bool matched = false;
    // Every step is computed and compared in constant time, so timing tells nothing about the code.
    for (qint64 j = -1; j <= 1; ++j) {
        const QByteArray expected = totpCode(key, step + j).toLatin1();
        matched |= sodium_memcmp(expected.constData(), typed.constData(), size_t(kTotpDigits)) == 0;
    }
    return matched;
}

bool verifyTotp(const QString& secret, const QString& code, const platform::Clock& clock)
{
    return verifyTotp(secret, code, clock.nowMsecsSinceEpoch());
}

QString buildOtpAuthUri(const QString& userName, const QString& secret)
{
    const QString issuer = QStringLiteral("Tarvo");
    // The digits and period are written out as text here and must be changed together with
    // kTotpDigits and kTotpPeriodSeconds.
    return QStringLiteral("otpauth://totp/") + uriComponent(issuer + QLatin1Char(':') + userName)
        + QStringLiteral("?secret=") + uriComponent(secret) + QStringLiteral("&issuer=") + uriComponent(issuer)
        + QStringLiteral("&algorithm=SHA1&digits=6&period=30");
}

bool isTotpEnabled(const QVariantMap& user)
{
    return core::readOptionalInt(user, QStringLiteral("totp_enabled")) == 1
        && !user.value(QStringLiteral("totp_secret")).toString().isEmpty();
}

} // namespace tarvo::auth
