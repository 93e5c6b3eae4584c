/*
 * Turns product rows into the phone's own product type, indexes them for lookup by id and barcode,
 * and keeps the cart that is built from them. A cart line takes its price when it is made, and the
 * finished lines become sale items and then the JSON payload of the sale event. The indexes hold
 * copies, so a change to the product list shows in lookups only after a rebuild. Line keys take
 * their time from the caller, which leaves this code without a clock of its own.
 */
#include "mobile/mobile_sale.h"

#include "core/money_text.h"
#include "sales/product_options.h"
#include "sales/scan_to_cart.h"

#include <QSet>

#include <algorithm>

namespace tarvo::mobile {

MobileProduct mobileProductFromRecord(const catalog::ProductRecord& record)
{
    MobileProduct product;
    product.id = record.id;
    product.name = record.name;
    product.price = record.price;
    // Only a null category gets the default; an empty but non-null one stays empty and is matched
    // as such by filterMobileProducts. The type below follows the same rule.
    product.category = record.category.isNull() ? QStringLiteral("Genel") : record.category;
    product.productType = record.productType.isNull() ? QStringLiteral("retail") : record.productType;
    // A barcode of blanks counts as none, which keeps an empty key out of productByBarcode.
    // Lookups have to use trimmed text as well.
    const QString barcode = record.barcode.trimmed();
    if (!barcode.isEmpty())
        product.barcode = barcode;
    return product;
}

MobileProduct mobileProductFromMap(const QVariantMap& row)
{
    MobileProduct product;
    product.id = row.value(QStringLiteral("id")).toLongLong();
    product.name = row.value(QStringLiteral("name")).toString();
    product.price = core::parseDoubleLoose(row.value(QStringLiteral("price")));
    const QVariant category = row.value(QStringLiteral("category"));
    // Leaving the field alone keeps the default that MobileProduct starts with, and the type below
    // works the same way.
    if (category.isValid() && !category.isNull())
        product.category = category.toString();
    const QVariant type = row.value(QStringLiteral("product_type"));
    if (type.isValid() && !type.isNull())
        product.productType = type.toString();
    const QString barcode = row.value(QStringLiteral("barcode")).toString().trimmed();
    if (!barcode.isEmpty())
        product.barcode = barcode;
    return product;
}

QList<MobileProduct> filterMobileProducts(
    const QList<catalog::ProductRecord>& rows, const QStringList& activeCategories, core::BusinessOperationMode mode)
{
    // With no active category the set is empty and no product is offered. Products without a
    // category appear only while "Genel" is among the active ones.
    const QSet<QString> categories(activeCategories.cbegin(), activeCategories.cend());
    QList<MobileProduct> products;
    products.reserve(rows.size());
    for (const catalog::ProductRecord& row : rows) {
        MobileProduct product = mobileProductFromRecord(row);
        if (categories.contains(product.category) && sales::isProductTypeEnabled(mode, product.productType))
            products.append(std::move(product));
    }
    return products;
}

void MobileSaleCatalog::rebuildProductIndexes()
{
    // Cleared first so that products no longer in the list also leave the lookups.
    productById.clear();
    productByBarcode.clear();
    productById.reserve(products.size());
    for (const MobileProduct& product : std::as_const(products)) {
        productById.insert(product.id, product);
        if (product.barcode)
            productByBarcode.insert(*product.barcode, product);
    }
}

void MobileSaleCatalog::rebuildVariantIndexes(const QList<catalog::ProductVariant>& rows)
{
    variantsByProduct.clear();
    variantByBarcode.clear();
    for (const catalog::ProductVariant& variant : rows) {
        // A variant skipped here is missing from both lookups, so its barcode finds nothing
        // either.
        if (variant.id <= 0 || variant.productId < 1)
            continue;
        // Variants keep the order of the rows within their product. Two variants sharing a barcode
        // both stay in this list, but the barcode lookup holds the later one.
        variantsByProduct[variant.productId].append(variant);
        const QString barcode = variant.barcode.trimmed();
        if (!barcode.isEmpty())
            variantByBarcode.insert(barcode, variant);
    }
}

MobileProduct MobileSaleCatalog::registerMobileProduct(const MobileProduct& product)
{
    // For a known id the stored product is returned, not the argument, so a different name or
    // price in the argument is ignored.
    if (const auto known = productById.constFind(product.id); known != productById.cend())
        return *known;
    products.append(product);
    rebuildProductIndexes();
    return product;
}

QString mobileLineKey(qint64 productId, std::optional<qint64> variantId, qint64 microsSinceEpoch)
{
    // Product 12 without a variant at microsecond 5000 gives "12_0_5000".
    return QString::number(productId) + QLatin1Char('_') + QString::number(variantId.value_or(0)) + QLatin1Char('_')
        + QString::number(microsSinceEpoch);
}

double mobileLinePrice(const MobileProduct& product, const std::optional<catalog::ProductVariant>& variant)
{
    // An override of 0 is a real price and makes the variant free; a negative one falls through to
    // the product's price.
    if (variant && variant->priceOverride && *variant->priceOverride >= 0)
        return *variant->priceOverride;
    return product.price;
}

int MobileCart::addMobileCartLine(const MobileProduct& product, const QList<sales::CartLineModifier>& options,
    const std::optional<catalog::ProductVariant>& variant, qint64 microsSinceEpoch)
{
    const QString key = sales::modifierKey(options);
    const std::optional<qint64> variantId = variant ? std::optional<qint64>(variant->id) : std::nullopt;
    for (int i = 0; i < m_lines.size(); ++i) {
        sales::CartLine& line = m_lines[i];
        // A merge raises only the quantity. The line keeps the price it was made with, even if the
        // product passed in now has another one.
        if (line.productId == product.id && line.variantId == variantId && sales::modifierKey(line.modifiers) == key) {
            ++line.quantity;
            return i;
        }
    }
    // Two lines made in the same microsecond would share a key; the key only has to tell them apart.
    qint64 micros = microsSinceEpoch;
    const auto taken = [this](const QString& candidate) {
        return std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const sales::CartLine& l) { return l.key == candidate; });
    };
    // If "12_0_5000" is already in the cart, the next try is "12_0_5001". The loop ends because
    // the cart holds a finite number of keys.
    while (taken(mobileLineKey(product.id, variantId, micros)))
        ++micros;
    m_lines.append(sales::initCartLine(mobileLineKey(product.id, variantId, micros), options, product.id,
        mobileLinePrice(product, variant), variantId,
        variant ? std::optional<QString>(sales::variantLabel(*variant)) : std::nullopt));
    return int(m_lines.size()) - 1;
}

