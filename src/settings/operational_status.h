#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::settings {

// How safe this register's data and cloud link are, worst last.
enum class OperationalHealthLevel { healthy, warning, critical };
QString operationalHealthLabel(OperationalHealthLevel level);

// An instant to the microsecond: the backup times are stored with six fraction digits, and the age
// rules count microseconds, which a QDateTime (milliseconds) cannot hold.
struct PreciseTime {
    qint64 microsSinceEpoch = 0;

    static PreciseTime of(const QDateTime& time);
    QDateTime toDateTime() const; // local time, to the millisecond
    bool operator==(const PreciseTime&) const = default;
};

// A stored time as core::tryParseDateTime reads it, with the fourth to sixth fraction digits kept.
std::optional<PreciseTime> parsePreciseTime(const QString& text);

// The backup files in the backups folder: the ".json" and ".json.gz" files directly in it.
struct BackupFileStats {
    qint64 fileCount = 0;
    qint64 totalBytes = 0;
    bool operator==(const BackupFileStats&) const = default;
};

// Counts every plain file directly in the folder whose name ends in ".json" or ".json.gz" (the dated
// backups and the latest copy alike, compressed or not); subfolders are skipped and a size that cannot be read counts as 0.
// A missing folder gives 0 files. Blocking: run it off the UI thread.
BackupFileStats countLocalBackupFiles(const QString& backupsFolder);

// "1023 B", "1.0 KB" up to "1024.0 KB", then "1.0 MB".
QString formatByteSize(qint64 bytes);
// "dd.MM.yyyy HH:mm" in local time; "—" for none.
QString formatStatusTime(const std::optional<QDateTime>& time);
QString formatStatusTime(const std::optional<PreciseTime>& time);

// The first rule that holds: a pending mandatory update is critical; a cloud that is not configured or
// not reachable, or a last cloud backup missing or more than 48 hours old, is a warning; a local backup
// at most 24 hours old is healthy; anything else a warning. A time in the future counts as fresh.
OperationalHealthLevel evaluateOperationalHealth(bool updatePending, bool cloudConfigured, bool cloudReachable,
    const std::optional<PreciseTime>& lastCloudBackup, const std::optional<PreciseTime>& lastLocalBackup,
    PreciseTime now);

// One look at the installation, built anew on every check.
struct SystemStatusSummary {
    QDateTime checkedAt;
    OperationalHealthLevel health = OperationalHealthLevel::warning;
    QString version; // "—" when unknown
    QString deviceCode; // empty when unknown
    bool cloudReachable = false;
    std::optional<PreciseTime> lastLocalBackup;
    std::optional<PreciseTime> lastCloudBackup;
    BackupFileStats backupFiles;
    QStringList problems;
    QStringList notes;
};

// When the backup service last wrote a local and a cloud backup.
struct BackupTimes {
    std::optional<PreciseTime> lastLocal;
    std::optional<PreciseTime> lastCloud;
};

// The preferences backup_last_local_backup_at and backup_last_cloud_backup_at; a store that cannot be
// read, a missing or an unparsable value give none.
QCoro::Task<BackupTimes> readBackupTimes(platform::PreferencesLoader& preferences);

// Where the status summary reads its facts. A missing function counts as the neutral answer: no device
// code, the cloud not reachable, no backup times, no pending update.
struct OperationalStatusSources {
    QString version; // the program's version; empty when unknown
    std::function<QCoro::Task<QString>()> deviceCode;
    bool cloudConfigured = false;
    // Probes the cloud, records the answer where the backup cards read it, and gives the recorded flag.
    std::function<QCoro::Task<bool>()> refreshCloudReachability;
    // One direct probe of the cloud.
    std::function<QCoro::Task<bool>()> probeCloudReachable;
    std::function<QCoro::Task<BackupTimes>()> backupTimes;
    // Registers the receiver for the notice that the recorded backup times may have changed; the
    // callback runs on the receiver's thread for as long as it lives. Empty: read at each check only.
    std::function<void(QObject* receiver, std::function<void()> changed)> followBackupTimes;
    QString backupsFolder;
    std::function<bool()> updateRequired; // a mandatory update is pending
    std::function<QCoro::Task<>()> refreshUpdateRequirement; // fetches that state anew
    std::shared_ptr<const platform::Clock> clock; // the system clock when empty
};

inline const QString kCloudNotConfiguredProblem = QStringLiteral("Supabase yapılandırması eksik.");
inline const QString kCloudUnreachableProblem = QStringLiteral("Supabase şu an erişilemiyor.");
inline const QString kUpdatePendingProblem = QStringLiteral("Zorunlu uygulama güncellemesi bekleniyor.");
inline const QString kNoCloudBackupNote = QStringLiteral("Henüz bulut yüklemesi yapılmamış.");

// Gathers the summary: version, device code, cloud configuration and a live probe, the backup times
// and files, then the problems, notes and health. Exceptions of the sources reach the caller.
QCoro::Task<SystemStatusSummary> buildSystemStatus(OperationalStatusSources sources);

} // namespace tarvo::settings
