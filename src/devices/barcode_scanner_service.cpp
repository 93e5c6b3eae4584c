#include "devices/barcode_scanner_service.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tarvo::devices {

namespace {

bool isCodeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '-';
}

} // namespace

BarcodeScannerService::BarcodeScannerService(const platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void BarcodeScannerService::startBarcodeScanner()
{
    if (m_attached)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    m_attached = true;
    m_status = HardwareConnectionStatus::disconnected;
}

void BarcodeScannerService::setListener(Listener listener, const void* owner)
{
    m_listener = std::move(listener);
    m_listenerOwner = owner;
}

void BarcodeScannerService::clearListener(const void* owner)
{
    if (m_listenerOwner != owner)
        return;
    m_listener = {};
    m_listenerOwner = nullptr;
}

bool BarcodeScannerService::eventFilter(QObject* watched, QEvent* event)
{
    // A hardware key reaches the window first and is then passed on to the focused control (and up
    // its parents); looking at it only at the window sees every press exactly once.
    if (event->type() == QEvent::KeyPress && watched->isWindowType())
        return handleKeyEvent(*static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool BarcodeScannerService::handleKeyEvent(const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    const QDateTime now = m_clock.now();
    if (m_lastKeyAt && m_lastKeyAt->msecsTo(now) > kMaxGapMs)
        m_buffer.clear();
    m_lastKeyAt = now;

    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        const QString code = m_buffer.trimmed();
        m_buffer.clear();
        if (code.size() < kMinCodeLength)
            return false;
        m_status = HardwareConnectionStatus::connected;
        if (m_listener) {
            const Listener listener = m_listener; // the listener may replace itself
            listener(code);
        }
        return true;
    }
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    if (text.size() == 1 && isCodeCharacter(text.at(0)))
        m_buffer.append(text);
    else
        m_buffer.clear();
    return false;
}

} // namespace tarvo::devices
