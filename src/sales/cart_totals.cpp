/*
 * Computes the amounts of a cart as a chain in which each step calls the one before: line totals
 * less campaign savings, less the basket discount, plus the service charge. Steps round to kuruş,
 * so the next one starts from the amount that is shown. No result is kept between calls; one
 * cartTotal runs the campaign engine four times. The names for lines and gifts come from the same
 * catalogue.
 */
#include "sales/cart_totals.h"

#include "core/money_text.h"

#include <cmath>

namespace tarvo::sales {

CampaignOutcome cartCampaignOutcome(const Cart& cart, const CartCatalog& catalog)
{
    return computeCampaignOutcome(cartProductQuantities(cart), catalog.campaigns());
}

double campaignSavings(const Cart& cart, const CartCatalog& catalog)
{
    // Free units are valued from the product index alone, so a line's price override or discount
    // does not change the savings.
    return core::roundToKurus(valueFreeUnits(cartCampaignOutcome(cart, catalog), catalog.products()));
}

double cartSubtotal(const Cart& cart, const CartCatalog& catalog)
{
    double sum = 0;
    for (const CartLine& line : cart.lines)
        sum += cartLineTotal(line);
    return core::roundToKurus(sum - campaignSavings(cart, catalog));
}

double basketDiscountAmount(const Cart& cart, const CartCatalog& catalog)
{
    return core::roundToKurus(cartSubtotal(cart, catalog) * cart.basketDiscountPercent / 100);
}

// For a subtotal of 99.99 and 15 percent, the discount 14.9985 becomes 15.00 and the rest is
// 84.99.
double amountAfterDiscount(const Cart& cart, const CartCatalog& catalog)
{
    // The discount is taken in kuruş, so the subtotal splits exactly into discount and rest.
    return core::roundToKurus(cartSubtotal(cart, catalog) - basketDiscountAmount(cart, catalog));
}

double serviceChargeAmount(const Cart& cart, const CartCatalog& catalog)
{
    // The percentage applies to the discounted amount, not to the subtotal.
    return core::roundToKurus(amountAfterDiscount(cart, catalog) * cart.serviceChargePercent / 100);
}

double cartTotal(const Cart& cart, const CartCatalog& catalog)
{
    // A subtotal of 200 with 10 percent discount leaves 180; a 5 percent service charge adds 9,
    // giving 189.
    return core::roundToKurus(amountAfterDiscount(cart, catalog) + serviceChargeAmount(cart, catalog));
}

double cartPaidAmount(const QString& paidText)
{
    const std::optional<double> paid = core::readDecimalText(paidText);
    return paid ? core::roundToKurus(*paid) : 0;
}

double cartChangeAmount(const Cart& cart, const CartCatalog& catalog, const QString& paidText)
{
    // 200 typed against a total of 189 gives 11; an empty field counts as 0 and gives -189.
    return core::roundToKurus(cartPaidAmount(paidText) - cartTotal(cart, catalog));
}

namespace {

QString productName(qint64 productId, const CartCatalog& catalog)
{
    const PosProduct* product = catalog.product(productId);
    return product ? product->name : QStringLiteral("Ürün");
}

} // namespace

QString cartLineDisplayName(const CartLine& line, const CartCatalog& catalog)
{
    const QString detail = cartLineDetailText(line);
    const QString name = productName(line.productId, catalog);
    return detail.isEmpty() ? name : name + QStringLiteral(" (") + detail + QLatin1Char(')');
}

QString campaignGiftName(qint64 productId, bool sameProduct, const CartCatalog& catalog)
{
    return productName(productId, catalog) + (sameProduct ? QStringLiteral(" (Bedava)") : QStringLiteral(" (Kampanya Bedava)"));
}

} // namespace tarvo::sales
