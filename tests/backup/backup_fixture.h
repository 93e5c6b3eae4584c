/*
 * Gives the backup tests a register with its own folders, database and program context, plus
 * helpers to fill it, back it up and compare its contents. BackupDevice builds on FeedDevice and
 * adds a file opener whose recordings stay with the test. A test usually calls seedShop(), builds
 * or restores a backup through the accessors, and then compares table digests or preferences. The
 * helpers that return finished values wait for the asynchronous work inside, so tests can use them
 * like plain calls.
 */
#pragma once

#include "../cloud/feed_device.h"
#include "backup/backup_restore.h"
#include "backup/backup_service.h"
#include "backup/cloud_backup.h"
#include "backup/full_backup.h"
#include "backup/portal_sync.h"
#include "backup/restore_service.h"
#include "platform/preferences_store.h"
#include "support/await.h"
#include "support/recording_file_opener.h"
#include "support/waits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace tarvo::test {

// A PNG file's signature and a body: pictures are recognised by their first bytes.
inline const QByteArray kShopPictureBytes = QByteArray("\x89PNG\r\n\x1A\n", 8) + "PNGDATA";

// Text that is not valid JSON, or whose top level is not an object, gives an empty object instead
// of an error.
inline QJsonObject parsedBackup(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

// The file opener of a context, kept by the test across restarts.
class SharedRecordingOpener final : public platform::FileOpener {
public:
    // The context owns this thin wrapper and destroys it with itself; the recorder behind it is
    // shared, so what was opened can still be read afterwards.
    explicit SharedRecordingOpener(std::shared_ptr<RecordingFileOpener> target)
        : m_target(std::move(target))
    {
    }
    bool openFile(const QString& path) override { return m_target->openFile(path); }
    bool openUrl(const QUrl& url) override { return m_target->openUrl(url); }

private:
    std::shared_ptr<RecordingFileOpener> m_target;
};

// A base class of its own, because bases are built in the order they are listed: the opener must
// exist before the FeedDevice constructor receives the lambda that captures it. As a plain member
// of BackupDevice it would be created too late.
struct BackupDeviceOpener {
    std::shared_ptr<RecordingFileOpener> opener = std::make_shared<RecordingFileOpener>();
};

// A register with its own folders and program context; baseUrl empty leaves the cloud unconfigured.
class BackupDevice : public BackupDeviceOpener, public FeedDevice {
public:
    explicit BackupDevice(QString baseUrl = {}, QString anonKey = {}, QString machineId = QStringLiteral("backup-machine-1"))
        : BackupDeviceOpener()
        , FeedDevice(std::move(baseUrl), std::move(anonKey), std::move(machineId), {},
              [target = opener](app::AppContext::Options& options) { options.fileOpener = std::make_unique<SharedRecordingOpener>(target); })
    {
    }

    // These look the object up through the context on each call. A reference kept by a test is
    // good only as long as that context lives.
    backup::BackupService& service() { return context->backupService(); }
    backup::CloudBackupClient& cloud() { return context->cloudBackup(); }
    backup::BackupRestore& restore() { return context->backupRestore(); }
    QString dataFolder() const { return context->dataFolder(); }
    QString backupsFolder() const { return QDir(dataFolder()).filePath(QStringLiteral("backups")); }

    QByteArray build(bool images = false)
    {
        return await(backup::buildFullBackup(context->database(), dataFolder(), context->sharedClock(), { .includeImages = images }))
            .text;
    }
    backup::FullBackup buildHashed(bool images = false)
    {
        return await(backup::buildFullBackup(
            context->database(), dataFolder(), context->sharedClock(), { .includeImages = images, .withContentHash = true }));
    }
    std::shared_ptr<platform::PreferencesStore> prefs() { return await(context->preferences().loadPreferences()); }
    // Empty when the key was never written, which tests use to check that something was not
    // recorded.
    std::optional<QString> pref(const char* key) { return prefs()->readText(QString::fromLatin1(key)); }

    // A digest of every row of a table in rowid order, to tell whether anything changed.
    QByteArray tableDigest(const QString& table)
    {
        // The table name is pasted into the SQL, so pass only names known to the code.
        const QList<QVariantMap> all = rows(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY rowid"));
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // QVariantMap iterates by column name, so the order of columns in the table does not
        // matter. A row with id 1 and name Çay is hashed as "id=1;name=Çay;". An empty table gives
        // the digest of no data, which is the same each time.
        for (const QVariantMap& row : all)
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                hash.addData((it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';')).toUtf8());
        return hash.result().toHex();
    }
    QMap<QString, QByteArray> allDigests()
    {
        QMap<QString, QByteArray> digests;
        // Covers the tables that a restore goes through, so comparing the maps from before and
        // after shows which of them changed.
        for (const QString& table : backup::restoreOrder())
            digests.insert(table, tableDigest(table));
        return digests;
    }

    // A little of everything: products (one with a picture), a customer, an order and its line, a
    // user with a second factor, settings including the LAN secret.
    void seedShop()
    {
        // Products 1 and 2 share one picture file, and product 3 names a path that leads out of
        // the data folder.
        exec(QStringLiteral("INSERT INTO products (id, name, stock, price, barcode, image_path) VALUES "
                            "(1, 'Çay', 10, 12.5, '8690000000011', 'product_images/1.png'), "
                            "(2, 'Simit', 5, 15, NULL, 'product_images/1.png'), (3, 'Poğaça', 2, 20, NULL, '../x.png')"));
        exec(QStringLiteral("INSERT INTO customers (id, name, phone) VALUES (1, 'Ayşe Yılmaz', '05550000000')"));
        exec(QStringLiteral("INSERT INTO orders (id, total_amount, payment_type, created_at) VALUES (1, 27.5, 'Nakit', '2026-03-05T09:00:00.000')"));
        exec(QStringLiteral("INSERT INTO order_items (id, order_id, product_id, quantity, unit_price) VALUES (1, 1, 1, 1, 12.5)"));
        exec(QStringLiteral("INSERT INTO accounting_transactions (id, title, type, category, amount, payment_method, created_at) "
                            "VALUES (1, 'Satış', 'income', 'Satış', 27.5, 'KASA', '2026-03-05T09:00:00.000')"));
        exec(QStringLiteral("INSERT INTO users (id, full_name, username, password, role, permissions, is_active, created_at, "
                            "totp_enabled, totp_secret) VALUES (7, 'Kasiyer', 'kasiyer', '$2b$10$abcdefghijklmnopqrstuv', 'USER', '{}', 1, "
                            "'2026-01-01T09:00:00.000', 1, 'GIZLI')"));
        // The secret's key has a space on each side, so code that looks for the bare name by exact
        // comparison would miss it.
        exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('theme', 'koyu'), (' table_order_lan_secret ', 's3cret')"));
        // QFile creates the file but not its folder, so the folder has to be there before the
        // open.
        QDir().mkpath(QDir(dataFolder()).filePath(QStringLiteral("product_images")));
        QFile image(QDir(dataFolder()).filePath(QStringLiteral("product_images/1.png")));
        image.open(QIODevice::WriteOnly);
        image.write(kShopPictureBytes);
        image.close();
        // The file that product 3 points to really exists, beside the data folder, and starts with
        // a valid PNG signature. So a backup without it cannot be explained by a missing or
        // unrecognised picture, and the word OUTSIDE in its body would show that it had been read.
        QFile outside(QDir(dataFolder()).filePath(QStringLiteral("../x.png")));
        outside.open(QIODevice::WriteOnly);
        outside.write(QByteArray(kShopPictureBytes).replace("PNGDATA", "OUTSIDE"));
    }
};

} // namespace tarvo::test
