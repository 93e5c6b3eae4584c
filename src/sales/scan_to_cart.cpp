/*
 * Builds in-memory maps of products and variants, then answers barcode scans from them. A barcode
 * resolves in two steps: byBarcode gives an id, and byId gives the record. The finders make one
 * lookup on trimmed text and normalise nothing, so the key rules have to be settled when the maps
 * are filled, both in the full builds and when one product is added. The small functions at the
 * end decide whether a product type sells in a mode, how a lookup source is labelled and whether a
 * find still needs a price.
 */
#include "sales/scan_to_cart.h"

#include "catalog/barcode.h"
#include "catalog/category_inference.h"
#include "catalog/stock_quantity.h"
#include "core/money_text.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace tarvo::sales {

namespace {

QString trimmedText(const QVariantMap& row, const QString& key)
{
    const QVariant value = row.value(key);
    return value.isNull() ? QString() : value.toString().trimmed();
}

// Normalised keys first, exact keys over them: a code typed exactly as stored always finds its own
// record, and a scan (normalised) still finds records stored in another form.
// A code of digits only, not 12 long, is its own normalised form: most codes, and no copy is made.
bool isNormalForm(const QString& code)
{
    // Twelve digits are not taken to be normalised already, so barcodeKeys passes such a code
    // through normalizeBarcode.
    if (code.size() == 12)
        return false;
    for (const QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Two passes give exact codes priority whatever the list order. With item 1 stored as "1234-5" and
// item 2 as "12345", the first pass maps 12345 to item 1 and the second maps it to item 2, while
// "1234-5" still finds item 1.
template <typename Item, typename Barcode, typename Id>
QHash<QString, qint64> barcodeKeys(const QList<Item>& items, Barcode barcodeOf, Id idOf)
{
    QHash<QString, qint64> keys;
    keys.reserve(items.size());
    for (const Item& item : items) {
        const QString code = barcodeOf(item);
        // A code in normal form gets its key from the second pass, so normalising it here would
        // add nothing.
        if (code.isEmpty() || isNormalForm(code))
            continue;
        const QString normalised = catalog::normalizeBarcode(code);
        if (!normalised.isEmpty() && normalised != code)
            keys.insert(normalised, idOf(item));
    }
    // insert replaces the value under an existing key, which is how an exact code displaces a
    // normalised one and how the later of two equal codes wins.
    for (const Item& item : items) {
        const QString code = barcodeOf(item);
        if (!code.isEmpty())
            keys.insert(code, idOf(item));
    }
    return keys;
}

} // namespace

PosProduct posProductFromMap(const QVariantMap& row, const QStringList& allCategoryNames)
{
    PosProduct product;
    product.id = core::parseIntLoose(row.value(QStringLiteral("id")));
    product.name = row.value(QStringLiteral("name")).toString();
    product.price = core::parseDoubleLoose(row.value(QStringLiteral("price")));
    const QString category = trimmedText(row, QStringLiteral("category"));
    product.category = category.isEmpty() ? catalog::kFallbackCategoryName : catalog::inferCategory(category, allCategoryNames);
    product.stock = catalog::readStockValue(row.value(QStringLiteral("stock")));
    // A row without the column counts as tracked; once the column is there, only the value 1 does.
    product.stockTracked = !row.contains(QStringLiteral("is_stock_tracked"))
        || core::parseIntLoose(row.value(QStringLiteral("is_stock_tracked"))) == 1;
    const QString type = row.value(QStringLiteral("product_type")).toString();
    product.productType = type == QLatin1String("restaurant") ? type : QStringLiteral("retail");
    const QString unit = trimmedText(row, QStringLiteral("unit_type"));
    product.unitType = unit.isEmpty() ? QStringLiteral("Adet") : unit;
    product.barcode = trimmedText(row, QStringLiteral("barcode"));
    product.imagePath = trimmedText(row, QStringLiteral("image_path"));
    product.buyPrice = core::parseDoubleLoose(row.value(QStringLiteral("buy_price")));
    // When the rate can't be parsed, vatRate keeps the default of PosProduct instead of becoming 0
    // through a loose parse.
    if (const auto vat = core::tryParseIntLoose(row.value(QStringLiteral("vat_rate"))))
        product.vatRate = int(*vat);
    return product;
}

// The id map is built on a pool thread from its own handle on the list, while the barcode map is
// built on the calling thread. result() then blocks until the id map is ready, so the caller gets
// both complete.
ProductIndexes buildProductIndexes(const QList<PosProduct>& products)
{
    // The two maps are independent: for half a million products each is worth a thread of its own.
    QFuture<PosProductIndex> byId = QtConcurrent::run([products] { return PosProductIndex(products); });
    ProductIndexes indexes;
    indexes.byBarcode = barcodeKeys(
        products, [](const PosProduct& p) { return p.barcode.trimmed(); }, [](const PosProduct& p) { return p.id; });
    indexes.byId = byId.result();
    return indexes;
}

void addToProductIndexes(ProductIndexes& indexes, const PosProduct& product)
{
    indexes.byId.insert(product.id, product);
    const QString code = product.barcode.trimmed();
    if (code.isEmpty())
        return;
    const QString normalised = catalog::normalizeBarcode(code);
    if (!normalised.isEmpty() && normalised != code) {
        // The latest product wins among normalised keys, but never over another product's exact code.
        const auto held = indexes.byBarcode.constFind(normalised);
        // The key is held exactly when its holder's stored barcode is the key itself. If product 1
        // is stored as "12345", a new "1234-5" leaves 12345 with product 1; if product 1 is stored
        // as "123-45", the new product takes the key over.
        const bool heldExactly = held != indexes.byBarcode.constEnd()
            && indexes.byId.value(*held).barcode.trimmed() == normalised;
        if (!heldExactly)
            indexes.byBarcode.insert(normalised, product.id);
    }
    // The exact code is written last and without a check, so it replaces a normalised key or an
    // equal code of an earlier product.
    indexes.byBarcode.insert(code, product.id);
}

VariantIndexes buildVariantIndexes(const QList<catalog::ProductVariant>& rows)
{
    // All three maps are filled from this filtered list, so an id in byBarcode can also be found
    // in byId.
    QList<catalog::ProductVariant> kept;
    kept.reserve(rows.size());
    for (const auto& variant : rows) {
        if (variant.id > 0 && variant.productId >= 1)
            kept.append(variant);
    }
    VariantIndexes indexes;
    for (const auto& variant : kept) {
        indexes.byId.insert(variant.id, variant);
        indexes.byProduct[variant.productId].append(variant);
    }
    // A stable sort keeps variants with equal sort order in the order of their rows.
    for (auto& list : indexes.byProduct)
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.sortOrder < b.sortOrder; });
    indexes.byBarcode = barcodeKeys(
        kept, [](const catalog::ProductVariant& v) { return v.barcode.trimmed(); },
        [](const catalog::ProductVariant& v) { return v.id; });
    return indexes;
}

