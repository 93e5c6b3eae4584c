/*
 * Builds receipt PDFs and reads them back with PDF tools, so the checks look at the finished page
 * and not at the drawing calls. The receipts come from one helper and are varied per test; the
 * paper width picks the page format, and the page height is left to follow from the content.
 * Several tests therefore compare the heights of two documents to show that lines, wrapped names
 * or a logo really took up space. The logo test also covers which picture paths are accepted in
 * relation to a data folder.
 */
#include "devices/receipt_page.h"

#include "pdf_tools.h"

#include <QImage>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvo::devices;

namespace {

// Gives each line one unit at 10, so the total of 10 x count matches the lines: a count of 2
// totals 20. The fixed date keeps the output independent of the day the test runs.
ReceiptData receiptWithLines(int count)
{
    ReceiptData r;
    r.receiptNo = 12;
    r.paymentType = QStringLiteral("Nakit");
    r.total = 10.0 * count;
    r.businessName = QStringLiteral("Çağlar Büfe");
    r.date = QDateTime(QDate(2024, 3, 5), QTime(9, 7));
    for (int i = 0; i < count; ++i)
        r.lines.append({ QStringLiteral("Ürün %1").arg(i + 1), 1, 10 });
    return r;
}

} // namespace

TEST(ReceiptPage, IsOnePageOfThePaperWidthWithTheEmbeddedFont)
{
    tarvo::test::PdfTools pdf;
    // Widths are in points, millimetres x 72 / 25.4: 80 mm gives 226.77 and 58 mm gives 164.41. A
    // paper of 76 is expected to get the same page as 80.
    const struct {
        int paper;
        double width;
    } widths[] = { { 80, 226.7716535433071 }, { 58, 164.40944881889766 }, { 76, 226.7716535433071 } };
    for (const auto& w : widths) {
        SCOPED_TRACE(w.paper);
        const QByteArray bytes = buildReceiptDocument(receiptWithLines(2), receiptPageFormat(w.paper), std::nullopt);
        EXPECT_EQ(pdf.pageCount(bytes), 1);
        EXPECT_NEAR(pdf.pageSize(bytes).width(), w.width, 0.001);
        const QString fonts = pdf.fonts(bytes);
        EXPECT_TRUE(fonts.contains(QStringLiteral("DejaVuSans"))) << fonts.toStdString();
        // The first two lines of the listing are its heading and are skipped; the -1 takes
        // everything after them. Each remaining row has to name a TrueType font and carry a "yes",
        // so one stray fallback font of another type fails the test.
        for (const QString& line : fonts.split('\n').mid(2, -1)) {
            if (!line.trimmed().isEmpty()) {
                EXPECT_TRUE(line.contains(QStringLiteral("TrueType")) && line.contains(QStringLiteral(" yes ")))
                    << line.toStdString();
            }
        }
        EXPECT_TRUE(pdf.text(bytes, false).contains(QStringLiteral("Bizi tercih ettiğiniz için teşekkür ederiz!")));
    }
    // The margin is 2 mm, or 5.669 pt, and comes off both sides: 164.409 - 2 x 5.669 = 153.071 for
    // the 58 mm paper.
    EXPECT_NEAR(receiptPageFormat(80).marginPoints, 5.669291338582678, 1e-9);
    EXPECT_NEAR(receiptPageFormat(58).contentWidth(), 153.07086614173232, 1e-9);
}

TEST(ReceiptPage, GrowsWithItsContentAndWrapsLongNames)
{
    tarvo::test::PdfTools pdf;
    const double shortPage = pdf.pageSize(buildReceiptDocument(receiptWithLines(2), receiptPageFormat(80), std::nullopt)).height();
    const double longPage = pdf.pageSize(buildReceiptDocument(receiptWithLines(40), receiptPageFormat(80), std::nullopt)).height();
    // The longer receipt has 38 more lines, and each must add at least about 10 pt, so the page
    // has to be over 380 pt taller.
    EXPECT_GT(longPage, shortPage + 38 * 10);

    ReceiptData wrapped = receiptWithLines(1);
    wrapped.lines[0].name = QStringLiteral("Çok uzun ürün adı olan özel karışım filtre kahve büyük boy");
    const QByteArray bytes = buildReceiptDocument(wrapped, receiptPageFormat(58), std::nullopt);
    // This receipt has one item fewer than the one behind shortPage, yet it must come out taller,
    // because its long name has to wrap on the narrower paper.
    EXPECT_GT(pdf.pageSize(bytes).height(), shortPage);
    const QString text = pdf.text(bytes);
    // The name goes on over more than one printed line, and the amount stays on the first.
    EXPECT_FALSE(text.contains(wrapped.lines[0].name)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("filtre"))) << text.toStdString(); // no "ﬁ" ligature
    // The dot does not match a line break, so "x1" has to stand on the same extracted line as the
    // start of the name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Çok uzun\S*.*x1\s+10.00 TL)")).match(text).hasMatch()) << text.toStdString();
}

