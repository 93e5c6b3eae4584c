/*
 * Restores backups into a test database through the program's different ways in (a JSON object,
 * its text, a file, the cloud and the pairing import) and checks what the tables hold afterwards.
 * Tests of refused or failed restores take digests of the tables first and compare them after, so
 * a change in a table the test does not name still shows. The seeding and emptying helpers walk
 * backup::restoreOrder() and so follow the program's list. One test starts this same program as a
 * child process and kills it inside an insert. The cloud tests talk to a fake server, and the last
 * group settles which users a restorer may bring in.
 */
#include "backup_fixture.h"

#include "../cloud/cloud_fixture.h"
#include "auth/staff_session.h"
#include "auth/totp_enrolment.h"
#include "support/child_test_run.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <string>
#include <vector>
#include <thread>

namespace tarvo::test {
namespace {

// Sets a few columns and leaves the others to the table's defaults, which a restore keeps for
// columns a row does not carry.
QJsonObject productRow(qint64 id, const QString& name)
{
    return QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("name"), name }, { QStringLiteral("stock"), 1 },
        { QStringLiteral("price"), 5.5 } };
}

// One row in every table of the restore, each column that must have a value given one of its type.
void seedEveryRestoreTable(BackupDevice& device)
{
    device.run([](data::Sql& sql) {
        sql.transaction([&] {
            for (const QString& table : backup::restoreOrder()) {
                const QString definition
                    = sql.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), { table }).toString();
                QStringList names;
                QVariantList values;
                data::Statement info = sql.prepare(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
                while (info.step()) {
                    const QString name = info.columnText(1);
                    const QString type = info.columnText(2).toUpper();
                    // In a table_info row, field 3 is the NOT NULL flag and field 5 the column's
                    // place in the primary key, 0 for none. A column that is neither is left out
                    // of the insert.
                    const bool required = info.columnInt(3) != 0 || info.columnInt(5) > 0;
                    if (!required)
                        continue;
                    names.append(name);
                    // A column limited to a list of texts takes the first of them.
                    const QRegularExpressionMatch allowed
                        = QRegularExpression(QStringLiteral("\\b") + name + QStringLiteral("\\s+IN\\s*\\(\\s*'([^']*)'")).match(definition);
                    // An allowed text found in the definition goes first, as a made-up one would
                    // break the CHECK: type IN ('A','B') gives A. The word boundary in the pattern
                    // keeps "type" from matching the end of "subtype". Otherwise the declared type
                    // decides: 90001 for an integer key, 1 for other integers, 2.5 for REAL, and
                    // for the rest a text such as products-name.
                    if (allowed.hasMatch())
                        values.append(allowed.captured(1));
                    else if (info.columnInt(5) > 0 && type.contains(QStringLiteral("INT")))
                        values.append(qint64(90001));
                    else if (type.contains(QStringLiteral("INT")))
                        values.append(qint64(1));
                    else if (type.contains(QStringLiteral("REAL")))
                        values.append(2.5);
                    else
                        values.append(QStringLiteral("%1-%2").arg(table, name));
                }
                QStringList marks;
                for (qsizetype i = 0; i < names.size(); ++i)
                    marks.append(QStringLiteral("?"));
                // REPLACE lets the row take the place of one the database already holds under the
                // same key, where a plain INSERT would fail.
                sql.execute(QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                .arg(table, names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                    values);
            }
        });
    });
}

// Clears the tables a restore writes and leaves the others alone. Tests call it after building
// their backup, so rows found in these tables later come from the restore or from the local row
// the test adds.
void emptyEveryRestoreTable(BackupDevice& device)
{
    device.run([](data::Sql& sql) {
        for (const QString& table : backup::restoreOrder())
            sql.execute(QStringLiteral("DELETE FROM ") + table);
    });
}

class RestoreTest : public ::testing::Test {
protected:
    BackupDevice device;

    // Leaving out the table list is not the same as naming tables: the rule that keeps certain
    // local settings applies to the first and not to the second, as
    // PreservedSettingsSurviveBlankRestoredValues shows.
    backup::RestoreResult restore(const QJsonObject& document, std::optional<QStringList> tables = std::nullopt, bool admin = false)
    {
        return await(device.restore().restoreBackupJson(document, std::move(tables), admin));
    }
};

TEST_F(RestoreTest, TablesWithoutUsableRowsAreKept)
{
    device.seedShop();
    const QByteArray before = device.tableDigest(QStringLiteral("products"));
    // Four ways to bring nothing usable: no table at all, an empty list, a row without an id, and
    // a list of a number, a text and an object with no known column. The empty list is refused
    // here because the document brings nothing else; beside usable rows for another table it would
    // empty its own.
    const QList<QJsonObject> documents {
        QJsonObject {},
        QJsonObject { { QStringLiteral("products"), QJsonArray {} } },
        QJsonObject { { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("name"), QStringLiteral("Id yok") } } } } },
        QJsonObject { { QStringLiteral("products"), QJsonArray { 5, QStringLiteral("x"), QJsonObject { { QStringLiteral("nope"), 1 } } } } },
    };
    const QMap<QString, QByteArray> digests = device.allDigests();
    for (const QJsonObject& document : documents) {
        const backup::RestoreResult result = restore(document);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, backup::kNothingToRestoreMessage);
        // Compares all the digests and not just that of products, since a refused restore must not
        // have touched a table on its way to the refusal.
        EXPECT_EQ(device.allDigests(), digests);
    }
    // A table the document does bring is replaced; the others stay.
    const backup::RestoreResult result = restore(QJsonObject {
        { QStringLiteral("customers"), QJsonArray { QJsonObject { { QStringLiteral("id"), 4 }, { QStringLiteral("name"), QStringLiteral("Ali") },
                                                     { QStringLiteral("not_a_column"), 1 } } } } });
    ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
    // The counts name just the table that was written. Products is absent rather than listed with
    // 0, which would mean it had been emptied.
    EXPECT_EQ(result.counts, (QHash<QString, int> { { QStringLiteral("customers"), 1 } }));
    EXPECT_EQ(device.rows(QStringLiteral("SELECT id, name FROM customers")),
        (QList<QVariantMap> { { { QStringLiteral("id"), 4 }, { QStringLiteral("name"), QStringLiteral("Ali") } } }));
    EXPECT_EQ(device.tableDigest(QStringLiteral("products")), before);
}

// A table the backup lists with no rows is emptied, by either reading of the document; a table the
// backup does not name, or lists with nothing usable in it, stays as it is.
TEST_F(RestoreTest, AListedTableWithoutRowsIsEmptiedAndAnUnnamedOneKept)
{
    device.seedShop();
    const QJsonObject document {
        { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Çay") } } } },
        { QStringLiteral("suppliers"), QJsonArray {} },
        { QStringLiteral("purchase_invoices"), QJsonArray {} },
        { QStringLiteral("customers"), QJsonArray { 5 } }, // a damaged list: the table keeps its rows
    };
    const QStringList tables { QStringLiteral("products"), QStringLiteral("suppliers"), QStringLiteral("purchase_invoices"),
        QStringLiteral("customers"), QStringLiteral("orders") };
    const auto countOf = [&](const char* table) {
        return device.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table)).toInt();
    };
    const int customers = countOf("customers");
    // Without rows beforehand, finding the same number afterwards would not show that the damaged
    // list was passed over.
    ASSERT_GT(customers, 0);
    // Both readings run on one device, so the supplier and the invoice that the first pass deletes
    // are put in again at the start of each pass.
    for (const bool asText : { false, true }) {
        SCOPED_TRACE(asText ? "text" : "object");
        device.exec(QStringLiteral("INSERT OR REPLACE INTO suppliers (id, company_name, created_at) VALUES (3, 'Toptancı', '2026-03-01')"));
        device.exec(QStringLiteral("INSERT OR REPLACE INTO purchase_invoices (id, supplier_id, total_amount, date, created_at) "
                                   "VALUES (8, 3, 100, '2026-03-01', '2026-03-01')"));
        const QHash<QString, int> counts = device.run([&](data::Sql& sql) {
            return sql.transaction([&] {
                // The functions called here take the restorer's standing as an argument instead of
                // looking up a session, so the test states it outright. They also leave the
                // transaction to the caller.
                const backup::RestoringStaff admin { .sessionUserId = 1, .administrator = true, .pairedPhone = false };
                return asText ? backup::replaceTablesFromBackupText(sql, QJsonDocument(document).toJson(QJsonDocument::Compact), tables, admin)
                              : backup::replaceTablesFromBackup(sql, document, tables, admin);
            });
        });
        EXPECT_EQ(countOf("suppliers"), 0);
        EXPECT_EQ(countOf("purchase_invoices"), 0);
        EXPECT_EQ(countOf("products"), 1);
        EXPECT_EQ(countOf("customers"), customers);
        EXPECT_GT(countOf("orders"), 0) << "not in the document";
        // The default of -1 tells a table that was emptied, and so counted as 0, from one that has
        // no entry.
        EXPECT_EQ(counts.value(QStringLiteral("suppliers"), -1), 0);
        EXPECT_FALSE(counts.contains(QStringLiteral("customers")));
    }
}

