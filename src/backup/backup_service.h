#pragma once

#include "backup/cloud_backup.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
class FileOpener;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::backup {

inline constexpr const char* kLastLocalBackupAtKey = "backup_last_local_backup_at";
inline constexpr const char* kLastHourlyCloudHourKey = "backup_last_hourly_cloud_hour";

inline const QString kBackupChangeTimerName = QStringLiteral("backupChangeTimer");
inline const QString kBackupProgressTimerName = QStringLiteral("backupProgressTimer");
inline const QString kBackupLocalTimerName = QStringLiteral("backupLocalTimer");
inline const QString kBackupTextTimerName = QStringLiteral("backupCountdownTimer");
inline const QString kBackupHourlyTimerName = QStringLiteral("backupHourlyTimer");
inline const QString kBackupStartUploadTimerName = QStringLiteral("backupStartUploadTimer");
inline const QString kBackupStartLocalTimerName = QStringLiteral("backupStartLocalTimer");

inline constexpr int kBackupChangeDelayMs = 3000;
inline constexpr int kBackupProgressMs = 120;
inline constexpr int kBackupLocalPeriodMs = 15 * 60 * 1000;
inline constexpr int kBackupTextPeriodMs = 30 * 1000;
inline constexpr int kBackupHourlyCheckMs = 60 * 1000;
inline constexpr int kBackupStartUploadMs = 12 * 1000;

inline const QString kLocalBackupRunningText = QStringLiteral("Otomatik yerel yedekleme devam ediyor...");

// "14.03.2025 09:05" in local time.
QString formatBackupTime(const QDateTime& time);
// "2025-03-14-09": the hour of the hourly cloud backup.
QString backupHourKey(const QDateTime& time);
// The message bar text of a run.
QString backupResultMessage(const BackupRunResult& result);

struct BackupServiceSources {
    CloudBackupClient* cloud = nullptr;
    data::DatabaseService* database = nullptr;
    QString dataFolder;
    platform::PreferencesLoader* preferences = nullptr;
    std::shared_ptr<const platform::Clock> clock;
    platform::FileOpener* fileOpener = nullptr;
    // Publishes the QR menu after a cloud upload; not awaited. Empty: nothing.
    std::function<QCoro::Task<>()> autoPublishQrMenu;
};

// Decides when backups run: a local file at start and every 15 minutes, a cloud upload 3 seconds after
// the last data change and once an hour, one run at a time. Keeps the state the backup cards show and
// notifies on every change of it. Use it from the UI thread; the context carries changes reported on
// the database worker over.
class BackupService : public QObject {
    Q_OBJECT
public:
    explicit BackupService(BackupServiceSources sources, QObject* parent = nullptr);
    ~BackupService() override;

    bool isRunning() const { return m_running; }
    double progress() const { return m_progress; }
    const std::optional<QDateTime>& lastLocalBackupAt() const { return m_lastLocal; }
    const std::optional<QDateTime>& lastCloudBackupAt() const { return m_lastCloud; }
    const std::optional<QDateTime>& lastBackupAt() const { return m_lastAny; }
    bool cloudReachable() const { return m_cloudReachable; }
    const QString& countdownText() const { return m_countdownText; }
    const QDateTime& nextLocalBackupAt() const { return m_nextLocal; }
    const std::optional<QString>& lastHourKey() const { return m_lastHourKey; }
    bool isStarted() const { return m_started; }
    bool isCloudConfigured() const;
    QString backupsFolder() const;
    // A data change arrived after the last upload started: the cloud copy is older than the database.
    bool changeAwaitingUpload() const { return m_changeGeneration > m_uploadedGeneration; }

    // On the UI thread: schedules the change upload once the service has started.
    void notifyDataChanged();

    void startBackupService();
    void stopBackupService();

    // None when another run is under way (or, quiet, after a failure). Without quiet a failure is
    // thrown after the state has been reset.
    QCoro::Task<std::optional<BackupRunResult>> runBackup(bool cloudOnly = false, bool quiet = false);
    QCoro::Task<> runHourlyCloudBackup(bool force = false);
    QCoro::Task<std::optional<BackupRunResult>> runLocalBackup(bool quiet = false);
    QCoro::Task<BackupRunResult> writeLocalBackup();

    QCoro::Task<bool> probeCloudReachable();
    QCoro::Task<> refreshCloudReachability();
    // Creates the folder when missing and shows it; throws when it cannot.
    QCoro::Task<> openBackupFolder();

    QCoro::Task<> loadBackupTimes();
    void resetLocalBackupCountdown();
    void updateLocalBackupCountdownText();

signals:
    void changed();

private:
    enum class RunKind { FileAndCloud, CloudOnly, LocalOnly };
    // Every run goes through here: one at a time, with its progress, its recorded times and its
    // logged failure.
    QCoro::Task<std::optional<BackupRunResult>> runGuarded(RunKind kind, bool quiet);
    QTimer* makeTimer(const QString& name, int intervalMs, bool singleShot);
    void startProgressTimer();
    void stopProgressTimer();
    void onProgressTick();
    void scheduleBackupAfterChange();
    QCoro::Task<> recordLocalBackupTime(QDateTime time);
    QCoro::Task<> recordCloudBackupTime(QDateTime time);
    QCoro::Task<> storeHourKey(QString key);
    void publishQrMenu();
    QDateTime now() const;

    BackupServiceSources m_sources;
    bool m_running = false;
    double m_progress = 0;
    std::optional<QDateTime> m_lastLocal;
    std::optional<QDateTime> m_lastCloud;
    std::optional<QDateTime> m_lastAny;
    bool m_cloudReachable = false;
    QString m_countdownText = QStringLiteral("Sonraki yerel yedeklemeye 15 dk kaldı");
    QDateTime m_nextLocal;
    std::optional<QString> m_lastHourKey;
    bool m_started = false;
    quint64 m_changeGeneration = 0;
    quint64 m_uploadedGeneration = 0;

    QTimer* m_progressTimer = nullptr;
    QTimer* m_localTimer = nullptr;
    QTimer* m_textTimer = nullptr;
    QTimer* m_hourlyTimer = nullptr;
    QTimer* m_changeTimer = nullptr;
    QTimer* m_startUploadTimer = nullptr;
    QTimer* m_startLocalTimer = nullptr;
};

} // namespace tarvo::backup
