/*
 * Checks the texts and small figures the report screen shows: sale codes, payment badges, the
 * pager, summary lines, chart labels and restaurant labels. The functions under test take plain
 * values and return text or numbers, so no window or database is needed and the cases do not
 * depend on each other. Many cases sit on a limit, such as an empty list, a zero total or the
 * width where the layout changes.
 */
#include "reports/report_screen_texts.h"

#include <gtest/gtest.h>

using namespace tarvo;
using reports::SalesPage;

namespace {

// Fills in just the fields that the code and date texts are built from and leaves the rest at
// their defaults.
reports::SalesReportRow saleOn(qint64 code, const char* date, const char* time = "")
{
    reports::SalesReportRow row;
    row.saleCode = code;
    row.date = QString::fromUtf8(date);
    row.time = QString::fromUtf8(time);
    return row;
}

} // namespace

TEST(SalesRecordTexts, CodesDiscountsDatesAndBadges)
{
    // The code is year, month and day, then the sale number padded to four digits: 07.03.2025 and
    // 12 give 250307 and 0012. A longer number such as 12345 is kept whole.
    EXPECT_EQ(reports::saleCodeText(saleOn(12, "07.03.2025")), QStringLiteral("2503070012-F"));
    EXPECT_EQ(reports::saleCodeText(saleOn(12345, "07.03.2025")), QStringLiteral("25030712345-F"));
    // Month and day are padded to two digits but the year is not, so 7.3.5 becomes 5, 03, 07.
    EXPECT_EQ(reports::saleCodeText(saleOn(12, "7.3.5")), QStringLiteral("503070012-F"));
    // Without three date parts there is nothing to build the long form from, and the short form
    // with the bare number is used.
    EXPECT_EQ(reports::saleCodeText(saleOn(12, "—")), QStringLiteral("F12"));
    EXPECT_EQ(reports::saleCodeText(saleOn(12, "07.03")), QStringLiteral("F12"));

    // The arguments are the amount paid and the discount, and the share is taken of their sum: 5
    // of 95 + 5 is 5%. When both are zero the answer is 0, not a division by zero.
    EXPECT_EQ(reports::discountPercentText(95, 5), QStringLiteral("%5.00"));
    EXPECT_EQ(reports::discountPercentText(0, 0), QStringLiteral("%0.00"));
    EXPECT_EQ(reports::discountPercentText(200, 0), QStringLiteral("%0.00"));

    // A time stored without seconds is filled up with :00, a missing time leaves the date alone,
    // and a missing date gives a dash.
    EXPECT_EQ(reports::saleDateTimeText(saleOn(1, "07.03.2025", "14:05")), QStringLiteral("07/03/2025 - 14:05:00"));
    EXPECT_EQ(reports::saleDateTimeText(saleOn(1, "07.03.2025", "14:05:09")), QStringLiteral("07/03/2025 - 14:05:09"));
    EXPECT_EQ(reports::saleDateTimeText(saleOn(1, "07.03.2025")), QStringLiteral("07/03/2025"));
    EXPECT_EQ(reports::saleDateTimeText(saleOn(1, "")), QStringLiteral("—"));

    // Spaces around the stored type are ignored. A type without a badge of its own keeps its text
    // with the neutral tone, and an empty one shows a dash.
    const struct {
        const char* stored;
        const char* label;
        reports::PaymentBadgeTone tone;
    } badges[] = {
        { " Nakit ", "Nakit", reports::PaymentBadgeTone::cash },
        { "Kredi Kartı", "Pos", reports::PaymentBadgeTone::card },
        { "Veresiye", "Açık Hesap", reports::PaymentBadgeTone::onAccount },
        { "Parçalı", "Parçalı", reports::PaymentBadgeTone::other },
        { "", "—", reports::PaymentBadgeTone::other },
    };
    for (const auto& b : badges) {
        const reports::PaymentBadge badge = reports::paymentBadge(QString::fromUtf8(b.stored));
        EXPECT_EQ(badge.label, QString::fromUtf8(b.label)) << b.stored;
        EXPECT_EQ(badge.tone, b.tone) << b.stored;
    }
}

