/*
 * Lays a sale receipt out as one narrow PDF page. buildReceiptDocument takes the content width
 * from the page format, loads the logo for that width and hands both to buildReceiptPage, which
 * stacks logo, boxed header, item lines, totals, barcode and closing text in printing order;
 * renderThermalPage then turns the column into bytes. The header and amount-row helpers write into
 * whatever column they are given. No state is kept between calls.
 */
#include "devices/receipt_page.h"

#include "core/pos_preferences.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace tarvo::devices {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMargin = 2 * kPointsPerMm;

// Unset, empty and whitespace-only count the same, so a field saved as spaces leaves no bare "Tel:
// " label on the paper.
bool blank(const std::optional<QString>& value)
{
    return !value || value->trimmed().isEmpty();
}

} // namespace

ThermalPageFormat receiptPageFormat(int paperWidthMm)
{
    return { (paperWidthMm == 58 ? 58 : 80) * kPointsPerMm, kMargin };
}

void addReceiptHeader(PdfColumn& column, const std::optional<QString>& branch, const std::optional<QString>& address,
    const QString& businessName, const std::optional<QString>& phone, const std::optional<QString>& taxNo)
{
    column.text(businessName, 16, true);
    if (!blank(branch))
        column.text(branch->trimmed(), 9);
    if (!blank(address))
        column.text(*address, 8);
    if (!blank(phone))
        column.text(QStringLiteral("Tel: ") + *phone, 8);
    if (!blank(taxNo))
        column.text(QStringLiteral("VKN: ") + *taxNo, 8);
}

void addReceiptAmountRow(PdfColumn& column, const QString& label, double amount, bool emphasised,
    const std::optional<QString>& text)
{
    // A given text replaces the amount entirely, so the number passed beside it does not matter.
    column.labelValue(label, text ? *text : formatReceiptAmount(amount), emphasised ? 11 : 9, emphasised, 1.5);
}

std::optional<QImage> loadReceiptLogo(const std::optional<QString>& path, double contentWidth, const QString& dataFolder)
{
    if (blank(path))
        return std::nullopt;
    // An empty result means the path was not accepted. Like the checks below it ends in no logo,
    // and the receipt prints without one.
    const QString file = core::companyLogoFile(path->trimmed(), dataFolder);
    if (file.isEmpty())
        return std::nullopt;
    const QFileInfo info(file);
    if (!info.isFile() || info.size() == 0)
        return std::nullopt;
    QImageReader reader(info.filePath());
    const QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    // At a content width of 200 points the box is 0.55 × 200 × 4 = 440 pixels square. An image
    // smaller than the box is scaled up to it, and max keeps the side at one pixel or more.
    const int box = std::max(1, int(0.55 * contentWidth * 4)); // kept at 4 px per point for print sharpness
    return image.scaled(box, box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

PdfColumn buildReceiptPage(const ReceiptData& receipt, double contentWidth, const std::optional<QImage>& logo)
{
    PdfColumn page;
    if (logo && !logo->isNull()) {
        const double boxWidth = 0.55 * contentWidth;
        // boxWidth bounds the longer side. At a content width of 200 it is 110 points: a 440 × 220
        // logo prints 110 wide, a 220 × 440 one only 55 wide, which keeps its height at 110.
        const double width = logo->width() >= logo->height() ? boxWidth : boxWidth * logo->width() / logo->height();
        page.image(*logo, width);
        page.space(6);
    }
    PdfColumn header;
    addReceiptHeader(header, receipt.branchName, receipt.address, receipt.businessName, receipt.phone, receipt.taxNo);
    page.box(header, 0.8, 4, 6);
    page.space(8);
    page.cells({ { QStringLiteral("Fiş #%1").arg(receipt.receiptNo), 9, false, Qt::AlignLeft, 0 },
                   { formatReceiptDateTime(receipt.date), 8, false, Qt::AlignRight, -1 } },
        0);
    if (receipt.customerName) {
        page.space(4);
        page.text(QStringLiteral("Müşteri: ") + *receipt.customerName, 8, false, Qt::AlignLeft);
    }
    page.space(6);
    page.rule();
    page.space(4);
    for (const ReceiptLine& line : receipt.lines) {
        page.cells({ { line.name, 9, false, Qt::AlignLeft, 0 },
                       { QStringLiteral("x%1").arg(line.quantity), 9, false, Qt::AlignRight, 28 },
                       // Large amounts take room from the name rather than wrap or touch the quantity.
                       { formatReceiptAmount(line.quantity * line.unitPrice), 9, false, Qt::AlignRight, 52, true } },
            2);
    }
    page.space(6);
    page.rule();
    // The discount is stored positive and negated only here: 12.5 prints as "-12.50 TL", and 0
    // prints no row. The total below is printed as given, not summed from the lines.
    if (receipt.discount > 0)
        addReceiptAmountRow(page, QStringLiteral("İndirim"), -receipt.discount);
    addReceiptAmountRow(page, QStringLiteral("TOPLAM"), receipt.total, true);
    // A row without an amount shows its text instead; the 0 from value_or is then only a filler
    // that is not printed.
    for (const ReceiptPaymentRow& row : receiptPaymentRows(receipt))
        addReceiptAmountRow(page, row.label, row.amount.value_or(0), false,
            row.amount ? std::nullopt : std::optional<QString>(row.text));
    if (receipt.change > 0)
        addReceiptAmountRow(page, QStringLiteral("Para Üstü"), receipt.change);
    page.space(10);
    page.barcode(QString::number(receipt.receiptNo), 0.85 * contentWidth, 42);
    page.space(8);
    page.fittedText(QStringLiteral("Bizi tercih ettiğiniz için teşekkür ederiz!"), 9, true);
    page.space(4);
    page.text(QStringLiteral("Tarvo — İyi günler dileriz"), 8);
    return page;
}

QByteArray buildReceiptDocument(const ReceiptData& receipt, const ThermalPageFormat& format,
    const std::optional<QString>& logoPath, const QString& dataFolder)
{
    const double width = format.contentWidth();
    return renderThermalPage(format, buildReceiptPage(receipt, width, loadReceiptLogo(logoPath, width, dataFolder)));
}

} // namespace tarvo::devices
