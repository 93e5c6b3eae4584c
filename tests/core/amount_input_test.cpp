#include "core/amount_input.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tarvo::core;

namespace {

struct AmountCase {
    const char16_t* typed;
    const char16_t* fieldKeeps;
    std::optional<double> parsed; // of the typed text
};

TEST(AmountInput, FieldKeepsAmountsAndParsingReadsThem)
{
    const AmountCase cases[] = {
        { u"12,5", u"12,5", 12.5 },
        { u"", u"", std::nullopt },
        { u" 1 2 ", u"", 12 },
        { u"12,345", u"12,34", 12.345 },
        { u".5", u".5", 0.5 },
        { u"0", u"0", 0 },
        { u"1.2.3", u"1.2", std::nullopt },
        { u"-5", u"", -5 },
        { u"12a", u"12", std::nullopt },
        { u"1e3", u"1", std::nullopt },
        { u"NaN", u"", std::nullopt },
        { u"Infinity", u"", std::nullopt },
        { u".", u".", std::nullopt },
        { u"١٢", u"", std::nullopt }, // digits of another script are not amounts
    };
    for (const AmountCase& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        EXPECT_EQ(clipAmountInput(typed), QString::fromUtf16(c.fieldKeeps)) << typed.toStdString();
        EXPECT_EQ(parseAmountInput(typed), c.parsed) << typed.toStdString();
    }
    EXPECT_EQ(parseAmountInput(clipAmountInput(QStringLiteral("12,345"))), 12.34);
}

} // namespace
