/*
 * Builds the row for a product entered with only a code, name, category and price; the category
 * decides the unit.
 */
#include "catalog/quick_add_product.h"

#include "core/turkish_text.h"

namespace tarvo::catalog {

bool isDrinksCategory(const QString& category)
{
    // The literal is already in lower case, as the comparison needs.
    return core::turkishLower(category.trimmed()) == QStringLiteral("içecekler");
}

QVariantMap quickAddProductRow(const QString& code, const QString& name, const QString& category, double price)
{
    // The row is stock-tracked but starts at 0, so insertProduct has no opening stock to journal.
    // An empty code becomes a null value, not an empty text.
    return {
        { QStringLiteral("barcode"), code.isEmpty() ? QVariant() : QVariant(code) },
        { QStringLiteral("name"), name },
        { QStringLiteral("category"), category },
        { QStringLiteral("stock"), 0 },
        { QStringLiteral("price"), price },
        { QStringLiteral("buy_price"), 0.0 },
        { QStringLiteral("vat_rate"), 10 },
        { QStringLiteral("critical_stock"), 10 },
        { QStringLiteral("unit_type"), isDrinksCategory(category) ? QStringLiteral("Lt") : QStringLiteral("Adet") },
        { QStringLiteral("is_stock_tracked"), 1 },
    };
}

} // namespace tarvo::catalog
