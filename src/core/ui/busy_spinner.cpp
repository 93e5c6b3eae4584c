/*
 * Draws an arc whose start angle a timer moves forward, each tick asking for a repaint. Show and
 * hide events start and stop that timer, so a hidden spinner causes no wakeups.
 */
#include "core/ui/busy_spinner.h"

#include "core/kit_colors.h"
#include "core/ui/kit_widgets.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tarvo::core {

QWidget* centredSpinner(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* column = makeColumn(page);
    column->addStretch(1);
    column->addWidget(new BusySpinner(36, 3, colors::primaryBlue, page), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

BusySpinner::BusySpinner(int size, qreal stroke, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_stroke(stroke)
    , m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Six degrees a tick make a full turn in 60 ticks, about one second at 16 ms each.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The pen is centred on the arc's line, so half of it falls outside. A stroke of 3 gives an
    // inset of 2, which keeps the edge within the widget.
    const qreal inset = m_stroke / 2 + 0.5;
    const QRectF arc = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise; the minus sign therefore
    // turns the arc clockwise. The span of 270 leaves a quarter open.
    painter.drawArc(arc, -m_angle * 16, 270 * 16);
}

void BusySpinner::showEvent(QShowEvent* event)
{
    m_timer.start();
    QWidget::showEvent(event);
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

} // namespace tarvo::core
