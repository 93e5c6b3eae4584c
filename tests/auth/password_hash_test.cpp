/*
 * Checks the password functions on their own, with no database or window: hashing, verifying and
 * the rule for new passwords. Verification has three results to keep apart: true, false for a
 * wrong password or stored text that is not a bcrypt hash, and PasswordError for input that cannot
 * be processed faithfully.
 */
#include "auth/password_hash.h"

#include <crypt.h>

#include <gtest/gtest.h>

using namespace tarvo::auth;

namespace {

// With no random bytes passed in, libxcrypt draws the salt itself, so the hash differs on each
// run. Both calls return storage owned by the library, and fromLatin1 copies the result before it
// can be overwritten.
QString shaCryptOf(const char* password)
{
    const char* setting = crypt_gensalt("$6$", 0, nullptr, 0);
    return QString::fromLatin1(crypt(password, setting));
}

} // namespace

TEST(PasswordHash, EachHashHasAFreshSaltAndVerifies)
{
    const QString password = QStringLiteral("Gizli şifre 1");
    const QString first = hashPassword(password);
    const QString second = hashPassword(password);

    EXPECT_NE(first, second);
    for (const QString& hash : { first, second }) {
        EXPECT_TRUE(hash.startsWith(QLatin1String("$2a$10$"))) << qPrintable(hash);
        // Seven characters of prefix, 22 of salt and 31 of digest make 60.
        EXPECT_EQ(hash.size(), 60);
        EXPECT_TRUE(isBcryptHash(hash));
        EXPECT_TRUE(verifyPasswordHash(password, hash));
        EXPECT_FALSE(verifyPasswordHash(QStringLiteral("Gizli şifre 2"), hash));
        EXPECT_FALSE(verifyPasswordHash(QStringLiteral("gizli şifre 1"), hash));
    }
}

TEST(PasswordHash, BlanksArePartOfThePassword)
{
    const QString hash = hashPassword(QStringLiteral("  iki boşluk  "));
    EXPECT_TRUE(verifyPasswordHash(QStringLiteral("  iki boşluk  "), hash));
    EXPECT_FALSE(verifyPasswordHash(QStringLiteral("iki boşluk"), hash));
}

// Hashes made elsewhere (another program, an older backup): every bcrypt version and any cost.
TEST(PasswordHash, ForeignBcryptVersionsVerify)
{
    // The three hashes differ only in the version letter; for this plain ASCII password the
    // versions agree. Cost 05 rather than the 10 of hashPassword shows that the cost is read from
    // the hash.
    for (const char* hash : { "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
             "$2b$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW",
             "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW" }) {
        SCOPED_TRACE(hash);
        EXPECT_TRUE(verifyPasswordHash(QStringLiteral("U*U"), QString::fromLatin1(hash)));
        EXPECT_FALSE(verifyPasswordHash(QStringLiteral("U*V"), QString::fromLatin1(hash)));
    }
}

TEST(PasswordHash, StoredTextThatIsNotABcryptHashNeverVerifies)
{
    const struct {
        const char* what;
        QString password;
        // The SHA-512 crypt hash really belongs to "abc", and so does the plain text, so only the
        // check of the format can refuse them. None of these cases may throw.
        QString stored;
    } cases[] = {
        { "plain text equal to the password", QStringLiteral("abc"), QStringLiteral("abc") },
        { "another crypt scheme libxcrypt would accept", QStringLiteral("abc"), shaCryptOf("abc") },
        { "upper-case version", QStringLiteral("U*U"),
            QStringLiteral("$2A$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW") },
        { "one-digit cost", QStringLiteral("U*U"),
            QStringLiteral("$2a$5$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW") },
        { "empty stored text", QStringLiteral("abc"), QString() },
        { "empty password", QString(), QStringLiteral("$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(verifyPasswordHash(c.password, c.stored));
    }
}

TEST(PasswordHash, MalformedBcryptHashIsAnError)
{
    // The prefix is a valid bcrypt one, but four characters follow where 53 belong, so this counts
    // as damaged data and not as a wrong password.
    EXPECT_THROW(verifyPasswordHash(QStringLiteral("abc"), QStringLiteral("$2a$10$kisa")), PasswordError);
}

TEST(PasswordHash, RefusesWhatBcryptWouldTruncate)
{
    const QString ascii72(72, QLatin1Char('a'));
    // The limit of 72 applies to UTF-8 bytes; a check on the 37 characters would let this through.
    const QString twoByte37 = QString(37, QChar(0x015F)); // "ş": 37 characters, 74 bytes
    const QString withNul = QStringLiteral("abc") + QChar(0) + QStringLiteral("def");
    const struct {
        const char* what;
        QString password;
        const char* message; // a fragment of the error text
    } cases[] = {
        { "empty", QString(), "Şifre boş olamaz." },
        { "73 bytes", ascii72 + QLatin1Char('a'), "72" },
        { "74 bytes in 37 characters", twoByte37, "72" },
        { "NUL character", withNul, "geçersiz" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            hashPassword(c.password);
            // Reached only when hashPassword did not throw, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const PasswordError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(c.message))) << error.what();
        }
    }
    // Exactly 72 bytes is still allowed; the limit is inclusive.
    EXPECT_TRUE(verifyPasswordHash(ascii72, hashPassword(ascii72)));

    // Without the refusal bcrypt would accept these against the hash of their first part.
    const QString hash72 = hashPassword(ascii72);
    EXPECT_THROW(verifyPasswordHash(ascii72 + QStringLiteral("baska"), hash72), PasswordError);
    EXPECT_THROW(verifyPasswordHash(withNul, hashPassword(QStringLiteral("abc"))), PasswordError);
}

TEST(NewPasswordRule, OperationsTakeTheTextAsTypedFieldsTrimIt)
{
    const std::optional<QString> initial = QStringLiteral("Kurulum-2026!");
    const struct {
        const char* what;
        QString typed;
        // Judged on the text as typed: "  abc  " has seven characters and passes, while the field
        // trims it to three and reports an error. Length counts code points: "ab" with two emoji
        // is four, although QString::size() gives 6.
        bool allowed;
        std::optional<QString> fieldError;
    } cases[] = {
        { "six characters", QStringLiteral("abcdef"), true, std::nullopt },
        { "five characters", QStringLiteral("abcde"), false, QStringLiteral("En az 6 karakter") },
        { "three letters between blanks", QStringLiteral("  abc  "), true, QStringLiteral("En az 6 karakter") },
        { "four characters outside the basic plane", QStringLiteral("ab\U0001F600\U0001F600"), false,
            QStringLiteral("En az 6 karakter") },
        { "the initial password", QStringLiteral("Kurulum-2026!"), false,
            QStringLiteral("Varsayılan şifre kullanılamaz") },
        { "the initial password between blanks", QStringLiteral(" Kurulum-2026! "), true,
            QStringLiteral("Varsayılan şifre kullanılamaz") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isAllowedNewPassword(c.typed, initial), c.allowed);
        EXPECT_EQ(newPasswordFieldError(c.typed, initial), c.fieldError);
    }
    // Without a configured initial password there is nothing to forbid, and the length alone
    // decides.
    EXPECT_TRUE(isAllowedNewPassword(QStringLiteral("Kurulum-2026!"), std::nullopt));
}
