#pragma once

#include "core/operation_mode.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace tarvo::core {

// What the shell and the profile card read of the business profile: the operation mode, the labels of
// mode, sector and sector profile, and whether the stored profile has been read. The settings
// subsystem implements it (settings::BusinessProfile); the mode is retail until loaded.
class BusinessProfileSource : public QObject, public OperationModeSource {
    Q_OBJECT
public:
    struct Labels {
        QString operationMode;
        QString sector;
        QString sectorProfile;
    };

    using QObject::QObject;

    virtual bool isLoaded() const = 0;
    virtual Labels labels() const = 0;
    // Reads the stored profile once and notifies; later calls do nothing.
    virtual QCoro::Task<> loadBusinessProfile() = 0;
    // Reads the stored profile again and notifies: a pairing or a restore has brought the business's
    // own, which the screens must follow without a restart.
    virtual QCoro::Task<> reloadBusinessProfile() = 0;

signals:
    void changed();
};

} // namespace tarvo::core
