/*
 * Turns a recorded flow of blocks, gaps and tables into a paged PDF. The PdfPageFlow methods only
 * queue entries; renderPagedPdf flattens them into items, one per row, and layOutFlow walks the
 * items once, handing each block's page and rectangle back to be painted at once. A height may be
 * asked for more than once, so a measure callback must give the same answer each time. Failures
 * and cancellation leave as exceptions, so no partial document is returned.
 */
#include "devices/pdf_document.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace tarvo::devices {

namespace {

enum class FlowRole { block, gap, tableHeader, tableEnd };

// One placed thing of the flow: an entry, or one row of an entry of rows.
struct FlowItem {
    FlowRole role;
    qsizetype entry;
    qsizetype row; // -1 for an entry that is not rows
    double gapHeight;
};

// Places the items on pages (numbered from 0); `place` gets every block with its page and rectangle,
// in order, repeated table headers included.
void layOutFlow(const PagedPdfFormat& format, const QList<FlowItem>& items,
    const std::function<double(const FlowItem& item, double width)>& measure,
    const std::function<void(int page, qsizetype item, const QRectF& rect)>& place, const PdfRenderControl& control)
{
    const double top = format.margins.top();
    const double left = format.margins.left();
    const double width = format.contentWidth();
    const double bottom = top + format.contentHeight();
    auto heightOf = [&](qsizetype i) { return measure(items[i], width); };
    int page = 0;
    double y = top;
    double pageStart = top; // below the repeated header, if any
    qsizetype header = -1; // the header of the table being laid out, if any
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (control.cancelled && control.cancelled())
            throw PdfRenderCancelled();
        if (control.progress)
            control.progress(i, items.size());
        const FlowItem& item = items[i];
        if (item.role == FlowRole::gap) {
            // A gap at the start of a page or directly below a repeated header is dropped. One
            // that carries y past the bottom makes the next block break, and nothing of it is
            // carried over.
            if (y > pageStart + 0.01)
                y += item.gapHeight;
            continue;
        }
        if (item.role == FlowRole::tableEnd) {
            // Blocks after the table no longer get its header when they break.
            header = -1;
            continue;
        }
        const double h = heightOf(i);
        // With y at 110, bottom at 150, a header of 20 and a first row of 25, the sum of 155 is
        // too much, so both move on although the header alone would fit.
        double needed = h;
        // A header keeps the first row under it on its page.
        if (item.role == FlowRole::tableHeader && i + 1 < items.size() && items[i + 1].role == FlowRole::block)
            needed += heightOf(i + 1);
        // Breaks only when something already stands on the page. A block taller than the page is
        // therefore placed in one piece at its start, without a blank page before it. The 0.01
        // keeps rounding in the summed heights from forcing a break.
        if (y + needed > bottom + 0.01 && y > pageStart + 0.01) {
            ++page;
            y = top;
            // Only blocks bring the header along; a new table header that breaks must not get the
            // old one above it.
            if (header >= 0 && item.role == FlowRole::block) {
                const double headerHeight = heightOf(header);
                place(page, header, QRectF(left, y, width, headerHeight));
                y += headerHeight;
            }
            // Lies below the repeated header, so that header alone does not count as content.
            pageStart = y;
        }
        place(page, i, QRectF(left, y, width, h));
        y += h;
        if (item.role == FlowRole::tableHeader)
            header = i;
    }
    if (control.progress)
        control.progress(items.size(), items.size());
}

} // namespace

// 595.28 by 841.89 points is 210 by 297 mm at 72 points to the inch.
PagedPdfFormat a4Portrait(double sideMargin, double topBottomMargin)
{
    return { QSizeF(595.28, 841.89), QMarginsF(sideMargin, topBottomMargin, sideMargin, topBottomMargin) };
}

void PdfPageFlow::block(Measure measure, Paint paint)
{
    Entry entry;
    entry.measure = std::move(measure);
    entry.paint = std::move(paint);
    m_entries.append(std::move(entry));
}

// Stays one entry however many rows there are, since the callbacks receive the row index. A count
// of 0 places nothing.
void PdfPageFlow::blocks(qsizetype count, RowMeasure measure, RowPaint paint)
{
    Entry entry;
    entry.kind = Kind::rows;
    entry.count = count;
    entry.rowMeasure = std::move(measure);
    entry.rowPaint = std::move(paint);
    m_entries.append(std::move(entry));
}