TEST_F(RestoreTest, RowsOfOneTableMayCarryDifferentColumns)
{
    // Each row lands with its own columns, whatever the row before it carried; a column a row lacks
    // keeps the table's default.
    const backup::RestoreResult result = restore(QJsonObject { { QStringLiteral("products"),
        QJsonArray {
            QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Çay") }, { QStringLiteral("vat_rate"), 1 } },
            QJsonObject { { QStringLiteral("id"), 2 }, { QStringLiteral("name"), QStringLiteral("Şeker") }, { QStringLiteral("critical_stock"), 7 } },
            QJsonObject { { QStringLiteral("id"), 3 }, { QStringLiteral("name"), QStringLiteral("Su") }, { QStringLiteral("vat_rate"), 20 } },
            QJsonObject { { QStringLiteral("id"), QStringLiteral("4") }, { QStringLiteral("name"), QStringLiteral("Tuz") } },
        } } });
    // The document mixes three sets of columns, so values bound for one row must not linger into
    // the next.
    ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(result.counts.value(QStringLiteral("products")), 4);
    const auto row = [](qint64 id, const char* name, qint64 vat, qint64 critical) {
        return QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("name"), QString::fromUtf8(name) },
            { QStringLiteral("vat_rate"), vat }, { QStringLiteral("critical_stock"), critical } };
    };
    // Row 1 gives vat_rate 1 and keeps the default critical_stock of 10; row 2 gives
    // critical_stock 7 and falls back to vat_rate 18 instead of taking the 1 before it. Row 4
    // brings its id as the text "4", which the column stores as a number.
    EXPECT_EQ(device.rows(QStringLiteral("SELECT id, name, vat_rate, critical_stock FROM products ORDER BY id")),
        (QList<QVariantMap> { row(1, "Çay", 1, 10), row(2, "Şeker", 18, 7), row(3, "Su", 20, 10), row(4, "Tuz", 18, 10) }));
}

TEST_F(RestoreTest, LanSecretIsNeverWrittenSecondFactorComesAsGivenAndBarcodesTakeTheirNormalForm)
{
    // Three special cases in one document: a user carrying a second-factor secret, which the
    // backups built here leave out but a document may hold, a setting key with a space in front,
    // and a barcode written with a space and a hyphen.
    const QJsonObject document {
        { QStringLiteral("users"), QJsonArray { QJsonObject { { QStringLiteral("id"), 3 }, { QStringLiteral("full_name"), QStringLiteral("Yönetici") },
                                       { QStringLiteral("username"), QStringLiteral("admin2") }, { QStringLiteral("password"), QStringLiteral("$2b$10$x") },
                                       { QStringLiteral("created_at"), QStringLiteral("2026-01-01") }, { QStringLiteral("totp_enabled"), 1 },
                                       { QStringLiteral("totp_secret"), QStringLiteral("ABC") } } } },
        { QStringLiteral("app_settings"), QJsonArray { QJsonObject { { QStringLiteral("key"), QStringLiteral(" table_order_lan_secret") }, { QStringLiteral("value"), QStringLiteral("x") } },
                                              QJsonObject { { QStringLiteral("key"), QStringLiteral("theme") }, { QStringLiteral("value"), QStringLiteral("açık") } } } },
        { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Su") },
                                          { QStringLiteral("barcode"), QStringLiteral("869 0000-000011") } } } },
    };
    const backup::RestoreResult result = restore(document);
    ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT totp_enabled FROM users WHERE id = 3")).toInt(), 1);
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT totp_secret FROM users WHERE id = 3")).toString(), QStringLiteral("ABC"));
    // The key in the document starts with a space, so a plain comparison with the secret's name
    // would let it through. LIKE finds the row with or without that space.
    EXPECT_EQ(device.count(QStringLiteral("app_settings WHERE key LIKE '%lan_secret%'")), 0);
    // Digits stay and separators go: 869 0000-000011 becomes 8690000000011.
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT barcode FROM products WHERE id = 1")).toString(), QStringLiteral("8690000000011"));
}

TEST_F(RestoreTest, PreservedSettingsSurviveBlankRestoredValues)
{
    struct Case {
        QString restored;
        QString expected;
    };
    // An empty list, the word null and plain spaces all count as blank, with spaces around them
    // ignored, and the local value stays. A list with an entry in it replaces the local one.
    for (const Case& c : QList<Case> { { QStringLiteral("[]"), QStringLiteral("[{\"id\":1}]") }, { QStringLiteral(" null "), QStringLiteral("[{\"id\":1}]") },
             { QStringLiteral("   "), QStringLiteral("[{\"id\":1}]") }, { QStringLiteral("[{\"id\":2}]"), QStringLiteral("[{\"id\":2}]") } }) {
        // Both settings are set again for each case, because the restore before may have replaced
        // them.
        device.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_tables', '[{\"id\":1}]'), ('qr_menu_slug', 'kafe')"));
        const QJsonObject document { { QStringLiteral("app_settings"),
            QJsonArray { QJsonObject { { QStringLiteral("key"), QStringLiteral("qr_menu_tables") }, { QStringLiteral("value"), c.restored } },
                QJsonObject { { QStringLiteral("key"), QStringLiteral("qr_menu_slug") }, { QStringLiteral("value"), QStringLiteral("yeni") } } } } };
        ASSERT_TRUE(restore(document).ok);
        EXPECT_EQ(device.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'qr_menu_tables'")).toString(), c.expected)
            << c.restored.toStdString();
        // The slug is not blank in the document and so takes the new value, which shows that
        // app_settings was really restored and not skipped as a whole.
        EXPECT_EQ(device.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'qr_menu_slug'")).toString(), QStringLiteral("yeni"));
    }
    // A named list of tables touches no preserved setting.
    device.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_tables', '[{\"id\":1}]')"));
    const QJsonObject document { { QStringLiteral("app_settings"),
        QJsonArray { QJsonObject { { QStringLiteral("key"), QStringLiteral("qr_menu_tables") }, { QStringLiteral("value"), QStringLiteral("[]") } } } } };
    // Naming the table switches the keeping off: the blank list from the document is written as it
    // stands.
    ASSERT_TRUE(restore(document, QStringList { QStringLiteral("app_settings") }).ok);
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'qr_menu_tables'")).toString(), QStringLiteral("[]"));
}

TEST_F(RestoreTest, BadDocumentsChangeNothing)
{
    device.seedShop();
    const QMap<QString, QByteArray> digests = device.allDigests();
    struct Case {
        QJsonObject document;
        QString message;
    };
    // In the first case the customers row is good and the products row holds an object where a
    // text belongs, so the good row must not stay either. The third gives a text that an integer
    // key cannot store, and the last is the document a failed backup build leaves behind.
    const QList<Case> cases {
        { QJsonObject { { QStringLiteral("customers"), QJsonArray { QJsonObject { { QStringLiteral("id"), 2 }, { QStringLiteral("name"), QStringLiteral("A") } } } },
              { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), 5 }, { QStringLiteral("name"), QJsonObject { { QStringLiteral("a"), 1 } } } } } } },
            QStringLiteral("Yedekte geçersiz değer: products.name") },
        // Two users of one name: the second replaces the first, so the table would not hold what was written.
        { QJsonObject { { QStringLiteral("users"), QJsonArray {
                            QJsonObject { { QStringLiteral("id"), 20 }, { QStringLiteral("full_name"), QStringLiteral("A") }, { QStringLiteral("username"), QStringLiteral("ayni") },
                                { QStringLiteral("password"), QStringLiteral("x") }, { QStringLiteral("created_at"), QStringLiteral("2026") } },
                            QJsonObject { { QStringLiteral("id"), 21 }, { QStringLiteral("full_name"), QStringLiteral("B") }, { QStringLiteral("username"), QStringLiteral("ayni") },
                                { QStringLiteral("password"), QStringLiteral("x") }, { QStringLiteral("created_at"), QStringLiteral("2026") } } } } },
            QStringLiteral("Yedek doğrulanamadı: users") },
        { QJsonObject { { QStringLiteral("products"), QJsonArray { QJsonObject { { QStringLiteral("id"), QStringLiteral("bir") }, { QStringLiteral("name"), QStringLiteral("x") } } } } },
            QString() },
        { QJsonObject { { QStringLiteral("backup_date"), QStringLiteral("2026-01-01T00:00:00") }, { QStringLiteral("error"), QStringLiteral("disk") } },
            backup::kBackupJsonInvalidMessage },
    };
    for (const Case& c : cases) {
        const backup::RestoreResult result = restore(c.document);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.counts.isEmpty());
        // An empty expectation leaves the wording open: the restore must fail with some message,
        // and which one is not pinned down.
        if (!c.message.isEmpty())
            EXPECT_EQ(result.message, c.message);
        else
            EXPECT_TRUE(result.message && !result.message->isEmpty());
        // The cases share one device, so this check also makes sure the next case starts from the
        // same rows.
        EXPECT_EQ(device.allDigests(), digests);
    }
}

