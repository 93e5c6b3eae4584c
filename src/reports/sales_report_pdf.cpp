/*
 * Lays out a sales report as a paged A4 PDF and runs that work on a background thread. The
 * rendering function queues a title band, the summary boxes and the sales table on one page flow,
 * then has the flow rendered. Each queued block is a pair of callbacks, one giving its height for
 * a width and device, the other painting it into a rectangle, so both must lay the content out
 * alike. The table's callbacks share one object that holds font metrics and the row measured last.
 * The background task passes on progress and cancellation, and turns a failure into an error text
 * in the result.
 */
#include "reports/sales_report_pdf.h"

#include "devices/pdf_page.h"
#include "reports/pdf_money.h"
#include "reports/report_period.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPromise>
#include <QtConcurrent>

#include <algorithm>
#include <array>
#include <memory>

namespace tarvo::reports {

namespace {

// This blue fills the title band and also inks the amounts in the summary boxes.
const QColor kSalesPdfHeaderBlue(0x0D, 0x47, 0xA1);
const QColor kSalesPdfTableBlue(0x15, 0x65, 0xC0);
const QColor kSalesPdfCompanyInk(0xBB, 0xDE, 0xFB);
const QColor kSalesPdfBoxFill(0xF5, 0xF9, 0xFD);
const QColor kSalesPdfRule(0xB0, 0xBE, 0xC5);
const QColor kSalesPdfMutedInk(0x60, 0x7D, 0x8B);

// Shares, not widths: they add up to 7, so a table 700 wide gets columns of 110, 200, 110, 120 and
// 160. Their order is that of the cells built in salesRowCells.
constexpr std::array<double, 5> kSalesColumnRatios { 1.1, 2.0, 1.1, 1.2, 1.6 };
// Taken off both sides of a cell when it is measured and again when it is painted; the two must
// agree, or a text measured as fitting would be drawn in a different width.
constexpr double kSalesCellSide = 5;
constexpr double kSalesCellTopBottom = 4;
constexpr double kSalesRule = 0.5;
constexpr double kSalesTableFontSize = 8.5;

// Dividing by the sum of the shares makes the columns fill the given width whatever the shares add
// up to.
std::array<double, 5> salesColumnWidths(double width)
{
    double sum = 0;
    for (double ratio : kSalesColumnRatios)
        sum += ratio;
    std::array<double, 5> widths {};
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = width * kSalesColumnRatios[i] / sum;
    return widths;
}

using SalesCells = std::array<QString, 5>;

// The cells in column order, as text. A customer or payment type of nothing but spaces counts as
// missing and gets the fallback; any other text is kept untrimmed.
SalesCells salesRowCells(const SalesReportRow& row)
{
    const QString customer = row.customerName.trimmed().isEmpty() ? QStringLiteral("Perakende") : row.customerName;
    const QString payment = row.paymentType.trimmed().isEmpty() ? QStringLiteral("—") : row.paymentType;
    return { QStringLiteral("#") + QString::number(row.saleCode), customer, formatPdfLira(row.amount), payment,
        row.date + QLatin1Char(' ') + row.time };
}

using CellLines = std::array<bool, 5>; // whether each cell fits on one line

// Metrics of one face on the device being painted, made once per rendering: a year's table measures
// hundreds of thousands of cells.
struct SalesTableFaces {
    QFont regular = devices::pdfFont(kSalesTableFontSize, false);
    QFont bold = devices::pdfFont(kSalesTableFontSize, true);
    // The device both metrics and all advances were read for; null until the first measurement.
    const QPaintDevice* device = nullptr;
    std::unique_ptr<QFontMetricsF> regularMetrics;
    std::unique_ptr<QFontMetricsF> boldMetrics;
    // Advances of the Latin-1 characters in each face, read as they are first met; negative: not read.
    std::array<std::array<double, 256>, 2> advances {};

    // The row measured last, kept for its painting, which follows at once.
    qsizetype measuredRow = -1;
    // These cells and the line flags below belong to measuredRow; measureRow replaces all three
    // together.
    SalesCells measuredCells;
    CellLines measuredLines {};

