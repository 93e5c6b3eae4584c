#pragma once

#include "catalog/product_record.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::catalog {
class ProductStore;
}

namespace tarvo::sales {

// Every product row; with a branch id of 1 or more its branch prices of 0 or more replace the
// stored prices (a negative branch price leaves the product's own). A failing branch price read
// gives the stored prices and logs one line.
QCoro::Task<QList<QVariantMap>> loadProductsWithBranchPrices(
    data::DatabaseService& database, catalog::ProductStore& products, std::optional<qint64> branchId);

// The active variants, by product, sort order and id. A failing read gives none (logged).
QCoro::Task<QList<catalog::ProductVariant>> getActiveVariants(data::DatabaseService& database);

} // namespace tarvo::sales
