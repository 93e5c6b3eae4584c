#pragma once

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPixmap>

namespace tarvo::core {

// A drop shadow that is blurred again only when what casts it changes. QGraphicsDropShadowEffect blurs
// a picture of its widget and everything in it on every repaint, even when nothing in it changed (a
// page header repainted with each keystroke of a search below it); this one keeps the painted result
// and its source picture and paints the kept result while the source stays the same.
class CachedDropShadowEffect final : public QGraphicsDropShadowEffect {
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

protected:
    void draw(QPainter* painter) override;

private:
    QImage m_source; // the picture the kept result was made from
    QPixmap m_painted; // the shadow with the source over it, in device pixels
    QColor m_color;
    qreal m_blur = -1;
    QPointF m_offset;
};

} // namespace tarvo::core
