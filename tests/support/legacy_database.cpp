/*
 * Creates SQLite files with the schema of a chosen version and fills them with one known row per
 * table. A static list of tables, in which each column carries the version that brought it, drives
 * both the writing and the name queries, so for the same version they agree on what exists.
 * LegacyFile owns the connection and turns SQLite errors into exceptions. writeLegacyDatabase has
 * to run before insertLegacyFixtureRows, with the same path and version, because the second only
 * inserts into tables that are already there.
 */
#include "support/legacy_database.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>
#include <vector>

namespace tarvo::test {

namespace {

// One column of a table. There is no field for the end of a column: once its version is reached,
// it stays in the table for all later versions.
struct LegacyColumn {
    // First version that has the column. The test is since <= version, so a column marked 8 is
    // absent at 7 and present at 8.
    int since;
    // Name and type must be the first two words, with a single space between them:
    // legacyColumnName reads the first word and fixtureValue the second. The whole text also goes
    // unchanged into CREATE TABLE, so it has to be valid SQLite.
    const char* definition; // "name TYPE ..."
};

struct LegacyTable {
    const char* name;
    // Looked at before the columns: below this version the table is left out as a whole, whatever
    // its columns say.
    int since;
    // The order here becomes the column order of the created table, also for columns that came
    // later. In purchase_invoices the columns of version 12 stand before total_amount of version
    // 11, and a file written at version 12 has them in that place.
    std::vector<LegacyColumn> columns;
    // No version is checked for these, so a constraint may name only columns as old as the table
    // itself. One that named a later column would make CREATE TABLE fail for the versions in
    // between.
    std::vector<const char*> constraints; // table constraints, there from the table's first version
};

// An index, created once the tables are in place. Its version must not be lower than that of the
// table and columns it names, or SQLite refuses the statement.
struct LegacyIndex {
    int since;
    const char* sql;
};

// Which version brought each table and column.
const std::vector<LegacyTable>& legacySchema()
{
    // Built on the first call and constant until the program ends, so pointers into it stay valid.
    // To read an entry, take the columns whose number is not above the wanted version: order_items
    // has five columns at version 4, seven at 30, eight at 35 and ten at 50. A new column belongs
    // at its place in the table's column order, with its own version number, while the numbers of
    // existing columns must stay, since they decide what older files look like.
    static const std::vector<LegacyTable> tables = {
        { "products", 1,
            { { 1, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 1, "barcode TEXT" }, { 1, "name TEXT" },
                { 1, "category TEXT" }, { 1, "stock INTEGER" }, { 1, "price REAL" },
                { 2, "is_stock_tracked INTEGER NOT NULL DEFAULT 1" }, { 8, "buy_price REAL NOT NULL DEFAULT 0.0" },
                { 8, "vat_rate INTEGER NOT NULL DEFAULT 18" }, { 8, "critical_stock INTEGER NOT NULL DEFAULT 10" },
                { 8, "unit_type TEXT NOT NULL DEFAULT 'Adet'" }, { 26, "is_raw_material INTEGER NOT NULL DEFAULT 0" },
                { 33, "image_path TEXT" }, { 34, "product_type TEXT NOT NULL DEFAULT 'retail'" },
                { 39, "show_in_menu INTEGER NOT NULL DEFAULT 1" }, { 40, "is_featured INTEGER NOT NULL DEFAULT 0" },
                { 40, "name_en TEXT" }, { 40, "menu_sort_order INTEGER NOT NULL DEFAULT 0" },
                { 42, "menu_description TEXT" }, { 42, "menu_description_en TEXT" }, { 42, "allergens_json TEXT" },
                { 42, "kitchen_station TEXT NOT NULL DEFAULT 'general'" },
                { 50, "has_variants INTEGER NOT NULL DEFAULT 0" } },
            {} },
        { "sales", 3,
            { { 3, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 3, "total_amount REAL NOT NULL" },
                { 3, "payment_type TEXT NOT NULL DEFAULT 'Nakit'" }, { 3, "created_at TEXT NOT NULL" } },
            {} },
        { "orders", 4,
            { { 4, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 4, "total_amount REAL NOT NULL" },
                { 4, "payment_type TEXT NOT NULL DEFAULT 'Nakit'" }, { 4, "created_at TEXT NOT NULL" },
                { 4, "is_refunded INTEGER NOT NULL DEFAULT 0" }, { 6, "customer_id INTEGER" },
                { 17, "invoice_uuid TEXT" }, { 17, "invoice_status TEXT" }, { 21, "cash_amount REAL" },
                { 21, "card_amount REAL" }, { 41, "table_id TEXT" }, { 41, "table_name TEXT" },
                { 41, "waiter_user_id INTEGER" }, { 43, "branch_id INTEGER" } },
            {} },
        { "order_items", 4,
            { { 4, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 4, "order_id INTEGER NOT NULL" },
                { 4, "product_id INTEGER NOT NULL" }, { 4, "quantity INTEGER NOT NULL" },
                { 4, "unit_price REAL NOT NULL" }, { 30, "is_promotional INTEGER NOT NULL DEFAULT 0" },
                { 30, "promotion_id INTEGER" }, { 35, "modifiers_json TEXT" }, { 50, "variant_id INTEGER" },
                { 50, "variant_label TEXT" } },
            { "FOREIGN KEY (order_id) REFERENCES orders(id)", "FOREIGN KEY (product_id) REFERENCES products(id)" } },
        { "stock_movements", 5,
            { { 5, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 5, "product_id INTEGER NOT NULL" },
                { 5, "change_amount INTEGER NOT NULL" }, { 5, "movement_type TEXT NOT NULL" }, { 5, "note TEXT" },
                { 5, "created_at TEXT NOT NULL" }, { 48, "branch_id INTEGER" } },
            { "FOREIGN KEY (product_id) REFERENCES products(id)" } },
        { "customers", 6,
            { { 6, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 6, "name TEXT NOT NULL" }, { 6, "phone TEXT" },
                { 6, "balance REAL NOT NULL DEFAULT 0" }, { 17, "tckn_vkn TEXT" }, { 17, "tax_office TEXT" },
                { 17, "is_corporate INTEGER NOT NULL DEFAULT 0" } },
            {} },
        { "customer_transactions", 6,
            { { 6, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 6, "customer_id INTEGER NOT NULL" },
                { 6, "amount REAL NOT NULL" }, { 6, "type TEXT NOT NULL" }, { 6, "note TEXT" },
                { 6, "created_at TEXT NOT NULL" } },
            { "FOREIGN KEY (customer_id) REFERENCES customers(id)" } },
        { "suppliers", 7,
            { { 7, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 7, "company_name TEXT NOT NULL" },
                { 7, "contact_name TEXT" }, { 7, "phone TEXT" }, { 7, "address TEXT" },
                { 7, "balance REAL NOT NULL DEFAULT 0.0" }, { 7, "created_at TEXT NOT NULL" } },
            {} },
        { "supplier_transactions", 7,
            { { 7, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 7, "supplier_id INTEGER NOT NULL" },
                { 7, "amount REAL NOT NULL" }, { 7, "type TEXT NOT NULL" }, { 7, "note TEXT" },
                { 7, "created_at TEXT NOT NULL" } },
            { "FOREIGN KEY (supplier_id) REFERENCES suppliers(id)" } },
        { "company_info", 7,
            { { 7, "id INTEGER PRIMARY KEY" }, { 7, "my_company_name TEXT" }, { 7, "tax_no TEXT" },
                { 7, "address TEXT" }, { 7, "phone TEXT" } },
            {} },
        { "accounting_transactions", 9,
            { { 9, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 9, "title TEXT NOT NULL" }, { 9, "type TEXT NOT NULL" },
                { 9, "category TEXT NOT NULL" }, { 9, "amount REAL NOT NULL" }, { 9, "payment_method TEXT NOT NULL" },
                { 9, "created_at TEXT NOT NULL" }, { 47, "branch_id INTEGER" } },
            {} },
        { "daily_registers", 10,
            { { 10, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 10, "date TEXT NOT NULL" },
                { 10, "expected_cash REAL NOT NULL" }, { 10, "actual_cash REAL NOT NULL" },
                { 10, "expected_bank REAL NOT NULL" }, { 10, "actual_bank REAL NOT NULL" },
                { 10, "difference REAL NOT NULL" }, { 10, "note TEXT" }, { 10, "created_at TEXT NOT NULL" },
                { 47, "branch_id INTEGER" } },
            {} },
        { "purchase_invoices", 11,
            { { 11, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 11, "supplier_id INTEGER NOT NULL" },
                { 11, "invoice_number TEXT" }, { 12, "waybill_number TEXT" },
                { 12, "payment_type TEXT NOT NULL DEFAULT 'CARI'" }, { 12, "gross_total REAL NOT NULL DEFAULT 0" },
                { 12, "discount_total REAL NOT NULL DEFAULT 0" }, { 12, "tax_total REAL NOT NULL DEFAULT 0" },
                { 11, "total_amount REAL NOT NULL" }, { 11, "date TEXT NOT NULL" }, { 11, "created_at TEXT NOT NULL" } },
            { "FOREIGN KEY (supplier_id) REFERENCES suppliers(id)" } },
        { "purchase_invoice_items", 11,
            { { 11, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 11, "invoice_id INTEGER NOT NULL" },
                { 11, "product_id INTEGER NOT NULL" }, { 11, "quantity INTEGER NOT NULL" },
                { 11, "buy_price REAL NOT NULL" }, { 12, "discount_rate REAL NOT NULL DEFAULT 0" },
                { 12, "tax_rate REAL NOT NULL DEFAULT 0" }, { 11, "total_price REAL NOT NULL" } },
            { "FOREIGN KEY (invoice_id) REFERENCES purchase_invoices(id)",
                "FOREIGN KEY (product_id) REFERENCES products(id)" } },
        { "users", 13,
            { { 13, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 13, "full_name TEXT NOT NULL" },
                { 13, "username TEXT NOT NULL UNIQUE" }, { 13, "password TEXT NOT NULL" },
                { 29, "must_change_password INTEGER NOT NULL DEFAULT 0" }, { 13, "role TEXT NOT NULL DEFAULT 'USER'" },
                { 13, "permissions TEXT NOT NULL DEFAULT '{}'" }, { 13, "personal_info TEXT NOT NULL DEFAULT '{}'" },
                { 31, "totp_secret TEXT" }, { 31, "totp_enabled INTEGER NOT NULL DEFAULT 0" },
                { 13, "is_active INTEGER NOT NULL DEFAULT 1" }, { 13, "created_at TEXT NOT NULL" },
                { 48, "branch_id INTEGER" } },
            {} },
        { "user_logs", 13,
            { { 13, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 13, "user_id INTEGER" }, { 13, "action TEXT NOT NULL" },
                { 13, "description TEXT" }, { 13, "created_at TEXT NOT NULL" } },
            { "FOREIGN KEY (user_id) REFERENCES users(id)" } },
        { "hardware_settings", 14,
            { { 14, "id INTEGER PRIMARY KEY" }, { 14, "paper_width_mm INTEGER NOT NULL DEFAULT 80" },
                { 14, "printer_name TEXT" }, { 14, "pos_host TEXT NOT NULL DEFAULT '127.0.0.1'" },
                { 14, "pos_port INTEGER NOT NULL DEFAULT 9100" }, { 14, "pos_terminal_id TEXT NOT NULL DEFAULT 'TERM01'" },
                { 14, "simulation_mode INTEGER NOT NULL DEFAULT 1" },
                { 14, "pos_timeout_seconds INTEGER NOT NULL DEFAULT 60" },
                { 15, "terminal_brand TEXT NOT NULL DEFAULT 'generic'" }, { 18, "ad_media_paths TEXT" },
                { 19, "ads_enabled INTEGER NOT NULL DEFAULT 0" }, { 20, "printer_enabled INTEGER NOT NULL DEFAULT 1" },
                { 49, "okc_enabled INTEGER NOT NULL DEFAULT 1" } },
            {} },
        { "shifts", 16,
            { { 16, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 16, "user_id INTEGER NOT NULL" },
                { 16, "start_time TEXT NOT NULL" }, { 16, "end_time TEXT" },
                { 16, "opening_balance REAL NOT NULL DEFAULT 0" }, { 16, "cash_sales REAL NOT NULL DEFAULT 0" },
                { 16, "card_sales REAL NOT NULL DEFAULT 0" }, { 16, "return_amount REAL NOT NULL DEFAULT 0" },
                { 16, "expected_cash REAL NOT NULL DEFAULT 0" }, { 16, "actual_cash REAL" },
                { 16, "status TEXT NOT NULL DEFAULT 'open'" } },
            {} },
        { "app_settings", 22, { { 22, "key TEXT PRIMARY KEY" }, { 22, "value TEXT NOT NULL" } }, {} },
        { "barcode_cache", 23,
            { { 23, "barcode TEXT PRIMARY KEY" }, { 23, "product_name TEXT NOT NULL" }, { 23, "category TEXT" },
                { 23, "source TEXT NOT NULL DEFAULT 'api'" }, { 45, "suggested_price REAL" }, { 45, "vat_rate INTEGER" },
                { 23, "updated_at TEXT NOT NULL" } },
            {} },
        { "recipes", 24,
            { { 24, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 24, "product_id INTEGER NOT NULL UNIQUE" },
                { 24, "name TEXT" }, { 24, "created_at TEXT NOT NULL" }, { 24, "updated_at TEXT NOT NULL" } },
            { "FOREIGN KEY (product_id) REFERENCES products(id) ON DELETE CASCADE" } },
        { "recipe_items", 24,
            { { 24, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 24, "recipe_id INTEGER NOT NULL" },
                { 24, "ingredient_product_id INTEGER NOT NULL" }, { 24, "quantity REAL NOT NULL DEFAULT 1" } },
            { "UNIQUE (recipe_id, ingredient_product_id)",
                "FOREIGN KEY (recipe_id) REFERENCES recipes(id) ON DELETE CASCADE",
                "FOREIGN KEY (ingredient_product_id) REFERENCES products(id)" } },
        { "cari_accounts", 25,
            { { 25, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 25, "name TEXT NOT NULL" },
                { 25, "type TEXT NOT NULL CHECK (type IN ('customer', 'supplier'))" }, { 25, "phone TEXT" },
                { 25, "balance REAL NOT NULL DEFAULT 0" }, { 25, "created_at TEXT NOT NULL" }, { 25, "address TEXT" },
                { 25, "note TEXT" }, { 25, "tckn_vkn TEXT" }, { 25, "tax_office TEXT" },
                { 25, "is_corporate INTEGER NOT NULL DEFAULT 0" } },
            {} },
        { "cari_transactions", 25,
            { { 25, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 25, "customer_id INTEGER NOT NULL" },
                { 25, "amount REAL NOT NULL" }, { 25, "type TEXT NOT NULL CHECK (type IN ('debt', 'payment'))" },
                { 25, "date TEXT NOT NULL" }, { 25, "description TEXT" } },
            { "FOREIGN KEY (customer_id) REFERENCES cari_accounts(id) ON DELETE CASCADE" } },
        { "promotions", 30,
            { { 30, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 30, "name TEXT NOT NULL" },
                { 30, "buy_product_id INTEGER NOT NULL" }, { 30, "buy_quantity INTEGER NOT NULL DEFAULT 3" },
                { 30, "free_product_id INTEGER NOT NULL" }, { 30, "free_quantity INTEGER NOT NULL DEFAULT 1" },
                { 30, "is_active INTEGER NOT NULL DEFAULT 1" }, { 30, "created_at TEXT NOT NULL" } },
            { "FOREIGN KEY (buy_product_id) REFERENCES products(id)",
                "FOREIGN KEY (free_product_id) REFERENCES products(id)" } },
        { "product_categories", 32,
            { { 32, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 32, "slug TEXT NOT NULL UNIQUE" },
                { 32, "name TEXT NOT NULL UNIQUE" }, { 32, "subtitle TEXT" }, { 32, "sort_order INTEGER NOT NULL DEFAULT 0" },
                { 32, "is_active INTEGER NOT NULL DEFAULT 1" }, { 32, "is_system INTEGER NOT NULL DEFAULT 0" },
                { 40, "name_en TEXT" } },
            {} },
        { "modifier_groups", 35,
            { { 35, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 35, "name TEXT NOT NULL" },
                { 35, "min_select INTEGER NOT NULL DEFAULT 0" }, { 35, "max_select INTEGER NOT NULL DEFAULT 1" },
                { 35, "is_required INTEGER NOT NULL DEFAULT 0" }, { 35, "sort_order INTEGER NOT NULL DEFAULT 0" },
                { 35, "is_active INTEGER NOT NULL DEFAULT 1" } },
            {} },
        { "modifier_options", 35,
            { { 35, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 35, "group_id INTEGER NOT NULL" },
                { 35, "name TEXT NOT NULL" }, { 35, "price_delta REAL NOT NULL DEFAULT 0" },
                { 35, "ingredient_product_id INTEGER" }, { 35, "deduct_quantity REAL NOT NULL DEFAULT 1" },
                { 35, "is_default INTEGER NOT NULL DEFAULT 0" }, { 35, "sort_order INTEGER NOT NULL DEFAULT 0" },
                { 35, "is_active INTEGER NOT NULL DEFAULT 1" } },
            { "FOREIGN KEY (group_id) REFERENCES modifier_groups(id) ON DELETE CASCADE",
                "FOREIGN KEY (ingredient_product_id) REFERENCES products(id) ON DELETE SET NULL" } },
        { "product_modifier_groups", 35,
            { { 35, "product_id INTEGER NOT NULL" }, { 35, "group_id INTEGER NOT NULL" },
                { 35, "sort_order INTEGER NOT NULL DEFAULT 0" } },
            { "PRIMARY KEY (product_id, group_id)",
                "FOREIGN KEY (product_id) REFERENCES products(id) ON DELETE CASCADE",
                "FOREIGN KEY (group_id) REFERENCES modifier_groups(id) ON DELETE CASCADE" } },
        { "table_orders", 36,
            { { 36, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 36, "remote_event_id TEXT" },
                { 36, "table_id TEXT NOT NULL" }, { 36, "table_name TEXT NOT NULL" },
                { 36, "status TEXT NOT NULL DEFAULT 'submitted'" }, { 36, "total_amount REAL NOT NULL DEFAULT 0" },
                { 36, "note TEXT" }, { 36, "source TEXT NOT NULL DEFAULT 'qr'" }, { 37, "assigned_waiter_id INTEGER" },
                { 37, "approved_by_user_id INTEGER" }, { 37, "approved_at TEXT" }, { 36, "created_at TEXT NOT NULL" },
                { 36, "updated_at TEXT NOT NULL" }, { 38, "prepared_at TEXT" } },
            {} },
        { "table_order_items", 36,
            { { 36, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 36, "table_order_id INTEGER NOT NULL" },
                { 36, "product_id INTEGER NOT NULL" }, { 36, "product_name TEXT NOT NULL" },
                { 36, "quantity INTEGER NOT NULL" }, { 36, "unit_price REAL NOT NULL" }, { 36, "modifiers_json TEXT" },
                { 42, "kitchen_status TEXT NOT NULL DEFAULT 'pending'" }, { 42, "prepared_at TEXT" },
                { 44, "is_cancelled INTEGER NOT NULL DEFAULT 0" } },
            { "FOREIGN KEY (table_order_id) REFERENCES table_orders(id) ON DELETE CASCADE" } },
        { "business_branches", 43,
            { { 43, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 43, "name TEXT NOT NULL" },
                { 43, "manager_email TEXT NOT NULL DEFAULT ''" }, { 43, "authorized_person TEXT NOT NULL DEFAULT ''" },
                { 43, "phone TEXT NOT NULL DEFAULT ''" }, { 43, "is_main INTEGER NOT NULL DEFAULT 0" },
                { 43, "primary_device_id TEXT" }, { 43, "sort_order INTEGER NOT NULL DEFAULT 0" },
                { 43, "created_at TEXT NOT NULL" }, { 43, "updated_at TEXT NOT NULL" } },
            {} },
        { "branch_product_prices", 48,
            { { 48, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 48, "product_id INTEGER NOT NULL" },
                { 48, "branch_id INTEGER NOT NULL" }, { 48, "price REAL NOT NULL" }, { 48, "updated_at TEXT NOT NULL" } },
            { "UNIQUE (product_id, branch_id)", "FOREIGN KEY (product_id) REFERENCES products(id)",
                "FOREIGN KEY (branch_id) REFERENCES business_branches(id)" } },
        { "branch_product_stock", 48,
            { { 48, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 48, "product_id INTEGER NOT NULL" },
                { 48, "branch_id INTEGER NOT NULL" }, { 48, "quantity INTEGER NOT NULL DEFAULT 0" },
                { 48, "updated_at TEXT NOT NULL" } },
            { "UNIQUE (product_id, branch_id)", "FOREIGN KEY (product_id) REFERENCES products(id)",
                "FOREIGN KEY (branch_id) REFERENCES business_branches(id)" } },
        { "branch_stock_transfers", 48,
            { { 48, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 48, "from_branch_id INTEGER NOT NULL" },
                { 48, "to_branch_id INTEGER NOT NULL" }, { 48, "product_id INTEGER NOT NULL" },
                { 48, "quantity INTEGER NOT NULL" }, { 48, "status TEXT NOT NULL DEFAULT 'pending'" }, { 48, "note TEXT" },
                { 48, "created_by_user_id INTEGER" }, { 48, "created_at TEXT NOT NULL" }, { 48, "completed_at TEXT" } },
            { "FOREIGN KEY (from_branch_id) REFERENCES business_branches(id)",
                "FOREIGN KEY (to_branch_id) REFERENCES business_branches(id)",
                "FOREIGN KEY (product_id) REFERENCES products(id)" } },
        { "product_variants", 50,
            { { 50, "id INTEGER PRIMARY KEY AUTOINCREMENT" }, { 50, "product_id INTEGER NOT NULL" }, { 50, "size TEXT" },
                { 50, "color TEXT" }, { 50, "barcode TEXT" }, { 50, "stock INTEGER NOT NULL DEFAULT 0" },
                { 50, "price_override REAL" }, { 50, "is_active INTEGER NOT NULL DEFAULT 1" },
                { 50, "sort_order INTEGER NOT NULL DEFAULT 0" } },
            { "FOREIGN KEY (product_id) REFERENCES products(id) ON DELETE CASCADE" } },
    };
    return tables;
}

// Indexes have versions of their own because some came long after their table: user_logs exists
// from version 13, but its index only from 46, so a file written at version 45 has the table
// without the index.
const std::vector<LegacyIndex>& legacyIndexes()
{
    // The barcode index on product_variants is unique only among the rows its WHERE clause covers.
    // Several variants may have a NULL or blank barcode, while a second row with the same
    // non-blank one is refused.
    static const std::vector<LegacyIndex> indexes = {
        { 25, "CREATE INDEX idx_cari_transactions_customer_id ON cari_transactions(customer_id)" },
        { 25, "CREATE INDEX idx_cari_transactions_date ON cari_transactions(date DESC)" },
        { 36, "CREATE INDEX idx_table_orders_status ON table_orders(status, created_at DESC)" },
        { 46, "CREATE INDEX idx_user_logs_created_at ON user_logs(created_at)" },
        { 46, "CREATE INDEX idx_barcode_cache_updated_at ON barcode_cache(updated_at)" },
        { 48, "CREATE INDEX idx_branch_product_prices_branch ON branch_product_prices(branch_id)" },
        { 48, "CREATE INDEX idx_branch_product_stock_branch ON branch_product_stock(branch_id)" },
        { 48, "CREATE INDEX idx_branch_stock_transfers_status ON branch_stock_transfers(status)" },
        { 50, "CREATE INDEX idx_product_variants_product ON product_variants(product_id)" },
        { 50, "CREATE UNIQUE INDEX idx_product_variants_barcode ON product_variants(barcode) "
              "WHERE barcode IS NOT NULL AND TRIM(barcode) != ''" },
    };
    return indexes;
}

// Gives the part of the definition before the first space, so "price REAL" yields "price". The
// name is not stored separately, which leaves the definition as the single place to change it.
QString legacyColumnName(const LegacyColumn& column)
{
    return QString::fromLatin1(column.definition).section(QLatin1Char(' '), 0, 0);
}

// Finds a table by its exact, case-sensitive name, whatever its version, so callers still have to
// compare since themselves. The pointer refers to the static schema list and must not be deleted;
// it is null for an unknown name.
const LegacyTable* findLegacyTable(const QString& name)
{
    for (const LegacyTable& table : legacySchema()) {
        if (name == QLatin1String(table.name))
            return &table;
    }
    return nullptr;
}

// Owns one SQLite connection for the length of a scope. Failures come out as std::runtime_error,
// so callers need no result checks, and leaving the scope closes the file even then. It must not
// be copied, because both copies would close the same handle.
class LegacyFile {
public:
    explicit LegacyFile(const QString& path)
    {
        // The create flag lets writeLegacyDatabase start from a path where no file exists yet. The
        // encoded path is a temporary that lives until the whole expression ends, so the pointer
        // into it holds for the call.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                nullptr)
            != SQLITE_OK)
            throw std::runtime_error("cannot open legacy file");
    }
    // SQLite rolls back a transaction that is still open when its connection closes. If a
    // statement throws between BEGIN and COMMIT, none of the changes since BEGIN reach the file.
    ~LegacyFile() { sqlite3_close(m_db); }

