/*
 * Checks Turkish case conversion and the text forms of dates and times against literal values. The
 * date tests fix what the writers produce, then which texts the parser accepts, and last which
 * near misses it refuses. Writer and parser meet in one check, where a written time has to read
 * back unchanged.
 */
#include "core/date_time_text.h"
#include "support/utf8.h"
#include "core/turkish_text.h"

#include <gtest/gtest.h>

using namespace tarvo::core;

TEST(TurkishText, LowerAndUpperRoundTrip)
{
    struct Case {
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        { "İSTANBUL", "istanbul" },
        { "IRMAK", "ırmak" },
        { "IŞIK", "ışık" },
        { "ÇİĞDEM ÖZÜ", "çiğdem özü" },
        { "KIRMIZI ŞAPKA 42", "kırmızı şapka 42" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upper);
        EXPECT_EQ(turkishLower(u(c.upper)), u(c.lower));
        EXPECT_EQ(turkishUpper(u(c.lower)), u(c.upper));
        EXPECT_EQ(turkishUpper(turkishLower(u(c.upper))), u(c.upper));
    }
    // Qt alone would leave a combining dot behind.
    EXPECT_EQ(turkishLower(u("İ")).size(), 1);
    EXPECT_FALSE(turkishLower(u("İSTANBUL")).contains(QChar(0x0307)));
}

TEST(TurkishText, FoldForCompareKeepsLength)
{
    // Both capitals become a dotted i, but a small ı stays as it is. Turkish lower case would give
    // "iı ı" here.
    EXPECT_EQ(foldForCompare(u("İI ı")), u("ii ı"));
    const QString mixed = u("İÇECEK Işık ÜRÜN 𐐀x");
    const QString folded = foldForCompare(mixed);
    // Equal length keeps a position in the folded text valid in the original. 𐐀 takes two UTF-16
    // units in a QString, and so does its small form.
    EXPECT_EQ(folded.size(), mixed.size());
    EXPECT_EQ(folded, u("içecek işık ürün 𐐨x"));
    // Text and its folded form compare equal whatever the case of "I" and "İ".
    EXPECT_EQ(foldForCompare(u("Içecek")), foldForCompare(u("İÇECEK")));
}

TEST(DateTimeText, WritesStoredAndShownForms)
{
    const QDateTime time(QDate(2026, 3, 5), QTime(9, 7, 3, 45), Qt::LocalTime);
    // QTime holds milliseconds, so 45 ms is padded to 045 and followed by three zeros to fill six
    // digits.
    EXPECT_EQ(isoLocalText(time), u("2026-03-05T09:07:03.045000"));
    EXPECT_EQ(displayDateTime(time), u("05/03/2026 09:07"));
    EXPECT_EQ(dayKey(time.date()), u("2026-03-05"));
    EXPECT_EQ(fileStamp(time.date()), u("20260305"));
    EXPECT_EQ(fileStampWithTime(time), u("20260305_090703"));

    // A UTC time is written as the local time it is.
    EXPECT_EQ(isoLocalText(time.toUTC()), isoLocalText(time));

    const auto [start, end] = dayRange(QDate(2026, 3, 5));
    EXPECT_EQ(start, QDateTime(QDate(2026, 3, 5), QTime(0, 0), Qt::LocalTime));
    // The end is the first moment of the next day, so a time belongs to the day when it is at or
    // after start and before end.
    EXPECT_EQ(end, QDateTime(QDate(2026, 3, 6), QTime(0, 0), Qt::LocalTime));
    EXPECT_EQ(start.timeSpec(), Qt::LocalTime);
}

TEST(DateTimeText, ParsesAcceptedForms)
{
    const QDate day(2026, 12, 15);
    struct Case {
        const char* text;
        QDateTime expected;
    };
    // Extra fraction digits are cut, not rounded: .999999 gives 999 ms. Texts with an offset are
    // expected in UTC: 01:30 at +0300 is 22:30 on the day before.
    const Case cases[] = {
        // A stored created_at text: six fraction digits, kept to the millisecond.
        { "2026-12-15T14:30:05.123456", QDateTime(day, QTime(14, 30, 5, 123), Qt::LocalTime) },
        { "2026-12-15", QDateTime(day, QTime(0, 0), Qt::LocalTime) },
        { "2026-12-15 14:30", QDateTime(day, QTime(14, 30), Qt::LocalTime) },
        { "2026-12-15T14:30:05", QDateTime(day, QTime(14, 30, 5), Qt::LocalTime) },
        { "2026-12-15T14:30:05.5", QDateTime(day, QTime(14, 30, 5, 500), Qt::LocalTime) },
        { "2026-12-15T14:30:05.999999", QDateTime(day, QTime(14, 30, 5, 999), Qt::LocalTime) },
        { "2026-12-15T14:30:05Z", QDateTime(day, QTime(14, 30, 5), Qt::UTC) },
        { "2026-12-15T14:30:05.250Z", QDateTime(day, QTime(14, 30, 5, 250), Qt::UTC) },
        { "2026-12-15T14:30:05+03:00", QDateTime(day, QTime(11, 30, 5), Qt::UTC) },
        { "2026-12-15T01:30+0300", QDateTime(QDate(2026, 12, 14), QTime(22, 30), Qt::UTC) },
        { "2026-12-15T14:30-05", QDateTime(day, QTime(19, 30), Qt::UTC) },
        { "2024-02-29", QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::LocalTime) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> parsed = tryParseDateTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.expected);
        // QDateTime compares moments, so without this check a UTC result could pass for a local
        // one.
        EXPECT_EQ(parsed->timeSpec(), c.expected.timeSpec());
    }

    // What isoLocalText writes reads back as the same time.
    const QDateTime written(day, QTime(23, 59, 59, 7), Qt::LocalTime);
    EXPECT_EQ(tryParseDateTime(isoLocalText(written)), written);
}

TEST(DateTimeText, RefusesOtherForms)
{
    // These cover fields out of range (hour 24, 29 February in a common year), unfinished parts,
    // stray blanks or tails, offsets that are too large, and a zone without a time.
    const char* refused[] = {
        "",
        "15.12.2026",
        "15.12.2026 14:30",
        "2026-13-01",
        "2026-02-30",
        "2025-02-29",
        "2026-12-15T24:00",
        "2026-12-15T14:60",
        "2026-12-15T14:30:61",
        "2026-12-15T14",
        "2026-12-15T",
        "2026-12-15  14:30",
        "2026-12-15T14:30:05.",
        "2026-12-15T14:30:05.123456 ",
        " 2026-12-15",
        "2026-12-15x",
        "2026-12-15T14:30:05Zjunk",
        "2026-12-15T14:30+3",
        "2026-12-15T14:30+24:00",
        "2026-12-15T14:30+03:60",
        "2026-12-15Z",
        "2026-1-5",
        "20261215",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(tryParseDateTime(QString::fromLatin1(text)).has_value());
    }
}
