/*
 * Builds the program's SQLite database and decides, from the version number stored in the file,
 * whether its tables must be created or upgraded. The SQL texts sit in one static array; a hash
 * over it answers lookups by name, and createSchema runs them in a fixed sequence with seed hooks
 * in between. applySchemaVersion drives this and writes the version number last. The product
 * search tables take a separate path: they have their own statements and are checked by counting
 * their pieces in sqlite_master.
 */
#include "data/schema.h"

#include <QHash>

#include <stdexcept>

namespace tarvo::data {

namespace {

// An entry only makes a statement available. createSchema keeps its own lists, so a new table or
// index reaches fresh files only when it is named there too.
struct NamedStatement {
    // The lookup key, which must be unique: in the hash a later duplicate would replace the
    // earlier SQL. The prefix matters as well, since schemaTableNames takes idx_ for an index and
    // any other start for a table.
    const char* name;
    const char* sql;
};

// The tables and indexes of a fresh database. The tables that existed in the very first release are
// created with plain CREATE TABLE; everything added later uses IF NOT EXISTS, because upgrade steps
// run the same statements on files that may already have them.
const NamedStatement kStatements[] = {
    { "products",
        "CREATE TABLE products ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, barcode TEXT, name TEXT, category TEXT, stock INTEGER, "
        "price REAL, is_stock_tracked INTEGER NOT NULL DEFAULT 1, buy_price REAL NOT NULL DEFAULT 0.0, "
        "vat_rate INTEGER NOT NULL DEFAULT 18, critical_stock INTEGER NOT NULL DEFAULT 10, "
        "unit_type TEXT NOT NULL DEFAULT 'Adet', is_raw_material INTEGER NOT NULL DEFAULT 0, image_path TEXT, "
        "product_type TEXT NOT NULL DEFAULT 'retail', show_in_menu INTEGER NOT NULL DEFAULT 1, "
        "is_featured INTEGER NOT NULL DEFAULT 0, name_en TEXT, menu_sort_order INTEGER NOT NULL DEFAULT 0, "
        "menu_description TEXT, menu_description_en TEXT, allergens_json TEXT, "
        "kitchen_station TEXT NOT NULL DEFAULT 'general', has_variants INTEGER NOT NULL DEFAULT 0)" },
    { "product_variants",
        "CREATE TABLE IF NOT EXISTS product_variants ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER NOT NULL, size TEXT, color TEXT, barcode TEXT, "
        "stock INTEGER NOT NULL DEFAULT 0, price_override REAL, is_active INTEGER NOT NULL DEFAULT 1, "
        "sort_order INTEGER NOT NULL DEFAULT 0, "
        "FOREIGN KEY (product_id) REFERENCES products(id) ON DELETE CASCADE)" },
    { "idx_product_variants_product",
        "CREATE INDEX IF NOT EXISTS idx_product_variants_product ON product_variants(product_id)" },
    { "idx_product_variants_barcode",
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_product_variants_barcode ON product_variants(barcode) "
        "WHERE barcode IS NOT NULL AND TRIM(barcode) != ''" },
    { "orders",
        "CREATE TABLE orders ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, total_amount REAL NOT NULL, "
        "payment_type TEXT NOT NULL DEFAULT 'Nakit', created_at TEXT NOT NULL, "
        "is_refunded INTEGER NOT NULL DEFAULT 0, customer_id INTEGER, invoice_uuid TEXT, invoice_status TEXT, "
        "cash_amount REAL, card_amount REAL, table_id TEXT, table_name TEXT, waiter_user_id INTEGER, "
        "branch_id INTEGER)" },
    { "order_items",
        "CREATE TABLE order_items ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, order_id INTEGER NOT NULL, product_id INTEGER NOT NULL, "
        "quantity INTEGER NOT NULL, unit_price REAL NOT NULL, is_promotional INTEGER NOT NULL DEFAULT 0, "
        "promotion_id INTEGER, modifiers_json TEXT, variant_id INTEGER, variant_label TEXT, "
        "FOREIGN KEY (order_id) REFERENCES orders(id), FOREIGN KEY (product_id) REFERENCES products(id))" },
    { "stock_movements",
        "CREATE TABLE stock_movements ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER NOT NULL, change_amount INTEGER NOT NULL, "
        "movement_type TEXT NOT NULL, note TEXT, created_at TEXT NOT NULL, "
        "FOREIGN KEY (product_id) REFERENCES products(id))" },
    { "customers",
        "CREATE TABLE customers ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, phone TEXT, balance REAL NOT NULL DEFAULT 0, "
        "tckn_vkn TEXT, tax_office TEXT, is_corporate INTEGER NOT NULL DEFAULT 0)" },
    { "customer_transactions",
        "CREATE TABLE customer_transactions ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, customer_id INTEGER NOT NULL, amount REAL NOT NULL, "
        "type TEXT NOT NULL, note TEXT, created_at TEXT NOT NULL, "
        "FOREIGN KEY (customer_id) REFERENCES customers(id))" },
    { "suppliers",
        "CREATE TABLE suppliers ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, company_name TEXT NOT NULL, contact_name TEXT, phone TEXT, "
        "address TEXT, balance REAL NOT NULL DEFAULT 0.0, created_at TEXT NOT NULL)" },
    { "supplier_transactions",
        "CREATE TABLE supplier_transactions ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, supplier_id INTEGER NOT NULL, amount REAL NOT NULL, "
        "type TEXT NOT NULL, note TEXT, created_at TEXT NOT NULL, "
        "FOREIGN KEY (supplier_id) REFERENCES suppliers(id))" },
    { "company_info",
        "CREATE TABLE company_info ("
        "id INTEGER PRIMARY KEY, my_company_name TEXT, tax_no TEXT, address TEXT, phone TEXT)" },
    { "accounting_transactions",
        "CREATE TABLE accounting_transactions ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, type TEXT NOT NULL, category TEXT NOT NULL, "
        "amount REAL NOT NULL, payment_method TEXT NOT NULL, created_at TEXT NOT NULL, branch_id INTEGER)" },
    { "daily_registers",
        "CREATE TABLE daily_registers ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, date TEXT NOT NULL, expected_cash REAL NOT NULL, "
        "actual_cash REAL NOT NULL, expected_bank REAL NOT NULL, actual_bank REAL NOT NULL, "
        "difference REAL NOT NULL, note TEXT, created_at TEXT NOT NULL, branch_id INTEGER)" },
    { "purchase_invoices",
        "CREATE TABLE purchase_invoices ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, supplier_id INTEGER NOT NULL, invoice_number TEXT, "
        "waybill_number TEXT, payment_type TEXT NOT NULL DEFAULT 'CARI', gross_total REAL NOT NULL DEFAULT 0, "
        "discount_total REAL NOT NULL DEFAULT 0, tax_total REAL NOT NULL DEFAULT 0, "
        "total_amount REAL NOT NULL, date TEXT NOT NULL, created_at TEXT NOT NULL, "
        "FOREIGN KEY (supplier_id) REFERENCES suppliers(id))" },
    { "purchase_invoice_items",
        "CREATE TABLE purchase_invoice_items ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, invoice_id INTEGER NOT NULL, product_id INTEGER NOT NULL, "
        "quantity INTEGER NOT NULL, buy_price REAL NOT NULL, discount_rate REAL NOT NULL DEFAULT 0, "
        "tax_rate REAL NOT NULL DEFAULT 0, total_price REAL NOT NULL, "
        "FOREIGN KEY (invoice_id) REFERENCES purchase_invoices(id), "
        "FOREIGN KEY (product_id) REFERENCES products(id))" },
    { "users",
        "CREATE TABLE IF NOT EXISTS users ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, full_name TEXT NOT NULL, username TEXT NOT NULL UNIQUE, "
        "password TEXT NOT NULL, must_change_password INTEGER NOT NULL DEFAULT 0, "
        "role TEXT NOT NULL DEFAULT 'USER', permissions TEXT NOT NULL DEFAULT '{}', "
        "personal_info TEXT NOT NULL DEFAULT '{}', totp_secret TEXT, totp_enabled INTEGER NOT NULL DEFAULT 0, "
        "is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL)" },
    { "user_logs",
        "CREATE TABLE IF NOT EXISTS user_logs ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER, action TEXT NOT NULL, description TEXT, "
        "created_at TEXT NOT NULL, FOREIGN KEY (user_id) REFERENCES users(id))" },
    { "hardware_settings",
        "CREATE TABLE IF NOT EXISTS hardware_settings ("
        "id INTEGER PRIMARY KEY, paper_width_mm INTEGER NOT NULL DEFAULT 80, printer_name TEXT, "
        "pos_host TEXT NOT NULL DEFAULT '127.0.0.1', pos_port INTEGER NOT NULL DEFAULT 9100, "
        "pos_terminal_id TEXT NOT NULL DEFAULT 'TERM01', simulation_mode INTEGER NOT NULL DEFAULT 1, "
        "pos_timeout_seconds INTEGER NOT NULL DEFAULT 60, terminal_brand TEXT NOT NULL DEFAULT 'generic', "
        "ad_media_paths TEXT, ads_enabled INTEGER NOT NULL DEFAULT 0, printer_enabled INTEGER NOT NULL DEFAULT 1, "
        "okc_enabled INTEGER NOT NULL DEFAULT 1)" },
    { "shifts",
        "CREATE TABLE IF NOT EXISTS shifts ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, start_time TEXT NOT NULL, "
        "end_time TEXT, opening_balance REAL NOT NULL DEFAULT 0, cash_sales REAL NOT NULL DEFAULT 0, "
        "card_sales REAL NOT NULL DEFAULT 0, return_amount REAL NOT NULL DEFAULT 0, "
        "expected_cash REAL NOT NULL DEFAULT 0, actual_cash REAL, status TEXT NOT NULL DEFAULT 'open')" },
    { "app_settings",
        "CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)" },
    { "barcode_cache",
        "CREATE TABLE IF NOT EXISTS barcode_cache ("
        "barcode TEXT PRIMARY KEY, product_name TEXT NOT NULL, category TEXT, "
        "source TEXT NOT NULL DEFAULT 'api', suggested_price REAL, vat_rate INTEGER, updated_at TEXT NOT NULL)" },
    { "recipes",
        "CREATE TABLE IF NOT EXISTS recipes ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER NOT NULL UNIQUE, name TEXT, "
        "created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
        "FOREIGN KEY (product_id) REFERENCES products(id) ON DELETE CASCADE)" },
    { "recipe_items",
        "CREATE TABLE IF NOT EXISTS recipe_items ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, recipe_id INTEGER NOT NULL, ingredient_product_id INTEGER NOT NULL, "
        "quantity REAL NOT NULL DEFAULT 1, UNIQUE (recipe_id, ingredient_product_id), "
        "FOREIGN KEY (recipe_id) REFERENCES recipes(id) ON DELETE CASCADE, "
        "FOREIGN KEY (ingredient_product_id) REFERENCES products(id))" },
    { "promotions",
        "CREATE TABLE IF NOT EXISTS promotions ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, buy_product_id INTEGER NOT NULL, "
        "buy_quantity INTEGER NOT NULL DEFAULT 3, free_product_id INTEGER NOT NULL, "
        "free_quantity INTEGER NOT NULL DEFAULT 1, is_active INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL, "
        "FOREIGN KEY (buy_product_id) REFERENCES products(id), "
        "FOREIGN KEY (free_product_id) REFERENCES products(id))" },
    { "product_categories",
        "CREATE TABLE IF NOT EXISTS product_categories ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, slug TEXT NOT NULL UNIQUE, name TEXT NOT NULL UNIQUE, "
        "subtitle TEXT, sort_order INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1, "
        "is_system INTEGER NOT NULL DEFAULT 0)" },
    { "modifier_groups",
        "CREATE TABLE IF NOT EXISTS modifier_groups ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, min_select INTEGER NOT NULL DEFAULT 0, "
        "max_select INTEGER NOT NULL DEFAULT 1, is_required INTEGER NOT NULL DEFAULT 0, "
        "sort_order INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1)" },
    { "modifier_options",
        "CREATE TABLE IF NOT EXISTS modifier_options ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, group_id INTEGER NOT NULL, name TEXT NOT NULL, "
        "price_delta REAL NOT NULL DEFAULT 0, ingredient_product_id INTEGER, "
        "deduct_quantity REAL NOT NULL DEFAULT 1, is_default INTEGER NOT NULL DEFAULT 0, "
        "sort_order INTEGER NOT NULL DEFAULT 0, is_active INTEGER NOT NULL DEFAULT 1, "
        "FOREIGN KEY (group_id) REFERENCES modifier_groups(id) ON DELETE CASCADE, "
        "FOREIGN KEY (ingredient_product_id) REFERENCES products(id) ON DELETE SET NULL)" },
    { "product_modifier_groups",
        "CREATE TABLE IF NOT EXISTS product_modifier_groups ("
        "product_id INTEGER NOT NULL, group_id INTEGER NOT NULL, sort_order INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (product_id, group_id), "
        "FOREIGN KEY (product_id) REFERENCES products(id) ON DELETE CASCADE, "
        "FOREIGN KEY (group_id) REFERENCES modifier_groups(id) ON DELETE CASCADE)" },
    { "table_orders",
        "CREATE TABLE IF NOT EXISTS table_orders ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, remote_event_id TEXT, table_id TEXT NOT NULL, "
        "table_name TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'submitted', "
        "total_amount REAL NOT NULL DEFAULT 0, note TEXT, source TEXT NOT NULL DEFAULT 'qr', "
        "assigned_waiter_id INTEGER, approved_by_user_id INTEGER, approved_at TEXT, created_at TEXT NOT NULL, "
        "updated_at TEXT NOT NULL, prepared_at TEXT)" },
    { "table_order_items",
        "CREATE TABLE IF NOT EXISTS table_order_items ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, table_order_id INTEGER NOT NULL, product_id INTEGER NOT NULL, "
        "product_name TEXT NOT NULL, quantity INTEGER NOT NULL, unit_price REAL NOT NULL, modifiers_json TEXT, "
        "kitchen_status TEXT NOT NULL DEFAULT 'pending', prepared_at TEXT, is_cancelled INTEGER NOT NULL DEFAULT 0, "
        "FOREIGN KEY (table_order_id) REFERENCES table_orders(id) ON DELETE CASCADE)" },
    { "idx_table_orders_status",
        "CREATE INDEX IF NOT EXISTS idx_table_orders_status ON table_orders(status, created_at DESC)" },
    { "business_branches",
        "CREATE TABLE IF NOT EXISTS business_branches ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, manager_email TEXT NOT NULL DEFAULT '', "
        "authorized_person TEXT NOT NULL DEFAULT '', phone TEXT NOT NULL DEFAULT '', "
        "is_main INTEGER NOT NULL DEFAULT 0, primary_device_id TEXT, sort_order INTEGER NOT NULL DEFAULT 0, "
        "created_at TEXT NOT NULL, updated_at TEXT NOT NULL)" },
    { "branch_product_prices",
        "CREATE TABLE IF NOT EXISTS branch_product_prices ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER NOT NULL, branch_id INTEGER NOT NULL, "
        "price REAL NOT NULL, updated_at TEXT NOT NULL, UNIQUE (product_id, branch_id), "
        "FOREIGN KEY (product_id) REFERENCES products(id), "
        "FOREIGN KEY (branch_id) REFERENCES business_branches(id))" },
    { "branch_product_stock",
        "CREATE TABLE IF NOT EXISTS branch_product_stock ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER NOT NULL, branch_id INTEGER NOT NULL, "
        "quantity INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL, UNIQUE (product_id, branch_id), "
        "FOREIGN KEY (product_id) REFERENCES products(id), "
        "FOREIGN KEY (branch_id) REFERENCES business_branches(id))" },
    { "branch_stock_transfers",
        "CREATE TABLE IF NOT EXISTS branch_stock_transfers ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, from_branch_id INTEGER NOT NULL, to_branch_id INTEGER NOT NULL, "
        "product_id INTEGER NOT NULL, quantity INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'pending', "
        "note TEXT, created_by_user_id INTEGER, created_at TEXT NOT NULL, completed_at TEXT, "
        "FOREIGN KEY (from_branch_id) REFERENCES business_branches(id), "
        "FOREIGN KEY (to_branch_id) REFERENCES business_branches(id), "
        "FOREIGN KEY (product_id) REFERENCES products(id))" },
    { "idx_branch_product_prices_branch",
        "CREATE INDEX IF NOT EXISTS idx_branch_product_prices_branch ON branch_product_prices(branch_id)" },
    { "idx_branch_product_stock_branch",
        "CREATE INDEX IF NOT EXISTS idx_branch_product_stock_branch ON branch_product_stock(branch_id)" },
    { "idx_branch_stock_transfers_status",
        "CREATE INDEX IF NOT EXISTS idx_branch_stock_transfers_status ON branch_stock_transfers(status)" },
    { "cari_accounts",
        "CREATE TABLE IF NOT EXISTS cari_accounts ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, "
        "type TEXT NOT NULL CHECK (type IN ('customer', 'supplier')), phone TEXT, "
        "balance REAL NOT NULL DEFAULT 0, created_at TEXT NOT NULL)" },
    { "cari_transactions",
        "CREATE TABLE IF NOT EXISTS cari_transactions ("
        "id INTEGER PRIMARY KEY AUTOINCREMENT, customer_id INTEGER NOT NULL, amount REAL NOT NULL, "
        "type TEXT NOT NULL CHECK (type IN ('debt', 'payment')), date TEXT NOT NULL, description TEXT, "
        "FOREIGN KEY (customer_id) REFERENCES cari_accounts(id) ON DELETE CASCADE)" },
    { "idx_cari_transactions_customer_id",
        "CREATE INDEX IF NOT EXISTS idx_cari_transactions_customer_id ON cari_transactions(customer_id)" },
    { "idx_cari_transactions_date",
        "CREATE INDEX IF NOT EXISTS idx_cari_transactions_date ON cari_transactions(date DESC)" },
    { "idx_user_logs_created_at", "CREATE INDEX IF NOT EXISTS idx_user_logs_created_at ON user_logs(created_at)" },
    { "idx_barcode_cache_updated_at",
        "CREATE INDEX IF NOT EXISTS idx_barcode_cache_updated_at ON barcode_cache(updated_at)" },
};

// Builds the hash on the first call and returns the same one afterwards. A local static is
// initialised once even when threads race here, and the hash is const, so references to its values
// stay valid until program exit.
const QHash<QString, QString>& statementsByName()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> m;
        for (const auto& s : kStatements)
            m.insert(QString::fromLatin1(s.name), QString::fromLatin1(s.sql));
        return m;
    }();
    return map;
}

