/*
 * Brings an old database to the current shape by running a table of numbered steps, from the first
 * one above the file's version to the last. upgradeSchema walks the table in order and hands each
 * step the connection plus the seed and upgrade hooks. Steps create tables from the current schema
 * statements, add columns or move old data, and later steps count on what earlier ones made. The
 * caller opens the transaction around it all; the steps themselves do not write the version
 * number. installSchemaUpgrade puts upgradeSchema into hooks.upgrade, where the schema code finds
 * it.
 */
#include "data/schema_upgrade.h"

#include "data/app_settings.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QtDebug>

#include <sqlite3.h>

namespace tarvo::data {

namespace {

constexpr qint64 kUpgradeSupplierMirrorOffset = 1000000;

// Only versions before the sales table existed lack it; the current program never writes it.
const char* const kLegacySalesTable
    = "CREATE TABLE sales (id INTEGER PRIMARY KEY AUTOINCREMENT, total_amount REAL NOT NULL, "
      "payment_type TEXT NOT NULL DEFAULT 'Nakit', created_at TEXT NOT NULL)";

// Products whose category equals from get to. The texts are UTF-8 with Turkish letters and must be
// read with fromUtf8; fromLatin1 would split a letter such as Ç into two wrong ones and the rename
// would match no row.
struct UpgradeCategoryRename {
    const char* from;
    const char* to;
};

// The categories older versions offered and the system category each belongs to now, applied in
// this order.
const UpgradeCategoryRename kUpgradeCategoryRenames[] = {
    { "Asitli İçecek", "İçecekler" },
    { "Su", "İçecekler" },
    { "Maden Suyu", "İçecekler" },
    { "Ayran", "Süt ve Süt Ürünleri" },
    { "Soğuk Çay", "İçecekler" },
    { "Enerji İçeceği", "İçecekler" },
    { "Meyve Suyu", "İçecekler" },
    { "Kahve", "İçecekler" },
    { "Çay", "Temel Gıda" },
    { "Yiyecek", "Temel Gıda" },
    { "Tatlı", "Atıştırmalık" },
    { "Dondurma", "Atıştırmalık" },
    { "Sigara ve Tütün", "Tütün Mamulleri" },
    { "Temizlik", "Temizlik Ürünleri" },
    { "Genel", "Muhtelif / Diğer" },
    { "Diğer", "Muhtelif / Diğer" },
};

// Runs the current schema statement of each name in the order given, so an index must stand after
// its table in the list.
void upgradeCreate(Sql& sql, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        sql.exec(schemaStatement(QString::fromLatin1(name)));
}

// SQLite refuses to add a NOT NULL column without a non-null default, so such a definition has to
// carry one. Existing rows then read that default; in a nullable column they read NULL.
void upgradeAddColumn(Sql& sql, const char* table, const char* column, const char* definition)
{
    addColumnIfMissing(sql, QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(definition));
}

void upgradeRunHook(const std::function<void(Sql&)>& hook, Sql& sql)
{
    if (hook)
        hook(sql);
}

// A step that catches its own errors may still have lost the version transaction: SQLite ends it by
// itself on some errors (a full disk, an I/O error). Everything after would then commit statement by
// statement, so the upgrade stops here and the caller's rollback has nothing left to undo.
void requireVersionTransaction(Sql& sql, const char* what)
{
    // Autocommit is off while a transaction is open, so a non-zero answer here means the version
    // transaction is gone.
    if (sqlite3_get_autocommit(sql.handle()))
        throw SqlError(SQLITE_ABORT,
            QStringLiteral("Yükseltme işlemi \"%1\" sırasında sona erdi").arg(QString::fromUtf8(what)));
}

// Moves products by their whole category name. No target in the list is also a source, so a
// product is renamed at most once and the order cannot change the result. A category outside the
// list keeps its name.
void renameLegacyCategories(Sql& sql)
{
    for (const auto& rename : kUpgradeCategoryRenames)
        sql.execute(QStringLiteral("UPDATE products SET category = ? WHERE category = ?"),
            { QString::fromUtf8(rename.to), QString::fromUtf8(rename.from) });
    // TRIM makes a category of spaces count as none. NULL needs its own test, because TRIM(NULL) =
    // '' is NULL and not true.
    sql.execute(QStringLiteral("UPDATE products SET category = ? WHERE category IS NULL OR TRIM(category) = ''"),
        { QStringLiteral("Muhtelif / Diğer") });
}

// Older versions kept the visibility of categories as one JSON object of slug → flag. A setting that
// cannot be read changes nothing; the old row stays where it is.
void applyLegacyCategoryVisibility(Sql& sql)
{
    const std::optional<QString> stored = readAppSettingValue(sql, QStringLiteral("product_category_visibility"));
    if (!stored)
        return;
    QJsonParseError error;
    // A setting that is present but null is read as an empty object and changes nothing.
    const QJsonDocument document
        = QJsonDocument::fromJson(stored->isNull() ? QByteArrayLiteral("{}") : stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject visibility = document.object();
    for (auto it = visibility.constBegin(); it != visibility.constEnd(); ++it) {
        // Only the JSON value true shows a category: {"a": true, "b": 1} sets is_active to 1 for
        // slug a and to 0 for slug b, as a number is not a boolean. Slugs the object leaves out
        // keep what the seeds gave them.
        const bool visible = it.value().isBool() && it.value().toBool();
        sql.execute(QStringLiteral("UPDATE product_categories SET is_active = ? WHERE slug = ?"),
            { visible ? 1 : 0, it.key() });
    }
}

// Marks administrators whose stored password is still the initial one. The candidates are gathered
// first, so the hook is called at most once, and not at all when there is no candidate.
// must_change_password has to exist by then; step 29 adds it just before the call.
void markAdministratorsWithInitialPassword(Sql& sql, const UpgradeHooks& hooks)
{
    QList<qint64> candidates;
    QList<QString> passwords;
    for (const QVariantMap& user : sql.query(QStringLiteral("SELECT id, username, password FROM users ORDER BY id"))) {
        if (user.value(QStringLiteral("username")).toString().toLower() != QLatin1String("admin"))
            continue;
        candidates.append(user.value(QStringLiteral("id")).toLongLong());
        passwords.append(user.value(QStringLiteral("password")).toString());
    }
    if (candidates.isEmpty() || !hooks.initialAdminPassword)
        return;
    const QString initial = hooks.initialAdminPassword();
    for (int i = 0; i < candidates.size(); ++i) {
        if (passwords.at(i) == initial)
            sql.execute(QStringLiteral("UPDATE users SET must_change_password = 1 WHERE id = ?"), { candidates.at(i) });
    }
}

// Shared by steps 48 and 51. A file below version 48 runs it twice in one upgrade, so everything
// in it has to accept tables, indexes and columns that are already there. A file at 48, 49 or 50
// runs it once, at step 51.
void stepBranchTables(Sql& sql)
{
    upgradeCreate(sql,
        { "branch_product_prices", "branch_product_stock", "branch_stock_transfers",
            "idx_branch_product_prices_branch", "idx_branch_product_stock_branch",
            "idx_branch_stock_transfers_status" });
    upgradeAddColumn(sql, "stock_movements", "branch_id", "INTEGER");
    upgradeAddColumn(sql, "users", "branch_id", "INTEGER");
}

struct UpgradeContext {
    const SchemaHooks& seeds;
    const UpgradeHooks& more;
};

using UpgradeStepFn = void (*)(Sql&, const UpgradeContext&);

// The steps are lambdas without captures, since only those convert to a plain function pointer;
// what they need comes in through the context.
struct UpgradeStep {
    int number;
    UpgradeStepFn run;
};

// Step n runs when the old version is below n. A table created here already has every column the
// later steps add, so their column checks leave it alone.
const UpgradeStep kUpgradeSteps[] = {
    { 2, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "products", "is_stock_tracked", "INTEGER NOT NULL DEFAULT 1");
     } },
    { 3, [](Sql& sql, const UpgradeContext&) { sql.exec(QString::fromLatin1(kLegacySalesTable)); } },
    { 4, [](Sql& sql, const UpgradeContext&) {
         upgradeCreate(sql, { "orders", "order_items" });
         // The new orders table has more columns than sales, so the copy names the ones it fills.
         // Ids are kept: sale 7 becomes order 7, not refunded. The old table is only read and
         // stays in the file. Below version 3 it was created empty one step earlier, so nothing is
         // copied.
         if (sql.queryOne(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name='sales'")))
             sql.exec(QStringLiteral("INSERT INTO orders (id, total_amount, payment_type, created_at, is_refunded) "
                                     "SELECT id, total_amount, payment_type, created_at, 0 FROM sales ORDER BY id"));
     } },
    { 5, [](Sql& sql, const UpgradeContext&) { upgradeCreate(sql, { "stock_movements" }); } },
    { 6, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "orders", "customer_id", "INTEGER");
         upgradeCreate(sql, { "customers", "customer_transactions" });
     } },
    { 7, [](Sql& sql, const UpgradeContext&) {
         upgradeCreate(sql, { "suppliers", "supplier_transactions", "company_info" });
     } },
    { 8, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "products", "buy_price", "REAL NOT NULL DEFAULT 0.0");
         upgradeAddColumn(sql, "products", "vat_rate", "INTEGER NOT NULL DEFAULT 18");
         upgradeAddColumn(sql, "products", "critical_stock", "INTEGER NOT NULL DEFAULT 10");
         upgradeAddColumn(sql, "products", "unit_type", "TEXT NOT NULL DEFAULT 'Adet'");
     } },
    { 9, [](Sql& sql, const UpgradeContext&) { upgradeCreate(sql, { "accounting_transactions" }); } },
    { 10, [](Sql& sql, const UpgradeContext&) { upgradeCreate(sql, { "daily_registers" }); } },
    { 11, [](Sql& sql, const UpgradeContext&) { upgradeCreate(sql, { "purchase_invoices", "purchase_invoice_items" }); } },
    { 12, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "purchase_invoices", "waybill_number", "TEXT");
         // Invoices from before this step become CARI purchases with totals of 0; nothing is
         // worked out from their items.
         upgradeAddColumn(sql, "purchase_invoices", "payment_type", "TEXT NOT NULL DEFAULT 'CARI'");
         upgradeAddColumn(sql, "purchase_invoices", "gross_total", "REAL NOT NULL DEFAULT 0");
         upgradeAddColumn(sql, "purchase_invoices", "discount_total", "REAL NOT NULL DEFAULT 0");
         upgradeAddColumn(sql, "purchase_invoices", "tax_total", "REAL NOT NULL DEFAULT 0");
         upgradeAddColumn(sql, "purchase_invoice_items", "discount_rate", "REAL NOT NULL DEFAULT 0");
         upgradeAddColumn(sql, "purchase_invoice_items", "tax_rate", "REAL NOT NULL DEFAULT 0");
     } },
    { 13, [](Sql& sql, const UpgradeContext& hooks) {
         upgradeCreate(sql, { "users", "user_logs" });
         upgradeRunHook(hooks.seeds.seedFirstAdministrator, sql);
     } },
    { 14, [](Sql& sql, const UpgradeContext& hooks) {
         // Steps 15, 18, 19, 20 and 49 add columns to this table for files that are already past
         // this step.
         upgradeCreate(sql, { "hardware_settings" });
         upgradeRunHook(hooks.seeds.seedHardwareSettingsRow, sql);
     } },
    { 15, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "hardware_settings", "terminal_brand", "TEXT NOT NULL DEFAULT 'generic'");
     } },
    { 16, [](Sql& sql, const UpgradeContext&) { upgradeCreate(sql, { "shifts" }); } },
    { 17, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "customers", "tckn_vkn", "TEXT");
         upgradeAddColumn(sql, "customers", "tax_office", "TEXT");
         upgradeAddColumn(sql, "customers", "is_corporate", "INTEGER NOT NULL DEFAULT 0");
         upgradeAddColumn(sql, "orders", "invoice_uuid", "TEXT");
         upgradeAddColumn(sql, "orders", "invoice_status", "TEXT");
     } },
    { 18, [](Sql& sql, const UpgradeContext&) { upgradeAddColumn(sql, "hardware_settings", "ad_media_paths", "TEXT"); } },
    { 19, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "hardware_settings", "ads_enabled", "INTEGER NOT NULL DEFAULT 0");
     } },
    { 20, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "hardware_settings", "printer_enabled", "INTEGER NOT NULL DEFAULT 1");
     } },
    { 21, [](Sql& sql, const UpgradeContext&) {
         // Nullable, so older orders read NULL, not 0: how they were split between cash and card
         // is unknown.
         upgradeAddColumn(sql, "orders", "cash_amount", "REAL");
         upgradeAddColumn(sql, "orders", "card_amount", "REAL");
     } },
    { 22, [](Sql& sql, const UpgradeContext&) {
         // This table cannot come later: step 27 writes its flag there and step 32 reads the old
         // category visibility from it.
         upgradeCreate(sql, { "app_settings" });
         renameLegacyCategories(sql);
     } },
    { 23, [](Sql& sql, const UpgradeContext&) { upgradeCreate(sql, { "barcode_cache" }); } },
    { 24, [](Sql& sql, const UpgradeContext&) { upgradeCreate(sql, { "recipes", "recipe_items" }); } },
    { 25, [](Sql& sql, const UpgradeContext&) {
         upgradeCreate(sql,
             { "cari_accounts", "cari_transactions", "idx_cari_transactions_customer_id", "idx_cari_transactions_date" });
         // Step 28 repeats this call for files at versions 25 to 27, which skip this step.
         addCariAccountColumns(sql);
     } },
    { 26, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "products", "is_raw_material", "INTEGER NOT NULL DEFAULT 0");
     } },
    { 27, [](Sql& sql, const UpgradeContext& hooks) {
         // Accounts first, balances second, so that the balance hook also reaches mirror accounts
         // made just now.
         upgradeRunHook(hooks.more.syncSupplierAccounts, sql);
         // The hook above keeps its errors to itself, so a lost transaction would go unnoticed
         // without this check. The balance hook throws and needs none.
         requireVersionTransaction(sql, "tedarikçi cari hesapları");
         upgradeRunHook(hooks.more.resyncSupplierMirrorBalances, sql);
         // Written last and in the same transaction, so the flag is stored only together with the
         // balances it vouches for.
         writeAppSetting(sql, QString::fromLatin1(kSupplierBalanceSyncFlag), QStringLiteral("1"));
     } },
    { 28, [](Sql& sql, const UpgradeContext&) { addCariAccountColumns(sql); } },
    { 29, [](Sql& sql, const UpgradeContext& hooks) {
         // The column comes first because the marking updates it. Users who are not marked stay at
         // the default 0.
         upgradeAddColumn(sql, "users", "must_change_password", "INTEGER NOT NULL DEFAULT 0");
         markAdministratorsWithInitialPassword(sql, hooks.more);
     } },
    { 30, [](Sql& sql, const UpgradeContext&) {
         upgradeCreate(sql, { "promotions" });
         upgradeAddColumn(sql, "order_items", "is_promotional", "INTEGER NOT NULL DEFAULT 0");
         upgradeAddColumn(sql, "order_items", "promotion_id", "INTEGER");
     } },
    { 31, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "users", "totp_secret", "TEXT");
         upgradeAddColumn(sql, "users", "totp_enabled", "INTEGER NOT NULL DEFAULT 0");
     } },
    { 32, [](Sql& sql, const UpgradeContext& hooks) {
         upgradeCreate(sql, { "product_categories" });
         // The seeds go in before the old visibility is applied: that step only updates rows by
         // slug and would find none in an empty table.
         upgradeRunHook(hooks.seeds.seedSystemCategories, sql);
         try {
             // Inside the version transaction this is a savepoint. If one slug fails, the slugs
             // already changed are undone as well, while the tables and seeds above stay.
             sql.transaction([&] { applyLegacyCategoryVisibility(sql); });
         } catch (...) {
             // An unreadable old setting must not keep the shop from opening its data.
         }
         // Stands outside the try so that its error is not swallowed too. The catch may have
         // hidden one after which SQLite dropped the whole transaction.
         requireVersionTransaction(sql, "kategori görünürlüğü");
     } },
    { 33, [](Sql& sql, const UpgradeContext&) { upgradeAddColumn(sql, "products", "image_path", "TEXT"); } },
    { 34, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "products", "product_type", "TEXT NOT NULL DEFAULT 'retail'");
     } },
    { 35, [](Sql& sql, const UpgradeContext&) {
         upgradeCreate(sql, { "modifier_groups", "modifier_options", "product_modifier_groups" });
         upgradeAddColumn(sql, "order_items", "modifiers_json", "TEXT");
     } },
    { 36, [](Sql& sql, const UpgradeContext&) {
         upgradeCreate(sql, { "table_orders", "table_order_items", "idx_table_orders_status" });
     } },
    { 37, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "table_orders", "assigned_waiter_id", "INTEGER");
         upgradeAddColumn(sql, "table_orders", "approved_by_user_id", "INTEGER");
         upgradeAddColumn(sql, "table_orders", "approved_at", "TEXT");
     } },
    { 38, [](Sql& sql, const UpgradeContext&) { upgradeAddColumn(sql, "table_orders", "prepared_at", "TEXT"); } },
    { 39, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "products", "show_in_menu", "INTEGER NOT NULL DEFAULT 1");
     } },
    { 40, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "products", "is_featured", "INTEGER NOT NULL DEFAULT 0");
         upgradeAddColumn(sql, "products", "name_en", "TEXT");
         upgradeAddColumn(sql, "products", "menu_sort_order", "INTEGER NOT NULL DEFAULT 0");
         // Adds something only to files from versions 32 to 39. Below 32, step 32 has just created
         // the table with this column in it.
         upgradeAddColumn(sql, "product_categories", "name_en", "TEXT");
     } },
    { 41, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "orders", "table_id", "TEXT");
         upgradeAddColumn(sql, "orders", "table_name", "TEXT");
         upgradeAddColumn(sql, "orders", "waiter_user_id", "INTEGER");
     } },
    { 42, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "products", "menu_description", "TEXT");
         upgradeAddColumn(sql, "products", "menu_description_en", "TEXT");
         upgradeAddColumn(sql, "products", "allergens_json", "TEXT");
         upgradeAddColumn(sql, "products", "kitchen_station", "TEXT NOT NULL DEFAULT 'general'");
         upgradeAddColumn(sql, "table_order_items", "kitchen_status", "TEXT NOT NULL DEFAULT 'pending'");
         upgradeAddColumn(sql, "table_order_items", "prepared_at", "TEXT");
     } },
    { 43, [](Sql& sql, const UpgradeContext& hooks) {
         upgradeCreate(sql, { "business_branches" });
         // The table and the order column are both in place before the hook runs, so it can use
         // either.
         upgradeAddColumn(sql, "orders", "branch_id", "INTEGER");
         upgradeRunHook(hooks.seeds.seedMainBranch, sql);
     } },
    { 44, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "table_order_items", "is_cancelled", "INTEGER NOT NULL DEFAULT 0");
     } },
    { 45, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "barcode_cache", "suggested_price", "REAL");
         upgradeAddColumn(sql, "barcode_cache", "vat_rate", "INTEGER");
     } },
    { 46, [](Sql& sql, const UpgradeContext&) {
         // Indexes only; their tables come from steps 13 and 23, so they exist here whatever
         // version the file started from.
         upgradeCreate(sql, { "idx_user_logs_created_at", "idx_barcode_cache_updated_at" });
     } },
    { 47, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "accounting_transactions", "branch_id", "INTEGER");
         upgradeAddColumn(sql, "daily_registers", "branch_id", "INTEGER");
     } },
    { 48, [](Sql& sql, const UpgradeContext&) { stepBranchTables(sql); } },
    { 49, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "hardware_settings", "okc_enabled", "INTEGER NOT NULL DEFAULT 1");
     } },
    { 50, [](Sql& sql, const UpgradeContext&) {
         upgradeAddColumn(sql, "products", "has_variants", "INTEGER NOT NULL DEFAULT 0");
         // The table is named before its two indexes, which cannot be created without it.
         upgradeCreate(sql, { "product_variants", "idx_product_variants_product", "idx_product_variants_barcode" });
         // Each column on its own: a file may hold one of the two without the other.
         upgradeAddColumn(sql, "order_items", "variant_id", "INTEGER");
         upgradeAddColumn(sql, "order_items", "variant_label", "TEXT");
     } },
    { 51, [](Sql& sql, const UpgradeContext&) { stepBranchTables(sql); } },
};

