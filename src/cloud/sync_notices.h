#pragma once

#include <QObject>

// Minimal notifier owned by the cloud subsystem; its sync service will emit it.
namespace tarvo::cloud {

// Tells listeners that the background sync applied data from the cloud.
class SyncNotices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notifyChanged() { emit changed(); }

signals:
    void changed();
};

} // namespace tarvo::cloud
