#pragma once

#include "core/ui/kit_icon.h"
#include "devices/hardware_connection_status.h"

#include <QWidget>

#include <functional>

namespace tarvo::devices {

// One device's connection state in a status row: icon, short name and a coloured dot; the tooltip
// names the state and, when a tap reconnects, says so.
class DeviceStatusChip : public QWidget {
    Q_OBJECT
public:
    DeviceStatusChip(const core::KitIcon& icon, const QString& label, HardwareConnectionStatus status,
        std::function<void()> onTap = {}, QWidget* parent = nullptr);

    HardwareConnectionStatus status() const { return m_status; }
    void setStatus(HardwareConnectionStatus status);
    QColor dotColor() const;

    static QString stateWord(HardwareConnectionStatus status);
    static QString tooltipText(const QString& label, HardwareConnectionStatus status, bool tappable);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont labelFont() const;

    core::KitIcon m_icon;
    QString m_label;
    HardwareConnectionStatus m_status;
    std::function<void()> m_onTap;
};

} // namespace tarvo::devices
