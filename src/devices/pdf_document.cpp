#include "devices/pdf_document.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>

namespace tarvo::devices {

namespace {

enum class FlowRole { block, gap, tableHeader, tableEnd };

struct FlowItem {
    FlowRole role;
    const PdfPageFlow::Measure* measure;
    double gapHeight;
};

// Places the items on pages (numbered from 0); `place` gets every block with its page and rectangle,
// in order, repeated table headers included.
void layOutFlow(const PagedPdfFormat& format, const QList<FlowItem>& items,
    const std::function<void(int page, qsizetype item, const QRectF& rect)>& place, const QPaintDevice* device)
{
    const double top = format.margins.top();
    const double left = format.margins.left();
    const double width = format.contentWidth();
    const double bottom = top + format.contentHeight();
    auto heightOf = [&](qsizetype i) { return (*items[i].measure)(width, device); };
    int page = 0;
    double y = top;
    double pageStart = top; // below the repeated header, if any
    qsizetype header = -1; // the header of the table being laid out, if any
    for (qsizetype i = 0; i < items.size(); ++i) {
        const FlowItem& item = items[i];
        if (item.role == FlowRole::gap) {
            if (y > pageStart + 0.01)
                y += item.gapHeight;
            continue;
        }
        if (item.role == FlowRole::tableEnd) {
            header = -1;
            continue;
        }
        const double h = heightOf(i);
        double needed = h;
        // A header keeps the first row under it on its page.
        if (item.role == FlowRole::tableHeader && i + 1 < items.size() && items[i + 1].role == FlowRole::block)
            needed += heightOf(i + 1);
        if (y + needed > bottom + 0.01 && y > pageStart + 0.01) {
            ++page;
            y = top;
            if (header >= 0 && item.role == FlowRole::block) {
                const double headerHeight = heightOf(header);
                place(page, header, QRectF(left, y, width, headerHeight));
                y += headerHeight;
            }
            pageStart = y;
        }
        place(page, i, QRectF(left, y, width, h));
        y += h;
        if (item.role == FlowRole::tableHeader)
            header = i;
    }
}

} // namespace

PagedPdfFormat a4Portrait(double sideMargin, double topBottomMargin)
{
    return { QSizeF(595.28, 841.89), QMarginsF(sideMargin, topBottomMargin, sideMargin, topBottomMargin) };
}

void PdfPageFlow::block(Measure measure, Paint paint)
{
    m_entries.append({ Kind::block, std::move(measure), std::move(paint), 0 });
}

void PdfPageFlow::column(PdfColumn column)
{
    block([column](double width, const QPaintDevice* device) { return column.height(width, device); },
        [column](QPainter& painter, const QRectF& rect) { column.paint(painter, rect.top(), rect.left(), rect.width()); });
}

void PdfPageFlow::gap(double height) { m_entries.append({ Kind::gap, {}, {}, height }); }

void PdfPageFlow::tableHeader(Measure measure, Paint paint)
{
    m_entries.append({ Kind::tableHeader, std::move(measure), std::move(paint), 0 });
}

void PdfPageFlow::endTable() { m_entries.append({ Kind::tableEnd, {}, {}, 0 }); }

QByteArray renderPagedPdf(const PagedPdfFormat& format, const PdfPageFlow& flow, const QString& title)
{
    QList<FlowItem> items;
    for (const PdfPageFlow::Entry& entry : flow.m_entries) {
        FlowRole role = FlowRole::block;
        if (entry.kind == PdfPageFlow::Kind::gap)
            role = FlowRole::gap;
        else if (entry.kind == PdfPageFlow::Kind::tableHeader)
            role = FlowRole::tableHeader;
        else if (entry.kind == PdfPageFlow::Kind::tableEnd)
            role = FlowRole::tableEnd;
        items.append({ role, &entry.measure, entry.height });
    }
    const auto& entries = flow.m_entries;

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72); // one device unit is one point
        writer.setCreator(QStringLiteral("Tarvo"));
        writer.setTitle(title);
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
            [&](int page, qsizetype entry, const QRectF& rect) {
                while (currentPage < page) {
                    if (!writer.newPage())
                        throw PdfLayoutError("Yeni PDF sayfası açılamadı");
                    ++currentPage;
                }
                painter.save();
                entries[entry].paint(painter, rect);
                painter.restore();
            },
            &writer);
        if (!painter.end())
            throw PdfLayoutError("PDF sayfası yazılamadı");
    }
    if (bytes.isEmpty())
        throw PdfLayoutError("PDF belgesi boş kaldı");
    return bytes;
}

} // namespace tarvo::devices
