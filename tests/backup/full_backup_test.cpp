/*
 * Builds backups from a small test database and checks the document, its hash and the files made
 * from it against values written out by hand. Each fixture test fills its own BackupDevice, calls
 * build, buildHashed or writeFullBackupFile, and reads the JSON back through parsedBackup. Key
 * order is checked on the raw text, because QJsonObject hands its keys back sorted. The other
 * tests cover a failing read, the date of the latest local backup and the lookup of tables that
 * travel under another name.
 */
#include "backup_fixture.h"

#include "backup/backup_compression.h"
#include "core/backup_content_hash.h"
#include "data/database_maintenance.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

namespace tarvo::test {
namespace {

class FullBackupTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so rows, files and clock settings of
    // one test do not reach the next.
    BackupDevice device;
};

// Walks the text once, counting brackets outside strings, and collects the strings that stand
// where a key can stand at depth one. For {"a":1,"b":["c"]} it returns a and b, since "c" is met
// at depth two. A space before a key would hide that key.
QStringList topLevelKeysInTextOrder(const QByteArray& text)
{
    // The document is compact JSON: a top-level key follows "{" or "," at depth one.
    QStringList keys;
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the character behind a backslash, so an escaped quote inside a value does
            // not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            // Depth one means a bracket came before, so i - 1 is a valid index. A string value at
            // this depth follows a colon and is passed over.
            if (depth == 1 && (text[i - 1] == '{' || text[i - 1] == ',')) {
                // The key is cut at the next quote, which holds as long as no key contains an
                // escaped quote.
                const qsizetype end = text.indexOf('"', i + 1);
                keys.append(QString::fromUtf8(text.mid(i + 1, end - i - 1)));
            }
            inString = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

TEST_F(FullBackupTest, SeededDatabaseGivesTheDocumentInKeyOrderWithRenamesAndReductions)
{
    device.seedShop();
    const QByteArray text = device.build();
    // The two fixed keys lead the document; the tables follow in the order of fullBackupTables,
    // under the key each one travels by.
    QStringList expected { QStringLiteral("backup_date"), QStringLiteral("schema_version") };
    for (const backup::BackupTable& table : backup::fullBackupTables())
        expected.append(table.key);
    EXPECT_EQ(topLevelKeysInTextOrder(text), expected);
    // Two fixed keys and 34 tables. The comparison above follows the program's own list, so a
    // table added to or dropped from that list shows up here alone.
    ASSERT_EQ(expected.size(), 36);

    const QJsonObject document = parsedBackup(text);
    EXPECT_EQ(document.value(QStringLiteral("backup_date")).toString(), QStringLiteral("2026-03-05T09:07:05.000"));
    EXPECT_EQ(document.value(QStringLiteral("schema_version")).toInt(), 51);
    EXPECT_EQ(document.value(QStringLiteral("sales")).toArray().size(), 1);
    EXPECT_EQ(document.value(QStringLiteral("sale_items")).toArray().size(), 1);
    EXPECT_EQ(document.value(QStringLiteral("accounting")).toArray().size(), 1);
    // Orders travel as "sales"; finding them under the table's own name too would mean the rows
    // were written twice or not renamed.
    EXPECT_FALSE(document.contains(QStringLiteral("orders")));
    // A build without pictures leaves the key out altogether instead of writing an empty map.
    EXPECT_FALSE(document.contains(QString::fromLatin1(backup::kImageAssetsKey)));
    EXPECT_EQ(document.value(QStringLiteral("products")).toArray().at(0).toObject().value(QStringLiteral("price")).toDouble(), 12.5);
    EXPECT_EQ(document.value(QStringLiteral("customers")).toArray().at(0).toObject().value(QStringLiteral("name")).toString(),
        QStringLiteral("Ayşe Yılmaz"));

    // The checks on this user sit inside the loop and would pass unnoticed if the user were
    // missing, so that it was met is checked afterwards.
    bool sawKasiyer = false;
    for (const QJsonValue& user : document.value(QStringLiteral("users")).toArray()) {
        // The secret stays on this device; the flag travels as it is stored.
        EXPECT_FALSE(user.toObject().contains(QStringLiteral("totp_secret")));
        if (user.toObject().value(QStringLiteral("username")).toString() == QStringLiteral("kasiyer")) {
            sawKasiyer = true;
            EXPECT_EQ(user.toObject().value(QStringLiteral("totp_enabled")).toInt(), 1);
            EXPECT_EQ(user.toObject().value(QStringLiteral("password")).toString(), QStringLiteral("$2b$10$abcdefghijklmnopqrstuv"));
        }
    }
    EXPECT_TRUE(sawKasiyer);
    QStringList settingKeys;
    for (const QJsonValue& row : document.value(QStringLiteral("app_settings")).toArray())
        settingKeys.append(row.toObject().value(QStringLiteral("key")).toString());
    EXPECT_TRUE(settingKeys.contains(QStringLiteral("theme")));
    // Searched in the raw text, so a leak is found at whatever depth or in whatever table it
    // stands, not just among the setting keys.
    EXPECT_FALSE(text.contains("table_order_lan_secret"));
    EXPECT_FALSE(text.contains("GIZLI"));
}

TEST_F(FullBackupTest, UserLogsAreTheNewestThousandNewestFirst)
{
    device.run([](data::Sql& sql) {
        // The rows are one second apart, so their times give a clear order, and each description
        // holds the row's number. Of 0 to 2499, the newest thousand are 2499 down to 1500.
        sql.transaction([&] {
            for (int i = 0; i < 2500; ++i)
                sql.execute(QStringLiteral("INSERT INTO user_logs (action, description, created_at) VALUES ('x', ?, ?)"),
                    { QString::number(i), QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i).toString(Qt::ISODate) });
        });
    });
    const QJsonArray logs = parsedBackup(device.build()).value(QStringLiteral("user_logs")).toArray();
    ASSERT_EQ(logs.size(), 1000);
    EXPECT_EQ(logs.first().toObject().value(QStringLiteral("description")).toString(), QStringLiteral("2499"));
    EXPECT_EQ(logs.last().toObject().value(QStringLiteral("description")).toString(), QStringLiteral("1500"));
}

TEST_F(FullBackupTest, PicturesComeOnlyWhenAskedOncePerPathAndNeverFromOutsideTheImageFolder)
{
    device.seedShop();
    EXPECT_FALSE(parsedBackup(device.build(false)).contains(QString::fromLatin1(backup::kImageAssetsKey)));
    const QJsonObject assets = parsedBackup(device.build(true)).value(QString::fromLatin1(backup::kImageAssetsKey)).toObject();
    // One entry, keyed by the path as the product row stores it; the value is the file's bytes in
    // Base64.
    EXPECT_EQ(assets.keys(), QStringList { QStringLiteral("product_images/1.png") });
    EXPECT_EQ(QByteArray::fromBase64(assets.value(QStringLiteral("product_images/1.png")).toString().toLatin1()), kShopPictureBytes);

    // A link inside the folder that points out of it is no picture either.
    QFile::link(QDir(device.dataFolder()).filePath(QStringLiteral("../x.png")),
        QDir(device.dataFolder()).filePath(QStringLiteral("product_images/2.png")));
    device.exec(QStringLiteral("UPDATE products SET image_path = 'product_images/2.png' WHERE id = 2"));
    // The link's own path lies inside the image folder, so just its target can rule it out. The
    // map stays as it was before product 2 was pointed at the link.
    EXPECT_EQ(parsedBackup(device.build(true)).value(QString::fromLatin1(backup::kImageAssetsKey)).toObject().keys(),
        QStringList { QStringLiteral("product_images/1.png") });
}

TEST_F(FullBackupTest, EmptyDatabaseHasEveryTableKeyAndAnEmptyPictureMapWhenAsked)
{
    // These tables are cleared by hand so that each listed table is empty when the backup is
    // built.
    device.exec(QStringLiteral("DELETE FROM users"));
    device.exec(QStringLiteral("DELETE FROM hardware_settings"));
    device.exec(QStringLiteral("DELETE FROM app_settings"));
    device.exec(QStringLiteral("DELETE FROM product_categories"));
    device.exec(QStringLiteral("DELETE FROM business_branches"));
    const QJsonObject document = parsedBackup(device.build(true));
    // A missing key would read as undefined and fail here too. The difference matters on restore,
    // where a table listed without rows is emptied and one not named is kept.
    for (const backup::BackupTable& table : backup::fullBackupTables())
        EXPECT_EQ(document.value(table.key), QJsonValue(QJsonArray())) << table.key.toStdString();
    EXPECT_EQ(document.value(QString::fromLatin1(backup::kImageAssetsKey)), QJsonValue(QJsonObject()));
}

TEST_F(FullBackupTest, HashMadeWhileBuildingEqualsTheHashOfTheText)
{
    device.seedShop();
    // Values whose JSON form is easy to get wrong: quotes, a letter outside ASCII, a negative
    // number, a fraction and 1e20. SQLite knows no backslash escapes, so the first name ends in a
    // backslash and an n, and the backslash itself has to be escaped in the JSON.
    device.exec(QStringLiteral("INSERT INTO products (id, name, stock, price) VALUES (9, 'Ekmek \"taze\"\\n', -3, 0.1), (10, 'Ğ', 0, 1e20)"));
    for (bool images : { false, true }) {
        const backup::FullBackup built = device.buildHashed(images);
        ASSERT_TRUE(built.ok());
        EXPECT_EQ(built.contentHash, core::contentHashOfBackupText(QString::fromUtf8(built.text))) << images;
    }
}

TEST_F(FullBackupTest, WritesBothFilesWithTheSameBytesOwnerOnly)
{
    device.seedShop();
    // A set clock lets the file name be written out: 1 March 2025, 14:05:09 becomes
    // 20250301_140509.
    device.clock->set(QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
    const backup::WrittenBackup written
        = await(backup::writeFullBackupFile(device.context->database(), device.dataFolder(), device.context->sharedClock()));
    ASSERT_FALSE(written.error);
    EXPECT_EQ(written.filePath, QDir(device.backupsFolder()).filePath(QStringLiteral("full_backup_20250301_140509.json.gz")));
    QFile stamped(written.filePath);
    QFile latest(QDir(device.backupsFolder()).filePath(QStringLiteral("latest_full_backup.json.gz")));
    ASSERT_TRUE(stamped.open(QIODevice::ReadOnly));
    ASSERT_TRUE(latest.open(QIODevice::ReadOnly));
    const QByteArray packed = stamped.readAll();
    EXPECT_EQ(packed, latest.readAll());
    const std::optional<QByteArray> bytes = backup::gzipDecompress(packed, 64 * 1024 * 1024);
    ASSERT_TRUE(bytes);
    // This equality needs the test clock to stand still, because backup_date is part of the text.
    EXPECT_EQ(*bytes, device.build());
    EXPECT_FALSE(bytes->contains(backup::kImageAssetsKey));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The folder is checked along with the two files, and the owner must still be able to read and
    // write all three.
    for (const QString& path : { stamped.fileName(), latest.fileName(), device.backupsFolder() }) {
        const QFileDevice::Permissions mode = QFileInfo(path).permissions();
        EXPECT_EQ(mode & others, QFileDevice::Permissions()) << path.toStdString();
        EXPECT_TRUE(mode.testFlag(QFileDevice::ReadOwner) && mode.testFlag(QFileDevice::WriteOwner)) << path.toStdString();
    }
    // The file was written just now, yet the answer lies in 2025: the date comes from the
    // document's backup_date and not from the file's time.
    EXPECT_EQ(backup::latestLocalBackupDate(device.dataFolder()), QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9)));
}

