/*
 * Builds small phone widgets in code: a refusal bar, a round button that paints its own badge, a
 * tile grid, and label and note rows. The grid lays its tiles out by hand, without a QLayout:
 * heightForWidth tells the parent layout how high the rows come out, and place puts each tile at
 * the same measures after a resize or a new tile list. The two must keep the same formula, or
 * tiles overflow or leave a gap.
 */
#include "mobile/ui/phone_widgets.h"

#include "core/kit_colors.h"
#include "core/ui/decorated_box.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarvo::mobile::ui {

// Shows the bar without checking whether the pairing in fact forbids selling, so the caller
// decides that first.
void showMobileSaleRefusal(QWidget* over, const SalePairing& pairing)
{
    core::showFloatingSnackBar(over, mobileSaleAccessMessage(pairing), QColor(0x54, 0x6E, 0x7A), core::kLongSnackBarMs);
}

BadgeIconButton::BadgeIconButton(const core::KitIcon& icon, const QString& tooltip, QColor color, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_color(std::move(color))
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void BadgeIconButton::setBadge(int count)
{
    if (m_badge == count)
        return;
    m_badge = count;
    update();
}

void BadgeIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(core::colors::withOpacity(m_color, isDown() ? 0.30 : 0.16));
    painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    m_icon.paint(painter, QRectF(11, 11, 22, 22), m_color);
    if (m_badge > 0) {
        // A count of 99 is written out; 100 and above become "99+", which keeps the badge inside
        // the 44 pixel button.
        const QString text = m_badge > 99 ? QStringLiteral("99+") : QString::number(m_badge);
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        // One digit keeps the minimum of 18, a circle at corner radius 9. A text 18 wide gives 26,
        // and the badge grows to the left because its right edge stays at the button's edge.
        const qreal w = qMax<qreal>(18, QFontMetricsF(font).horizontalAdvance(text) + 8);
        const QRectF badge(width() - w, 0, w, 18);
        painter.setBrush(QColor(0xE5, 0x39, 0x35));
        painter.drawRoundedRect(badge, 9, 9);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
}

// At least one column is kept because the width is divided by the count; widthToHeight must be
// above 0 for the same reason.
MenuTileGrid::MenuTileGrid(int columns, int spacing, qreal widthToHeight, QWidget* parent)
    : QWidget(parent)
    , m_columns(qMax(1, columns))
    , m_spacing(spacing)
    , m_ratio(widthToHeight)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The earlier tiles are deleted here, so the new list must not contain any of them. Each new tile
// needs show, since setParent leaves a widget hidden.
void MenuTileGrid::setTiles(const QList<QWidget*>& tiles)
{
    qDeleteAll(std::exchange(m_tiles, tiles));
    for (QWidget* tile : m_tiles) {
        tile->setParent(this);
        tile->show();
    }
    place();
    updateGeometry();
}

int MenuTileGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const qreal tileWidth = (width - (m_columns - 1) * m_spacing) / qreal(m_columns);
    // Rounds up to whole rows. Five tiles in 2 columns, spacing 12, ratio 2, width 320: tiles are
    // 154 wide and 77 high, in 3 rows, so the height is 3 * 77 + 2 * 12 = 255.
    const int rows = (int(m_tiles.size()) + m_columns - 1) / m_columns;
    return int(std::ceil(rows * (tileWidth / m_ratio) + (rows - 1) * m_spacing));
}

QSize MenuTileGrid::sizeHint() const { return { 320, heightForWidth(320) }; }

void MenuTileGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void MenuTileGrid::place()
{
    const qreal tileWidth = (width() - (m_columns - 1) * m_spacing) / qreal(m_columns);
    const qreal tileHeight = tileWidth / m_ratio;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / m_columns;
        const int column = i % m_columns;
        // toAlignedRect rounds outwards, so a fractional tile size never cuts a tile short.
        m_tiles.at(i)->setGeometry(QRectF(column * (tileWidth + m_spacing), row * (tileHeight + m_spacing), tileWidth, tileHeight)
                                       .toAlignedRect());
    }
}

QWidget* statusRow(const QString& label, const QString& value, int labelWidth, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = core::makeRow(row, 8);
    auto* caption = core::makeLabel(label, 13, 500, core::colors::slateText, 1, row);
    caption->setFixedWidth(labelWidth);
    layout->addWidget(caption, 0, Qt::AlignTop);
    auto* shown = core::makeLabel(value, 14, 700, core::colors::headingInk, 3, row);
    shown->setObjectName(QStringLiteral("statusValue"));
    shown->setAccessibleName(label);
    layout->addWidget(shown, 1);
    return row;
}

QWidget* noteBox(const QString& text, QWidget* parent)
{
    core::BoxDecoration box;
    box.fill = core::colors::lightBlue;
    box.radius = 12;
    auto* note = new core::DecoratedBox(box, parent);
    auto* row = core::makeRow(note, 10);
    row->setContentsMargins(12, 12, 12, 12);
    row->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("info")), 20, core::colors::primaryBlue, note), 0, Qt::AlignTop);
    row->addWidget(core::makeLabel(text, 13, 400, core::colors::darkInk, 0, note), 1);
    return note;
}

} // namespace tarvo::mobile::ui