void runStatement(Sql& sql, const char* name) { sql.exec(schemaStatement(QString::fromLatin1(name))); }

// Calling an empty std::function throws std::bad_function_call, so a hook that was not set is
// skipped and creation goes on without its rows. An exception from a set hook passes to the
// caller.
void runHook(const std::function<void(Sql&)>& hook, Sql& sql)
{
    if (hook)
        hook(sql);
}

} // namespace

// The match is exact and case-sensitive: "users" is found, "Users" is not. The reference points
// into the static hash, so callers can keep it without copying the text.
const QString& schemaStatement(const QString& name)
{
    const auto& map = statementsByName();
    auto it = map.constFind(name);
    if (it == map.constEnd())
        throw std::out_of_range("unknown schema statement: " + name.toStdString());
    return it.value();
}

// Derived from the statement array, so a table added there appears here without a second edit. The
// order is the array's, which must stay in step with the calls in createSchema.
const QStringList& schemaTableNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const auto& s : kStatements) {
            // For example, idx_product_variants_barcode is left out and product_variants is kept.
            if (!QString::fromLatin1(s.name).startsWith(QLatin1String("idx_")))
                list.append(QString::fromLatin1(s.name));
        }
        return list;
    }();
    return names;
}

// SQLite has no IF NOT EXISTS for ADD COLUMN and fails on a duplicate, so the column is looked for
// first and the call can be repeated. An existing column stays as it is, even if its type or
// default differs from definition.
void addColumnIfMissing(Sql& sql, const QString& table, const QString& column, const QString& definition)
{
    if (sql.hasColumn(table, column))
        return;
    // Identifiers cannot be bound as SQL parameters, so they go into the text. With users,
    // branch_id and INTEGER the result is ALTER TABLE users ADD COLUMN branch_id INTEGER.
    sql.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, column, definition));
}

