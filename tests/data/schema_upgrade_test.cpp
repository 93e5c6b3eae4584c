/*
 * Opens database files of older versions and checks what the schema upgrade turns them into. A
 * test writes a file of a chosen version into a temporary data folder, adds rows or triggers to it
 * directly, and only then opens it, because the upgrade happens during the opening. The
 * parameterised test does this for versions 1 to 50 and compares the outcome with the shape of a
 * newly created database. The remaining tests follow single conversions of data, record which
 * hooks are called from which version, and make steps fail to see what is left in the file. A
 * trigger placed in the old file is the means of causing such a failure.
 */
#include "app/app_context.h"
#include "auth/first_run_seeds.h"
#include "data/database_service.h"
#include "data/schema_upgrade.h"
#include "platform/memory_secure_storage.h"

#include "support/legacy_database.h"
#include "support/sqlite_file.h"
#include "support/temp_data_folder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace tarvo;
using data::Sql;

namespace {

// The program receives this as the initial administrator password, and the password test writes
// the same text into its users rows, so a match there is a match with this constant.
const QString kUpgradeInitialPassword = QStringLiteral("ilk-Şifre-42");

// A program instance over its own temporary folders, opening whatever file lies there.
class UpgradeProgram {
public:
    // The constructor creates the data folder but opens nothing, which leaves the test time to
    // write an old file at path() first. Secure storage is kept in memory and the clock is set by
    // hand, so neither the machine's stored secrets nor the current date plays a part.
    UpgradeProgram()
    {
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        options.initialAdminPassword = [] { return kUpgradeInitialPassword; };
        context = std::make_unique<app::AppContext>(std::move(options));
        QDir().mkpath(folders.dataFolder());
    }

    // This has to be the file name the program itself opens. With another name the opening would
    // create a new database beside the old file, and nothing would be upgraded.
    QString path() const { return QDir(folders.dataFolder()).filePath(QStringLiteral("tarvo_local.db")); }

