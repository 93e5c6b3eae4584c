/*
 * Stores, prices, deletes and reads the recipe of a product through the data::Sql handed in.
 * Saving finds or creates the recipe row, rewrites its items and then counts what was stored: with
 * items the cost is recomputed, without them the recipe row is dropped. The cost flows from the
 * ingredients' product rows into the buy_price of the product that owns the recipe. Saving and
 * deleting each run inside sql.transaction, so their statements stand or fall together.
 */
#include "catalog/recipe_sql.h"

#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/record_reader.h"

#include <cmath>

namespace tarvo::catalog {

namespace {

// Only text needs the comma step, so "2,5" is parsed as "2.5"; a value of another type goes to the
// parser as it is.
double quantityOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QString) {
        QString text = value.toString().trimmed();
        text.replace(QLatin1Char(','), QLatin1Char('.')); // typed quantities accept either decimal mark
        return core::parseDoubleLoose(text);
    }
    return core::parseDoubleLoose(value);
}

} // namespace

SavedRecipe saveRecipeRows(
    data::Sql& sql, const QDateTime& now, const QList<QVariantMap>& items, const QString& recipeName, qint64 productId)
{
    return sql.transaction([&] {
        SavedRecipe result;
        const QString stamp = core::isoLocalText(now);
        // A null name is passed as an empty QVariant, while an empty but non-null name is still
        // passed as text.
        const QVariant name = recipeName.isNull() ? QVariant() : QVariant(recipeName);
        qint64 recipeId = 0;
        // Kept until the end of the transaction, because the result depends on whether a recipe
        // was there before this call.
        const QVariant existing
            = sql.scalar(QStringLiteral("SELECT id FROM recipes WHERE product_id = ? LIMIT 1"), { productId });
        if (existing.isNull()) {
            recipeId = sql.insert(
                QStringLiteral("INSERT INTO recipes (product_id, name, created_at, updated_at) VALUES (?, ?, ?, ?)"),
                { productId, name, stamp, stamp });
        } else {
            // The existing row is reused, so the recipe keeps its id and created_at.
            recipeId = existing.toLongLong();
            sql.execute(QStringLiteral("UPDATE recipes SET name = ?, updated_at = ? WHERE id = ?"), { name, stamp, recipeId });
            // The old items must go before the inserts: ingredients dropped from the list would
            // stay otherwise, and ones still in it would be refused as duplicates.
            sql.execute(QStringLiteral("DELETE FROM recipe_items WHERE recipe_id = ?"), { recipeId });
        }
        for (const QVariantMap& item : items) {
            const qint64 ingredientId = core::readInt(item, QStringLiteral("ingredient_product_id"), 0);
            const double quantity = quantityOf(item.value(QStringLiteral("quantity")));
            // The negated comparison also rejects NaN, which a test for quantity <= 0 would let
            // through, and isfinite rejects infinity. The product itself is refused as an
            // ingredient because its cost would then be computed from its own buy_price.
            if (ingredientId <= 0 || ingredientId == productId || !(quantity > 0) || !std::isfinite(quantity))
                continue;
            sql.execute(QStringLiteral("INSERT INTO recipe_items (recipe_id, ingredient_product_id, quantity) VALUES (?, ?, ?)"),
                { recipeId, ingredientId, quantity });
        }
        const qint64 count = sql.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM recipe_items WHERE recipe_id = ?"),
                                    { recipeId })
                                 .toLongLong();
        if (count > 0) {
            // Has to follow the inserts, as it reads the items back from the table.
            recomputeRecipeCost(sql, productId, recipeId);
            result.stored = true;
            result.changed = true;
        } else {
            // No items are left at this point, so removing the recipe row orphans nothing.
            sql.execute(QStringLiteral("DELETE FROM recipes WHERE id = ?"), { recipeId });
            // A recipe row inserted by this call and removed again leaves no change; only one that
            // existed before counts as removed.
            result.changed = !existing.isNull();
        }
        return result;
    });
}

// Sums quantity times unit cost: 0.5 of an ingredient costing 40 and 2 of one costing 3 give 20 +
// 6 = 26. With no matching item the sum stays 0, and that 0 is written to buy_price.
double recomputeRecipeCost(data::Sql& sql, qint64 productId, qint64 recipeId)
{
    double cost = 0;
    for (const QVariantMap& row : sql.query(QStringLiteral(
             "SELECT ri.quantity, p.buy_price, p.stock, p.unit_type, p.is_raw_material FROM recipe_items ri "
             "INNER JOIN products p ON p.id = ri.ingredient_product_id WHERE ri.recipe_id = ?"),
             { recipeId })) {
        const double quantity = core::readDouble(row, QStringLiteral("quantity"), 0);
        if (quantity > 0)
            cost += quantity * ingredientUnitCost(row);
    }
    sql.execute(QStringLiteral("UPDATE products SET buy_price = ? WHERE id = ?"), { cost, productId });
    return cost;
}

bool deleteRecipeRows(data::Sql& sql, qint64 productId)
{
    // The items are found through their recipe row, so they have to be deleted before it. The
    // result comes from the second delete alone, so a recipe without items also gives true.
    return sql.transaction([&] {
        // Foreign keys are not enforced, so the items are removed here rather than by a cascade.
        sql.execute(QStringLiteral("DELETE FROM recipe_items WHERE recipe_id IN (SELECT id FROM recipes WHERE product_id = ?)"),
            { productId });
        return sql.execute(QStringLiteral("DELETE FROM recipes WHERE product_id = ?"), { productId }) > 0;
    });
}

QList<RecipeItemWithCost> readRecipeItemsWithCost(data::Sql& sql, qint64 productId)
{
    // Inner joins leave out an item whose ingredient product no longer exists.
    QList<RecipeItemWithCost> items;
    for (const QVariantMap& row : sql.query(QStringLiteral(
             "SELECT ri.id, ri.ingredient_product_id, ri.quantity, p.name AS ingredient_name, p.unit_type, p.buy_price, "
             "p.stock, p.is_raw_material FROM recipes r JOIN recipe_items ri ON ri.recipe_id = r.id "
             "JOIN products p ON p.id = ri.ingredient_product_id WHERE r.product_id = ? ORDER BY p.name ASC"),
             { productId }))
        items.append(RecipeItemWithCost::fromMap(row));
    return items;
}

} // namespace tarvo::catalog
