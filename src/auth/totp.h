#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::auth {

// Time-based one-time codes (RFC 6238 over RFC 4226): HMAC-SHA-1, 6 digits, 30-second steps from the
// Unix epoch; the current step and one on each side are accepted. Used codes are not remembered.
inline constexpr int kTotpDigits = 6;
inline constexpr int kTotpPeriodSeconds = 30;
inline constexpr int kTotpSecretBytes = 20;

// 20 secure random bytes as base32 (32 characters).
QString generateTotpSecret();

// RFC 4648 base32 without "=" padding; a last group of fewer than 5 bits is padded with zero bits.
QString encodeBase32(const QByteArray& bytes);
// Upper-cases, drops every character outside A-Z and 2-7 (padding, blanks, dashes), then decodes;
// leftover bits are dropped.
QByteArray decodeBase32(const QString& text);

// The 6-digit HOTP code of the key for the counter.
QString totpCode(const QByteArray& key, qint64 counter);

// The code without its whitespace when the rest is exactly six ASCII digits, else nullopt.
std::optional<QString> cleanTotpCode(const QString& code);

// True when the code matches the secret's code of the step of unixMsecs or of a step beside it.
bool verifyTotp(const QString& secret, const QString& code, qint64 unixMsecs);
bool verifyTotp(const QString& secret, const QString& code, const platform::Clock& clock);

// otpauth://totp/Tarvo%3A<user>?secret=...&issuer=Tarvo&algorithm=SHA1&digits=6&period=30, the label
// and every value percent-encoded as a URI component.
QString buildOtpAuthUri(const QString& userName, const QString& secret);

// The record's totp_enabled is 1 and its totp_secret a non-empty text. Says nothing about whether the
// stored secret can still be read; TotpEnrolment::enrolmentState does.
bool isTotpEnabled(const QVariantMap& user);

} // namespace tarvo::auth
