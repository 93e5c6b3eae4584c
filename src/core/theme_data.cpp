/*
 * Builds whole ThemeData values, plus the decorations of two kinds of card. The theme builders
 * start from defaultTheme, which gives the plain colour fields a light or dark value, and then
 * overwrite what their own look needs. Fields a builder leaves alone keep the default, or the
 * member initialiser from the header where defaultTheme sets nothing. No state is shared: results
 * are returned by value, so a caller may change one freely.
 */
#include "core/theme_data.h"

#include "core/kit_colors.h"

namespace tarvo::core {

namespace {

// The parts a theme leaves at the toolkit's light or dark defaults.
ThemeData defaultTheme(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    ThemeData theme;
    theme.brightness = brightness;
    theme.pageBackground = dark ? QColor(0x14, 0x13, 0x18) : QColor(0xFE, 0xF7, 0xFF);
    // A reference, so the writes below land in the theme itself. The scheme has to be complete
    // before the component colours further down are read from it.
    ColorScheme& scheme = theme.colorScheme;
    scheme.brightness = brightness;
    scheme.primary = dark ? QColor(0xD0, 0xBC, 0xFF) : QColor(0x67, 0x50, 0xA4);
    scheme.onPrimary = dark ? QColor(0x38, 0x1E, 0x72) : Qt::white;
    scheme.secondary = dark ? QColor(0xCC, 0xC2, 0xDC) : QColor(0x62, 0x5B, 0x71);
    scheme.onSecondary = dark ? QColor(0x33, 0x2D, 0x41) : Qt::white;
    scheme.error = dark ? QColor(0xF2, 0xB8, 0xB5) : QColor(0xB3, 0x26, 0x1E);
    scheme.onError = dark ? QColor(0x60, 0x14, 0x10) : Qt::white;
    // The base theme uses one colour for page and surface; buildPaletteTheme and mobileThemeData
    // set the two apart.
    scheme.surface = theme.pageBackground;
    scheme.onSurface = dark ? QColor(0xE6, 0xE1, 0xE5) : QColor(0x1C, 0x1B, 0x1F);

    // From here on the components take copies of the scheme's colours. Changing the scheme
    // afterwards does not reach them, so a builder that does so must also set each component that
    // should follow.
    theme.appBar.background = scheme.surface;
    theme.appBar.foreground = scheme.onSurface;
    theme.appBar.lightStatusBarIcons = dark;
    theme.dividerColor = dark ? QColor(0x49, 0x45, 0x4F) : QColor(0xCA, 0xC4, 0xD0);
    theme.titleLarge = { 22, 400, scheme.onSurface };
    theme.bodyLarge = { 16, 400, scheme.onSurface };
    theme.bodyMedium = { 14, 400, scheme.onSurface };
    theme.bodySmall = { 12, 400, scheme.onSurface };
    // The optional fill and idleBorder stay empty here, so a field of the base theme is not
    // filled.
    theme.input.labelColor = scheme.onSurface;
    theme.input.hintColor = scheme.onSurface;
    theme.input.enabledBorder = dark ? QColor(0x93, 0x8F, 0x99) : QColor(0x79, 0x74, 0x7E);
    theme.input.focusedBorder = scheme.primary;
    theme.navigationBar.background = scheme.surface;
    theme.navigationBar.indicator = scheme.secondary;
    theme.navigationBar.selectedIcon = scheme.onSurface;
    theme.navigationBar.unselectedIcon = scheme.onSurface;
    theme.navigationBar.selectedLabel = { 12, 500, scheme.onSurface };
    theme.navigationBar.unselectedLabel = { 12, 500, scheme.onSurface };
    theme.card.color = scheme.surface;
    theme.card.shadow = Qt::black;
    theme.raisedButton.background = scheme.surface;
    theme.raisedButton.foreground = scheme.primary;
    theme.raisedButton.text = { 14, 500, scheme.primary };
    theme.progress = scheme.primary;
    theme.icon = scheme.onSurface;
    return theme;
}

} // namespace

// Sets no border, so the faint shadow alone sets the card off from a white page.
BoxDecoration cardDecoration()
{
    BoxDecoration box;
    box.fill = Qt::white;
    box.radius = 20;
    // The outer braces are the shadow list, the inner ones its single entry: black at 6 % opacity,
    // blur 12, moved 4 down.
    box.shadows = { { colors::withOpacity(Qt::black, 0.06), 12, { 0, 4 } } };
    return box;
}

BoxDecoration softCardDecoration(const QColor& borderColor)
{
    BoxDecoration box;
    box.fill = Qt::white;
    box.radius = 16;
    // Stored as given, so a translucent border colour keeps the caller's opacity.
    box.borderColor = borderColor;
    box.borderWidth = 1;
    box.shadows = { { colors::withOpacity(QColor(0x0D, 0x21, 0x37), 0.04), 18, { 0, 6 } } };
    return box;
}

// The palette's isDark flag does two jobs: it picks the base theme, and it decides which colour is
// readable on top of the accent. A palette whose flag contradicts its colours therefore gets
// unsuitable contrasts in both places.
ThemeData buildPaletteTheme(const ThemePalette& palette)
{
    const bool dark = palette.isDark;
    ThemeData theme = defaultTheme(dark ? Brightness::dark : Brightness::light);
    theme.pageBackground = palette.background;

    ColorScheme& scheme = theme.colorScheme;
    scheme.primary = palette.accent;
    // Text on the accent is the page colour in dark palettes and white in light ones. With the
    // midnight palette that is #0B0F19 on #00C896, with the "light" palette white on #1565C0.
    scheme.onPrimary = dark ? palette.background : QColor(Qt::white);
    scheme.secondary = palette.accent;
    scheme.onSecondary = dark ? palette.background : QColor(Qt::white);
    scheme.error = palette.danger;
    // Unlike the accent pair above, dark palettes put their light primary text on the danger
    // colour, not the page colour.
    scheme.onError = dark ? palette.textPrimary : QColor(Qt::white);
    scheme.surface = palette.surface;
    scheme.onSurface = palette.textPrimary;

    theme.appBar.background = palette.background;
    theme.appBar.foreground = palette.textPrimary;
    theme.appBar.elevation = 0;
    theme.appBar.scrolledUnderElevation = 0;
    theme.appBar.lightStatusBarIcons = dark;

    theme.dividerColor = palette.border;
    theme.dividerThickness = 1;

    theme.titleLarge = { 22, 600, palette.textPrimary };
    theme.bodyLarge = { 16, 400, palette.textPrimary };
    theme.bodyMedium = { 14, 400, palette.textPrimary };
    theme.bodySmall = { 12, 400, palette.textSecondary };

    auto& input = theme.input;
    // Giving the optional a value is what turns the filled look on.
    input.fill = palette.surfaceRaised;
    input.padding = { 16, 14, 16, 14 };
    input.labelColor = palette.textSecondary;
    input.hintColor = palette.textMuted;
    input.hintWeight = 400;
    input.radius = 14;
    input.idleBorder.reset();
    // The resting line is the border colour at 60 %, so the full accent at width 1.5 stands out on
    // focus.
    input.enabledBorder = colors::withOpacity(palette.border, 0.6);
    input.enabledBorderWidth = 1;
    input.focusedBorder = palette.accent;
    input.focusedBorderWidth = 1.5;
    input.dense = false;

    auto& nav = theme.navigationBar;
    nav.height = 64;
    nav.background = palette.background;
    nav.elevation = 0;
    // Only a tint: the selected icon has the same accent colour and would vanish on a solid
    // indicator.
    nav.indicator = colors::withOpacity(palette.accent, 0.18);
    nav.iconSize = 24;
    nav.selectedIcon = palette.accent;
    nav.unselectedIcon = palette.textSecondary;
    nav.selectedLabel = { 12, 600, palette.accent };
    nav.unselectedLabel = { 12, 500, palette.textSecondary };

    theme.card.color = palette.surface;
    theme.card.shadow = colors::withOpacity(Qt::black, 0.06);
    // Dark cards get no elevation and rely on the border line set below; light ones have both.
    theme.card.elevation = dark ? 0 : 1;
    theme.card.radius = 24;
    theme.card.borderColor = palette.border;
    theme.card.borderWidth = 1;

    auto& button = theme.raisedButton;
    button.background = palette.accent;
    button.foreground = dark ? palette.background : QColor(Qt::white);
    // Reads the foreground set just above, so the order of these two lines matters. The minimum
    // height of 40 and the natural width stay as the header sets them.
    button.text = { 15, 600, button.foreground };
    button.radius = 12;
    button.padding = { 16, 14, 16, 14 };
    button.elevation = 0;

    theme.progress = palette.accent;
    // Filled by position: background, text, radius, border colour, border width, floating.
    theme.snackBar = { palette.surface, palette.textPrimary, 12, palette.border, 1, true };
    theme.icon = palette.textPrimary;
    return theme;
}

// Text styles, input fields, navigation bar and cards are not touched here, so they keep the
// colours defaultTheme copied from its own scheme. For example, titleLarge stays #1C1B1F although
// onSurface becomes #1A1B20.
ThemeData mobileThemeData()
{
    ThemeData theme = defaultTheme(Brightness::light);
    // The light scheme of the seed colour #1565C0.
    ColorScheme& scheme = theme.colorScheme;
    scheme.primary = QColor(0x00, 0x5A, 0xC1);
    scheme.onPrimary = Qt::white;
    scheme.secondary = QColor(0x56, 0x5E, 0x71);
    scheme.onSecondary = Qt::white;
    scheme.error = QColor(0xBA, 0x1A, 0x1A);
    scheme.onError = Qt::white;
    scheme.surface = QColor(0xFA, 0xF9, 0xFF);
    scheme.onSurface = QColor(0x1A, 0x1B, 0x20);
    theme.pageBackground = QColor(0xF7, 0xF3, 0xF5);

    // The bar shows whatever lies behind it. Its white foreground and light status bar icons need
    // a dark or strongly coloured backdrop; on the near-white page background they would be
    // unreadable, even though the theme itself is light.
    theme.appBar.background = Qt::transparent;
    theme.appBar.foreground = Qt::white;
    theme.appBar.elevation = 0;
    theme.appBar.lightStatusBarIcons = true;

    auto& button = theme.raisedButton;
    button.background = QColor(0x00, 0x69, 0x5C);
    button.foreground = Qt::white;
    button.text = { 15, 700, Qt::white };
    button.radius = 28;
    button.minHeight = 48;
    button.fullWidth = true;

    // Progress and icon are set again because the base theme holds copies of the old scheme
    // colours.
    theme.progress = scheme.primary;
    // Empty colours leave the choice to the message bar; only the radius and the floating
    // placement are fixed.
    theme.snackBar = { std::nullopt, std::nullopt, 12, std::nullopt, 0, true };
    theme.icon = scheme.onSurface;
    return theme;
}

ThemeData signInPageTheme() { return buildPaletteTheme(midnightPalette()); }

} // namespace tarvo::core
