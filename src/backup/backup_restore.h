#pragma once

#include "backup/backup_text.h"
#include "data/sql.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tarvo::backup {

inline const QString kNothingToRestoreMessage = QStringLiteral("Yedekte aktarılacak kayıt yok");
inline const QString kAdminRequiredMessage = QStringLiteral("Yedek geri yükleme için yönetici oturumu gerekli.");
inline const QString kVerifyFailedPrefix = QStringLiteral("Yedek doğrulanamadı: ");

// The 34 tables of a full restore, in the order of their replacement.
const QStringList& restoreOrder();
// The app settings a full restore keeps when the backup brings no usable value.
const QStringList& preservedSettingKeys();
// Settings that belong to this register alone and are never taken over from another's data.
const QStringList& localOnlySettingKeys();

// What a restore wrote: rows per table, tables without rows left out.
struct RestoreResult {
    bool ok = false;
    std::optional<QString> message;
    QHash<QString, int> counts;
};

// A restore refused on its way in (a value it cannot store, a table that does not verify).
class RestoreError : public std::runtime_error {
public:
    explicit RestoreError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
};

QSet<QString> listDatabaseTables(data::Sql& sql);
// Column names from PRAGMA table_info; the table name comes from the restore lists only.
QStringList tableColumns(data::Sql& sql, const QString& table);

// Whom a restore's users answer to. The signed-in user's own row (same id, or a backup row of the same
// username) always stays as it is here: its password, role and second factor. Administrator rows
// (ADMIN, DEVELOPER) come from the backup only for a verified administrator's session, or without any
// session on a paired phone or on a register whose only user is still the first administrator as
// seeded: there the backup's users are the business's own. Any other restore keeps the local
// administrator rows and leaves the backup's out. The default is a restore without a session.
struct RestoringStaff {
    std::optional<qint64> sessionUserId;
    bool administrator = false;
    bool pairedPhone = false;
};

// The table pass, for use inside the caller's transaction. A table is replaced only when the document
// brings rows that can be written: a missing key, an empty list or rows without the id the table
// needs leave it as it is. Rows keep their ids; keys that are no column are dropped; users follow the
// RestoringStaff rules and keep the second-factor columns the backup gives them; the register's LAN
// secret is never written. Each replaced table must then hold exactly the distinct keys written (and
// the users kept), else RestoreError. Restored product codes take their normal form. Throws on any
// database error or on a value that is an object or a list.
// A restore brought at least one row: one that would only empty tables restores nothing.
bool restoredAnyRow(const QHash<QString, int>& counts);

// `progress` hears, on the caller's thread, the share of the listed rows written so far.
QHash<QString, int> replaceTablesFromBackup(data::Sql& sql, const QJsonObject& document, const QStringList& tables,
    const RestoringStaff& staff = {}, const std::function<void(double)>& progress = {});

// What a restore read from a stream hands back besides its counts.
struct RestoreStreamOptions {
    // Called on the caller's thread now and then with how much of the backup has been read, 0 to 1.
    std::function<void(double)> progress;
    // Keep product_image_assets (the last one, when the document has several) for the pictures.
    bool collectImages = false;
    QJsonObject images;
};

// The same over a backup read from a source (a file, plain or gzip, or a text in memory) as it goes:
// member by member in the order of the document, each table's rows one at a time straight into
// prepared inserts, in a window of bounded size. A table named twice counts its last list, as the
// document restore takes it. Text that is no well-formed object, a document holding "error" (a failed
// build) or a source that fails throws, after everything it wrote has been undone; inside the
// caller's transaction a failure anywhere, however far in, leaves every table as it was.
QHash<QString, int> replaceTablesFromBackupStream(data::Sql& sql, BackupByteSource& source, const QStringList& tables,
    const RestoringStaff& staff = {}, RestoreStreamOptions* options = nullptr);
// The same over a backup kept as its JSON text, read straight into the inserts without the document
// being built; text that is no well-formed object fails as a RestoreError.
QHash<QString, int> replaceTablesFromBackupText(
    data::Sql& sql, QByteArrayView document, const QStringList& tables, const RestoringStaff& staff = {});
// The same over the members jsonObjectMembers found in such a text, which lives on meanwhile.
QHash<QString, int> replaceTablesFromBackupText(
    data::Sql& sql, const QList<JsonTextMember>& members, const QStringList& tables, const RestoringStaff& staff = {});

// The settings a restore's one long transaction runs with, for as long as this lives: the sorts that
// build a long table's indexes again after its rows may use helper threads. It changes no data.
class RestoreConnectionSettings {
public:
    explicit RestoreConnectionSettings(data::Sql& sql);
    ~RestoreConnectionSettings();
    RestoreConnectionSettings(const RestoreConnectionSettings&) = delete;
    RestoreConnectionSettings& operator=(const RestoreConnectionSettings&) = delete;

private:
    data::Sql& m_sql;
    qint64 m_threads = 0;
};

// Preserved settings with a non-blank value, as stored.
QHash<QString, QString> readPreservedSettings(data::Sql& sql);
// Writes a kept value back unless the restore left a non-blank one ("[]" and "null" of qr_menu_tables
// count as blank).
void writeBackPreservedSettings(data::Sql& sql, const QHash<QString, QString>& kept);

// Writes the pictures of product_image_assets below product_images; an entry whose path is not a
// plain relative picture path there, or whose Base64 is empty or damaged, is skipped. Blocking.
int writeRestoredImages(const QString& dataFolder, const QJsonObject& document);

// products, orders, customers, cari_accounts and recipes; every count 0 when the reads fail.
QHash<QString, qint64> countCoreRows(data::Sql& sql);

// Whether a cloud backup may replace the local data without being forced.
bool isCloudBackupAcceptable(const QJsonObject& document, const std::optional<QDateTime>& appliedBackupDate,
    const QHash<QString, qint64>& coreCounts, const std::optional<QDateTime>& latestLocalBackup);

// Carries the register's own QR table list into a document that has none.
void keepLocalQrMenuTables(QJsonObject& document, const std::optional<QString>& localTables);

// The pairing import's steps; each for use inside a transaction.
void replaceTableFromRows(data::Sql& sql, const QString& table, const QJsonValue& rows);
void importSettingsRows(data::Sql& sql, const QJsonValue& rows);
// Users by username, under the RestoringStaff rules; a user new here takes the backup's second-factor
// columns, one already here keeps its own.
int importUsersFromBackup(data::Sql& sql, const QJsonArray& rows, const QDateTime& now, const RestoringStaff& staff = {});
// Whose stock counts a catalogue package leaves: those it carries, or this register's own (the
// head office's package pulled by a branch: a product new to the branch starts at 0).
enum class CatalogStock { fromPackage, keepLocal };
// The catalogue tables, the settings rows, the branches and their prices.
void importCatalogFromMap(data::Sql& sql, const QJsonObject& document, CatalogStock stock = CatalogStock::fromPackage);

bool isBcryptHash(const QString& text);

} // namespace tarvo::backup
