/*
 * Checks how hardware settings travel between the HardwareSettings struct, the map form of a row
 * and a SQLite table. The first two tests stay in memory and cover the map conversions: defaults,
 * trimming and lenient reading. The other three open a database in a temporary folder, save and
 * load through it, and query the file separately to see what was stored. The two ways of reading
 * treat odd values differently: hardwareSettingsFromMap converts or replaces a single value, while
 * loadHardwareSettings gives up the whole row for the defaults when a column holds the wrong
 * storage class.
 */
#include "devices/hardware_settings.h"
#include "devices/hardware_settings_store.h"

#include "data/database_service.h"
#include "support/await.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

using namespace tarvo;
using devices::HardwareSettings;
using devices::PaymentTerminalBrand;

namespace {

// A row as a fresh database holds it, with one column replaced.
QVariantMap defaultRowWith(const QString& column, const QVariant& value)
{
    // Starting from a complete default row means that only the named column can make the result
    // differ from the defaults.
    QVariantMap row = devices::hardwareSettingsToMap(HardwareSettings());
    // An invalid QVariant stands for an absent column, so the key is removed and not stored empty.
    // A null value is something else: QVariant::fromValue(nullptr) is valid and is inserted.
    if (value.isValid())
        row.insert(column, value);
    else
        row.remove(column);
    return row;
}

} // namespace

