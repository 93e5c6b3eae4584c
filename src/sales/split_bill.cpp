/*
 * Splits a cart between several payers: it offers the lines, prices the chosen units and takes
 * paid units out of the cart. fixSplitCampaignPlan must run on the full cart, before the first
 * removal, because later shares are measured against its opening figures. For each share, the
 * last-share test, the amounts and the order and receipt lines have to be worked out before
 * removeShareQuantities shrinks the cart. The plan is only read here, so the caller must add each
 * stored share's savings to savingsTaken; otherwise the last share would grant them again.
 */
#include "sales/split_bill.h"

#include "core/money_text.h"
#include "sales/cart_totals.h"
#include "sales/sale_receipt_builder.h"

#include <algorithm>

namespace tarvo::sales {

namespace {

// Just under one kuruş: a rounded amount of 0.01 passes a greater-than test, while 0.00 and
// floating-point residue don't.
constexpr double kTolerance = 0.009;

double discounted(double gross, double percent)
{
    return core::roundToKurus(percent > 0 ? gross * (1 - percent / 100) : gross);
}

} // namespace

QList<SplitBillLine> loadSplitBillLines(const Cart& cart, const CartCatalog& catalog)
{
    QList<SplitBillLine> lines;
    for (const CartLine& line : cart.lines) {
        // A product the catalog doesn't know still gets a line under a general name, since its
        // price and quantity come from the cart line.
        const PosProduct* product = catalog.product(line.productId);
        lines.append({ line.key, product ? product->name : QStringLiteral("Ürün"), line.quantity, cartLineUnitPrice(line),
            cartLineDetailText(line), line.lineDiscountPercent, line.quantity });
    }
    return lines;
}

double splitLineAmount(const SplitBillLine& line)
{
    return discounted(line.unitPrice * double(line.chosen), line.discountPercent);
}

// Each line is rounded before it is added, and the sum is rounded again to drop floating-point
// residue. Campaign savings, basket discount and service charge are not in it; shareAmounts
// applies those.
double selectedShareAmount(const QList<SplitBillLine>& lines)
{
    double sum = 0;
    for (const SplitBillLine& line : lines)
        sum += splitLineAmount(line);
    return core::roundToKurus(sum);
}

bool canPayShare(const QList<SplitBillLine>& lines)
{
    const bool anyChosen = std::any_of(lines.begin(), lines.end(), [](const SplitBillLine& l) { return l.chosen > 0; });
    // Units under a 100 percent line discount come to 0.00, so choosing only those can't be paid
    // as a share.
    return anyChosen && selectedShareAmount(lines) > kTolerance;
}

SplitShare makeSplitShare(int personNumber, const QList<SplitBillLine>& lines)
{
    SplitShare share;
    share.personNumber = personNumber;
    for (const SplitBillLine& line : lines)
        if (line.chosen > 0)
            share.lines.append(line);
    share.selectedAmount = selectedShareAmount(share.lines);
    return share;
}

ShareQuantities shareQuantities(const SplitShare& share)
{
    ShareQuantities quantities;
    for (const SplitBillLine& line : share.lines)
        if (line.chosen > 0)
            quantities.insert(line.key, line.chosen);
    return quantities;
}

SplitCampaignPlan fixSplitCampaignPlan(const Cart& cart, const CartCatalog& catalog)
{
    SplitCampaignPlan plan;
    plan.outcome = cartCampaignOutcome(cart, catalog);
    plan.openingSavings = campaignSavings(cart, catalog);
    for (const CartLine& line : cart.lines)
        plan.openingLines += cartLineTotal(line);
    plan.openingLines = core::roundToKurus(plan.openingLines);
    return plan;
}

// A line missing from the quantities counts as 0 taken, so it makes the answer false; an empty
// cart gives true.
bool isLastShare(const Cart& cart, const ShareQuantities& quantities)
{
    return std::all_of(cart.lines.begin(), cart.lines.end(),
        [&](const CartLine& line) { return quantities.value(line.key, 0) >= line.quantity; });
}

ShareAmounts shareAmounts(const Cart& cart, const ShareQuantities& quantities, const SplitCampaignPlan& plan, bool lastShare)
{
    ShareAmounts amounts;
    for (const CartLine& line : cart.lines) {
        // Capped at what the line still holds, so a quantity larger than the cart's is not
        // charged.
        const qint64 taken = std::min(quantities.value(line.key, 0), line.quantity);
        if (taken > 0)
            amounts.lines += discounted(cartLineUnitPrice(line) * double(taken), line.lineDiscountPercent);
    }
    amounts.lines = core::roundToKurus(amounts.lines);
    const double rest = std::max(0.0, core::roundToKurus(plan.openingSavings - plan.savingsTaken));
    // The last share takes the remainder, which absorbs rounding: savings of 100.00 over three
    // equal shares go out as 33.33, 33.33 and 33.34.
    if (lastShare) {
        amounts.savings = rest;
    } else {
        // A cart worth nothing would divide by zero, so the ratio is then 1. The cap at rest stops
        // rounded-up parts from exceeding the savings: 0.03 over five equal shares gives 0.01
        // three times, then 0.
        const double ratio = plan.openingLines > kTolerance ? amounts.lines / plan.openingLines : 1.0;
        amounts.savings = std::min(rest, core::roundToKurus(plan.openingSavings * ratio));
    }
    // Each step in kuruş, the same chain as the whole cart's total.
    const double base = core::roundToKurus(amounts.lines - amounts.savings);
    // Lines of 100.00 with savings of 33.33 leave a base of 66.67. A 10 percent basket discount
    // takes 6.67, leaving 60.00, and a 5 percent service charge makes the total 63.00, with a
    // discount of 40.00.
    const double basket = core::roundToKurus(cart.basketDiscountPercent / 100 * base);
    const double net = core::roundToKurus(base - basket);
    amounts.discount = core::roundToKurus(amounts.savings + basket);
    amounts.total = core::roundToKurus(net + core::roundToKurus(cart.serviceChargePercent / 100 * net));
    return amounts;
}

void removeShareQuantities(Cart& cart, const ShareQuantities& quantities)
{
    QList<CartLine> kept;
    for (CartLine& line : cart.lines) {
        const qint64 taken = quantities.value(line.key, 0);
        if (taken >= line.quantity)
            continue;
        if (taken > 0)
            line.quantity -= taken;
        kept.append(line);
    }
    cart.lines = std::move(kept);
    // Checked after the kept lines are back in the cart, so a selection is cleared only when its
    // line has gone.
    if (cart.selectedLineKey && !findLineByKey(cart, cart.selectedLineKey))
        cart.selectedLineKey.reset();
}

// Gifts come from the stored plan, not from the shrunken cart. Pass the same lastShare as to
// shareAmounts, so that the gifts and the remaining savings fall in one share.
QList<QVariantMap> buildShareOrderItems(const Cart& cart, const CartCatalog& catalog, const ShareQuantities& quantities,
    const SplitCampaignPlan& plan, bool lastShare)
{
    QList<QVariantMap> items = buildShareOrderItems(cart, catalog, quantities, false);
    if (lastShare)
        items.append(campaignOrderItems(plan.outcome));
    return items;
}

// Needs the same lastShare as buildShareOrderItems, or the receipt and the order would disagree on
// the gifts.
QList<devices::ReceiptLine> buildShareReceiptLines(const Cart& cart, const CartCatalog& catalog,
    const ShareQuantities& quantities, const SplitCampaignPlan& plan, bool lastShare)
{
    QList<devices::ReceiptLine> lines = buildShareReceiptLines(cart, catalog, quantities, false);
    if (lastShare)
        lines.append(campaignGiftReceiptLines(plan.outcome, catalog));
    return lines;
}

} // namespace tarvo::sales
