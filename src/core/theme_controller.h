#pragma once

#include "core/theme_palette.h"

#include <QCoroTask>
#include <QObject>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::core {

// The process-wide holder of the palette the phone shells are drawn in. It starts with the default
// palette; start-up reads the stored choice back once (loadStoredTheme), so a choice outlives a restart.
class ThemeController : public QObject {
    Q_OBJECT
public:
    // palettes: those the user can choose from, the built-in ones unless a test gives others.
    explicit ThemeController(data::DatabaseService& database,
        QList<ThemePalette> palettes = builtInThemePalettes(), QObject* parent = nullptr);

    const ThemePalette& currentPalette() const { return m_current; }
    const QList<ThemePalette>& palettes() const { return m_palettes; }
    data::DatabaseService& database() const { return m_database; }

    // Switches to the palette with this id (the default palette for an unknown id) at once, stores
    // the id under mobile_app_theme_id and notifies once the write has ended. Choosing the palette
    // already held stores nothing and notifies no one.
    QCoro::Task<> selectMobileTheme(QString id);
    // Takes the palette stored under mobile_app_theme_id, once per run; an unknown or unreadable value
    // keeps the default. A choice made meanwhile is not overridden.
    QCoro::Task<> loadStoredTheme();

signals:
    void changed();

private:
    data::DatabaseService& m_database;
    QList<ThemePalette> m_palettes;
    ThemePalette m_current;
    bool m_storedThemeRead = false;
    bool m_chosen = false; // selectMobileTheme switched the palette in this run
};

} // namespace tarvo::core
