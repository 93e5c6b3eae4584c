/*
 * Converts product, variant and branch price rows between maps keyed by column name and typed
 * structs. Each fromMap hands the reader functions a column name and mostly a fallback, so a row
 * with absent columns still gives a complete struct, and each toMap writes the same names back.
 * Stock goes through its own pair of conversions for products, and the tracking flag through
 * isStockTracked, so the full and the light record read these alike. parseStringList stands apart
 * and turns a stored value into a list of texts.
 */
#include "catalog/product_record.h"

#include "catalog/stock_quantity.h"
#include "core/money_text.h"
#include "core/record_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tarvo::catalog {

using core::readBool;
using core::readDouble;
using core::readInt;
using core::readText;

namespace {

// Keeps null and empty apart: a null text becomes an invalid QVariant, meaning no value, while an
// empty one stays an empty text. A QVariant built directly from a null QString would still be a
// valid variant of string type.
QVariant textOrNone(const QString& text) { return text.isNull() ? QVariant() : QVariant(text); }

QString key(const char* name) { return QString::fromLatin1(name); }

} // namespace

// These names match the keys that ProductRecord::toMap writes. A new column therefore has to be
// added here, in fromMap and in toMap, or it is lost on one of the ways.
const QStringList& productColumns()
{
    static const QStringList columns = {
        key("id"),
        key("barcode"),
        key("name"),
        key("category"),
        key("stock"),
        key("price"),
        key("is_stock_tracked"),
        key("buy_price"),
        key("vat_rate"),
        key("critical_stock"),
        key("unit_type"),
        key("is_raw_material"),
        key("image_path"),
        key("product_type"),
        key("show_in_menu"),
        key("is_featured"),
        key("name_en"),
        key("menu_sort_order"),
        key("menu_description"),
        key("menu_description_en"),
        key("allergens_json"),
        key("kitchen_station"),
        key("has_variants"),
    };
    return columns;
}

bool isStockTracked(const QVariant& isStockTrackedValue)
{
    if (!isStockTrackedValue.isValid() || isStockTrackedValue.isNull())
        return true;
    // A real bool is answered directly and does not go through the number parser.
    if (isStockTrackedValue.metaType().id() == QMetaType::Bool)
        return isStockTrackedValue.toBool();
    // Only a parsed 0 turns tracking off. A value the parser cannot read gives an empty optional,
    // which differs from 0, so the product stays tracked.
    return core::tryParseIntLoose(isStockTrackedValue) != std::optional<qint64>(0);
}

// A row without the column yields an invalid QVariant, which the overload above reads as tracked.
bool isStockTracked(const QVariantMap& productRow)
{
    return isStockTracked(productRow.value(QStringLiteral("is_stock_tracked")));
}

// The fallbacks repeat the initial values of the struct's members, so an empty map gives the same
// defaults as a newly made ProductRecord. Change both together.
ProductRecord ProductRecord::fromMap(const QVariantMap& row)
{
    ProductRecord p;
    p.id = readInt(row, key("id"), 0);
    p.barcode = readText(row, key("barcode"));
    p.name = readText(row, key("name"));
    p.category = readText(row, key("category"));
    p.stock = readStockValue(row.value(key("stock")));
    p.price = readDouble(row, key("price"), 0);
    p.stockTracked = isStockTracked(row);
    p.buyPrice = readDouble(row, key("buy_price"), 0);
    // 18 stands for a row that names no rate; kDefaultVatRate, which is 10, is a separate value
    // for new products.
    p.vatRate = int(readInt(row, key("vat_rate"), 18));
    p.criticalStock = readInt(row, key("critical_stock"), 10);
    p.unitType = readText(row, key("unit_type"), key("Adet"));
    p.rawMaterial = readBool(row, key("is_raw_material"), false);
    p.imagePath = readText(row, key("image_path"));
    p.productType = readText(row, key("product_type"), key("retail"));
    p.showInMenu = readBool(row, key("show_in_menu"), true);
    p.featured = readBool(row, key("is_featured"), false);
    p.nameEn = readText(row, key("name_en"));
    p.menuSortOrder = readInt(row, key("menu_sort_order"), 0);
    p.menuDescription = readText(row, key("menu_description"));
    p.menuDescriptionEn = readText(row, key("menu_description_en"));
    p.allergensJson = readText(row, key("allergens_json"));
    p.kitchenStation = readText(row, key("kitchen_station"), key("general"));
    p.hasVariants = readBool(row, key("has_variants"), false);
    return p;
}

// Flags are written as 1 or 0 rather than as bools, and isStockTracked reads that 0 back as
// untracked. Nullable texts pass through textOrNone, while unit type, product type and kitchen
// station, which start with a default text, are written as they are.
QVariantMap ProductRecord::toMap() const
{
    return {
        { key("id"), id },
        { key("barcode"), textOrNone(barcode) },
        { key("name"), textOrNone(name) },
        { key("category"), textOrNone(category) },
        { key("stock"), stockValue(stock) },
        { key("price"), price },
        { key("is_stock_tracked"), stockTracked ? 1 : 0 },
        { key("buy_price"), buyPrice },
        { key("vat_rate"), vatRate },
        { key("critical_stock"), criticalStock },
        { key("unit_type"), unitType },
        { key("is_raw_material"), rawMaterial ? 1 : 0 },
        { key("image_path"), textOrNone(imagePath) },
        { key("product_type"), productType },
        { key("show_in_menu"), showInMenu ? 1 : 0 },
        { key("is_featured"), featured ? 1 : 0 },
        { key("name_en"), textOrNone(nameEn) },
        { key("menu_sort_order"), menuSortOrder },
        { key("menu_description"), textOrNone(menuDescription) },
        { key("menu_description_en"), textOrNone(menuDescriptionEn) },
        { key("allergens_json"), textOrNone(allergensJson) },
        { key("kitchen_station"), kitchenStation },
        { key("has_variants"), hasVariants ? 1 : 0 },
    };
}

