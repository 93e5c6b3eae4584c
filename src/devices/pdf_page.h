#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPainter>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace tarvo::devices {

// Page layout or rendering went wrong (font missing, barcode refused, writer failed).
class PdfLayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The thermal page: a custom width, as tall as its content, the same margin on all four sides.
struct ThermalPageFormat {
    double widthPoints = 0;
    double marginPoints = 0;
    double contentWidth() const { return widthPoints - 2 * marginPoints; }
};

// The embedded TrueType faces of printed pages (regular and bold, with the Turkish letters). Loaded
// once from the system's font files; throws PdfLayoutError when they are missing, since a PDF with a
// substituted font could print boxes instead of "ğ", "ş" or "İ".
QFont pdfFont(double pointSize, bool bold);

// One column of blocks laid out top to bottom over a given width. Sizes are in points.
class PdfColumn {
public:
    struct Cell {
        QString text;
        double pointSize = 9;
        bool bold = false;
        Qt::Alignment alignment = Qt::AlignLeft;
        double width = 0; // 0: the width that is left over; below 0: the text's own width
        bool growToFit = false; // a fixed width widens for a text that would not fit on one line
    };

    void space(double height);
    // A black line across the width, centred in a band 16 pt high.
    void rule(double thickness = 0.6);
    void text(const QString& text, double pointSize, bool bold = false, Qt::Alignment alignment = Qt::AlignHCenter);
    // One line that never wraps: on narrow paper the size goes down until the line fits.
    void fittedText(const QString& text, double pointSize, bool bold = false);
    // Cells side by side, top-aligned, wrapping inside their width; padding above and below.
    void cells(const QList<Cell>& cells, double padding);
    // Label at the left, value at the right, both of one size.
    void labelValue(const QString& label, const QString& value, double pointSize, bool bold, double padding);
    void image(const QImage& image, double width);
    // Code 128 of the data: bars of the given width and height, the data printed under them.
    void barcode(const QString& data, double width, double height);
    // The inner column inside a full-width box with a border and rounded corners.
    void box(PdfColumn inner, double border, double radius, double padding);
    // The inner column between two full-width rules along its top and bottom edges.
    void band(PdfColumn inner, double ruleThickness, double padding);

    // Measured for the device the page is painted on (its resolution sets the font metrics).
    double height(double width, const QPaintDevice* device) const;
    void paint(QPainter& painter, double top, double left, double width) const;

private:
    struct Block {
        std::function<double(double width, const QPaintDevice* device)> measure;
        std::function<void(QPainter&, const QRectF&)> paint;
    };
    QList<Block> m_blocks;
};

// The column rendered as one PDF page of the format's width and the column's height; throws
// PdfLayoutError.
QByteArray renderThermalPage(const ThermalPageFormat& format, const PdfColumn& column);
// The size of the first page box of a rendered page, in points; empty when none is found.
QSizeF pdfPageSizePoints(const QByteArray& pdf);

} // namespace tarvo::devices
