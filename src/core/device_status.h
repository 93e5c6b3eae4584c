#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

namespace tarvo::core {

inline constexpr std::chrono::milliseconds kInternetCheckLimit { 4000 };

// One request to the program's cloud, bounded by the limit: gives the HTTP status of the answer and
// throws when no answer came.
using CloudStatusRequest = std::function<QCoro::Task<int>(std::chrono::milliseconds limit)>;

// Whether the program's cloud answers: true for any HTTP answer within the limit, whatever its status;
// a failed request, no request at all or the limit passing give false.
QCoro::Task<bool> checkCloudConnection(CloudStatusRequest request, std::chrono::milliseconds limit = kInternetCheckLimit);

// What the sign-in screens' status line shows: the program version, this register's device code and
// whether the program's cloud answers.
struct DeviceStatus {
    QString version;
    QString deviceCode;
    bool internet = false;
};

// Where the status line gets its values. deviceCode is the cloud subsystem's; while it is missing the
// code stays unknown. Without cloudStatus the connection counts as missing.
struct DeviceStatusSources {
    QString version;
    std::function<QCoro::Task<QString>()> deviceCode;
    CloudStatusRequest cloudStatus;
};

// Reads the version, then the device code, then the connection check, in this order. A device code
// that cannot be read is left empty.
QCoro::Task<DeviceStatus> loadDeviceStatus(DeviceStatusSources sources);

} // namespace tarvo::core
