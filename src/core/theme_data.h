#pragma once

#include "core/theme_palette.h"

#include <QColor>
#include <QMarginsF>
#include <QMetaType>
#include <QPointF>

#include <optional>
#include <vector>

namespace tarvo::core {

// One shadow of a box: its colour (opacity included), blur radius and offset.
struct BoxShadow {
    QColor color;
    qreal blur = 0;
    QPointF offset;

    bool operator==(const BoxShadow&) const = default;
};

// The look of a card box.
struct BoxDecoration {
    QColor fill = Qt::white;
    qreal radius = 0;
    std::optional<QColor> borderColor; // no border line when empty
    qreal borderWidth = 0;
    std::vector<BoxShadow> shadows;

    bool operator==(const BoxDecoration&) const = default;
};

// The standard card of lists, report rows, empty states and mobile tiles.
BoxDecoration cardDecoration();
// The card of section and key-figure cards; callers pass tinted borders with their own opacity.
BoxDecoration softCardDecoration(const QColor& borderColor = QColor(0xE2, 0xE8, 0xF0));

struct TextStyleSpec {
    qreal size = 14;
    int weight = 400; // CSS weights: 400 normal, 600 semi-bold, 800 extra bold
    QColor color;

    bool operator==(const TextStyleSpec&) const = default;
};

enum class Brightness { light, dark };

struct ColorScheme {
    Brightness brightness = Brightness::light;
    QColor primary, onPrimary, secondary, onSecondary, error, onError, surface, onSurface;

    bool operator==(const ColorScheme&) const = default;
};

// How message bars look under a theme. A theme that sets nothing leaves them spanning the bottom edge.
struct SnackBarStyle {
    std::optional<QColor> background; // the caller's colour is used when given
    std::optional<QColor> text; // light text when empty
    qreal radius = 0;
    std::optional<QColor> borderColor;
    qreal borderWidth = 0;
    bool floating = false;

    bool operator==(const SnackBarStyle&) const = default;
};

// A complete page theme as the widgets apply it. Every call of the builders makes a new value.
struct ThemeData {
    Brightness brightness = Brightness::light;
    QColor pageBackground;
    ColorScheme colorScheme;

    struct AppBar {
        QColor background, foreground;
        qreal elevation = 0;
        qreal scrolledUnderElevation = 0;
        bool lightStatusBarIcons = false;
        bool operator==(const AppBar&) const = default;
    } appBar;

    QColor dividerColor;
    qreal dividerThickness = 1;

    TextStyleSpec titleLarge, bodyLarge, bodyMedium, bodySmall;

    struct InputField {
        std::optional<QColor> fill; // not filled when empty
        QMarginsF padding { 12, 8, 12, 8 };
        QColor labelColor, hintColor;
        int hintWeight = 400;
        qreal radius = 4;
        std::optional<QColor> idleBorder; // no line when empty
        QColor enabledBorder;
        qreal enabledBorderWidth = 1;
        QColor focusedBorder;
        qreal focusedBorderWidth = 2;
        bool dense = false;
        bool operator==(const InputField&) const = default;
    } input;

    struct NavigationBar {
        qreal height = 80;
        QColor background;
        qreal elevation = 0;
        QColor indicator;
        qreal iconSize = 24;
        QColor selectedIcon, unselectedIcon;
        TextStyleSpec selectedLabel, unselectedLabel;
        bool operator==(const NavigationBar&) const = default;
    } navigationBar;

    struct Card {
        QColor color;
        QColor shadow;
        qreal elevation = 1;
        qreal radius = 12;
        std::optional<QColor> borderColor;
        qreal borderWidth = 0;
        bool operator==(const Card&) const = default;
    } card;

    struct RaisedButton {
        QColor background, foreground;
        TextStyleSpec text;
        qreal radius = 20;
        QMarginsF padding { 24, 0, 24, 0 };
        qreal elevation = 1;
        qreal minHeight = 40;
        bool fullWidth = false; // stretched to the available width
        bool operator==(const RaisedButton&) const = default;
    } raisedButton;

    QColor progress;
    SnackBarStyle snackBar;
    QColor icon;
    bool material3 = true;

    bool operator==(const ThemeData&) const = default;
};

// The dark or light theme computed from one palette.
ThemeData buildPaletteTheme(const ThemePalette& palette);
// The fixed light theme of the phone and report pages.
ThemeData mobileThemeData();
// The theme of the welcome and sign-in pages: always the default palette, whatever the user chose.
ThemeData signInPageTheme();

} // namespace tarvo::core

Q_DECLARE_METATYPE(tarvo::core::ThemeData)
