#pragma once

#include "catalog/recipe_record.h"
#include "data/sql.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>

namespace tarvo::catalog {

// The recipe SQL, for use inside a job or a caller's transaction. Everything here throws.

struct SavedRecipe {
    bool stored = false; // the recipe has at least one item and the product's cost was recomputed
    bool changed = false; // anything was written (also a recipe removed because no item was valid)
};

// Replaces the product's recipe items in one savepoint. Items are maps {ingredient_product_id,
// quantity}, numbers or texts holding them; an item is kept only with an ingredient id above 0 other
// than the product itself and a quantity above 0. Without any kept item the recipe row goes and the
// product's buy_price stays; otherwise buy_price becomes the recipe's unit cost. A duplicate
// ingredient is refused by the table and rolls everything back.
SavedRecipe saveRecipeRows(
    data::Sql& sql, const QDateTime& now, const QList<QVariantMap>& items, const QString& recipeName, qint64 productId);

// buy_price of the product = Σ quantity × ingredientUnitCost over the recipe's items whose ingredient
// still exists. Returns the cost written.
double recomputeRecipeCost(data::Sql& sql, qint64 productId, qint64 recipeId);

// Deletes the product's recipe and its items; true when there was one.
bool deleteRecipeRows(data::Sql& sql, qint64 productId);

// The product's recipe items with their ingredients, by ingredient name; empty without a recipe.
QList<RecipeItemWithCost> readRecipeItemsWithCost(data::Sql& sql, qint64 productId);

} // namespace tarvo::catalog
