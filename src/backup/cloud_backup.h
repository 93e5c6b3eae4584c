#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::cloud {
class CloudClient;
class CloudEdge;
} // namespace tarvo::cloud
namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::backup {

struct FullBackup;

// The preferences keys of the cloud upload.
inline constexpr const char* kLastCloudContentHashKey = "backup_last_cloud_content_hash";
inline constexpr const char* kLastCloudBackupAtKey = "backup_last_cloud_backup_at";
// The content hash the cloud holds as far as this register knows: written by its own uploads and by
// the pulls, so a status check does not take the register's own upload for a portal edit.
inline constexpr const char* kLastCloudSyncContentHashKey = "backup_last_cloud_sync_content_hash";

inline constexpr qint64 kPlainBackupBodyLimit = 65536; // UTF-8 bytes; from here on gzip
inline constexpr qint64 kBackupDownloadMaxBytes = 256LL * 1024 * 1024;

inline const QString kCloudNotConfiguredMessage = QStringLiteral("Supabase yapılandırması eksik.");
inline const QString kCloudBackupUnavailableMessage
    = QStringLiteral("Supabase yapılandırması eksik. Bulut yedekleme kullanılamıyor.");
inline const QString kUploadSkippedMessage = QStringLiteral("Veri değişmedi, bulut yüklemesi atlandı.");
inline const QString kBackupJsonInvalidMessage = QStringLiteral("Yedek JSON geçersiz.");
inline const QString kBackupBuildFailedMessage = QStringLiteral("Yedek oluşturulamadı: ");

struct CloudUploadResult {
    bool ok = false;
    std::optional<QString> message;
    std::optional<QString> backupDate;
    std::optional<QString> endpoint; // none when no request was made
};

struct CloudBackupDownload {
    bool ok = false;
    std::optional<QString> message;
    std::optional<QString> endpoint;
    std::optional<QString> backupDate; // the reply's, else the document's
    std::optional<QJsonObject> backup; // only when ok
};

struct CloudSyncStatusReply {
    bool ok = false;
    std::optional<QString> message;
    std::optional<QString> endpoint;
    std::optional<QString> backupDate;
    std::optional<QString> contentHash;
    bool changed = false; // only a JSON true
};

// The outcome of a backup run.
struct BackupRunResult {
    QString filePath; // empty when no file was written
    bool cloudOk = false;
    std::optional<QString> message;
    std::optional<QString> endpoint; // the upload URL when an upload was made
};

// "backup" with the document itself under 64 KiB of UTF-8, else "backup_gzip_base64" with the
// Base64 of its gzip stream: the member text to put in a request object (key, colon, value).
QByteArray cloudBackupBody(const QByteArray& documentUtf8);

// The message of a reply outside 2xx: the body's "message" when it is a JSON object with one, else
// "HTTP <status>: " and the trimmed body.
QString httpFailureMessage(int status, const QByteArray& body);

struct CloudBackupSources {
    cloud::CloudEdge* edge = nullptr; // the client, the device code and key
    platform::PreferencesLoader* preferences = nullptr;
    data::DatabaseService* database = nullptr;
    QString dataFolder;
    std::shared_ptr<const platform::Clock> clock;
    QString appVersion; // "unknown" when empty
    std::function<QString()> hostName; // the machine's; empty leaves host_name out
};

// The cloud side of the backup: backup-sync and backup-fetch, the unchanged test and the two upload
// runs. Every request turns its failures into a result; none throws. The two runs pass file-system
// failures of their own steps on.
class CloudBackupClient {
public:
    explicit CloudBackupClient(CloudBackupSources sources);

    std::optional<QUrl> backupSyncUrl() const;
    std::optional<QUrl> backupFetchUrl() const;
    bool isCloudConfigured() const;
    cloud::CloudClient& edgeClient();

    // The document as built (known to be one valid JSON object) or any text, which is checked first.
    QCoro::Task<CloudUploadResult> uploadCloudBackup(QByteArray documentUtf8, bool builtHere = false);
    QCoro::Task<CloudBackupDownload> downloadCloudBackup(std::optional<QString> targetDeviceId = std::nullopt);
    QCoro::Task<CloudSyncStatusReply> requestCloudSyncStatus(std::optional<QString> targetDeviceId = std::nullopt,
        std::optional<QString> sinceBackupDate = std::nullopt, std::optional<QString> sinceContentHash = std::nullopt);

    QCoro::Task<bool> isBackupUnchanged(QString contentHash);
    // Stores the hash (also as the synced hash) and the time of the upload.
    QCoro::Task<> recordCloudUpload(QString contentHash);

    // Builds with images, skips an unchanged upload, else uploads.
    QCoro::Task<BackupRunResult> backupToCloudOnly();
    // Writes the file and prunes, then uploads a second build with images, changed or not.
    QCoro::Task<BackupRunResult> backupToFileAndCloud();

private:
    // Uploads a built document and, once it is taken, records its hash; the upload's outcome goes
    // into the run's result.
    QCoro::Task<BackupRunResult> uploadBuiltBackup(FullBackup built, BackupRunResult result);
    QCoro::Task<QByteArray> requestBase(bool withHostName);
    // Posts the request base, the backup member that appendBackup adds and the closing brace.
    QCoro::Task<CloudUploadResult> postUpload(QUrl url, std::function<void(QByteArray&)> appendBackup);
    QString appVersion() const;
    QCoro::Task<std::optional<QString>> targetMember(std::optional<QString> target);

    CloudBackupSources m_sources;
    std::optional<QString> m_ownCode;
};

} // namespace tarvo::backup
