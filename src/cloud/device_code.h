#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo::platform {
class DeviceInformation;
}

namespace tarvo::cloud {

// "TARVO-" and the first four hex digits, upper case, of the SHA-256 of the machine id's UTF-8 bytes.
QString deviceCodeFor(const QString& machineId);

// True for a text of the device code's form ("TARVO-" and four upper-case letters or digits).
bool looksLikeDeviceCode(const QString& text);

// This installation's device code, computed on the first call and kept; a failed read of the machine
// id reaches the caller and is tried again on the next call. The facility must outlive the source.
class DeviceCodeSource {
public:
    explicit DeviceCodeSource(const platform::DeviceInformation& device);
    QCoro::Task<QString> deviceCode();

private:
    const platform::DeviceInformation& m_device;
    std::optional<QString> m_code;
};

} // namespace tarvo::cloud