TEST(SalesRecordTexts, PagerOverRowCountsAndPageSizes)
{
    // The page index counts from 0 while the texts count from 1. With 23 rows in pages of 10,
    // index 2 shows rows 21 to 23 as page "3 / 3". An empty list still has one page, and 10 rows
    // in pages of 10 do not open a second.
    const struct {
        int rows, size, page;
        const char* range;
        const char* pageText;
        bool back, on, last;
    } cases[] = {
        { 0, 10, 0, "0 kayıt", "1 / 1", false, false, false },
        { 0, 25, 0, "0 kayıt", "1 / 1", false, false, false },
        { 10, 10, 0, "10 kayıttan 1 ile 10 arasındakiler", "1 / 1", false, false, false },
        { 10, 25, 0, "10 kayıttan 1 ile 10 arasındakiler", "1 / 1", false, false, false },
        { 23, 10, 0, "23 kayıttan 1 ile 10 arasındakiler", "1 / 3", false, true, true },
        { 23, 10, 1, "23 kayıttan 11 ile 20 arasındakiler", "2 / 3", true, true, true },
        { 23, 10, 2, "23 kayıttan 21 ile 23 arasındakiler", "3 / 3", true, false, false },
        { 23, 25, 0, "23 kayıttan 1 ile 23 arasındakiler", "1 / 1", false, false, false },
        { 101, 10, 10, "101 kayıttan 101 ile 101 arasındakiler", "11 / 11", true, false, false },
        { 101, 25, 4, "101 kayıttan 101 ile 101 arasındakiler", "5 / 5", true, false, false },
        { 101, 25, 3, "101 kayıttan 76 ile 100 arasındakiler", "4 / 5", true, true, true },
    };
    for (const auto& c : cases) {
        const SalesPage page { c.rows, c.size, c.page };
        const std::string name = std::to_string(c.rows) + "/" + std::to_string(c.size) + "@" + std::to_string(c.page);
        EXPECT_EQ(page.rangeText(), QString::fromUtf8(c.range)) << name;
        EXPECT_EQ(page.pageText(), QString::fromUtf8(c.pageText)) << name;
        EXPECT_EQ(page.canGoBack(), c.back) << name;
        EXPECT_EQ(page.canGoOn(), c.on) << name;
        EXPECT_EQ(page.canGoLast(), c.last) << name;
        // The end row is one past the last row shown, so the difference is the number of rows on
        // the page: min(10, 23 - 20) = 3 on the last page of 23.
        EXPECT_EQ(page.endRow() - page.firstRow(), std::max(0, std::min(c.size, c.rows - c.page * c.size))) << name;
    }
}

TEST(SummaryTexts, RefundsRatesAndColumns)
{
    // The refund part appears for an amount as small as 0.01 and is left out at zero.
    EXPECT_EQ(reports::amountWithRefundText(QStringLiteral("Nakit"), 1500, 25), QStringLiteral("Nakit: 1500.00 ₺ (İade: 25.00 ₺)"));
    EXPECT_EQ(reports::amountWithRefundText(QStringLiteral("Nakit"), 1500, 0), QStringLiteral("Nakit: 1500.00 ₺"));
    EXPECT_EQ(reports::amountWithRefundText(QStringLiteral("Pos"), 10, 0.01), QStringLiteral("Pos: 10.00 ₺ (İade: 0.01 ₺)"));
    EXPECT_EQ(reports::ratePercentText(12.5), QStringLiteral("%12.5"));
    // Summary values may arrive as text. A number in text is read, and a word or a missing key
    // counts as 0.
    EXPECT_EQ(reports::summaryAmount({ { QStringLiteral("a"), QStringLiteral("12.5") } }, QStringLiteral("a")), 12.5);
    EXPECT_EQ(reports::summaryAmount({ { QStringLiteral("a"), QStringLiteral("yok") } }, QStringLiteral("a")), 0);
    EXPECT_EQ(reports::summaryAmount({}, QStringLiteral("a")), 0);
    // The widths stand on both sides of the two limits: 719 still has one column and 720 has two,
    // 1099 has two and 1100 three.
    const std::pair<int, int> widths[] = { { 400, 1 }, { 719, 1 }, { 720, 2 }, { 1099, 2 }, { 1100, 3 } };
    for (const auto& [width, columns] : widths)
        EXPECT_EQ(reports::kpiColumnsFor(width), columns) << width;
}

