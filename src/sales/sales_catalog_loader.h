#pragma once

#include "catalog/product_record.h"
#include "core/operation_mode.h"
#include "sales/pos_product.h"
#include "sales/scan_to_cart.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::catalog {
class ProductStore;
}

namespace tarvo::sales {

// What the sales screen sells from: the products of active categories whose type the business mode
// sells, in table order, read straight into PosProduct (no row maps: half a million products must fit),
// with their maps and the rows of each category, all built on the database's reading thread.
struct SellableCatalog {
    ProductIndexes indexes; // the products themselves: indexes.byId.products()
    // Positions in the products, per category, in order.
    QHash<QString, QList<qsizetype>> rowsByCategory;
};

struct SellableFilter {
    QStringList allCategoryNames; // what categories resolve against
    QSet<QString> activeCategoryNames;
    core::BusinessOperationMode mode = core::BusinessOperationMode::retail;
};

// The branch prices as loadProductsWithBranchPrices applies them; a failing read logs one line and
// leaves the stored prices. A failing product read gives an empty catalogue (logged).
QCoro::Task<SellableCatalog> loadSellableCatalog(
    data::DatabaseService* database, std::optional<qint64> branchId, SellableFilter filter);

// The active variants, by product, sort order and id. A failing read gives none (logged).
QCoro::Task<QList<catalog::ProductVariant>> getActiveVariants(data::DatabaseService& database);

} // namespace tarvo::sales
