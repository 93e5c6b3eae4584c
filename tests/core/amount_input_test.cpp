/*
 * Checks how typed money text becomes a number, a refusal with a message, or a clipped field text.
 * The reader takes a finished text and refuses one with two possible meanings, while the clipper
 * handles a text still being typed and so must let such a text stand. Between them sits the choice
 * of message, where a screen's own wording gives way to the explanation of an ambiguous amount.
 * The cases are tables of typed text and expected outcome, with the typed text printed on failure.
 */
#include "core/amount_input.h"
#include "core/money_text.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tarvo::core;

namespace {

const QString kUnreadableHint = QStringLiteral(" tutar olarak okunamadı. Örneğin 1.250,00 ya da 12,5 yazın.");

QString unreadableMessage(const char* text) { return QLatin1Char('"') + QString::fromUtf8(text) + QLatin1Char('"') + kUnreadableHint; }

// With both marks present, the last one is the decimal mark: "1.250,00" and "1,250.00" are both
// 1250. A mark that repeats separates groups. A lone dot before three digits is decimal when the
// part before it cannot be a group, as in "1250.000" with its four digits.
TEST(AmountText, ReadsWhatATurkishUserMeans)
{
    const struct {
        const char* typed;
        double value;
    } cases[] = {
        { "1.250,00", 1250 },
        { "1250,00", 1250 },
        { "1250.00", 1250 },
        { "12,5", 12.5 },
        { "12.5", 12.5 },
        { " 1.250,5 ", 1250.5 },
        { "1.250.000", 1250000 },
        { "1.250.000,75", 1250000.75 },
        { "1,250.00", 1250 },
        { "1,250,000", 1250000 },
        { "1 250,00", 1250 },
        { "1\u00a0250", 1250 }, // a no-break space between the groups, as copied from a document
        { "1,250", 1.25 }, // "," is the decimal mark
        { "0.125", 0.125 }, // no group of thousands starts with 0
        { "1250.000", 1250 },
        { ".5", 0.5 },
        { "12,", 12 },
        { "1.250,", 1250 },
        { "0", 0 },
        { "-3,25", -3.25 },
        { "+7", 7 },
        { "12,345", 12.345 },
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        const AmountTextReading reading = readAmountText(typed);
        EXPECT_EQ(reading.value, c.value) << c.typed;
        EXPECT_TRUE(reading.refusal.isEmpty()) << c.typed << " " << reading.refusal.toStdString();
        // Every screen reads through the same reader, whichever name it calls.
        EXPECT_EQ(parseAmountInput(typed), c.value) << c.typed;
        EXPECT_EQ(readDecimalText(typed), c.value) << c.typed;
    }
}

// "1.250" could be 1250 or 1.25, so it is refused with both spellings offered. Broken grouping
// gets the general message: "12.50.000" has a group of two digits. Messages quote the trimmed
// text, as the padded " 1.250 " shows.
TEST(AmountText, RefusesWhatItCannotReadForSureWithAMessage)
{
    const QString ambiguous = QStringLiteral(
        "\"1.250\" binlik mi ondalık mı belli değil: binlik ise \"1.250,00\", ondalık ise \"1,250\" yazın.");
    const struct {
        const char* typed;
        QString message;
    } cases[] = {
        { "1.250", ambiguous },
        { " 1.250 ", ambiguous },
        { "12.500", QStringLiteral("\"12.500\" binlik mi ondalık mı belli değil: binlik ise \"12.500,00\", ondalık ise "
                                   "\"12,500\" yazın.") },
        { "", QStringLiteral("Tutar girin.") },
        { "   ", QStringLiteral("Tutar girin.") },
        { "1.25.0", unreadableMessage("1.25.0") },
        { "1.2.3", unreadableMessage("1.2.3") },
        { "1,2,3", unreadableMessage("1,2,3") },
        { "12.50.000", unreadableMessage("12.50.000") },
        { "0.250.000", unreadableMessage("0.250.000") },
        { "1.250,00,5", unreadableMessage("1.250,00,5") },
        { "1,250.000,5", unreadableMessage("1,250.000,5") },
        { "1 2", unreadableMessage("1 2") },
        { "1 250.000,5", unreadableMessage("1 250.000,5") },
        { "12a", unreadableMessage("12a") },
        { "abc", unreadableMessage("abc") },
        { "₺12", unreadableMessage("₺12") },
        { "1e3", unreadableMessage("1e3") },
        { "NaN", unreadableMessage("NaN") },
        { "inf", unreadableMessage("inf") },
        { "Infinity", unreadableMessage("Infinity") },
        { ".", unreadableMessage(".") },
        { "-", unreadableMessage("-") },
        { "--5", unreadableMessage("--5") },
        { "١٢", unreadableMessage("١٢") }, // digits of another script are not amounts
        { "1e999", unreadableMessage("1e999") },
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        const AmountTextReading reading = readAmountText(typed);
        EXPECT_EQ(reading.value, std::nullopt) << c.typed;
        EXPECT_EQ(reading.refusal, c.message) << c.typed;
        EXPECT_EQ(readDecimalText(typed), std::nullopt) << c.typed;
    }
    // 400 nines are well-formed digits but exceed the range of a double, so the reader must refuse
    // them with a message instead of returning infinity.
    const QString huge = QString(400, QLatin1Char('9'));
    EXPECT_EQ(readAmountText(huge).value, std::nullopt);
    EXPECT_FALSE(readAmountText(huge).refusal.isEmpty());
}

// The ambiguity message wins over the screen's own. Otherwise the screen's message is used, and if
// it is empty, the reader's refusal. Blank text with no screen message yields nothing, so an
// untouched field shows no error.
TEST(AmountText, AScreenNamesBothWaysOfAnAmbiguousTextAndKeepsItsOwnMessageOtherwise)
{
    const QString own = QStringLiteral("Geçerli fiyat girin");
    const QString ambiguous = QStringLiteral(
        "\"1.250\" binlik mi ondalık mı belli değil: binlik ise \"1.250,00\", ondalık ise \"1,250\" yazın.");
    const struct {
        const char* typed;
        QString screenMessage;
        QString said;
    } cases[] = {
        { "1.250", own, ambiguous },
        { "1.250", QString(), ambiguous },
        { "abc", own, own },
        { "abc", QString(), unreadableMessage("abc") },
        { "", own, own },
        { "  ", QString(), QString() },
        { "0", own, own }, // read, but not a figure the screen takes
        { "1.250,00", QString(), QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(amountRefusalOr(QString::fromUtf8(c.typed), c.screenMessage), c.said) << c.typed;
    EXPECT_TRUE(readAmountText(QStringLiteral("1.250")).ambiguous);
    EXPECT_FALSE(readAmountText(QStringLiteral("1.2.3")).ambiguous);
}

// Decimals are cut to two once the mark is surely decimal: "1.250,005" loses its 5, while "12,345"
// stays because it could grow into "12,345.00". "0,125" is cut since no group starts with 0.
// Clipping stops at the first character that does not fit, so "12a" keeps "12" and "-5" keeps
// nothing, although the reader accepts a minus.
TEST(AmountInput, FieldKeepsTheAmountAsTypedAndCutsOnlySureExtraDecimals)
{
    const struct {
        const char* typed;
        const char* fieldKeeps;
    } cases[] = {
        { "1.250,00", "1.250,00" },
        { "1.250.000,5", "1.250.000,5" },
        { "1.250", "1.250" }, // still being typed: it may become 1.250,00
        { "1,250.00", "1,250.00" },
        { "1 250,00", "1 250,00" },
        { "12,5", "12,5" },
        { "12,345", "12,345" }, // a lone "," may still be followed by groups
        { "1.250,005", "1.250,00" },
        { "1.250,00,", "1.250,00" },
        { "1250.005", "1250.00" },
        { "0,125", "0,12" },
        { ",555", ",55" },
        { "", "" },
        { "12a", "12" },
        { "1e3", "1" },
        { "-5", "" },
        { "NaN", "" },
        { "١٢", "" },
    };
    for (const auto& c : cases) {
        const QString kept = clipAmountInput(QString::fromUtf8(c.typed));
        EXPECT_EQ(kept, QString::fromUtf8(c.fieldKeeps)) << c.typed;
    }
}

// For "1.250,00" the field passes through "1.250". Cutting that to "1.25" would spoil the keys
// that follow.
TEST(AmountInput, TypingAnAmountKeyByKeyKeepsEveryKey)
{
    // The field clips each edit as it is made; a thousands dot must survive the keys after it.
    for (const char* amount : { "1.250,00", "1.250.000", "1250,75", "12.5" }) {
        const QString typed = QString::fromUtf8(amount);
        QString field;
        for (QChar key : typed)
            field = clipAmountInput(field + key);
        EXPECT_EQ(field, typed) << amount;
    }
    QString field;
    for (QChar key : QStringLiteral("1.250,00"))
        field = clipAmountInput(field + key);
    // The text built key by key is also readable at the end: the comma settles what the dot meant,
    // giving 1250.
    EXPECT_EQ(parseAmountInput(field), 1250);
}

} // namespace