    // Gives the metrics for a face, making both faces anew when the device changes, since text can
    // measure differently on another device.
    const QFontMetricsF& metrics(bool isBold, const QPaintDevice* on)
    {
        if (device != on || !regularMetrics) {
            device = on;
            regularMetrics = std::make_unique<QFontMetricsF>(regular, on);
            boldMetrics = std::make_unique<QFontMetricsF>(bold, on);
            // Advances read on the former device no longer hold. This also has to run the first
            // time: the arrays start at zero, which would pass for a width already read.
            for (auto& face : advances)
                face.fill(-1);
        }
        return isBold ? *boldMetrics : *regularMetrics;
    }

    // Whether the text fits the width on one line. Shaping a text costs about as much as drawing it,
    // so a text made of Latin-1 characters is first summed from their advances: shaping only moves
    // them closer together, by kerning, so a sum well inside the width fits for sure. Only a text that
    // comes close, or holds other characters, is shaped.
    bool fitsOneLine(const QString& text, double width, bool isBold, const QPaintDevice* on)
    {
        // Has to come before the advances are used, because it may reset them for a new device.
        const QFontMetricsF& m = metrics(isBold, on);
        std::array<double, 256>& face = advances[isBold ? 1 : 0];
        // With a width of 100, a sum of 98 is accepted at once, while 98.5 is left to the exact
        // measurement below.
        constexpr double kKerningAllowance = 2;
        double sum = 0;
        bool latin1 = true;
        for (const QChar c : text) {
            const char16_t code = c.unicode();
            // Control characters such as tabs have no plain advance to add, and characters from
            // 256 up, such as "ş" or "—", have no slot in the table.
            if (code >= 256 || code < 32) {
                latin1 = false;
                break;
            }
            double& advance = face[code];
            if (advance < 0)
                advance = m.horizontalAdvance(c);
            sum += advance;
            // Once over the width the quick test below cannot pass, so the remaining characters
            // need not be added; the shaped measurement decides.
            if (sum > width)
                break;
        }
        if (latin1 && sum + kKerningAllowance <= width)
            return true;
        return m.horizontalAdvance(text) <= width;
    }

    // Most cells fit on one line: only the others are laid out word by word.
    double cellHeight(const QString& text, double width, bool isBold, const QPaintDevice* on, bool* oneLine = nullptr)
    {
        const QFontMetricsF& m = metrics(isBold, on);
        const bool fits = text.isEmpty() || fitsOneLine(text, width, isBold, on);
        if (oneLine)
            *oneLine = fits;
        // An empty cell takes this path too and still counts as one line high.
        if (fits)
            return m.height();
        // The height of a million leaves room for any number of lines, and the width is kept at 1
        // or more because a very narrow column less its insets could come out at zero or below.
        const QRectF bounds = m.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6),
            int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere), text);
        return std::max(m.height(), bounds.height());
    }

    // The tallest cell sets the height of the whole row: 10 for one line and 20 for a wrapped cell
    // give 20 + 2 * 4 = 28. When `lines` is given, each cell's flag is filled in on the way.
    double rowHeight(const SalesCells& cells, double width, bool isBold, const QPaintDevice* on, CellLines* lines = nullptr)
    {
        const std::array<double, 5> widths = salesColumnWidths(width);
        double tallest = 0;
        for (size_t i = 0; i < cells.size(); ++i)
            tallest = std::max(tallest,
                cellHeight(cells[i], widths[i] - 2 * kSalesCellSide, isBold, on, lines ? &(*lines)[i] : nullptr));
        return tallest + 2 * kSalesCellTopBottom;
    }

    // Measures a sale in the regular face and keeps its cells and line flags, so that painting the
    // same row need not build or fit them again. Measuring another row overwrites them.
    double measureRow(qsizetype row, const SalesReportRow& sale, double width, const QPaintDevice* on)
    {
        measuredRow = row;
        measuredCells = salesRowCells(sale);
        return rowHeight(measuredCells, width, false, on, &measuredLines);
    }
};

