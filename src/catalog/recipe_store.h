#pragma once

#include "catalog/product_record.h"
#include "catalog/recipe_record.h"

#include <QFuture>
#include <QList>
#include <QVariantMap>

#include <memory>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::catalog {

// What deleting a product's recipe did. A product without a stored recipe is not a failure.
enum class RecipeDeletion { deleted, noneStored, failed };

// The recipe operations of the editors. None of them throws: a failure logs one line and gives false
// or an empty list. The notifier is told after each committed change, on the database worker thread.
class RecipeStore {
public:
    RecipeStore(data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::shared_ptr<const platform::Clock> clock);

    // True when the recipe was stored with at least one item and the product's buy_price became its
    // unit cost. An empty list gives false without touching the database; a list without any valid
    // item removes the product's recipe and gives false.
    QFuture<bool> saveRecipe(QList<QVariantMap> items, QString recipeName, qint64 productId);
    // buy_price is left as it is.
    QFuture<RecipeDeletion> deleteRecipe(qint64 productId);
    QFuture<QList<ProductRecord>> getRawMaterials(); // is_raw_material = 1, by name
    QFuture<QList<RecipeItemWithCost>> getProductRecipeItems(qint64 productId);

private:
    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
    std::shared_ptr<const platform::Clock> m_clock;
};

} // namespace tarvo::catalog
