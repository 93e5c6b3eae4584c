#include "devices/barcode_scanner_service.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace tarvo::devices {

namespace {

bool isCodeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '-';
}

constexpr const char* kBarcodeEntryProperty = "tarvoBarcodeEntry";

// A field's text around its cursor and the cursor and anchor positions in it, as the field itself
// reports them to an input method; nothing for an object that edits no text.
struct FieldText {
    QString text;
    int cursor = 0;
    int anchor = 0;
};

std::optional<FieldText> readFieldText(QObject* field)
{
    QInputMethodQueryEvent query(Qt::ImSurroundingText | Qt::ImCursorPosition | Qt::ImAnchorPosition);
    QCoreApplication::sendEvent(field, &query);
    const QVariant text = query.value(Qt::ImSurroundingText);
    const QVariant cursor = query.value(Qt::ImCursorPosition);
    if (!text.isValid() || !cursor.isValid())
        return std::nullopt;
    const QVariant anchor = query.value(Qt::ImAnchorPosition);
    return FieldText { text.toString(), cursor.toInt(), anchor.isValid() ? anchor.toInt() : cursor.toInt() };
}

} // namespace

BarcodeScannerService::BarcodeScannerService(const platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
{
}

void BarcodeScannerService::markBarcodeEntryField(QObject* field)
{
    if (field)
        field->setProperty(kBarcodeEntryProperty, true);
}

bool BarcodeScannerService::isBarcodeEntryField(const QObject* field)
{
    return field && field->property(kBarcodeEntryProperty).toBool();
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
        return handleKeyEvent(*static_cast<QKeyEvent*>(event), static_cast<QWindow*>(watched)->focusObject());
    return QObject::eventFilter(watched, event);
}

bool BarcodeScannerService::handleKeyEvent(const QKeyEvent& event, QObject* focus)
{
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    const QDateTime now = m_clock.now();
    if (m_lastKeyAt && m_lastKeyAt->msecsTo(now) > kMaxGapMs)
        m_buffer.clear();
    m_lastKeyAt = now;

    if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        const QString code = m_buffer.trimmed();
        const std::optional<FieldBefore> before = std::exchange(m_fieldBefore, std::nullopt);
        m_buffer.clear();
        if (code.size() < kMinCodeLength)
            return false;
        m_status = HardwareConnectionStatus::connected;
        if (m_listener) {
            // The field is put back first: what the listener does next (a search cleared, a code
            // shown) starts from the field as the user left it.
            const std::optional<QString> takenOut = before ? takeBurstOut(*before) : std::nullopt;
            const Listener listener = m_listener; // the listener may replace itself
            if (!listener(code) && takenOut)
                putBurstBack(*before, *takenOut);
        }
        return true;
    }
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    if (text.size() == 1 && isCodeCharacter(text.at(0))) {
        if (m_buffer.isEmpty())
            m_fieldBefore = noteField(focus);
        m_buffer.append(text);
    } else {
        m_buffer.clear();
        m_fieldBefore.reset();
    }
    return false;
}

std::optional<BarcodeScannerService::FieldBefore> BarcodeScannerService::noteField(QObject* focus)
{
    if (!focus || isBarcodeEntryField(focus))
        return std::nullopt;
    const std::optional<FieldText> now = readFieldText(focus);
    if (!now)
        return std::nullopt;
    return FieldBefore { focus, now->text, std::min(now->cursor, now->anchor), std::max(now->cursor, now->anchor) };
}

std::optional<QString> BarcodeScannerService::takeBurstOut(const FieldBefore& before)
{
    QObject* field = before.field.data();
    if (!field)
        return std::nullopt;
    const std::optional<FieldText> after = readFieldText(field);
    if (!after)
        return std::nullopt;
    // The burst replaced the selection (or went in at the cursor) and left the cursor behind its last
    // character. Only a field that changed exactly so is put back; anything else is left as it is.
    const QString head = before.text.left(before.selectionStart);
    const QString tail = before.text.mid(before.selectionEnd);
    const qsizetype typed = after->text.size() - head.size() - tail.size();
    if (typed <= 0 || after->cursor != head.size() + typed || !after->text.startsWith(head) || !after->text.endsWith(tail))
        return std::nullopt;
    const QString inserted = after->text.mid(head.size(), typed);
    if (!std::all_of(inserted.begin(), inserted.end(), isCodeCharacter))
        return std::nullopt;
    // An input method's edit: the field handles it as typing, so whoever follows its edits hears it.
    QInputMethodEvent edit;
    edit.setCommitString(before.text.mid(before.selectionStart, before.selectionEnd - before.selectionStart),
        -static_cast<int>(typed), static_cast<int>(typed));
    QCoreApplication::sendEvent(field, &edit);
    return inserted;
}

void BarcodeScannerService::putBurstBack(const FieldBefore& before, const QString& burst)
{
    QObject* field = before.field.data();
    if (!field)
        return;
    // Taking the burst out left the old selection's text before the cursor; the burst replaces it again.
    const int selected = before.selectionEnd - before.selectionStart;
    QInputMethodEvent edit;
    edit.setCommitString(burst, -selected, selected);
    QCoreApplication::sendEvent(field, &edit);
}

} // namespace tarvo::devices
