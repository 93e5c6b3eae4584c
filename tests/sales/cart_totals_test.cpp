/*
 * Checks the money arithmetic of a cart step by step. Line totals add up to the subtotal after
 * campaign gifts, the basket discount comes off that, the service charge is taken on what is left,
 * and the change is the paid amount minus the total. A table runs the whole chain, and two further
 * tests look at line values and campaign savings.
 */
#include "sales/cart_totals.h"

#include "cart_fixture.h"

using namespace tarvo;
using namespace tarvo::sales;

namespace {

// The first six values after the label are inputs, the rest are the expected results in the order
// of the chain. The discounts and the service charge are percentages.
struct TotalsCase {
    const char* label;
    double unitPrice;
    qint64 quantity;
    double lineDiscount;
    double basketDiscount;
    double serviceCharge;
    const char* paid;
    double lineTotal;
    double subtotal;
    double basketAmount;
    double afterDiscount;
    double service;
    double total;
    double paidAmount;
    double change;
};

TEST(CartTotals, ChainFromLineTotalToChange)
{
    // In the first row 20 x 3 = 60, less 10 percent is 54; the basket discount of 5.40 leaves
    // 48.60, and 4.86 of service makes 53.46. A short payment gives negative change. Paid text
    // that cannot be read as an amount counts as 0.
    const TotalsCase cases[] = {
        { "every discount and charge", 20, 3, 10, 10, 10, "12,50", 54, 54, 5.4, 48.6, 4.86, 53.46, 12.5, 12.5 - 53.46 },
        { "no discounts", 20, 3, 0, 0, 0, "60", 60, 60, 0, 60, 0, 60, 60, 0 },
        { "nothing paid", 100, 1, 0, 0, 0, "", 100, 100, 0, 100, 0, 100, 0, -100 },
        { "letters paid", 100, 1, 0, 0, 0, "abc", 100, 100, 0, 100, 0, 100, 0, -100 },
        { "paid with a point and blanks", 100, 1, 0, 0, 0, " 150.5 ", 100, 100, 0, 100, 0, 100, 150.5, 50.5 },
        { "paid text that is no number", 100, 1, 0, 0, 0, "NaN", 100, 100, 0, 100, 0, 100, 0, -100 },
        { "paid text beyond any amount", 100, 1, 0, 0, 0, "1e999", 100, 100, 0, 100, 0, 100, 0, -100 },
        { "two decimal points", 100, 1, 0, 0, 0, "1,2.3", 100, 100, 0, 100, 0, 100, 0, -100 },
        // A discount of 4,995 is taken as 5,00 on the receipt and off the amount charged alike.
        { "a half kuruş of basket discount", 99.90, 1, 0, 5, 0, "100", 99.9, 99.9, 5.0, 94.9, 0, 94.9, 100, 5.1 },
    };
    for (const TotalsCase& c : cases) {
        SCOPED_TRACE(c.label);
        test::CartFixture f;
        f.addProduct(1, QStringLiteral("Ürün"), c.unitPrice);
        CartLine& line = f.putLine(1, c.quantity);
        line.lineDiscountPercent = c.lineDiscount;
        f.cart.basketDiscountPercent = c.basketDiscount;
        f.cart.serviceChargePercent = c.serviceCharge;
        const CartCatalog catalog = f.catalog();
        const QString paid = QString::fromUtf8(c.paid);

        EXPECT_DOUBLE_EQ(cartLineTotal(f.cart.lines.first()), c.lineTotal);
        // No campaign is added here, so savings are zero and the subtotal equals the single line's
        // total.
        EXPECT_DOUBLE_EQ(campaignSavings(f.cart, catalog), 0);
        EXPECT_DOUBLE_EQ(cartSubtotal(f.cart, catalog), c.subtotal);
        EXPECT_DOUBLE_EQ(basketDiscountAmount(f.cart, catalog), c.basketAmount);
        EXPECT_DOUBLE_EQ(amountAfterDiscount(f.cart, catalog), c.afterDiscount);
        EXPECT_DOUBLE_EQ(serviceChargeAmount(f.cart, catalog), c.service);
        EXPECT_DOUBLE_EQ(cartTotal(f.cart, catalog), c.total);
        EXPECT_DOUBLE_EQ(cartPaidAmount(paid), c.paidAmount);
        EXPECT_DOUBLE_EQ(cartChangeAmount(f.cart, catalog, paid), c.change);
    }
}

TEST(CartTotals, LineValuesUseOverrideOrModifiersAndDiscount)
{
    CartLine line = initCartLine(QStringLiteral("k"),
        { test::CartFixture::modifier(1, 2, QStringLiteral("Büyük"), 5), test::CartFixture::modifier(3, 4, {}, 2.5) },
        1, 20, std::nullopt, std::nullopt);
    line.quantity = 2;
    EXPECT_DOUBLE_EQ(cartLineUnitPrice(line), 27.5);
    EXPECT_DOUBLE_EQ(cartLineGross(line), 55);
    // The discount leaves the gross at 2 x 27.50 = 55 and lowers the total to 44. With the
    // override below it becomes 2 x 7 = 14, less 20 percent = 11.20.
    line.lineDiscountPercent = 20;
    EXPECT_DOUBLE_EQ(cartLineGross(line), 55);
    EXPECT_DOUBLE_EQ(cartLineTotal(line), 44);
    // An override stands for the unit price with its modifiers.
    line.priceOverride = 7;
    EXPECT_DOUBLE_EQ(cartLineUnitPrice(line), 7);
    EXPECT_DOUBLE_EQ(cartLineTotal(line), 11.2);
}

TEST(CartTotals, SubtotalTakesOffCampaignGiftsAcrossLines)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 10);
    f.addVariant(11, 1, 50, 12);
    f.addCampaign(1, 1, 2, 1, 1);
    // Lines of one product with different variants count together; the gift is valued at the base price.
    f.putLine(1, 2);
    f.addVariantLine(1, 11);
    const CartCatalog catalog = f.catalog();
    // Two plain teas and one variant make three pieces, enough for one gift. It takes off the base
    // price of 10 and not the variant's 12, so 32 becomes 22.
    EXPECT_DOUBLE_EQ(campaignSavings(f.cart, catalog), 10);
    EXPECT_DOUBLE_EQ(cartSubtotal(f.cart, catalog), 20 + 12 - 10);
}

} // namespace
