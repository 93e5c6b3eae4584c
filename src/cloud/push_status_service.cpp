/*
 * Tracks whether the waiter screens must fall back to polling, and turns arriving push messages
 * into a signal to reload. Messages reach handlePushMessage through the connection made in the
 * constructor; it and switchToSyncFallback return at once where the messaging layer reports no
 * support. Mode changes pass through setPushMode, which emits modeChanged only when the mode
 * really differs.
 */
#include "cloud/push_status_service.h"

#include "cloud/waiter_sync_listener.h"
#include "platform/push_messaging.h"

namespace tarvo::cloud {

QString pushModeBannerText(PushNotificationMode mode)
{
    return mode == PushNotificationMode::syncFallback ? QString::fromUtf8(kPushFallbackText) : QString();
}

PushStatusService::PushStatusService(
    platform::PushMessaging& messaging, MobileWaiterSyncListener* waiterListener, QObject* parent)
    : QObject(parent)
    , m_messaging(messaging)
    , m_waiterListener(waiterListener)
{
    connect(&m_messaging, &platform::PushMessaging::messageReceived, this, &PushStatusService::handlePushMessage);
}

void PushStatusService::setPushMode(PushNotificationMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged(mode);
}

void PushStatusService::switchToSyncFallback(qint64 userId)
{
    if (!m_messaging.isSupported())
        return;
    // Stored before the mode is set, so a slot on modeChanged already sees this user.
    m_userId = userId;
    setPushMode(PushNotificationMode::syncFallback);
    if (m_waiterListener)
        m_waiterListener->setWaiterFastPoll(true);
}

void PushStatusService::handlePushMessage(const QVariantMap& data)
{
    if (!m_messaging.isSupported())
        return;
    const QString type = data.value(QStringLiteral("type")).toString();
    // The order or call itself comes through the event feed; the message only says to look now.
    if (type == QStringLiteral("waiter_order") || type == QStringLiteral("waiter_call"))
        emit pushSignal();
}

} // namespace tarvo::cloud
