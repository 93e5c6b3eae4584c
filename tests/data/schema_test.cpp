#include "data/database_service.h"

#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

using namespace tarvo;
using data::Sql;

namespace {

// googletest creates a new fixture object for each test, so no rows carry over from one test to
// the next. That is why tests can write ids such as 1 literally: the first row of an empty table
// gets that id.
class FreshSchema : public testing::Test {
protected:
    // hooks() is virtual, so it is called here and not in a constructor: during construction of
    // this base the override in SeedPlacement would not be reached.
    void SetUp() override { db = test::makeDatabase(folders.dataFolder(), hooks()); }

    // Empty hooks mean that no test using this fixture directly gets seeded rows. A derived
    // fixture overrides this to supply its own.
    virtual data::SchemaHooks hooks() { return {}; }

    // result() blocks until the job has finished and then returns what the lambda returned, so a
    // test can use the value on its next line. An exception that leaves the lambda comes out of
    // result() and fails the test.
    template <typename F>
    auto job(F f)
    {
        return db->run(std::move(f)).result();
    }

    // Runs one statement and gives the SQLite extended code it failed with, or 0.
    int failureCode(const QString& statement)
    {
        // The statement is captured by value, so the job has its own copy of the text. The error
        // is caught inside the job and becomes an ordinary number. Each call is a job of its own,
        // and a refused statement leaves the rows of earlier calls in place, which the constraint
        // tests depend on.
        return job([statement](Sql& sql) {
            try {
                sql.execute(statement);
                return 0;
            } catch (const data::SqlError& e) {
                return e.extendedCode();
            }
        });
    }

    // Members are destroyed in reverse order of declaration. With folders declared first, the
    // database is destroyed while its folder object still exists.
    test::TempFolders folders;
    std::unique_ptr<data::DatabaseService> db;
};

// SQLite's extended codes carry the primary code in the low byte, here 19 for a constraint, and
// the detail above it: 275 = 19 + 1 * 256, 2067 = 19 + 8 * 256, 1299 = 19 + 5 * 256.
constexpr int kConstraintCheck = 275;
constexpr int kConstraintUnique = 2067;
constexpr int kConstraintNotNull = 1299;

} // namespace