void PdfPageFlow::column(PdfColumn column)
{
    // Both callbacks hold their own copy of the column, so the flow does not depend on the
    // caller's. Painting gets the same width as measuring, which keeps height and drawing in step.
    block([column](double width, const QPaintDevice* device) { return column.height(width, device); },
        [column](QPainter& painter, const QRectF& rect) { column.paint(painter, rect.top(), rect.left(), rect.width()); });
}

void PdfPageFlow::gap(double height)
{
    Entry entry;
    entry.kind = Kind::gap;
    entry.height = height;
    m_entries.append(std::move(entry));
}

void PdfPageFlow::tableHeader(Measure measure, Paint paint)
{
    Entry entry;
    entry.kind = Kind::tableHeader;
    entry.measure = std::move(measure);
    entry.paint = std::move(paint);
    m_entries.append(std::move(entry));
}

void PdfPageFlow::endTable()
{
    Entry entry;
    entry.kind = Kind::tableEnd;
    m_entries.append(std::move(entry));
}

QByteArray renderPagedPdf(
    const PagedPdfFormat& format, const PdfPageFlow& flow, const QString& title, const PdfRenderControl& control)
{
    const auto& entries = flow.m_entries;
    QList<FlowItem> items;
    for (qsizetype e = 0; e < entries.size(); ++e) {
        const PdfPageFlow::Entry& entry = entries[e];
        switch (entry.kind) {
        case PdfPageFlow::Kind::block:
            items.append({ FlowRole::block, e, -1, 0 });
            break;
        case PdfPageFlow::Kind::gap:
            items.append({ FlowRole::gap, e, -1, entry.height });
            break;
        case PdfPageFlow::Kind::tableHeader:
            items.append({ FlowRole::tableHeader, e, -1, 0 });
            break;
        case PdfPageFlow::Kind::tableEnd:
            items.append({ FlowRole::tableEnd, e, -1, 0 });
            break;
        case PdfPageFlow::Kind::rows:
            // A block followed by an entry of three rows becomes (0, -1), (1, 0), (1, 1), (1, 2)
            // as entry and row.
            items.reserve(items.size() + entry.count);
            for (qsizetype row = 0; row < entry.count; ++row)
                items.append({ FlowRole::block, e, row, 0 });
            break;
        }
    }

    QByteArray bytes;
    {
        // The inner scope ends painter, writer and buffer, in that order, before the bytes are
        // read.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit is one point
        writer.setCreator(QStringLiteral("Tarvo"));
        writer.setTitle(title);
        // The writer gets no margins of its own, because the rectangles from layOutFlow already
        // contain the format's margins and would be shifted twice.
        const QPageLayout layout(QPageSize(format.sizePoints, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
            QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        if (!writer.setPageLayout(layout))
            throw PdfLayoutError("Sayfa boyutu ayarlanamadı");
        QPainter painter;
        if (!painter.begin(&writer))
            throw PdfLayoutError("PDF sayfası açılamadı");
        painter.setRenderHint(QPainter::Antialiasing);
        int currentPage = 0;
        layOutFlow(
            format, items,
            [&](const FlowItem& item, double width) {
                const PdfPageFlow::Entry& entry = entries[item.entry];
                return item.row < 0 ? entry.measure(width, &writer) : entry.rowMeasure(item.row, width, &writer);
            },
            [&](int page, qsizetype index, const QRectF& rect) {
                // Painting starts on page 0, and a page is added only when a block lands on a
                // later one, so gaps at the end add none.
                while (currentPage < page) {
                    if (!writer.newPage())
                        throw PdfLayoutError("Yeni PDF sayfası açılamadı");
                    ++currentPage;
                }
                const FlowItem& item = items[index];
                const PdfPageFlow::Entry& entry = entries[item.entry];
                // Keeps a pen, font or clip set by one callback from reaching the next.
                painter.save();
                if (item.row < 0)
                    entry.paint(painter, rect);
                else
                    entry.rowPaint(item.row, painter, rect);
                painter.restore();
            },
            control);
        // Ended explicitly because the painter's destructor could not report a failure.
        if (!painter.end())
            throw PdfLayoutError("PDF sayfası yazılamadı");
    }
    if (bytes.isEmpty())
        throw PdfLayoutError("PDF belgesi boş kaldı");
    return bytes;
}

} // namespace tarvo::devices