TEST_F(RestoreTest, FailureInAnyTableRollsTheWholeRestoreBack)
{
    seedEveryRestoreTable(device);
    const QJsonObject document = parsedBackup(device.build());
    // A table without rows in the document would get no insert, its trigger would not fire, and
    // the loop below would prove nothing for it.
    for (const QString& table : backup::restoreOrder())
        ASSERT_FALSE(backup::backupRowsForTable(document, table).isEmpty()) << table.toStdString();
    emptyEveryRestoreTable(device);
    // A local row the backup does not hold. It must survive each failed restore and be gone after
    // the one that succeeds.
    device.exec(QStringLiteral("INSERT INTO customers (id, name) VALUES (77, 'Yerel')"));
    const QMap<QString, QByteArray> digests = device.allDigests();
    for (const QString& table : backup::restoreOrder()) {
        // Makes the restore fail at this table's first row. By then the tables earlier in the
        // order have been replaced inside the transaction, so unchanged digests mean that those
        // were rolled back too.
        device.exec(QStringLiteral("CREATE TRIGGER refuse_restore BEFORE INSERT ON %1 BEGIN SELECT RAISE(ABORT, 'durduruldu'); END").arg(table));
        const backup::RestoreResult result = restore(document);
        // Dropped before the checks, so that a failing one cannot leave it in place; the next
        // round creates a trigger of the same name.
        device.exec(QStringLiteral("DROP TRIGGER refuse_restore"));
        EXPECT_FALSE(result.ok) << table.toStdString();
        // The text given to RAISE reaches the caller unchanged, without a prefix from the restore.
        EXPECT_EQ(result.message, QStringLiteral("durduruldu")) << table.toStdString();
        EXPECT_EQ(device.allDigests(), digests) << table.toStdString();
    }
    // Without the trigger the same document goes in whole.
    const backup::RestoreResult result = restore(document);
    ASSERT_TRUE(result.ok);
    // One entry for each table of the order, since the document brings rows for all of them.
    EXPECT_EQ(result.counts.size(), backup::restoreOrder().size());
    EXPECT_EQ(device.count(QStringLiteral("customers WHERE id = 77")), 0);
}

