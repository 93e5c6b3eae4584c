/*
 * Checks the date arithmetic and the display texts behind the dashboard. A period and a moment
 * give a range, dayRangeIso turns the range into the text bounds used for comparison, and
 * buildTrendSeries spreads database rows over the days of that range. The remaining tests pin down
 * derived figures, such as growth and shares, together with the Turkish text shown for each, above
 * all where a divisor is zero or a stored value cannot be read. The last one fixes the widths at
 * which the layout changes.
 */
#include "reports/dashboard_period.h"
#include "reports/report_period.h"
#include "reports/ui/dashboard_screen.h"

#include "dashboard_time_zone.h"

#include <gtest/gtest.h>

namespace tarvo::reports {
namespace {

using DashPeriod = DashboardPeriod;

// The default of 11:30 lies well inside the day, so a range that kept the time of now instead of
// moving to the day's edges would show up.
QDateTime dashboardAt(int year, int month, int day, int hour = 11, int minute = 30)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

class DashboardPeriodTest : public ::testing::Test {
protected:
    // Lives as long as the fixture object of each test, so it is in place before a body builds its
    // first QDateTime; those built from a date and a time alone are in local time.
    test::IstanbulTimeZone zone;
};

TEST_F(DashboardPeriodTest, PresetsStartOnTheirFirstDayAndAllEndTonight)
{
    struct Case {
        DashPeriod period;
        QDateTime now;
        const char* label;
        const char* start;
        const char* end;
    };
    // The current day counts as one of the days in a preset. Seven days ending on 14 December
    // therefore start on the 8th, six days back, and thirty start on 15 November, twenty-nine days
    // back.
    const Case cases[] = {
        { DashPeriod::today, dashboardAt(2026, 12, 14), "Bugün", "2026-12-14T00:00:00.000", "2026-12-14T23:59:59.999" },
        { DashPeriod::threeDay, dashboardAt(2026, 12, 14), "3 Gün", "2026-12-12T00:00:00.000", "2026-12-14T23:59:59.999" },
        { DashPeriod::week, dashboardAt(2026, 12, 14), "7 Gün", "2026-12-08T00:00:00.000", "2026-12-14T23:59:59.999" },
        { DashPeriod::month, dashboardAt(2026, 12, 14), "30 Gün", "2026-11-15T00:00:00.000", "2026-12-14T23:59:59.999" },
        // 364 days before the first of the month, not a calendar year back.
        { DashPeriod::year, dashboardAt(2026, 12, 14), "Yıllık", "2025-12-02T00:00:00.000", "2026-12-14T23:59:59.999" },
        { DashPeriod::year, dashboardAt(2027, 3, 1, 0, 0), "Yıllık", "2026-03-02T00:00:00.000", "2027-03-01T23:59:59.999" },
        // Just before midnight the window is still today's.
        { DashPeriod::today, dashboardAt(2026, 12, 14, 23, 59), "Bugün", "2026-12-14T00:00:00.000", "2026-12-14T23:59:59.999" },
    };
    for (const Case& c : cases) {
        const DashboardRange range = dashboardPeriodRange(c.period, c.now);
        // Compared as text down to the millisecond: the start is at .000 and the end at .999.
        const auto [start, end] = dayRangeIso(range.start, range.end);
        EXPECT_EQ(start, QString::fromLatin1(c.start)) << c.label;
        EXPECT_EQ(end, QString::fromLatin1(c.end)) << c.label;
        EXPECT_EQ(dashboardPeriodLabel(c.period), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(dashboardPeriods().size(), 5);
    EXPECT_EQ(dashboardPeriods().first(), DashPeriod::today);
    EXPECT_EQ(dashboardPeriods().last(), DashPeriod::year);
}

TEST_F(DashboardPeriodTest, PreviousRangeHasTheSameLengthAndTouchesTheFirstSecond)
{
    const auto today = previousPeriodRange(DashPeriod::today, dashboardAt(2026, 12, 14));
    const auto [start, end] = dayRangeIso(today.start, today.end);
    EXPECT_EQ(start, QStringLiteral("2026-12-12T23:59:59.000"));
    EXPECT_EQ(end, QStringLiteral("2026-12-14T00:00:00.999"));

    const auto week = dayRangeIso(previousPeriodRange(DashPeriod::week, dashboardAt(2026, 12, 14)).start,
        previousPeriodRange(DashPeriod::week, dashboardAt(2026, 12, 14)).end);
    EXPECT_EQ(week.first, QStringLiteral("2026-11-30T23:59:59.000"));
    EXPECT_EQ(week.second, QStringLiteral("2026-12-08T00:00:00.999"));
}

TEST_F(DashboardPeriodTest, TrendHasOnePointPerDayOldestFirst)
{
    // Runs from 8 to 14 December, so seven points are expected however many rows there are.
    const DashboardRange week = dashboardPeriodRange(DashPeriod::week, dashboardAt(2026, 12, 14));
    const QList<QVariantMap> rows {
        { { "bucket", "2026-12-09" }, { "value", 120.0 } },
        { { "bucket", "2026-12-10" }, { "value", "12.5" } }, // a number as text
        { { "bucket", "2026-12-12" }, { "value", 10.0 } },
        { { "bucket", "2026-12-12" }, { "value", 30.0 } }, // a repeated day: the later row wins
        { { "bucket", "2026-12-13" }, { "value", "abc" } }, // unreadable: 0
        { { "value", 99.0 } }, // no day at all
        { { "bucket", "2026-11-30" }, { "value", 5.0 } }, // outside the window
    };
    // Days without a row, such as 8 and 11 December, still get a point with 0. The row without a
    // day and the one for 30 November add nothing, neither a point nor an amount to another day.
    // Labels are day and month without leading zeros.
    const QList<TrendPoint> expected {
        { "8/12", 0 }, { "9/12", 120 }, { "10/12", 12.5 }, { "11/12", 0 }, { "12/12", 30 }, { "13/12", 0 }, { "14/12", 0 },
    };
    EXPECT_EQ(buildTrendSeries(week.start, week.end, rows), expected);

    // Across a month end the labels follow the calendar.
    const DashboardRange turn = dashboardPeriodRange(DashPeriod::week, dashboardAt(2027, 1, 2));
    // Six days before 2 January 2027 is 27 December 2026, so this window crosses a year end too.
    // With no rows at all the seven points are still there.
    const QList<TrendPoint> points = buildTrendSeries(turn.start, turn.end, {});
    ASSERT_EQ(points.size(), 7);
    EXPECT_EQ(points.first().label, QStringLiteral("27/12"));
    EXPECT_EQ(points.last().label, QStringLiteral("2/1"));

    // A window that ends before it starts has no day.
    EXPECT_EQ(buildTrendSeries(week.end, week.start, rows), (QList<TrendPoint> { { QStringLiteral("—"), 0 } }));
}

TEST_F(DashboardPeriodTest, DerivedFiguresAndTheirTexts)
{
    struct Growth {
        double revenue;
        double previous;
        const char* chip;
        const char* card;
    };
    // Growth is the change measured against the previous revenue: 1125 after 1000 is 125 / 1000,
    // or +12.5%. One decimal is kept, so the drop of 12.34% from 100 to 87.66 reads -12.3%.
    // Unchanged revenue carries a plus sign.
    const Growth growths[] = {
        { 500, 0, "—", "Önceki dönem verisi yok" }, // no previous revenue: no growth, not an infinite one
        { 0, 0, "—", "Önceki dönem verisi yok" },
        { 200, 200, "+0.0%", "+0.0% önceki döneme göre" },
        { 1125, 1000, "+12.5%", "+12.5% önceki döneme göre" },
        { 97, 100, "-3.0%", "-3.0% önceki döneme göre" },
        { 87.66, 100, "-12.3%", "-12.3% önceki döneme göre" },
    };
    for (const Growth& g : growths) {
        // One optional feeds both texts, so the chip and the card agree on when there is no growth
        // to show.
        const std::optional<double> growth = revenueGrowth(g.revenue, g.previous);
        EXPECT_EQ(growthChipText(growth), QString::fromUtf8(g.chip)) << g.revenue << " / " << g.previous;
        EXPECT_EQ(growthCardText(growth), QString::fromUtf8(g.card)) << g.revenue << " / " << g.previous;
    }

    // Without receipts the average is 0 instead of a division by zero.
    EXPECT_EQ(averageBasket(500, 0), 0);
    EXPECT_EQ(averageBasket(500, 4), 125);

    struct Share {
        double cash;
        double bank;
        const char* text;
    };
    // Each part is divided by the sum of both. For -100 and 300 the sum is 200, which gives -50%
    // and 150%. A sum of 0 or less cannot be divided meaningfully, and both sides then show 50%.
    const Share shares[] = {
        { -100, 300, "Nakit payı %-50 · Kart/banka payı %150" }, // shown unclamped
        { 0, 0, "Nakit payı %50 · Kart/banka payı %50" },
        { 30, 70, "Nakit payı %30 · Kart/banka payı %70" },
        { 100, -300, "Nakit payı %50 · Kart/banka payı %50" }, // a total below 0 has no share
    };
    for (const Share& s : shares)
        EXPECT_EQ(cashShareText(s.cash, s.bank), QString::fromUtf8(s.text)) << s.cash << " / " << s.bank;

    // A total of 0 gives a share of 0, unlike the cash and card split above, which falls back to
    // halves.
    EXPECT_EQ(branchShare(50, 0), 0);
    EXPECT_EQ(percentText(branchShare(42, 100)), QStringLiteral("%42"));
    // A third is shown as a whole percentage, with the sign in front as Turkish writes it.
    EXPECT_EQ(percentText(branchShare(1, 3)), QStringLiteral("%33"));
    EXPECT_EQ(criticalStockText(9), QStringLiteral("9 ürün"));
    EXPECT_EQ(criticalStockText(0), QStringLiteral("Güvenli"));
}

TEST_F(DashboardPeriodTest, StoredValuesAsShown)
{
    // A stock in its product's unit: pieces as the count, a weighed ingredient with its decimals.
    const struct {
        // The value may arrive as an integer, a real or text with blanks around it. An empty unit
        // is treated as pieces, and pieces are written in lower case while other units keep their
        // spelling. Decimals take a comma, and a value that is missing or unreadable counts as 0.
        QVariant stored;
        const char* unit;
        const char* shown;
    } stocks[] = {
        { qint64(7), "Adet", "7 adet" }, { QStringLiteral("7"), "", "7 adet" }, { QStringLiteral(" -2 "), "Adet", "-2 adet" },
        { 3.0, "Adet", "3 adet" }, { 0.4, "Kg", "0,4 Kg" }, { QStringLiteral("2.125"), "Lt", "2,125 Lt" },
        { QStringLiteral("abc"), "Adet", "0 adet" }, { QVariant(), "Kg", "0 Kg" },
    };
    for (const auto& stock : stocks)
        EXPECT_EQ(stockLeftText(stock.stored, QString::fromUtf8(stock.unit)), QString::fromUtf8(stock.shown))
            << stock.stored.toString().toStdString();

    // Stored times may have three or six fraction digits; both are cut to hours and minutes.
    EXPECT_EQ(orderTimeText(QStringLiteral("2026-12-14T14:05:09.123")), QStringLiteral("14:05"));
    EXPECT_EQ(orderTimeText(QStringLiteral("2026-12-14T09:07:00.123000")), QStringLiteral("09:07"));
    for (const QVariant& unreadable : { QVariant(), QVariant(QString()), QVariant(QStringLiteral("dün")) })
        EXPECT_EQ(orderTimeText(unreadable), QStringLiteral("—"));
}

TEST_F(DashboardPeriodTest, GreetingByTheHourAndTheTurkishDate)
{
    // Each pair sits on both sides of a limit: 11:59 and 12:00, then 17:59 and 18:00. The new
    // greeting begins exactly on the hour, and midnight already counts as morning.
    const std::pair<QTime, const char*> greetings[] = {
        { QTime(0, 0), "Günaydın" }, { QTime(11, 59), "Günaydın" }, { QTime(12, 0), "İyi günler" },
        { QTime(17, 59), "İyi günler" }, { QTime(18, 0), "İyi akşamlar" }, { QTime(23, 59), "İyi akşamlar" },
    };
    for (const auto& [time, text] : greetings)
        EXPECT_EQ(dashboardGreeting(QDateTime(QDate(2026, 12, 14), time)), QString::fromUtf8(text)) << time.toString().toStdString();
    EXPECT_EQ(dashboardDateText(QDate(2026, 12, 14)), QStringLiteral("14 Aralık 2026, Pazartesi"));
}

TEST(DashboardLayoutTest, EachGroupRearrangesAtItsOwnWidth)
{
    using ui::dashboardLayoutFor;
    // Each limit is tested one pixel below and exactly on it, so the limit itself belongs to the
    // wider layout.
    EXPECT_FALSE(dashboardLayoutFor(559).kpiInRow);
    EXPECT_TRUE(dashboardLayoutFor(560).kpiInRow);
    EXPECT_FALSE(dashboardLayoutFor(719).bannerBeside);
    EXPECT_TRUE(dashboardLayoutFor(720).bannerBeside);
    // The compact flag works the other way round: it is set below 900 and cleared from there on,
    // at the very width where the alerts move beside their neighbour.
    EXPECT_TRUE(dashboardLayoutFor(899).kpiCompact);
    EXPECT_FALSE(dashboardLayoutFor(899).alertsBeside);
    EXPECT_FALSE(dashboardLayoutFor(900).kpiCompact);
    EXPECT_TRUE(dashboardLayoutFor(900).alertsBeside);
    EXPECT_FALSE(dashboardLayoutFor(1099).trendBeside);
    EXPECT_TRUE(dashboardLayoutFor(1100).trendBeside);
}

} // namespace
} // namespace tarvo::reports
