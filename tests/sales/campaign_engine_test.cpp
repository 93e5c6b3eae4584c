/*
 * Checks which units a campaign gives away, what they take off the cart total and which order
 * items they become. The first test calls the computation directly with quantities and campaigns.
 * The later ones build a cart in a fixture, whose catalog and lines feed the savings, subtotal,
 * gift names and order items.
 */
#include "sales/campaign_engine.h"
#include "sales/cart_totals.h"

#include "cart_fixture.h"

using namespace tarvo;
using namespace tarvo::sales;

namespace {

using Numbers = QList<std::pair<qint64, qint64>>;

// Keeps the order of iteration, so comparing the lists also checks the order of the entries.
Numbers entries(const ProductNumbers& numbers)
{
    Numbers list;
    for (const ProductNumbers::Entry& entry : numbers)
        list.append({ entry.productId, entry.value });
    return list;
}

// The buy side comes before the free side, product before quantity: campaign(7, 1, 2, 2, 1) buys 2
// of product 1 and frees 1 of product 2.
catalog::Campaign campaign(qint64 id, qint64 buyProduct, qint64 buy, qint64 freeProduct, qint64 free, bool active = true)
{
    catalog::Campaign c;
    c.id = id;
    c.buyProductId = buyProduct;
    c.buyQuantity = buy;
    c.freeProductId = freeProduct;
    c.freeQuantity = free;
    c.active = active;
    return c;
}

// A product that frees itself needs whole groups of buy plus free: with buy 3 get 1, 3 units give
// 0, 4 give 1 and 8 give 2. For another product each full buy quantity counts, so 5 units at buy 2
// give 2 gifts.
TEST(CampaignEngine, FreeUnitsPerCampaign)
{
    struct Case {
        const char* label;
        QHash<qint64, qint64> quantities;
        QList<catalog::Campaign> campaigns;
        Numbers same;
        Numbers other;
        // Holds one campaign id per free product: where campaigns 4 and 9 free the same one, their
        // 1 and 2 units add up to 3, but the id is that of 9, the later one.
        Numbers ids;
    } cases[] = {
        { "inactive", { { 1, 8 } }, { campaign(1, 1, 3, 1, 1, false) }, {}, {}, {} },
        { "buy quantity 0", { { 1, 8 } }, { campaign(1, 1, 0, 1, 1) }, {}, {}, {} },
        { "free quantity 0", { { 1, 8 } }, { campaign(1, 1, 3, 2, 0) }, {}, {}, {} },
        { "below the threshold", { { 1, 2 } }, { campaign(1, 1, 3, 2, 1) }, {}, {}, {} },
        { "same product, 3 of buy 3 get 1", { { 1, 3 } }, { campaign(1, 1, 3, 1, 1) }, {}, {}, {} },
        { "same product, 4", { { 1, 4 } }, { campaign(1, 1, 3, 1, 1) }, { { 1, 1 } }, {}, { { 1, 1 } } },
        { "same product, 8", { { 1, 8 } }, { campaign(1, 1, 3, 1, 1) }, { { 1, 2 } }, {}, { { 1, 1 } } },
        { "other product, 5 of buy 2", { { 1, 5 } }, { campaign(7, 1, 2, 2, 1) }, {}, { { 2, 2 } }, { { 2, 7 } } },
        { "two campaigns free the same product", { { 1, 2 }, { 3, 1 } },
            { campaign(4, 1, 2, 2, 1), campaign(9, 3, 1, 2, 2) }, {}, { { 2, 3 } }, { { 2, 9 } } },
        { "gifts never feed another campaign", { { 1, 4 } }, { campaign(1, 1, 2, 2, 2), campaign(2, 2, 1, 3, 1) }, {},
            { { 2, 4 } }, { { 2, 1 } } },
        { "free product outside the index", { { 1, 2 } }, { campaign(5, 1, 2, 999, 1) }, {}, { { 999, 1 } },
            { { 999, 5 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CampaignOutcome outcome = computeCampaignOutcome(c.quantities, c.campaigns);
        EXPECT_EQ(entries(outcome.sameProductFree), c.same);
        EXPECT_EQ(entries(outcome.otherProductFree), c.other);
        EXPECT_EQ(entries(outcome.campaignIdByFreeProduct), c.ids);
        EXPECT_EQ(hasAnyFreeUnits(outcome), !c.same.isEmpty() || !c.other.isEmpty());
    }
}

// Product 999 is never added, so it has no price or name: its gift saves 0 and gets a general
// name, while a known product keeps its own name with a suffix.
TEST(CampaignEngine, GiftOutsideTheIndexIsNamedProductAndWorthNothing)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 10);
    f.addCampaign(5, 1, 2, 999, 1);
    f.putLine(1, 2);
    const CartCatalog catalog = f.catalog();
    EXPECT_DOUBLE_EQ(campaignSavings(f.cart, catalog), 0);
    EXPECT_EQ(campaignGiftName(999, false, catalog), QStringLiteral("Ürün (Kampanya Bedava)"));
    EXPECT_EQ(campaignGiftName(1, true, catalog), QStringLiteral("Çay (Bedava)"));
}

QVariantMap item(qint64 product, qint64 quantity, qint64 promotion, bool skipStock)
{
    QVariantMap map { { QStringLiteral("product_id"), product }, { QStringLiteral("quantity"), quantity },
        { QStringLiteral("unit_price"), 0.0 }, { QStringLiteral("is_promotional"), 1 },
        { QStringLiteral("promotion_id"), promotion } };
    // The key is left out, not set to 0, when stock must be taken, because map comparison treats a
    // surplus key as a difference.
    if (skipStock)
        map.insert(QStringLiteral("skip_stock"), 1);
    return map;
}

// A gift is either inside a scanned line (taken off the total once, its item leaves stock alone) or an
// extra unit (never charged, so not taken off, and its item takes it from stock).
TEST(CampaignEngine, GiftsAreChargedOffAndTakenFromStockOnce)
{
    struct Case {
        const char* label;
        QList<std::pair<qint64, qint64>> lines; // product, quantity
        QList<catalog::Campaign> campaigns;
        double savings;
        // In the row with both kinds, 4 simits include 1 free one, leaving 3 paid. Two teas bring
        // 8 more free simits: 3 cover the paid ones and 5 are extra, hence items of 1, 3 and 5.
        QList<QVariantMap> items;
    } cases[] = {
        { "same product buy 2 get 1, 3 scanned", { { 1, 3 } }, { campaign(3, 1, 2, 1, 1) }, 10,
            { item(1, 1, 3, true) } },
        { "other product, gift not scanned", { { 1, 4 } }, { campaign(4, 1, 2, 2, 1) }, 0, { item(2, 2, 4, false) } },
        { "other product, gift scanned", { { 1, 4 }, { 2, 2 } }, { campaign(4, 1, 2, 2, 1) }, 2 * 5,
            { item(2, 2, 4, true) } },
        { "other product, part of the gift scanned", { { 1, 4 }, { 2, 1 } }, { campaign(4, 1, 2, 2, 1) }, 5,
            { item(2, 1, 4, true), item(2, 1, 4, false) } },
        // Simit is freed by both kinds: the gift can only lie in the simits still paid for (4 - 1).
        { "both kinds on one product", { { 1, 2 }, { 2, 4 } }, { campaign(1, 2, 3, 2, 1), campaign(2, 1, 1, 2, 4) },
            (1 + 3) * 5, { item(2, 1, 2, true), item(2, 3, 2, true), item(2, 5, 2, false) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::CartFixture f;
        f.addProduct(1, QStringLiteral("Çay"), 10);
        f.addProduct(2, QStringLiteral("Simit"), 5);
        f.addProduct(3, QStringLiteral("Peynir"), 2.5);
        f.campaigns = c.campaigns;
        for (const auto& [product, quantity] : c.lines)
            f.putLine(product, quantity);
        const CartCatalog catalog = f.catalog();
        const CampaignOutcome outcome = cartCampaignOutcome(f.cart, catalog);
        EXPECT_DOUBLE_EQ(campaignSavings(f.cart, catalog), c.savings);
        EXPECT_EQ(campaignOrderItems(outcome), c.items);
        double lines = 0;
        for (const CartLine& line : f.cart.lines)
            lines += cartLineTotal(line);
        // Unscanned gifts never entered the line totals, so only the savings come off: the last
        // row gives 2 * 10 + 4 * 5 - 20 = 20.
        EXPECT_DOUBLE_EQ(cartSubtotal(f.cart, catalog), lines - c.savings);
    }
}

// Campaign 6 is added first and frees another product, yet the item of campaign 8 leads. Three
// teas give one free tea worth 10 and three unscanned simits, so the savings stay at 10.
TEST(CampaignEngine, SameProductGiftsComeBeforeOtherProductGifts)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 10);
    f.addProduct(2, QStringLiteral("Simit"), 5);
    f.addCampaign(6, 1, 1, 2, 1);
    f.addCampaign(8, 1, 2, 1, 1);
    f.putLine(1, 3);
    const CampaignOutcome outcome = cartCampaignOutcome(f.cart, f.catalog());
    EXPECT_EQ(campaignOrderItems(outcome), (QList<QVariantMap> { item(1, 1, 8, true), item(2, 3, 6, false) }));
    EXPECT_DOUBLE_EQ(campaignSavings(f.cart, f.catalog()), 10);
}

} // namespace
