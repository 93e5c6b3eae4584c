#pragma once

#include "backup/cloud_backup.h"
#include "backup/restore_service.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::cloud {
class DataFlowStatus;
class PortalPulls;
} // namespace tarvo::cloud
namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::backup {

inline const QString kPullDeferredMessage = QStringLiteral("Yerel değişiklikler henüz yüklenmedi; çekme ertelendi.");
inline const QString kPortalAppliedMessage = QStringLiteral("Portal verileri kasaya uygulandı.");

struct PortalSyncSources {
    CloudBackupClient* cloud = nullptr;
    BackupRestore* restore = nullptr;
    platform::PreferencesLoader* preferences = nullptr;
    std::shared_ptr<const platform::Clock> clock;
    cloud::DataFlowStatus* dataFlow = nullptr;
    cloud::PortalPulls* pulls = nullptr; // the seven group pulls
    std::function<QCoro::Task<>()> reloadCategories;
    std::function<QCoro::Task<>()> reloadBranches;
    // True while a local change has not reached the cloud yet: a pull would undo it.
    std::function<bool()> changeAwaitingUpload;
};

// Takes the portal's edits out of the register's cloud backup, table group by table group.
class PortalSync {
public:
    explicit PortalSync(PortalSyncSources sources);

    QCoro::Task<CloudSyncStatusReply> cloudBackupStatus();
    QCoro::Task<BackupSyncResult> pullPortalTables(
        QString pullDateKey, QStringList tables, std::optional<QString> targetDeviceId = std::nullopt);
    QCoro::Task<std::optional<QString>> currentCloudContentHash(std::optional<QString> targetDeviceId = std::nullopt);
    // The status check and, when the cloud copy changed or the check failed, the seven pulls.
    QCoro::Task<> portalSyncPass();
    // One guarded tick: a tick while a pass runs does nothing.
    QCoro::Task<> runPortalSync();
    bool isBusy() const { return m_busy; }

private:
    PortalSyncSources m_sources;
    bool m_busy = false;
};

} // namespace tarvo::backup
