/*
 * Turns a cart into two parallel lists, order item maps and receipt lines, and assembles the
 * receipt around the latter. Each list has a whole-cart form and a form for one share of a split
 * sale. Paid lines come first in cart order, then campaign gifts worked out from the whole cart.
 * For the order and its receipt to agree, both builders must get the same cart, catalog, share
 * quantities and lastShare flag.
 */
#include "sales/sale_receipt_builder.h"

#include "core/money_text.h"
#include "sales/campaign_engine.h"
#include "sales/cart_totals.h"

namespace tarvo::sales {

namespace {

// A missing optional becomes an invalid QVariant, so the key stays in the item map with no value.
QVariant optionalValue(const auto& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

// The quantity is a parameter of its own because a share may hold only part of line.quantity. The
// unit price is not scaled by it.
QVariantMap lineOrderItem(const CartLine& line, qint64 quantity)
{
    return {
        { QStringLiteral("product_id"), line.productId },
        { QStringLiteral("quantity"), quantity },
        { QStringLiteral("unit_price"), cartLineUnitPrice(line) },
        { QStringLiteral("is_promotional"), 0 },
        { QStringLiteral("modifiers_json"),
            line.modifiers.isEmpty() ? QVariant() : QVariant(cartLineModifiersJson(line.modifiers)) },
        { QStringLiteral("variant_id"), optionalValue(line.variantId) },
        { QStringLiteral("variant_label"), optionalValue(line.variantText) },
    };
}

QList<devices::ReceiptLine> giftReceiptLines(const Cart& cart, const CartCatalog& catalog)
{
    return campaignGiftReceiptLines(cartCampaignOutcome(cart, catalog), catalog);
}

qint64 shareOf(const QHash<QString, qint64>& shareQuantities, const QString& key)
{
    return shareQuantities.value(key, 0);
}

} // namespace

// Gifts are listed at price 0, so they show on the receipt without adding to its amount. The flag
// given to campaignGiftName tells free units of the same product from those of another product.
QList<devices::ReceiptLine> campaignGiftReceiptLines(const CampaignOutcome& outcome, const CartCatalog& catalog)
{
    QList<devices::ReceiptLine> lines;
    for (const auto& entry : outcome.sameProductFree)
        lines.append({ campaignGiftName(entry.productId, true, catalog), int(entry.value), 0.0 });
    for (const auto& entry : outcome.otherProductFree)
        lines.append({ campaignGiftName(entry.productId, false, catalog), int(entry.value), 0.0 });
    return lines;
}

QList<QVariantMap> buildOrderItems(const Cart& cart, const CartCatalog& catalog)
{
    QList<QVariantMap> items;
    for (const CartLine& line : cart.lines)
        items.append(lineOrderItem(line, line.quantity));
    items.append(campaignOrderItems(cartCampaignOutcome(cart, catalog)));
    return items;
}

QList<devices::ReceiptLine> buildReceiptLines(const Cart& cart, const CartCatalog& catalog)
{
    QList<devices::ReceiptLine> lines;
    for (const CartLine& line : cart.lines)
        lines.append({ cartLineDisplayName(line, catalog), int(line.quantity), cartLineUnitPrice(line) });
    lines.append(giftReceiptLines(cart, catalog));
    return lines;
}

// A line of 5 split as 2 and 3 gives an item of 2 in the first share and 3 in the last. The caller
// must split the quantities so that the shares add up to the line; a line absent from the map
// counts as 0 and is skipped.
QList<QVariantMap> buildShareOrderItems(
    const Cart& cart, const CartCatalog& catalog, const QHash<QString, qint64>& shareQuantities, bool lastShare)
{
    QList<QVariantMap> items;
    for (const CartLine& line : cart.lines) {
        const qint64 quantity = shareOf(shareQuantities, line.key);
        if (quantity > 0)
            items.append(lineOrderItem(line, quantity));
    }
    // Gifts belong to the whole cart, not to a share, so they are added once, with the last share.
    // Adding them to each share would repeat them.
    if (lastShare)
        items.append(campaignOrderItems(cartCampaignOutcome(cart, catalog)));
    return items;
}

QList<devices::ReceiptLine> buildShareReceiptLines(
    const Cart& cart, const CartCatalog& catalog, const QHash<QString, qint64>& shareQuantities, bool lastShare)
{
    QList<devices::ReceiptLine> lines;
    for (const CartLine& line : cart.lines) {
        const qint64 quantity = shareOf(shareQuantities, line.key);
        if (quantity > 0)
            lines.append({ cartLineDisplayName(line, catalog), int(quantity), cartLineUnitPrice(line) });
    }
    if (lastShare)
        lines.append(giftReceiptLines(cart, catalog));
    return lines;
}

// Total, discount and change are taken as given and not worked out from the lines, so the caller
// must pass figures that fit them.
devices::ReceiptData buildReceiptModel(const ReceiptContext& context, std::optional<qint64> customerId,
    QList<devices::ReceiptLine> receiptLines, qint64 orderId, const QString& paymentType, double discount,
    double total, double change, QList<devices::PaymentPart> paymentParts)
{
    devices::ReceiptData receipt;
    receipt.receiptNo = orderId;
    receipt.paymentType = paymentType;
    receipt.total = total;
    // A negative change, as when less than the total was handed over, is stored as 0.
    receipt.change = change > 0 ? change : 0;
    receipt.discount = discount;
    if (customerId) {
        // The first customer with the id wins; when none has it, the receipt keeps its default
        // customer name.
        for (const QVariantMap& customer : context.customers) {
            if (core::parseIntLoose(customer.value(QStringLiteral("id"))) == *customerId) {
                receipt.customerName = customer.value(QStringLiteral("name")).toString();
                break;
            }
        }
    }
    // No company record and a null field both give none, while an empty text is passed on as it
    // is.
    const auto companyText = [&](const char* key) -> std::optional<QString> {
        if (!context.companyInfo)
            return std::nullopt;
        const QVariant value = context.companyInfo->value(QLatin1String(key));
        if (value.isNull())
            return std::nullopt;
        return value.toString();
    };
    const auto businessName = companyText("my_company_name");
    // An empty business name is replaced as well as a missing one, so the receipt has a heading.
    // The branch name below is replaced only when it is missing.
    receipt.businessName = businessName && !businessName->isEmpty() ? *businessName : QStringLiteral("Tarvo");
    receipt.branchName = context.branchName ? *context.branchName : QStringLiteral("Ana Hesap");
    receipt.address = companyText("address");
    receipt.phone = companyText("phone");
    receipt.taxNo = companyText("tax_no");
    receipt.date = context.now;
    receipt.lines = std::move(receiptLines);
    receipt.payments = std::move(paymentParts);
    return receipt;
}

} // namespace tarvo::sales