TEST_F(FullBackupTest, FailedReadGivesTheErrorDocumentAndWritesNoFile)
{
    // With a listed table gone the read fails. The text then holds an error document of two keys,
    // which the restore refuses, so callers must look at ok() before using it.
    device.exec(QStringLiteral("DROP TABLE promotions"));
    const backup::FullBackup built = device.buildHashed();
    ASSERT_FALSE(built.ok());
    const QJsonObject document = parsedBackup(built.text);
    EXPECT_EQ(document.keys(), (QStringList { QStringLiteral("backup_date"), QStringLiteral("error") }));
    const backup::WrittenBackup written
        = await(backup::writeFullBackupFile(device.context->database(), device.dataFolder(), device.context->sharedClock()));
    EXPECT_TRUE(written.filePath.isEmpty());
    EXPECT_TRUE(written.error);
    // The folder must hold no file at all; an error document stored as the latest backup would
    // stand where a usable one belongs.
    EXPECT_TRUE(QDir(device.backupsFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(FullBackupTest, LatestLocalDateFallsBackToTheFileTimeAndIsNoneForNoObject)
{
    EXPECT_FALSE(backup::latestLocalBackupDate(device.dataFolder()));
    QDir().mkpath(device.backupsFolder());
    const QString path = QDir(device.backupsFolder()).filePath(QStringLiteral("latest_full_backup.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"products\":[]}");
    file.close();
    // The document has no backup_date, so the file's modification time stands in. The uncompressed
    // file name is found here as well as the .gz one.
    EXPECT_EQ(backup::latestLocalBackupDate(device.dataFolder()), QFileInfo(path).lastModified());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An array is valid JSON but no backup object, so there is no date at all, not even the file's
    // time.
    file.write("[1]");
    file.close();
    EXPECT_FALSE(backup::latestLocalBackupDate(device.dataFolder()));
}

TEST(BackupRowsForTable, ReadsTheRenamedKeys)
{
    // The lists under the two names of a table differ in length, so the size of the result tells
    // which one was read: one row under the travelling name, two under the table's own.
    const QJsonObject document { { QStringLiteral("sales"), QJsonArray { 1 } }, { QStringLiteral("orders"), QJsonArray { 2, 3 } },
        { QStringLiteral("accounting"), QJsonArray { 4 } }, { QStringLiteral("accounting_transactions"), QJsonArray { 5, 6 } },
        { QStringLiteral("customers"), QStringLiteral("no list") } };
    EXPECT_EQ(backup::backupRowsForTable(document, QStringLiteral("orders")).size(), 1);
    EXPECT_EQ(backup::backupRowsForTable(document, QStringLiteral("accounting_transactions")).size(), 1);
    // Without "accounting" in the document, the list under the table's own name is used, which
    // gives its two rows.
    EXPECT_EQ(backup::backupRowsForTable(
                  QJsonObject { { QStringLiteral("accounting_transactions"), QJsonArray { 5, 6 } } }, QStringLiteral("accounting_transactions"))
                  .size(),
        2);
    // A value that is no list counts as no rows, the same as a missing key.
    EXPECT_TRUE(backup::backupRowsForTable(document, QStringLiteral("customers")).isEmpty());
    EXPECT_TRUE(backup::backupRowsForTable(document, QStringLiteral("products")).isEmpty());
    EXPECT_TRUE(backup::backupHasCoreData(document));
    // Current accounts do not count as core data, and neither does a products list without rows.
    EXPECT_FALSE(backup::backupHasCoreData(QJsonObject { { QStringLiteral("cari_accounts"), QJsonArray { 1 } },
        { QStringLiteral("products"), QJsonArray {} } }));
}

} // namespace
} // namespace tarvo::test