// Column names and fallbacks are the same as in ProductRecord::fromMap, so one row gives equal
// values in both types. A default changed in one place has to be changed in the other.
ProductLite ProductLite::fromMap(const QVariantMap& row)
{
    ProductLite p;
    p.id = readInt(row, key("id"), 0);
    p.barcode = readText(row, key("barcode"));
    p.name = readText(row, key("name"));
    p.category = readText(row, key("category"));
    p.stock = readStockValue(row.value(key("stock")));
    p.price = readDouble(row, key("price"), 0);
    p.buyPrice = readDouble(row, key("buy_price"), 0);
    p.stockTracked = isStockTracked(row);
    p.criticalStock = readInt(row, key("critical_stock"), 10);
    p.unitType = readText(row, key("unit_type"), key("Adet"));
    p.imagePath = readText(row, key("image_path"));
    return p;
}

// Holds just the light columns. Reading this map as a ProductRecord would fill the rest with
// defaults, for instance a VAT rate of 18 whatever the product really has, so it cannot stand in
// for a full row.
QVariantMap ProductLite::toMap() const
{
    return {
        { key("id"), id },
        { key("barcode"), textOrNone(barcode) },
        { key("name"), textOrNone(name) },
        { key("category"), textOrNone(category) },
        { key("stock"), stockValue(stock) },
        { key("price"), price },
        { key("buy_price"), buyPrice },
        { key("is_stock_tracked"), stockTracked ? 1 : 0 },
        { key("critical_stock"), criticalStock },
        { key("unit_type"), unitType },
        { key("image_path"), textOrNone(imagePath) },
    };
}

ProductVariant ProductVariant::fromMap(const QVariantMap& row)
{
    ProductVariant v;
    v.id = readInt(row, key("id"), 0);
    v.productId = readInt(row, key("product_id"), 0);
    v.size = readText(row, key("size"));
    v.color = readText(row, key("color"));
    v.barcode = readText(row, key("barcode"));
    // Variant stock is a whole number read with readInt, unlike the product's stock, which is a
    // double with its own conversion.
    v.stock = readInt(row, key("stock"), 0);
    // A missing override must stay distinct from a price of 0, so the value is tested before
    // parsing instead of using a fallback: no value leaves the optional empty, while a stored 0
    // becomes an override of 0.
    const QVariant price = row.value(key("price_override"));
    if (price.isValid() && !price.isNull())
        v.priceOverride = core::tryParseDoubleLoose(price);
    v.active = readBool(row, key("is_active"), true);
    v.sortOrder = readInt(row, key("sort_order"), 0);
    return v;
}

// An empty priceOverride is written as an invalid QVariant, which fromMap reads back as no
// override, so the difference between none and 0 survives the round trip.
QVariantMap ProductVariant::toMap() const
{
    return {
        { key("id"), id },
        { key("product_id"), productId },
        { key("size"), textOrNone(size) },
        { key("color"), textOrNone(color) },
        { key("barcode"), textOrNone(barcode) },
        { key("stock"), stock },
        { key("price_override"), priceOverride ? QVariant(*priceOverride) : QVariant() },
        { key("is_active"), active ? 1 : 0 },
        { key("sort_order"), sortOrder },
    };
}

// Price is a plain number here, not an optional as in ProductVariant, so a row without one reads
// as 0.
BranchProductPrice BranchProductPrice::fromMap(const QVariantMap& row)
{
    BranchProductPrice b;
    b.id = readInt(row, key("id"), 0);
    b.productId = readInt(row, key("product_id"), 0);
    b.branchId = readInt(row, key("branch_id"), 0);
    b.price = readDouble(row, key("price"), 0);
    b.updatedAt = readText(row, key("updated_at"));
    return b;
}

QVariantMap BranchProductPrice::toMap() const
{
    return {
        { key("id"), id },
        { key("product_id"), productId },
        { key("branch_id"), branchId },
        { key("price"), price },
        { key("updated_at"), updatedAt },
    };
}

// Tries the forms in order: a real list, then a JSON array, then comma-separated text. JSON has to
// come before the split, because an element may contain a comma: ["a, b","c"] gives two texts,
// where splitting would give three. Order and duplicates are kept.
QStringList parseStringList(const QVariant& value)
{
    // Shared by all three forms, so "süt, , yumurta" and the matching list both end up as süt and
    // yumurta.
    auto cleaned = [](const QStringList& parts) {
        QStringList result;
        for (const QString& part : parts) {
            const QString trimmed = part.trimmed();
            if (!trimmed.isEmpty())
                result.append(trimmed);
        }
        return result;
    };
    if (!value.isValid() || value.isNull())
        return {};
    // toList also converts a QStringList, so one loop serves both types.
    if (value.metaType().id() == QMetaType::QVariantList || value.metaType().id() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant& element : value.toList())
            parts.append(element.toString());
        return cleaned(parts);
    }
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
    // Text that is not a JSON array, including a JSON object or a broken array, falls through to
    // the comma split.
    if (json.isArray()) {
        QStringList parts;
        // Numbers and bools become their text, so 5 gives "5". A null or a nested list turns into
        // an empty text, which cleaned then drops.
        for (const QJsonValue element : json.array())
            parts.append(element.isString() ? element.toString() : element.toVariant().toString());
        return cleaned(parts);
    }
    // Text without a comma comes back as a single entry.
    return cleaned(text.split(QLatin1Char(',')));
}

} // namespace tarvo::catalog
