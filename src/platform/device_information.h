#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvo::platform {

// The machine id could not be read (the registry key or the id file exists but cannot be opened).
class DeviceInformationError : public std::runtime_error {
public:
    explicit DeviceInformationError(const QString& message);
};

// What the operating system says about this machine.
class DeviceInformation {
public:
    virtual ~DeviceInformation() = default;
    // The machine's id exactly as stored (case and braces kept); empty when the machine has none.
    // Throws DeviceInformationError when it exists but cannot be read.
    virtual QString machineId() const = 0;
};

// Linux: the first line of the id file (/etc/machine-id), without its line break.
class MachineIdFile final : public DeviceInformation {
public:
    explicit MachineIdFile(QString path = QStringLiteral("/etc/machine-id"));
    QString machineId() const override;

private:
    QString m_path;
};

// Windows: the MachineId value under HKLM\SOFTWARE\Microsoft\SQMClient. The reader gives the value
// (nullopt when it is missing) and throws when the key cannot be opened; tests inject one.
class RegistryMachineId final : public DeviceInformation {
public:
    using Reader = std::function<std::optional<QString>()>;
    explicit RegistryMachineId(Reader reader);
    QString machineId() const override;

    // The reader over the local machine's registry (Windows only; elsewhere it finds nothing).
    static Reader systemReader();

private:
    Reader m_reader;
};

// The facility of the running system.
std::unique_ptr<DeviceInformation> systemDeviceInformation();

} // namespace tarvo::platform
