/*
 * Paints a fixed-size button with an icon, a wrapped label and the name of its key. The paint code
 * works from top to bottom with a running y, so the key text sits right under the last label line
 * and moves up when the label needs one line only.
 */
#include "sales/ui/shortcut_tile.h"

#include "core/kit_colors.h"

#include <QPainter>

namespace tarvo::sales::ui {

namespace {

// The label wrapped into at most two lines of the width, the second elided when cut.
QStringList twoLines(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty() && lines.size() < 2) {
        if (lines.size() == 1 || metrics.horizontalAdvance(rest) <= width) {
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Walks back over the spaces until the text before one fits. If only "Fiyat" of "Fiyat
        // Gör" fits, cut is 5, the first line is "Fiyat" and "Gör" is left for the second. The
        // loop must stop at 0, since a start position of -1 would mean the last character again.
        int cut = rest.lastIndexOf(QLatin1Char(' '));
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width)
            cut = rest.lastIndexOf(QLatin1Char(' '), cut - 1);
        // No usable space: the first word alone is too wide, so everything goes on one elided
        // line.
        if (cut <= 0) {
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(rest.left(cut));
        rest = rest.mid(cut + 1);
    }
    return lines;
}

} // namespace

ShortcutTile::ShortcutTile(const QString& label, const QString& shortcut, const core::KitIcon& icon, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_shortcut(shortcut)
    , m_icon(icon)
{
    setText(label);
    setToolTip(label + QStringLiteral(" (") + shortcut + QStringLiteral(")"));
    setCursor(Qt::PointingHandCursor);
    // Without focus, a click on the tile leaves the keyboard focus in the field being typed into.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ShortcutTile::sizeHint() const
{
    return { kWidth, 64 };
}

void ShortcutTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = core::colors::lightBlue;
    if (isDown())
        fill = fill.darker(108);
    painter.setPen(QPen(QColor(0xBB, 0xDE, 0xFB), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 12, 12);

    const int iconSize = 20;
    m_icon.paint(painter, QRectF((width() - iconSize) / 2.0, 6, iconSize, iconSize), core::colors::primaryBlue);

    QFont labelFont = font();
    labelFont.setPixelSize(11);
    labelFont.setWeight(QFont::DemiBold);
    painter.setFont(labelFont);
    painter.setPen(core::colors::primaryBlue);
    const QFontMetrics metrics(labelFont);
    // Starts at 28: 6 above the icon, 20 for the icon, 2 below it.
    int y = 6 + iconSize + 2;
    for (const QString& line : twoLines(m_label, labelFont, width() - 8)) {
        painter.drawText(QRect(4, y, width() - 8, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += metrics.height();
    }
    QFont keyFont = font();
    keyFont.setPixelSize(10);
    painter.setFont(keyFont);
    painter.setPen(core::colors::withOpacity(core::colors::primaryBlue, 0.6));
    painter.drawText(QRect(0, y, width(), height() - y - 2), Qt::AlignHCenter | Qt::AlignTop, m_shortcut);
}

} // namespace tarvo::sales::ui
