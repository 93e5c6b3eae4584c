/*
 * Converts a recipe item between a database-style row and its struct, and gives the unit cost that
 * recipe totals are built on. fromMap and toMap use the same eight keys, so a new field has to be
 * added to both.
 */
#include "catalog/recipe_record.h"

#include "catalog/product_record.h"
#include "catalog/stock_quantity.h"
#include "core/record_reader.h"

namespace tarvo::catalog {

RecipeItemWithCost RecipeItemWithCost::fromMap(const QVariantMap& row)
{
    RecipeItemWithCost item;
    item.id = core::readInt(row, QStringLiteral("id"), 0);
    item.ingredientProductId = core::readInt(row, QStringLiteral("ingredient_product_id"), 0);
    item.quantity = core::readDouble(row, QStringLiteral("quantity"), 0);
    item.ingredientName = core::readText(row, QStringLiteral("ingredient_name"));
    // The fallback matches the member's own default unit.
    item.unitType = core::readText(row, QStringLiteral("unit_type"), QStringLiteral("Adet"));
    item.buyPrice = core::readDouble(row, QStringLiteral("buy_price"), 0);
    // Stock goes through its own helper here and in toMap, unlike the other numbers.
    item.stock = readStockValue(row.value(QStringLiteral("stock")));
    item.rawMaterial = core::readBool(row, QStringLiteral("is_raw_material"), false);
    return item;
}

QVariantMap RecipeItemWithCost::toMap() const
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("ingredient_product_id"), ingredientProductId },
        { QStringLiteral("quantity"), quantity },
        { QStringLiteral("ingredient_name"), ingredientName },
        { QStringLiteral("unit_type"), unitType },
        { QStringLiteral("buy_price"), buyPrice },
        { QStringLiteral("stock"), stockValue(stock) },
        { QStringLiteral("is_raw_material"), rawMaterial ? 1 : 0 },
    };
}

double ingredientUnitCost(const QVariantMap& ingredientRow)
{
    return core::readDouble(ingredientRow, QStringLiteral("buy_price"), 0);
}

// No unit conversion happens here, so the quantity must be in the unit the price is for: 0.25 at
// 40 costs 10.
double ingredientUnitCost(const RecipeItemWithCost& item) { return item.buyPrice; }

double ingredientUnitCost(const ProductRecord& ingredient) { return ingredient.buyPrice; }

} // namespace tarvo::catalog