    // Runs SQL that returns no rows of interest and takes no parameters; values belong in insert,
    // which binds them. The failing SQL is part of the exception text, so a wrong entry in the
    // schema list can be found from the message alone.
    void exec(const QString& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // SQLite allocated the error text, so it is copied into the message first and then
            // released with sqlite3_free. The pointer can be null, in which case "?" takes its
            // place.
            const std::string message = std::string(error ? error : "?") + " in " + sql.toStdString();
            sqlite3_free(error);
            throw std::runtime_error(message);
        }
    }

    // Inserts one row, with the map's keys as column names and its values bound as parameters.
    // Table and column names cannot be bound, so they go into the SQL as they are and have to come
    // from the schema list. An unknown name already fails when the statement is prepared.
    void insert(const QString& table, const QVariantMap& values)
    {
        QStringList names;
        QStringList marks;
        // QVariantMap iterates in key order, here and in the binding loop below, and that is what
        // pairs each mark with its name. For amount and id the SQL lists amount first, so position
        // 1 is the amount and position 2 the id.
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            names.append(it.key());
            marks.append(QStringLiteral("?"));
        }
        const QByteArray sql
            = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), marks.join(',')).toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in " + sql.toStdString());
        // SQLite counts bound parameters from 1, not from 0.
        int position = 1;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it, ++position) {
            const QVariant& value = it.value();
            // The type held by the QVariant picks the SQLite type, not the column's declaration.
            // The qint64 and double values from fixtureValue therefore arrive as INTEGER and REAL.
            if (value.metaType().id() == QMetaType::Double) {
                sqlite3_bind_double(stmt, position, value.toDouble());
            } else if (value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Int) {
                sqlite3_bind_int64(stmt, position, value.toLongLong());
            } else {
                // Whatever is neither a double nor an integer is stored as text, including an
                // empty QVariant, which becomes an empty string and not NULL. A bool would end up
                // here too, as the text "true" or "false".
                const QByteArray text = value.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the
                // byte array is gone at the end of this block, before the statement runs.
                sqlite3_bind_text(stmt, position, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        // An INSERT gives no rows, so SQLITE_DONE is the only success. The result is kept and the
        // statement finalized before the check, since the throw would otherwise leave it open and
        // the connection could not be closed.
        const int rc = sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in " + sql.toStdString());
    }

private:
    sqlite3* m_db = nullptr;
};

// A value of the column's type that no default and no upgrade step would produce.
QVariant fixtureValue(const QString& table, const QString& column, const QString& definition)
{
    // Must come before the type check, which would give 7 for this INTEGER column. With one row
    // per table the id is 1 wherever a table has one.
    if (column == QLatin1String("id"))
        return qint64(1);
    // This column and the one below have CHECK constraints that allow only a few words. The
    // general text value, such as "cari_accounts.type", would make the insert fail.
    if (table == QLatin1String("cari_accounts") && column == QLatin1String("type"))
        return QStringLiteral("customer");
    if (table == QLatin1String("cari_transactions") && column == QLatin1String("type"))
        return QStringLiteral("payment");
    if (table == QLatin1String("app_settings") && column == QLatin1String("key"))
        return QStringLiteral("fixture_setting");
    // Time columns are declared TEXT, so they are recognised by name, and this has to happen
    // before the general text value. Otherwise orders.created_at would hold the text
    // "orders.created_at", which cannot be read as a time.
    if (column.endsWith(QLatin1String("_at")) || column == QLatin1String("date") || column.endsWith(QLatin1String("_time")))
        return QStringLiteral("2026-03-01T10:00:00.000000");
    // The second word of the definition is the type: "vat_rate INTEGER NOT NULL DEFAULT 18" gives
    // INTEGER, and the column gets 7, which can be told apart from its default of 18.
    const QString type = definition.section(QLatin1Char(' '), 1, 1);
    // Reference columns such as product_id get 7 as well, although the row they would point to has
    // id 1. The insert still works because SQLite does not enforce foreign keys by default and
    // LegacyFile does not turn them on.
    if (type == QLatin1String("INTEGER"))
        return qint64(7);
    // A quarter has an exact binary form, so the value read back can be compared with == and needs
    // no tolerance.
    if (type == QLatin1String("REAL"))
        return 4.25;
    // Names its own place, for example "products.barcode", so text that ends up in another column
    // or table shows where it came from.
    return QStringLiteral("%1.%2").arg(table, column);
}

} // namespace