// Run by InterruptedRestore below as a separate process: restores the document into the database and
// stops for good inside the table's first insert, where the parent kills it.
TEST(InterruptedRestoreChild, RestoresUntilKilled)
{
    // The parent passes its three values through the environment. In an ordinary run of the whole
    // program they are not set, and the test skips itself instead of failing.
    const QByteArray databasePath = qgetenv("TARVO_RESTORE_CHILD_DB");
    if (databasePath.isEmpty())
        GTEST_SKIP() << "only as the child of InterruptedRestore";
    QFile documentFile(QString::fromLocal8Bit(qgetenv("TARVO_RESTORE_CHILD_DOC")));
    ASSERT_TRUE(documentFile.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(documentFile.readAll()).object();
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(databasePath.constData(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // The parent still has the same database open, so this connection waits up to ten seconds for
    // a lock instead of failing at once.
    sqlite3_busy_timeout(handle, 10000);
    // Called from the trigger below, it reports to the parent and then does not return, which
    // holds the insert and its transaction open. The flush is needed because output to a pipe is
    // buffered, and the parent would otherwise wait for a line that stays in this process.
    sqlite3_create_function(handle, "restore_test_pause", 0, SQLITE_UTF8, nullptr,
        [](sqlite3_context*, int, sqlite3_value**) {
            std::fputs("PAUSED\n", stdout);
            std::fflush(stdout);
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        },
        nullptr, nullptr);
    data::Sql sql(handle);
    // A TEMP trigger belongs to this connection alone, so the schema in the database file stays as
    // it is for the parent to compare. It runs after the insert, so at least one new row of the
    // table has been written when the pause begins.
    sql.exec(QStringLiteral("CREATE TEMP TRIGGER restore_test_pause AFTER INSERT ON main.%1 BEGIN SELECT restore_test_pause(); END")
                 .arg(QString::fromLocal8Bit(qgetenv("TARVO_RESTORE_CHILD_TABLE"))));
    sql.transaction([&] { backup::replaceTablesFromBackup(sql, document, backup::restoreOrder()); });
    // Reached when the restore runs to its end without the trigger firing, for instance because
    // the document has no row for the chosen table.
    FAIL() << "the restore was not stopped";
}

TEST_F(RestoreTest, RestoreKilledMidwayLeavesEveryTableAsItWas)
{
    seedEveryRestoreTable(device);
    const QByteArray text = device.build();
    // Closing a QTemporaryFile flushes it but does not delete it. The file lives as long as this
    // object, which has to outlast the children that read it.
    QTemporaryFile documentFile;
    ASSERT_TRUE(documentFile.open());
    documentFile.write(text);
    documentFile.close();
    emptyEveryRestoreTable(device);
    device.exec(QStringLiteral("INSERT INTO customers (id, name) VALUES (77, 'Yerel')"));
    const QMap<QString, QByteArray> digests = device.allDigests();
    const QString databasePath = device.context->database().databasePath();
    // Users, orders and promotions in the present order: the kill comes at the first table, past
    // the middle and at the last, when the others have already been replaced.
    for (const QString& table : { backup::restoreOrder().first(), backup::restoreOrder().at(20), backup::restoreOrder().last() }) {
        QProcess child;
        QProcessEnvironment environment = tarvo::test::childTestEnvironment();
        environment.insert(QStringLiteral("TARVO_RESTORE_CHILD_DB"), databasePath);
        environment.insert(QStringLiteral("TARVO_RESTORE_CHILD_DOC"), documentFile.fileName());
        environment.insert(QStringLiteral("TARVO_RESTORE_CHILD_TABLE"), table);
        child.setProcessEnvironment(environment);
        // Starts this same test program, with the filter narrowed to the child test.
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=InterruptedRestoreChild.*") });
        ASSERT_TRUE(child.waitForStarted(kWaitLimitMs));
        QByteArray output;
        // Polls in steps of 50 ms, because the word may arrive in pieces. A child that ended early
        // also stops the wait, so a failure shows at once and not at the time limit.
        ASSERT_TRUE(waitFor([&] {
            child.waitForReadyRead(50);
            output += child.readAllStandardOutput();
            return output.contains("PAUSED") || child.state() == QProcess::NotRunning;
        })) << table.toStdString();
        // The wait also ends when the child has stopped on its own, so the word itself is checked,
        // with the child's output as the message.
        ASSERT_TRUE(output.contains("PAUSED")) << output.constData();
        // A child already gone has no id, and kill(0) would end this test's whole process group.
        ASSERT_GT(child.processId(), 0) << output.constData();
        ::kill(pid_t(child.processId()), SIGKILL);
        // Waits until the process is really gone, as its locks on the database last that long.
        ASSERT_TRUE(child.waitForFinished(kWaitLimitMs));
        // The child was killed before it could commit, so SQLite has to discard what it wrote when
        // the parent next reads the file.
        EXPECT_EQ(device.allDigests(), digests) << table.toStdString();
        EXPECT_EQ(device.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    }
}

// A gzip stream of the text as zlib writes one, or as several members one after the other (as
// files joined by cat read).
QByteArray gzipped(const QByteArray& text, int members = 1)
{
    QByteArray out;
    // Rounded up, so that the pieces cover the whole text: 10 bytes in three members give pieces
    // of 4, 4 and 2.
    const qsizetype part = (text.size() + members - 1) / members;
    for (int m = 0; m < members; ++m) {
        const QByteArray piece = text.mid(m * part, part);
        z_stream stream {};
        // 15 is zlib's largest window; adding 16 asks for a gzip header and trailer in place of
        // zlib's own.
        EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // deflateBound gives the most the packed piece can take, so a single deflate call with
        // Z_FINISH can complete the stream.
        QByteArray packed(qsizetype(deflateBound(&stream, uLong(piece.size()))) + 64, Qt::Uninitialized);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        stream.avail_in = uInt(piece.size());
        stream.next_out = reinterpret_cast<Bytef*>(packed.data());
        stream.avail_out = uInt(packed.size());
        EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
        // Just the first total_out bytes were written; the rest of the buffer was left
        // uninitialised.
        out += packed.left(qsizetype(stream.total_out));
        deflateEnd(&stream);
    }
    return out;
}

// A register whose backup holds a row in every table and a long list of sale lines: the lines run to
// several megabytes, many times the window the file restore reads through.
class BackupFileRestoreTest : public RestoreTest {
protected:
    // The lines take the ids 100001 to 160000, clear of the 90001 that seedEveryRestoreTable gives
    // its own row. That row is kept, so a full restore counts kLines + 1 order items.
    static constexpr int kLines = 60000;
    QTemporaryDir folder;
    // The backup built while the tables were full. The tests write it, or a packed or damaged form
    // of it, to a file.
    QByteArray text;
    // Digests of the register once it has been emptied and given its one local row, which is the
    // state a failed restore must leave.
    QMap<QString, QByteArray> before;

    // The steps depend on their order: rows first, then ANALYZE and the backup while the tables
    // are full, then the emptying, and the digests last. Digests taken sooner would describe a
    // state that no restore here starts from.
    void SetUp() override
    {
        seedEveryRestoreTable(device);
        device.run([](data::Sql& sql) {
            sql.transaction([&] {
                data::Statement line = sql.prepare(QStringLiteral(
                    "INSERT INTO order_items (id, order_id, product_id, quantity, unit_price, variant_label) VALUES (?, ?, ?, ?, ?, ?)"));
                for (int i = 1; i <= kLines; ++i) {
                    // One prepared statement serves all the lines; SQLite refuses new values on a
                    // statement that has been stepped and not reset.
                    line.reset();
                    line.bindAll({ qint64(100000 + i), qint64(i / 3 + 1), qint64(i % 50 + 1), qint64(i % 4 + 1), 2.5 + i % 7,
                        i % 5 ? QVariant() : QVariant(QStringLiteral("Büyük \"boy\" %1").arg(i)) });
                    line.step();
                }
            });
        });
        // Statistics for the planner, which a restore leaves as they are.
        device.exec(QStringLiteral("ANALYZE"));
        text = device.build();
        // The tests rely on rows that straddle the edges of the reading window, so a text that has
        // become too short stops them here.
        ASSERT_GT(text.size(), 8 * backup::JsonStreamReader::kWindowBytes);
        // What the register holds before each restore: one local row that no backup brings.
        emptyEveryRestoreTable(device);
        device.exec(QStringLiteral("INSERT INTO customers (id, name) VALUES (77, 'Yerel')"));
        before = device.allDigests();
    }
    // WriteOnly cuts an existing file to nothing, so the cases can reuse one name. The QFile
    // closes at the end of the function, which puts the bytes on disk before the path is used.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Goes the same way as the program's own file restore; the progress callback may be left
    // empty.
    backup::RestoreResult restoreFile(const QString& path, backup::RestoreProgress progress = {})
    {
        return await(device.restore().restoreBackupFile(path, false, std::move(progress)));
    }
    // Brings back the state SetUp left, so that one case's rows cannot pass for the next one's.
    // The digests are compared because a difference here would make the following checks
    // meaningless.
    void putBack()
    {
        emptyEveryRestoreTable(device);
        device.exec(QStringLiteral("INSERT INTO customers (id, name) VALUES (77, 'Yerel')"));
        ASSERT_EQ(device.allDigests(), before);
    }
};

TEST_F(BackupFileRestoreTest, GzipAndPlainFilesRestoreTheRowsOfTheDocument)
{
    // The indexes and the planner's statistics, which a restore leaves as they are.
    const auto schema = [this] {
        // Reads indexes, triggers and tables from sqlite_master and the planner's figures from
        // sqlite_stat1. A restore that drops indexes for speed and forgets one, or runs ANALYZE
        // again, shows as a difference.
        return std::make_pair(device.rows(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name")),
            device.rows(QStringLiteral("SELECT tbl, idx, stat FROM sqlite_stat1 ORDER BY tbl, idx")));
    };
    const auto schemaBefore = schema();
    // If the long table had no statistics, comparing them before and after would say nothing about
    // it.
    ASSERT_GT(device.count(QStringLiteral("sqlite_stat1 WHERE tbl = 'order_items'")), 0);
    // The restore from the parsed document sets the standard: counts and digests of the file
    // restores below are measured against it.
    const backup::RestoreResult fromDocument = restore(parsedBackup(text));
    ASSERT_TRUE(fromDocument.ok) << fromDocument.message.value_or(QString()).toStdString();
    EXPECT_EQ(fromDocument.counts.value(QStringLiteral("order_items")), kLines + 1);
    EXPECT_EQ(schema(), schemaBefore);
    const QMap<QString, QByteArray> restored = device.allDigests();
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const QList<Case> cases {
        { "plain JSON", text },
        { "gzip", gzipped(text) },
        { "gzip in three members", gzipped(text, 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putBack();
        std::vector<double> progress;
        // Packed and plain bytes go under the same name, so the restore has to tell the format
        // from the content and not from the file's ending.
        const backup::RestoreResult result
            = restoreFile(write(QStringLiteral("backup.json"), c.bytes), [&progress](double step) { progress.push_back(step); });
        ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
        EXPECT_EQ(result.counts, fromDocument.counts);
        EXPECT_EQ(device.allDigests(), restored);
        EXPECT_EQ(schema(), schemaBefore);
        EXPECT_EQ(device.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // The bar moves on through the long list and ends full.
        ASSERT_FALSE(progress.empty());
        // Equal neighbours are allowed: the progress may stand still but must not go back.
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_EQ(progress.back(), 1.0);
        // Only a file longer than four windows is bound to bring several steps between start and
        // end. The packed form may be shorter than that, and then just the order and the final 1.0
        // are checked.
        if (c.bytes.size() > 4 * backup::JsonStreamReader::kWindowBytes) {
            EXPECT_GE(std::count_if(progress.begin(), progress.end(), [](double step) { return step > 0 && step < 1; }), 4);
        }
    }
}

TEST_F(BackupFileRestoreTest, DamageAnywhereLeavesEveryTableAsItWas)
{
    // A row of the sale lines far into the list, several windows in, that no longer reads.
    const QByteArray row = "{\"id\":" + QByteArray::number(100000 + kLines * 3 / 4) + ",";
    // kLines * 3 / 4 is 45000, so the row looked for is the one with id 145000.
    const qsizetype at = text.indexOf(row);
    // This also fails when the row was not found, as indexOf then answers -1. Past six windows, a
    // reader that works as it goes has already handled many rows when it meets the damage.
    ASSERT_GT(at, 6 * backup::JsonStreamReader::kWindowBytes);
    // The extra "id": turns the next key into its value, and the colon behind that key then has no
    // place in JSON. The insert works on a copy, so the fixture's text stays whole for the other
    // cases.
    const QByteArray damaged = QByteArray(text).insert(at + row.size(), "\"id\":");
    QByteArray flipped = gzipped(text);
    // Inverting all the bits makes sure the byte differs, whatever it was before.
    flipped[flipped.size() / 2] = char(~flipped[flipped.size() / 2]);
    const QByteArray packed = gzipped(text);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The damage lies in the middle of a row, at the end, in the packing or behind a complete
    // document. In the last two of these the reader may have taken in many good rows before it can
    // know.
    const QList<Case> cases {
        { "a damaged row", damaged },
        { "the same damage in a gzip file", gzipped(damaged) },
        { "cut short", text.left(text.size() - 2000) },
        { "a gzip file cut short", packed.left(packed.size() * 9 / 10) },
        { "a gzip file with a byte changed", flipped },
        { "something behind the document", text + "{}" },
        { "no JSON at all", QByteArray(200000, 'x') },
    };
    // Nothing is put back between the cases: each must leave the tables as it found them, and the
    // digests confirm it before the next one starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const backup::RestoreResult result = restoreFile(write(QStringLiteral("backup.json"), c.bytes));
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.counts.isEmpty());
        EXPECT_FALSE(result.message.value_or(QString()).trimmed().isEmpty());
        EXPECT_EQ(device.allDigests(), before);
    }
    // A file that does not exist is reported as a failed restore with a message of its own.
    const backup::RestoreResult missing = restoreFile(folder.filePath(QStringLiteral("yok.json")));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.value_or(QString()).startsWith(QStringLiteral("Yedek dosyası açılamadı")));
    EXPECT_EQ(device.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    EXPECT_EQ(device.allDigests(), before);
}

// A backup file read member by member still takes a table's list as the document would: the last of
// two lists of one name, and "accounting" over "accounting_transactions" wherever it stands.
TEST_F(RestoreTest, ABackupFileTakesTheListsTheDocumentWould)
{
    // Builds rows as text and not through QJsonObject, which could not hold the same key twice.
    const auto row = [](int id, const char* name) { return "{\"id\":" + QByteArray::number(id) + ",\"name\":\"" + name + "\"}"; };
    const auto entry = [](int id) {
        return "{\"id\":" + QByteArray::number(id)
            + ",\"title\":\"Kayıt\",\"type\":\"GELIR\",\"category\":\"Satış\",\"amount\":5,\"payment_method\":\"KASA\","
              "\"created_at\":\"2026-03-01T09:00:00.000\"}";
    };
    // Customers stands twice and the later list wins, so Son with id 2 stays. "accounting" wins
    // over "accounting_transactions" although it comes right at the end, so entry 9 stays and 8
    // goes. The second products list is empty and overrides the row before it.
    const QByteArray text = "{\"customers\":[" + row(1, "İlk") + "],\"products\":[" + row(5, "Çay") + "],\"accounting_transactions\":["
        + entry(8) + "],\"customers\":[" + row(2, "Son") + "],\"accounting\":[" + entry(9) + "],\"products\":[]}";
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("backup.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    // Gives the register rows of its own, so that the empty products list has something to remove.
    device.seedShop();
    const backup::RestoreResult result = await(device.restore().restoreBackupFile(file.fileName(), false));
    ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
    // Products is counted as 0 and not left out: the list that counts was there, without rows.
    EXPECT_EQ(result.counts, (QHash<QString, int> { { QStringLiteral("customers"), 1 }, { QStringLiteral("accounting_transactions"), 1 },
                                 { QStringLiteral("products"), 0 } }));
    EXPECT_EQ(device.rows(QStringLiteral("SELECT id, name FROM customers")),
        (QList<QVariantMap> { { { QStringLiteral("id"), 2 }, { QStringLiteral("name"), QStringLiteral("Son") } } }));
    EXPECT_EQ(device.rows(QStringLiteral("SELECT id FROM accounting_transactions")), (QList<QVariantMap> { { { QStringLiteral("id"), 9 } } }));
    EXPECT_EQ(device.count(QStringLiteral("products")), 0);
}

// A long list goes in many rows to a statement; a group holding a key met before, and the rows of
// another column set, go in row by row. The journal's rows also fire the triggers that keep its
// totals. Either way the journal and its totals end as the rows written one at a time with INSERT OR
// REPLACE leave them.
TEST_F(RestoreTest, JournalRowsEndAsRowsReplacedOneByOneLeaveThem)
{
    device.seedShop();
    QJsonArray entries;
    for (int i = 1; i <= 300; ++i) {
        // Row 130 repeats a key of its own group, row 240 one of an earlier group.
        const int id = i == 130 ? 129 : i == 240 ? 40 : i;
        // All amounts are multiples of 0.125, which a double holds exactly, so the totals come out
        // the same in whatever order they are added up. Types, payment methods and branches
        // alternate at different steps, which spreads the rows over many totals.
        QJsonObject entry { { QStringLiteral("id"), id }, { QStringLiteral("title"), QStringLiteral("Fiş \"%1\"").arg(i) },
            { QStringLiteral("type"), i % 7 ? QStringLiteral("GELIR") : QStringLiteral("GIDER") },
            { QStringLiteral("category"), QStringLiteral("Satış") }, { QStringLiteral("amount"), i % 3 ? 12.5 + i : 0.125 * i },
            { QStringLiteral("payment_method"), i % 2 ? QStringLiteral("KASA") : QStringLiteral("BANKA") },
            { QStringLiteral("created_at"), QStringLiteral("2026-03-01T09:%1:00.000").arg(i % 60, 2, 10, QLatin1Char('0')) } };
        // Rows 200 to 205 carry no branch_id and so form the other column set, in the middle of
        // the long list.
        if (i < 200 || i > 205)
            entry.insert(QStringLiteral("branch_id"), i % 3 + 1);
        entries.append(entry);
    }
    // Fixed sort orders make the two results comparable, whatever order the rows were written in.
    const auto journal = [](data::Sql& sql) {
        return std::make_pair(sql.query(QStringLiteral("SELECT * FROM accounting_transactions ORDER BY id")),
            sql.query(QStringLiteral("SELECT * FROM accounting_journal_totals ORDER BY branch_key, payment_method, type")));
    };
    // What the rows written one at a time leave, undone again.
    struct Undo { };
    std::pair<QList<QVariantMap>, QList<QVariantMap>> expected;
    // The rows are written, read into expected and then taken back by throwing out of the
    // transaction, so the restore below starts from the seeded journal. The exception is caught
    // inside the callback and does not leave device.run.
    device.run([&](data::Sql& sql) {
        try {
            sql.transaction([&] {
                sql.execute(QStringLiteral("DELETE FROM accounting_transactions"));
                for (const QJsonValue& value : std::as_const(entries)) {
                    const QJsonObject entry = value.toObject();
                    QStringList names;
                    QVariantList values;
                    for (auto it = entry.constBegin(); it != entry.constEnd(); ++it) {
                        names.append(it.key());
                        values.append(it.value().toVariant());
                    }
                    // The later of two rows with one id replaces the earlier, which is the outcome
                    // the faster grouped inserts have to match.
                    sql.execute(QStringLiteral("INSERT OR REPLACE INTO accounting_transactions (%1) VALUES (%2)")
                                    .arg(names.join(QLatin1Char(',')), QStringList(names.size(), QStringLiteral("?")).join(QLatin1Char(','))),
                        values);
                }
                // Read before the throw, as the rows are gone once the transaction has been rolled
                // back.
                expected = journal(sql);
                throw Undo {};
            });
        } catch (const Undo&) {
        }
    });
    // 300 rows with two repeated keys leave 298, which confirms that the list really contains the
    // clashes the test is about.
    ASSERT_EQ(expected.first.size(), 298);

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("backup.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject { { QStringLiteral("accounting_transactions"), entries } }).toJson(QJsonDocument::Compact));
    file.close();
    const backup::RestoreResult result = await(device.restore().restoreBackupFile(file.fileName(), false));
    ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
    // The count is of rows taken from the backup, so the two that were replaced are included.
    EXPECT_EQ(result.counts.value(QStringLiteral("accounting_transactions")), 300);
    std::pair<QList<QVariantMap>, QList<QVariantMap>> restored;
    device.run([&](data::Sql& sql) { restored = journal(sql); });
    EXPECT_EQ(restored.first, expected.first);
    // The totals are compared separately, because correct rows could still leave wrong sums if a
    // trigger missed a replaced row.
    EXPECT_EQ(restored.second, expected.second);
}

TEST(CloudBackupAcceptance, NewerThanWhatTheRegisterHolds)
{
    const QDateTime ten(QDate(2026, 3, 5), QTime(10, 0));
    // The flag chooses between products, which counts as core data, and current accounts, which do
    // not. An empty text leaves the date out.
    const auto document = [](const QString& date, bool core) {
        QJsonObject d;
        if (!date.isEmpty())
            d.insert(QStringLiteral("backup_date"), date);
        d.insert(core ? QStringLiteral("products") : QStringLiteral("cari_accounts"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 } } });
        return d;
    };
    // A register with nothing but current accounts is treated as holding no data of its own,
    // although its counts are not zero.
    const QHash<QString, qint64> empty { { QStringLiteral("cari_accounts"), 4 } };
    const QHash<QString, qint64> filled { { QStringLiteral("orders"), 1 } };
    struct Case {
        QJsonObject document;
        std::optional<QDateTime> applied;
        QHash<QString, qint64> counts;
        std::optional<QDateTime> latestLocal;
        bool accepted;
        const char* what;
    };
    // A date and core data are needed in every case. An empty register then takes even a backup
    // from 2020. A filled one wants a date later than the last applied backup, so the same second
    // is refused and one second later accepted; with none applied, the latest local file is the
    // measure, and without that file the backup is taken.
    const QList<Case> cases {
        { document({}, true), std::nullopt, {}, std::nullopt, false, "no date" },
        { document(QStringLiteral("2026-03-05T11:00:00"), false), std::nullopt, {}, std::nullopt, false, "no core data" },
        { document(QStringLiteral("2020-01-01T00:00:00"), true), std::nullopt, empty, ten, true, "only current accounts locally" },
        { document(QStringLiteral("2026-03-05T10:00:00.000"), true), ten, filled, std::nullopt, false, "same as applied" },
        { document(QStringLiteral("2026-03-05T10:00:01"), true), ten, filled, std::nullopt, true, "a second later" },
        { document(QStringLiteral("2026-03-05T09:00:00"), true), std::nullopt, filled, ten, false, "older than the local file" },
        { document(QStringLiteral("2026-03-05T09:00:00"), true), std::nullopt, filled, std::nullopt, true, "no local file" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(backup::isCloudBackupAcceptable(c.document, c.applied, c.counts, c.latestLocal), c.accepted) << c.what;
}

TEST(LocalQrMenuTables, CarriedIntoADocumentWithoutThem)
{
    const QString local = QStringLiteral("[{\"id\":\"m1\"}]");
    // The value holds a list without entries and spaces around it, which counts as blank, so the
    // local tables are written into the row that is already there.
    QJsonObject withBlank { { QStringLiteral("app_settings"),
        QJsonArray { QJsonObject { { QStringLiteral("key"), QStringLiteral("qr_menu_tables") }, { QStringLiteral("value"), QStringLiteral(" [] ") } } } } };
    backup::keepLocalQrMenuTables(withBlank, local);
    EXPECT_EQ(withBlank.value(QStringLiteral("app_settings")).toArray().at(0).toObject().value(QStringLiteral("value")).toString(), local);
    // With no such row in the list, one is added, which takes the size from 0 to 1.
    QJsonObject without { { QStringLiteral("app_settings"), QJsonArray {} } };
    backup::keepLocalQrMenuTables(without, local);
    EXPECT_EQ(without.value(QStringLiteral("app_settings")).toArray().size(), 1);
    // A blank local value has nothing worth carrying, so the document stays as it is and its row
    // is not overwritten with a blank.
    QJsonObject untouched = without;
    backup::keepLocalQrMenuTables(untouched, QStringLiteral("[]"));
    EXPECT_EQ(untouched, without);
}

TEST_F(RestoreTest, PairingImportKeepsWhatItDoesNotBringAndTakesOnlyHashedUsers)
{
    device.seedShop();
    device.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('active_branch_id', '1')"));
    const QString kasiyerPassword = device.scalar(QStringLiteral("SELECT password FROM users WHERE username = 'kasiyer'")).toString();
    // Mixes what the import must take with what it must leave: an empty list, a branch setting
    // that belongs to this register, a number as a setting's value, a company row without a name,
    // and users whose passwords are plain, hashed or attached to no user name.
    const QJsonObject document {
        { QStringLiteral("products"), QJsonArray {} },
        { QStringLiteral("product_categories"), QJsonArray { QJsonObject { { QStringLiteral("id"), 50 }, { QStringLiteral("slug"), QStringLiteral("icecek") }, { QStringLiteral("name"), QStringLiteral("İçecek") } } } },
        { QStringLiteral("app_settings"), QJsonArray { QJsonObject { { QStringLiteral("key"), QStringLiteral("active_branch_id") }, { QStringLiteral("value"), QStringLiteral("9") } },
                                              QJsonObject { { QStringLiteral("key"), QStringLiteral("receipt_footer") }, { QStringLiteral("value"), 42 } } } },
        { QStringLiteral("company_info"), QJsonArray { QJsonObject { { QStringLiteral("tax_no"), QStringLiteral("123") } } } },
        { QStringLiteral("users"), QJsonArray {
                                       QJsonObject { { QStringLiteral("username"), QStringLiteral("yeni") }, { QStringLiteral("password"), QStringLiteral("acik-parola") } },
                                       QJsonObject { { QStringLiteral("username"), QStringLiteral(" kasiyer ") }, { QStringLiteral("password"), QStringLiteral("duz") },
                                           { QStringLiteral("full_name"), QStringLiteral("Kasa 1") } },
                                       QJsonObject { { QStringLiteral("id"), 40 }, { QStringLiteral("username"), QStringLiteral("garson") },
                                           { QStringLiteral("password_hash"), QStringLiteral("$2a$10$0123456789012345678901") } },
                                       // No user name at all: no user, not one called "null".
                                       QJsonObject { { QStringLiteral("id"), 41 }, { QStringLiteral("password_hash"), QStringLiteral("$2a$10$0123456789012345678901") } } } },
    };
    const cloud::PairingImportResult result = await(device.restore().applyPairingBackup(document));
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    // The three seeded products stay, although the document lists the table without rows. A
    // restore would have emptied it.
    EXPECT_EQ(device.count(QStringLiteral("products")), 3);
    // A table that does bring rows is replaced as a whole, so the one category from the document
    // is all that is left.
    EXPECT_EQ(device.count(QStringLiteral("product_categories")), 1);
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'active_branch_id'")).toString(), QStringLiteral("1"));
    // The number 42 from the document is stored as text, like other setting values.
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'receipt_footer'")).toString(), QStringLiteral("42"));
    // The company row in the document gives just a tax number; the local name is kept instead of
    // being blanked.
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT my_company_name FROM company_info")).toString(), QStringLiteral("İşletme"));
    // A new user whose password is not a hash is left out, since there would be no valid password
    // to store.
    EXPECT_EQ(device.count(QStringLiteral("users WHERE username = 'yeni'")), 0);
    // The name matches once its spaces are trimmed. The plain password is ignored and the local
    // hash stays, while the full name is still taken over.
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT password FROM users WHERE username = 'kasiyer'")).toString(), kasiyerPassword);
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT full_name FROM users WHERE username = 'kasiyer'")).toString(), QStringLiteral("Kasa 1"));
    // A hash under password_hash is accepted in place of password, and the user keeps the id the
    // document gives.
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT id FROM users WHERE username = 'garson'")).toLongLong(), 40);
    EXPECT_EQ(device.count(QStringLiteral("users WHERE id = 41 OR username = 'null'")), 0);
}

// The cloud restore against a backup the fake cloud hands out, with and without a staff session.
class CloudRestoreTest : public ::testing::Test {
protected:
    // Declared before the device because members are initialised in this order and the device
    // needs the server's address.
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    BackupDevice device { server.baseUrl(), QStringLiteral("anon-key") };

    // Wraps the document in the envelope of success and data that the restore expects from the
    // cloud. It answers every request from then on, until the next call.
    void serve(const QJsonObject& document)
    {
        server.answerAlways({ 200, QJsonDocument(QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("data"), document } })
                                        .toJson(QJsonDocument::Compact) });
    }
    QJsonObject cloudDocument()
    {
        return QJsonObject { { QStringLiteral("backup_date"), QStringLiteral("2026-03-05T12:00:00.000") },
            { QStringLiteral("products"), QJsonArray { productRow(11, QStringLiteral("Bulut ürünü")) } } };
    }
    // Adds a user of the given role and opens a session with the row as the database holds it. The
    // role is part of the user name, so a cashier and an administrator can both be added in one
    // test.
    void signIn(const QString& role)
    {
        const qint64 id = device.run([role](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, role, permissions, is_active, created_at) "
                                             "VALUES ('Ad', ?, 'x', ?, '{}', 1, '2026-01-01')"),
                { QStringLiteral("u-") + role, role });
        });
        const QVariantMap user = device.rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value(0);
        await(device.context->staffSession().startStaffSession(user));
    }
};

TEST_F(CloudRestoreTest, ReplacingLocalDataTakesAVerifiedAdministratorUnlessNothingIsLostOrThePhoneIsPaired)
{
    serve(cloudDocument());
    // Nothing local to lose: no session needed.
    backup::BackupSyncResult result = await(device.restore().restoreFromCloud(true, false));
    ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(result.backupDate, QStringLiteral("2026-03-05T12:00:00.000"));
    // The date is remembered for the newer-than check of later restores that are not forced.
    EXPECT_EQ(device.pref(backup::kLastAppliedCloudBackupDateKey), QStringLiteral("2026-03-05T12:00:00.000"));
    // Just the table that was replaced is reported as changed, so the rest of the program need not
    // reload the others.
    EXPECT_EQ(device.context->dataFlowStatus().changedTables(), QSet<QString> { QStringLiteral("products") });

    // Local data now: without a session, or with a cashier's, it is refused and nothing changes.
    QJsonObject newer = cloudDocument();
    // The date stays the same as that of the backup just applied. The restore is forced, so its
    // age does not matter and the refusals below come from the missing administrator alone.
    newer.insert(QStringLiteral("products"), QJsonArray { productRow(12, QStringLiteral("Yeni")) });
    serve(newer);
    // The empty role stands for no session at all. The cashier's session from the second round is
    // followed by the administrator's below.
    for (const QString& role : { QString(), QStringLiteral("USER") }) {
        if (!role.isEmpty())
            signIn(role);
        result = await(device.restore().restoreFromCloud(true, false));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, backup::kAdminRequiredMessage);
        EXPECT_EQ(device.count(QStringLiteral("products WHERE id = 11")), 1);
    }
    signIn(QStringLiteral("ADMIN"));
    result = await(device.restore().restoreFromCloud(true, false));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(device.count(QStringLiteral("products WHERE id = 12")), 1);
}

TEST_F(CloudRestoreTest, PairedPhoneRestoresWithoutSessionAndTheNewerRuleHolds)
{
    device.exec(QStringLiteral("INSERT INTO products (id, name) VALUES (1, 'Yerel')"));
    // Being paired in the mobile role is what takes the place of an administrator's session here;
    // nobody signs in during this test.
    device.pair(QStringLiteral("biz-1"), cloud::kMobileRole);
    device.exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_tables', '[{\"id\":\"t1\"}]')"));
    {
        // The block ends the life of the prefs object before the restore reads the stored date.
        auto prefs = device.prefs();
        prefs->writeText(QString::fromLatin1(backup::kLastAppliedCloudBackupDateKey), QStringLiteral("2026-03-05T12:00:00.000"));
    }
    serve(cloudDocument());
    // Not forced, so the date counts. The served backup has the very date that was applied last
    // and is refused.
    backup::BackupSyncResult result = await(device.restore().restoreFromCloud(false, false));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, backup::kCloudBackupOlderMessage);
    QJsonObject newer = cloudDocument();
    // One second newer is enough.
    newer.insert(QStringLiteral("backup_date"), QStringLiteral("2026-03-05T12:00:01.000"));
    serve(newer);
    result = await(device.restore().restoreFromCloud(false, false));
    ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
    // The local product is gone and the one from the backup is there, so the table was replaced
    // and not merged.
    EXPECT_EQ(device.count(QStringLiteral("products")), 1);
    EXPECT_EQ(device.count(QStringLiteral("products WHERE id = 11")), 1);
    // The backup does not bring this setting, so the local tables of the menu are carried through
    // the restore.
    EXPECT_EQ(device.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'qr_menu_tables'")).toString(),
        QStringLiteral("[{\"id\":\"t1\"}]"));

    // A forced restore still needs core data in the backup.
    serve(QJsonObject { { QStringLiteral("backup_date"), QStringLiteral("2026-03-06T00:00:00") }, { QStringLiteral("cari_accounts"), QJsonArray {} } });
    // Forcing skips the comparison of dates but not the check of the content: a document with
    // nothing but an empty list of current accounts would wipe data and bring none.
    result = await(device.restore().restoreFromCloud(true, false));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, backup::kCloudBackupNoCoreDataMessage);
}

