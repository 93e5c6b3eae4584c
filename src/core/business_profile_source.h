#pragma once

#include "settings/operation_mode.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace tarvo::core {

// What the shell and the profile card read of the business profile: the operation mode, the labels of
// mode, sector and sector profile, and whether the stored profile has been read. The settings
// subsystem implements it; the mode is retail until loaded.
class BusinessProfileSource : public QObject, public settings::OperationModeSource {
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

signals:
    void changed();
};

// Stands in until the settings subsystem's profile exists: a retail general store, loaded from the start.
class RetailBusinessProfile final : public BusinessProfileSource {
    Q_OBJECT
public:
    using BusinessProfileSource::BusinessProfileSource;

    settings::BusinessOperationMode operationMode() const override { return settings::BusinessOperationMode::retail; }
    bool isLoaded() const override { return true; }
    Labels labels() const override;
    QCoro::Task<> loadBusinessProfile() override { co_return; }
};

} // namespace tarvo::core