// Expects a file without these tables: a second run would fail at products, which uses plain
// CREATE TABLE. A hook sees only what was created before its call, so moving one earlier can take
// away a table it writes to.
void createSchema(Sql& sql, const SchemaHooks& hooks)
{
    runStatement(sql, "products");
    runStatement(sql, "product_variants");
    runStatement(sql, "idx_product_variants_product");
    // The index is partial and skips barcodes that are NULL or blank after TRIM. Two variants
    // without a barcode can coexist, while two that both hold '12345' cannot. It compares variants
    // only with each other, not with products.barcode.
    runStatement(sql, "idx_product_variants_barcode");
    // SQLite accepts a foreign key to a table that does not exist yet, so the order among these is
    // not forced by their references. What matters is that users and user_logs are ready before
    // the next hook.
    for (const char* table : { "orders", "order_items", "stock_movements", "customers", "customer_transactions",
             "suppliers", "supplier_transactions", "company_info", "accounting_transactions", "daily_registers",
             "purchase_invoices", "purchase_invoice_items", "users", "user_logs" })
        runStatement(sql, table);
    // At this point users has no branch_id, which is added further down, and business_branches
    // does not exist, so the hook cannot tie the account to a branch.
    runHook(hooks.seedFirstAdministrator, sql);

    runStatement(sql, "hardware_settings");
    // Every NOT NULL column of this table has a default, so a row inserted with just an id is
    // complete: it gets paper_width_mm 80, pos_port 9100 and simulation_mode 1.
    runHook(hooks.seedHardwareSettingsRow, sql);

    for (const char* table : { "shifts", "app_settings", "barcode_cache", "recipes", "recipe_items", "promotions",
             "product_categories" })
        runStatement(sql, table);
    runHook(hooks.seedSystemCategories, sql);

    // With foreign keys enforced, deleting a modifier group deletes its options, while deleting an
    // ingredient product only sets ingredient_product_id to NULL and keeps the option.
    // idx_table_orders_status has to follow table_orders, because CREATE INDEX fails on a missing
    // table.
    for (const char* name : { "modifier_groups", "modifier_options", "product_modifier_groups", "table_orders",
             "table_order_items", "idx_table_orders_status", "business_branches" })
        runStatement(sql, name);
    // The branch price and stock tables come after this call, so the hook can add the branch row
    // but no prices or quantities for it.
    runHook(hooks.seedMainBranch, sql);

    // Prices and stock are UNIQUE per product and branch, so a changed value must update the
    // existing row: a plain second INSERT for product 7 in branch 2 fails. Transfers have no such
    // limit.
    for (const char* name : { "branch_product_prices", "branch_product_stock", "branch_stock_transfers",
             "idx_branch_product_prices_branch", "idx_branch_product_stock_branch",
             "idx_branch_stock_transfers_status" })
        runStatement(sql, name);

    // The stored texts of stock_movements and users have no branch_id, so code that creates either
    // table from schemaStatement must add it as well. In orders, accounting_transactions and
    // daily_registers the CREATE text already has it.
    addColumnIfMissing(sql, QStringLiteral("stock_movements"), QStringLiteral("branch_id"), QStringLiteral("INTEGER"));
    addColumnIfMissing(sql, QStringLiteral("users"), QStringLiteral("branch_id"), QStringLiteral("INTEGER"));

    // customer_id in cari_transactions refers to cari_accounts, not to customers. The CHECK
    // constraints compare case-sensitively, so a transaction type of 'debt' is accepted and 'Debt'
    // is refused.
    for (const char* name :
        { "cari_accounts", "cari_transactions", "idx_cari_transactions_customer_id", "idx_cari_transactions_date" })
        runStatement(sql, name);
    addCariAccountColumns(sql);

    // These two indexes cover times stored as TEXT, which SQLite compares as strings. That equals
    // time order only while all writers use one sortable format.
    runStatement(sql, "idx_user_logs_created_at");
    runStatement(sql, "idx_barcode_cache_updated_at");
}

