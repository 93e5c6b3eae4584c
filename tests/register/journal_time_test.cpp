/*
 * Checks the text forms of journal times, which are compared as plain strings, so digit padding
 * and the exact shape of a bound decide which rows match.
 */
#include "register/journal_time.h"

#include <gtest/gtest.h>

using namespace tarvo::cashregister;

namespace {

TEST(JournalTime, TextsAndBounds)
{
    // Each part is zero-padded: 45 milliseconds become .045.
    EXPECT_EQ(journalTimeText(QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3, 45))), QStringLiteral("2026-03-05T09:07:03.045"));
    // The end is the next day's midnight, here across a year change.
    const auto [start, end] = dayBoundsText(QDate(2026, 12, 31));
    EXPECT_EQ(start, QStringLiteral("2026-12-31T00:00:00.000"));
    EXPECT_EQ(end, QStringLiteral("2027-01-01T00:00:00.000"));

    // Every form of the same instant sorts at or below the bound; the next millisecond above it.
    const QString bound = strictlyAfterBound(QStringLiteral("2026-03-10T18:00:00.500"));
    // As text, .5 sorts before .500 and .500000 after it, so the bound must reach at least .500000
    // yet stay below .501.
    for (const char* same : { "2026-03-10T18:00:00.500", "2026-03-10T18:00:00.500000", "2026-03-10T18:00:00.5" })
        EXPECT_LE(QString::fromLatin1(same), bound) << same;
    EXPECT_GT(QStringLiteral("2026-03-10T18:00:00.501"), bound);
    EXPECT_GT(QStringLiteral("2026-03-10T18:00:00.501000"), bound);
    // Without a fraction the whole second is covered; six digits, or a text without seconds, come
    // back unchanged.
    EXPECT_EQ(strictlyAfterBound(QStringLiteral("2026-03-10T18:00:00")), QStringLiteral("2026-03-10T18:00:00.999999"));
    EXPECT_EQ(strictlyAfterBound(QStringLiteral("2026-03-10T18:00:00.123456")), QStringLiteral("2026-03-10T18:00:00.123456"));
    EXPECT_EQ(strictlyAfterBound(QStringLiteral("2026-03-10 18:00")), QStringLiteral("2026-03-10 18:00"));
}

} // namespace