// The pointer leads into indexes.byId, so it must not be kept across a change to that map, such as
// addToProductIndexes, or beyond the life of the indexes. Blank text gives null, because empty
// codes are never stored as keys.
const PosProduct* findPosProductByBarcode(const ProductIndexes& indexes, const QString& text)
{
    const auto id = indexes.byBarcode.constFind(text.trimmed());
    if (id == indexes.byBarcode.constEnd())
        return nullptr;
    const auto product = indexes.byId.constFind(*id);
    return product == indexes.byId.constEnd() ? nullptr : &*product;
}

// The result points into indexes.byId and is valid only while that map stays unchanged.
const catalog::ProductVariant* findVariantByBarcode(const VariantIndexes& indexes, const QString& text)
{
    const auto id = indexes.byBarcode.constFind(text.trimmed());
    if (id == indexes.byBarcode.constEnd())
        return nullptr;
    const auto variant = indexes.byId.constFind(*id);
    return variant == indexes.byId.constEnd() ? nullptr : &*variant;
}

bool isProductTypeEnabled(core::BusinessOperationMode mode, const QString& productType)
{
    using core::BusinessOperationMode;
    if (mode == BusinessOperationMode::mixed)
        return true;
    if (productType == QLatin1String("restaurant"))
        return mode == BusinessOperationMode::restaurant;
    return mode == BusinessOperationMode::retail;
}

QString barcodeSourceLabel(const QString& source)
{
    namespace src = catalog::lookup_source;
    if (source == src::kLocalDb)
        return QStringLiteral("yerel");
    if (source == src::kMasterCatalog)
        return QStringLiteral("hazır arşiv");
    if (source == src::kCloudApi)
        return QStringLiteral("barkod bankası");
    if (source == src::kSite)
        return QStringLiteral("Barkod Bankası (web)");
    if (source == src::kOpenFoodFacts)
        return QStringLiteral("Open Food Facts");
    if (source == src::kBarcodeCache)
        return QStringLiteral("önbellek");
    return source;
}

bool lookupNeedsPrice(const catalog::BarcodeLookupResult& result)
{
    // A price of zero or below counts as missing.
    return result.price <= 0 && !result.isLocalProduct();
}

} // namespace tarvo::sales
