/*
 * Lays out a column of content and renders it as a one-page PDF as tall as that content. The
 * content methods append blocks of two closures: one gives the block's height for a width and a
 * device, the other paints it into a rectangle of that height. height() sums the first kind and
 * paint() walks the same blocks downwards, so both need the same width and device for the page to
 * fit. renderThermalPage measures, sets the page size, paints, then patches the finished bytes.
 * Fonts come from faces loaded once per process.
 */
#include "devices/pdf_page.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainterPath>
#include <QPdfWriter>
#include <QRegularExpression>

#include <zint.h>

#include <cmath>
#include <mutex>

namespace tarvo::devices {

namespace {

const char* const kRegularFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// Outcome of the one font load: either family is set, or error holds the message that pdfFont
// throws.
struct LoadedFaces {
    QString family;
    QString error;
};

// The result is kept for the life of the process, a failure included: later calls get the same
// error and do not try the files again. Threads that arrive during the first load wait in
// call_once until it ends.
const LoadedFaces& loadedFaces()
{
    static LoadedFaces faces;
    static std::once_flag once;
    std::call_once(once, [] {
        const int regular = QFontDatabase::addApplicationFont(QString::fromUtf8(kRegularFontFile));
        const int bold = QFontDatabase::addApplicationFont(QString::fromUtf8(kBoldFontFile));
        if (regular < 0 || bold < 0) {
            faces.error = QStringLiteral("Fiş yazı tipi yüklenemedi (%1)")
                              .arg(QString::fromUtf8(regular < 0 ? kRegularFontFile : kBoldFontFile));
            return;
        }
        // The name is taken from the regular face alone; pdfFont reaches the bold one by weight
        // under this same family name.
        const QStringList families = QFontDatabase::applicationFontFamilies(regular);
        if (families.isEmpty())
            faces.error = QStringLiteral("Fiş yazı tipi okunamadı (%1)").arg(QString::fromUtf8(kRegularFontFile));
        else
            faces.family = families.first();
    });
    return faces;
}

// The PDF writer keeps whole points in its page boxes; the thermal widths are not whole, so the
// boxes are written again with the exact sizes and the cross-reference offsets moved to match.
QByteArray withExactMediaBox(QByteArray pdf, double width, double height)
{
    static const QRegularExpression boxPattern(QStringLiteral(R"(/(MediaBox|CropBox|TrimBox) \[0 0 [0-9.]+ [0-9.]+\])"));
    const QString exact = QStringLiteral("[0 0 %1 %2]").arg(QString::number(width, 'f', 10), QString::number(height, 'f', 10));
    struct Edit {
        qsizetype position;
        qsizetype oldLength;
        QByteArray replacement;
    };
    // Positions and lengths refer to the bytes as they came in. Nothing is replaced until every
    // offset has been worked out from them.
    QList<Edit> edits;
    // Latin-1 turns each byte into one character, so match positions in the text are also byte
    // positions in the PDF, whatever binary data it holds.
    const QString text = QString::fromLatin1(pdf);
    auto matches = boxPattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        edits.append({ match.capturedStart(), match.capturedLength(),
            ("/" + match.captured(1) + " " + exact).toLatin1() });
    }
    if (edits.isEmpty())
        return pdf;
    // The +1 steps over the leading newline to the "x" of xref. A failed search gives -1 + 1 = 0,
    // hence the <= 0 test below.
    const qsizetype xrefPosition = pdf.lastIndexOf("\nxref\n") + 1;
    const qsizetype startxrefPosition = pdf.lastIndexOf("startxref\n");
    if (xrefPosition <= 0 || startxrefPosition < 0)
        throw PdfLayoutError("PDF çapraz başvuru tablosu bulunamadı");
    // How far a byte at this old offset moves: the growth of the boxes before it. "/MediaBox [0 0
    // 227 500]" is 23 bytes and becomes 45 with ten decimals, so an object at 900 after that one
    // box moves to 922.
    auto shiftFor = [&](qsizetype offset) {
        qsizetype shift = 0;
        for (const Edit& edit : edits) {
            if (edit.position < offset)
                shift += edit.replacement.size() - edit.oldLength;
        }
        return shift;
    };
    // Rewrite the table entries ("oooooooooo ggggg n") before the body edits move the table.
    QByteArray table = pdf.mid(xrefPosition, startxrefPosition - xrefPosition);
    QList<QByteArray> lines = table.split('\n');
    for (QByteArray& line : lines) {
        // Picks out the entries of objects in use; the section heading, the free entries ("f" in
        // place of "n") and the trailer lines pass through unchanged.
        if (line.size() >= 18 && line.at(10) == ' ' && line.at(16) == ' ' && line.at(17) == 'n') {
            const qsizetype offset = line.left(10).toLongLong();
            // An entry has a fixed width, so the new offset is padded back to ten digits:
            // 0000000900 becomes 0000000922.
            line.replace(0, 10, QByteArray::number(offset + shiftFor(offset)).rightJustified(10, '0'));
        }
    }
    table = lines.join('\n');
    QByteArray tail = pdf.mid(startxrefPosition);
    const QList<QByteArray> tailLines = tail.split('\n');
    if (tailLines.size() < 2)
        throw PdfLayoutError("PDF sonu okunamadı");
    const qsizetype newXref = xrefPosition + shiftFor(xrefPosition);
    QByteArray body = pdf.left(xrefPosition);
    // From the last edit to the first, because a replacement changes the length and would move the
    // positions of the edits behind it.
    for (qsizetype i = edits.size() - 1; i >= 0; --i)
        body.replace(edits[i].position, edits[i].oldLength, edits[i].replacement);
    QList<QByteArray> newTail = tailLines;
    // The line after "startxref" holds the offset of the table, which has moved with the body.
    newTail[1] = QByteArray::number(newXref);
    return body + table + newTail.join('\n');
}

// The layout rectangle is 1e6 high so that only the width limits the text and the returned height
// is that of all its wrapped lines.
QRectF wrappedRect(const QFont& font, const QString& text, double width, Qt::Alignment alignment, const QPaintDevice* device)
{
    const QFontMetricsF metrics(font, device);
    return metrics.boundingRect(QRectF(0, 0, width, 1e6), int(alignment | Qt::AlignTop | Qt::TextWordWrap), text);
}

// Empty text still takes one line, so an empty cell or text block keeps its row height.
double textHeight(const QFont& font, const QString& text, double width, const QPaintDevice* device)
{
    const double line = QFontMetricsF(font, device).height();
    if (text.isEmpty())
        return line;
    return std::max(line, wrappedRect(font, text, width, Qt::AlignLeft, device).height());
}

struct BarcodeBars {
    QList<QRectF> bars; // in module units
    double width = 0;
    double height = 0;
};

// Copies the bars out of the zint symbol, because the vector belongs to the symbol and is freed
// with it on return. The deleter also frees it when a throw leaves the function.
BarcodeBars code128Bars(const QString& data)
{
    std::unique_ptr<zint_symbol, decltype(&ZBarcode_Delete)> symbol(ZBarcode_Create(), &ZBarcode_Delete);
    if (!symbol)
        throw PdfLayoutError("Barkod oluşturulamadı");
    symbol->symbology = BARCODE_CODE128;
    // zint's own caption is off; PdfColumn::barcode prints the data with the page font.
    symbol->show_hrt = 0;
    const QByteArray bytes = data.toUtf8();
    // zint reports warnings with codes below ZINT_ERROR; those still give a usable symbol and are
    // let through.
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size())) >= ZINT_ERROR
        || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector)
        throw PdfLayoutError(QStringLiteral("Barkod oluşturulamadı: %1").arg(QString::fromUtf8(symbol->errtxt)).toStdString());
    BarcodeBars result;
    result.width = symbol->vector->width;
    result.height = symbol->vector->height;
    for (const zint_vector_rect* rect = symbol->vector->rectangles; rect; rect = rect->next)
        result.bars.append(QRectF(rect->x, rect->y, rect->width, rect->height));
    return result;
}

} // namespace

