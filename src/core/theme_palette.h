#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace tarvo::core {

// A named set of colours that a palette theme is built from. The id is what the setting
// mobile_app_theme_id stores.
struct ThemePalette {
    QString id;
    QString label; // shown in the palette picker
    QColor background; // page, app bar and navigation bar; text on accent in dark palettes
    QColor surface; // cards, message bars
    QColor textPrimary;
    QColor textSecondary; // small text, field labels, unselected navigation items
    QColor textMuted; // field hints
    QColor accent;
    QColor accentSoft; // tinted background behind accent content
    QColor danger;
    QColor surfaceRaised; // fill of input fields
    QColor border;
    bool isDark = true;

    bool operator==(const ThemePalette&) const = default;
};

// "midnight" ("Gece lacivert"), the default palette and the one of the sign-in path.
const ThemePalette& midnightPalette();

// The built-in palettes in picker order, the default first.
const QList<ThemePalette>& builtInThemePalettes();

// The palette with exactly this id among the given ones; the default palette when none matches.
ThemePalette themePaletteByKey(const QString& id);
ThemePalette themePaletteByKey(const QString& id, const QList<ThemePalette>& palettes);

} // namespace tarvo::core
