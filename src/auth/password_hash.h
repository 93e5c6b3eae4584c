#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace tarvo::auth {

// A password that cannot be hashed (empty, too long for bcrypt, a NUL character) or a stored hash
// that bcrypt refuses. The message is Turkish and names no part of the password.
class PasswordError : public std::runtime_error {
public:
    explicit PasswordError(const QString& message);
};

// bcrypt reads at most this many bytes and silently ignores the rest.
inline constexpr qsizetype kMaxPasswordBytes = 72;
inline constexpr qsizetype kMinPasswordLength = 6;

// A fresh bcrypt hash (version 2a, cost 10, 16 random salt bytes) of the UTF-8 bytes of the text
// exactly as typed. Throws PasswordError.
QString hashPassword(const QString& plain);

// True when the text starts like a bcrypt hash: "$2a$", "$2b$" or "$2y$" and a two-digit cost.
bool isBcryptHash(const QString& text);

// False when either text is empty or the stored text is not a bcrypt hash, so a password kept as plain
// text never verifies. Throws PasswordError for a password bcrypt cannot take or a malformed hash.
bool verifyPasswordHash(const QString& password, const QString& storedHash);

// The rule for a new password as the operations apply it, on the text as typed: at least six
// characters and not the installation's initial password (when that is known).
bool isAllowedNewPassword(const QString& typed, const std::optional<QString>& initialPassword);

// The same rule for a form field, on the trimmed text: the message to show, or nullopt when it passes.
std::optional<QString> newPasswordFieldError(const QString& typed, const std::optional<QString>& initialPassword);

} // namespace tarvo::auth
