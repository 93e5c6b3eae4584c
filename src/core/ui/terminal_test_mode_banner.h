#pragma once

#include <QWidget>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::core {

class KitLabel;

// The warning strip at the top of the shell while the payment terminal runs in simulation. It reads
// the device settings once when it opens and takes no space unless it has read them and both the
// simulation and the terminal are on. The database must outlive the load.
class TerminalTestModeBanner : public QWidget {
    Q_OBJECT
public:
    explicit TerminalTestModeBanner(data::DatabaseService& database, QWidget* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    bool showsStrip() const { return m_loaded && m_simulation && m_terminalEnabled; }
    // While suppressed (the shell's kiosk layout) it takes no space whatever the settings say.
    void setSuppressed(bool suppressed);
    KitLabel* textLabel() const { return m_text; }

signals:
    void loaded();

private:
    void load(data::DatabaseService& database);

    bool m_simulation = true;
    bool m_terminalEnabled = true;
    bool m_loaded = false;
    bool m_suppressed = false;
    KitLabel* m_text;
};

} // namespace tarvo::core
