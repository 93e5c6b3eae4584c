#pragma once

#include "core/device_status.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace tarvo::core {

class DecoratedBox;
class KitLabel;

// The footer of the sign-in screens: whether the program's cloud answers, this register's device code
// (a tap copies it) and the program version. It loads the three once when it opens; until the cloud
// has answered or the check's limit has passed it says the connection is being checked.
class DeviceStatusLine : public QWidget {
    Q_OBJECT
public:
    struct Look {
        bool compact = false;
        QColor muted { 0x78, 0x90, 0x9C };
        QColor connected { 0x2E, 0x7D, 0x32 };
        QColor notConnected { 0xC6, 0x28, 0x28 };

        static Look desktop() { return {}; }
        static Look phone() { return { true, QColor(0x8B, 0x95, 0xA8), QColor(0x00, 0xC8, 0x96), QColor(0xFF, 0x6B, 0x6B) }; }
    };

    DeviceStatusLine(Look look, DeviceStatusSources sources, QWidget* parent = nullptr);

    std::optional<bool> internet() const { return m_internet; } // nullopt until known
    QString deviceCodeText() const;
    QString versionText() const;
    KitLabel* internetLabel() const { return m_internetLabel; }
    DecoratedBox* deviceCodeBox() const { return m_codeBox; }

    // What a tap on the device code does: the code goes to the clipboard and a message bar says so.
    void copyDeviceCode();

signals:
    void statusLoaded();

private:
    void apply(const DeviceStatus& status);

    Look m_look;
    std::optional<bool> m_internet;
    QString m_deviceCode;
    KitLabel* m_internetLabel;
    DecoratedBox* m_codeBox;
    KitLabel* m_codeLabel;
    KitLabel* m_versionLabel;
};

} // namespace tarvo::core