// Needs a path whose file does not yet hold these tables: the CREATE statements have no IF NOT
// EXISTS, so a second call on the same file throws. A version above the highest in the list gives
// the same tables as the highest one, only with a different user_version.
void writeLegacyDatabase(const QString& path, int version)
{
    LegacyFile file(path);
    // One transaction around tables, indexes and version number means the file gets all of them or
    // none.
    file.exec(QStringLiteral("BEGIN"));
    for (const LegacyTable& table : legacySchema()) {
        // At version 3 this leaves only products and sales; orders and what follows it in the list
        // start at 4 or later.
        if (table.since > version)
            continue;
        QStringList parts;
        for (const LegacyColumn& column : table.columns) {
            if (column.since <= version)
                parts.append(QString::fromLatin1(column.definition));
        }
        // Constraints come after all columns because SQLite's CREATE TABLE syntax accepts no
        // column definition once a table constraint has been given.
        for (const char* constraint : table.constraints)
            parts.append(QString::fromLatin1(constraint));
        file.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(QLatin1String(table.name), parts.join(QStringLiteral(", "))));
    }
    for (const LegacyIndex& index : legacyIndexes()) {
        if (index.since <= version)
            file.exec(QString::fromLatin1(index.sql));
    }
    file.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    file.exec(QStringLiteral("COMMIT"));
}

