/*
 * Two small dashboard widgets: a page that passes on its width changes, and a bar that paints a
 * share over its track.
 */
#include "reports/ui/dashboard_parts.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace tarvo::reports::ui {

DashboardContent::DashboardContent(std::function<void(int width)> onWidth, QWidget* parent)
    : QWidget(parent)
    , m_onWidth(std::move(onWidth))
{
}

// Height changes are left out: redrawing the content alters its height, and reporting that would
// call back for nothing.
void DashboardContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_onWidth && event->size().width() != event->oldSize().width())
        m_onWidth(event->size().width());
}

// NaN and infinity become 0, because clamp cannot put NaN in range; 1.4 becomes 1.
ShareBar::ShareBar(double fraction, const QColor& fill, const QColor& track, QWidget* parent)
    : QWidget(parent)
    , m_fraction(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0)
    , m_fill(fill)
    , m_track(track)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(8);
}

QSize ShareBar::sizeHint() const { return { 120, 8 }; }

void ShareBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    const qreal radius = track.height() / 2;
    painter.setBrush(m_track);
    painter.drawRoundedRect(track, radius, radius);
    if (m_fraction <= 0)
        return;
    QRectF filled = track;
    // A 200 pixel track at 0.25 gets a 50 pixel fill, drawn over the track from its left edge.
    filled.setWidth(track.width() * m_fraction);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(filled, radius, radius);
}

} // namespace tarvo::reports::ui
