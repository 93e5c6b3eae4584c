#include "core/ui/decorated_box.h"

#include "core/ui/drop_shadow_effect.h"

#include <qdrawutil.h>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>

#include <cmath>
#include <vector>

namespace tarvo::core {

namespace {

// One pass of a box blur over the alpha of a premultiplied image, along its rows or its columns.
void boxBlurAlpha(QImage& image, int half, bool alongRows)
{
    const int width = image.width();
    const int height = image.height();
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    // Straight through the pixels: scanLine() checks for a shared copy on every call.
    uchar* const bits = image.bits();
    const qsizetype rowBytes = image.bytesPerLine();
    const qsizetype lineStep = alongRows ? rowBytes : qsizetype(sizeof(QRgb));
    const qsizetype pixelStep = alongRows ? qsizetype(sizeof(QRgb)) : rowBytes;
    std::vector<int> alpha(static_cast<size_t>(length));
    for (int line = 0; line < lines; ++line) {
        uchar* const first = bits + line * lineStep;
        const auto at = [&](int i) -> QRgb& { return *reinterpret_cast<QRgb*>(first + i * pixelStep); };
        for (int i = 0; i < length; ++i)
            alpha[size_t(i)] = qAlpha(at(i));
        int sum = 0;
        for (int i = -half; i <= half; ++i)
            sum += (i >= 0 && i < length) ? alpha[size_t(i)] : 0;
        const int window = 2 * half + 1;
        for (int i = 0; i < length; ++i) {
            const int value = sum / window;
            at(i) = qRgba(0, 0, 0, value);
            const int leaving = i - half;
            const int entering = i + half + 1;
            sum += (entering < length ? alpha[size_t(entering)] : 0) - (leaving >= 0 ? alpha[size_t(leaving)] : 0);
        }
    }
}

// A rounded box of `side`, blurred, with room for the blur around it.
QPixmap blurredOutline(const BoxShadow& shadow, qreal radius, int spread, QSize side, qreal ratio)
{
    const QSize size = QSize(side.width() + 2 * spread, side.height() + 2 * spread) * ratio;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter outline(&image);
        outline.setRenderHint(QPainter::Antialiasing);
        outline.scale(ratio, ratio);
        outline.setPen(Qt::NoPen);
        outline.setBrush(Qt::black);
        outline.drawRoundedRect(QRectF(QPointF(spread, spread), QSizeF(side)), radius, radius);
    }
    // Three box passes each way come close to the Gaussian the blur radius stands for.
    const int half = std::max(1, int(std::lround(shadow.blur * ratio / 3)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurAlpha(image, half, true);
        boxBlurAlpha(image, half, false);
    }
    {
        QPainter tint(&image);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(image.rect(), shadow.color);
    }
    QPixmap tile = QPixmap::fromImage(image);
    tile.setDevicePixelRatio(ratio);
    return tile;
}

// The blurred outlines made so far, shared by every box of the process (all paint on the UI
// thread): the cards of a screen, and of the same screen opened again, mostly share a few looks.
struct OutlineTile {
    BoxShadow shadow;
    qreal radius = 0;
    qreal ratio = 1;
    QSize side;
    QPixmap tile;
};
constexpr qsizetype kKeptOutlines = 16;

QPixmap sharedOutline(const BoxShadow& shadow, qreal radius, int spread, QSize side, qreal ratio)
{
    static QList<OutlineTile> kept;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const OutlineTile& tile = kept.at(i);
        if (tile.shadow.color == shadow.color && tile.shadow.blur == shadow.blur && tile.radius == radius
            && tile.ratio == ratio && tile.side == side) {
            if (i > 0)
                kept.move(i, 0);
            return kept.first().tile;
        }
    }
    kept.prepend({ shadow, radius, ratio, side, blurredOutline(shadow, radius, spread, side, ratio) });
    if (kept.size() > kKeptOutlines)
        kept.removeLast();
    return kept.first().tile;
}

// The shadow of an opaque rounded box, drawn from its outline instead of from a picture of the box
// and everything in it (as QGraphicsDropShadowEffect does on every repaint of any child): the blurred
// outline is made once per look and stretched to the box's size, so painting inside a card costs no
// blur.
class OutlineShadowEffect final : public QGraphicsEffect {
public:
    explicit OutlineShadowEffect(QWidget* box)
        : QGraphicsEffect(box)
        , m_box(box)
    {
    }

    void setShadow(const BoxShadow& shadow, qreal radius)
    {
        if (shadow == m_shadow && radius == m_radius)
            return;
        m_shadow = shadow;
        m_radius = radius;
        m_tile = QPixmap();
        updateBoundingRect();
        update();
    }

