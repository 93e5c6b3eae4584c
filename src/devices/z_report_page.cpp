/*
 * Lays out the day-end summary of one shift as a column of receipt rows and, in a second step,
 * renders that column for a given thermal page format. The page runs from the business header
 * through the shift's details and its sales and cash movements to the expected and counted cash,
 * and closes with the surplus or deficit. Nothing is stored here: the same arguments describe the
 * same page.
 */
#include "devices/z_report_page.h"

#include "devices/receipt_data.h"
#include "devices/receipt_page.h"

#include <cmath>

namespace tarvo::devices {

namespace {

void labelValueRow(PdfColumn& column, const QString& label, const QString& value)
{
    column.labelValue(label, value, 9, false, 1);
}

} // namespace

PdfColumn buildZReportPage(const cashregister::ShiftRecord& shift, const ZReportHeader& header, const QDateTime& printedAt)
{
    PdfColumn page;
    addReceiptHeader(page, header.branch, header.address, header.businessName, header.phone, header.taxNo);
    page.space(8);
    // The title is a column of its own because band() takes a column to place inside the band.
    PdfColumn title;
    title.text(QStringLiteral("Z RAPORU / GÜN SONU"), 13, true);
    page.band(title, 0.8, 4);
    page.space(8);
    labelValueRow(page, QStringLiteral("Vardiya No"), QStringLiteral("#%1").arg(shift.id));
    labelValueRow(page, QStringLiteral("Kasiyer"),
        header.cashierName ? *header.cashierName : QStringLiteral("Kullanıcı #%1").arg(shift.userId));
    labelValueRow(page, QStringLiteral("Açılış"), formatReceiptDateTime(shift.startTime));
    // A shift without an end time shows the printing time as its closing time.
    labelValueRow(page, QStringLiteral("Kapanış"), formatReceiptDateTime(shift.endTime.value_or(printedAt)));
    page.space(6);
    page.rule();
    page.space(4);
    addReceiptAmountRow(page, QStringLiteral("Açılış Bakiyesi"), shift.openingBalance);
    addReceiptAmountRow(page, QStringLiteral("Nakit Satışlar"), shift.cashSales);
    addReceiptAmountRow(page, QStringLiteral("Kartlı Satışlar"), shift.cardSales);
    addReceiptAmountRow(page, QStringLiteral("Toplam Satış"), shift.cashSales + shift.cardSales);
    // Returns, like the cash taken out below, are held as positive amounts and negated only for
    // print, so they read as deductions.
    addReceiptAmountRow(page, QStringLiteral("Nakit İadeler"), -shift.returnAmount);
    addReceiptAmountRow(page, QStringLiteral("Kasaya giren (gelir, tahsilat)"), shift.cashIn);
    addReceiptAmountRow(page, QStringLiteral("Kasadan çıkan (gider, ödeme)"), -shift.cashOut);
    page.space(6);
    page.rule();
    addReceiptAmountRow(page, QStringLiteral("Beklenen Kasa (Nakit)"), shift.expectedCash, true);
    // A shift without a counted amount prints 0 here.
    addReceiptAmountRow(page, QStringLiteral("Sayılan Kasa (Nakit)"), shift.actualCash.value_or(0));
    page.space(4);
    page.rule();
    page.space(4);
    // The sign is tested in whole kuruş: -0.004 becomes -0.4 and rounds to zero, which selects the
    // surplus row, while -0.006 becomes -0.6, rounds to -1 and selects the deficit row, where the
    // amount is printed without its sign.
    const double difference = cashregister::shiftDifference(shift);
    // A difference that rounds to 0.00 is no deficit: "KASA AÇIĞI 0.00 TL" would read as an error.
    if (std::round(difference * 100.0) >= 0)
        addReceiptAmountRow(page, QStringLiteral("KASA FAZLASI"), difference, true);
    else
        addReceiptAmountRow(page, QStringLiteral("KASA AÇIĞI"), std::abs(difference), true);
    page.space(10);
    page.text(QStringLiteral("Rapor Sonu"), 9, true);
    page.space(4);
    page.text(formatReceiptDateTime(printedAt), 8);
    return page;
}

QByteArray buildZReportDocument(const cashregister::ShiftRecord& shift, const ThermalPageFormat& format,
    const ZReportHeader& header, const QDateTime& printedAt)
{
    return renderThermalPage(format, buildZReportPage(shift, header, printedAt));
}

} // namespace tarvo::devices