// A cell known to fit on one line is drawn without being broken into lines: the same text in the
// same place, without the line breaking.
void paintSalesRow(QPainter& painter, const QRectF& rect, const SalesCells& cells, const QFont& font, const QColor& ink,
    const std::optional<QColor>& fill, bool firstRow, const CellLines* oneLine = nullptr)
{
    // Filled before the texts and rules, which would otherwise be covered.
    if (fill)
        painter.fillRect(rect, *fill);
    painter.setFont(font);
    painter.setPen(ink);
    const std::array<double, 5> widths = salesColumnWidths(rect.width());
    // Ruled around and between all cells: each row draws its sides, its inner rules and its bottom,
    // the first of a page its top as well, all in one go.
    std::array<QRectF, 8> rules;
    // Four inner rules, two sides, the bottom and, on a first row, the top: eight at most, exactly
    // what the array holds. A further column needs a larger array.
    size_t ruleCount = 0;
    double x = rect.left();
    for (size_t i = 0; i < cells.size(); ++i) {
        // Index 2 is the amount, set to the right so that figures line up.
        const Qt::Alignment alignment = i == 2 ? Qt::AlignRight : Qt::AlignLeft;
        // Without flags each cell may wrap, which gives the same place for a short text at the
        // cost of line breaking.
        const bool wrap = !oneLine || !(*oneLine)[i];
        painter.drawText(QRectF(x + kSalesCellSide, rect.top() + kSalesCellTopBottom, widths[i] - 2 * kSalesCellSide,
                             rect.height() - 2 * kSalesCellTopBottom),
            int(alignment | Qt::AlignTop) | (wrap ? int(Qt::TextWrapAnywhere) : 0), cells[i]);
        // Moved on before the rule is placed, so the rule is centred on the boundary between this
        // column and the next. The last column has none here; its right edge is ruled below.
        x += widths[i];
        if (i + 1 < cells.size())
            rules[ruleCount++] = QRectF(x - kSalesRule / 2, rect.top(), kSalesRule, rect.height());
    }
    rules[ruleCount++] = QRectF(rect.left(), rect.top(), kSalesRule, rect.height());
    rules[ruleCount++] = QRectF(rect.right() - kSalesRule, rect.top(), kSalesRule, rect.height());
    if (firstRow)
        rules[ruleCount++] = QRectF(rect.left(), rect.top(), rect.width(), kSalesRule);
    rules[ruleCount++] = QRectF(rect.left(), rect.bottom() - kSalesRule, rect.width(), kSalesRule);
    // The rules are thin filled rectangles, so the pen is switched off to keep an outline from
    // thickening them. The painter is left that way; the next row sets its own font and pen.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSalesPdfRule);
    painter.drawRects(rules.data(), int(ruleCount));
}

double salesLineHeight(const QFont& font, const QPaintDevice* device) { return QFontMetricsF(font, device).height(); }

// The height rule of SalesTableFaces::cellHeight without its caches, for the few texts of the
// title band: wrapped anywhere, and never less than one line, even when empty.
double salesWrappedHeight(const QFont& font, const QString& text, double width, const QPaintDevice* device)
{
    const QFontMetricsF metrics(font, device);
    if (text.isEmpty())
        return metrics.height();
    const QRectF bounds = metrics.boundingRect(
        QRectF(0, 0, std::max(1.0, width), 1e6), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere), text);
    return std::max(metrics.height(), bounds.height());
}

