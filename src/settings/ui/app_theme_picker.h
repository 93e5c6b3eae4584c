#pragma once

#include "core/theme_data.h"
#include "core/theme_palette.h"
#include "core/ui/decorated_box.h"

#include <QList>
#include <QVariantAnimation>

namespace tarvo::core {
class KitLabel;
class ThemeController;
} // namespace tarvo::core

namespace tarvo::settings::ui {

// The box of the dark cards of the phone pages; its colours stay the same whatever the palette.
core::BoxDecoration darkCardDecoration(qreal opacity = 0.85);

// One palette of the picker: three colour dots and the palette's name; the whole tile is the tap area.
class PaletteOptionTile : public core::DecoratedBox {
    Q_OBJECT
public:
    PaletteOptionTile(const core::ThemePalette& palette, bool selected, std::function<void()> onTap,
        QWidget* parent = nullptr);

    const QString& paletteId() const { return m_id; }
    bool isSelected() const { return m_selected; }
    // Blends to the selected or plain look over 200 ms.
    void setSelected(bool selected);
    core::KitLabel* nameLabel() const { return m_name; }

private:
    void applyLook(qreal blend);

    QString m_id;
    bool m_selected;
    qreal m_blend;
    core::KitLabel* m_name;
    QVariantAnimation m_animation;
};

// "Uygulama teması": the built-in palettes of the phone pages; a tap chooses one through the theme
// controller, which stores the choice. Redraws on every change of the controller.
class AppThemePicker : public core::DecoratedBox {
    Q_OBJECT
public:
    // The controller must outlive the picker.
    explicit AppThemePicker(core::ThemeController& controller, QWidget* parent = nullptr);

    const QList<PaletteOptionTile*>& tiles() const { return m_tiles; }

private:
    void redraw();

    core::ThemeController& m_controller;
    QList<PaletteOptionTile*> m_tiles;
};

} // namespace tarvo::settings::ui
