/*
 * Checks that typed numbers are read after trimming and that unreadable text gives no value
 * instead of zero, so callers can tell a typed 0 from a mistake.
 */
#include "core/money_text.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tarvo::core;

TEST(WholeNumberText, ReadsTrimmedDecimalWholeNumbersOnly)
{
    // The last number is beyond the range of qint64, about 9.22e18, and is refused instead of
    // being cut to the limit. Both decimal marks are refused too, with no rounding of 2.5.
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        { "12", 12 },
        { "  7 ", 7 },
        { "-3", -3 },
        { "+4", 4 },
        { "007", 7 }, // never octal
        { "0", 0 },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "2.5", std::nullopt },
        { "2,5", std::nullopt },
        { "0x10", std::nullopt },
        { "12a", std::nullopt },
        { "99999999999999999999", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readWholeNumberText(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(DecimalText, ReadsEitherDecimalMarkAndRefusesTheUnreadable)
{
    // Comma and point both work, but only one may appear. 1e999 overflows a double and is refused
    // like inf and nan, so a result is a finite number.
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        { "12", 12.0 },
        { " 12,5 ", 12.5 },
        { "12.5", 12.5 },
        { "-3,25", -3.25 },
        { "0", 0.0 },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "1,2,3", std::nullopt },
        { "inf", std::nullopt },
        { "nan", std::nullopt },
        { "1e999", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(readDecimalText(QString::fromUtf8(c.text)), c.value) << c.text;
}