QFont pdfFont(double pointSize, bool bold)
{
    const LoadedFaces& faces = loadedFaces();
    if (!faces.error.isEmpty())
        throw PdfLayoutError(faces.error.toStdString());
    QFont font(faces.family);
    font.setPointSizeF(pointSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    // Without shaping "fi" stays two searchable letters in the PDF instead of one ligature glyph.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferOutline | QFont::PreferNoShaping));
    font.setHintingPreference(QFont::PreferNoHinting);
    // QFontInfo tells which font Qt really picked. Another family here means a substitute, which
    // is refused instead of printed.
    if (QFontInfo(font).family() != faces.family)
        throw PdfLayoutError(QStringLiteral("Fiş yazı tipi kullanılamıyor: %1").arg(faces.family).toStdString());
    return font;
}

void PdfColumn::space(double height)
{
    m_blocks.append({ [height](double, const QPaintDevice*) { return height; }, [](QPainter&, const QRectF&) {} });
}

// The band is 16 pt whatever the thickness: a 0.6 pt line fills 7.7 to 8.3 pt below its top.
void PdfColumn::rule(double thickness)
{
    m_blocks.append({ [](double, const QPaintDevice*) { return 16.0; },
        [thickness](QPainter& painter, const QRectF& rect) {
            painter.fillRect(QRectF(rect.left(), rect.center().y() - thickness / 2, rect.width(), thickness), Qt::black);
        } });
}

// The font is made when the block is added, so a missing face throws here and not halfway through
// painting.
void PdfColumn::text(const QString& text, double pointSize, bool bold, Qt::Alignment alignment)
{
    const QFont font = pdfFont(pointSize, bold);
    m_blocks.append({ [=](double width, const QPaintDevice* device) { return textHeight(font, text, width, device); },
        [=](QPainter& painter, const QRectF& rect) {
            painter.setFont(font);
            painter.drawText(rect, int(alignment | Qt::AlignTop | Qt::TextWordWrap), text);
        } });
}

// The size is worked out again in both closures from the width and device they are given, so
// measured and painted sizes agree.
void PdfColumn::fittedText(const QString& text, double pointSize, bool bold)
{
    const QFont full = pdfFont(pointSize, bold);
    auto fitted = [=](double width, const QPaintDevice* device) {
        const double advance = QFontMetricsF(full, device).horizontalAdvance(text);
        // Text that fits keeps its full size; the second test keeps text without any advance, such
        // as an empty string, out of the division below.
        if (advance <= width || advance <= 0)
            return full;
        // Scales by the overshoot and cuts down to a tenth of a point: 20 pt text 230 wide in a
        // width of 200 gives 17.39, so 17.3. Rounding up could make it too wide again.
        return pdfFont(std::floor(pointSize * width / advance * 10) / 10, bold);
    };
    m_blocks.append({ [=](double width, const QPaintDevice* device) { return QFontMetricsF(fitted(width, device), device).height(); },
        [=](QPainter& painter, const QRectF& rect) {
            painter.setFont(fitted(rect.width(), painter.device()));
            painter.drawText(rect, int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip), text);
        } });
}

