/*
 * Checks the way from a palette id to the colours on a widget: lookup by id, building a theme from
 * the palette, and the controller that holds, stores and announces the choice. Palette and theme
 * tests compare plain values. The controller tests work on a database in a temporary folder and
 * wait for its coroutines with QCoro::waitFor, so stored values are read only after the selection
 * has finished. Sign-in pages are checked to stay on midnight whatever the controller holds.
 */
#include "core/theme_controller.h"
#include "core/theme_data.h"
#include "core/ui/theme_apply.h"
#include "data/app_settings.h"

#include "support/temp_data_folder.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::core;

namespace {

// A light palette made from a copy of midnight. Colours not set here, such as accent, border and
// danger, remain those of midnight, so tell the two apart by background, surface, main text or
// isDark.
ThemePalette lightPalette()
{
    ThemePalette palette = midnightPalette();
    palette.id = QStringLiteral("test-light");
    palette.label = QStringLiteral("Deneme açık");
    palette.background = QColor(0xF4, 0xF6, 0xF9);
    palette.surface = Qt::white;
    palette.textPrimary = QColor(0x1A, 0x1D, 0x26);
    palette.isDark = false;
    return palette;
}

} // namespace

TEST(ThemePalette, DefaultPaletteAndLookup)
{
    const ThemePalette& midnight = midnightPalette();
    EXPECT_EQ(midnight.id, QStringLiteral("midnight"));
    EXPECT_EQ(midnight.label, QStringLiteral("Gece lacivert"));
    EXPECT_EQ(midnight.background, QColor(0x0B, 0x0F, 0x19));
    EXPECT_EQ(midnight.accent, QColor(0x00, 0xC8, 0x96));
    EXPECT_EQ(midnight.border, QColor(0x25, 0x2D, 0x3F));
    EXPECT_TRUE(midnight.isDark);
    // An unknown or null id falls back to midnight instead of failing.
    for (const QString& id : { QStringLiteral("midnight"), QStringLiteral("Midnight"), QStringLiteral("yok"), QString() })
        EXPECT_EQ(themePaletteByKey(id).id, QStringLiteral("midnight")) << id.toStdString();
    const QList<ThemePalette> palettes { midnightPalette(), lightPalette() };
    EXPECT_EQ(themePaletteByKey(QStringLiteral("test-light"), palettes), lightPalette());
    // Ids are matched with their case: "Test-light" misses "test-light" and ends at the default.
    EXPECT_EQ(themePaletteByKey(QStringLiteral("Test-light"), palettes), midnightPalette());
}

TEST(PaletteTheme, DarkAndLightDifferOnlyInContentOnAccentErrorAndElevation)
{
    // Only the flag differs between the two palettes, so any difference between the built themes
    // comes from isDark and not from a colour.
    ThemePalette darkVariant = lightPalette();
    darkVariant.isDark = true;
    const ThemeData light = buildPaletteTheme(lightPalette());
    const ThemeData dark = buildPaletteTheme(darkVariant);

    EXPECT_EQ(light.colorScheme.onPrimary, QColor(Qt::white));
    EXPECT_EQ(light.raisedButton.foreground, QColor(Qt::white));
    EXPECT_EQ(light.colorScheme.onError, QColor(Qt::white));
    EXPECT_EQ(light.card.elevation, 1);
    EXPECT_FALSE(light.appBar.lightStatusBarIcons);

    // On a dark palette the content on the accent takes the page background. Here that is
    // 0xF4F6F9, close to white but not equal to it, so the check can tell this rule from the white
    // of the light theme.
    EXPECT_EQ(dark.colorScheme.onPrimary, darkVariant.background);
    EXPECT_EQ(dark.raisedButton.foreground, darkVariant.background);
    EXPECT_EQ(dark.colorScheme.onError, darkVariant.textPrimary);
    EXPECT_EQ(dark.card.elevation, 0);
    EXPECT_TRUE(dark.appBar.lightStatusBarIcons);

    // Everything the palette decides apart from those is the same in both.
    EXPECT_EQ(dark.pageBackground, light.pageBackground);
    EXPECT_EQ(dark.colorScheme.primary, light.colorScheme.primary);
    EXPECT_EQ(dark.colorScheme.surface, light.colorScheme.surface);
    EXPECT_EQ(dark.colorScheme.error, light.colorScheme.error);
    EXPECT_EQ(dark.input, light.input);
    EXPECT_EQ(dark.navigationBar, light.navigationBar);
    EXPECT_EQ(dark.snackBar, light.snackBar);
    EXPECT_EQ(dark.raisedButton.background, light.raisedButton.background);
    EXPECT_EQ(dark.card.color, light.card.color);
    EXPECT_EQ(dark.card.radius, light.card.radius);
    EXPECT_EQ(dark.titleLarge, light.titleLarge);
}