// Names come in the order of the schema list, not sorted, so a comparison with names from another
// source has to bring both into the same order. Version 3 gives products and sales.
QStringList legacyTables(int version)
{
    QStringList names;
    for (const LegacyTable& table : legacySchema()) {
        if (table.since <= version)
            names.append(QString::fromLatin1(table.name));
    }
    return names;
}

// The columns that writeLegacyDatabase gives the table at this version, in the same order. For
// products at version 2 these are the six of version 1 and then is_stock_tracked.
QStringList legacyColumns(const QString& table, int version)
{
    QStringList names;
    const LegacyTable* found = findLegacyTable(table);
    // An unknown table and one that came later both give an empty list, so the result does not
    // tell the two apart.
    if (!found || found->since > version)
        return names;
    for (const LegacyColumn& column : found->columns) {
        if (column.since <= version)
            names.append(legacyColumnName(column));
    }
    return names;
}

// Names a column by which a fixture row can be found again. It is id except for the tables listed
// here, which have no such column; a new table without an id needs its own case, as an unknown
// name also gives id.
QString legacyKeyColumn(const QString& table)
{
    if (table == QLatin1String("app_settings"))
        return QStringLiteral("key");
    if (table == QLatin1String("barcode_cache"))
        return QStringLiteral("barcode");
    // The primary key of this table is the pair of product_id and group_id. One half is enough to
    // find the row as long as the table holds only the single fixture row.
    if (table == QLatin1String("product_modifier_groups"))
        return QStringLiteral("product_id");
    return QStringLiteral("id");
}

