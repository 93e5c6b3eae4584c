/*
 * Turns stored recipe items into editable rows and back, and prices and checks the rows in
 * between. Saving and the duplicate check both pass over rows that isValidRecipeRow refuses, so a
 * half-filled line is dropped without an error. recipeSaveItems keeps repeated ingredients, so
 * duplicateRecipeIngredient has to be asked separately. The position lists refer to the product
 * list inside the RecipeProductIndex they were given.
 */
#include "catalog/recipe_editing.h"

#include "core/money_text.h"

#include <QSet>

#include <algorithm>

#include <cmath>

namespace tarvo::catalog {

RecipeProductIndex::RecipeProductIndex(QList<ProductRecord> products)
    : m_products(std::move(products))
{
    m_positions.reserve(m_products.size());
    // Positions are stored instead of pointers, so they still fit when the index is copied. If an
    // id occurs twice, the later product is the one found.
    for (qsizetype i = 0; i < m_products.size(); ++i)
        m_positions.insert(m_products[i].id, i);
}

const ProductRecord* RecipeProductIndex::find(qint64 id) const
{
    const auto it = m_positions.constFind(id);
    // The pointer leads into this index's own list, so it must not outlive the index.
    return it == m_positions.constEnd() ? nullptr : &m_products[*it];
}

QString recipeQuantityText(double quantity)
{
    // The finite and size checks keep the cast to qint64 within range.
    if (std::isfinite(quantity) && quantity == std::floor(quantity) && std::abs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    // Twelve significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
    return QString::number(quantity, 'g', 12);
}

std::optional<double> recipeRowQuantity(const QString& text)
{
    const std::optional<double> value = core::readDecimalText(text);
    // Written as a negated comparison so that NaN is refused as well.
    if (!value || !(*value > 0))
        return std::nullopt;
    return value;
}

bool isValidRecipeRow(const RecipeIngredientRow& row)
{
    return row.ingredientId && *row.ingredientId > 0 && recipeRowQuantity(row.quantityText).has_value();
}

bool hasValidRecipeRow(const QList<RecipeIngredientRow>& rows)
{
    return std::any_of(rows.begin(), rows.end(), [](const RecipeIngredientRow& row) { return isValidRecipeRow(row); });
}

QList<RecipeIngredientRow> recipeRowsFromItems(const QList<RecipeItemWithCost>& items)
{
    QList<RecipeIngredientRow> rows;
    // A stored quantity of 0 or below opens as "1", because recipeRowQuantity would refuse it as
    // typed text.
    for (const RecipeItemWithCost& item : items)
        rows.append({ item.ingredientProductId, recipeQuantityText(item.quantity > 0 ? item.quantity : 1) });
    if (rows.isEmpty())
        rows.append(RecipeIngredientRow {});
    return rows;
}

double recipeBomCost(const QList<RecipeIngredientRow>& rows, const RecipeProductIndex& products)
{
    double cost = 0;
    for (const RecipeIngredientRow& row : rows) {
        if (!row.ingredientId)
            continue;
        const std::optional<double> quantity = recipeRowQuantity(row.quantityText);
        const ProductRecord* ingredient = products.find(*row.ingredientId);
        // For example, 0.25 at 40 plus 2 at 3 gives 10 + 6 = 16.
        if (quantity && ingredient)
            cost += *quantity * ingredientUnitCost(*ingredient);
    }
    return cost;
}

QList<QVariantMap> recipeSaveItems(const QList<RecipeIngredientRow>& rows)
{
    QList<QVariantMap> items;
    for (const RecipeIngredientRow& row : rows) {
        if (!isValidRecipeRow(row))
            continue;
        // Both dereferences rely on isValidRecipeRow having just accepted the row.
        items.append({ { QStringLiteral("ingredient_product_id"), *row.ingredientId },
            { QStringLiteral("quantity"), *recipeRowQuantity(row.quantityText) } });
    }
    return items;
}

std::optional<QString> duplicateRecipeIngredient(const QList<RecipeIngredientRow>& rows, const RecipeProductIndex& products)
{
    QSet<qint64> seen;
    for (const RecipeIngredientRow& row : rows) {
        if (!isValidRecipeRow(row))
            continue;
        // The earliest repeat decides: for ingredients 5, 7, 7, 5 the answer is 7. An ingredient
        // missing from the index is reported by its id.
        if (seen.contains(*row.ingredientId)) {
            const ProductRecord* ingredient = products.find(*row.ingredientId);
            return ingredient ? ingredient->name : QString::number(*row.ingredientId);
        }
        seen.insert(*row.ingredientId);
    }
    return std::nullopt;
}

QList<int> recipeIngredientPositions(const RecipeProductIndex& products, qint64 excludedProductId)
{
    const QList<ProductRecord>& all = products.products();
    // A single raw material in the list is enough to stop ordinary products being offered as
    // ingredients.
    const bool anyRaw = std::any_of(all.begin(), all.end(), [](const ProductRecord& p) { return p.rawMaterial; });
    QList<int> positions;
    positions.reserve(all.size());
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].id != excludedProductId && (!anyRaw || all[i].rawMaterial))
            positions.append(i);
    }
    // Equal names keep their list order. QString's < compares character codes, not Turkish
    // alphabetical order, so "Çilek" comes after "Zeytin".
    if (anyRaw) // the raw materials are offered by name, as they are read
        std::stable_sort(positions.begin(), positions.end(), [&all](int a, int b) { return all[a].name < all[b].name; });
    return positions;
}

QList<int> recipeMainProductPositions(const RecipeProductIndex& products)
{
    const QList<ProductRecord>& all = products.products();
    QList<int> positions;
    positions.reserve(all.size());
    for (int i = 0; i < all.size(); ++i) {
        // Once raw materials exist, no product is both here and among the ingredient positions.
        if (!all[i].rawMaterial)
            positions.append(i);
    }
    return positions;
}

} // namespace tarvo::catalog