    // The opening's error text, or nothing when it opened.
    std::optional<QString> open()
    {
        // waitForFinished() rethrows the exception that ended the opening, and its text is read as
        // UTF-8 because the messages contain Turkish letters. open() may be called again after a
        // failure, which the retry test relies on.
        try {
            context->database().open().waitForFinished();
            return std::nullopt;
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    }

    template <typename F>
    auto job(F f)
    {
        return context->database().run(std::move(f)).result();
    }

    QList<QVariantMap> rows(const QString& sql)
    {
        return job([sql](Sql& s) { return s.query(sql); });
    }

    QVariant scalar(const QString& sql)
    {
        return job([sql](Sql& s) { return s.scalar(sql); });
    }

    // The context is declared after the folders so that it is destroyed before them, while the
    // folder its database lives in still exists.
    test::TempFolders folders;
    std::unique_ptr<app::AppContext> context;
};

// What the comparison looks at: per table the columns with type, NOT NULL and default; every index
// with its SQL (automatic ones have none); the version.
struct SchemaShape {
    // Table name, then column name, then a text describing the column. Keying by name drops the
    // column order, so an upgraded table may hold its columns in another order and still match.
    QMap<QString, QMap<QString, QString>> columns;
    // Holds the table and the stored CREATE statement. SQLite keeps that statement much as it was
    // written, so the upgrade and a fresh creation must word an index alike, even in spacing, to
    // compare equal.
    QMap<QString, QString> indexes;
    int version = 0;
};

SchemaShape shapeOf(UpgradeProgram& program)
{
    return program.job([](Sql& sql) {
        SchemaShape shape;
        // The tables left out belong to SQLite itself. The sqlite_stat ones appear after ANALYZE,
        // so their presence says what was run on the file and not what its schema is.
        for (const QVariantMap& table : sql.query(QStringLiteral(
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('sqlite_sequence', 'sqlite_stat1', 'sqlite_stat4') ORDER BY name"))) {
            const QString name = table.value(QStringLiteral("name")).toString();
            QMap<QString, QString> columns;
            for (const QVariantMap& column : sql.query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM "
                                                                      "pragma_table_info(?)"),
                     { name }))
                columns.insert(column.value(QStringLiteral("name")).toString(),
                    QStringLiteral("%1 | notnull %2 | default %3")
                        .arg(column.value(QStringLiteral("type")).toString(),
                            column.value(QStringLiteral("notnull")).toString(),
                            column.value(QStringLiteral("dflt_value")).isNull()
                                ? QStringLiteral("none")
                                : column.value(QStringLiteral("dflt_value")).toString()));
            shape.columns.insert(name, columns);
        }
        for (const QVariantMap& index :
            sql.query(QStringLiteral("SELECT name, tbl_name, sql FROM sqlite_master WHERE type = 'index'")))
            shape.indexes.insert(index.value(QStringLiteral("name")).toString(),
                index.value(QStringLiteral("tbl_name")).toString() + QStringLiteral(": ")
                    + index.value(QStringLiteral("sql")).toString());
        shape.version = sql.userVersion();
        return shape;
    });
}

const SchemaShape& freshShape()
{
    // Built on first use and then shared, so the fifty parameterised cases do not each create a
    // fresh database. EXPECT_FALSE tests the optional: an empty one means the opening gave no
    // error.
    static const SchemaShape shape = [] {
        UpgradeProgram fresh;
        EXPECT_FALSE(fresh.open());
        return shapeOf(fresh);
    }();
    return shape;
}

// The version a file had decides where the upgrade created a seeded table and where the file's own
// rows stay the only ones.
struct SeedExpectation {
    const char* table;
    int createdBy; // the step that brought the table
    const char* check; // a query giving one text for the whole table
    const char* whenSeeded;
};

// A check folds several facts into one text so that a single scalar compares them.
// "10/10/atistirmalik" means ten categories, ten of them system ones, and that slug as the lowest.
// Where group_concat is used, an unexpected second row would add a comma and more text, so it is
// noticed as well.
const SeedExpectation kSeeds[] = {
    { "users", 13, "SELECT group_concat(username || '/' || role || '/' || must_change_password) FROM users",
        "admin/ADMIN/1" },
    { "product_categories", 32, "SELECT count(*) || '/' || sum(is_system) || '/' || min(slug) FROM product_categories",
        "10/10/atistirmalik" },
    { "hardware_settings", 14,
        "SELECT group_concat(id || '/' || simulation_mode || '/' || ad_media_paths || '/' || okc_enabled) "
        "FROM hardware_settings",
        "1/1/[]/1" },
};

class UpgradeFromVersion : public testing::TestWithParam<int> {};

} // namespace

TEST_P(UpgradeFromVersion, EndsAtTheFreshShapeWithEveryRowKept)
{
    const int version = GetParam();
    UpgradeProgram program;
    // Both calls work on the file before the program opens it. The returned fixture holds the
    // inserted values by table and is the reference for the row checks below.
    test::writeLegacyDatabase(program.path(), version);
    const QHash<QString, QVariantMap> fixture = test::insertLegacyFixtureRows(program.path(), version);

    ASSERT_EQ(program.open(), std::nullopt);
    const SchemaShape upgraded = shapeOf(program);
    const SchemaShape& fresh = freshShape();

    // The version an upgrade ends at. When a new step is added, this number and the range of old
    // versions at the end of the test have to grow with it.
    EXPECT_EQ(upgraded.version, 51);
    // An upgraded file is expected to match the fresh shape with two adjustments, whatever version
    // it started from: the old sales table is still there after its rows were copied into orders,
    // and product_categories has a nullable name_en.
    QMap<QString, QMap<QString, QString>> expectedColumns = fresh.columns;
    expectedColumns.insert(QStringLiteral("sales"),
        { { "id", "INTEGER | notnull 0 | default none" }, { "total_amount", "REAL | notnull 1 | default none" },
            { "payment_type", "TEXT | notnull 1 | default 'Nakit'" }, { "created_at", "TEXT | notnull 1 | default none" } });
    expectedColumns[QStringLiteral("product_categories")].insert(
        QStringLiteral("name_en"), QStringLiteral("TEXT | notnull 0 | default none"));
    // The loop below walks the expected tables and would not notice an extra one in the upgraded
    // file, so the sets of table names are compared first.
    EXPECT_EQ(upgraded.columns.keys(), expectedColumns.keys());
    for (auto it = expectedColumns.constBegin(); it != expectedColumns.constEnd(); ++it)
        EXPECT_EQ(upgraded.columns.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_EQ(upgraded.indexes, fresh.indexes);

    // The file's own rows: old values as they were, the columns added since at their defaults.
    for (auto it = fixture.constBegin(); it != fixture.constEnd(); ++it) {
        const QString table = it.key();
        // Not every table is found by an id; app_settings, for one, uses its key. The value is
        // quoted in the query even when it is a number, which still matches because SQLite
        // converts the text for a column with INTEGER affinity.
        const QString key = test::legacyKeyColumn(table);
        const QList<QVariantMap> found = program.rows(
            QStringLiteral("SELECT * FROM %1 WHERE %2 = '%3'").arg(table, key, it.value().value(key).toString()));
        ASSERT_EQ(found.size(), 1) << table.toStdString();
        for (auto column = it.value().constBegin(); column != it.value().constEnd(); ++column)
            EXPECT_EQ(found.first().value(column.key()).toString(), column.value().toString())
                << table.toStdString() << "." << column.key().toStdString();
        const QStringList old = test::legacyColumns(table, version);
        // These are the columns the old version did not have. dflt_value is an SQL expression, so
        // it is evaluated with a SELECT: the stored 'Nakit', quotes included, becomes the plain
        // value Nakit. A column without a default must have been filled with NULL.
        for (const QVariantMap& column :
            program.rows(QStringLiteral("SELECT name, dflt_value FROM pragma_table_info('%1')").arg(table))) {
            const QString name = column.value(QStringLiteral("name")).toString();
            if (old.contains(name))
                continue;
            const QVariant dflt = column.value(QStringLiteral("dflt_value"));
            const QVariant expected = dflt.isNull() ? QVariant() : program.scalar(QStringLiteral("SELECT ") + dflt.toString());
            EXPECT_EQ(found.first().value(name).toString(), expected.toString())
                << table.toStdString() << "." << name.toStdString();
            // NULL and an empty string both turn into an empty text, so the comparison above
            // cannot tell them apart. This one can.
            EXPECT_EQ(found.first().value(name).isNull(), expected.isNull()) << table.toStdString() << "." << name.toStdString();
        }
    }

    // Seeds land exactly where the upgrade created their table; elsewhere the file's row stays alone.
    for (const SeedExpectation& seed : kSeeds) {
        const QString table = QString::fromLatin1(seed.table);
        // For users the step is 13. A file of version 12 has no such table, so the upgrade creates
        // it and the seeded administrator is expected. A file of version 13 brings its own table,
        // and the fixture row must stay the only one.
        if (version < seed.createdBy)
            EXPECT_EQ(program.scalar(QString::fromLatin1(seed.check)).toString(), QString::fromUtf8(seed.whenSeeded))
                << seed.table;
        else
            EXPECT_EQ(program.scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt(), 1) << seed.table;
    }
    const QList<QVariantMap> branches = program.rows(QStringLiteral("SELECT name, is_main FROM business_branches"));
    ASSERT_EQ(branches.size(), 1);
    // Step 43 creates the main branch. From version 6 there is no company_info row to take a name
    // from, so the branch is called "Ana Hesap". From version 7 to 42 the fixture's company name
    // is used. From 43 on, the single row counted above is the file's own.
    if (version < 43) {
        EXPECT_EQ(branches.first().value(QStringLiteral("name")).toString(),
            version >= 7 ? QStringLiteral("company_info.my_company_name") : QStringLiteral("Ana Hesap"));
        EXPECT_EQ(branches.first().value(QStringLiteral("is_main")).toInt(), 1);
    }
}

// testing::Range leaves out its upper bound, so this runs versions 1 to 50.
INSTANTIATE_TEST_SUITE_P(AllOldVersions, UpgradeFromVersion, testing::Range(1, 51));

namespace {

// The hooks the upgrade called, in order, on a file of the given version.
QStringList hooksCalledFrom(int version)
{
    test::TempFolders folders;
    QDir().mkpath(folders.dataFolder());
    const QString path = QDir(folders.dataFolder()).filePath(QStringLiteral("tarvo_local.db"));
    test::writeLegacyDatabase(path, version);
    // The users table exists from version 13, and a file from then on gets an administrator row. A
    // file of version 1 gets its table during the upgrade, but the recording hook inserts nobody,
    // and its expected list has no "password" call.
    if (version >= 13)
        test::execOnFile(path,
            QStringLiteral("INSERT INTO users (full_name, username, password, created_at) "
                           "VALUES ('Y', 'admin', 'x', '2026-01-01T00:00:00.000000')"));
    // The lambdas share ownership of the list, so it stays valid for as long as a copy of the
    // hooks exists. The recorders write nothing to the database, which means the steps after them
    // run without seeded rows.
    auto calls = std::make_shared<QStringList>();
    data::SchemaHooks hooks;
    hooks.seedFirstAdministrator = [calls](Sql&) { calls->append("admin"); };
    hooks.seedHardwareSettingsRow = [calls](Sql&) { calls->append("hardware"); };
    data::UpgradeHooks upgrade;
    upgrade.syncSupplierAccounts = [calls](Sql&) { calls->append("mirrors"); };
    upgrade.resyncSupplierMirrorBalances = [calls](Sql&) { calls->append("balances"); };
    upgrade.initialAdminPassword = [calls] {
        calls->append("password");
        return QStringLiteral("x");
    };
    hooks.seedSystemCategories = [calls](Sql&) { calls->append("categories"); };
    hooks.seedMainBranch = [calls](Sql&) { calls->append("branch"); };
    // This connects the upgrade to the hooks, so it has to come before makeDatabase receives them.
    data::installSchemaUpgrade(hooks, std::move(upgrade));
    auto db = test::makeDatabase(folders.dataFolder(), hooks);
    db->open().waitForFinished();
    return *calls;
}

} // namespace

TEST(SchemaUpgradeSteps, OnlyTheStepsAboveTheVersionRun)
{
    // A call missing from a list belongs to a step the file is already past. Version 13 has its
    // users table, so "admin" is gone, while "hardware" from step 14 remains. "mirrors" and
    // "balances" disappear at 27. "password" is still called from 28 but not from 29, which places
    // it in step 29. Version 42 leaves the branch of step 43, and the one step left for version 50
    // calls no recorded hook.
    const struct {
        int version;
        QStringList calls;
    } cases[] = {
        { 1, { "admin", "hardware", "mirrors", "balances", "categories", "branch" } },
        { 13, { "hardware", "mirrors", "balances", "password", "categories", "branch" } },
        { 27, { "password", "categories", "branch" } },
        { 28, { "password", "categories", "branch" } },
        { 29, { "categories", "branch" } },
        { 42, { "branch" } },
        { 50, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hooksCalledFrom(c.version), c.calls) << "version " << c.version;
}

TEST(SchemaUpgradeData, LegacySalesBecomeOrdersUnderTheirIds)
{
    UpgradeProgram program;
    // A version 3 file keeps its sales in the sales table. The ids 5 and 9 leave gaps on purpose:
    // if the copy numbered the rows anew, they would come out as 1 and 2.
    test::writeLegacyDatabase(program.path(), 3);
    test::execOnFile(program.path(),
        QStringLiteral("INSERT INTO sales (id, total_amount, payment_type, created_at) VALUES "
                       "(5, 12.5, 'Nakit', '2019-02-01T10:00:00.000000'), (9, 40, 'Kart', '2019-02-02T11:00:00.000000')"));

    ASSERT_EQ(program.open(), std::nullopt);
    // The amount 40 returns as 40.0 because total_amount is a REAL column. The trailing 0 is
    // is_refunded, which the sales table did not have and which takes its default.
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT group_concat(id || '/' || total_amount || '/' || payment_type || '/' "
                                            "|| created_at || '/' || is_refunded, ' ') FROM orders"))
                  .toString(),
        QStringLiteral("5/12.5/Nakit/2019-02-01T10:00:00.000000/0 9/40.0/Kart/2019-02-02T11:00:00.000000/0"));
    const qint64 next = program.job([](Sql& sql) {
        return sql.insert(QStringLiteral("INSERT INTO orders (total_amount, created_at) VALUES (1, '2026-03-05')"));
    });
    // The highest copied id is 9, so the next order gets 10 and cannot take over the number of an
    // old sale.
    EXPECT_EQ(next, 10);
    // The rows are copied, not moved: both sales are still in their old table.
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT count(*) FROM sales")).toInt(), 2);
}

TEST(SchemaUpgradeData, OldCategoriesTakeTheirCurrentNames)
{
    UpgradeProgram program;
    test::writeLegacyDatabase(program.path(), 21);
    // Pairs of the stored category and the one expected after the upgrade. Matching is exact, so
    // "Su" is renamed while "su" stays as it is. Blank names, whether empty or only spaces, go to
    // the general category, and a name outside the mapping such as "Manav" is left alone.
    const char* const categories[][2] = {
        { "Su", "İçecekler" },
        { "Ayran", "Süt ve Süt Ürünleri" },
        { "Çay", "Temel Gıda" },
        { "Genel", "Muhtelif / Diğer" },
        { "Diğer", "Muhtelif / Diğer" },
        { "", "Muhtelif / Diğer" },
        { "   ", "Muhtelif / Diğer" },
        { "su", "su" },
        { "Manav", "Manav" },
    };
    // The counter gives the products ids 1 to 9 in the order of the list, and the reset after the
    // opening lets the second loop read them back in step. The NULL category cannot go through the
    // quoted placeholder, so it is inserted separately under id 100, clear of the others.
    int id = 0;
    for (const auto& category : categories)
        test::execOnFile(program.path(),
            QStringLiteral("INSERT INTO products (id, name, category) VALUES (%1, 'p', '%2')")
                .arg(++id)
                .arg(QString::fromUtf8(category[0])));
    test::execOnFile(program.path(), QStringLiteral("INSERT INTO products (id, name, category) VALUES (100, 'p', NULL)"));

    ASSERT_EQ(program.open(), std::nullopt);
    id = 0;
    for (const auto& category : categories)
        EXPECT_EQ(program.scalar(QStringLiteral("SELECT category FROM products WHERE id = %1").arg(++id)).toString(),
            QString::fromUtf8(category[1]))
            << "'" << category[0] << "'";
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT category FROM products WHERE id = 100")).toString(),
        QStringLiteral("Muhtelif / Diğer"));
}