// A backup whose users were planted: the restoring administrator's own account (the same username
// under another id, and another user at its id) with a hash of the sender's and two-factor off, an
// extra administrator with a chosen hash and two-factor on but no secret, and two staff members.
class PlantedUsersRestoreTest : public ::testing::Test {
protected:
    // The local hashes and the planted one all differ, so the password of a row shows which side
    // it came from.
    static constexpr const char* kLocalAdminHash = "$2b$10$yereLyoneticiHASHyerelyoneticiHASHyerelyone";
    static constexpr const char* kLocalAdminSecret = "enc:v1:yerel-anahtar";
    static constexpr const char* kLocalCashierHash = "$2b$10$yerelKASIYERhashyerelKASIYERhashyerelKASIYE";
    static constexpr const char* kPlantedHash = "$2b$10$gonderenSECTIgonderenSECTIgonderenSECTIgond";

    // Shared by the cases of a test, while each case makes a device of its own.
    FakeEdgeServer server { testServerCertificate(), testServerKey() };

    // The name serves as full name and user name alike. A second-factor flag of 1 comes without a
    // secret, as in the backups the program builds.
    static QJsonObject user(qint64 id, const char* name, const char* role, const char* hash, int totp)
    {
        return QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("full_name"), QString::fromLatin1(name) },
            { QStringLiteral("username"), QString::fromLatin1(name) }, { QStringLiteral("password"), QString::fromLatin1(hash) },
            { QStringLiteral("role"), QString::fromLatin1(role) }, { QStringLiteral("permissions"), QStringLiteral("{}") },
            { QStringLiteral("is_active"), 1 }, { QStringLiteral("created_at"), QStringLiteral("2026-01-01") },
            { QStringLiteral("totp_enabled"), totp } };
    }
    // Five users set against the two that establish creates: admin meets its name under id 77 and
    // its id under the name eski, kasiyer matches in both, and patron and garson are new.
    static QJsonObject plantedBackup()
    {
        return QJsonObject { { QStringLiteral("backup_date"), QStringLiteral("2026-03-05T12:00:00.000") },
            { QStringLiteral("products"), QJsonArray { productRow(11, QStringLiteral("Bulut ürünü")) } },
            { QStringLiteral("users"), QJsonArray {
                user(77, "admin", "ADMIN", kPlantedHash, 0),
                user(1, "eski", "USER", kPlantedHash, 0),
                user(50, "patron", "ADMIN", kPlantedHash, 1),
                user(5, "kasiyer", "USER", kPlantedHash, 0),
                user(8, "garson", "USER", kPlantedHash, 0),
            } } };
    }
    // A register in use: its administrator enrolled, and a cashier.
    static void establish(BackupDevice& device)
    {
        // Whatever users the new device came with are removed, so that the ids and names below are
        // the whole table.
        device.exec(QStringLiteral("DELETE FROM users"));
        device.exec(QStringLiteral("INSERT INTO users (id, full_name, username, password, role, permissions, is_active, created_at, "
                                   "totp_enabled, totp_secret) VALUES (1, 'Yönetici', 'admin', ?, 'ADMIN', '{}', 1, '2026-01-01', 1, ?)"),
            { QString::fromLatin1(kLocalAdminHash), QString::fromLatin1(kLocalAdminSecret) });
        device.exec(QStringLiteral("INSERT INTO users (id, full_name, username, password, role, permissions, is_active, created_at) "
                                   "VALUES (5, 'Kasiyer', 'kasiyer', ?, 'USER', '{}', 1, '2026-01-01')"),
            { QString::fromLatin1(kLocalCashierHash) });
    }
    // A new register: nobody but the first administrator, its first password never changed.
    static void startAsNew(BackupDevice& device)
    {
        // What tells this register from one in use is must_change_password: it has one
        // administrator whose first password was not changed yet.
        device.exec(QStringLiteral("DELETE FROM users"));
        device.exec(QStringLiteral("INSERT INTO users (id, full_name, username, password, must_change_password, role, permissions, "
                                   "is_active, created_at) VALUES (1, 'Sistem Yöneticisi', 'admin', ?, 1, 'ADMIN', '{}', 1, '2026-01-01')"),
            { QString::fromLatin1(kLocalAdminHash) });
    }
    // The row is read back from the database, so the session gets the same fields that a stored
    // user has. An unknown id would give an empty row, which the check at the end reports.
    static void signIn(BackupDevice& device, qint64 id)
    {
        const QVariantMap row = device.rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value(0);
        await(device.context->staffSession().startStaffSession(row));
        ASSERT_TRUE(device.context->staffSession().isActive());
    }
    // username → password hash, role, two-factor flag and secret.
    static std::map<std::string, std::vector<std::string>> usersOf(BackupDevice& device)
    {
        // Each list holds id, password, role, second-factor flag and secret, in the order that Row
        // uses below. A secret that is null reads as an empty text.
        std::map<std::string, std::vector<std::string>> users;
        for (const QVariantMap& row : device.rows(QStringLiteral("SELECT * FROM users")))
            users[row.value(QStringLiteral("username")).toString().toStdString()]
                = { row.value(QStringLiteral("id")).toString().toStdString(), row.value(QStringLiteral("password")).toString().toStdString(),
                      row.value(QStringLiteral("role")).toString().toStdString(),
                      row.value(QStringLiteral("totp_enabled")).toString().toStdString(),
                      row.value(QStringLiteral("totp_secret")).toString().toStdString() };
        return users;
    }
};