TEST(PaletteTheme, MidnightTheme)
{
    const ThemePalette& p = midnightPalette();
    const ThemeData theme = buildPaletteTheme(p);
    EXPECT_EQ(theme.brightness, Brightness::dark);
    EXPECT_EQ(theme.pageBackground, p.background);
    EXPECT_EQ(theme.colorScheme.primary, p.accent);
    EXPECT_EQ(theme.colorScheme.secondary, p.accent);
    EXPECT_EQ(theme.colorScheme.error, p.danger);
    EXPECT_EQ(theme.input.fill, p.surfaceRaised);
    // Only the opacity is compared. The expected value passes through a QColor with alpha 153 of
    // 255, or 0.6, so both sides are rounded in the same way.
    EXPECT_EQ(theme.input.enabledBorder.alphaF(), QColor(p.border.red(), p.border.green(), p.border.blue(), 153).alphaF());
    EXPECT_EQ(theme.input.focusedBorder, p.accent);
    EXPECT_DOUBLE_EQ(theme.input.focusedBorderWidth, 1.5);
    EXPECT_EQ(theme.bodySmall.color, p.textSecondary);
    EXPECT_EQ(theme.input.hintColor, p.textMuted);
    // Colour channels may be rounded to 8 bits: 0.18 of 255 is 45.9, stored as 46, which reads
    // back as about 0.1804. The tolerance leaves room for that step.
    EXPECT_NEAR(theme.navigationBar.indicator.alphaF(), 0.18, 0.005);
    EXPECT_TRUE(theme.snackBar.floating);
    EXPECT_EQ(theme.snackBar.borderColor, p.border);
    EXPECT_EQ(signInPageTheme(), theme);
}

TEST(CardDecorations, Values)
{
    const BoxDecoration card = cardDecoration();
    EXPECT_EQ(card.fill, QColor(Qt::white));
    EXPECT_EQ(card.radius, 20);
    EXPECT_FALSE(card.borderColor);
    // Stops the test on an empty list, since front() may not be called on one.
    ASSERT_EQ(card.shadows.size(), 1u);
    EXPECT_NEAR(card.shadows.front().color.alphaF(), 0.06, 0.005);
    EXPECT_EQ(card.shadows.front().blur, 12);
    EXPECT_EQ(card.shadows.front().offset, QPointF(0, 4));

    EXPECT_EQ(softCardDecoration().borderColor, QColor(0xE2, 0xE8, 0xF0));
    const QColor tinted(0x15, 0x65, 0xC0, 38);
    // A given colour is used as it is, with its own alpha of 38; the grey border above applies
    // only when none is passed.
    EXPECT_EQ(softCardDecoration(tinted).borderColor, tinted);
    EXPECT_EQ(softCardDecoration().radius, 16);
    EXPECT_EQ(softCardDecoration().shadows.front().blur, 18);
}

TEST(ThemeController, SelectingStoresAndNotifiesOnlyOnAChange)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    ThemeController controller(*db, { midnightPalette(), lightPalette() });
    // A spy records only what is emitted after it is made, so it has to exist before the first
    // selection.
    QSignalSpy changed(&controller, &ThemeController::changed);
    EXPECT_EQ(controller.currentPalette().id, QStringLiteral("midnight"));

    QCoro::waitFor(controller.selectMobileTheme(QStringLiteral("midnight")));
    EXPECT_EQ(changed.count(), 0);
    // Choosing the palette already in use writes nothing, so the key is still missing and not
    // "midnight".
    EXPECT_EQ(data::readAppSetting(*db, QStringLiteral("mobile_app_theme_id")).result(), std::nullopt);

    // The task is kept and awaited two lines down, so the palette can be read before the wait and
    // the stored value after it.
    auto selecting = controller.selectMobileTheme(QStringLiteral("test-light"));
    EXPECT_EQ(controller.currentPalette().id, QStringLiteral("test-light")); // switched at once
    QCoro::waitFor(selecting);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(data::readAppSetting(*db, QStringLiteral("mobile_app_theme_id")).result(), QStringLiteral("test-light"));

    // An unknown id means the default palette.
    QCoro::waitFor(controller.selectMobileTheme(QStringLiteral("LIGHT")));
    EXPECT_EQ(controller.currentPalette().id, QStringLiteral("midnight"));
    // The fallback counts as a change because test-light was in use before; had midnight been
    // current, the count would have stayed at 1.
    EXPECT_EQ(changed.count(), 2);
}