TEST_F(FreshSchema, HasExactlyTheTablesOfTheProgram)
{
    // The list is compared position by position, so it must keep the order of the query's ORDER
    // BY. That order is by byte, which puts "order_items" before "orders", because an underscore
    // sorts before a small letter. sqlite_sequence is SQLite's own table and appears once a table
    // uses AUTOINCREMENT.
    const QStringList expected {
        "accounting_transactions", "app_settings", "barcode_cache", "branch_product_prices", "branch_product_stock",
        "branch_stock_transfers", "business_branches", "cari_accounts", "cari_transactions", "company_info",
        "customer_transactions", "customers", "daily_registers", "hardware_settings", "modifier_groups",
        "modifier_options", "order_items", "orders", "product_categories", "product_modifier_groups",
        "product_variants", "products", "promotions", "purchase_invoice_items", "purchase_invoices", "recipe_items",
        "recipes", "shifts", "sqlite_sequence", "stock_movements", "supplier_transactions", "suppliers",
        "table_order_items", "table_orders", "user_logs", "users",
    };
    const QStringList tables = job([](Sql& sql) {
        QStringList names;
        for (const auto& row : sql.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")))
            names.append(row.value(QStringLiteral("name")).toString());
        return names;
    });
    EXPECT_EQ(tables, expected);
}

TEST_F(FreshSchema, NamedIndexesCoverTheirColumns)
{
    struct Expected {
        const char* index;
        const char* table;
        QStringList columns; // a trailing " DESC" marks a descending column
        bool unique;
        bool partial;
    };
    // The barcode index is both unique and partial. The next test shows what that combination
    // means for rows with a blank barcode.
    const Expected expected[] = {
        { "idx_product_variants_product", "product_variants", { "product_id" }, false, false },
        { "idx_product_variants_barcode", "product_variants", { "barcode" }, true, true },
        { "idx_table_orders_status", "table_orders", { "status", "created_at DESC" }, false, false },
        { "idx_branch_product_prices_branch", "branch_product_prices", { "branch_id" }, false, false },
        { "idx_branch_product_stock_branch", "branch_product_stock", { "branch_id" }, false, false },
        { "idx_branch_stock_transfers_status", "branch_stock_transfers", { "status" }, false, false },
        { "idx_cari_transactions_customer_id", "cari_transactions", { "customer_id" }, false, false },
        { "idx_cari_transactions_date", "cari_transactions", { "date DESC" }, false, false },
        { "idx_user_logs_created_at", "user_logs", { "created_at" }, false, false },
        { "idx_barcode_cache_updated_at", "barcode_cache", { "updated_at" }, false, false },
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.index);
        const QString index = QString::fromLatin1(e.index);
        const QString table = QString::fromLatin1(e.table);
        const auto facts = job([index, table](Sql& sql) {
            QVariantMap out;
            for (const auto& row : sql.query(QStringLiteral("PRAGMA index_list(%1)").arg(table))) {
                if (row.value(QStringLiteral("name")).toString() == index) {
                    // These two keys are set only when the index is found among the table's
                    // indexes, and the assertion after the job uses their presence as the sign
                    // that it exists.
                    out.insert(QStringLiteral("unique"), row.value(QStringLiteral("unique")));
                    out.insert(QStringLiteral("partial"), row.value(QStringLiteral("partial")));
                }
            }
            QStringList columns;
            // index_xinfo is used because index_info does not report the sort direction. It also
            // lists columns SQLite adds by itself, such as the rowid, and marks them with key 0.
            // For idx_table_orders_status the rows with key 1 give "status" and "created_at DESC",
            // and the rowid entry is skipped.
            for (const auto& row : sql.query(QStringLiteral("PRAGMA index_xinfo(%1)").arg(index))) {
                if (row.value(QStringLiteral("key")).toInt() != 1)
                    continue;
                QString column = row.value(QStringLiteral("name")).toString();
                if (row.value(QStringLiteral("desc")).toInt() == 1)
                    column += QStringLiteral(" DESC");
                columns.append(column);
            }
            out.insert(QStringLiteral("columns"), columns);
            return out;
        });
        ASSERT_TRUE(facts.contains(QStringLiteral("unique"))) << "index missing";
        EXPECT_EQ(facts.value(QStringLiteral("columns")).toStringList(), e.columns);
        EXPECT_EQ(facts.value(QStringLiteral("unique")).toBool(), e.unique);
        EXPECT_EQ(facts.value(QStringLiteral("partial")).toBool(), e.partial);
    }
}

TEST_F(FreshSchema, VariantBarcodesAreUniqueOnlyWhenNotBlank)
{
    // This product gets id 1, the product_id used by the variants below.
    EXPECT_EQ(failureCode(QStringLiteral("INSERT INTO products (name) VALUES ('Tişört')")), 0);
    // Each blank form is inserted twice, since the second insert is the one that could collide.
    // SQLite treats NULLs as distinct in a unique index anyway, but two '' or two '   ' would
    // clash if the index covered them. The single '123' is accepted here and prepares the refusal
    // below.
    for (const char* barcode : { "NULL", "''", "'   '", "NULL", "''", "'   '", "'123'" }) {
        SCOPED_TRACE(barcode);
        EXPECT_EQ(failureCode(QStringLiteral("INSERT INTO product_variants (product_id, barcode) VALUES (1, %1)")
                                  .arg(QString::fromLatin1(barcode))),
            0);
    }
    EXPECT_EQ(failureCode(QStringLiteral("INSERT INTO product_variants (product_id, barcode) VALUES (1, '123')")),
        kConstraintUnique);
}