TEST(SchemaUpgradeData, SupplierMirrorTakesMinusTheBalanceAndTheFlagIsSet)
{
    UpgradeProgram program;
    // Version 26 is the last one before the step that mirrors supplier balances, so this opening
    // runs it.
    test::writeLegacyDatabase(program.path(), 26);
    test::execOnFile(program.path(),
        QStringLiteral("INSERT INTO suppliers (id, company_name, balance, created_at) VALUES "
                       "(4, 'Toptancı', 250, '2025-01-01T00:00:00.000000')"));

    ASSERT_EQ(program.open(), std::nullopt);
    // Supplier 4 is expected as account 1000004, which is 1000000 plus its id. Its balance of 250
    // becomes -250, because the mirrored account carries the opposite sign.
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT type || '/' || balance || '/' || name FROM cari_accounts "
                                            "WHERE id = 1000004"))
                  .toString(),
        QStringLiteral("supplier/-250.0/Toptancı"));
    // The flag is stored during the same opening. It does not prove that the mirrors were written:
    // the failed sync test below finds it set with no accounts at all.
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'cari_supplier_balance_sync_v27'"))
                  .toString(),
        QStringLiteral("1"));
}

TEST(SchemaUpgradeData, OnlyAnAdministratorWithThePlainInitialPasswordMustChangeIt)
{
    UpgradeProgram program;
    test::writeLegacyDatabase(program.path(), 28);
    // Three users separate the two conditions. 'ADMIN' has the initial password and is marked,
    // which also shows that the name is compared without regard to case. 'admin' has another
    // password, and 'kasiyer' has the initial one but is not the administrator, so both stay at 0.
    // One arg() call fills both places marked %1.
    test::execOnFile(program.path(),
        QStringLiteral("INSERT INTO users (id, full_name, username, password, created_at) VALUES "
                       "(1, 'A', 'ADMIN', '%1', 't'), (2, 'B', 'admin', 'başka', 't'), (3, 'C', 'kasiyer', '%1', 't')")
            .arg(kUpgradeInitialPassword));

    ASSERT_EQ(program.open(), std::nullopt);
    // The inner query sorts by id first, so that the joined text has a predictable order.
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT group_concat(username || '=' || must_change_password, ' ') FROM "
                                            "(SELECT * FROM users ORDER BY id)"))
                  .toString(),
        QStringLiteral("ADMIN=1 admin=0 kasiyer=0"));
}

