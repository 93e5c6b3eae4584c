/*
 * Pins the rules for turning amounts into lira texts, rounding them to two decimals and reading
 * numbers from loosely typed variants. The table tests set a trace that names the failing row.
 * roundToKurus is held to the texts of formatLiraPlain on chosen values and then to a
 * print-and-reread reference on many random ones, so booking and display cannot drift apart.
 * Unreadable input is expected to give 0, with the try forms telling it from a real zero. The last
 * test changes the process-wide default locale and restores it.
 */
#include "core/money_text.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace tarvo::core;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The grouped text has the lira sign first, dots between thousands and a decimal comma; the plain
// text has the sign last, a decimal point and no grouping. A minus goes directly before the digits
// in both.
struct MoneyCase {
    double amount;
    const char* grouped;
    const char* plain;
};

} // namespace

TEST(MoneyText, FormatsGroupedAndPlainTexts)
{
    // The grouped form adds ",00" even where the number has no decimals, so 1e21 reads ₺1e+21,00
    // but 1e+21 ₺ in plain form. 73786976294838206464 is 2 to the power of 66, which a double
    // holds exactly, so all its digits can be expected.
    const MoneyCase cases[] = {
        { 12500.75, "₺12.500,75", "12500.75 ₺" },
        { 7654321.891, "₺7.654.321,89", "7654321.89 ₺" },
        { 7654321.5, "₺7.654.321,50", "7654321.50 ₺" },
        { 99.9, "₺99,90", "99.90 ₺" },
        { 0, "₺0,00", "0.00 ₺" },
        { 100, "₺100,00", "100.00 ₺" },
        { -5, "₺-5,00", "-5.00 ₺" },
        { -4321.5, "₺-4.321,50", "-4321.50 ₺" },
        // Rounded from the exact binary value, ties away from zero.
        { 999.995, "₺1.000,00", "1000.00 ₺" }, // stored slightly above
        { 2.675, "₺2,67", "2.67 ₺" }, // stored slightly below
        { 0.125, "₺0,13", "0.13 ₺" }, // exact tie
        { -0.125, "₺-0,13", "-0.13 ₺" },
        { 1.005, "₺1,00", "1.00 ₺" }, // stored slightly below
        // A negative amount keeps its sign even when it rounds to zero; -0.0 itself is not negative.
        { -0.001, "₺-0,00", "-0.00 ₺" },
        { -0.0, "₺0,00", "0.00 ₺" },
        // Grouping of 4 to 7 integer digits, positive and negative.
        { 1000, "₺1.000,00", "1000.00 ₺" },
        { 12345, "₺12.345,00", "12345.00 ₺" },
        { 123456, "₺123.456,00", "123456.00 ₺" },
        { 1234567, "₺1.234.567,00", "1234567.00 ₺" },
        { -1000, "₺-1.000,00", "-1000.00 ₺" },
        { -123456, "₺-123.456,00", "-123456.00 ₺" },
        { -1234567.5, "₺-1.234.567,50", "-1234567.50 ₺" },
        { 999, "₺999,00", "999.00 ₺" },
        // Large values print their exact digits below 1e21 and the shortest exponent form from there.
        { 73786976294838206464.0, "₺73.786.976.294.838.206.464,00", "73786976294838206464.00 ₺" },
        { 1e21, "₺1e+21,00", "1e+21 ₺" },
        { -1e21, "₺-1e+21,00", "-1e+21 ₺" },
        { kNaN, "₺NaN,00", "NaN ₺" },
        { kInfinity, "₺Infinity,00", "Infinity ₺" },
        { -kInfinity, "₺-Infinity,00", "-Infinity ₺" },
    };
    for (const MoneyCase& c : cases) {
        SCOPED_TRACE(QString::number(c.amount, 'g', 17).toStdString());
        EXPECT_EQ(formatLira(c.amount), QString::fromUtf8(c.grouped));
        EXPECT_EQ(formatLiraPlain(c.amount), QString::fromUtf8(c.plain));
    }
}