TEST_F(FreshSchema, ConstraintsRefuseBadRows)
{
    // The cases run in this order on one database, and a refusal often needs the accepted row
    // before it: the second user 'ali' fails because the first was stored. The bare 1555 is
    // SQLite's code for a duplicate primary key, 19 + 6 * 256. It differs from kConstraintUnique
    // because product_modifier_groups has the pair itself as its primary key.
    const struct {
        const char* statement;
        int code;
    } cases[] = {
        { "INSERT INTO cari_accounts (name, type, created_at) VALUES ('Ali', 'customer', 't')", 0 },
        { "INSERT INTO cari_accounts (name, type, created_at) VALUES ('Veli', 'supplier', 't')", 0 },
        { "INSERT INTO cari_accounts (name, type, created_at) VALUES ('Ayşe', 'other', 't')", kConstraintCheck },
        { "INSERT INTO cari_transactions (customer_id, amount, type, date) VALUES (1, 5, 'debt', 't')", 0 },
        { "INSERT INTO cari_transactions (customer_id, amount, type, date) VALUES (1, 5, 'payment', 't')", 0 },
        { "INSERT INTO cari_transactions (customer_id, amount, type, date) VALUES (1, 5, 'refund', 't')",
            kConstraintCheck },
        { "INSERT INTO users (full_name, username, password, created_at) VALUES ('A', 'ali', 'h', 't')", 0 },
        { "INSERT INTO users (full_name, username, password, created_at) VALUES ('B', 'ali', 'h', 't')",
            kConstraintUnique },
        { "INSERT INTO app_settings (key, value) VALUES ('k', NULL)", kConstraintNotNull },
        { "INSERT INTO recipes (product_id, created_at, updated_at) VALUES (1, 't', 't')", 0 },
        { "INSERT INTO recipes (product_id, created_at, updated_at) VALUES (1, 't', 't')", kConstraintUnique },
        { "INSERT INTO recipe_items (recipe_id, ingredient_product_id) VALUES (1, 2)", 0 },
        { "INSERT INTO recipe_items (recipe_id, ingredient_product_id) VALUES (1, 2)", kConstraintUnique },
        { "INSERT INTO product_modifier_groups (product_id, group_id) VALUES (1, 2)", 0 },
        { "INSERT INTO product_modifier_groups (product_id, group_id) VALUES (1, 2)", 1555 },
        { "INSERT INTO branch_product_stock (product_id, branch_id, updated_at) VALUES (1, 1, 't')", 0 },
        { "INSERT INTO branch_product_stock (product_id, branch_id, updated_at) VALUES (1, 1, 't')",
            kConstraintUnique },
        // Relations are documented, not enforced: a movement of an unknown product is stored.
        { "INSERT INTO stock_movements (product_id, change_amount, movement_type, created_at) "
          "VALUES (999, 1, 'SATIS', 't')",
            0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_EQ(failureCode(QString::fromLatin1(c.statement)), c.code);
    }
}

TEST_F(FreshSchema, DefaultsOfKeyColumns)
{
    // The inserts name just a few columns, so what the SELECT below returns for the others comes
    // from the defaults in the schema. The one for hardware_settings gives nothing but the id.
    const auto rows = job([](Sql& sql) {
        sql.execute(QStringLiteral("INSERT INTO products (name) VALUES ('Su')"));
        sql.execute(QStringLiteral("INSERT INTO users (full_name, username, password, created_at) "
                                   "VALUES ('A', 'a', 'h', 't')"));
        sql.execute(QStringLiteral("INSERT INTO hardware_settings (id) VALUES (1)"));
        sql.execute(QStringLiteral("INSERT INTO shifts (user_id, start_time) VALUES (1, 't')"));
        sql.execute(QStringLiteral("INSERT INTO orders (total_amount, created_at) VALUES (10, 't')"));
        sql.execute(QStringLiteral("INSERT INTO purchase_invoices (supplier_id, total_amount, date, created_at) "
                                   "VALUES (1, 5, 'd', 't')"));
        sql.execute(QStringLiteral("INSERT INTO table_orders (table_id, table_name, created_at, updated_at) "
                                   "VALUES ('m1', 'Masa 1', 't', 't')"));
        sql.execute(QStringLiteral("INSERT INTO cari_accounts (name, type, created_at) VALUES ('Ali', 'customer', 't')"));
        sql.execute(QStringLiteral("INSERT INTO promotions (name, buy_product_id, free_product_id, created_at) "
                                   "VALUES ('3 al 1 öde', 1, 1, 't')"));
        QVariantMap all;
        // The tables hold one row each at this point, so queryOne has exactly that row to return.
        // The values are flattened into one map under "table.column", for example
        // "orders.payment_type".
        for (const char* table : { "products", "users", "hardware_settings", "shifts", "orders", "purchase_invoices",
                 "table_orders", "cari_accounts", "promotions" }) {
            const auto row = sql.queryOne(QStringLiteral("SELECT * FROM %1").arg(QString::fromLatin1(table)));
            for (auto it = row->begin(); it != row->end(); ++it)
                all.insert(QString::fromLatin1(table) + QLatin1Char('.') + it.key(), it.value());
        }
        return all;
    });
    // An invalid QVariant() stands for a column that must be NULL. The C++ type of the other
    // values matters too: 0.0 asks for a REAL column, while 0 does not check the type.
    const struct {
        const char* column;
        QVariant value;
    } expected[] = {
        { "products.is_stock_tracked", 1 }, { "products.buy_price", 0.0 }, { "products.vat_rate", 18 },
        { "products.critical_stock", 10 }, { "products.unit_type", "Adet" }, { "products.is_raw_material", 0 },
        { "products.product_type", "retail" }, { "products.show_in_menu", 1 }, { "products.is_featured", 0 },
        { "products.kitchen_station", "general" }, { "products.has_variants", 0 }, { "products.stock", QVariant() },
        { "users.must_change_password", 0 }, { "users.role", "USER" }, { "users.permissions", "{}" },
        { "users.personal_info", "{}" }, { "users.totp_enabled", 0 }, { "users.is_active", 1 },
        { "users.branch_id", QVariant() }, { "hardware_settings.paper_width_mm", 80 },
        { "hardware_settings.pos_host", "127.0.0.1" }, { "hardware_settings.pos_port", 9100 },
        { "hardware_settings.pos_terminal_id", "TERM01" }, { "hardware_settings.simulation_mode", 1 },
        { "hardware_settings.pos_timeout_seconds", 60 }, { "hardware_settings.terminal_brand", "generic" },
        { "hardware_settings.ads_enabled", 0 }, { "hardware_settings.printer_enabled", 1 },
        { "hardware_settings.okc_enabled", 1 }, { "shifts.status", "open" }, { "shifts.opening_balance", 0.0 },
        { "shifts.actual_cash", QVariant() }, { "orders.payment_type", "Nakit" }, { "orders.is_refunded", 0 },
        { "purchase_invoices.payment_type", "CARI" }, { "table_orders.status", "submitted" },
        { "table_orders.source", "qr" }, { "table_orders.total_amount", 0.0 }, { "cari_accounts.balance", 0.0 },
        { "cari_accounts.is_corporate", 0 }, { "promotions.buy_quantity", 3 }, { "promotions.free_quantity", 1 },
        { "promotions.is_active", 1 },
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.column);
        const QString key = QString::fromLatin1(e.column);
        // value() gives an invalid QVariant for a missing key as well as for NULL, so this check
        // keeps a column that does not exist from passing as one that is NULL.
        ASSERT_TRUE(rows.contains(key));
        const QVariant actual = rows.value(key);
        if (!e.value.isValid()) {
            EXPECT_FALSE(actual.isValid());
            continue;
        }
        // REAL columns must come back as REAL even when the default is written as a whole number.
        if (e.value.metaType().id() == QMetaType::Double) {
            EXPECT_EQ(actual.metaType().id(), QMetaType::Double);
        }
        // Comparing as text makes integers of different widths equal, such as an int 18 here and a
        // 64-bit 18 from the database. It also makes 0.0 and 0 equal, since both print as "0", and
        // that is why the type was checked separately above.
        EXPECT_EQ(actual.toString(), e.value.toString());
    }
}