TEST(SchemaUpgradeData, OldCategoryVisibilityIsCarriedOverWhenReadable)
{
    // Only a JSON true keeps a listed category active: the number 1, the text "false" and null all
    // switch theirs off. A slug that does not exist changes nothing. Text that does not parse, or
    // that parses to something other than an object, is ignored as a whole, and the categories
    // stay active.
    const struct {
        const char* stored;
        const char* inactive; // slugs left inactive, in slug order
    } cases[] = {
        { R"({"manav": false, "tutun": true})", "manav" },
        { R"({"manav": 1, "sut": "false", "icecekler": null})", "icecekler,manav,sut" },
        { R"({"yok_boyle": false})", "" },
        { R"({"manav": false)", "" },
        { R"(["manav"])", "" },
        { R"("manav")", "" },
    };
    for (const auto& c : cases) {
        UpgradeProgram program;
        // Step 32 creates product_categories, so version 31 is the last one where this setting
        // still has to be carried over.
        test::writeLegacyDatabase(program.path(), 31);
        test::execOnFile(program.path(),
            QStringLiteral("INSERT INTO app_settings (key, value) VALUES ('product_category_visibility', '%1')")
                .arg(QString::fromUtf8(c.stored)));

        ASSERT_EQ(program.open(), std::nullopt) << c.stored;
        // group_concat over no rows gives NULL, and coalesce turns that into the empty text the
        // last four cases expect.
        EXPECT_EQ(program.scalar(QStringLiteral("SELECT coalesce(group_concat(slug), '') FROM (SELECT slug FROM "
                                                "product_categories WHERE is_active = 0 ORDER BY slug)"))
                      .toString(),
            QString::fromLatin1(c.inactive))
            << c.stored;
        // The old setting is read but not rewritten, even when it was unreadable.
        EXPECT_EQ(program.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'product_category_visibility'"))
                      .toString(),
            QString::fromUtf8(c.stored));
    }
}

