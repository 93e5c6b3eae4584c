/*
 * Renders sales reports to PDF in memory and reads them back through test::PdfTools, so the checks
 * see the text, page size, page count and fonts that a reader would get. saleRow and march build
 * the input, and march gives the same period and summary whatever rows it is passed. The last test
 * works through a PdfRenderControl instead and follows its progress and cancel callbacks.
 */
#include "reports/sales_report_pdf.h"

#include "devices/pdf_tools.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tarvo;
using reports::SalesReportPdfContent;
using reports::SalesReportRow;

namespace {

// The literals hold UTF-8, so letters such as "ş" and the "₺" sign need this conversion to stay
// single characters.
QString u(const char* text) { return QString::fromUtf8(text); }

SalesReportRow saleRow(qint64 code, const QString& customer, double amount, const QString& payment, bool refunded = false)
{
    SalesReportRow row;
    row.saleCode = code;
    row.customerName = customer;
    row.amount = amount;
    row.paymentType = payment;
    row.date = u("07.03.2025");
    row.time = u("14:05");
    row.isRefunded = refunded;
    return row;
}

// The summary is fixed and not added up from the rows, so a test may pass any list and still
// expect the same five boxes.
SalesReportPdfContent march(QList<SalesReportRow> rows, const QString& company = u("Demo Market"))
{
    SalesReportPdfContent content;
    content.start = QDate(2025, 3, 1);
    content.end = QDate(2025, 3, 31);
    content.companyName = company;
    content.summary.nakit = 1234.5;
    content.summary.pos = 56.5;
    content.summary.toplam = 1291;
    content.summary.gelirler = 10;
    // Rounds to zero at two decimals; the box must read "0,00 ₺" without a minus sign.
    content.summary.giderler = -0.004;
    content.rows = std::move(rows);
    return content;
}

QString pageText(test::PdfTools& tools, const QByteArray& pdf, int page)
{
    // Giving the same number as first and last page limits the output to that page; "-layout"
    // keeps the columns in place and the final "-" sends the text to standard output.
    return test::PdfTools::run(u("pdftotext"), { u("-layout"), u("-f"), QString::number(page), u("-l"), QString::number(page),
                                                   tools.write(pdf, u("pages.pdf")), u("-") });
}

TEST(SalesReportPdf, HeaderFiguresAndTableAsAReaderSeesThem)
{
    test::PdfTools tools;
    // The third row has neither customer nor payment type, which must show as "Perakende" and "—".
    const QByteArray pdf = reports::renderSalesReportPdf(march({ saleRow(12, u("Ayşe Yılmaz"), 1234.5, u("Nakit")),
        saleRow(11, u("Perakende"), 56.5, u("Kredi Kartı"), true), saleRow(10, QString(), 3, QString()) }));
    const QString text = tools.text(pdf);
    // Runs of spaces and line breaks become one space, so the check of the heading does not depend
    // on the layout's padding.
    const QString flat = text.simplified();

    EXPECT_TRUE(flat.startsWith(u("SATIŞ RAPORU Demo Market 01.03.2025 — 31.03.2025"))) << flat.toStdString();
    // The five boxes in their order, each label with its amount.
    const QRegularExpression boxes(u(R"(Nakit\s+Pos\s+Toplam\s+Gelirler\s+Giderler\s+1234,50 ₺\s+56,50 ₺\s+1291,00 ₺\s+10,00 ₺\s+0,00 ₺)"));
    EXPECT_TRUE(boxes.match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(QRegularExpression(u(R"(Kod\s+Müşteri\s+Tutar\s+Ödeme\s+Tarih)")).match(text).hasMatch());
    EXPECT_TRUE(QRegularExpression(u(R"(#12\s+Ayşe Yılmaz\s+1234,50 ₺\s+Nakit\s+07\.03\.2025 14:05)")).match(text).hasMatch());
    // A refunded sale is listed like any other.
    EXPECT_TRUE(QRegularExpression(u(R"(#11\s+Perakende\s+56,50 ₺\s+Kredi Kartı\s+07\.03\.2025 14:05)")).match(text).hasMatch());
    EXPECT_TRUE(QRegularExpression(u(R"(#10\s+Perakende\s+3,00 ₺\s+—\s+07\.03\.2025)")).match(text).hasMatch());
    EXPECT_FALSE(flat.contains(u("Kayıt yok")));

    const QSizeF size = tools.pageSize(pdf);
    // A4 upright in points: 210 mm / 25.4 * 72 = 595.28.
    EXPECT_NEAR(size.width(), 595.28, 0.5);
    EXPECT_NEAR(size.height(), 841.89, 0.5);
    EXPECT_EQ(tools.pageCount(pdf), 1);
    const QString fonts = tools.fonts(pdf);
    // Every face is embedded (the "emb" column says yes on each font line).
    const QStringList fontLines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fontLines.isEmpty()) << fonts.toStdString();
    // Read from the end of the line: object number and generation, two yes/no columns, and before
    // them the embedded column, which must be yes.
    for (const QString& line : fontLines)
        EXPECT_TRUE(QRegularExpression(u(R"(\byes\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)")).match(line).hasMatch()) << line.toStdString();
}

TEST(SalesReportPdf, WithoutSalesTheTableSaysSoAndABlankCompanyStaysBlank)
{
    test::PdfTools tools;
    const QString text = tools.text(reports::renderSalesReportPdf(march({}, QString())));
    EXPECT_TRUE(QRegularExpression(u(R"(—\s+Kayıt yok\s+—\s+—\s+—)")).match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.simplified().startsWith(u("SATIŞ RAPORU 01.03.2025 — 31.03.2025"))) << text.toStdString();

    // A missing row, a missing column and a null value fall back to "Tarvo". Text that is only
    // spaces counts as given and is trimmed to nothing.
    const struct {
        std::optional<QVariantMap> row;
        const char* name;
    } cases[] = {
        { std::nullopt, "Tarvo" },
        { QVariantMap {}, "Tarvo" },
        { QVariantMap { { u("my_company_name"), QVariant(QMetaType::fromType<QString>()) } }, "Tarvo" },
        { QVariantMap { { u("my_company_name"), u("   ") } }, "" },
        { QVariantMap { { u("my_company_name"), u(" Demo Market ") } }, "Demo Market" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(reports::salesReportCompanyName(c.row), u(c.name));
    EXPECT_EQ(reports::salesReportPdfName(QDate(2025, 3, 1), QDate(2025, 3, 31)), u("satis_raporu_20250301_20250331.pdf"));
}

TEST(SalesReportPdf, ALongListContinuesOnLaterPagesWithoutTheHeaderBox)
{
    test::PdfTools tools;
    QList<SalesReportRow> rows;
    // Codes fall from 120 to 1, so a lost or repeated row at the page break shows as a gap in the
    // numbers.
    for (int i = 120; i > 0; --i)
        rows.append(saleRow(i, u("Müşteri %1").arg(i), i, u("Nakit")));
    const QByteArray pdf = reports::renderSalesReportPdf(march(rows));
    ASSERT_GE(tools.pageCount(pdf), 2);
    const QString first = pageText(tools, pdf, 1);
    const QString second = pageText(tools, pdf, 2);
    EXPECT_TRUE(first.contains(u("SATIŞ RAPORU")));
    EXPECT_TRUE(first.contains(u("#120")));
    EXPECT_FALSE(second.contains(u("SATIŞ RAPORU")));
    EXPECT_FALSE(second.contains(u("Gelirler")));
    EXPECT_FALSE(second.contains(u("Demo Market")));
    // The rows go on in order where the first page stopped.
    const QRegularExpression code(u(R"(#(\d+)\s)"));
    int lastOnFirst = 0;
    // Each match overwrites the last, leaving the lowest code on the page. If that were 80, the
    // second page would have to begin with 79.
    for (auto it = code.globalMatch(first); it.hasNext();)
        lastOnFirst = it.next().captured(1).toInt();
    const int firstOnSecond = code.match(second).captured(1).toInt();
    EXPECT_EQ(firstOnSecond, lastOnFirst - 1) << second.toStdString();
    // The space after the number keeps #10 or #120 from passing for #1.
    EXPECT_TRUE(tools.text(pdf).contains(u("#1 ")));
}

TEST(SalesReportPdf, ARenderingCalledOffStopsAndAFinishedOneCountsEveryRow)
{
    QList<SalesReportRow> rows;
    for (int i = 0; i < 400; ++i)
        rows.append(saleRow(i, u("Ali"), 1, u("Nakit")));
    qsizetype lastPlaced = 0;
    qsizetype total = 0;
    int asked = 0;
    devices::PdfRenderControl control;
    control.progress = [&](qsizetype placed, qsizetype of) {
        EXPECT_GE(placed, lastPlaced);
        lastPlaced = placed;
        total = of;
    };
    // The first 50 questions are answered no and the 51st yes. Fewer than 60 placed items then
    // shows that the renderer asks often and stops soon.
    control.cancelled = [&] { return ++asked > 50; };
    EXPECT_THROW(reports::renderSalesReportPdf(march(rows), control), devices::PdfRenderCancelled);
    EXPECT_LT(lastPlaced, 60);

    control.cancelled = [] { return false; };
    // Without this reset the callback would compare the new run's first counts with those of the
    // cancelled one.
    lastPlaced = 0;
    EXPECT_FALSE(reports::renderSalesReportPdf(march(rows), control).isEmpty());
    EXPECT_EQ(lastPlaced, total);
    // The total exceeds the 400 sales, so it counts more than the sale rows.
    EXPECT_GT(total, 400);
}

} // namespace
