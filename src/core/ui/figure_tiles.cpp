/*
 * Builds the tiles that show one figure with its label. Each constructor passes a decoration from
 * tileBox to its DecoratedBox base, then lays out its labels and keeps the one with the figure in
 * a member. The tiles differ mainly in layout and in how they derive their fill and border from
 * the colours given.
 */
#include "core/ui/figure_tiles.h"

#include "core/kit_colors.h"
#include "core/ui/kit_widgets.h"

namespace tarvo::core {

namespace {

// A function, so that the whole decoration is ready in the constructors' initialiser lists, where
// the base needs it.
BoxDecoration tileBox(const QColor& fill, const QColor& border, qreal borderWidth, qreal radius)
{
    BoxDecoration box;
    box.fill = fill;
    box.borderColor = border;
    box.borderWidth = borderWidth;
    box.radius = radius;
    return box;
}

} // namespace

// Fill, border and texts are all white at various opacities, so the chip needs a dark or coloured
// background to be readable.
StatChip::StatChip(const QString& label, const QString& value, const KitIcon& icon, QWidget* parent)
    : DecoratedBox(tileBox(colors::withOpacity(Qt::white, 0.12), colors::withOpacity(Qt::white, 0.16), 1, 14), parent)
{
    auto* column = makeColumn(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->addWidget(new KitIconView(icon, 18, colors::withOpacity(Qt::white, 0.9), this));
    column->addSpacing(8);
    m_value = makeLabel(value, 18, 800, Qt::white, 2, this);
    column->addWidget(m_value);
    column->addSpacing(2);
    column->addWidget(makeLabel(label, 11, 600, colors::withOpacity(Qt::white, 0.75), 0, this));
}

AmountKpiTile::AmountKpiTile(const QString& label, const QString& amount, const QColor& color, bool emphasised,
    QWidget* parent)
    : DecoratedBox(tileBox(colors::withOpacity(color, 0.06), colors::withOpacity(color, 0.15), 1, 12), parent)
{
    auto* column = makeColumn(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(makeLabel(label, 12, 600, colors::slateText, 0, this));
    column->addSpacing(6);
    m_amount = makeLabel(amount, emphasised ? 20 : 18, 800, color, 0, this);
    column->addWidget(m_amount);
    // Takes up spare height, so the texts stay at the top when a row stretches the tile to match a
    // taller neighbour.
    column->addStretch(1);
}

SummaryCard::SummaryCard(const QString& title, const QString& value, const KitIcon& icon, const QColor& color,
    const QColor& tint, QWidget* parent)
    : DecoratedBox(tileBox(Qt::white, tint, 2, 18), parent)
{
    // tileBox sets no shadow. The decoration is copied, extended and set again as a whole, which
    // keeps the fill, border and radius given to the base.
    BoxDecoration box = decoration();
    box.shadows = { { colors::withOpacity(color, 0.10), 16, { 0, 6 } } };
    setDecoration(box);
    auto* row = makeRow(this, 22);
    row->setContentsMargins(28, 28, 28, 28);
    row->addWidget(makeIconBox(icon, 36, color, tint, 16, 18, this), 0, Qt::AlignVCenter);
    auto* texts = makeColumn(8);
    texts->addWidget(makeLabel(title, 14, 600, QColor(0x61, 0x61, 0x61), 0, this));
    m_value = makeLabel(value, 30, 800, color, 0, this);
    texts->addWidget(m_value);
    // The texts get all the width that the icon box leaves.
    row->addLayout(texts, 1);
}

StatTile::StatTile(const QString& label, const QString& value, const QColor& color, const KitIcon& icon,
    QWidget* parent)
    : DecoratedBox(tileBox(Qt::white, colors::withOpacity(color, 0.25), 1, 12), parent)
{
    auto* column = makeColumn(this);
    column->setContentsMargins(14, 14, 14, 14);
    auto* top = makeRow(6);
    top->addWidget(new KitIconView(icon, 16, color, this));
    // The label stretches, which keeps the icon at the left edge with the text right beside it.
    top->addWidget(makeLabel(label, 12, 400, color, 0, this), 1);
    column->addLayout(top);
    column->addSpacing(6);
    m_value = makeLabel(value, 18, 800, color, 0, this);
    column->addWidget(m_value);
    column->addStretch(1);
}

} // namespace tarvo::core