TEST(SchemaUpgradeData, MainBranchKeepsTheCompanyNameAsEntered)
{
    // Spaces around a real name are kept, so it is not trimmed when copied. A name made only of
    // spaces counts as missing and gives way to "Ana Hesap".
    const struct {
        const char* company;
        const char* branch;
    } cases[] = { { "  Kafe  ", "  Kafe  " }, { "   ", "Ana Hesap" } };
    for (const auto& c : cases) {
        UpgradeProgram program;
        test::writeLegacyDatabase(program.path(), 42);
        test::execOnFile(program.path(),
            QStringLiteral("INSERT INTO company_info (id, my_company_name, phone) VALUES (1, '%1', '0212')")
                .arg(QString::fromUtf8(c.company)));

        ASSERT_EQ(program.open(), std::nullopt);
        // The phone number comes along from company_info in both cases, even where the name was
        // replaced.
        EXPECT_EQ(program.scalar(QStringLiteral("SELECT name || '|' || phone FROM business_branches")).toString(),
            QString::fromUtf8(c.branch) + QStringLiteral("|0212"));
        // The upgrade also makes the new branch the active one, by storing its id in the settings.
        EXPECT_EQ(program.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'active_branch_id'")).toString(),
            program.scalar(QStringLiteral("SELECT id FROM business_branches")).toString());
    }
}