TEST_F(FreshSchema, LaterColumnsStandAtTheEndInTheirOrder)
{
    // The shape comparison in the upgrade tests goes by column name and cannot see positions, so
    // order is checked here. cari_accounts has 11 columns: mid(6) skips the first six and leaves
    // the five at positions 6 to 10.
    const auto columns = job([](Sql& sql) {
        return QList<QStringList> { sql.columnNames(QStringLiteral("stock_movements")),
            sql.columnNames(QStringLiteral("users")), sql.columnNames(QStringLiteral("cari_accounts")) };
    });
    EXPECT_EQ(columns[0].last(), QStringLiteral("branch_id"));
    EXPECT_EQ(columns[1].last(), QStringLiteral("branch_id"));
    EXPECT_EQ(columns[2].mid(6),
        (QStringList { "address", "note", "tckn_vkn", "tax_office", "is_corporate" }));
    EXPECT_EQ(columns[2].size(), 11);
}

TEST_F(FreshSchema, BranchColumnsAndPreparedTimeAreWritable)
{
    // An unknown column would raise an error that leaves the job, so the first two inserts are
    // proved just by getting past them. changes() counts the rows of the latest statement, the
    // UPDATE, which touches the single table_orders row and gives 1.
    const auto ok = job([](Sql& sql) {
        sql.execute(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, "
                                   "created_at, branch_id) VALUES ('Kira', 'GIDER', 'Kira', 100, 'KASA', 't', 2)"));
        sql.execute(QStringLiteral("INSERT INTO daily_registers (date, expected_cash, actual_cash, expected_bank, "
                                   "actual_bank, difference, created_at, branch_id) VALUES ('d', 1, 1, 0, 0, 0, 't', 2)"));
        sql.execute(QStringLiteral("INSERT INTO table_orders (table_id, table_name, created_at, updated_at) "
                                   "VALUES ('m1', 'Masa 1', 't', 't')"));
        sql.execute(QStringLiteral("UPDATE table_orders SET prepared_at = 'p'"));
        return sql.changes();
    });
    EXPECT_EQ(ok, 1);
}

