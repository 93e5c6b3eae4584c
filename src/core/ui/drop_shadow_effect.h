#pragma once

#include <QGraphicsDropShadowEffect>

namespace tarvo::core {

// A drop shadow that is blurred again only when what casts it changes. QGraphicsDropShadowEffect blurs
// a picture of its widget and everything in it on every repaint, even when nothing in it changed (a
// page header repainted with each keystroke of a search below it, or the same header on a screen
// opened again); this one keeps the last few painted results with the pictures they were made from
// and paints a kept result while its picture stays the same.
class CachedDropShadowEffect final : public QGraphicsDropShadowEffect {
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

protected:
    void draw(QPainter* painter) override;
};

} // namespace tarvo::core