TEST_F(PlantedUsersRestoreTest, EachRestoreBringsOnlyTheUsersItsRestorerMayAndKeepsTheRestorersOwnAccount)
{
    using Row = std::vector<std::string>;
    // The rows are named after where their content comes from. One user can end up as the local or
    // as the planted version, and a whole row is compared, so a mixture of the two fails.
    const std::string planted = kPlantedHash;
    const Row localAdmin { "1", kLocalAdminHash, "ADMIN", "1", kLocalAdminSecret };
    const Row plantedAdmin { "50", planted, "ADMIN", "1", "" };
    const Row garson { "8", planted, "USER", "0", "" };
    const Row plantedCashier { "5", planted, "USER", "0", "" };
    const Row plantedOwn { "77", planted, "ADMIN", "0", "" };
    const Row plantedAtOwnId { "1", planted, "USER", "0", "" };
    struct Case {
        const char* what;
        bool established;
        bool phone;
        std::optional<qint64> signedIn;
        bool usersOnly;
        std::map<std::string, Row> expected;
    };
    // A signed-in restorer keeps their own account, and a planted user at the restorer's id is
    // dropped. Without an administrator, local administrators stay and new ones such as patron are
    // left out, while other staff come in. A paired phone with nobody signed in and a new register
    // take the five users as they are, even in place of their own administrator.
    const QList<Case> cases {
        { "the administrator restores the whole backup", true, false, 1, false,
            { { "admin", localAdmin }, { "patron", plantedAdmin },
                { "kasiyer", plantedCashier }, { "garson", garson } } },
        { "the administrator restores the users alone", true, false, 1, true,
            { { "admin", localAdmin }, { "patron", plantedAdmin },
                { "kasiyer", plantedCashier }, { "garson", garson } } },
        { "a cashier is signed in on a paired phone", true, true, 5, true,
            { { "admin", localAdmin },
                { "kasiyer", Row { "5", kLocalCashierHash, "USER", "0", "" } },
                { "garson", garson } } },
        { "nobody is signed in on a register in use", true, false, std::nullopt, true,
            { { "admin", localAdmin }, { "kasiyer", plantedCashier }, { "garson", garson } } },
        { "a paired phone takes its main register's staff", true, true, std::nullopt, true,
            { { "admin", plantedOwn },
                { "eski", plantedAtOwnId },
                { "patron", plantedAdmin }, { "kasiyer", plantedCashier }, { "garson", garson } } },
        { "a new register's first start takes the shop's users", false, false, std::nullopt, false,
            { { "admin", plantedOwn },
                { "eski", plantedAtOwnId },
                { "patron", plantedAdmin }, { "kasiyer", plantedCashier }, { "garson", garson } } },
    };
    server.answerAlways({ 200, QJsonDocument(QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("data"), plantedBackup() } })
                                    .toJson(QJsonDocument::Compact) });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new device for each case, as users, pairing and session would otherwise carry over.
        BackupDevice device { server.baseUrl(), QStringLiteral("anon-key") };
        if (c.established)
            establish(device);
        else
            startAsNew(device);
        if (c.phone)
            device.pair(QStringLiteral("biz-1"), cloud::kMobileRole);
        if (c.signedIn)
            signIn(device, *c.signedIn);
        // Forced, so the backup's date plays no part and the outcome depends on who restores.
        const backup::BackupSyncResult result = await(device.restore().restoreFromCloud(true, c.usersOnly));
        ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
        EXPECT_EQ(usersOf(device), c.expected);
        // A restored administrator whose second factor was on must enrol again before signing in.
        if (c.expected.count("patron")) {
            // 50 is the id of patron, whose flag is on while the backup brings no secret. The
            // state is Unreadable and not switched off, so the missing secret does not turn into a
            // sign-in by password alone.
            EXPECT_EQ(await(device.context->totpEnrolment().enrolmentState(50)), auth::TotpEnrolmentState::Unreadable);
        }
    }
}

