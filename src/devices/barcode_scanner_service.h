#pragma once

#include "devices/hardware_connection_status.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;

namespace tarvo::platform {
class Clock;
}

namespace tarvo::devices {

// The keyboard-wedge scanner: a scanner types its code as a fast burst of keys ended by Enter. The
// service watches every key press that reaches a window of the program, tells a burst from typing by
// the gaps between keys and hands each complete code to the one listener.
class BarcodeScannerService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxGapMs = 120;
    static constexpr int kMinCodeLength = 4;

    explicit BarcodeScannerService(const platform::Clock& clock, QObject* parent = nullptr);

    // Installs the key handler on the application once; later calls do nothing.
    void startBarcodeScanner();
    bool attached() const { return m_attached; }
    HardwareConnectionStatus status() const { return m_status; }

    using Listener = std::function<void(const QString& code)>;
    // The sales screen sets itself while open; codes without a listener are dropped.
    void setListener(Listener listener, const void* owner);
    // Clears the listener only when it still belongs to the owner.
    void clearListener(const void* owner);
    const void* listenerOwner() const { return m_listenerOwner; }

    // One key event; true when it was consumed (a code's Enter).
    bool handleKeyEvent(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const platform::Clock& m_clock;
    QString m_buffer;
    std::optional<QDateTime> m_lastKeyAt;
    HardwareConnectionStatus m_status = HardwareConnectionStatus::disconnected;
    Listener m_listener;
    const void* m_listenerOwner = nullptr;
    bool m_attached = false;
};

} // namespace tarvo::devices