void PdfColumn::cells(const QList<Cell>& cells, double padding)
{
    struct Placed {
        Cell cell;
        QFont font;
    };
    QList<Placed> placed;
    for (const Cell& cell : cells)
        placed.append({ cell, pdfFont(cell.pointSize, cell.bold) });
    // A width below 0 means the text's own width (measured on the device).
    auto widths = [placed](double width, const QPaintDevice* device) {
        double fixed = 0;
        int flexible = 0;
        QList<double> own;
        for (const Placed& p : placed) {
            // The extra point is slack, so that a cell as wide as its own text does not wrap over
            // a rounding difference.
            const double natural = QFontMetricsF(p.font, device).horizontalAdvance(p.cell.text) + 1;
            own.append(p.cell.width < 0 ? natural : p.cell.growToFit ? std::max(p.cell.width, natural) : p.cell.width);
            fixed += own.last();
            // Counts cells whose resolved width is 0. A growToFit cell given as 0 has already
            // become its natural width and takes no share of the rest.
            flexible += own.last() == 0 ? 1 : 0;
        }
        // Flexible cells share the remainder equally: in a width of 200 with fixed cells of 50 and
        // 40, two of them get 55 each. If the fixed cells overrun the width, the share stops at 0
        // instead of going negative.
        const double rest = flexible ? std::max(0.0, width - fixed) / flexible : 0;
        QList<double> result;
        for (double w : own)
            result.append(w != 0 ? w : rest);
        return result;
    };
    m_blocks.append({ [=](double width, const QPaintDevice* device) {
                         const QList<double> w = widths(width, device);
                         // The cell that wraps to the most lines sets the height of the whole row.
                         double tallest = 0;
                         for (qsizetype i = 0; i < placed.size(); ++i)
                             tallest = std::max(tallest, textHeight(placed[i].font, placed[i].cell.text, w[i], device));
                         return tallest + 2 * padding;
                     },
        [=](QPainter& painter, const QRectF& rect) {
            const QList<double> w = widths(rect.width(), painter.device());
            double x = rect.left();
            for (qsizetype i = 0; i < placed.size(); ++i) {
                painter.setFont(placed[i].font);
                painter.drawText(QRectF(x, rect.top() + padding, w[i], rect.height() - 2 * padding),
                    int(placed[i].cell.alignment | Qt::AlignTop | Qt::TextWordWrap), placed[i].cell.text);
                x += w[i];
            }
        } });
}