TEST_F(PlantedUsersRestoreTest, TheTextRestoreFollowsTheSameRulesAndAFailureKeepsEveryUser)
{
    BackupDevice device;
    establish(device);
    const QByteArray text = QJsonDocument(plantedBackup()).toJson(QJsonDocument::Compact);
    const auto before = usersOf(device);
    // A cashier on a register that is not paired, given directly: the rules follow from this value
    // and not from a session on the device.
    const backup::RestoringStaff cashierSignedIn { .sessionUserId = 5, .administrator = false, .pairedPhone = false };
    device.run([&](data::Sql& sql) {
        sql.transaction([&] { backup::replaceTablesFromBackupText(sql, text, { QStringLiteral("users") }, cashierSignedIn); });
    });
    const auto after = usersOf(device);
    // The administrator stays because a cashier may not replace one, and the cashier's own row
    // because it belongs to the restorer.
    EXPECT_EQ(after.at("admin"), before.at("admin"));
    EXPECT_EQ(after.at("kasiyer"), before.at("kasiyer"));
    EXPECT_EQ(after.count("patron"), 0u);
    EXPECT_EQ(after.count("garson"), 1u);

    // A later table that cannot be written takes the users pass back with it.
    QJsonObject broken = plantedBackup();
    // A list cannot be stored in a column, so the customers pass fails with a RestoreError.
    broken.insert(QStringLiteral("customers"), QJsonArray { QJsonObject { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QJsonArray { 1 } } } });
    // Users is written before customers, so its rows have already changed when the failure comes.
    // As the administrator restores this time, patron would have come in.
    EXPECT_THROW(device.run([&](data::Sql& sql) {
        sql.transaction([&] {
            backup::replaceTablesFromBackup(sql, broken, { QStringLiteral("users"), QStringLiteral("customers") },
                backup::RestoringStaff { .sessionUserId = 1, .administrator = true, .pairedPhone = false });
        });
    }),
        backup::RestoreError);
    // Compared with the state after the first restore, which is what the failed one started from.
    EXPECT_EQ(usersOf(device), after);
}