// The product search of the sales screen: a trigram full-text table over each product's name and
// barcode folded by the program (SQLite's own folding does not lower "İ" the way the grid compares),
// and the ids whose folded text must be rewritten. Triggers note every change to a product from
// any writer; the program folds the noted rows before it searches. Not part of the fresh schema's
// table list: the sales screen brings them to any database the first time it searches one.
namespace {

// The trigram tokenizer lets MATCH find text inside a word, but not a term shorter than three
// characters. The pending id is a primary key, so ten edits to one product leave one row. The
// update trigger fires only when an UPDATE sets id, name or barcode, so a stock change queues
// nothing. It notes both ids: renumbering 5 to 9 queues both, while a rename queues the same id
// once. A delete queues an id that no longer has a product, marking a search row that is out of
// date.
const char* const kProductSearchStatements[] = {
    "CREATE VIRTUAL TABLE IF NOT EXISTS product_search USING fts5(name_key, barcode_key, "
    "tokenize = 'trigram case_sensitive 1')",
    "CREATE TABLE IF NOT EXISTS product_search_pending (product_id INTEGER PRIMARY KEY)",
    "CREATE TRIGGER IF NOT EXISTS product_search_after_insert AFTER INSERT ON products BEGIN "
    "INSERT OR IGNORE INTO product_search_pending (product_id) VALUES (new.id); END",
    "CREATE TRIGGER IF NOT EXISTS product_search_after_update AFTER UPDATE OF id, name, barcode ON products BEGIN "
    "INSERT OR IGNORE INTO product_search_pending (product_id) VALUES (old.id); "
    "INSERT OR IGNORE INTO product_search_pending (product_id) VALUES (new.id); END",
    "CREATE TRIGGER IF NOT EXISTS product_search_after_delete AFTER DELETE ON products BEGIN "
    "INSERT OR IGNORE INTO product_search_pending (product_id) VALUES (old.id); END",
};

} // namespace

