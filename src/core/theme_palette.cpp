#include "core/theme_palette.h"

namespace tarvo::core {

const ThemePalette& midnightPalette()
{
    static const ThemePalette palette {
        QStringLiteral("midnight"),
        QStringLiteral("Gece lacivert"),
        QColor(0x0B, 0x0F, 0x19),
        QColor(0x15, 0x1B, 0x2B),
        QColor(0xF5, 0xF7, 0xFA),
        QColor(0x8B, 0x95, 0xA8),
        QColor(0x5C, 0x66, 0x78),
        QColor(0x00, 0xC8, 0x96),
        QColor(0x0D, 0x2E, 0x26),
        QColor(0xFF, 0x6B, 0x6B),
        QColor(0x1C, 0x23, 0x33),
        QColor(0x25, 0x2D, 0x3F),
        true,
    };
    return palette;
}

const QList<ThemePalette>& builtInThemePalettes()
{
    static const QList<ThemePalette> palettes { midnightPalette() };
    return palettes;
}

ThemePalette themePaletteByKey(const QString& id) { return themePaletteByKey(id, builtInThemePalettes()); }

ThemePalette themePaletteByKey(const QString& id, const QList<ThemePalette>& palettes)
{
    for (const ThemePalette& palette : palettes) {
        if (palette.id == id)
            return palette;
    }
    return midnightPalette();
}

} // namespace tarvo::core