// Adds one row to each table of the version and returns what was written, first by table name and
// then by column name, so a test can compare it with what it reads later. A second call on the
// same file throws, because the fixed ids and keys are already taken.
QHash<QString, QVariantMap> insertLegacyFixtureRows(const QString& path, int version)
{
    LegacyFile file(path);
    QHash<QString, QVariantMap> rows;
    file.exec(QStringLiteral("BEGIN"));
    for (const LegacyTable& table : legacySchema()) {
        if (table.since > version)
            continue;
        const QString name = QString::fromLatin1(table.name);
        QVariantMap values;
        for (const LegacyColumn& column : table.columns) {
            // The same filter as in writeLegacyDatabase, so the INSERT names exactly the columns
            // the file has. With a higher version than the file was written with, the insert would
            // name a missing table or column and throw.
            if (column.since <= version)
                values.insert(legacyColumnName(column),
                    fixtureValue(name, legacyColumnName(column), QString::fromLatin1(column.definition)));
        }
        file.insert(name, values);
        // The map holds the values as they were bound: qint64 for integers, double for reals and
        // QString for text, times included.
        rows.insert(name, values);
    }
    // The rows become permanent only here, and the map is returned after that, so a caller that
    // gets it knows they are all in the file.
    file.exec(QStringLiteral("COMMIT"));
    return rows;
}

} // namespace tarvo::test
