/*
 * Renders the end-of-shift report to PDF and reads its text back to check the rows, labels and
 * signs. The tests start from one balanced shift and one header and change only the fields under
 * test, so a differing row can be traced to that change.
 */
#include "devices/receipt_page.h"
#include "devices/z_report_page.h"

#include "pdf_tools.h"

#include <gtest/gtest.h>

using namespace tarvo::devices;
using tarvo::cashregister::ShiftRecord;

namespace {

// The figures fit together: 200 opening + 1000 cash sales - 50 returned = 1150 expected, and the
// same sum counted. Card sales stay out of the drawer and enter only the total of 1500. The
// expected cash is set by hand, so changing another figure does not move it.
ShiftRecord closedShift()
{
    ShiftRecord shift;
    shift.id = 31;
    shift.userId = 4;
    shift.startTime = QDateTime(QDate(2024, 3, 5), QTime(8, 30));
    shift.endTime = QDateTime(QDate(2024, 3, 5), QTime(22, 5));
    shift.openingBalance = 200;
    shift.cashSales = 1000;
    shift.cardSales = 500;
    shift.returnAmount = 50;
    shift.expectedCash = 1150;
    shift.actualCash = 1150;
    return shift;
}

ZReportHeader header()
{
    ZReportHeader h;
    h.branch = QStringLiteral("Merkez");
    h.cashierName = QStringLiteral("Gül Şahin");
    h.businessName = QStringLiteral("Deniz Kafe");
    h.address = QStringLiteral(" ");
    return h;
}

// The default printing time is after midnight, on the day after the closing, so the two dates
// cannot be mistaken for each other in the text.
QString zText(const ShiftRecord& shift, const ZReportHeader& h, const QDateTime& printedAt = QDateTime(QDate(2024, 3, 6), QTime(0, 15)))
{
    tarvo::test::PdfTools pdf;
    return pdf.text(buildZReportDocument(shift, receiptPageFormat(80), h, printedAt));
}

} // namespace

TEST(ZReportPage, PrintsTheShiftSummary)
{
    const QString text = zText(closedShift(), header());
    EXPECT_TRUE(text.contains(QStringLiteral("Z RAPORU / GÜN SONU"))) << text.toStdString();
    EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Vardiya No"), QStringLiteral("#31"))) << text.toStdString();
    EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Kasiyer"), QStringLiteral("Gül Şahin")));
    EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Açılış"), QStringLiteral("05.03.2024 08:30")));
    EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Kapanış"), QStringLiteral("05.03.2024 22:05")));
    EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Açılış Bakiyesi"), QStringLiteral("200.00 TL")));
    EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Toplam Satış"), QStringLiteral("1500.00 TL")));
    // The shift holds returns as a positive 50; the minus sign is added by the report.
    EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Nakit İadeler"), QStringLiteral("-50.00 TL")));
    EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("Beklenen Kasa (Nakit)"), QStringLiteral("1150.00 TL")));
    // A difference of exactly zero is listed under the surplus label, and the deficit label must
    // then be absent.
    EXPECT_TRUE(tarvo::test::hasRow(text, QStringLiteral("KASA FAZLASI"), QStringLiteral("0.00 TL"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("KASA AÇIĞI")));
    EXPECT_TRUE(text.contains(QStringLiteral("Rapor Sonu")));
    EXPECT_TRUE(text.contains(QStringLiteral("06.03.2024 00:15")));
    EXPECT_FALSE(text.contains(QStringLiteral("Tel:")));
}

TEST(ZReportPage, DifferencesCashierAndClosingTime)
{
    const QDateTime printedAt(QDate(2024, 3, 6), QTime(1, 2));
    ShiftRecord deficit = closedShift();
    // 1137.50 counted against 1150 expected leaves 12.50 missing. The label alone says that it is
    // a deficit, so the amount is printed without a minus sign.
    deficit.actualCash = 1137.5;
    ZReportHeader noCashier = header();
    noCashier.cashierName = std::nullopt;
    const QString short_ = zText(deficit, noCashier);
    EXPECT_TRUE(tarvo::test::hasRow(short_, QStringLiteral("KASA AÇIĞI"), QStringLiteral("12.50 TL"))) << short_.toStdString();
    EXPECT_FALSE(short_.contains(QStringLiteral("-12.50")));
    // Without a cashier name the report falls back to the shift's user id, here 4.
    EXPECT_TRUE(tarvo::test::hasRow(short_, QStringLiteral("Kasiyer"), QStringLiteral("Kullanıcı #4")));

    ShiftRecord open = closedShift();
    // A shift without an end time shows the time of printing as its closing time, which is why
    // printedAt is passed in explicitly below.
    open.endTime = std::nullopt;
    // 10 more than the expected 1150, so the surplus row has an amount other than zero.
    open.actualCash = 1160;
    const QString late = zText(open, header(), printedAt);
    EXPECT_TRUE(tarvo::test::hasRow(late, QStringLiteral("Kapanış"), QStringLiteral("06.03.2024 01:02"))) << late.toStdString();
    EXPECT_TRUE(tarvo::test::hasRow(late, QStringLiteral("KASA FAZLASI"), QStringLiteral("10.00 TL")));
    EXPECT_TRUE(tarvo::test::hasRow(late, QStringLiteral("Sayılan Kasa (Nakit)"), QStringLiteral("1160.00 TL")));
}
