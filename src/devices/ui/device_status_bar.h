#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QHBoxLayout;

namespace tarvo::devices {

class DeviceStatusChip;
class HardwareManager;

// The scanner, printer and terminal chips of the sales screen's header and the settings page's live
// status card. While shown it refreshes the devices every 5 seconds.
class DeviceStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 5000;

    explicit DeviceStatusBar(HardwareManager& manager, bool showTerminal = true, QWidget* parent = nullptr);

    // Chips in order: "Barkod", "Yazıcı", then "POS" / "POS (kapalı)" when the terminal is shown.
    QList<DeviceStatusChip*> chips() const;
    bool busy() const { return m_busy; }
    // One refresh now (what the timer runs); nothing while one runs or the bar is hidden.
    void refreshHardwareStatus();
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    HardwareManager& m_manager;
    bool m_showTerminal;
    bool m_busy = false;
    QTimer m_timer;
    QHBoxLayout* m_row;
};

} // namespace tarvo::devices
