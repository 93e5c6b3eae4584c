#pragma once

#include "catalog/barcode_lookup_result.h"
#include "catalog/product_record.h"
#include "core/operation_mode.h"
#include "sales/pos_product.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tarvo::sales {

// A products row as the sales screen holds it. The category is resolved against the known names
// (a missing or empty one becomes the fallback category); unknown product types read as "retail".
PosProduct posProductFromMap(const QVariantMap& row, const QStringList& allCategoryNames);

// The product maps of the sales screen.
struct ProductIndexes {
    PosProductIndex byId;
    // Barcode -> product id. Keyed by the stored barcode as trimmed and also by its normalised form,
    // so a scan (always normalised) finds a product stored as " 12345 " or "1234-5". An exact key
    // wins over a normalised one; among equals the later product wins.
    QHash<QString, qint64> byBarcode;
};
ProductIndexes buildProductIndexes(const QList<PosProduct>& products);
// Adds a product held by no map yet as the latest of the list, as buildProductIndexes would.
void addToProductIndexes(ProductIndexes& indexes, const PosProduct& product);

// The variant maps, built from the active variant rows of a reload.
struct VariantIndexes {
    VariantIndex byId;
    QHash<qint64, QList<catalog::ProductVariant>> byProduct; // sorted by sort order
    QHash<QString, qint64> byBarcode; // same keying rule as the product map
};
// Rows without an id or with a product id below 1 are left out.
VariantIndexes buildVariantIndexes(const QList<catalog::ProductVariant>& rows);

// The text trimmed, looked up as it is. Never touches the database.
const PosProduct* findPosProductByBarcode(const ProductIndexes& indexes, const QString& text);
const catalog::ProductVariant* findVariantByBarcode(const VariantIndexes& indexes, const QString& text);

// Restaurant products sell in the restaurant and mixed modes, everything else in retail and mixed.
bool isProductTypeEnabled(core::BusinessOperationMode mode, const QString& productType);

// How a lookup source is named to the cashier ("yerel", "hazır arşiv", ...; an unknown code as it is).
QString barcodeSourceLabel(const QString& source);
// A find without a price needs one typed before it is stored; a local product never does.
bool lookupNeedsPrice(const catalog::BarcodeLookupResult& result);

} // namespace tarvo::sales