void PdfColumn::labelValue(const QString& label, const QString& value, double pointSize, bool bold, double padding)
{
    // The value keeps its natural width; the label wraps in what is left.
    cells({ { label, pointSize, bold, Qt::AlignLeft, 0 }, { value, pointSize, bold, Qt::AlignRight, -1 } }, padding);
}

void PdfColumn::image(const QImage& image, double width)
{
    // A null image adds no block and so no height; the width test also guards the division below.
    if (image.isNull() || image.width() <= 0)
        return;
    // Keeps the proportions: 400 x 100 pixels at a width of 120 pt give a height of 30 pt.
    const double height = width * image.height() / image.width();
    m_blocks.append({ [height](double, const QPaintDevice*) { return height; },
        [image, width, height](QPainter& painter, const QRectF& rect) {
            const QRectF target(rect.left() + (rect.width() - width) / 2, rect.top(), width, height);
            painter.drawImage(target, image);
        } });
}

// Encoding happens when the block is added, so data that zint refuses throws before any page is
// begun.
void PdfColumn::barcode(const QString& data, double width, double height)
{
    const BarcodeBars bars = code128Bars(data);
    const QFont font = pdfFont(8, false);
    m_blocks.append({ [=](double, const QPaintDevice* device) { return height + 1 + QFontMetricsF(font, device).height(); },
        [=](QPainter& painter, const QRectF& rect) {
            const double numberHeight = QFontMetricsF(font, painter.device()).height();
            const double left = rect.left() + (rect.width() - width) / 2;
            // Stretches the symbol from its own units to the requested size, each axis separately:
            // a symbol 200 units wide printed 100 pt wide scales by 0.5.
            const double scaleX = width / bars.width;
            const double scaleY = height / bars.height;
            for (const QRectF& bar : bars.bars)
                painter.fillRect(QRectF(left + bar.x() * scaleX, rect.top() + bar.y() * scaleY, bar.width() * scaleX,
                                     bar.height() * scaleY),
                    Qt::black);
            painter.setFont(font);
            painter.drawText(QRectF(rect.left(), rect.top() + height + 1, rect.width(), numberHeight),
                int(Qt::AlignHCenter | Qt::AlignTop), data);
        } });
}

