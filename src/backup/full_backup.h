#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::backup {

inline constexpr int kBackupSchemaVersion = 51;
inline constexpr int kBackupUserLogRows = 1000;
// Local backups are gzip streams of the document; an earlier version wrote them uncompressed, as
// ".json" files, which are still listed, pruned and restored alike.
inline constexpr const char* kBackupFileSuffix = ".json.gz";
inline constexpr const char* kLatestBackupFileName = "latest_full_backup.json.gz";
inline constexpr const char* kPlainLatestBackupFileName = "latest_full_backup.json";
// A compressed build carries the plain text too when it is shorter than this (UTF-8 bytes): the
// cloud upload sends such a document as it is.
inline constexpr qint64 kSmallBackupBytes = 65536;
inline constexpr const char* kImageAssetsKey = "product_image_assets";
inline constexpr const char* kBuildFailedLog = "Tam veritabanı yedeği oluşturulurken hata oluştu: ";

// One table of the full backup: its key in the document and its table in the database.
struct BackupTable {
    QString key;
    QString table;
};

// The 34 tables in the order of the document's keys.
const QList<BackupTable>& fullBackupTables();

// Local time in ISO-8601 with milliseconds and no zone: 2025-03-01T14:05:09.123.
QString backupDateText(const QDateTime& time);

// A built document. A failed build carries the error document {backup_date, error}, which is never
// written to a file, hashed or uploaded.
struct FullBackup {
    QByteArray text; // compact JSON, UTF-8; of a compressed build only below kSmallBackupBytes
    QByteArray gzip; // a compressed build: the gzip stream of the text
    qint64 textBytes = 0; // the length of the text
    std::optional<QString> error;
    QString contentHash; // backupContentHash of the document, when it was asked for
    bool ok() const { return !error.has_value(); }
};

struct FullBackupOptions {
    bool includeImages = false; // adds product_image_assets after the tables
    bool withContentHash = false; // hashes the canonical form while building
    bool compressed = false; // the text goes into `gzip` as it is read, never held whole
};

// Reads every table of the document on a snapshot of its own (DatabaseService::readSnapshot), so a
// sale committing meanwhile neither waits nor tears the snapshot, and the screens' reads do not
// queue behind it. Never throws: a failure gives the error document (as text), with one logged line.
QCoro::Task<FullBackup> buildFullBackup(data::DatabaseService& database, QString dataFolder,
    std::shared_ptr<const platform::Clock> clock, FullBackupOptions options = {});
// The document text alone.
QCoro::Task<QString> buildFullBackupJson(data::DatabaseService& database, QString dataFolder,
    std::shared_ptr<const platform::Clock> clock, bool includeImages);

// <data folder>/backups, created with its parents when missing; throws std::runtime_error when it
// cannot be created.
QString ensureBackupsFolder(const QString& dataFolder);

// "full_backup_<yyyyMMdd_HHmmss>.json.gz" for a local time.
QString backupFileName(const QDateTime& time);

struct WrittenBackup {
    QString filePath; // the timestamped file; empty when the build failed and nothing was written
    qint64 textBytes = 0; // the length of the document the files hold
    std::optional<QString> error; // the failed build's error
};

// Reads the document without images on a snapshot of its own and compresses it, batch by batch, into
// the timestamped file, then gives latest_full_backup.json.gz the same bytes (a second name of the
// same file where the file system has them, else a copy); each takes its name only when whole,
// readable by the owner alone. A failed build writes nothing and leaves both names as
// they were. Throws std::runtime_error when a file cannot be written.
QCoro::Task<WrittenBackup> writeFullBackupFile(
    data::DatabaseService& database, QString dataFolder, std::shared_ptr<const platform::Clock> clock);

// pruneOldBackups on the thread pool.
QCoro::Task<int> pruneOldBackupsAsync(QString dataFolder);

// backup_date of latest_full_backup.json.gz (or, when there is none, of the uncompressed
// latest_full_backup.json of an earlier version); the file's modification time when it has none
// usable; none when the file is missing, no JSON object, damaged or unreadable. Blocking (reads the
// file).
std::optional<QDateTime> latestLocalBackupDate(const QString& dataFolder);

// The document's member that holds a table's rows: "sales" for orders, "sale_items" for order_items,
// "accounting" for accounting_transactions when the document has it; else the table's own name.
QString backupKeyOfTable(const QJsonObject& document, const QString& table);
// The rows of a database table in a document: orders from "sales", order_items from "sale_items",
// accounting_transactions from "accounting" when present; a missing key or a non-array is empty.
QJsonArray backupRowsForTable(const QJsonObject& document, const QString& table);
// The document holds a list for the table (under the same key), empty or not.
bool backupListsTable(const QJsonObject& document, const QString& table);
// products, sales, orders, customers or recipes holds a non-empty array.
bool backupHasCoreData(const QJsonObject& document);

// Where a restored picture may be written: the canonical path must lie inside
// <data folder>/product_images, be an image type and pass through no link. None otherwise.
std::optional<QString> confinedProductImageTarget(const QString& dataFolder, const QString& storedPath);

} // namespace tarvo::backup