TEST(ChartTexts, AxesSharesAndNames)
{
    // From 1000 on the value is shown in whole thousands, rounded: 1500 goes up to 2K and 2499
    // down to 2K. Below that it is rounded to a whole number.
    const std::pair<double, const char*> axis[] = { { 0, "0" }, { 850, "850" }, { 999.4, "999" }, { 1000, "1K" },
        { 1500, "2K" }, { 23456, "23K" }, { 2499, "2K" } };
    for (const auto& [value, text] : axis)
        EXPECT_EQ(reports::formatAxisValue(value), QString::fromUtf8(text)) << value;
    // 301 equals 250 × 1.2 + 1. Zeros, negative values or no values at all give 1, so the axis
    // never has a height of zero.
    EXPECT_DOUBLE_EQ(reports::axisTop({ 100, 250 }), 301);
    EXPECT_DOUBLE_EQ(reports::axisTop({ 0, 0, 0 }), 1);
    EXPECT_DOUBLE_EQ(reports::axisTop({ -40 }), 1);
    EXPECT_DOUBLE_EQ(reports::axisTop({}), 1);

    // A share needs a positive total, otherwise it reads 0%. A negative part keeps its sign in the
    // text, while its slice below is drawn with the tiny size 0.01, since a slice cannot be
    // negative.
    EXPECT_EQ(reports::pieShareText(30, 120), QStringLiteral("25%"));
    EXPECT_EQ(reports::pieShareText(-20, 100), QStringLiteral("-20%"));
    EXPECT_EQ(reports::pieShareText(50, 0), QStringLiteral("0%"));
    EXPECT_EQ(reports::pieShareText(50, -10), QStringLiteral("0%"));
    EXPECT_DOUBLE_EQ(reports::pieSliceSize(-20), 0.01);
    EXPECT_DOUBLE_EQ(reports::pieSliceSize(0), 0.01);
    EXPECT_DOUBLE_EQ(reports::pieSliceSize(7), 7);

    // Up to eight characters are kept as they are, and a longer name is cut to eight with an
    // ellipsis.
    EXPECT_EQ(reports::barLabel(QStringLiteral("Ayşe Yılmaz")), QStringLiteral("Ayşe Yıl…"));
    EXPECT_EQ(reports::barLabel(QStringLiteral("Ayşe Yıl")), QStringLiteral("Ayşe Yıl"));

    const QVariantList products { QVariantMap { { QStringLiteral("name"), QStringLiteral("Çay") }, { QStringLiteral("quantity"), 2.7 } },
        QVariantMap { { QStringLiteral("name"), QStringLiteral("Kahve") }, { QStringLiteral("quantity"), 1.2 } } };
    // Fractions of a quantity are dropped: 2.7 and 1.2 give 3, where rounding before or after
    // adding would give 4.
    EXPECT_EQ(reports::categorySubtitle(products), QStringLiteral("2 ürün · 3 adet"));
    // The rank counts from 0, so index 3 is the fourth place and the first one without a medal.
    EXPECT_EQ(reports::rankMarker(0), QStringLiteral("🥇"));
    EXPECT_EQ(reports::rankMarker(2), QStringLiteral("🥉"));
    EXPECT_EQ(reports::rankMarker(3), QStringLiteral("4."));
}

TEST(RestaurantTexts, LabelsKeepUnknownValues)
{
    EXPECT_EQ(reports::orderStatusLabel(QStringLiteral("rejected")), QStringLiteral("Reddedildi"));
    EXPECT_EQ(reports::orderStatusLabel(QStringLiteral("open")), QStringLiteral("open"));
    EXPECT_EQ(reports::orderSourceLabel(QStringLiteral("qr_cloud")), QStringLiteral("QR Menü"));
    EXPECT_EQ(reports::orderSourceLabel(QStringLiteral("unknown")), QStringLiteral("unknown"));
    EXPECT_EQ(reports::productTypeLabel(QStringLiteral("retail")), QStringLiteral("Perakende"));
    // A missing type counts as retail, unlike an unknown status or source, which is shown as
    // stored.
    EXPECT_EQ(reports::productTypeLabel(QVariant()), QStringLiteral("Perakende"));
    EXPECT_EQ(reports::productTypeLabel(QStringLiteral("restaurant")), QStringLiteral("Restoran"));
}