TEST(SchemaUpgradeData, ColumnsAlreadyPresentInAnotherCaseOrAloneAreLeftAsTheyAre)
{
    // SQLite refuses to add a column whose name exists already and ignores case when it compares
    // names. An upgrade that did not look first, or looked for the exact spelling, would fail on
    // these files. The two cases at version 49 each have one column of a pair, so the upgrade must
    // still add the other.
    const struct {
        int version;
        const char* alter;
        const char* table;
    } cases[] = {
        { 20, "ALTER TABLE orders ADD COLUMN Cash_Amount REAL", "orders" },
        { 49, "ALTER TABLE order_items ADD COLUMN variant_id INTEGER", "order_items" },
        { 49, "ALTER TABLE order_items ADD COLUMN VARIANT_LABEL TEXT", "order_items" },
    };
    for (const auto& c : cases) {
        UpgradeProgram program;
        test::writeLegacyDatabase(program.path(), c.version);
        test::execOnFile(program.path(), QString::fromLatin1(c.alter));

        ASSERT_EQ(program.open(), std::nullopt) << c.alter;
        EXPECT_EQ(program.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 51);
        QStringList columns;
        // lower() makes a column that kept its own spelling, such as Cash_Amount, comparable with
        // the name in the fresh shape.
        for (const QVariantMap& row :
            program.rows(QStringLiteral("SELECT lower(name) AS name FROM pragma_table_info('%1')").arg(c.table)))
            columns.append(row.value(QStringLiteral("name")).toString());
        QStringList expected;
        for (const QString& column : freshShape().columns.value(QString::fromLatin1(c.table)).keys())
            expected.append(column);
        std::sort(columns.begin(), columns.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(columns, expected) << c.alter;
    }
}

TEST(SchemaUpgradeFaults, FailingStepLeavesTheFileAsItWasAndTheNextOpeningRetries)
{
    test::LogCapture log;
    UpgradeProgram program;
    test::writeLegacyDatabase(program.path(), 21);
    // The trigger aborts an UPDATE on products, and step 22 makes one when it renames categories.
    // The row is needed, because a trigger fires per updated row and an empty table would let the
    // step pass.
    test::execOnFile(program.path(),
        QStringLiteral("INSERT INTO products (id, name, category) VALUES (1, 'Ayran', 'Ayran');"
                       "CREATE TRIGGER products_locked BEFORE UPDATE ON products BEGIN SELECT RAISE(ABORT, 'kilitli'); END;"));
    // Taken after the setup and before the opening, so any byte the failed upgrade leaves behind
    // will show.
    const QByteArray before = test::fileBytes(program.path());

    const std::optional<QString> error = program.open();
    ASSERT_TRUE(error);
    // The message has to name the version found, the step that failed and SQLite's own reason,
    // here the text raised by the trigger.
    EXPECT_TRUE(error->contains(QStringLiteral("Sürüm 21"))) << error->toStdString();
    EXPECT_TRUE(error->contains(QStringLiteral("adım 22"))) << error->toStdString();
    EXPECT_TRUE(error->contains(QStringLiteral("kilitli"))) << error->toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Sürüm 21 veritabanı yükseltilemedi (adım 22)")), 1);
    // Equal bytes cover more than the rows: the user_version and the journal mode are kept in the
    // file header, so neither may have changed. The missing -wal file shows that no changes are
    // waiting beside the database either.
    EXPECT_EQ(test::fileBytes(program.path()), before);
    EXPECT_FALSE(QFile::exists(program.path() + QStringLiteral("-wal")));

    test::execOnFile(program.path(), QStringLiteral("DROP TRIGGER products_locked"));
    // The same program object opens again, without being rebuilt. The renamed category below
    // proves that step 22 ran this time and was not skipped as already done.
    ASSERT_EQ(program.open(), std::nullopt);
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT category FROM products WHERE id = 1")).toString(),
        QStringLiteral("Süt ve Süt Ürünleri"));
}