TEST_F(PlantedUsersRestoreTest, ThePairingImportKeepsTheSignedInUserAndAdministratorsFromACashier)
{
    BackupDevice device;
    establish(device);
    device.pair(QStringLiteral("biz-1"), cloud::kMobileRole);
    // The cashier's session is what limits the import; the pairing alone would not hold back the
    // planted administrators in a cloud restore.
    signIn(device, 5);
    const cloud::PairingImportResult imported = await(device.restore().applyPairingBackup(plantedBackup()));
    ASSERT_TRUE(imported.ok) << imported.message.toStdString();
    const auto users = usersOf(device);
    // All five fields are compared, so neither the password nor the second factor of the local
    // administrator may have changed.
    EXPECT_EQ(users.at("admin"), (std::vector<std::string> { "1", kLocalAdminHash, "ADMIN", "1", kLocalAdminSecret }));
    // Index 1 is the password in the lists that usersOf returns. The cashier keeps the local hash,
    // while garson, who is new and no administrator, arrives with the one from the backup.
    EXPECT_EQ(users.at("kasiyer").at(1), kLocalCashierHash);
    EXPECT_EQ(users.count("patron"), 0u);
    EXPECT_EQ(users.at("garson").at(1), kPlantedHash);
}

} // namespace
} // namespace tarvo::test