// Two tables and three triggers make five pieces. Dropping products also drops its triggers, so
// after a rebuild without them the count is 2 and the repair runs; on a new file it is 0. When all
// five are found, nothing is written.
bool ensureProductSearchSchema(Sql& sql)
{
    // The names here and the 5 below must change together with the statement array. Helper tables
    // that FTS5 makes, such as product_search_data, are also in sqlite_master but do not match
    // these exact names.
    const int present = sql.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('product_search', "
                                                  "'product_search_pending', 'product_search_after_insert', "
                                                  "'product_search_after_update', 'product_search_after_delete')"))
                            .toInt();
    if (present == 5)
        return false;
    // A missing piece (a new file, or products rebuilt without the triggers) means the table can no
    // longer be trusted: every product is folded again.
    sql.transaction([&] {
        // IF NOT EXISTS keeps the pieces that are still there. Creation and the refill below
        // belong in one transaction: if the pieces were kept and the refill failed, the next call
        // would count 5 and return false with products left unnoted.
        for (const char* statement : kProductSearchStatements)
            sql.exec(QString::fromLatin1(statement));
        // Some ids may already be pending, and without OR IGNORE the first duplicate would break
        // the primary key and stop the refill. With products 1, 2 and 3 and id 2 already noted,
        // the table ends with 1, 2 and 3.
        sql.exec(QStringLiteral("INSERT OR IGNORE INTO product_search_pending (product_id) SELECT id FROM products"));
    });
    // Reports that pieces were created and products noted, not that product_search is filled: no
    // text is folded here.
    return true;
}