// Padding applies above and below only; sideways the inner column loses just the two borders. With
// width 200, border 1 and padding 4 it gets 198 and the box is 10 pt taller than its content.
void PdfColumn::box(PdfColumn inner, double border, double radius, double padding)
{
    m_blocks.append({ [=](double width, const QPaintDevice* device) { return inner.height(width - 2 * border, device) + 2 * padding + 2 * border; },
        [=](QPainter& painter, const QRectF& rect) {
            // The restore below keeps this pen and brush from reaching the inner column and later
            // blocks.
            painter.save();
            painter.setPen(QPen(Qt::black, border));
            painter.setBrush(Qt::NoBrush);
            // A pen draws centred on its path, so the path is moved in by half the border to keep
            // the whole stroke inside the rectangle.
            const double half = border / 2;
            painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
            painter.restore();
            inner.paint(painter, rect.top() + border + padding, rect.left() + border, rect.width() - 2 * border);
        } });
}

void PdfColumn::band(PdfColumn inner, double ruleThickness, double padding)
{
    m_blocks.append({ [=](double width, const QPaintDevice* device) { return inner.height(width, device) + 2 * padding + 2 * ruleThickness; },
        [=](QPainter& painter, const QRectF& rect) {
            painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), ruleThickness), Qt::black);
            painter.fillRect(QRectF(rect.left(), rect.bottom() - ruleThickness, rect.width(), ruleThickness), Qt::black);
            inner.paint(painter, rect.top() + ruleThickness + padding, rect.left(), rect.width());
        } });
}

double PdfColumn::height(double width, const QPaintDevice* device) const
{
    double total = 0;
    for (const Block& block : m_blocks)
        total += block.measure(width, device);
    return total;
}

// Measures each block again on the painter's device, which gives the heights that height() summed
// for the same width and device.
void PdfColumn::paint(QPainter& painter, double top, double left, double width) const
{
    double y = top;
    for (const Block& block : m_blocks) {
        const double h = block.measure(width, painter.device());
        block.paint(painter, QRectF(left, y, width, h));
        y += h;
    }
}

QByteArray renderThermalPage(const ThermalPageFormat& format, const PdfColumn& column)
{
    const double width = format.contentWidth();
    QByteArray bytes;
    double pageHeight = 0;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit is one point
        writer.setCreator(QStringLiteral("Tarvo"));
        // Must come after setResolution, which the font metrics depend on, and before the layout,
        // which needs the height. Content of 300.4 pt with margins of 8 gives 316.4, rounded up to
        // 317 so the last block is not cut.
        pageHeight = std::ceil(column.height(width, &writer) + 2 * format.marginPoints);
        const QPageLayout layout(QPageSize(QSizeF(format.widthPoints, pageHeight), QPageSize::Point, QString(),
                                     QPageSize::ExactMatch),
            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        // Set before the painter begins, so that it applies to the first page. The layout's
        // margins are zero because paint() is given the margin as its offset.
        if (!writer.setPageLayout(layout))
            throw PdfLayoutError("Sayfa boyutu ayarlanamadı");
        QPainter painter;
        if (!painter.begin(&writer))
            throw PdfLayoutError("PDF sayfası açılamadı");
        painter.setRenderHint(QPainter::Antialiasing);
        column.paint(painter, format.marginPoints, format.marginPoints, width);
        if (!painter.end())
            throw PdfLayoutError("PDF sayfası yazılamadı");
    }
    // Checked after the inner scope, when the writer and buffer are gone and the bytes are
    // complete.
    if (bytes.isEmpty())
        throw PdfLayoutError("PDF sayfası boş kaldı");
    return withExactMediaBox(bytes, format.widthPoints, pageHeight);
}

// Reads the first MediaBox in byte order, in the spacing withExactMediaBox writes; the QSizeF
// returned without a match is invalid.
QSizeF pdfPageSizePoints(const QByteArray& pdf)
{
    static const QRegularExpression pattern(QStringLiteral(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])"));
    const auto match = pattern.match(QString::fromLatin1(pdf));
    if (!match.hasMatch())
        return {};
    return { match.captured(1).toDouble(), match.captured(2).toDouble() };
}

} // namespace tarvo::devices