TEST(MoneyText, ZeroAmountTolerance)
{
    EXPECT_TRUE(isZeroAmount(0));
    // For negative amounts 0.009 still counts as zero and 0.0091 no longer does; for positive ones
    // these rows only place the limit between 0.005 and 0.01.
    EXPECT_TRUE(isZeroAmount(-0.009));
    EXPECT_TRUE(isZeroAmount(0.005));
    EXPECT_FALSE(isZeroAmount(0.01));
    EXPECT_FALSE(isZeroAmount(-0.0091));
    EXPECT_FALSE(isZeroAmount(kNaN));
}

// Rounding to kuruş gives the very number the money texts show, so what is shown is what is booked.
TEST(MoneyText, AmountsBecomeKurusAsTheTextsShowThem)
{
    struct Case {
        double amount;
        double kurus;
    };
    // 12.125 is an exact tie in binary and goes away from zero to 12.13, where rounding half to
    // even would give 12.12. 0.1 + 0.2 is stored slightly above 0.3 and must come back as the
    // plain 0.3.
    const Case cases[] = {
        { 12.125, 12.13 }, { 7.875, 7.88 }, { 11.875, 11.88 }, { 4.875, 4.88 }, { 0.125, 0.13 }, { 1.125, 1.13 },
        { -12.125, -12.13 }, { 8.4915, 8.49 }, { 31.7347, 31.73 }, { 84.915, 84.92 },
        // Stored slightly below or above the decimal tie: rounded from the stored value, like the text.
        { 2.675, 2.67 }, { 999.995, 1000.0 }, { 0.1 + 0.2, 0.3 }, { 8.49 * 10, 84.9 },
        { 0.004, 0.0 }, { -0.004, 0.0 }, { 0, 0 }, { 7654321.891, 7654321.89 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.amount, 'g', 17).toStdString());
        const double rounded = roundToKurus(c.amount);
        EXPECT_EQ(rounded, c.kurus); // the very double of the decimal, not merely near it
        // The texts stay as they are: a tiny negative amount still reads "-0.00 ₺", its money is 0.
        if (!(c.amount < 0 && rounded == 0)) {
            EXPECT_EQ(formatLiraPlain(rounded), formatLiraPlain(c.amount));
        }
        // -0.0 == 0.0 holds, so the comparison above cannot see a negative zero coming from
        // -0.004; the sign bit can.
        EXPECT_FALSE(std::signbit(rounded) && rounded == 0);
    }
    EXPECT_TRUE(std::isnan(roundToKurus(kNaN)));
    EXPECT_EQ(roundToKurus(kInfinity), kInfinity);

    // Whatever the way to the result, it is the double of the text the amount shows: checked against
    // that text over amounts of every size, on and next to half a kuruş, and on whole kuruş.
    std::mt19937_64 random(20261217);
    std::uniform_real_distribution<double> magnitude(-2, 16);
    std::uniform_int_distribution<qint64> cents(-99'999'999'999, 99'999'999'999);
    // The reference prints two decimals and reads them back. Small negative amounts print as
    // "-0.00" and read back as -0.0, which is turned into 0.0 to match the rule above.
    const auto byText = [](double amount) {
        const double rounded = QString::number(amount, 'f', 2).toDouble();
        return rounded == 0 ? 0.0 : rounded;
    };
    for (int i = 0; i < 200000; ++i) {
        const double sign = i % 2 ? -1 : 1;
        double amount = sign * std::pow(10.0, magnitude(random));
        // Only i % 4 == 0 keeps the power of ten. In the second branch i is even, so sign is 1 and
        // nextafter steps one double upwards from the half kuruş, which tests that the stored
        // value decides and not the tie beside it.
        if (i % 4 == 1)
            amount = (double(cents(random)) + 0.5) / 100; // a half kuruş, as near as a double gets
        else if (i % 4 == 2)
            amount = std::nextafter((double(cents(random)) + 0.5) / 100, sign * 1e300);
        else if (i % 4 == 3)
            amount = double(cents(random)) / 100;
        // Just below 1e15 neighbouring doubles are already 0.125 apart, too coarse to hold single
        // kuruş, so the larger draws are left out.
        if (std::fabs(amount) >= 1e15)
            continue;
        ASSERT_EQ(roundToKurus(amount), byText(amount)) << QString::number(amount, 'g', 17).toStdString();
    }

    EXPECT_TRUE(sameKurus(12.125, 12.13));
    EXPECT_TRUE(sameKurus(8.4915, 8.49));
    EXPECT_FALSE(sameKurus(19.0, 20.0));
    EXPECT_FALSE(sameKurus(12.13, 12.14));
}

