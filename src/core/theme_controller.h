#pragma once

#include "core/theme_palette.h"

#include <QCoroTask>
#include <QObject>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::core {

// The process-wide holder of the palette the phone shells are drawn in. It starts with the default
// palette in every run: the stored choice is written but never read back.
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

signals:
    void changed();

private:
    data::DatabaseService& m_database;
    QList<ThemePalette> m_palettes;
    ThemePalette m_current;
};

} // namespace tarvo::core