// Each column is checked by itself, so a table that already has address and note gets only the
// other three. The CREATE text of cari_accounts has none of the five, so createSchema needs this
// call too.
void addCariAccountColumns(Sql& sql)
{
    const QString table = QStringLiteral("cari_accounts");
    addColumnIfMissing(sql, table, QStringLiteral("address"), QStringLiteral("TEXT"));
    addColumnIfMissing(sql, table, QStringLiteral("note"), QStringLiteral("TEXT"));
    addColumnIfMissing(sql, table, QStringLiteral("tckn_vkn"), QStringLiteral("TEXT"));
    addColumnIfMissing(sql, table, QStringLiteral("tax_office"), QStringLiteral("TEXT"));
    // NOT NULL can be added to a table with rows only because of the default: accounts stored
    // earlier then read 0. Without DEFAULT 0 SQLite would refuse the statement on such a table.
    addColumnIfMissing(sql, table, QStringLiteral("is_corporate"), QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
}

// With kSchemaVersion at 51, a file at 0 goes to createSchema and one at 37 to the upgrade hook,
// and both are then marked 51. A file at 51 takes neither branch and is not marked again.
void applySchemaVersion(Sql& sql, const SchemaHooks& hooks)
{
    // SQLite reports 0 for a new file, which is why 0 selects creation. The value is read once, so
    // the last test still compares the number the file had on entry.
    const int version = sql.userVersion();
    if (version == 0) {
        createSchema(sql, hooks);
    } else if (version < kSchemaVersion) {
        // Tested before this function writes anything, so a refused file keeps its content, as the
        // message tells the user. Without the test, the empty hook would throw
        // std::bad_function_call instead of an SqlError that names the version.
        if (!hooks.upgrade)
            throw SqlError(1 /* SQLITE_ERROR */,
                QStringLiteral("Sürüm %1 veritabanı bu programla yükseltilemiyor; dosya değiştirilmedi").arg(version));
        // Called once for the whole distance, not once per version: from 37 the hook itself has to
        // cover every step up to 51. A normal return marks the file as current, so a failed step
        // must throw.
        hooks.upgrade(sql, version);
    }
    // user_version is part of the transaction, so a rollback takes the mark back too. Because it
    // is written after the work, an exception above leaves the old number, and the next opening
    // takes the same branch again.
    if (version != kSchemaVersion)
        sql.setUserVersion(kSchemaVersion);
}

} // namespace tarvo::data
