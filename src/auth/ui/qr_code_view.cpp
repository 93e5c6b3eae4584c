/*
 * Draws a text as a QR code in a square widget of fixed size. The constructor encodes the text
 * once; each paint then scales the stored matrix by moduleSize() and centres it with origin(). An
 * empty matrix leaves just the white square.
 */
#include "auth/ui/qr_code_view.h"

#include <QPainter>

namespace tarvo::auth::ui {

namespace {

constexpr int kQuietModules = 4;

} // namespace

QrCodeView::QrCodeView(const QString& text, int size, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_matrix(encodeQrMatrix(text))
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("QR kodu"));
}

int QrCodeView::moduleSize() const
{
    if (m_matrix.isEmpty())
        return 0;
    // Whole pixels keep the cells equal: 200 pixels and 25 cells give 200 / (25 + 8) = 6. The
    // minimum of 1 means a matrix too large for the widget is cut off at the edges.
    return qMax(1, qMin(width(), height()) / (m_matrix.size + 2 * kQuietModules));
}

QPoint QrCodeView::origin() const
{
    const int side = moduleSize() * m_matrix.size;
    // In that example the side is 150, so drawing starts at 25.
    return { (width() - side) / 2, (height() - side) / 2 };
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A hairline keeps the white square apart from a white card.
    painter.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(Qt::NoPen);
    if (m_matrix.isEmpty())
        return;
    // Smoothing would blur the edges between dark and light cells.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::black);
    const int module = moduleSize();
    const QPoint start = origin();
    for (int y = 0; y < m_matrix.size; ++y) {
        for (int x = 0; x < m_matrix.size; ++x) {
            if (m_matrix.dark(x, y))
                painter.drawRect(start.x() + x * module, start.y() + y * module, module, module);
        }
    }
}

} // namespace tarvo::auth::ui
