#pragma once

#include "devices/pdf_page.h"

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <exception>
#include <functional>

namespace tarvo::devices {

// Paper of a document of whole pages, in points.
struct PagedPdfFormat {
    QSizeF sizePoints;
    QMarginsF margins;
    double contentWidth() const { return sizePoints.width() - margins.left() - margins.right(); }
    double contentHeight() const { return sizePoints.height() - margins.top() - margins.bottom(); }
};

// A4 portrait (595.28 x 841.89 pt) with the given side and top/bottom margins.
PagedPdfFormat a4Portrait(double sideMargin, double topBottomMargin);

struct PdfRenderControl;

// The content of a multi-page document: blocks laid top to bottom over the content width, each kept
// whole on one page. A block that does not fit in what is left of a page starts the next one; a gap
// that falls at the top of a page is dropped. A table header is painted again at the top of every
// page its rows continue on, and is never left alone at the foot of a page. Sizes are in points.
// The thermal receipts use PdfColumn on pages as tall as their content; this is for paper of a fixed
// size (statements, reports).
class PdfPageFlow {
public:
    // Both measured for the device the page is painted on (its resolution sets the font metrics).
    using Measure = std::function<double(double width, const QPaintDevice* device)>;
    using Paint = std::function<void(QPainter& painter, const QRectF& rect)>;

    void block(Measure measure, Paint paint);
    // `count` blocks measured and painted by their index, so a long table costs no pair of
    // functions per row.
    using RowMeasure = std::function<double(qsizetype row, double width, const QPaintDevice* device)>;
    using RowPaint = std::function<void(qsizetype row, QPainter& painter, const QRectF& rect)>;
    void blocks(qsizetype count, RowMeasure measure, RowPaint paint);
    void column(PdfColumn column); // a PdfColumn kept on one page
    void gap(double height);
    // Starts a table: the header is placed now and repeated on the pages its rows reach until endTable.
    void tableHeader(Measure measure, Paint paint);
    void endTable();

private:
    friend QByteArray renderPagedPdf(
        const PagedPdfFormat& format, const PdfPageFlow& flow, const QString& title, const PdfRenderControl& control);
    enum class Kind { block, gap, tableHeader, tableEnd, rows };
    struct Entry {
        Kind kind = Kind::block;
        Measure measure;
        Paint paint;
        double height = 0; // for a gap
        qsizetype count = 0; // for rows
        RowMeasure rowMeasure;
        RowPaint rowPaint;
    };
    QList<Entry> m_entries;
};

// Ends a rendering that its control called off.
class PdfRenderCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "PDF oluşturma iptal edildi"; }
};

// Watches a long rendering from another thread: asked before every block whether to stop, and told
// after every block how many of the flow's blocks are placed.
struct PdfRenderControl {
    std::function<bool()> cancelled;
    std::function<void(qsizetype placed, qsizetype total)> progress;
};

// The flow rendered as a PDF of as many pages as it needs; throws PdfLayoutError, or
// PdfRenderCancelled when the control calls it off. Safe to call off the UI thread once pdfFont has
// loaded the faces on it.
QByteArray renderPagedPdf(
    const PagedPdfFormat& format, const PdfPageFlow& flow, const QString& title, const PdfRenderControl& control = {});

} // namespace tarvo::devices
