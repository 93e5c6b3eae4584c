#pragma once

#include "catalog/product_record.h"
#include "data/sql.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>

#include <optional>

namespace tarvo::catalog {

// The product store's SQL, for use inside a job or a caller's transaction. Everything here throws.
// Column names taken from maps are checked against productColumns(); other keys are dropped with one
// logged line, so a map can only ever touch the columns it names.

QList<ProductRecord> readAllProducts(data::Sql& sql); // table order
std::optional<ProductRecord> readProduct(data::Sql& sql, qint64 id);
QList<ProductRecord> readStockTrackedProducts(data::Sql& sql); // is_stock_tracked = 1, by name
QList<ProductRecord> readRawMaterials(data::Sql& sql); // is_raw_material = 1, by name
QList<ProductLite> readProductsLite(data::Sql& sql);
QList<ProductVariant> readProductVariants(data::Sql& sql, qint64 productId); // sort_order, id
QList<BranchProductPrice> readBranchProductPrices(data::Sql& sql); // newest first

// Lookups by a typed code: the normalised code first, then the trimmed text. A variant's code leads
// to its product (variants whose product is gone are skipped); the excluded product is never the
// answer, and a variant of it lets the search go on among products.
std::optional<ProductRecord> lookupProductByBarcode(
    data::Sql& sql, const QString& barcode, std::optional<qint64> excludeProductId = std::nullopt);
std::optional<ProductVariant> lookupVariantByBarcode(
    data::Sql& sql, const QString& barcode, std::optional<qint64> excludeProductId = std::nullopt);

// Inserts a product (is_stock_tracked 1 when the map has none) and journals a positive opening stock
// of a tracked product, in one savepoint. Returns the new id.
qint64 insertProductRow(data::Sql& sql, const QDateTime& now, const QVariantMap& values);

// Updates the named columns of an existing product and journals a stock edit unless told not to; the
// journal follows the row as it was before the update. Returns the rows changed, 0 for a missing id
// or a map without a known column.
int updateProductRow(
    data::Sql& sql, const QDateTime& now, qint64 id, const QVariantMap& values, bool skipStockMovement = false);

struct DeletedProduct {
    int rows = 0; // products rows deleted
    QString imagePath; // the stored image path of the deleted row, for removing its files afterwards
};
// Deletes the product with its variants, recipe and recipe items, modifier links and branch prices,
// in one savepoint. The stock journal keeps its rows.
DeletedProduct deleteProductRows(data::Sql& sql, qint64 id);

// Saves a product's variants by id: listed stored variants are updated, new ones inserted, unlisted
// ones deleted; sort_order is the position in the list; has_variants follows the list and, when it is
// not empty, the product's stock becomes the active variants' sum. One savepoint: a refused barcode
// leaves the old variants as they were.
void saveProductVariantRows(data::Sql& sql, qint64 productId, const QList<ProductVariant>& variants);

// Stock = the sum of the active variants' stock, without a journal row.
void syncVariantStockRow(data::Sql& sql, qint64 productId);

void upsertBranchProductPriceRow(data::Sql& sql, const QDateTime& now, qint64 productId, qint64 branchId, double price);

// Everything a product form saves to the database at once.
struct ProductFormWrite {
    std::optional<qint64> id; // none: a new product
    QVariantMap values; // products columns
    std::optional<QList<ProductVariant>> variants; // none: the stored variants stay as they are
    QList<BranchProductPrice> branchPrices; // branchId and price of each; productId is the saved id
};

struct ProductFormSaveResult {
    enum class Outcome {
        Saved,
        Missing, // the edited product is gone
        DuplicateBarcode, // conflict: the name of the product that holds the code
        DuplicateVariantBarcode, // conflict: the variant code already in use
        Failed, // database failure (logged by the caller)
    };
    Outcome outcome = Outcome::Failed;
    qint64 id = 0;
    QString conflict;
    QString imagePath; // the stored image path after the save (the image step runs only after Saved)
    bool imageFailed = false; // the row was saved but the picture could not be stored (logged)

    bool saved() const { return outcome == Outcome::Saved; }
};

// Checks the product's and its variants' codes against every other product and variant, then writes
// the row, the variants (saved by id) and the branch prices, all in one savepoint: a refused code or
// a failure leaves nothing, so the same form can be saved again without a second product.
ProductFormSaveResult saveProductFormRows(data::Sql& sql, const QDateTime& now, const ProductFormWrite& write);

} // namespace tarvo::catalog
