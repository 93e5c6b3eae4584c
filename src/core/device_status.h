#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace tarvo::platform {
class HostResolver;
}

namespace tarvo::core {

inline constexpr std::chrono::milliseconds kInternetCheckLimit { 4000 };

// A lookup of the host name: true when at least one non-empty address comes back within the limit;
// an empty answer, an error or the limit passing give false. The resolver must outlive the check.
QCoro::Task<bool> checkInternet(platform::HostResolver* resolver, QString host,
    std::chrono::milliseconds limit = kInternetCheckLimit);

// What the sign-in screens' status line shows: the program version, this register's device code and
// whether the internet answers.
struct DeviceStatus {
    QString version;
    QString deviceCode;
    bool internet = false;
};

// Where the status line gets its values. deviceCode is the cloud subsystem's; while it is missing the
// code stays unknown.
struct DeviceStatusSources {
    QString version;
    std::function<QCoro::Task<QString>()> deviceCode;
    platform::HostResolver* resolver = nullptr;
    QString internetProbeHost;
};

// Reads the version, then the device code, then the internet check, in this order. A device code that
// cannot be read is left empty.
QCoro::Task<DeviceStatus> loadDeviceStatus(DeviceStatusSources sources);

} // namespace tarvo::core
