/*
 * Turns text-keyed maps into the structs a sale is stored from, without touching the database.
 * saleRequestFromMap reads the sale's own fields and hands each entry of its items list to
 * saleItemFromMap. Cart items enter through saleItemFromCheckoutMap, which reuses that reader and
 * then adds the one flag it leaves out. Fields with no key here, such as feedEventId and
 * paidElsewhere, keep their defaults until a caller sets them.
 */
#include "sales/sale_request.h"

#include "core/record_reader.h"

namespace tarvo::sales {

namespace {

// Missing, null and unconvertible values all give nullopt, so a stored 0 stays a real amount:
// "12.5" gives 12.5, "abc" gives none.
std::optional<double> optionalDouble(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

QString optionalText(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    return value.isNull() || !value.isValid() ? QString() : value.toString();
}

} // namespace

SaleItem saleItemFromMap(const QVariantMap& item)
{
    SaleItem result;
    result.productId = core::readInt(item, QStringLiteral("product_id"));
    result.quantity = core::readInt(item, QStringLiteral("quantity"));
    result.unitPrice = core::readDouble(item, QStringLiteral("unit_price"));
    // Compared with 1 rather than tested for non-zero, so a 2 leaves the item ordinary.
    result.isPromotional = core::readInt(item, QStringLiteral("is_promotional")) == 1;
    result.promotionId = core::readOptionalInt(item, QStringLiteral("promotion_id"));
    result.modifiersJson = optionalText(item, QStringLiteral("modifiers_json"));
    result.variantId = core::readOptionalInt(item, QStringLiteral("variant_id"));
    result.variantLabel = optionalText(item, QStringLiteral("variant_label"));
    return result;
}

SaleItem saleItemFromCheckoutMap(const QVariantMap& item)
{
    SaleItem result = saleItemFromMap(item);
    result.skipStock = core::readBool(item, QStringLiteral("skip_stock"));
    return result;
}

SaleRequest saleRequestFromMap(const QVariantMap& sale)
{
    SaleRequest request;
    // Without an items key the list is empty and the request simply has no items.
    for (const QVariant& item : sale.value(QStringLiteral("items")).toList())
        request.items.append(saleItemFromMap(item.toMap()));
    request.paymentType = core::readText(sale, QStringLiteral("payment_type"));
    request.totalAmount = core::readDouble(sale, QStringLiteral("total_amount"));
    request.cashAmount = optionalDouble(sale, QStringLiteral("cash_amount"));
    request.cardAmount = optionalDouble(sale, QStringLiteral("card_amount"));
    request.customerId = core::readOptionalInt(sale, QStringLiteral("customer_id"));
    request.shiftId = core::readOptionalInt(sale, QStringLiteral("shift_id"));
    request.skipStock = core::readBool(sale, QStringLiteral("skip_stock"));
    request.tableId = optionalText(sale, QStringLiteral("table_id"));
    request.tableName = optionalText(sale, QStringLiteral("table_name"));
    request.waiterUserId = core::readOptionalInt(sale, QStringLiteral("waiter_user_id"));
    return request;
}

} // namespace tarvo::sales
