/*
 * Holds the built-in palettes as constants created on first use and finds one by its id. The
 * midnight palette is both the first entry of the list and the fallback of the lookup, so a lookup
 * yields a complete palette even for an unknown id.
 */
#include "core/theme_palette.h"

namespace tarvo::core {

const ThemePalette& midnightPalette()
{
    // Filled by position in the member order of ThemePalette. Ten colours follow each other, so
    // two swapped lines still compile and only show as wrong colours on screen. A new member in
    // the struct needs its value at the same place in every palette.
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
    // Ids are what gets stored as the user's choice: renaming one sends those who chose it back to
    // midnight. The labels can change freely.
    static const QList<ThemePalette> palettes {
        midnightPalette(),
        {
            QStringLiteral("charcoal"),
            QStringLiteral("Kömür gri"),
            QColor(0x12, 0x15, 0x1C),
            QColor(0x1E, 0x23, 0x2D),
            QColor(0xF0, 0xF2, 0xF5),
            QColor(0x9A, 0xA3, 0xB2),
            QColor(0x6B, 0x72, 0x80),
            QColor(0x3B, 0x82, 0xF6),
            QColor(0x1E, 0x3A, 0x5F),
            QColor(0xEF, 0x44, 0x44),
            QColor(0x25, 0x2A, 0x35),
            QColor(0x2D, 0x34, 0x40),
            true,
        },
        {
            QStringLiteral("light"),
            QStringLiteral("Açık profesyonel"),
            QColor(0xF4, 0xF6, 0xF9),
            QColor(0xFF, 0xFF, 0xFF),
            QColor(0x1A, 0x1D, 0x26),
            QColor(0x6B, 0x72, 0x80),
            QColor(0x9C, 0xA3, 0xAF),
            QColor(0x15, 0x65, 0xC0),
            QColor(0xE3, 0xF2, 0xFD),
            QColor(0xD3, 0x2F, 0x2F),
            QColor(0xEE, 0xF1, 0xF6),
            QColor(0xE2, 0xE8, 0xF0),
            false,
        },
        {
            QStringLiteral("daylight"),
            QStringLiteral("Gündüz"),
            QColor(0xFA, 0xF8, 0xF5),
            QColor(0xFF, 0xFF, 0xFF),
            QColor(0x2C, 0x24, 0x16),
            QColor(0x78, 0x71, 0x6C),
            QColor(0xA8, 0xA2, 0x9E),
            QColor(0x0D, 0x94, 0x88),
            QColor(0xCC, 0xFB, 0xF1),
            QColor(0xDC, 0x26, 0x26),
            QColor(0xF5, 0xF5, 0xF4),
            QColor(0xE7, 0xE5, 0xE4),
            false,
        },
    };
    return palettes;
}

ThemePalette themePaletteByKey(const QString& id) { return themePaletteByKey(id, builtInThemePalettes()); }

// Compares case-sensitively, so "Light" does not find "light". With duplicate ids the first entry
// wins. The result is a copy and stays valid after the given list is gone.
ThemePalette themePaletteByKey(const QString& id, const QList<ThemePalette>& palettes)
{
    for (const ThemePalette& palette : palettes) {
        if (palette.id == id)
            return palette;
    }
    // Reached for an empty list too, and midnight need not be among the given palettes.
    return midnightPalette();
}

} // namespace tarvo::core
