#include "core/ui/drop_shadow_effect.h"

#include <QPainter>

namespace tarvo::core {

void CachedDropShadowEffect::draw(QPainter* painter)
{
    if (blurRadius() <= 0 && offset().isNull()) {
        drawSource(painter);
        return;
    }
    QPoint at;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &at, PadToEffectiveBoundingRect);
    if (source.isNull())
        return;
    // Scaled pictures keep the plain way: the kept result is laid out in device pixels one to one.
    if (!qFuzzyCompare(source.devicePixelRatio(), 1.0) || !qFuzzyCompare(painter->device()->devicePixelRatio(), 1.0)) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    const QImage picture = source.toImage();
    if (m_painted.isNull() || picture != m_source || color() != m_color || blurRadius() != m_blur || offset() != m_offset) {
        // The plain effect paints the result once more into an image that stands where the source does.
        QImage painted(source.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter into(&painted);
            into.setWindow(QRect(at, source.size()));
            into.setViewport(painted.rect());
            QGraphicsDropShadowEffect::draw(&into);
        }
        m_painted = QPixmap::fromImage(std::move(painted));
        m_source = picture;
        m_color = color();
        m_blur = blurRadius();
        m_offset = offset();
    }
    const QTransform kept = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(at, m_painted);
    painter->setWorldTransform(kept);
}

} // namespace tarvo::core