// Queues the blue band with title, company and period. The callbacks hold copies of the texts and
// fonts, so they don't depend on `content` staying alive.
void addSalesHeader(devices::PdfPageFlow& flow, const SalesReportPdfContent& content)
{
    const QFont titleFont = devices::pdfFont(18, true);
    const QFont companyFont = devices::pdfFont(11, false);
    const QFont periodFont = devices::pdfFont(10, false);
    const QString title = QStringLiteral("SATIŞ RAPORU");
    const QString company = content.companyName;
    const QString period = content.start.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" — ")
        + content.end.toString(QStringLiteral("dd.MM.yyyy"));
    constexpr double padding = 16;
    // Used for measuring and painting alike, so that a company name wrapping onto a second line
    // pushes the period down by just the height that was reserved.
    auto heights = [=](double width, const QPaintDevice* device) {
        const double inner = width - 2 * padding;
        return std::array<double, 3> { salesWrappedHeight(titleFont, title, inner, device),
            salesWrappedHeight(companyFont, company, inner, device), salesWrappedHeight(periodFont, period, inner, device) };
    };
    flow.block(
        [=](double width, const QPaintDevice* device) {
            const auto h = heights(width, device);
            // The 6 and 4 are the gaps stepped over between the texts while painting. Texts 24, 14
            // and 13 high give 32 + 24 + 6 + 14 + 4 + 13 = 93.
            return 2 * padding + h[0] + 6 + h[1] + 4 + h[2];
        },
        [=](QPainter& painter, const QRectF& rect) {
            const auto h = heights(rect.width(), painter.device());
            painter.setPen(Qt::NoPen);
            painter.setBrush(kSalesPdfHeaderBlue);
            painter.drawRoundedRect(rect, 6, 6);
            const double left = rect.left() + padding;
            const double inner = rect.width() - 2 * padding;
            double y = rect.top() + padding;
            const int flags = int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere);
            painter.setFont(titleFont);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(left, y, inner, h[0]), flags, title);
            y += h[0] + 6;
            painter.setFont(companyFont);
            painter.setPen(kSalesPdfCompanyInk);
            painter.drawText(QRectF(left, y, inner, h[1]), flags, company);
            y += h[1] + 4;
            painter.setFont(periodFont);
            // Drawn in the company's ink, as the pen is not changed in between.
            painter.drawText(QRectF(left, y, inner, h[2]), flags, period);
        });
}

