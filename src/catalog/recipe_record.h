#pragma once

#include <QString>
#include <QVariantMap>

namespace tarvo::catalog {

struct ProductRecord;

// One item of a product's recipe with the ingredient's current values, as the editors and the cost
// reports read it.
struct RecipeItemWithCost {
    qint64 id = 0; // recipe_items.id
    qint64 ingredientProductId = 0;
    double quantity = 0; // in the ingredient's own unit, for one unit of the product
    QString ingredientName;
    QString unitType = QStringLiteral("Adet");
    double buyPrice = 0; // per unit of the ingredient
    double stock = 0; // in the ingredient's unit
    bool rawMaterial = false;

    static RecipeItemWithCost fromMap(const QVariantMap& row);
    QVariantMap toMap() const; // id, ingredient_product_id, quantity, ingredient_name, unit_type, buy_price, stock, is_raw_material
    bool operator==(const RecipeItemWithCost&) const = default;
};

// The cost of one unit of an ingredient: its buy_price, which is stored per unit (numbers may arrive
// as texts; unreadable counts as 0). Every recipe cost and cost report goes through this.
double ingredientUnitCost(const QVariantMap& ingredientRow);
double ingredientUnitCost(const RecipeItemWithCost& item);
double ingredientUnitCost(const ProductRecord& ingredient);

} // namespace tarvo::catalog
