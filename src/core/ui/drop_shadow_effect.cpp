#include "core/ui/drop_shadow_effect.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>

namespace tarvo::core {

namespace {

struct PaintedShadow {
    QImage source; // the picture the result was made from
    QColor color;
    qreal blur = 0;
    QPointF offset;
    QPixmap painted; // the shadow with the source over it, one device pixel each
};

// Shared by every shadow of the process (all are painted on the UI thread): a screen opened again
// finds its header's shadow here. Few are kept, newest first; each holds two pictures of its widget.
constexpr qsizetype kKeptShadows = 8;
QList<PaintedShadow>& keptShadows()
{
    static QList<PaintedShadow> kept;
    return kept;
}

} // namespace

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
    // Scaled pictures keep the plain way: a kept result is laid out one device pixel to one.
    if (!qFuzzyCompare(source.devicePixelRatio(), 1.0) || !qFuzzyCompare(painter->device()->devicePixelRatio(), 1.0)) {
        QGraphicsDropShadowEffect::draw(painter);
        return;
    }
    const QImage picture = source.toImage();
    QList<PaintedShadow>& kept = keptShadows();
    qsizetype found = -1;
    for (qsizetype i = 0; i < kept.size() && found < 0; ++i) {
        const PaintedShadow& shadow = kept.at(i);
        if (shadow.color == color() && shadow.blur == blurRadius() && shadow.offset == offset() && shadow.source == picture)
            found = i;
    }
    if (found < 0) {
        // The plain effect paints the result once more, into an image standing where the source does.
        QImage painted(source.size(), QImage::Format_ARGB32_Premultiplied);
        painted.fill(Qt::transparent);
        {
            QPainter into(&painted);
            into.setWindow(QRect(at, source.size()));
            into.setViewport(painted.rect());
            QGraphicsDropShadowEffect::draw(&into);
        }
        kept.prepend({ picture, color(), blurRadius(), offset(), QPixmap::fromImage(std::move(painted)) });
        if (kept.size() > kKeptShadows)
            kept.removeLast();
        found = 0;
    } else if (found > 0) {
        kept.move(found, 0);
        found = 0;
    }
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(at, kept.first().painted);
    painter->setWorldTransform(restore);
}

} // namespace tarvo::core