// The literals pin the stored form of the defaults, so a changed default or a renamed column fails
// here even if the two conversions still agree with each other.
TEST(HardwareSettings, DefaultRowAndRoundTrip)
{
    const QVariantMap row = devices::hardwareSettingsToMap(HardwareSettings());
    EXPECT_EQ(row.value("id"), 1);
    EXPECT_EQ(row.value("paper_width_mm"), 80);
    // Both checks are needed: value() on a missing key gives an invalid QVariant, which is null as
    // well, so isNull() alone would pass without the column.
    EXPECT_TRUE(row.contains("printer_name"));
    EXPECT_TRUE(row.value("printer_name").isNull());
    EXPECT_EQ(row.value("pos_host"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(row.value("pos_port"), 9100);
    EXPECT_EQ(row.value("pos_terminal_id"), QStringLiteral("TERM01"));
    EXPECT_EQ(row.value("simulation_mode"), 1);
    EXPECT_EQ(row.value("pos_timeout_seconds"), 60);
    EXPECT_EQ(row.value("terminal_brand"), QStringLiteral("generic"));
    // The media list lives in one text column as a JSON array, so an empty list is the text "[]"
    // and not null.
    EXPECT_EQ(row.value("ad_media_paths"), QStringLiteral("[]"));
    EXPECT_EQ(row.value("ads_enabled"), 0);
    EXPECT_EQ(row.value("printer_enabled"), 1);
    EXPECT_EQ(row.value("okc_enabled"), 1);
    // Catches a column that is added to the map or to the column list but not to both.
    EXPECT_EQ(QStringList(row.keys()).size(), devices::hardwareSettingsColumns().size());

    // The values set below all differ from the defaults, so a field forgotten by either conversion
    // would come back as its default and fail the comparison at the end.
    HardwareSettings custom;
    custom.paperWidthMm = 58;
    // The blanks around the printer name must survive the round trip, unlike those around the host
    // and the terminal id. They are ignored later, when a printer is chosen by name.
    custom.printerName = QStringLiteral(" Mutfak Yazıcısı ");
    custom.posHost = QStringLiteral("  192.168.1.20 ");
    custom.posPort = 20007;
    custom.terminalId = QStringLiteral(" T-9 ");
    custom.simulationMode = false;
    custom.timeoutSeconds = 120;
    custom.terminalBrand = PaymentTerminalBrand::ingenico;
    // A comma-joined or hand-quoted list could break on the inner quotes; the path has to come
    // back unchanged from the JSON text, with its quotes, slash and Turkish letters.
    custom.adMediaPaths = { QStringLiteral("reklam/açılış \"1\".mp4"), QStringLiteral("b.png") };
    custom.adsEnabled = true;
    custom.printerEnabled = false;
    custom.okcEnabled = false;
    HardwareSettings expected = custom;
    expected.posHost = QStringLiteral("192.168.1.20"); // host and terminal id are saved trimmed
    expected.terminalId = QStringLiteral("T-9");
    EXPECT_EQ(devices::hardwareSettingsFromMap(devices::hardwareSettingsToMap(custom)), expected);
}

// Each case changes one column of the default row and checks the field fed by it. Unusable numbers
// and brands fall back to the default, but a flag does not: 2 in simulation_mode reads as off
// although the default is on. A missing flag does take its default, which is on for simulation and
// off for adverts.
TEST(HardwareSettings, RowsReadLeniently)
{
    struct Case {
        const char* name;
        const char* column;
        QVariant stored; // invalid: the column is missing
        // A predicate instead of an expected struct lets a case state just the field it is about.
        std::function<bool(const HardwareSettings&)> holds;
    };
    // Paper widths are not rounded to the nearest supported one: 57 is one away from 58 and still
    // reads as 80. Port 9100.9 loses its fraction, and the text "8080" is converted. Brand names
    // match by exact case, so "ODEAL" becomes generic. Media must be a JSON array, whose numbers
    // turn into text: [1,2] gives "1" and "2", while an object or plain text gives an empty list.
    const Case cases[] = {
        { "paper 58", "paper_width_mm", 58, [](auto& s) { return s.paperWidthMm == 58; } },
        { "paper 57", "paper_width_mm", 57, [](auto& s) { return s.paperWidthMm == 80; } },
        { "paper 100", "paper_width_mm", 100, [](auto& s) { return s.paperWidthMm == 80; } },
        { "printer blanks", "printer_name", QStringLiteral("   "), [](auto& s) { return !s.printerName; } },
        { "printer kept with blanks", "printer_name", QStringLiteral(" P1 "),
            [](auto& s) { return s.printerName == QStringLiteral(" P1 "); } },
        { "host missing", "pos_host", QVariant(), [](auto& s) { return s.posHost == QStringLiteral("127.0.0.1"); } },
        { "port integer part", "pos_port", 9100.9, [](auto& s) { return s.posPort == 9100; } },
        { "port as text", "pos_port", QStringLiteral("8080"), [](auto& s) { return s.posPort == 8080; } },
        { "port unreadable", "pos_port", QStringLiteral("abc"), [](auto& s) { return s.posPort == 9100; } },
        { "brand exact", "terminal_brand", QStringLiteral("odeal"),
            [](auto& s) { return s.terminalBrand == PaymentTerminalBrand::odeal; } },
        { "brand other case", "terminal_brand", QStringLiteral("ODEAL"),
            [](auto& s) { return s.terminalBrand == PaymentTerminalBrand::generic; } },
        { "brand unknown", "terminal_brand", QStringLiteral("xyz"),
            [](auto& s) { return s.terminalBrand == PaymentTerminalBrand::generic; } },
        { "simulation 2", "simulation_mode", 2, [](auto& s) { return !s.simulationMode; } },
        { "simulation 0", "simulation_mode", 0, [](auto& s) { return !s.simulationMode; } },
        { "simulation as text", "simulation_mode", QStringLiteral("1"), [](auto& s) { return s.simulationMode; } },
        { "simulation missing", "simulation_mode", QVariant(), [](auto& s) { return s.simulationMode; } },
        { "ads missing", "ads_enabled", QVariant(), [](auto& s) { return !s.adsEnabled; } },
        { "okc 0", "okc_enabled", 0, [](auto& s) { return !s.okcEnabled; } },
        { "media numbers", "ad_media_paths", QStringLiteral("[1,2]"),
            [](auto& s) { return s.adMediaPaths == QStringList({ "1", "2" }); } },
        { "media object", "ad_media_paths", QStringLiteral(R"({"a":"b"})"),
            [](auto& s) { return s.adMediaPaths.isEmpty(); } },
        { "media not json", "ad_media_paths", QStringLiteral("a.mp4"), [](auto& s) { return s.adMediaPaths.isEmpty(); } },
        { "media null", "ad_media_paths", QVariant::fromValue(nullptr), [](auto& s) { return s.adMediaPaths.isEmpty(); } },
    };
    for (const Case& c : cases) {
        // EXPECT failures do not stop the loop, so the case name is added to the message to tell
        // them apart.
        SCOPED_TRACE(c.name);
        const HardwareSettings settings
            = devices::hardwareSettingsFromMap(defaultRowWith(QString::fromLatin1(c.column), c.stored));
        EXPECT_TRUE(c.holds(settings));
    }
    // One odd column does not throw away the rest of the configuration.
    QVariantMap row = devices::hardwareSettingsToMap([] {
        // Both values differ from their defaults, so a reset of the whole row would show in the
        // checks below.
        HardwareSettings s;
        s.simulationMode = false;
        s.posHost = QStringLiteral("10.0.0.5");
        return s;
    }());
    row.insert(QStringLiteral("pos_port"), QStringLiteral("abc"));
    const HardwareSettings settings = devices::hardwareSettingsFromMap(row);
    EXPECT_FALSE(settings.simulationMode);
    EXPECT_EQ(settings.posHost, QStringLiteral("10.0.0.5"));
    // Falling back for the port alone is the rule of the map conversion. Through
    // loadHardwareSettings a stored text port costs the whole row, as a later test shows.
    EXPECT_EQ(settings.posPort, 9100);
}

// The blocks build on one another: the table starts empty, gains its row, has adverts switched on
// and is dropped last, so their order matters.
TEST(HardwareSettings, StoreLoadsSavesAndFallsBack)
{
    // Declared before the database because locals are destroyed in reverse order: the folder must
    // outlive the database whose file lies in it.
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    // Opening is asynchronous, so the test waits for it before the first load.
    db->open().waitForFinished();
    const QString path = db->databasePath();

    // Empty table: the defaults; the first save inserts row 1, the next updates it.
    EXPECT_EQ(devices::loadHardwareSettings(*db).result(), HardwareSettings());
    HardwareSettings settings;
    settings.posHost = QStringLiteral(" 10.1.1.1 ");
    settings.adMediaPaths = { QStringLiteral("a.png") };
    // ASSERT and not EXPECT: with no row stored, the checks that follow would mean nothing.
    ASSERT_TRUE(devices::saveHardwareSettings(*db, settings).result());
    settings.posPort = 5000;
    ASSERT_TRUE(devices::saveHardwareSettings(*db, settings).result());
    // The query joins the columns into one string per row, so a list with a single entry proves
    // that the second save updated row 1 and did not add another.
    EXPECT_EQ(test::columnOnFile(path, QStringLiteral("SELECT id||'|'||pos_host||'|'||pos_port FROM hardware_settings")),
        QStringList({ "1|10.1.1.1|5000" }));
    EXPECT_EQ(devices::loadHardwareSettings(*db).result().posHost, QStringLiteral("10.1.1.1"));

    // Adverts carry their media only while they are on.
    EXPECT_TRUE(devices::loadAdvertSettings(*db).result().mediaPaths.isEmpty());
    // The path a.png has been in the table since the first save, and the load above left it out
    // because adverts were off. Changing the flag is enough to bring it back.
    settings.adsEnabled = true;
    ASSERT_TRUE(devices::saveHardwareSettings(*db, settings).result());
    const devices::AdvertSettings adverts = devices::loadAdvertSettings(*db).result();
    EXPECT_TRUE(adverts.enabled);
    EXPECT_EQ(adverts.mediaPaths, QStringList({ "a.png" }));

    // Without the table: loading gives the defaults, saving false, each with its line.
    db->run([](data::Sql& sql) { sql.exec(QStringLiteral("DROP TABLE hardware_settings")); }).waitForFinished();
    // The capture starts after the table is dropped, so the counts below belong to this one load
    // and this one save.
    test::LogCapture log;
    EXPECT_EQ(devices::loadHardwareSettings(*db).result(), HardwareSettings());
    EXPECT_FALSE(devices::saveHardwareSettings(*db, settings).result());
    EXPECT_EQ(log.count(QStringLiteral("Donanım ayarları getirilirken hata oluştu: ")), 1);
    EXPECT_EQ(log.count(QStringLiteral("Donanım ayarları kaydedilirken hata oluştu: ")), 1);
}

namespace {

// A hardware_settings table whose columns have no declared type, so each value keeps the storage
// class it is written with, as in a table this program did not create.
void replaceWithUntypedRow(data::DatabaseService& db, const QString& column, const QString& literal)
{
    db.run([column, literal](data::Sql& sql) {
          sql.exec(QStringLiteral("DROP TABLE hardware_settings"));
          sql.exec(QStringLiteral("CREATE TABLE hardware_settings (id INTEGER PRIMARY KEY, paper_width_mm, printer_name, "
                                  "pos_host, pos_port, pos_terminal_id, simulation_mode, pos_timeout_seconds, "
                                  "terminal_brand, ad_media_paths, ads_enabled, printer_enabled, okc_enabled)"));
          // Host, port, terminal id, simulation flag and brand differ from the defaults, so a row
          // that was read cannot be mistaken for a fallback to the defaults.
          sql.exec(QStringLiteral("INSERT INTO hardware_settings VALUES (1, 80, NULL, '10.0.0.9', 7000, 'T-7', 0, 60, "
                                  "'pavo', '[]', 0, 1, 1)"));
          // The literal goes into the SQL text with its own quoting because that decides the
          // storage class: 9100 is an integer, '9100' is text and X'5445524D' is a blob. A column
          // name could not be bound as a parameter either. No WHERE is needed, as the table holds
          // one row.
          sql.exec(QStringLiteral("UPDATE hardware_settings SET %1 = %2").arg(column, literal));
      }).waitForFinished();
}

} // namespace

// A value of the wrong storage class makes the row unreadable, even when its text would convert:
// '9100' in pos_port loses the row. Null, a real port and an unsupported paper width count as
// readable and are settled for their own field, with nothing logged.
TEST(HardwareSettings, LoadChecksTheStorageClassOfEveryColumn)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    db->open().waitForFinished();

    struct Case {
        const char* name;
        const char* column;
        const char* literal;
        // When true, the load must log one line and return the defaults; holds is then not called
        // and may be null.
        bool unreadable;
        std::function<bool(const HardwareSettings&)> holds;
    };
    // For the real port case: 7000.9 must come back as 7000 with host, brand and simulation flag
    // as stored, not as the defaults.
    const auto storedRowKept = [](const HardwareSettings& s) {
        return s.posHost == QStringLiteral("10.0.0.9") && s.posPort == 7000
            && s.terminalBrand == PaymentTerminalBrand::pavo && !s.simulationMode;
    };
    // The text '1' in simulation_mode is refused here, although hardwareSettingsFromMap reads the
    // same text as on. The paper width 57 is an integer, so it passes the storage check and is
    // then replaced by 80 on its own.
    const Case cases[] = {
        { "text 1 in simulation_mode", "simulation_mode", "'1'", true, nullptr },
        { "number as text in pos_port", "pos_port", "'9100'", true, nullptr },
        { "word in pos_port", "pos_port", "'abc'", true, nullptr },
        { "text in ads_enabled", "ads_enabled", "'0'", true, nullptr },
        { "number in pos_host", "pos_host", "5", true, nullptr },
        { "blob in pos_terminal_id", "pos_terminal_id", "X'5445524D'", true, nullptr },
        { "real port keeps its integer part", "pos_port", "7000.9", false, storedRowKept },
        { "paper 58", "paper_width_mm", "58", false, [](auto& s) { return s.paperWidthMm == 58; } },
        { "paper 57", "paper_width_mm", "57", false, [](auto& s) { return s.paperWidthMm == 80; } },
        { "null printer", "printer_name", "NULL", false, [](auto& s) { return !s.printerName; } },
        { "null host takes its default", "pos_host", "NULL",
            false, [](auto& s) { return s.posHost == QStringLiteral("127.0.0.1") && s.posPort == 7000; } },
        { "media numbers", "ad_media_paths", "'[1,2]'", false,
            [](auto& s) { return s.adMediaPaths == QStringList({ "1", "2" }); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        replaceWithUntypedRow(*db, QString::fromLatin1(c.column), QString::fromLatin1(c.literal));
        // A new capture for each case, made after the table is rebuilt, keeps the counts from
        // adding up across cases.
        test::LogCapture log;
        const HardwareSettings settings = test::await(devices::loadHardwareSettings(*db));
        EXPECT_EQ(log.count(QStringLiteral("Donanım ayarları getirilirken hata oluştu: ")), c.unreadable ? 1 : 0);
        if (c.unreadable) {
            EXPECT_EQ(settings, HardwareSettings()); // the whole row, not just the odd column
            // The message has to name the column at fault, so that the odd value can be found in
            // the table.
            EXPECT_EQ(log.count(QString::fromLatin1(c.column)), 1);
        } else {
            EXPECT_TRUE(c.holds(settings));
        }
    }
}

// Follows one stored row through a good save, refused terminal ids, an ignored update and a
// database that refuses writes. The port marks which save reached the table: 20007 for the first,
// 1 for the refused ids and 5000 for the last group.
TEST(HardwareSettings, SaveWritesExactlyOneCheckedRow)
{
    test::TempFolders folders;
    auto db = test::makeDatabase(folders.dataFolder());
    db->open().waitForFinished();
    const QString path = db->databasePath();
    // Queries the file anew at each call, so it shows the row as it is at that moment. A second
    // row would appear as a second entry in the list.
    const auto storedRow = [&] {
        return test::columnOnFile(path,
            QStringLiteral("SELECT id||'|'||pos_host||'|'||pos_terminal_id||'|'||pos_port FROM hardware_settings"));
    };

    HardwareSettings settings;
    // The leading tab shows that trimming covers other white space than the blank.
    settings.posHost = QStringLiteral("\t192.168.1.5 ");
    settings.terminalId = QStringLiteral(" KASA-1 ");
    settings.posPort = 20007;
    ASSERT_TRUE(test::await(devices::saveHardwareSettings(*db, settings)));
    EXPECT_EQ(storedRow(), QStringList({ "1|192.168.1.5|KASA-1|20007" }));

    // A terminal id that would change the request line is refused before anything is written.
    for (const char* id : { "T|1", "T;1", "T\n1", "T\x01" "1" }) {
        // The last id is split into two literals because a hex escape takes in all hex digits that
        // follow it: "\x011" would be one character, not a control character followed by 1.
        SCOPED_TRACE(id);
        HardwareSettings bad = settings;
        bad.terminalId = QString::fromLatin1(id);
        // If a refused save wrote the row after all, the stored port would read 1 instead of
        // 20007.
        bad.posPort = 1;
        test::LogCapture log;
        EXPECT_FALSE(test::await(devices::saveHardwareSettings(*db, bad)));
        EXPECT_EQ(log.count(QStringLiteral("Donanım ayarları kaydedilirken hata oluştu: ")), 1);
        EXPECT_EQ(storedRow(), QStringList({ "1|192.168.1.5|KASA-1|20007" }));
    }

    // An update that silently changes nothing is not a save.
    test::execOnFile(path, QStringLiteral("CREATE TRIGGER keep_row BEFORE UPDATE ON hardware_settings "
                                          "BEGIN SELECT RAISE(IGNORE); END"));
    // RAISE(IGNORE) makes SQLite skip the row without an error, so the statement succeeds with no
    // row changed. To return false here, a save has to look at the number of changed rows and not
    // just at errors.
    settings.posPort = 5000;
    {
        test::LogCapture log;
        EXPECT_FALSE(test::await(devices::saveHardwareSettings(*db, settings)));
        EXPECT_EQ(log.count(QStringLiteral("Donanım ayarları kaydedilirken hata oluştu: ")), 1);
    }
    // The trigger has to go before the next block, or the last save of this test would be ignored
    // too.
    test::execOnFile(path, QStringLiteral("DROP TRIGGER keep_row"));

    // A database that refuses writes: false, and the row stays as it was.
    db->run([](data::Sql& sql) { sql.exec(QStringLiteral("PRAGMA query_only = 1")); }).waitForFinished();
    EXPECT_FALSE(test::await(devices::saveHardwareSettings(*db, settings)));
    EXPECT_EQ(storedRow(), QStringList({ "1|192.168.1.5|KASA-1|20007" }));
    db->run([](data::Sql& sql) { sql.exec(QStringLiteral("PRAGMA query_only = 0")); }).waitForFinished();
    // These are the same settings that were refused twice above, so success shows that the failed
    // attempts left nothing behind that blocks a later save.
    ASSERT_TRUE(test::await(devices::saveHardwareSettings(*db, settings)));
    EXPECT_EQ(storedRow(), QStringList({ "1|192.168.1.5|KASA-1|5000" }));
}
