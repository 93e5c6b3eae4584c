#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvo::cloud {

// What a restore, a portal pull or a cloud-backup restore came to.
struct SyncOutcome {
    bool ok = false;
    std::optional<QString> message;
    QHash<QString, int> counts; // rows written per table
};

// The cloud backup's status check: whether it answered and whether the backup changed since the
// last pull.
struct BackupStatusOutcome {
    bool ok = false;
    bool changed = true;
};

using WaiterAssignmentMap = QMap<QString, qint64>; // table id → waiter user id
using WaiterUsernameMap = QMap<QString, QString>; // table id → user name

// The operations of the backup, branch and restaurant subsystems that the feed's appliers call.
// An empty one is missing from this build: an event that needs it is not applied (and so tried
// again), one that only refreshes is left as it is.
struct SyncDataHooks {
    // Applies the rows of the named tables of a backup-shaped slice in one transaction, without the
    // administrator check.
    std::function<QCoro::Task<SyncOutcome>(QJsonObject slice, QStringList tables)> restoreBackupSlice;
    std::function<QCoro::Task<SyncOutcome>(bool force, bool usersOnly)> restoreFromCloudBackup;
    std::function<QCoro::Task<>()> runPortalSync; // the scheduler's guarded pass
    std::function<QCoro::Task<SyncOutcome>()> portalSyncPass; // a full pass, unguarded
    std::function<QCoro::Task<BackupStatusOutcome>()> cloudBackupStatus;
    std::function<QCoro::Task<SyncOutcome>(QString pullDateKey, bool force, QStringList tables, bool skipStatusCheck)>
        pullPortalTables;
    std::function<QCoro::Task<>()> reloadBranches;
    std::function<void()> scheduleBackupAfterChange;
    // Stores the assignments as a whole and tells their listeners; never posts them again.
    std::function<QCoro::Task<bool>(WaiterAssignmentMap, std::optional<WaiterUsernameMap>)> saveWaiterAssignments;
    // Posts the stored assignments once more (the register's start, so that devices that joined catch up).
    std::function<QCoro::Task<>()> republishWaiterAssignments;
    // Tells the table lists that the stored QR menu tables changed.
    std::function<void()> tablesChanged;
    // Tells the waiter screens that the open waiter calls changed (the stored JSON object).
    std::function<void(QJsonObject)> waiterCallsChanged;
};

} // namespace tarvo::cloud
