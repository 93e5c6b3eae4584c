/*
 * Builds a snapshot of the cart for the customer display and encodes it as JSON with a fixed key
 * order. The builder lists the cart lines first, then the campaign gifts as rows priced 0, and
 * takes the amounts from the cart calculations. State, payment texts and ad settings come from the
 * request unchanged.
 */
#include "sales/customer_display_payload.h"

#include "core/money_text.h"

#include "sales/campaign_engine.h"
#include "sales/cart_totals.h"

namespace tarvo::sales {

QString displayStateText(DisplayState state)
{
    switch (state) {
    case DisplayState::Idle:
        return QStringLiteral("idle");
    case DisplayState::Active:
        return QStringLiteral("active");
    case DisplayState::Payment:
        return QStringLiteral("payment");
    case DisplayState::Success:
        return QStringLiteral("success");
    }
    // Reached just for a value outside the enumerators; the switch has no default label, so a
    // compiler can warn when a new state is not handled.
    return QStringLiteral("idle");
}

DisplayState defaultDisplayState(const Cart& cart)
{
    return cart.lines.isEmpty() ? DisplayState::Idle : DisplayState::Active;
}

core::OrderedJson CustomerDisplayPayload::toJson() const
{
    core::OrderedJson itemArray = core::OrderedJson::array();
    for (const CustomerDisplayItem& item : items)
        itemArray.append(core::OrderedJson::object({
            { QStringLiteral("name"), item.name },
            { QStringLiteral("quantity"), item.quantity },
            { QStringLiteral("lineTotal"), item.lineTotal },
            { QStringLiteral("isPromotional"), item.isPromotional },
        }));
    core::OrderedJson json = core::OrderedJson::object({
        { QStringLiteral("state"), displayStateText(state) },
        { QStringLiteral("items"), std::move(itemArray) },
        { QStringLiteral("subtotal"), subtotal },
        { QStringLiteral("discount"), discount },
        { QStringLiteral("promoSavings"), promoSavings },
        { QStringLiteral("discountPercent"), discountPercent },
        { QStringLiteral("total"), total },
        { QStringLiteral("paidAmount"), paidAmount },
        { QStringLiteral("changeAmount"), changeAmount },
        { QStringLiteral("adsEnabled"), adsEnabled },
    });
    // The optional keys are inserted after the object is built, so an absent value leaves no key
    // rather than a null. The ad paths follow them to keep their place at the end.
    if (paymentType)
        json.insert(QStringLiteral("paymentType"), *paymentType);
    if (paymentMessage)
        json.insert(QStringLiteral("paymentMessage"), *paymentMessage);
    core::OrderedJson paths = core::OrderedJson::array();
    for (const QString& path : adMediaPaths)
        paths.append(path);
    json.insert(QStringLiteral("adMediaPaths"), std::move(paths));
    return json;
}

CustomerDisplayPayload buildCustomerDisplayPayload(
    const Cart& cart, const CartCatalog& catalog, const QString& paidText, const CustomerDisplayRequest& request)
{
    CustomerDisplayPayload payload;
    payload.state = request.state;
    for (const CartLine& line : cart.lines)
        payload.items.append({ cartLineDisplayName(line, catalog), line.quantity, cartLineTotal(line), false });
    const CampaignOutcome outcome = cartCampaignOutcome(cart, catalog);
    // An entry with a gift count of 0 would otherwise show as an empty free row.
    for (const ProductNumbers::Entry& gift : outcome.sameProductFree)
        if (gift.value > 0)
            payload.items.append({ campaignGiftName(gift.productId, true, catalog), gift.value, 0, true });
    for (const ProductNumbers::Entry& gift : outcome.otherProductFree)
        payload.items.append({ campaignGiftName(gift.productId, false, catalog), gift.value, 0, true });

    const double savings = campaignSavings(cart, catalog);
    // Savings are added to both subtotal and discount, which keeps their difference: a cart
    // subtotal of 90, a basket discount of 9 and savings of 10 show as 100 and 19, still 81 apart.
    payload.subtotal = core::roundToKurus(cartSubtotal(cart, catalog) + savings);
    payload.discount = core::roundToKurus(basketDiscountAmount(cart, catalog) + savings);
    payload.promoSavings = savings;
    payload.discountPercent = cart.basketDiscountPercent;
    payload.total = cartTotal(cart, catalog);
    payload.paidAmount = cartPaidAmount(paidText);
    // Presence decides, not the value: a given change of 0 is shown as 0 and not computed again.
    if (request.changeAmount) {
        payload.changeAmount = *request.changeAmount;
    } else {
        // Paid 50 on a total of 42.50 gives 7.50; an empty field read as 0 gives -42.50, which is
        // shown as 0.
        const double change = core::roundToKurus(payload.paidAmount - payload.total);
        payload.changeAmount = change > 0 ? change : 0;
    }
    payload.adsEnabled = request.adsEnabled;
    payload.paymentType = request.paymentType;
    payload.paymentMessage = request.paymentMessage;
    payload.adMediaPaths = request.adMediaPaths;
    return payload;
}

} // namespace tarvo::sales