QString upgradeErrorText(int fromVersion, int step, const QString& error)
{
    // The error text goes in last, because a later arg() would replace a %1 that happens to stand
    // in it. Version 30 failing in step 32 gives "Sürüm 30 veritabanı yükseltilemedi (adım 32): "
    // and then the error.
    return QStringLiteral("Sürüm %1 veritabanı yükseltilemedi (adım %2): %3").arg(fromVersion).arg(step).arg(error);
}

} // namespace

void upgradeSchema(Sql& sql, int fromVersion, const SchemaHooks& hooks, const UpgradeHooks& upgradeHooks)
{
    // The context holds references to both hook sets, so it is good for this call only and a step
    // must not keep it.
    const UpgradeContext context { hooks, upgradeHooks };
    for (const UpgradeStep& step : kUpgradeSteps) {
        // The table must stay sorted by number, as it is walked as it stands. Version 30 skips
        // steps 2 to 30 and runs 31 to 51; a file at 51 runs none.
        if (fromVersion >= step.number)
            continue;
        try {
            step.run(sql, context);
        } catch (const SqlError& e) {
            // SqlError is caught before std::exception, its base, to keep the extended code and
            // the SQL. The caller can then still tell a full disk from a broken statement, which
            // the general SQLITE_ERROR below could not show.
            const QString text = upgradeErrorText(fromVersion, step.number, e.message());
            qWarning().noquote() << text;
            throw SqlError(e.extendedCode(), text, e.sql());
        } catch (const std::exception& e) {
            const QString text = upgradeErrorText(fromVersion, step.number, QString::fromUtf8(e.what()));
            qWarning().noquote() << text;
            throw SqlError(SQLITE_ERROR, text);
        }
    }
}

// Call this after the seed hooks are set: the closure holds its own copy, so a seed assigned to
// hooks later does not reach the upgrade. The copy also keeps the hooks alive for as long as
// hooks.upgrade exists.
void installSchemaUpgrade(SchemaHooks& hooks, UpgradeHooks upgradeHooks)
{
    SchemaHooks seeds = hooks;
    // Without this a second install would carry the previous closure, with all its hooks, inside
    // the new one.
    seeds.upgrade = nullptr;
    hooks.upgrade = [seeds, upgradeHooks](Sql& sql, int fromVersion) {
        upgradeSchema(sql, fromVersion, seeds, upgradeHooks);
    };
}

} // namespace tarvo::data
