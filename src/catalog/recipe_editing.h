#pragma once

#include "catalog/product_record.h"
#include "catalog/recipe_record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tarvo::catalog {

// The editing model the recipe screen and the per-product recipe dialog share.

// One ingredient line as typed.
struct RecipeIngredientRow {
    std::optional<qint64> ingredientId;
    QString quantityText = QStringLiteral("1");
};

// The products of one load, with a lookup by id; shared, never changed once built.
class RecipeProductIndex {
public:
    RecipeProductIndex() = default;
    explicit RecipeProductIndex(QList<ProductRecord> products);
    const QList<ProductRecord>& products() const { return m_products; }
    const ProductRecord* find(qint64 id) const;

private:
    QList<ProductRecord> m_products;
    QHash<qint64, qsizetype> m_positions;
};

// A stored quantity as the field shows it: 2, not 2.0; 0.25 as it is.
QString recipeQuantityText(double quantity);
// The typed quantity: "," or "." as the decimal mark, surrounding blanks ignored; none unless it is a
// finite number above 0.
std::optional<double> recipeRowQuantity(const QString& text);
// An ingredient and a quantity above 0.
bool isValidRecipeRow(const RecipeIngredientRow& row);
bool hasValidRecipeRow(const QList<RecipeIngredientRow>& rows);

// One row per stored item (a missing quantity counts as 1), or one new row without items.
QList<RecipeIngredientRow> recipeRowsFromItems(const QList<RecipeItemWithCost>& items);
// Σ quantity × unit cost over the valid rows whose ingredient is among the products.
double recipeBomCost(const QList<RecipeIngredientRow>& rows, const RecipeProductIndex& products);
// The valid rows as {ingredient_product_id, quantity}, in row order.
QList<QVariantMap> recipeSaveItems(const QList<RecipeIngredientRow>& rows);
// The name of the first ingredient that more than one valid row names; none when all differ.
std::optional<QString> duplicateRecipeIngredient(const QList<RecipeIngredientRow>& rows, const RecipeProductIndex& products);
// Positions in the product list offered as ingredients: the raw materials by name when there is one,
// else every product in list order; never the product the recipe is for.
QList<int> recipeIngredientPositions(const RecipeProductIndex& products, qint64 excludedProductId);
// Positions of the products that may have a recipe (not raw materials).
QList<int> recipeMainProductPositions(const RecipeProductIndex& products);

} // namespace tarvo::catalog