// The five payment figures side by side, wrapping onto a further line when the page is too narrow;
// money booked for review follows them as a figure of its own while there is some.
void addSalesSummaryBoxes(devices::PdfPageFlow& flow, const SalesReportSummary& summary)
{
    const QFont labelFont = devices::pdfFont(9, false);
    const QFont valueFont = devices::pdfFont(11, true);
    QList<std::pair<QString, QString>> boxes {
        { QStringLiteral("Nakit"), formatPdfLira(summary.nakit) },
        { QStringLiteral("Pos"), formatPdfLira(summary.pos) },
        { QStringLiteral("Toplam"), formatPdfLira(summary.toplam) },
        { QStringLiteral("Gelirler"), formatPdfLira(summary.gelirler) },
        { QStringLiteral("Giderler"), formatPdfLira(summary.giderler) },
    };
    // Amounts are rounded to kuruş, so the smallest real one, 0.01, passes while a zero does not.
    if (summary.incelenecekOdemeler > 0.009)
        boxes.append({ QStringLiteral("İncelenecek Ödemeler"), formatPdfLira(summary.incelenecekOdemeler) });
    constexpr double padding = 8;
    constexpr double spacing = 8;
    struct Placed {
        QRectF rect;
    };
    // Places the boxes relative to the block's own top left corner. Height and painting both come
    // from here, so they agree on where a line breaks.
    auto place = [=](double width, const QPaintDevice* device) {
        const QFontMetricsF label(labelFont, device);
        const QFontMetricsF value(valueFont, device);
        const double boxHeight = 2 * padding + label.height() + 3 + value.height();
        // An equal share of the line after the gaps: at width 500, five boxes get (500 - 32) / 5 =
        // 93.6 each.
        const double minWidth = (width - spacing * (boxes.size() - 1)) / boxes.size();
        QList<QRectF> rects;
        double x = 0;
        double y = 0;
        for (const auto& [text, amount] : boxes) {
            // A box grows beyond its share when its label or amount needs more, but not beyond the
            // page.
            const double w = std::min(width,
                std::max(minWidth, 2 * padding + std::max(label.horizontalAdvance(text), value.horizontalAdvance(amount)) + 2));
            // The first box of a line stays there however wide it is, so no empty line arises. The
            // 0.01 absorbs rounding: five boxes of 93.6 end at 500, and a tiny excess must not
            // push the last one down.
            if (x > 0 && x + w > width + 0.01) {
                x = 0;
                y += boxHeight + spacing;
            }
            rects.append(QRectF(x, y, w, boxHeight));
            x += w + spacing;
        }
        return rects;
    };
    // Boxes share one height and lines only go downwards, so the last box is also the lowest.
    // There are at least five, so a last one exists.
    flow.block(
        [=](double width, const QPaintDevice* device) { return place(width, device).constLast().bottom(); },
        [=](QPainter& painter, const QRectF& rect) {
            const QList<QRectF> rects = place(rect.width(), painter.device());
            const double labelHeight = salesLineHeight(labelFont, painter.device());
            const double valueHeight = salesLineHeight(valueFont, painter.device());
            for (qsizetype i = 0; i < rects.size(); ++i) {
                const QRectF box = rects[i].translated(rect.topLeft());
                painter.setPen(QPen(kSalesPdfRule, 0.8));
                painter.setBrush(kSalesPdfBoxFill);
                // Drawn in by half the pen's 0.8 width, which keeps the whole outline inside the
                // box.
                painter.drawRoundedRect(box.adjusted(0.4, 0.4, -0.4, -0.4), 5, 5);
                const QRectF inner = box.adjusted(padding, padding, -padding, -padding);
                painter.setFont(labelFont);
                painter.setPen(kSalesPdfMutedInk);
                painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), labelHeight), int(Qt::AlignLeft | Qt::AlignTop),
                    boxes[i].first);
                painter.setFont(valueFont);
                painter.setPen(kSalesPdfHeaderBlue);
                // The 3 is the gap between label and amount already counted in the box height.
                painter.drawText(QRectF(inner.left(), inner.top() + labelHeight + 3, inner.width(), valueHeight),
                    int(Qt::AlignLeft | Qt::AlignTop), boxes[i].second);
            }
        });
}

// One set of faces is shared by all the table's callbacks, so its metrics and advances are read
// once and stay alive as long as a callback holds them.
void addSalesTable(devices::PdfPageFlow& flow, const SalesReportPdfContent& content)
{
    auto faces = std::make_shared<SalesTableFaces>();
    const SalesCells header { QStringLiteral("Kod"), QStringLiteral("Müşteri"), QStringLiteral("Tutar"), QStringLiteral("Ödeme"),
        QStringLiteral("Tarih") };
    // Measured in bold because it is painted in bold; the regular face could give a different
    // height.
    flow.tableHeader([faces, header](double width, const QPaintDevice* device) { return faces->rowHeight(header, width, true, device); },
        [faces, header](QPainter& painter, const QRectF& rect) {
            paintSalesRow(painter, rect, header, faces->bold, Qt::white, kSalesPdfTableBlue, true);
        });
    if (content.rows.isEmpty()) {
        const QString dash = QStringLiteral("—");
        const SalesCells empty { dash, QStringLiteral("Kayıt yok"), dash, dash, dash };
        // A period without sales still gets one row saying so, measured and painted without
        // touching the remembered row.
        flow.block([faces, empty](double width, const QPaintDevice* device) { return faces->rowHeight(empty, width, false, device); },
            [faces, empty](QPainter& painter, const QRectF& rect) {
                paintSalesRow(painter, rect, empty, faces->regular, Qt::black, std::nullopt, false);
            });
    } else {
        // The rows are shared, not copied: a year holds hundreds of thousands.
        const QList<SalesReportRow> rows = content.rows;
        flow.blocks(
            rows.size(),
            [faces, rows](qsizetype row, double width, const QPaintDevice* device) {
                return faces->measureRow(row, rows[row], width, device);
            },
            [faces, rows](qsizetype row, QPainter& painter, const QRectF& rect) {
                // A row is painted right after it was measured; its cells are built and fitted once.
                if (faces->measuredRow == row) {
                    // Passing the flags lets cells that fit skip line breaking.
                    paintSalesRow(painter, rect, faces->measuredCells, faces->regular, Qt::black, std::nullopt, false,
                        &faces->measuredLines);
                    return;
                }
                // Reached when another row has been measured since: the cells are built again and
                // each may wrap, as no flags are known for them.
                paintSalesRow(painter, rect, salesRowCells(rows[row]), faces->regular, Qt::black, std::nullopt, false);
            });
    }
    flow.endTable();
}

} // namespace

