/*
 * Draws the theme picker as a dark card with one tile per palette of the theme controller. A tap
 * only tells the controller which palette was chosen; the tiles are not marked by the tap itself.
 * The controller's changed signal runs redraw, which compares each tile's id with the current
 * palette and passes the result to setSelected. Each tile then animates a blend between 0 (plain)
 * and 1 (selected), from which applyLook derives its box.
 */
#include "settings/ui/app_theme_picker.h"

#include "core/kit_colors.h"
#include "core/theme_controller.h"
#include "core/ui/flow_layout.h"
#include "core/ui/kit_label.h"
#include "core/ui/kit_widgets.h"

#include <QPointer>

namespace tarvo::settings::ui {

namespace {

const QColor kPickerCard(0x15, 0x1B, 0x2B);
const QColor kPickerBorder(0x25, 0x2D, 0x3F);
const QColor kPickerInk(0xF5, 0xF7, 0xFA);
const QColor kPickerMuted(0x8B, 0x95, 0xA8);
const QColor kPickerAccent(0x00, 0xC8, 0x96);
const QColor kTileSelectedFill(0x0D, 0x2E, 0x26);
const QColor kTilePlainFill(0x1C, 0x23, 0x33);
constexpr int kTileBlendMs = 200;

// Mixes each channel linearly, alpha included: t 0 gives from and t 1 gives to. A red of 28 going
// to 13 is 25 at t 0.2.
QColor mixColor(const QColor& from, const QColor& to, qreal t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
        from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

// A 14 x 14 dot of the colour with a thin dark ring.
QWidget* colorSwatchDot(const QColor& color, QWidget* parent)
{
    core::BoxDecoration box;
    box.fill = color;
    // Half of the 14 pixel side, which turns the square box into a circle.
    box.radius = 7;
    box.borderColor = core::colors::withOpacity(Qt::black, 0.26);
    box.borderWidth = 1;
    auto* dot = new core::DecoratedBox(box, parent);
    dot->setFixedSize(14, 14);
    return dot;
}

} // namespace

// The opacity applies to the fill alone; border and shadow keep their strength however translucent
// the card is.
core::BoxDecoration darkCardDecoration(qreal opacity)
{
    core::BoxDecoration box;
    box.fill = core::colors::withOpacity(kPickerCard, opacity);
    box.radius = 24;
    box.borderColor = kPickerBorder;
    box.borderWidth = 1;
    box.shadows = { { core::colors::withOpacity(Qt::black, 0.25), 24, { 0, 6 } } };
    return box;
}

// m_blend starts at the end that matches selected, so a new tile shows its final look at once
// instead of animating into it.
PaletteOptionTile::PaletteOptionTile(
    const core::ThemePalette& palette, bool selected, std::function<void()> onTap, QWidget* parent)
    : core::DecoratedBox({}, parent)
    , m_id(palette.id)
    , m_selected(selected)
    , m_blend(selected ? 1 : 0)
{
    auto* row = core::makeRow(this, 3);
    row->setContentsMargins(12, 10, 14, 10);
    for (const QColor& color : { palette.background, palette.surface, palette.accent })
        row->addWidget(colorSwatchDot(color, this));
    row->addSpacing(5);
    m_name = core::makeLabel(palette.label, 13, selected ? 700 : 500, kPickerInk, 1, this);
    row->addWidget(m_name);
    setAccessibleName(palette.label);
    setOnTap(std::move(onTap));
    m_animation.setDuration(kTileBlendMs);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) { applyLook(value.toReal()); });
    // No animation has run yet, so the first look has to be applied by hand; the box was created
    // with an empty decoration.
    applyLook(m_blend);
}

void PaletteOptionTile::setSelected(bool selected)
{
    // redraw calls this on all tiles, so those whose state stays the same must return here or they
    // would restart their animation.
    if (selected == m_selected)
        return;
    m_selected = selected;
    // The weight of the name switches at once; only fill and border blend.
    m_name->setStyle({ 13, selected ? 700 : 500, kPickerInk });
    m_animation.stop();
    // Starting from the blend now shown avoids a jump when the choice changes in mid-animation: a
    // tile stopped at 0.4 on its way to 1 goes back from 0.4 to 0.
    m_animation.setStartValue(m_blend);
    m_animation.setEndValue(selected ? 1.0 : 0.0);
    m_animation.start();
}

void PaletteOptionTile::applyLook(qreal blend)
{
    m_blend = blend;
    core::BoxDecoration box;
    box.radius = 14;
    box.fill = mixColor(kTilePlainFill, kTileSelectedFill, blend);
    box.borderColor = mixColor(kPickerBorder, kPickerAccent, blend);
    // The border grows from 1 to 1.5 along with the colours, and is 1.25 halfway.
    box.borderWidth = 1 + 0.5 * blend;
    setDecoration(box);
}

AppThemePicker::AppThemePicker(core::ThemeController& controller, QWidget* parent)
    : core::DecoratedBox(darkCardDecoration(0.7), parent)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("appThemePicker"));
    auto* column = core::makeColumn(this, 8);
    column->setContentsMargins(18, 18, 18, 18);
    auto* title = core::makeRow(8);
    title->addWidget(new core::KitIconView(core::KitIcon::named(QStringLiteral("palette")), 20, kPickerAccent, this));
    title->addWidget(core::makeLabel(QStringLiteral("Uygulama teması"), 15, 700, kPickerInk, 1, this), 1);
    column->addLayout(title);
    column->addWidget(core::makeLabel(QStringLiteral("Arayüz rengini seçin. Tercihiniz bu cihazda saklanır."), 12, 400,
        kPickerMuted, 0, this));
    auto* tiles = new QWidget(this);
    auto* flow = new core::FlowLayout(tiles, 8, 8);
    // The tap callback captures this pointer and a copy of the id, so it depends neither on the
    // picker nor on the loop's palette reference.
    core::ThemeController* picked = &m_controller;
    for (const core::ThemePalette& palette : m_controller.palettes()) {
        const QString id = palette.id;
        auto* tile = new PaletteOptionTile(palette, palette.id == m_controller.currentPalette().id,
            [picked, id] { picked->selectMobileTheme(id); }, tiles);
        flow->addWidget(tile);
        m_tiles.append(tile);
    }
    column->addWidget(tiles);
    connect(&m_controller, &core::ThemeController::changed, this, &AppThemePicker::redraw);
}

// Sets every tile from the controller's current palette, which also unmarks the tile chosen
// before. If no id matches, all tiles turn plain.
void AppThemePicker::redraw()
{
    for (PaletteOptionTile* tile : std::as_const(m_tiles))
        tile->setSelected(tile->paletteId() == m_controller.currentPalette().id);
}

} // namespace tarvo::settings::ui
