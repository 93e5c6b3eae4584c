/*
 * Runs the same null, empty, blank and padded texts through helpers that turn text into a
 * QVariant, and checks where each one draws the line between NULL and a stored text. stored()
 * makes the results comparable, with the bars showing which blanks were kept.
 */
#include "core/null_text.h"

#include <gtest/gtest.h>

using namespace tarvo::core;

namespace {

// What a bound value stores: NULL, or the text between bars.
QString stored(const QVariant& value)
{
    // A valid variant can still hold a null QString, which counts as NULL too; an empty but
    // non-null text gives || instead.
    if (!value.isValid() || value.toString().isNull())
        return QStringLiteral("NULL");
    return QLatin1Char('|') + value.toString() + QLatin1Char('|');
}

} // namespace

TEST(NullText, EachHelperKeepsItsOwnNullRule)
{
    struct Case {
        QString text;
        const char* ifEmpty;
        const char* ifNull;
        const char* trimmedIfNull;
        const char* trimmedIfEmpty;
        const char* trimmedIfNone;
    };
    // The row of three blanks separates the rules: untrimmed it is kept, trimmed it becomes empty,
    // and only trimmedNullIfEmpty then makes it NULL.
    const Case cases[] = {
        { QString(), "NULL", "NULL", "NULL", "NULL", "||" },
        { QStringLiteral(""), "NULL", "||", "||", "NULL", "||" },
        { QStringLiteral("   "), "|   |", "|   |", "||", "NULL", "||" },
        { QStringLiteral(" Ayşe "), "| Ayşe |", "| Ayşe |", "|Ayşe|", "|Ayşe|", "|Ayşe|" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.isNull() ? "null text" : c.text.toStdString());
        EXPECT_EQ(stored(nullIfEmpty(c.text)), QString::fromUtf8(c.ifEmpty));
        EXPECT_EQ(stored(nullIfNull(c.text)), QString::fromUtf8(c.ifNull));
        EXPECT_EQ(stored(trimmedNullIfNull(c.text)), QString::fromUtf8(c.trimmedIfNull));
        EXPECT_EQ(stored(trimmedNullIfEmpty(c.text)), QString::fromUtf8(c.trimmedIfEmpty));
        EXPECT_EQ(stored(trimmedNullIfEmpty(std::optional<QString>(c.text))), QString::fromUtf8(c.trimmedIfEmpty));
        // A given text, even a null one, is stored: only none is NULL.
        EXPECT_EQ(stored(trimmedNullIfNone(std::optional<QString>(c.text))), QString::fromUtf8(c.trimmedIfNone));
    }
    EXPECT_EQ(stored(trimmedNullIfEmpty(std::nullopt)), QStringLiteral("NULL"));
    EXPECT_EQ(stored(trimmedNullIfNone(std::nullopt)), QStringLiteral("NULL"));
}