    QRectF boundingRectFor(const QRectF& rect) const override
    {
        const qreal spread = m_shadow.blur;
        return rect.united(rect.translated(m_shadow.offset).adjusted(-spread, -spread, spread, spread));
    }

protected:
    void draw(QPainter* painter) override
    {
        const QRectF box = sourceBoundingRect(Qt::LogicalCoordinates);
        const int spread = int(std::ceil(m_shadow.blur));
        const int corner = int(std::ceil(m_radius)) + 2 * spread + 1;
        // A box big enough for its corners and edges stretches one small blurred box (with a middle
        // strip to stretch); a smaller one, an icon's box say, has its own size blurred.
        const bool stretched = box.width() >= 2 * corner && box.height() >= 2 * corner;
        const QSize side = stretched ? QSize(2 * corner + 2, 2 * corner + 2) : box.size().toSize();
        const QRect target = box.translated(m_shadow.offset).adjusted(-spread, -spread, spread, spread).toAlignedRect();
        if (!side.isEmpty() && m_shadow.color.alpha() > 0) {
            const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1;
            if (m_tile.isNull() || m_tileRatio != ratio || m_tileSide != side) {
                m_tile = sharedOutline(m_shadow, m_radius, spread, side, ratio);
                m_tileRatio = ratio;
                m_tileSide = side;
            }
            if (stretched)
                drawStretched(painter, box, target, corner + spread);
            else
                painter->drawPixmap(target.topLeft(), m_tile);
        }
        if (insideAnotherEffect()) {
            // An ancestor's effect is painting this box into its own picture, and there Qt draws the
            // source with the box's place in its parent counted twice: a picture of the box, placed
            // by this painter, lands where the box is.
            QPoint at;
            const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &at, NoPad);
            painter->drawPixmap(at, picture);
        } else {
            drawSource(painter);
        }
    }

private:
    // The outline's corners and edges laid round the box, its middle stretched.
    void drawStretched(QPainter* painter, const QRectF& box, const QRect& target, int edge) const
    {
        // The stretched middle lies under the opaque box whenever the offset is smaller than the
        // blur: it is left out instead of being blended over the whole box for nothing.
        const QRect middle = target.adjusted(edge, edge, -edge, -edge);
        const bool hidden = !middle.isEmpty() && box.adjusted(m_radius, m_radius, -m_radius, -m_radius).contains(QRectF(middle));
        if (hidden) {
            painter->save();
            painter->setClipRegion(QRegion(target).subtracted(QRegion(middle)), Qt::IntersectClip);
        }
        qDrawBorderPixmap(painter, target, QMargins(edge, edge, edge, edge), m_tile);
        if (hidden)
            painter->restore();
    }

    bool insideAnotherEffect() const
    {
        for (const QWidget* above = m_box->parentWidget(); above; above = above->parentWidget()) {
            if (above->graphicsEffect())
                return true;
            if (above->isWindow())
                break;
        }
        return false;
    }

    QWidget* m_box = nullptr;
    BoxShadow m_shadow;
    qreal m_radius = 0;
    QPixmap m_tile;
    qreal m_tileRatio = 1;
    QSize m_tileSide;
};

} // namespace

void paintBoxDecoration(QPainter& painter, const QRectF& rect, const BoxDecoration& decoration)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = decoration.borderColor ? decoration.borderWidth / 2 : 0;
    const QRectF box = rect.adjusted(inset, inset, -inset, -inset);
    const qreal radius = qMax<qreal>(0, qMin(decoration.radius - inset, qMin(box.width(), box.height()) / 2));
    painter.setPen(decoration.borderColor && decoration.borderWidth > 0
            ? QPen(*decoration.borderColor, decoration.borderWidth)
            : QPen(Qt::NoPen));
    painter.setBrush(decoration.fill);
    painter.drawRoundedRect(box, radius, radius);
    painter.restore();
}

DecoratedBox::DecoratedBox(const BoxDecoration& decoration, QWidget* parent)
    : QWidget(parent)
    , m_decoration(decoration)
{
    applyShadow();
}

void DecoratedBox::setDecoration(const BoxDecoration& decoration)
{
    m_decoration = decoration;
    applyShadow();
    update();
}

void DecoratedBox::setGradient(const QColor& from, const QColor& to)
{
    m_gradient = std::make_pair(from, to);
    update();
}

void DecoratedBox::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void DecoratedBox::applyShadow()
{
    if (m_decoration.shadows.empty()) {
        setGraphicsEffect(nullptr);
        return;
    }
    const BoxShadow& shadow = m_decoration.shadows.front();
    // An opaque box casts the shadow of its outline; a see-through one that of what shows through.
    if (m_decoration.fill.alpha() == 255) {
        auto* effect = dynamic_cast<OutlineShadowEffect*>(graphicsEffect());
        if (!effect) {
            effect = new OutlineShadowEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setShadow(shadow, m_decoration.radius);
        return;
    }
    auto* effect = dynamic_cast<CachedDropShadowEffect*>(graphicsEffect());
    if (!effect) {
        effect = new CachedDropShadowEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setColor(shadow.color);
    effect->setBlurRadius(shadow.blur);
    effect->setOffset(shadow.offset);
}

void DecoratedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_gradient) {
        paintBoxDecoration(painter, rect(), m_decoration);
        return;
    }
    BoxDecoration plain = m_decoration;
    plain.fill = Qt::transparent;
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, m_gradient->first);
    gradient.setColorAt(1, m_gradient->second);
    const qreal radius = qMin(m_decoration.radius, qMin(width(), height()) / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (plain.borderColor)
        paintBoxDecoration(painter, rect(), plain);
}

void DecoratedBox::mousePressEvent(QMouseEvent* event)
{
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DecoratedBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_onTap && m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint())) {
            // The action may close the page that owns this box.
            const auto action = m_onTap;
            emit tapped();
            action();
        }
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace tarvo::core
