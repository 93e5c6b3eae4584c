/*
 * Checks the texts and figures a Z report is built from: a timestamp shortened for display, the
 * business header with its fallbacks, and the open shift looked up by a user's id. The shift is
 * followed through two steps: an asynchronous lookup that yields a row or nothing, then a plain
 * calculation that turns this row into figures.
 */
#include "core/date_time_text.h"
#include "register/z_report_run.h"
#include "support/await.h"

#include <gtest/gtest.h>

using namespace tarvo;

TEST(ZReportRunTexts, ShortDateTime)
{
    struct Case {
        // Three outcomes are possible. A readable date is reformatted, with 00:00 when it carries
        // no time; missing or blank text becomes a dash; anything unreadable comes back unchanged.
        // 30 February has the right shape but is no calendar date, so it takes the last path.
        std::optional<QString> text;
        const char* shown;
    };
    const Case cases[] = {
        { QStringLiteral("2024-03-05T09:07:00"), "05.03.2024 09:07" },
        { QStringLiteral("2024-03-05T09:07:59.999999"), "05.03.2024 09:07" }, // cut, never rounded up
        { QStringLiteral(" 2026-12-31 23:05 "), "31.12.2026 23:05" },
        { QStringLiteral("2024-03-05"), "05.03.2024 00:00" },
        { QStringLiteral(""), "—" },
        { QStringLiteral("   "), "—" },
        { std::nullopt, "—" },
        { QStringLiteral("dün akşam"), "dün akşam" },
        { QStringLiteral("2024-02-30T10:00:00"), "2024-02-30T10:00:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(core::formatShortDateTime(c.text), QString::fromUtf8(c.shown));
    }
}

TEST(ZReportRunTexts, HeaderFallsBackWhenRowsAreMissing)
{
    const devices::ZReportHeader bare = cashregister::zReportHeader(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(bare.businessName, QStringLiteral("Tarvo"));
    EXPECT_EQ(bare.branch, QStringLiteral("Ana Hesap"));
    EXPECT_EQ(bare.cashierName, std::nullopt); // the page then names the user by id
    EXPECT_EQ(bare.address, std::nullopt);

    // The company row exists here but its name is null, so the fallback has to work per field and
    // not just for a missing row. The tax number is stored as a number and must still come out as
    // text.
    const QVariantMap company { { QStringLiteral("my_company_name"), QVariant() }, { QStringLiteral("tax_no"), 12345 },
        { QStringLiteral("phone"), QStringLiteral("0212") } };
    const devices::ZReportHeader partial
        = cashregister::zReportHeader(company, QVariantMap { { QStringLiteral("full_name"), QStringLiteral("Ali") } }, QStringLiteral("Şube"));
    EXPECT_EQ(partial.businessName, QStringLiteral("Tarvo"));
    EXPECT_EQ(partial.taxNo, QStringLiteral("12345"));
    EXPECT_EQ(partial.cashierName, QStringLiteral("Ali"));
    EXPECT_EQ(partial.branch, QStringLiteral("Şube"));
}

TEST(ZReportRunTexts, OpenShiftStatusLoader)
{
    // Records the ids the lookup receives, which tells a lookup that was skipped from one that
    // found nothing.
    QList<qint64> asked;
    auto find = [&asked](qint64 userId) -> QCoro::Task<std::optional<QVariantMap>> {
        asked.append(userId);
        co_return QVariantMap { { QStringLiteral("id"), 5 }, { QStringLiteral("start_time"), QStringLiteral("2024-03-05T09:07:00.000") },
            { QStringLiteral("opening_balance"), 100 }, { QStringLiteral("cash_sales"), QStringLiteral("40.5") },
            { QStringLiteral("card_sales"), 30 }, { QStringLiteral("return_amount"), 10 } };
    };
    // An id that is missing, zero or not a number ends the load before find is called.
    for (const QVariant& id : { QVariant(), QVariant(0), QVariant(QStringLiteral("abc")) })
        EXPECT_EQ(test::await(cashregister::loadOpenShiftStatus({ { QStringLiteral("id"), id } }, find)), std::nullopt);
    EXPECT_TRUE(asked.isEmpty());

    const std::optional<QVariantMap> row
        = test::await(cashregister::loadOpenShiftStatus({ { QStringLiteral("id"), QStringLiteral("3") } }, find));
    ASSERT_TRUE(row);
    EXPECT_EQ(asked, QList<qint64>({ 3 }));
    const cashregister::OpenShiftStatusFigures figures = cashregister::openShiftStatusFigures(*row);
    EXPECT_EQ(figures.startText, QStringLiteral("05.03.2024 09:07"));
    EXPECT_DOUBLE_EQ(figures.cashSales, 40.5);
    // Opening balance 100 plus cash sales 40.5 minus returns 10.
    EXPECT_DOUBLE_EQ(figures.expectedCash, 130.5); // card takings never enter the drawer
    // What was booked into and out of the drawer so far counts as well.
    QVariantMap withMoves = *row;
    withMoves.insert(QStringLiteral("cash_in"), 20);
    withMoves.insert(QStringLiteral("cash_out"), QStringLiteral("5.25"));
    const cashregister::OpenShiftStatusFigures moved = cashregister::openShiftStatusFigures(withMoves);
    EXPECT_DOUBLE_EQ(moved.cashIn, 20);
    EXPECT_DOUBLE_EQ(moved.cashOut, 5.25);
    // The earlier 130.5 plus 20 booked in minus 5.25 booked out.
    EXPECT_DOUBLE_EQ(moved.expectedCash, 145.25);
}
