#pragma once

#include "core/theme_data.h"

#include <functional>
#include <optional>

class QWidget;

namespace tarvo::core {

class ThemeController;

// Styles a page and everything in it with a theme: its colours, fields, buttons, dividers, progress
// bars, and the look of the message bars shown on it.
void applyTheme(QWidget* page, const ThemeData& theme);
// The theme of the nearest widget from this one upwards that has one.
std::optional<ThemeData> themeOf(const QWidget* widget);

// The welcome and sign-in pages: the default palette, whatever the user chose.
void applySignInTheme(QWidget* page);
// The phone shells: the palette the controller holds, restyled whenever it changes, for as long as
// the page lives.
void followThemeController(QWidget* page, ThemeController& controller);
// For widgets that draw with colours of their own: runs restyle from the event loop whenever the
// theme of the page the widget sits on has changed (also when it lands on a themed page), once per
// change, for as long as the widget lives.
void followPageTheme(QWidget* widget, std::function<void()> restyle);

} // namespace tarvo::core