TEST(ReceiptPage, LargeAmountsStayOnOneLine)
{
    ReceiptData receipt = receiptWithLines(1);
    // 3 x 41666.67 = 125000.01, a wide amount for the narrow paper; the pattern below fails if a
    // break falls inside the figure.
    receipt.lines[0] = { QStringLiteral("Kahve Makinesi"), 3, 41666.67 };
    tarvo::test::PdfTools pdf;
    const QString text = pdf.text(buildReceiptDocument(receipt, receiptPageFormat(58), std::nullopt));
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(x3\s+125000.01 TL)")).match(text).hasMatch()) << text.toStdString();
}

TEST(ReceiptPage, BarcodeDecodesToTheReceiptNumber)
{
    tarvo::test::PdfTools pdf;
    // Zero, one digit and nine digits show that the number is encoded without padding: 7 must
    // decode to "7". Comparing whole lists also demands exactly one barcode on the page.
    for (qint64 number : { 0LL, 7LL, 123456789LL }) {
        SCOPED_TRACE(number);
        ReceiptData receipt = receiptWithLines(1);
        receipt.receiptNo = number;
        for (int paper : { 80, 58 })
            EXPECT_EQ(pdf.barcodes(buildReceiptDocument(receipt, receiptPageFormat(paper), std::nullopt)),
                QStringList { QString::number(number) });
    }
}

TEST(ReceiptPage, LogoIsOptional)
{
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("logo.png"));
    // Four times as wide as high, which is why the height check at the end divides the drawn width
    // by 4.
    QImage image(400, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    ASSERT_TRUE(image.save(good));
    const QString empty = dir.filePath(QStringLiteral("empty.png"));
    // The temporary QFile closes at the end of the statement and leaves a file of zero bytes
    // behind.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString junk = dir.filePath(QStringLiteral("junk.png"));
    {
        // The inner scope closes the file, so its bytes are on disk before the loader reads it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image at all");
    }
    const double width = receiptPageFormat(80).contentWidth();
    // A good picture outside the data folder, reached by an absolute or a climbing path, is not read:
    // the stored path may have come in with a backup.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("logo.png"));
    // The same picture loads from inside the data folder further down, so only its location can be
    // the reason for refusing this copy.
    ASSERT_TRUE(image.save(outside));
    const QString data = dir.path();
    for (const std::optional<QString>& path : { std::optional<QString>(), std::optional<QString>(QStringLiteral("  ")),
             std::optional<QString>(dir.filePath(QStringLiteral("missing.png"))), std::optional<QString>(empty),
             std::optional<QString>(junk), std::optional<QString>(outside),
             std::optional<QString>(QDir(data).relativeFilePath(outside)) })
        EXPECT_FALSE(loadReceiptLogo(path, width, data).has_value()) << path.value_or(QStringLiteral("<none>")).toStdString();
    // The path that loads on the next line is refused when no data folder is given.
    EXPECT_FALSE(loadReceiptLogo(good, width, QString()).has_value());
    ASSERT_TRUE(loadReceiptLogo(good, width, data).has_value());
    // A relative path is resolved against the data folder, so the bare file name finds the same
    // picture.
    ASSERT_TRUE(loadReceiptLogo(QStringLiteral("logo.png"), width, data).has_value());

    tarvo::test::PdfTools pdf;
    // The baseline passes the refused path instead of no path, so the comparison also shows that a
    // refused logo takes up no room.
    const double without = pdf.pageSize(buildReceiptDocument(receiptWithLines(1), receiptPageFormat(80), outside, data)).height();
    const double with = pdf.pageSize(buildReceiptDocument(receiptWithLines(1), receiptPageFormat(80), good, data)).height();
    // 0.55 of the content width, a quarter as high, plus the 6 pt gap.
    EXPECT_NEAR(with - without, 0.55 * width / 4 + 6, 1.5);
}
