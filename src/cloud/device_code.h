#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tarvo::platform {
class DeviceInformation;
}

namespace tarvo::data {
class SecureStore;
}

namespace tarvo::cloud {

// "TARVO-" and the first four hex digits, upper case, of the SHA-256 of the machine id's UTF-8 bytes.
QString deviceCodeFor(const QString& machineId);

// True for a text of the device code's form ("TARVO-" and four upper-case letters or digits).
bool looksLikeDeviceCode(const QString& text);

// The names under which an installation keeps its code, beside the device key.
inline constexpr const char* kDeviceCodeSecureName = "cloud_device_code";
inline constexpr const char* kDeviceCodeClaimedSecureName = "cloud_device_code_claimed";
inline constexpr const char* kDeviceCodeReplacedSecureName = "cloud_device_code_replaced";

// This installation's device code, read on the first call and kept; a failed read reaches the caller
// and is tried again on the next call.
//
// Without a store the code is the machine's (every installation on the machine shares it). With one,
// the code belongs to the installation and is kept in the store beside the cloud device key: an
// installation that already had a key keeps the machine's code it has been known by; a new one draws
// a code of its own. A code that the cloud says another installation holds is given up for a new
// one, but only before the cloud has ever accepted it from this installation.
// The facility and the store must outlive the source.
class DeviceCodeSource {
public:
    explicit DeviceCodeSource(const platform::DeviceInformation& device, data::SecureStore* store = nullptr);
    QCoro::Task<QString> deviceCode();

    // Whether the cloud has accepted this installation under its code (always, without a store).
    QCoro::Task<bool> isClaimed();
    QCoro::Task<> markClaimed();
    // Draws another code in place of the current one, which another installation holds, and keeps
    // the one given up so the owner can be told; the new code.
    QCoro::Task<QString> replaceTakenCode();
    // The code given up for the current one, when the cloud had it for another installation.
    QCoro::Task<std::optional<QString>> replacedCode();

private:
    QCoro::Task<QString> settleCode();

    const platform::DeviceInformation& m_device;
    data::SecureStore* m_store;
    std::optional<QString> m_code;
    std::optional<bool> m_claimed;
};

} // namespace tarvo::cloud