QString salesReportPdfName(const QDate& start, const QDate& end)
{
    return QStringLiteral("satis_raporu_") + dateKeyYmd(start) + QLatin1Char('_') + dateKeyYmd(end) + QStringLiteral(".pdf");
}

// The fallback name stands in for a missing row or a null name only. A stored name of just spaces
// comes back empty, and the title band keeps a line for it.
QString salesReportCompanyName(const std::optional<QVariantMap>& companyRow)
{
    if (!companyRow)
        return QStringLiteral("Tarvo");
    const QVariant name = companyRow->value(QStringLiteral("my_company_name"));
    if (!name.isValid() || name.isNull())
        return QStringLiteral("Tarvo");
    return name.toString().trimmed();
}

// Blocks are added in the order they appear on the page. The work runs on the calling thread, and
// `control` carries the cancel check and the progress callback.
QByteArray renderSalesReportPdf(const SalesReportPdfContent& content, const devices::PdfRenderControl& control)
{
    devices::PdfPageFlow flow;
    addSalesHeader(flow, content);
    flow.gap(14);
    addSalesSummaryBoxes(flow, content.summary);
    flow.gap(16);
    addSalesTable(flow, content);
    return devices::renderPagedPdf(devices::a4Portrait(36, 40), flow, QStringLiteral("Satış Raporu"), control);
}

// The future brings either the bytes with an empty error or no bytes with an error text, and no
// result at all after a cancellation.
QFuture<SalesReportPdfResult> startSalesReportPdf(SalesReportPdfContent content)
{
    // A missing face fails here, on the UI thread, before any worker draws with it.
    devices::pdfFont(10, false);
    // Both weights are tried because the report draws with both; the returned fonts themselves are
    // not needed.
    devices::pdfFont(10, true);
    // The content is moved into the task, so the rows live as long as the work does, whatever the
    // caller drops.
    return QtConcurrent::run([content = std::move(content)](QPromise<SalesReportPdfResult>& promise) {
        promise.setProgressRange(0, 1000);
        // Starts at a value no progress can have, so that a first 0 is reported too.
        int reported = -1;
        devices::PdfRenderControl control;
        control.cancelled = [&promise] { return promise.isCanceled(); };
        control.progress = [&promise, &reported](qsizetype placed, qsizetype total) {
            // Multiplied before dividing, as whole numbers would otherwise give 0 until the end:
            // 150000 of 300000 gives 500. With nothing to place the work counts as complete.
            const int permille = total > 0 ? int(placed * 1000 / total) : 1000;
            // With 300000 blocks about 300 calls fall on the same value; only a change is passed
            // on, which spares the receiver the repeats.
            if (permille != reported) {
                reported = permille;
                promise.setProgressValue(permille);
            }
        };
        try {
            QByteArray bytes = renderSalesReportPdf(content, control);
            // A cancellation can arrive after the renderer's last check, so finished bytes are
            // dropped here as well.
            if (!promise.isCanceled())
                promise.addResult(SalesReportPdfResult { std::move(bytes), QString() });
        } catch (const devices::PdfRenderCancelled&) {
            // Cancelled: nothing to hand over.
        } catch (const std::exception& error) {
            // The failure travels as an ordinary result, so the receiver reads it from the error
            // text and not from an exception.
            promise.addResult(SalesReportPdfResult { {}, QString::fromUtf8(error.what()) });
        }
    });
}

} // namespace tarvo::reports
