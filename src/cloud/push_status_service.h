#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::platform {
class PushMessaging;
}

namespace tarvo::cloud {

class MobileWaiterSyncListener;

enum class PushNotificationMode { unavailable, syncFallback };

inline constexpr const char* kPushFallbackText = "Push kapalı — siparişler 2 sn aralıkla kontrol ediliyor";

// The banner text of a mode; empty while push is simply unavailable.
QString pushModeBannerText(PushNotificationMode mode);

// Whether push carries the restaurant's orders or the screens must poll, over the platform's push
// layer. On the desktop the layer supports nothing: the mode stays unavailable and no signal comes.
class PushStatusService : public QObject {
    Q_OBJECT
public:
    PushStatusService(platform::PushMessaging& messaging, MobileWaiterSyncListener* waiterListener,
        QObject* parent = nullptr);

    PushNotificationMode mode() const { return m_mode; }
    const std::optional<qint64>& userId() const { return m_userId; }

    void setPushMode(PushNotificationMode mode);
    // The waiter shell's step: where push runs, remember the user, fall back to polling and ask the
    // waiter poller for its fast period. Elsewhere nothing happens.
    void switchToSyncFallback(qint64 userId);
    // A message that arrived: "waiter_order" and "waiter_call" make the screens reload.
    void handlePushMessage(const QVariantMap& data);

signals:
    void pushSignal();
    void modeChanged(tarvo::cloud::PushNotificationMode mode);

private:
    platform::PushMessaging& m_messaging;
    MobileWaiterSyncListener* m_waiterListener = nullptr;
    PushNotificationMode m_mode = PushNotificationMode::unavailable;
    std::optional<qint64> m_userId;
};

} // namespace tarvo::cloud
