#pragma once

#include "backup/backup_restore.h"
#include "branches/catalog_import_port.h"
#include "cloud/cloud_restore_port.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::cloud {
class DataFlowStatus;
class DataRefreshTick;
class SyncNotices;
} // namespace tarvo::cloud
namespace tarvo::auth {
class AuditLog;
}
namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::backup {

class CloudBackupClient;

inline constexpr const char* kLastAppliedCloudBackupDateKey = "backup_last_applied_cloud_backup_date";
inline const QString kCloudBackupOlderMessage = QStringLiteral(
    "Bulut yedeği yerel kayıttan daha eski görünüyor; uygulanmadı. Ayarlar > Veri Akışı bölümünden zorla geri yükleyebilirsiniz.");
inline const QString kCloudBackupNoCoreDataMessage
    = QStringLiteral("Bulut yedeğinde ürün, satış, müşteri veya reçete yok; uygulanmadı.");

// The outcome of a cloud restore, a portal pull or a pairing sync.
struct BackupSyncResult {
    bool ok = false;
    std::optional<QString> message;
    std::optional<QString> endpoint;
    std::optional<QString> backupDate;
    QHash<QString, int> counts;
};

// How far a restore has come, 0 to 1, heard on the UI thread. A callback that outlives its screen
// checks a QPointer of it first.
using RestoreProgress = std::function<void(double)>;

struct BackupRestoreSources {
    data::DatabaseService* database = nullptr;
    QString dataFolder;
    platform::PreferencesLoader* preferences = nullptr;
    std::shared_ptr<const platform::Clock> clock;
    CloudBackupClient* cloud = nullptr;
    // The staff session of this window: whether one is open, and whether it is an administrator's whose
    // signature still verifies.
    std::function<bool()> staffSessionOpen;
    std::function<QCoro::Task<bool>()> verifiedPrivilegedSession;
    // The signed-in user's id, whose own row a restore never replaces.
    std::function<std::optional<qint64>()> sessionUserId;
    // The pairing read anew: true when this device joined a business as a "mobile" device.
    std::function<QCoro::Task<bool>()> pairedAsMobile;
    std::function<QCoro::Task<>()> reloadCategories;
    std::function<void()> tableAssignmentsChanged;
    std::function<QCoro::Task<>()> reloadBranches;
    std::function<void()> notifyDataChanged;
    std::function<QCoro::Task<>()> ensureCategoriesLoaded;
    // Reads the business profile again: a pairing or a full restore brings the business's own mode.
    std::function<QCoro::Task<>()> reloadBusinessProfile;
    cloud::DataFlowStatus* dataFlow = nullptr;
    cloud::SyncNotices* notices = nullptr;
    cloud::DataRefreshTick* refreshTick = nullptr;
};

// Puts backups into the database: the table restore behind every caller, the restore from the cloud
// backup and the data package of a pairing. Use it from the UI thread; every database step is one job.
class BackupRestore final : public cloud::CloudRestorePort, public branches::CatalogImportPort {
public:
    explicit BackupRestore(BackupRestoreSources sources);

    // No tables named: the full restore in the fixed order, with the preserved settings and the
    // pictures. One transaction; any error rolls it back whole and is the message. Never throws.
    // Users are restored under the RestoringStaff rules of the session signed in here.
    QCoro::Task<RestoreResult> restoreBackupJson(QJsonObject document, std::optional<QStringList> tables,
        bool requireAdmin, QStringList excludedTables = {}, RestoreProgress progress = {});
    // A backup file, plain JSON or gzip, restored in full by the same rules, read as it goes: its
    // size does not decide the memory the restore takes. A file that cannot be read, or is damaged
    // anywhere, leaves every table as it was and says why. Never throws.
    QCoro::Task<RestoreResult> restoreBackupFile(QString path, bool requireAdmin, RestoreProgress progress = {});
    // The cloud backup of this device (a second device: its main register's), or of the register named.
    QCoro::Task<BackupSyncResult> restoreFromCloud(bool force, bool usersOnly, std::optional<QString> sourceDeviceId = std::nullopt,
        RestoreProgress progress = {});
    // The phone's start over an empty database: the pairing read anew, then, when products, orders and
    // customers are all empty, the business's cloud backup restored. None when there was data.
    QCoro::Task<std::optional<BackupSyncResult>> restoreIfLocalEmpty();
    // The phone's 2-second bar after it: text and whether it is a success; none for a failure
    // without a message.
    static std::optional<std::pair<QString, bool>> restoreIfLocalEmptyMessage(const BackupSyncResult& result);
    // Tells the data flow, the notices and the screens that data arrived.
    QCoro::Task<> recordSyncApplied(QString message, QHash<QString, int> counts);

    // CloudRestorePort
    QCoro::Task<cloud::PairingImportResult> applyPairingBackup(QJsonObject document) override;
    QCoro::Task<cloud::SyncResult> restoreFromCloudBackup(cloud::CloudRestoreOptions options) override;

    // CatalogImportPort: a head office's catalogue on a branch register, then the screens told.
    QCoro::Task<bool> importCatalogFromMap(QJsonObject catalog) override;

private:
    // What a restore's transaction wrote, and the pictures its document carries.
    struct PassOutcome {
        QHash<QString, int> counts;
        QJsonValue images;
    };
    // The table pass of one restore, run on the database worker inside its transaction over the tables
    // to restore; it reports its progress through the function it is given.
    using RestorePass = std::function<PassOutcome(data::Sql&, const QStringList&, const RestoringStaff&,
        const std::function<void(double)>&)>;
    // What every restore shares around its pass: the administrator check, the staff, the table list,
    // one transaction, the preserved settings and the pictures.
    QCoro::Task<RestoreResult> runRestore(std::optional<QStringList> tables, bool requireAdmin, QStringList excludedTables,
        std::optional<QString> refusal, RestorePass pass, RestoreProgress progress);
    // Who the users of a restore answer to, asked anew for each restore.
    QCoro::Task<RestoringStaff> restoringStaff(std::optional<bool> verifiedAdministrator);

    BackupRestoreSources m_sources;
};

// The data-flow card's restore: forced, and on success its "Yedek_Geri_Yukle" row. Runs to its end
// whoever awaits it.
QCoro::Task<BackupSyncResult> restoreFromCloudWithLog(BackupRestore* restore, auth::AuditLog* log);

} // namespace tarvo::backup
