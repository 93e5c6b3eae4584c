#pragma once

#include "data/sql.h"

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvo::platform {
class Clock;
class PreferencesStore;
} // namespace tarvo::platform

namespace tarvo::data {

// This computer's preferences key holding the local time of the last completed pass (ISO-8601).
inline constexpr const char* kMaintenanceLastRunKey = "db_maintenance_last_run_at";

inline constexpr qint64 kMaintenanceIntervalSecs = 20 * 60 * 60;
inline constexpr int kUserLogMaxAgeDays = 90;
inline constexpr int kUserLogMaxRows = 5000;
inline constexpr int kBarcodeCacheMaxAgeDays = 30;
inline constexpr int kBarcodeCacheMaxRows = 500;
inline constexpr int kBackupFilesKept = 72;
// The full backups kept take at most this much together (the newest is kept whatever its size).
inline constexpr qint64 kBackupFolderMaxBytes = 2LL * 1024 * 1024 * 1024;
inline constexpr qint64 kVacuumMaxBytes = 83886080; // 80 MiB: larger files take too long to rewrite

struct BackupPruning {
    int deleted = 0;
    int kept = 0;
};

// <data folder>/backups: where full backups are written and pruned.
QString backupsFolderPath(const QString& dataFolder);
// Keeps the newest full backups ("full_backup_*.json" and "full_backup_*.json.gz" in any letter
// case) of one folder by modification time, at most 72 and, beyond the newest, at most
// maxTotalBytes together, and deletes the rest, oldest included; only the folder's own files are
// looked at. A file that cannot be deleted is skipped and not counted. A missing folder gives (0, 0).
BackupPruning pruneBackupFolder(const QString& path, const std::function<bool(const QString&)>& removeFile = {});
BackupPruning pruneBackupFolder(const QString& path, qint64 maxTotalBytes, const std::function<bool(const QString&)>& removeFile = {});
// The same over every backup folder of the installation (there is one).
BackupPruning pruneOldBackups(const QString& dataFolder);
// Size in bytes, or nothing when the file does not exist or cannot be read.
std::optional<qint64> databaseFileSize(const QString& path);

// Age first, then count: the oldest rows beyond the cap go (ties by key). Return the rows deleted.
int pruneUserLogs(Sql& sql, const QDateTime& now);
int pruneBarcodeCache(Sql& sql, const QDateTime& now);

// A pass is due without a readable last time, once 20 hours have passed, and when the last time lies
// ahead of the clock: a clock once set wrong must not stop the pruning until it catches up.
bool maintenanceDue(const std::optional<QDateTime>& lastRun, const QDateTime& now);

// The console line of a pass that changed something; empty when it deleted nothing and skipped VACUUM.
QString maintenanceSummary(int logs, int barcodes, int backupsDeleted, bool vacuumed);

struct MaintenanceReport {
    enum class Outcome { Skipped, Ran, Failed };
    Outcome outcome = Outcome::Skipped;
    int logs = 0;
    int barcodes = 0;
    BackupPruning backups;
    bool vacuumed = false;
    QString failure; // the logged line of a failed pass
};

// One background maintenance pass as a chain of database jobs, one per step, so other work (a sale)
// commits between them. The steps share the pass's state; a failing step logs one line, ends the
// pass and stores no time, so the next start tries again.
class MaintenancePass {
public:
    struct Options {
        QString dataFolder; // holds the database file and the backups folder
        std::shared_ptr<const platform::Clock> clock;
        // Called on the database worker; throws when the preferences cannot be loaded.
        std::function<std::shared_ptr<platform::PreferencesStore>()> preferences;
        // The database file's size; databaseFileSize of the file when empty.
        std::function<std::optional<qint64>()> fileSize;
    };

    // The steps for DatabaseService::Config::background, and the report when the pass has ended.
    static std::pair<std::vector<std::function<void(Sql&)>>, QFuture<MaintenanceReport>> steps(Options options);
};

} // namespace tarvo::data