TEST_F(FreshSchema, IdsAreNeverReused)
{
    // Deleting the row with the highest id is the case that matters. A plain INTEGER PRIMARY KEY
    // would hand out 1 again, but AUTOINCREMENT remembers the highest id ever used and gives 2.
    const qint64 secondId = job([](Sql& sql) {
        const qint64 first = sql.insert(QStringLiteral("INSERT INTO products (name) VALUES ('A')"));
        sql.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), { first });
        return sql.insert(QStringLiteral("INSERT INTO products (name) VALUES ('B')"));
    });
    EXPECT_EQ(secondId, 2);
}

// Seeds run where their tables exist and the tables that come after them do not.
class SeedPlacement : public FreshSchema {
protected:
    data::SchemaHooks hooks() override
    {
        data::SchemaHooks h;
        // The hooks reach seen through the captured fixture pointer, so the fixture must outlive
        // the opening, and seen should be read only once the opening has finished.
        auto record = [this](const char* seed, Sql& sql) {
            QStringList present;
            // Present tables are listed in the order of this array, not in the order of their
            // creation. branch_product_prices and cari_accounts appear in none of the expected
            // entries: they are probes for tables that must not exist yet when the seeds run.
            for (const char* table : { "user_logs", "hardware_settings", "product_categories", "modifier_groups",
                     "business_branches", "branch_product_prices", "cari_accounts" }) {
                if (sql.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?"),
                           { QString::fromLatin1(table) })
                        .toInt()
                    > 0)
                    present.append(QString::fromLatin1(table));
            }
            seen.append(QString::fromLatin1(seed) + QLatin1Char(':') + present.join(QLatin1Char(',')));
        };
        h.seedFirstAdministrator = [record](Sql& sql) { record("admin", sql); };
        h.seedHardwareSettingsRow = [record](Sql& sql) { record("hardware", sql); };
        h.seedSystemCategories = [record](Sql& sql) { record("categories", sql); };
        h.seedMainBranch = [record](Sql& sql) { record("branch", sql); };
        return h;
    }
    QStringList seen;
};

TEST_F(SeedPlacement, SeedsRunRightAfterTheirTables)
{
    // The seeds run during opening, so waiting here makes the record complete before it is
    // compared.
    db->open().waitForFinished();
    // An entry fixes both sides of a seed's place. The "categories" entry has product_categories
    // but not modifier_groups, so that seed runs after the first table is created and before the
    // second.
    EXPECT_EQ(seen,
        (QStringList {
            "admin:user_logs",
            "hardware:user_logs,hardware_settings",
            "categories:user_logs,hardware_settings,product_categories",
            "branch:user_logs,hardware_settings,product_categories,modifier_groups,business_branches",
        }));
}
