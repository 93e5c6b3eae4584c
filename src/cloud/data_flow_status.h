#pragma once

#include <QObject>

// Minimal notifier owned by the cloud subsystem; its sync service will emit it.
namespace tarvo::cloud {

// Tells listeners that the state of the data flow with the cloud changed.
class DataFlowStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notifyChanged() { emit changed(); }

signals:
    void changed();
};

} // namespace tarvo::cloud
