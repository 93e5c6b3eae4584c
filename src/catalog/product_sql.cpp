/*
 * Reads and writes products, their variants and their branch prices through the data::Sql the
 * caller hands in. Reading goes through small cell helpers that supply defaults for NULL and
 * through row builders that take columns by position, so a select list and its builder have to
 * agree. Writing from a map passes through productColumnValues, which fixes both the columns that
 * may be touched and the stored form of barcodes and stock. Writers that span several statements
 * open a transaction on the same handle, so the form save can call the insert, update and variant
 * writers inside its own after it has checked the codes.
 */
#include "catalog/product_sql.h"

#include "catalog/barcode.h"
#include "catalog/stock_journal.h"
#include "catalog/stock_quantity.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "platform/log.h"

#include <QSet>

namespace tarvo::catalog {

namespace {

const QString kIdKey = QStringLiteral("id");
const QString kStockKey = QStringLiteral("stock");
const QString kBarcodeKey = QStringLiteral("barcode");
const QString kTrackedKey = QStringLiteral("is_stock_tracked");

// NULL and text that does not parse both end in the fallback, so a damaged cell reads like an
// empty one and does not stop the whole list.
qint64 intAt(const data::Statement& s, int column, qint64 fallback)
{
    if (s.isNull(column))
        return fallback;
    return core::tryParseIntLoose(s.value(column)).value_or(fallback);
}

double doubleAt(const data::Statement& s, int column, double fallback)
{
    if (s.isNull(column))
        return fallback;
    return core::tryParseDoubleLoose(s.value(column)).value_or(fallback);
}

// Only 1 and 0 count as an answer. NULL, unparsable text and other numbers give the fallback: a
// stored 2 reads as true where the fallback is true and as false where it is false.
bool flagAt(const data::Statement& s, int column, bool fallback)
{
    if (s.isNull(column))
        return fallback;
    const std::optional<qint64> value = core::tryParseIntLoose(s.value(column));
    return value == 1 ? true : value == 0 ? false : fallback;
}

// Only NULL takes the fallback. An empty string that is stored comes back empty, so a unit type of
// '' does not turn into "Adet".
QString textAt(const data::Statement& s, int column, const QString& fallback = {})
{
    return s.isNull(column) ? fallback : s.columnText(column);
}

// Column positions follow productColumns().
ProductRecord productAt(const data::Statement& s)
{
    // Each index below is a place in productColumns(), so a column added or moved there shifts
    // every read after it. Append new columns at the end or renumber here in the same change. The
    // fallbacks stand for cells that are NULL or unreadable, for instance 18 for the VAT rate and
    // 10 for the critical stock.
    ProductRecord p;
    p.id = s.columnInt64(0);
    p.barcode = textAt(s, 1);
    p.name = textAt(s, 2);
    p.category = textAt(s, 3);
    p.stock = s.isNull(4) ? 0 : readStockValue(s.value(4));
    p.price = doubleAt(s, 5, 0);
    // The raw value goes in without a NULL test, so isStockTracked alone decides what an empty
    // cell means, here as well as in the lite list and the writers.
    p.stockTracked = isStockTracked(s.value(6));
    p.buyPrice = doubleAt(s, 7, 0);
    p.vatRate = int(intAt(s, 8, 18));
    p.criticalStock = intAt(s, 9, 10);
    p.unitType = textAt(s, 10, QStringLiteral("Adet"));
    p.rawMaterial = flagAt(s, 11, false);
    p.imagePath = textAt(s, 12);
    p.productType = textAt(s, 13, QStringLiteral("retail"));
    p.showInMenu = flagAt(s, 14, true);
    p.featured = flagAt(s, 15, false);
    p.nameEn = textAt(s, 16);
    p.menuSortOrder = intAt(s, 17, 0);
    p.menuDescription = textAt(s, 18);
    p.menuDescriptionEn = textAt(s, 19);
    p.allergensJson = textAt(s, 20);
    p.kitchenStation = textAt(s, 21, QStringLiteral("general"));
    p.hasVariants = flagAt(s, 22, false);
    return p;
}

// Both lists keep the order of productColumns(), which productAt relies on. They are built once
// and live as long as the program, so handing out a reference is fine. The alias is only tested
// for being empty: any other value yields the "p." list, so the query has to call the products
// table p.
const QString& productSelectList(const QString& alias = {})
{
    static const QString plain = productColumns().join(QStringLiteral(", "));
    static const QString prefixed = [] {
        QStringList columns;
        for (const QString& column : productColumns())
            columns.append(QStringLiteral("p.") + column);
        return columns.join(QStringLiteral(", "));
    }();
    return alias.isEmpty() ? plain : prefixed;
}

// The tail is put into the SQL as it stands, so it must be fixed text with a leading space, and
// values belong in args as bound parameters. An empty tail reads the whole table without an ORDER
// BY.
QList<ProductRecord> readProducts(data::Sql& sql, const QString& tail, const QVariantList& args = {})
{
    data::Statement s = sql.prepare(QStringLiteral("SELECT ") + productSelectList() + QStringLiteral(" FROM products")
        + tail);
    s.bindAll(args);
    QList<ProductRecord> rows;
    while (s.step())
        rows.append(productAt(s));
    return rows;
}

// variantAt reads these by position, and a query using them must give product_variants the alias
// v. The alias keeps id, barcode and stock unambiguous when products is joined in, as it has
// columns of the same names.
const QString kVariantColumns
    = QStringLiteral("v.id, v.product_id, v.size, v.color, v.barcode, v.stock, v.price_override, v.is_active, v.sort_order");

ProductVariant variantAt(const data::Statement& s)
{
    ProductVariant v;
    v.id = s.columnInt64(0);
    v.productId = intAt(s, 1, 0);
    v.size = textAt(s, 2);
    v.color = textAt(s, 3);
    v.barcode = textAt(s, 4);
    v.stock = intAt(s, 5, 0);
    // No override and an override of 0 are different things: NULL leaves the optional empty, while
    // a stored 0 becomes a price of 0. Text that does not parse also leaves it empty.
    if (!s.isNull(6))
        v.priceOverride = core::tryParseDoubleLoose(s.value(6));
    v.active = flagAt(s, 7, true);
    v.sortOrder = intAt(s, 8, 0);
    return v;
}

// Two parallel lists: the value at an index belongs to the column at the same index. The
// statements are built from the first and bound from the second, so an entry must go into both or
// neither.
struct ColumnValues {
    QStringList columns;
    QVariantList values;
};

// The whitelisted columns of a map with their stored forms: barcodes normalised, stock as the journal
// reads it (whole, or to the thousandth for a measured unit), so the journal always matches the stock. id names the row and is never written from a map.
ColumnValues productColumnValues(const QVariantMap& values)
{
    ColumnValues result;
    QStringList dropped;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString& column = it.key();
        if (column == kIdKey)
            continue;
        // Column names are joined into the SQL text and cannot be bound as parameters, so this
        // test is what keeps arbitrary map keys out of the statement.
        if (!productColumns().contains(column)) {
            dropped.append(column);
            continue;
        }
        result.columns.append(column);
        if (column == kBarcodeKey)
            result.values.append(storedBarcode(it.value()));
        else if (column == kStockKey)
            result.values.append(stockValue(readStockValue(it.value())));
        else
            result.values.append(it.value());
    }
    // The names are collected first so that a map with several unknown keys costs one log line,
    // and the known columns are still written.
    if (!dropped.isEmpty())
        platform::logFailure(QStringLiteral("Tanınmayan ürün alanları yok sayıldı: "), dropped.join(QStringLiteral(", ")));
    return result;
}

// Binds the eight parameters that the INSERT and the UPDATE of a variant share, in the same order.
// The UPDATE has a ninth, the row id, which its caller binds. A null size or colour is stored as
// NULL and an empty one as empty text. The sort order comes from the caller, so v.sortOrder has no
// effect here.
void bindVariant(data::Statement& s, const ProductVariant& v, qint64 productId, qint64 sortOrder)
{
    s.bind(1, productId);
    s.bind(2, v.size.isNull() ? QVariant() : QVariant(v.size));
    s.bind(3, v.color.isNull() ? QVariant() : QVariant(v.color));
    s.bind(4, storedBarcode(v.barcode));
    s.bind(5, v.stock);
    s.bind(6, v.priceOverride ? QVariant(*v.priceOverride) : QVariant());
    s.bind(7, v.active ? 1 : 0);
    s.bind(8, sortOrder);
}

} // namespace

