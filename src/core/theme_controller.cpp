/*
 * Switches the palette in memory first and stores it afterwards; m_chosen, set before the write is
 * awaited, makes a stored read still under way give up its result.
 */
#include "core/theme_controller.h"

#include "data/app_settings.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo::core {

ThemeController::ThemeController(data::DatabaseService& database, QList<ThemePalette> palettes, QObject* parent)
    : QObject(parent)
    , m_database(database)
    , m_palettes(std::move(palettes))
    , m_current(midnightPalette())
{
}

QCoro::Task<> ThemeController::selectMobileTheme(QString id)
{
    const ThemePalette palette = themePaletteByKey(id, m_palettes);
    // Compares the resolved palette, so an unknown id also ends here while the default is held.
    if (palette.id == m_current.id)
        co_return;
    m_current = palette;
    m_chosen = true;
    // The controller may be destroyed during the wait, so only this guarded pointer is used
    // afterwards.
    QPointer<ThemeController> self(this);
    // A failed write is logged by the setting store; the switch stands and is still announced.
    auto saving = data::saveAppSetting(m_database, QStringLiteral("mobile_app_theme_id"), palette.id);
    co_await saving;
    if (self)
        emit self->changed();
}

QCoro::Task<> ThemeController::loadStoredTheme()
{
    if (m_storedThemeRead)
        co_return;
    // Set before the wait, so a second call during the read returns at once.
    m_storedThemeRead = true;
    QPointer<ThemeController> self(this);
    QFuture<std::optional<QString>> reading = data::readAppSetting(m_database, QStringLiteral("mobile_app_theme_id"));
    const std::optional<QString> stored = co_await reading;
    if (!self || !stored || self->m_chosen)
        co_return;
    const ThemePalette palette = themePaletteByKey(*stored, self->m_palettes);
    if (palette.id == self->m_current.id)
        co_return;
    self->m_current = palette;
    emit self->changed();
}

} // namespace tarvo::core