TEST(SchemaUpgradeFaults, FailedMirrorSyncIsCaughtAndTheUpgradeCompletes)
{
    UpgradeProgram program;
    test::writeLegacyDatabase(program.path(), 26);
    // RAISE(ABORT) undoes only the failing statement and keeps the transaction open, so the
    // remaining steps can go on inside it after the error is caught. The next test changes just
    // this detail.
    test::execOnFile(program.path(),
        QStringLiteral("INSERT INTO suppliers (id, company_name, balance, created_at) VALUES (4, 'T', 250, 't');"
                       "CREATE TRIGGER no_accounts BEFORE INSERT ON cari_accounts BEGIN SELECT RAISE(ABORT, 'dolu'); END;"));

    ASSERT_EQ(program.open(), std::nullopt);
    EXPECT_EQ(program.scalar(QStringLiteral("PRAGMA user_version")).toInt(), 51);
    // No mirror account was written, yet the version is 51 and the flag below is set, so later
    // openings will not run this step again.
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT count(*) FROM cari_accounts")).toInt(), 0);
    EXPECT_EQ(program.scalar(QStringLiteral("SELECT value FROM app_settings WHERE key = 'cari_supplier_balance_sync_v27'"))
                  .toString(),
        QStringLiteral("1"));
}

TEST(SchemaUpgradeFaults, CaughtStepThatEndedTheTransactionFailsTheUpgrade)
{
    // RAISE(ROLLBACK) ends the whole transaction, as SQLite does by itself on a full disk. The mirror
    // sync catches the error; the steps after it must not then commit one by one.
    UpgradeProgram program;
    test::writeLegacyDatabase(program.path(), 26);
    test::execOnFile(program.path(),
        QStringLiteral("INSERT INTO suppliers (id, company_name, balance, created_at) VALUES (4, 'T', 250, 't');"
                       "CREATE TRIGGER no_accounts BEFORE INSERT ON cari_accounts "
                       "BEGIN SELECT RAISE(ROLLBACK, 'disk dolu'); END;"));
    const QByteArray before = test::fileBytes(program.path());

    const std::optional<QString> error = program.open();
    ASSERT_TRUE(error);
    // The error names step 27, where the transaction was lost, even though that step caught the
    // original failure. The check therefore takes place before later steps have written anything.
    EXPECT_TRUE(error->contains(QStringLiteral("adım 27"))) << error->toStdString();
    EXPECT_EQ(test::fileBytes(program.path()), before);
    // Read straight from the file, as the program did not manage to open it. It still says 26, so
    // another opening would start from the same version.
    EXPECT_EQ(test::scalarOnFile(program.path(), QStringLiteral("PRAGMA user_version")), QStringLiteral("26"));
}
