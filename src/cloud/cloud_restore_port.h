#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace tarvo::cloud {

// How a restore from the business's cloud backup ended.
struct SyncResult {
    bool ok = false;
    std::optional<QString> message;
};

struct CloudRestoreOptions {
    bool force = false; // apply the backup even when it looks older than the local data
    bool usersOnly = false; // take over the users table alone
    // Another register of the business whose backup is applied (a new PC taking the old one's place);
    // none: this device's own, or its main register's for a second device.
    std::optional<QString> sourceDeviceId = std::nullopt;
};

// How a pairing's data package was taken over.
struct PairingImportResult {
    bool ok = false;
    QString message; // why it failed
};

// The backup subsystem's side of a pairing: writing the data package that comes with a pairing and
// restoring from the business's latest cloud backup. A restore made right after a device was paired
// as "mobile" is allowed without a staff session.
class CloudRestorePort {
public:
    virtual ~CloudRestorePort() = default;
    // Writes the catalogue tables, settings rows, branches and branch prices in one transaction, then
    // the company information and the users. Never throws; a failed first step leaves every table as
    // it was.
    virtual QCoro::Task<PairingImportResult> applyPairingBackup(QJsonObject document) = 0;
    virtual QCoro::Task<SyncResult> restoreFromCloudBackup(CloudRestoreOptions options) = 0;
};

} // namespace tarvo::cloud