TEST(ThemeController, SignInPagesKeepMidnightWhileShellsFollowTheChoice)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    ThemeController controller(*db, { midnightPalette(), lightPalette() });
    // The choice is made before the shell exists, so the shell has to take the current palette
    // when it starts to follow, not only at the next change.
    QCoro::waitFor(controller.selectMobileTheme(QStringLiteral("test-light")));

    QWidget signIn;
    applySignInTheme(&signIn);
    QWidget shell;
    followThemeController(&shell, controller);
    EXPECT_EQ(signIn.palette().color(QPalette::Window), midnightPalette().background);
    EXPECT_EQ(shell.palette().color(QPalette::Window), lightPalette().background);
    EXPECT_EQ(themeOf(&shell)->brightness, Brightness::light);

    // The shell moves with each selection without another call. The return to test-light then
    // gives the sign-in page a further change that it must ignore.
    QCoro::waitFor(controller.selectMobileTheme(QStringLiteral("midnight")));
    EXPECT_EQ(shell.palette().color(QPalette::Window), midnightPalette().background);
    QCoro::waitFor(controller.selectMobileTheme(QStringLiteral("test-light")));
    EXPECT_EQ(signIn.palette().color(QPalette::Window), midnightPalette().background);
    EXPECT_EQ(themeOf(&signIn)->colorScheme.primary, midnightPalette().accent);
}

TEST(ThemePalette, BuiltInPalettesAndTheirLookup)
{
    QStringList ids;
    for (const ThemePalette& palette : builtInThemePalettes())
        ids.append(palette.id);
    // The lists are compared in order, so moving a built-in palette fails here as much as removing
    // one.
    EXPECT_EQ(ids, QStringList({ QStringLiteral("midnight"), QStringLiteral("charcoal"), QStringLiteral("light"),
                       QStringLiteral("daylight") }));
    const ThemePalette light = themePaletteByKey(QStringLiteral("light"));
    EXPECT_EQ(light.label, QStringLiteral("Açık profesyonel"));
    EXPECT_EQ(light.accent, QColor(0x15, 0x65, 0xC0));
    EXPECT_FALSE(light.isDark);
    EXPECT_EQ(themePaletteByKey(QStringLiteral("charcoal")).danger, QColor(0xEF, 0x44, 0x44));
    EXPECT_EQ(themePaletteByKey(QStringLiteral("daylight")).surfaceRaised, QColor(0xF5, 0xF5, 0xF4));
    // Ids are neither trimmed nor matched without case: " light" and "Light" both end at midnight.
    for (const QString& id : { QStringLiteral("Light"), QStringLiteral(" light"), QStringLiteral("sepia") })
        EXPECT_EQ(themePaletteByKey(id).id, QStringLiteral("midnight")) << id.toStdString();
}

TEST(ThemeController, TheStoredChoiceHoldsAfterARestart)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    {
        // This controller is gone before the next one is made, so the choice can reach the second
        // only through the database.
        ThemeController first(*db);
        QCoro::waitFor(first.selectMobileTheme(QStringLiteral("charcoal")));
    }
    ThemeController restarted(*db);
    QSignalSpy changed(&restarted, &ThemeController::changed);
    // The constructor does not read the stored id; midnight holds until loadStoredTheme has
    // finished.
    EXPECT_EQ(restarted.currentPalette().id, QStringLiteral("midnight"));
    QCoro::waitFor(restarted.loadStoredTheme());
    EXPECT_EQ(restarted.currentPalette().id, QStringLiteral("charcoal"));
    EXPECT_EQ(changed.count(), 1);

    // Read once per run: a later store does not move the palette, nor does an unknown id.
    ASSERT_TRUE(data::saveAppSetting(*db, QStringLiteral("mobile_app_theme_id"), QStringLiteral("light")).result());
    QCoro::waitFor(restarted.loadStoredTheme());
    EXPECT_EQ(restarted.currentPalette().id, QStringLiteral("charcoal"));
    ASSERT_TRUE(data::saveAppSetting(*db, QStringLiteral("mobile_app_theme_id"), QStringLiteral("Sepia")).result());
    // A new controller is needed here, because the earlier one has already done its single read
    // and would not see "Sepia".
    ThemeController unknown(*db);
    QCoro::waitFor(unknown.loadStoredTheme());
    EXPECT_EQ(unknown.currentPalette().id, QStringLiteral("midnight"));
}
