/*
 * Encodes a text once, on construction, and paints the resulting matrix centred in a fixed square.
 * moduleSize derives a whole-pixel module from the widget's size, origin centres the code with it,
 * and paintEvent draws from both, so the public geometry matches what is painted.
 */
#include "core/ui/qr_code_view.h"

#include <QPainter>

namespace tarvo::core {

namespace {

constexpr int kQrQuietModules = 4;

} // namespace

QrCodeView::QrCodeView(const QString& text, int size, QWidget* parent, QrCodeStyle style)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_matrix(encodeQrMatrix(text, style.level))
    , m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("QR kodu"));
}

int QrCodeView::moduleSize() const
{
    if (m_matrix.isEmpty())
        return 0;
    const int side = qMin(width(), height());
    // With 200 pixels, a margin of 10 and 25 modules, a module is 180 / 25 = 7 pixels wide. The
    // lower limit of 1 still draws something in a tiny widget, though the code may then run over
    // its margin.
    if (m_style.marginPixels >= 0)
        return qMax(1, (side - 2 * m_style.marginPixels) / m_matrix.size);
    // The quiet zone counts on both sides: 200 pixels and 25 modules give 200 / 33 = 6.
    return qMax(1, side / (m_matrix.size + 2 * kQrQuietModules));
}

QPoint QrCodeView::origin() const
{
    const int side = moduleSize() * m_matrix.size;
    // Pixels lost to rounding widen the margins: 25 modules of 6 take 150 of 200 pixels, so the
    // code starts at 25.
    return { (width() - side) / 2, (height() - side) / 2 };
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_style.framed) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
        painter.setBrush(Qt::white);
        // Half a pixel inwards, the one pixel wide pen falls on whole pixels and stays inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    } else {
        painter.fillRect(rect(), Qt::white);
    }
    painter.setPen(Qt::NoPen);
    if (m_matrix.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(m_style.moduleColour);
    const int module = moduleSize();
    const QPoint start = origin();
    for (int y = 0; y < m_matrix.size; ++y) {
        for (int x = 0; x < m_matrix.size; ++x) {
            if (m_matrix.dark(x, y))
                painter.drawRect(start.x() + x * module, start.y() + y * module, module, module);
        }
    }
}

} // namespace tarvo::core
