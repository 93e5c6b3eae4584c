/*
 * Checks the one-time password functions against fixed test values and edge cases: code
 * calculation, verification, Base32, secret generation, the enrolment URI and the enabled flag.
 * One 20-byte key is used in two forms, raw for totpCode and as Base32 text for verifyTotp, so an
 * expected code never depends on the decoder being tested. verifyTotp takes its time as Unix
 * milliseconds or from a clock, while totpCode takes the number of the 30-second step.
 */
#include "auth/totp.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

using namespace tarvo::auth;
using tarvo::platform::ManualClock;

namespace {

const QByteArray kRfcKey = QByteArrayLiteral("12345678901234567890");
// Must stay the Base32 form of kRfcKey, because tests compute codes from the key and verify them
// against this text.
const QString kRfcSecret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");

QDateTime at(qint64 unixSeconds) { return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC); }

} // namespace

TEST(Totp, ReproducesTheHotpTestValues)
{
    const char* expected[] = { "755224", "287082", "359152", "969429", "338314", "254676", "287922", "162583",
        "399871", "520489" };
    for (int counter = 0; counter < 10; ++counter)
        EXPECT_EQ(totpCode(kRfcKey, counter), QLatin1String(expected[counter])) << counter;
}

TEST(Totp, ReproducesTheTimeBasedTestValues)
{
    const struct {
        // Needs 64 bits: the last case, 20000000000, does not fit in 32.
        qint64 time;
        const char* code; // the last six digits of the eight-digit values
    } cases[] = { { 59, "287082" }, { 1111111109, "081804" }, { 1111111111, "050471" }, { 1234567890, "005924" },
        { 2000000000, "279037" }, { 20000000000, "353130" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Integer division gives the step: 59 / 30 is 1, the counter that yields 287082 in the
        // test above. 1111111109 and 1111111111 lie two seconds apart but in steps 37037036 and
        // 37037037, so their codes differ.
        EXPECT_EQ(totpCode(kRfcKey, c.time / 30), QLatin1String(c.code));
        EXPECT_TRUE(verifyTotp(kRfcSecret, QLatin1String(c.code), c.time * 1000));
    }
}

TEST(Totp, AcceptsOneStepEitherSideOnly)
{
    ManualClock clock(at(1234567890));
    // The division is exact, 41152263, so the clock starts on the first millisecond of this step.
    const qint64 step = 1234567890 / 30;
    const struct {
        int offset;
        bool accepted;
    } cases[] = { { -2, false }, { -1, true }, { 0, true }, { 1, true }, { 2, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(verifyTotp(kRfcSecret, totpCode(kRfcKey, step + c.offset), clock), c.accepted);
    }
    // The first and last millisecond of the step see the same window.
    const QString previous = totpCode(kRfcKey, step - 1);
    clock.set(QDateTime::fromMSecsSinceEpoch(step * 30000, Qt::UTC));
    EXPECT_TRUE(verifyTotp(kRfcSecret, previous, clock));
    clock.set(QDateTime::fromMSecsSinceEpoch(step * 30000 + 29999, Qt::UTC));
    EXPECT_TRUE(verifyTotp(kRfcSecret, previous, clock));
    // One millisecond more begins step + 1. The previous code is then two steps old and falls out
    // of the window.
    clock.advanceMsecs(1);
    EXPECT_FALSE(verifyTotp(kRfcSecret, previous, clock));
}

TEST(Totp, CodeMustBeSixDigitsApartFromBlanks)
{
    // The cases run at 59000 ms, which is step 1, where 287082 is the right code. The seven-digit
    // case begins with that code, so comparing only the first six characters would wrongly accept
    // it.
    const struct {
        const char* what;
        QString code;
        bool accepted;
    } cases[] = {
        { "six digits", QStringLiteral("287082"), true },
        { "three, blank, three", QStringLiteral("287 082"), true },
        { "blanks around and a tab", QStringLiteral(" 287\t082 "), true },
        { "five digits", QStringLiteral("28708"), false },
        { "seven digits", QStringLiteral("2870820"), false },
        { "a letter among six", QStringLiteral("28708a"), false },
        { "a dash", QStringLiteral("287-082"), false },
        { "full-width digits", QStringLiteral("２８７０８２"), false },
        { "empty", QString(), false },
    };
    // QChar::isDigit is also true for full-width digits, so the check behind these results has to
    // be limited to ASCII 0 to 9.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verifyTotp(kRfcSecret, c.code, 59000), c.accepted);
    }
}

TEST(Totp, Base32FollowsRfc4648WithoutPadding)
{
    // Five bits make one character. "f" is 01100110: 01100 is 12, M, and the remaining 110 is
    // filled with zeros to 11000, which is 24, Y.
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = { { "", "" }, { "f", "MY" }, { "fo", "MZXQ" }, { "foo", "MZXW6" }, { "foob", "MZXW6YQ" },
        { "fooba", "MZXW6YTB" }, { "foobar", "MZXW6YTBOI" }, { "12345678901234567890", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(encodeBase32(QByteArray(c.bytes)), QLatin1String(c.text));
        EXPECT_EQ(decodeBase32(QLatin1String(c.text)), QByteArray(c.bytes));
    }
}

TEST(Totp, DecodingIgnoresCaseBlanksPaddingAndDashes)
{
    for (const QString& text : { kRfcSecret.toLower(), QStringLiteral("GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ"),
             QStringLiteral("GEZDG-NBVGY-3TQOJ-QGEZD-GNBVG-Y3TQO-JQ======") }) {
        SCOPED_TRACE(qPrintable(text));
        EXPECT_EQ(decodeBase32(text), kRfcKey);
        EXPECT_TRUE(verifyTotp(text, QStringLiteral("287082"), 59000));
    }
    // 0, 1 and 8 are not in the Base32 alphabet, so nothing here contributes a bit and the result
    // is empty.
    EXPECT_TRUE(decodeBase32(QStringLiteral("018 !?=")).isEmpty());
    // The code is the one an empty key gives for step 1, so a match alone must not be enough when
    // the secret decodes to nothing.
    EXPECT_FALSE(verifyTotp(QStringLiteral("018 !?="), totpCode(QByteArray(), 1), 59000));
}

TEST(Totp, GeneratedSecretsAreFreshTwentyByteBase32)
{
    const QString first = generateTotpSecret();
    const QString second = generateTotpSecret();
    EXPECT_NE(first, second);
    for (const QString& secret : { first, second }) {
        // 20 bytes are 160 bits, exactly 32 characters of five bits, so no padding would arise.
        EXPECT_EQ(secret.size(), 32);
        EXPECT_FALSE(secret.contains(QLatin1Char('=')));
        EXPECT_EQ(encodeBase32(decodeBase32(secret)), secret);
        EXPECT_EQ(decodeBase32(secret).size(), 20);
    }
}

TEST(Totp, EnrolmentUriEscapesLabelAndValues)
{
    EXPECT_EQ(buildOtpAuthUri(QStringLiteral("admin"), kRfcSecret),
        QStringLiteral("otpauth://totp/Tarvo%3Aadmin?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=Tarvo"
                       "&algorithm=SHA1&digits=6&period=30"));
    // Escaping works on UTF-8 bytes: ş becomes %C5%9F, and a blank becomes %20 rather than a plus
    // sign.
    EXPECT_TRUE(buildOtpAuthUri(QStringLiteral("Ayşe Kaya&1"), kRfcSecret)
                    .startsWith(QLatin1String("otpauth://totp/Tarvo%3AAy%C5%9Fe%20Kaya%261?secret=")));
    // QUrl::toPercentEncoding escapes !*'() unless told to exclude them, so these need explicit
    // treatment to stay as they are.
    EXPECT_TRUE(buildOtpAuthUri(QStringLiteral("a-_.!~*'()b"), kRfcSecret)
                    .startsWith(QLatin1String("otpauth://totp/Tarvo%3Aa-_.!~*'()b?")));
}

TEST(Totp, EnabledNeedsFlagOneAndASecret)
{
    const struct {
        const char* what;
        QVariant flag;
        QVariant secret;
        bool enabled;
    } cases[] = {
        { "flag 1 and secret", qint64(1), kRfcSecret, true },
        { "flag 1, empty secret", qint64(1), QString(), false },
        { "flag 1, no secret", qint64(1), QVariant(), false },
        { "flag 0 with secret", qint64(0), kRfcSecret, false },
        { "flag 2 with secret", qint64(2), kRfcSecret, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Flag 2 must count as off, so the flag is compared with 1 and not merely tested for being
        // nonzero.
        EXPECT_EQ(isTotpEnabled({ { QStringLiteral("totp_enabled"), c.flag }, { QStringLiteral("totp_secret"), c.secret } }),
            c.enabled);
    }
}
