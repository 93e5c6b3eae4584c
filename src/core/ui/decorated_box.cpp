#include "core/ui/decorated_box.h"

#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tarvo::core {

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
    auto* effect = qobject_cast<QGraphicsDropShadowEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsDropShadowEffect(this);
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