QList<ProductRecord> readAllProducts(data::Sql& sql) { return readProducts(sql, {}); }

std::optional<ProductRecord> readProduct(data::Sql& sql, qint64 id)
{
    const QList<ProductRecord> rows = readProducts(sql, QStringLiteral(" WHERE id = ?"), { id });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<ProductRecord> readStockTrackedProducts(data::Sql& sql)
{
    return readProducts(sql, QStringLiteral(" WHERE is_stock_tracked = 1 ORDER BY name ASC"));
}

QList<ProductRecord> readRawMaterials(data::Sql& sql)
{
    return readProducts(sql, QStringLiteral(" WHERE is_raw_material = 1 ORDER BY name ASC"));
}

// Fetches fewer columns than productAt needs, with a numbering of its own: buy_price is 6 and
// is_stock_tracked is 7 here, the reverse of the full record. The fallbacks repeat those of
// productAt and have to change together with them, or the two lists would show different values
// for the same row.
QList<ProductLite> readProductsLite(data::Sql& sql)
{
    data::Statement s = sql.prepare(QStringLiteral("SELECT id, barcode, name, category, stock, price, buy_price, "
                                                   "is_stock_tracked, critical_stock, unit_type, image_path FROM products"));
    QList<ProductLite> rows;
    while (s.step()) {
        ProductLite p;
        p.id = s.columnInt64(0);
        p.barcode = textAt(s, 1);
        p.name = textAt(s, 2);
        p.category = textAt(s, 3);
        p.stock = s.isNull(4) ? 0 : readStockValue(s.value(4));
        p.price = doubleAt(s, 5, 0);
        p.buyPrice = doubleAt(s, 6, 0);
        p.stockTracked = isStockTracked(s.value(7));
        p.criticalStock = intAt(s, 8, 10);
        p.unitType = textAt(s, 9, QStringLiteral("Adet"));
        p.imagePath = textAt(s, 10);
        rows.append(p);
    }
    return rows;
}

QList<ProductVariant> readProductVariants(data::Sql& sql, qint64 productId)
{
    // Ids start at 1, so a product that has not been stored yet has no variants and needs no
    // query.
    if (productId < 1)
        return {};
    data::Statement s = sql.prepare(QStringLiteral("SELECT ") + kVariantColumns
        + QStringLiteral(" FROM product_variants v WHERE v.product_id = ? ORDER BY v.sort_order ASC, v.id ASC"));
    s.bind(1, productId);
    QList<ProductVariant> rows;
    while (s.step())
        rows.append(variantAt(s));
    return rows;
}

QList<BranchProductPrice> readBranchProductPrices(data::Sql& sql)
{
    QList<BranchProductPrice> rows;
    for (const QVariantMap& row : sql.query(QStringLiteral(
             "SELECT id, product_id, branch_id, price, updated_at FROM branch_product_prices ORDER BY updated_at DESC")))
        rows.append(BranchProductPrice::fromMap(row));
    return rows;
}

std::optional<ProductRecord> lookupProductByBarcode(
    data::Sql& sql, const QString& barcode, std::optional<qint64> excludeProductId)
{
    // Ids are above 0, so -1 excludes nothing.
    const qint64 excluded = excludeProductId.value_or(-1);
    // Within one form variants come before products, and a hit ends the search. A product that
    // holds the first form is therefore found before a variant that holds only the second. An
    // input that yields no forms skips the loop and finds nothing.
    for (const QString& code : barcodeLookupForms(barcode)) {
        {
            // The terms on TRIM repeat the partial index's condition so that the index serves the lookup.
            data::Statement s = sql.prepare(QStringLiteral("SELECT ") + productSelectList(QStringLiteral("p"))
                + QStringLiteral(" FROM product_variants v JOIN products p ON p.id = v.product_id "
                                 "WHERE v.barcode = ? AND v.barcode IS NOT NULL AND TRIM(v.barcode) != '' "
                                 "AND p.id != ? LIMIT 1"));
            s.bind(1, code);
            s.bind(2, excluded);
            if (s.step())
                return productAt(s);
        }
        data::Statement s = sql.prepare(QStringLiteral("SELECT ") + productSelectList()
            + QStringLiteral(" FROM products WHERE barcode = ? AND id != ? LIMIT 1"));
        s.bind(1, code);
        s.bind(2, excluded);
        if (s.step())
            return productAt(s);
    }
    return std::nullopt;
}

std::optional<ProductVariant> lookupVariantByBarcode(
    data::Sql& sql, const QString& barcode, std::optional<qint64> excludeProductId)
{
    const qint64 excluded = excludeProductId.value_or(-1);
    for (const QString& code : barcodeLookupForms(barcode)) {
        // Nothing is selected from products; the join is there to drop variants without a product
        // row. Products' own barcodes are not searched, so a code held only by a product gives no
        // result here.
        data::Statement s = sql.prepare(QStringLiteral("SELECT ") + kVariantColumns
            + QStringLiteral(" FROM product_variants v JOIN products p ON p.id = v.product_id "
                             "WHERE v.barcode = ? AND v.barcode IS NOT NULL AND TRIM(v.barcode) != '' "
                             "AND v.product_id != ? LIMIT 1"));
        s.bind(1, code);
        s.bind(2, excluded);
        if (s.step())
            return variantAt(s);
    }
    return std::nullopt;
}

qint64 insertProductRow(data::Sql& sql, const QDateTime& now, const QVariantMap& values)
{
    // Works on a copy so that the default below reaches both the INSERT and the journal test
    // further down. A map with stock 5 and no tracking flag is stored as tracked and gets an
    // opening movement of 5.
    QVariantMap row = values;
    const QVariant tracked = row.value(kTrackedKey);
    // A key present with a null value counts as absent too; otherwise it would be written as NULL
    // instead of 1.
    if (!tracked.isValid() || tracked.isNull())
        row.insert(kTrackedKey, 1);
    const ColumnValues columns = productColumnValues(row);
    // One question mark for each accepted column, so the placeholders always match the number of
    // values bound.
    const QString placeholders = QStringList(columns.columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
    // The product and its opening movement stand or fall together: if the journal insert throws,
    // the product is not kept either.
    return sql.transaction([&] {
        const qint64 id = sql.insert(QStringLiteral("INSERT INTO products (%1) VALUES (%2)")
                                         .arg(columns.columns.join(QLatin1Char(',')), placeholders),
            columns.values);
        // Every stock a new product starts with is journalled, a negative one too, so the journal adds
        // up to the stock.
        const double opening = readStockValue(row.value(kStockKey));
        if (isStockTracked(row) && opening != 0)
            insertStockMovement(sql, now, opening, movement::kManual, kOpeningStockNote, id);
        return id;
    });
}

int updateProductRow(data::Sql& sql, const QDateTime& now, qint64 id, const QVariantMap& values, bool skipStockMovement)
{
    const ColumnValues columns = productColumnValues(values);
    return sql.transaction([&] {
        // Read before the UPDATE because both the old stock and the old tracking flag are needed
        // afterwards. If one call turns tracking on and sets a stock, the old flag decides and no
        // movement is written.
        const std::optional<QVariantMap> current
            = sql.queryOne(QStringLiteral("SELECT stock, is_stock_tracked FROM products WHERE id = ?"), { id });
        // Without a known column the SET list would be empty and the statement invalid, so this
        // returns before any SQL is built. A map that holds only id ends here as well.
        if (!current || columns.columns.isEmpty())
            return 0;
        QStringList assignments;
        for (const QString& column : columns.columns)
            assignments.append(column + QStringLiteral(" = ?"));
        // Parameters bind from left to right: the SET values in column order, then the id for the
        // WHERE.
        QVariantList args = columns.values;
        args.append(id);
        const int changed = sql.execute(
            QStringLiteral("UPDATE products SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", "))), args);
        // Testing for the key matters: a map without stock would otherwise read as some stock
        // value and journal a change that never happened.
        if (!skipStockMovement && isStockTracked(*current) && values.contains(kStockKey)) {
            const double oldStock = readStockValue(current->value(kStockKey));
            const double newStock = readStockValue(values.value(kStockKey));
            // The journal takes the difference and not the new figure: 10 edited to 7 writes a
            // movement of -3. Saving a form with an unchanged stock writes none.
            if (!sameStock(newStock, oldStock))
                insertStockMovement(sql, now, newStock - oldStock, movement::kManual, kManualStockNote, id);
        }
        return changed;
    });
}

DeletedProduct deleteProductRows(data::Sql& sql, qint64 id)
{
    return sql.transaction([&] {
        DeletedProduct deleted;
        // Has to be read before the row goes, since the caller needs the path to remove the files
        // afterwards.
        deleted.imagePath = sql.scalar(QStringLiteral("SELECT image_path FROM products WHERE id = ?"), { id }).toString();
        sql.execute(QStringLiteral("DELETE FROM product_variants WHERE product_id = ?"), { id });
        // Recipe items are found through their recipe, so they must go before the recipes do. In
        // the other order the subquery would find nothing and the items would stay behind.
        sql.execute(QStringLiteral("DELETE FROM recipe_items WHERE recipe_id IN (SELECT id FROM recipes WHERE product_id = ?)"),
            { id });
        sql.execute(QStringLiteral("DELETE FROM recipes WHERE product_id = ?"), { id });
        sql.execute(QStringLiteral("DELETE FROM product_modifier_groups WHERE product_id = ?"), { id });
        sql.execute(QStringLiteral("DELETE FROM branch_product_prices WHERE product_id = ?"), { id });
        deleted.rows = sql.execute(QStringLiteral("DELETE FROM products WHERE id = ?"), { id });
        return deleted;
    });
}

void saveProductVariantRows(data::Sql& sql, qint64 productId, const QList<ProductVariant>& variants)
{
    if (productId < 1)
        return;
    sql.transaction([&] {
        // The ids are read in a block of their own, so the reading statement is finished before
        // the deletes and updates on the same table begin.
        QSet<qint64> stored;
        {
            data::Statement s = sql.prepare(QStringLiteral("SELECT id FROM product_variants WHERE product_id = ?"));
            s.bind(1, productId);
            while (s.step())
                stored.insert(s.columnInt64(0));
        }
        // A variant keeps its id (sold lines refer to it); an id listed twice or not of this product is new.
        QSet<qint64> kept;
        QList<bool> updates;
        // Decides for each list entry between update and insert before anything is written. With
        // 4, 5 and 6 stored and a list of ids 5, 0, 5, the first entry updates row 5 and the other
        // two are inserted; 4 and 6 are deleted.
        for (const ProductVariant& v : variants) {
            const bool update = v.id > 0 && stored.contains(v.id) && !kept.contains(v.id);
            if (update)
                kept.insert(v.id);
            updates.append(update);
        }
        // The deletes come before the writes below so that a code held by a removed variant is
        // free for another one in the same save.
        for (const qint64 id : std::as_const(stored)) {
            if (!kept.contains(id))
                sql.execute(QStringLiteral("DELETE FROM product_variants WHERE id = ?"), { id });
        }
        // Codes may move between the kept variants; clearing them first keeps the unique index from
        // refusing such a move, while a real duplicate within the list is still refused below.
        for (const qint64 id : std::as_const(kept))
            sql.execute(QStringLiteral("UPDATE product_variants SET barcode = NULL WHERE id = ?"), { id });
        // The index does two jobs: it finds the decision made for this entry in updates, and it is
        // stored as the sort order. The list must therefore be walked in the order used above.
        for (qsizetype i = 0; i < variants.size(); ++i) {
            const ProductVariant& v = variants.at(i);
            if (updates.at(i)) {
                data::Statement s = sql.prepare(QStringLiteral(
                    "UPDATE product_variants SET product_id = ?, size = ?, color = ?, barcode = ?, stock = ?, "
                    "price_override = ?, is_active = ?, sort_order = ? WHERE id = ?"));
                bindVariant(s, v, productId, i);
                s.bind(9, v.id);
                s.step();
            } else {
                data::Statement s = sql.prepare(QStringLiteral(
                    "INSERT INTO product_variants (product_id, size, color, barcode, stock, price_override, is_active, "
                    "sort_order) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
                bindVariant(s, v, productId, i);
                s.step();
            }
        }
        // An empty list clears the flag but leaves the product's stock at its last value; the sync
        // below would otherwise set it to 0.
        sql.execute(QStringLiteral("UPDATE products SET has_variants = ? WHERE id = ?"),
            { variants.isEmpty() ? 0 : 1, productId });
        if (!variants.isEmpty())
            syncVariantStockRow(sql, productId);
    });
}

// The product's own figure is overwritten, not added to: active variants with 3 and 4 and an
// inactive one with 9 give 7. SUM over no rows is NULL, which COALESCE turns into 0 when no
// variant is active.
void syncVariantStockRow(data::Sql& sql, qint64 productId)
{
    if (productId < 1)
        return;
    sql.execute(QStringLiteral("UPDATE products SET stock = (SELECT COALESCE(SUM(stock), 0) FROM product_variants "
                               "WHERE product_id = ? AND is_active = 1) WHERE id = ?"),
        { productId, productId });
}

// Needs a unique index on product_id and branch_id, since ON CONFLICT names that pair. In the
// update part, excluded means the row that could not be inserted, so the new price and time
// replace the old ones and the row keeps its id.
void upsertBranchProductPriceRow(data::Sql& sql, const QDateTime& now, qint64 productId, qint64 branchId, double price)
{
    sql.execute(QStringLiteral("INSERT INTO branch_product_prices (product_id, branch_id, price, updated_at) "
                               "VALUES (?, ?, ?, ?) ON CONFLICT (product_id, branch_id) DO UPDATE SET "
                               "price = excluded.price, updated_at = excluded.updated_at"),
        { productId, branchId, price, core::isoLocalText(now) });
}

namespace {

// The first variant code that is listed twice or held by another product or another product's
// variant; empty when all are free.
QString takenVariantCode(data::Sql& sql, qint64 productId, const QList<ProductVariant>& variants)
{
    // Compares codes in the form in which they will be stored, so two spellings that normalise to
    // one code count as a duplicate.
    QSet<QString> listed;
    for (const ProductVariant& v : variants) {
        const QVariant stored = storedBarcode(v.barcode);
        // A variant without a stored code takes no part in the check, so several of them may be
        // listed together.
        if (stored.isNull())
            continue;
        const QString code = stored.toString();
        if (listed.contains(code))
            return code;
        listed.insert(code);
        // Rows of the product itself are left out, because the save may hand codes from one of its
        // variants to another. For a new product the id is -1, which matches no row, so every
        // stored code counts.
        const bool taken = sql.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM product_variants WHERE barcode = ? "
                                                     "AND barcode IS NOT NULL AND TRIM(barcode) != '' AND product_id != ?) "
                                                     "OR EXISTS (SELECT 1 FROM products WHERE barcode = ? AND id != ?)"),
                               { code, productId, code, productId })
                               .toInt()
            != 0;
        if (taken)
            return code;
    }
    return {};
}

} // namespace

ProductFormSaveResult saveProductFormRows(data::Sql& sql, const QDateTime& now, const ProductFormWrite& write)
{
    using Outcome = ProductFormSaveResult::Outcome;
    // All checks come before the first write, so an early return with a refusal has changed
    // nothing. The writers called below open transactions of their own inside this one, so a
    // failure in the last branch price also undoes the product row.
    return sql.transaction([&] {
        ProductFormSaveResult result;
        // Ids are above 0, so -1 stands for the product not stored yet.
        const qint64 self = write.id.value_or(-1);
        // Without this test an edit of a deleted product would update no row and then go on to
        // store variants and prices for an id that no longer exists.
        if (write.id && !sql.queryOne(QStringLiteral("SELECT id FROM products WHERE id = ?"), { self })) {
            result.outcome = Outcome::Missing;
            return result;
        }
        // A map without a barcode reads as empty here and skips the check, as does one made only
        // of spaces.
        const QString barcode = write.values.value(kBarcodeKey).toString().trimmed();
        if (!barcode.isEmpty()) {
            if (const std::optional<ProductRecord> other = lookupProductByBarcode(sql, barcode, self)) {
                result.outcome = Outcome::DuplicateBarcode;
                result.conflict = other->name;
                return result;
            }
        }
        if (write.variants) {
            const QString taken = takenVariantCode(sql, self, *write.variants);
            if (!taken.isEmpty()) {
                result.outcome = Outcome::DuplicateVariantBarcode;
                result.conflict = taken;
                return result;
            }
        }
        // The update journals a stock edit, since skipStockMovement is left at false.
        if (write.id) {
            updateProductRow(sql, now, self, write.values);
            result.id = self;
        } else {
            result.id = insertProductRow(sql, now, write.values);
        }
        // Comes after the product row because a new product has no id before that. It also means
        // the variants have the last word on stock: a form stock of 12 with active variants of 3
        // and 4 ends as 7.
        if (write.variants)
            saveProductVariantRows(sql, result.id, *write.variants);
        for (const BranchProductPrice& price : write.branchPrices)
            upsertBranchProductPriceRow(sql, now, result.id, price.branchId, price.price);
        // Read back from the row because the form's map need not contain the image path. The
        // caller compares it with the path after the image step.
        result.imagePath = sql.scalar(QStringLiteral("SELECT image_path FROM products WHERE id = ?"), { result.id }).toString();
        result.outcome = Outcome::Saved;
        return result;
    });
}

} // namespace tarvo::catalog
