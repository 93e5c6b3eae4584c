/*
 * Works out which units of a cart are free under the campaigns, what they are worth and which
 * order items record them. Computing the outcome comes first; the valuation and the order items
 * read nothing but that result and, for prices, the product index. Gifts of another product are
 * split into units already lying in the cart, which lower the amount to pay, and extra goods,
 * which do not. Sums saturate at the 64-bit maximum instead of wrapping.
 */
#include "sales/campaign_engine.h"

#include <algorithm>
#include <limits>

namespace tarvo::sales {

namespace {

// Quantities come from typed numbers and stored rows; a product beyond 64 bits saturates instead of
// wrapping into a negative count.
qint64 saturatingProduct(qint64 a, qint64 b)
{
    // Saturating to the maximum is right only for positive factors; the callers below pass
    // quantities already checked to be above 0.
    qint64 result = 0;
    if (__builtin_mul_overflow(a, b, &result))
        return std::numeric_limits<qint64>::max();
    return result;
}

} // namespace

void ProductNumbers::add(qint64 productId, qint64 amount)
{
    for (Entry& entry : m_entries)
        if (entry.productId == productId) {
            // The builtin stores the wrapped sum even when it reports overflow, so the value has
            // to be overwritten afterwards.
            if (__builtin_add_overflow(entry.value, amount, &entry.value))
                entry.value = std::numeric_limits<qint64>::max();
            return;
        }
    m_entries.push_back({ productId, amount });
}

void ProductNumbers::set(qint64 productId, qint64 value)
{
    for (Entry& entry : m_entries)
        if (entry.productId == productId) {
            // Replaces the number but keeps the entry's place, so iteration order still follows
            // the first insertion.
            entry.value = value;
            return;
        }
    m_entries.push_back({ productId, value });
}

qint64 ProductNumbers::value(qint64 productId, qint64 fallback) const
{
    for (const Entry& entry : m_entries)
        if (entry.productId == productId)
            return entry.value;
    return fallback;
}

bool ProductNumbers::contains(qint64 productId) const
{
    return std::any_of(m_entries.begin(), m_entries.end(), [productId](const Entry& e) { return e.productId == productId; });
}

CampaignOutcome computeCampaignOutcome(const QHash<qint64, qint64>& quantities, const QList<catalog::Campaign>& campaigns)
{
    CampaignOutcome outcome;
    for (const catalog::Campaign& campaign : campaigns) {
        if (!campaign.active || campaign.buyQuantity <= 0 || campaign.freeQuantity <= 0)
            continue;
        const qint64 bought = quantities.value(campaign.buyProductId, 0);
        // Not redundant with the division below: with buy 3, free 10 and 2 units, 10 * 2 / 13
        // would already give 1 free unit.
        if (bought < campaign.buyQuantity)
            continue;
        if (campaign.isSameProduct()) {
            // The scanned quantity includes the free units, so the divisor is buy plus free. With
            // buy 3, free 1, a cart of 3 gives 3 / 4 = 0, 4 gives 1 and 8 gives 2. The min caps
            // the divisor at the 64-bit maximum so that the addition cannot overflow.
            const qint64 free = saturatingProduct(campaign.freeQuantity, bought)
                / (campaign.buyQuantity + std::min(campaign.freeQuantity, std::numeric_limits<qint64>::max() - campaign.buyQuantity));
            if (free > 0) {
                outcome.sameProductFree.add(campaign.buyProductId, free);
                // Units add up over campaigns but the id is overwritten, so a product freed by two
                // campaigns carries the id of the later one.
                outcome.campaignIdByFreeProduct.set(campaign.buyProductId, campaign.id);
            }
        } else {
            // Counts whole groups only: buy 2, free 1 with 5 units bought is 5 / 2 = 2 groups, so
            // 2 gifts.
            const qint64 free = saturatingProduct(campaign.freeQuantity, bought / campaign.buyQuantity);
            if (free > 0) {
                outcome.otherProductFree.add(campaign.freeProductId, free);
                outcome.campaignIdByFreeProduct.set(campaign.freeProductId, campaign.id);
            }
        }
    }
    // Gift units can only lie in lines the customer still pays for: those not already freed by a
    // same-product campaign on that product.
    for (const ProductNumbers::Entry& gift : outcome.otherProductFree) {
        // Must run after the loop, since a later campaign can still add to sameProductFree. With 5
        // units in the cart, 2 of them freed and 4 gifts, 3 paid units remain, so 3 gifts lie in
        // the cart and 1 is extra. The max with 0 covers several same-product campaigns that
        // together free more than the cart holds.
        const qint64 paidUnits
            = std::max<qint64>(0, quantities.value(gift.productId, 0) - outcome.sameProductFree.value(gift.productId));
        const qint64 inCart = std::min(gift.value, paidUnits);
        if (inCart > 0)
            outcome.otherProductFreeInCart.set(gift.productId, inCart);
    }
    return outcome;
}

double valueFreeUnits(const CampaignOutcome& outcome, const PosProductIndex& products)
{
    const auto price = [&products](qint64 productId) {
        const auto found = products.constFind(productId);
        return found == products.constEnd() ? 0.0 : found->price;
    };
    double value = 0;
    for (const ProductNumbers::Entry& entry : outcome.sameProductFree)
        value += double(entry.value) * price(entry.productId);
    // Reads the in-cart part, not otherProductFree: in the example of 4 gifts with 3 in the cart,
    // 3 units are deducted.
    for (const ProductNumbers::Entry& entry : outcome.otherProductFreeInCart)
        value += double(entry.value) * price(entry.productId);
    return value;
}

bool hasAnyFreeUnits(const CampaignOutcome& outcome)
{
    // Looks at all gifts, so a cart whose gifts are extra goods alone counts as having free units
    // although valueFreeUnits gives 0.
    return !outcome.sameProductFree.isEmpty() || !outcome.otherProductFree.isEmpty();
}

namespace {

QVariantMap promotionalItem(const CampaignOutcome& outcome, qint64 productId, qint64 units, bool skipStock)
{
    QVariantMap item {
        { QStringLiteral("product_id"), productId },
        { QStringLiteral("quantity"), units },
        { QStringLiteral("unit_price"), 0.0 },
        { QStringLiteral("is_promotional"), 1 },
        { QStringLiteral("promotion_id"), outcome.campaignIdByFreeProduct.value(productId) },
    };
    if (skipStock)
        item.insert(QStringLiteral("skip_stock"), 1);
    return item;
}

} // namespace

QList<QVariantMap> campaignOrderItems(const CampaignOutcome& outcome)
{
    QList<QVariantMap> items;
    for (const ProductNumbers::Entry& entry : outcome.sameProductFree)
        if (entry.value > 0)
            items.append(promotionalItem(outcome, entry.productId, entry.value, true));
    for (const ProductNumbers::Entry& entry : outcome.otherProductFree) {
        // Missing entries read as 0, which makes the whole gift extra. For 4 gifts with 3 in the
        // cart, this appends an item of 3 with skip_stock and one of 1 without.
        const qint64 inCart = outcome.otherProductFreeInCart.value(entry.productId);
        if (inCart > 0)
            items.append(promotionalItem(outcome, entry.productId, inCart, true));
        if (entry.value - inCart > 0)
            items.append(promotionalItem(outcome, entry.productId, entry.value - inCart, false));
    }
    return items;
}

} // namespace tarvo::sales