TEST(MoneyText, ParseIntLoose)
{
    struct Case {
        const char* label;
        QVariant value;
        qint64 expected;
    };
    // The whole text has to be one integer after trimming; nothing is cut off or clamped. So 3.7
    // and "12abc" give 0 and not 3 or 12, and one past the largest qint64 gives 0 as well. 5.0
    // passes because its text is 5. Only the 0x prefix changes the base: "017" stays 17 instead of
    // becoming octal 15.
    const Case cases[] = {
        { "int 7", QVariant(7), 7 },
        { "qint64 beyond 32 bits", QVariant(qint64(9'000'000'000'000'000'000)), 9'000'000'000'000'000'000 },
        { "uint", QVariant(4'000'000'000u), 4'000'000'000 },
        { "text 42", QVariant(QStringLiteral("42")), 42 },
        { "text -3", QVariant(QStringLiteral("-3")), -3 },
        { "text +8", QVariant(QStringLiteral("+8")), 8 },
        { "blanks around", QVariant(QStringLiteral(" 42 ")), 42 },
        { "hex", QVariant(QStringLiteral("0x1F")), 31 },
        { "upper-case hex", QVariant(QStringLiteral("0X1f")), 31 },
        { "negative hex", QVariant(QStringLiteral("-0x1F")), -31 },
        { "leading zero is decimal", QVariant(QStringLiteral("017")), 17 },
        { "bytes", QVariant(QByteArray("12")), 12 },
        { "largest", QVariant(QStringLiteral("9223372036854775807")), std::numeric_limits<qint64>::max() },
        { "smallest", QVariant(QStringLiteral("-9223372036854775808")), std::numeric_limits<qint64>::min() },
        { "double with integer text", QVariant(5.0), 5 },
        { "double 3.7", QVariant(3.7), 0 },
        { "text 12.5", QVariant(QStringLiteral("12.5")), 0 },
        { "text abc", QVariant(QStringLiteral("abc")), 0 },
        { "digits then junk", QVariant(QStringLiteral("12abc")), 0 },
        { "blank inside", QVariant(QStringLiteral("1 2")), 0 },
        { "sign alone", QVariant(QStringLiteral("-")), 0 },
        { "0x alone", QVariant(QStringLiteral("0x")), 0 },
        { "thousands separator", QVariant(QStringLiteral("1,000")), 0 },
        { "overflow", QVariant(QStringLiteral("9223372036854775808")), 0 },
        { "hex overflow", QVariant(QStringLiteral("0x10000000000000000")), 0 },
        { "unsigned beyond qint64", QVariant(std::numeric_limits<quint64>::max()), 0 },
        { "non-ASCII digits", QVariant(QString::fromUtf8("١٢")), 0 },
        { "bool true", QVariant(true), 0 },
        { "null", QVariant::fromValue(nullptr), 0 },
        { "invalid", QVariant(), 0 },
        { "empty text", QVariant(QString()), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseIntLoose(c.value), c.expected);
    }
    // A result of 0 from parseIntLoose may be a real zero or a failure; the try form keeps them
    // apart with an empty optional.
    EXPECT_FALSE(tryParseIntLoose(QVariant(QStringLiteral("abc"))).has_value());
    EXPECT_EQ(tryParseIntLoose(QVariant(QStringLiteral("0"))), 0);
}

TEST(MoneyText, ParseDoubleLoose)
{
    struct Case {
        const char* label;
        QVariant value;
        double expected;
    };
    // Out-of-range text is not a failure here, unlike with integers: 1e400 becomes infinity and
    // 1e-400 becomes 0. A comma is not taken as a decimal mark, so "12,5" gives 0 and not 12.5 or
    // 125. "Infinity" is read in this spelling, while "inf" is refused.
    const Case cases[] = {
        { "int 7", QVariant(7), 7.0 },
        { "qint64", QVariant(qint64(1) << 40), double(qint64(1) << 40) },
        { "double", QVariant(2.5), 2.5 },
        { "text 12.5", QVariant(QStringLiteral("12.5")), 12.5 },
        { "exponent", QVariant(QStringLiteral("1e3")), 1000.0 },
        { "signed exponent", QVariant(QStringLiteral("-2.5E-2")), -0.025 },
        { "blanks around", QVariant(QStringLiteral("  -3.25 ")), -3.25 },
        { "leading point", QVariant(QStringLiteral(".5")), 0.5 },
        { "trailing point", QVariant(QStringLiteral("5.")), 5.0 },
        { "plus sign", QVariant(QStringLiteral("+4")), 4.0 },
        { "leading zeros", QVariant(QStringLiteral("007.5")), 7.5 },
        { "Infinity", QVariant(QStringLiteral("Infinity")), kInfinity },
        { "+Infinity", QVariant(QStringLiteral("+Infinity")), kInfinity },
        { "-Infinity", QVariant(QStringLiteral("-Infinity")), -kInfinity },
        { "overflow", QVariant(QStringLiteral("1e400")), kInfinity },
        { "negative overflow", QVariant(QStringLiteral("-1e400")), -kInfinity },
        { "underflow", QVariant(QStringLiteral("1e-400")), 0.0 },
        { "comma decimal", QVariant(QStringLiteral("12,5")), 0 },
        { "thousands separator", QVariant(QStringLiteral("1,000")), 0 },
        { "abc", QVariant(QStringLiteral("abc")), 0 },
        { "lower-case inf", QVariant(QStringLiteral("inf")), 0 },
        { "lower-case nan", QVariant(QStringLiteral("nan")), 0 },
        { "hex float", QVariant(QStringLiteral("0x1p3")), 0 },
        { "exponent without digits", QVariant(QStringLiteral("1e")), 0 },
        { "point alone", QVariant(QStringLiteral(".")), 0 },
        { "two points", QVariant(QStringLiteral("1.2.3")), 0 },
        { "bool true", QVariant(true), 0 },
        { "null", QVariant::fromValue(nullptr), 0 },
        { "invalid", QVariant(), 0 },
        { "empty text", QVariant(QString()), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseDoubleLoose(c.value), c.expected);
    }
    EXPECT_TRUE(std::isnan(parseDoubleLoose(QVariant(QStringLiteral("NaN")))));
    EXPECT_TRUE(std::isnan(parseDoubleLoose(QVariant(QStringLiteral(" -NaN")))));
    EXPECT_FALSE(tryParseDoubleLoose(QVariant(QStringLiteral("12,5"))).has_value());
}

TEST(MoneyText, ParsersIgnoreTheProcessLocale)
{
    const QLocale saved;
    // Turkish uses a decimal comma, so a parser that followed the default locale would accept
    // "12,5" and fail below.
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(parseDoubleLoose(QVariant(QStringLiteral("12.5"))), 12.5);
    EXPECT_EQ(parseDoubleLoose(QVariant(QStringLiteral("12,5"))), 0);
    EXPECT_EQ(formatLira(1234.5), QString::fromUtf8("₺1.234,50"));
    EXPECT_EQ(formatLiraPlain(1234.5), QString::fromUtf8("1234.50 ₺"));
    // The default locale belongs to the whole process, so leaving it changed would affect later
    // tests. The checks use EXPECT, so a failing one still reaches this line.
    QLocale::setDefault(saved);
}
