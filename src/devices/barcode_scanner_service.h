#pragma once

#include "devices/hardware_connection_status.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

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
//
// A burst's keys reach the focused text field before its Enter shows it was a code. When a listener
// takes the code, the characters the burst typed are taken back out of that field, so a scan on the
// sales screen does not also land in its search field; a field marked as a barcode entry keeps them,
// and so does any field when the listener leaves the code alone.
class BarcodeScannerService : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxGapMs = 120;
    static constexpr int kMinCodeLength = 4;

    // Marks a field (the focus widget itself) as one a code is scanned into on purpose.
    static void markBarcodeEntryField(QObject* field);
    static bool isBarcodeEntryField(const QObject* field);

    explicit BarcodeScannerService(const platform::Clock& clock, QObject* parent = nullptr);

    // Installs the key handler on the application once; later calls do nothing.
    void startBarcodeScanner();
    bool attached() const { return m_attached; }
    HardwareConnectionStatus status() const { return m_status; }

    // Returns whether the code was taken; one left alone stays in the field it was typed into.
    using Listener = std::function<bool(const QString& code)>;
    // The sales screen sets itself while open; codes without a listener are dropped.
    void setListener(Listener listener, const void* owner);
    // Clears the listener only when it still belongs to the owner.
    void clearListener(const void* owner);
    const void* listenerOwner() const { return m_listenerOwner; }

    // One key event; true when it was consumed (a code's Enter). `focus` is the object the key goes
    // to next unless consumed (the focused field of its window), if any.
    bool handleKeyEvent(const QKeyEvent& event, QObject* focus = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The focused field as the burst's first key found it: its text around the cursor, and where the
    // cursor and the selection were.
    struct FieldBefore {
        QPointer<QObject> field;
        QString text;
        int selectionStart = 0;
        int selectionEnd = 0;
    };
    static std::optional<FieldBefore> noteField(QObject* focus);
    // The characters taken out, or nothing when the field was left as it was.
    static std::optional<QString> takeBurstOut(const FieldBefore& before);
    static void putBurstBack(const FieldBefore& before, const QString& burst);

    const platform::Clock& m_clock;
    QString m_buffer;
    std::optional<FieldBefore> m_fieldBefore;
    std::optional<QDateTime> m_lastKeyAt;
    HardwareConnectionStatus m_status = HardwareConnectionStatus::disconnected;
    Listener m_listener;
    const void* m_listenerOwner = nullptr;
    bool m_attached = false;
};

} // namespace tarvo::devices
