#pragma once

#include <QObject>
#include <QVariantMap>

namespace tarvo::platform {

// The platform's push messages (data messages of the push facility). The desktop has none; a
// platform with push support hands each arriving message's data fields to messageReceived on the
// main event loop.
class PushMessaging : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool isSupported() const = 0;

signals:
    void messageReceived(const QVariantMap& data);
};

// The desktop: push messaging is not supported and no message ever arrives.
class NoPushMessaging final : public PushMessaging {
public:
    using PushMessaging::PushMessaging;
    bool isSupported() const override { return false; }
};

} // namespace tarvo::platform
