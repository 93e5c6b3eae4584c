/*
 * Draws a push button itself, from box to caption, using the colours, text size, padding and icon
 * size held in one KitButtonStyle. sizeHint and paintEvent measure with the same font and style
 * values, so a button given its hint shows its caption whole, while a narrower one elides it. A
 * content widget, while not hidden, replaces icon and caption but not the box behind them. Clicks,
 * focus and the pressed state come from QAbstractButton.
 */
#include "core/ui/kit_button.h"

#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_label.h"

#include <QFontMetrics>
#include <QPainter>

namespace tarvo::core {

KitButtonStyle KitButtonStyle::filled(const QColor& color, const QColor& content)
{
    KitButtonStyle style;
    style.background = color;
    style.foreground = content;
    return style;
}

KitButtonStyle KitButtonStyle::outlined(const QColor& color, const QColor& borderColor)
{
    KitButtonStyle style;
    style.background = Qt::white;
    style.foreground = color;
    style.border = borderColor;
    style.borderWidth = 1;
    return style;
}

KitButtonStyle KitButtonStyle::text(const QColor& color)
{
    KitButtonStyle style;
    style.foreground = color;
    style.padding = { 8, 6, 8, 6 };
    return style;
}

KitButton::KitButton(const QString& text, const KitButtonStyle& style, const KitIcon& icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_icon(icon)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A new style can change text size, padding or icon size, so the parent layout is asked to measure
// again, besides the repaint.
void KitButton::setButtonStyle(const KitButtonStyle& style)
{
    m_style = style;
    updateGeometry();
    update();
}

void KitButton::setContentWidget(QWidget* content)
{
    m_content = content;
    if (m_content) {
        m_content->setParent(this);
        // Lets clicks on the content fall through to the button beneath it.
        m_content->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Comes after setParent, which puts the widget at (0, 0) and leaves it hidden until
        // show().
        m_content->move((width() - m_content->width()) / 2, (height() - m_content->height()) / 2);
        m_content->show();
    }
    update();
}

QFont KitButton::captionFont() const
{
    QFont font = this->font();
    font.setPixelSize(qRound(m_style.textSize));
    font.setWeight(QFont::Weight(m_style.textWeight));
    return font;
}

QSize KitButton::sizeHint() const
{
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    const TextRoom room = textRoom(font);
    int width = 0;
    int height = int(room.above + room.below);
    if (!m_icon.isNull()) {
        width += m_style.iconSize;
        height = qMax(height, m_style.iconSize);
    }
    // The gap counts only between an icon and a caption. Icon 18, gap 6 and a caption of 40 give
    // 65 with the spare pixel, and 97 with side paddings of 16.
    if (!text().isEmpty())
        width += (width ? m_style.iconGap : 0) + metrics.horizontalAdvance(text()) + 1;
    if (m_content) {
        width = qMax(width, m_content->width());
        height = qMax(height, m_content->height());
    }
    const QMargins& p = m_style.padding;
    return { width + p.left() + p.right(), qMax(m_style.minHeight, height + p.top() + p.bottom()) };
}

// Lets a layout squeeze the button down to padding plus icon, 50 with the default style, since
// paintEvent can elide the caption; the height stays that of the hint.
QSize KitButton::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return { qMin(hint.width(), m_style.padding.left() + m_style.padding.right() + m_style.iconSize), hint.height() };
}

void KitButton::resizeEvent(QResizeEvent* event)
{
    if (m_content)
        m_content->move((width() - m_content->width()) / 2, (height() - m_content->height()) / 2);
    QAbstractButton::resizeEvent(event);
}

void KitButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button fades box, border, icon and caption alike; a content widget paints itself
    // and is not dimmed here.
    const qreal opacity = isEnabled() ? 1.0 : 0.45;
    BoxDecoration box;
    box.fill = colors::withOpacity(m_style.background, opacity);
    if (isDown())
        box.fill = box.fill.darker(110);
    box.radius = m_style.radius;
    if (m_style.border) {
        box.borderColor = colors::withOpacity(*m_style.border, opacity);
        box.borderWidth = m_style.borderWidth;
    }
    paintBoxDecoration(painter, rect(), box);
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(colors::withOpacity(m_style.foreground, 0.5), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), m_style.radius, m_style.radius);
    }
    if (m_content && !m_content->isHidden())
        return;

    const QColor content = colors::withOpacity(m_style.foreground, opacity);
    const QFont font = captionFont();
    const QFontMetrics metrics(font);
    const QMargins& p = m_style.padding;
    const int available = width() - p.left() - p.right();
    const int iconWidth = m_icon.isNull() ? 0 : m_style.iconSize;
    const int gap = iconWidth && !text().isEmpty() ? m_style.iconGap : 0;
    const int captionWidth = qMax(0, available - iconWidth - gap);
    const QString caption
        = metrics.horizontalAdvance(text()) <= captionWidth ? text() : metrics.elidedText(text(), Qt::ElideRight, captionWidth);
    const int total = iconWidth + gap + metrics.horizontalAdvance(caption);
    // With width 120 and paddings of 16, 88 is available; icon, gap and caption of 18 + 6 + 40 =
    // 64 start at 16 + 12 = 28. Contents wider than the room start at the left padding.
    int x = p.left() + qMax(0, (available - total) / 2);
    const int centreY = height() / 2;
    if (iconWidth) {
        m_icon.paint(painter, QRectF(x, centreY - iconWidth / 2.0, iconWidth, iconWidth), content);
        x += iconWidth + gap;
    }
    if (!caption.isEmpty()) {
        painter.setFont(font);
        painter.setPen(content);
        // Centred on the room the letters take, so the marks of İ, Ö or Ü sit inside the button.
        const TextRoom room = textRoom(font);
        const qreal baseline = (height() - room.above - room.below) / 2 + room.above;
        painter.drawText(QPointF(x, baseline), caption);
    }
}

} // namespace tarvo::core