bool MobileCart::setMobileLineQuantity(const QString& key, qint64 quantity)
{
    for (int i = 0; i < m_lines.size(); ++i) {
        if (m_lines.at(i).key != key)
            continue;
        // A quantity of 0 or below removes the line. Removal shifts the later indexes, which is
        // harmless because the method returns right after it.
        if (quantity > 0)
            m_lines[i].quantity = quantity;
        else
            m_lines.removeAt(i);
        return true;
    }
    return false;
}

double MobileCart::mobileCartTotal() const
{
    double total = 0;
    for (const sales::CartLine& line : m_lines)
        total += sales::cartLineTotal(line);
    // Rounded once, after the sum, so fractions in single lines can still add up.
    // completeMobileSale computes its total the same way, which keeps the amount shown and the
    // amount stored equal.
    return core::roundToKurus(total);
}

QList<sales::SaleItem> mobileSaleItems(const QList<sales::CartLine>& lines)
{
    QList<sales::SaleItem> items;
    items.reserve(lines.size());
    for (const sales::CartLine& line : lines) {
        sales::SaleItem item;
        item.productId = line.productId;
        item.quantity = line.quantity;
        item.unitPrice = sales::cartLineUnitPrice(line);
        item.modifiersJson = sales::cartLineModifiersJson(line.modifiers);
        item.variantId = line.variantId;
        // A null string marks a line without variant text; mobileSaleEventPayload relies on it to
        // write JSON null instead of an empty string.
        item.variantLabel = line.variantText ? *line.variantText : QString();
        items.append(item);
    }
    return items;
}

core::OrderedJson mobileSaleEventPayload(qint64 localOrderId, double total, const QString& paymentType, double cashAmount,
    double cardAmount, const QList<sales::SaleItem>& items, const QString& createdAt)
{
    core::OrderedJson list = core::OrderedJson::array();
    for (const sales::SaleItem& item : items) {
        // Each item carries all six keys, with JSON null where a value is absent, so a reader can
        // tell "no variant" from variant 0.
        list.append(core::OrderedJson::object({
            { QStringLiteral("product_id"), item.productId },
            { QStringLiteral("quantity"), item.quantity },
            { QStringLiteral("unit_price"), item.unitPrice },
            { QStringLiteral("modifiers_json"), item.modifiersJson.isNull() ? core::OrderedJson() : core::OrderedJson(item.modifiersJson) },
            { QStringLiteral("variant_id"), item.variantId ? core::OrderedJson(*item.variantId) : core::OrderedJson() },
            { QStringLiteral("variant_label"), item.variantLabel.isNull() ? core::OrderedJson() : core::OrderedJson(item.variantLabel) },
        }));
    }
    // The text made from this object is also what the outbox stores and later compares to remove
    // the entry, so it must be serialised once and reused, not built again.
    return core::OrderedJson::object({
        { QStringLiteral("local_order_id"), localOrderId },
        { QStringLiteral("total_amount"), total },
        { QStringLiteral("payment_type"), paymentType },
        { QStringLiteral("cash_amount"), cashAmount },
        { QStringLiteral("card_amount"), cardAmount },
        { QStringLiteral("items"), std::move(list) },
        { QStringLiteral("created_at"), createdAt },
    });
}

} // namespace tarvo::mobile
