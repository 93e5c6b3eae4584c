/*
 * Tests the rules that decide whether an addition merges, makes a new line or is refused, and how
 * quantities, stock, campaign gifts and modifier ingredients limit a cart. The tests call the rule
 * functions directly on a fixture's cart and catalogue, and no screen or database takes part.
 * Several of them depend on the order of their steps: they fill the cart, try a change that must
 * be refused, adjust the stock and try again. A refusal has to leave the cart as it was.
 */
#include "sales/cart_rules.h"

#include "cart_fixture.h"

#include <QStringList>

using namespace tarvo;
using namespace tarvo::sales;
using Result = CartAddOutcome::Result;

namespace {

// Writes a line as product/variant, quantity and price override, with 0 for no variant and "-" for
// no override. A product 2 weighed to a price of 10 reads "2/0 x1 10".
QStringList lineSummary(const Cart& cart)
{
    QStringList summary;
    for (const CartLine& line : cart.lines)
        summary.append(QStringLiteral("%1/%2 x%3 %4")
                           .arg(line.productId)
                           .arg(line.variantId.value_or(0))
                           .arg(line.quantity)
                           .arg(line.priceOverride ? QString::number(*line.priceOverride) : QStringLiteral("-")));
    return summary;
}

TEST(CartRules, ModifierKeyIgnoresTheOrderOptionsWerePicked)
{
    using test::CartFixture;
    // The options are sorted by group before they are joined, so both orders give one key and
    // equal choices can merge into one line.
    EXPECT_EQ(modifierKey({ CartFixture::modifier(2, 5), CartFixture::modifier(1, 3) }), QStringLiteral("1:3|2:5"));
    EXPECT_EQ(modifierKey({ CartFixture::modifier(1, 3), CartFixture::modifier(2, 5) }), QStringLiteral("1:3|2:5"));
    EXPECT_EQ(modifierKey({}), QString());
}

// Grams are turned into kilos (250 gives 0.25), while millilitres stay as typed. The unit's case
// and blanks around the number do not matter, and a comma counts as the decimal point. Text that
// is empty, unreadable, infinite or not above 0 gives no factor, and neither does a unit sold by
// the piece.
TEST(CartRules, WeightFactorFromTheScaleField)
{
    struct Case {
        const char* unit;
        const char* text;
        std::optional<double> factor;
    } cases[] = {
        { "Gr", "250", 0.25 },
        { "Kg", "0,5", 0.5 },
        { "ml", "250", 250 },
        { "Lt", " 1.5 ", 1.5 },
        { "KG", "2", 2 },
        { "Kg", "", std::nullopt },
        { "Kg", "abc", std::nullopt },
        { "Kg", "0", std::nullopt },
        { "Kg", "-1", std::nullopt },
        { "Kg", "Infinity", std::nullopt },
        { "Adet", "250", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " / " + c.text);
        PosProduct product;
        product.unitType = QString::fromUtf8(c.unit);
        EXPECT_EQ(weighedQuantityFactor(product, QString::fromUtf8(c.text)), c.factor);
    }
}

TEST(CartRules, AdditionsMergeOrMakeLines)
{
    using test::CartFixture;
    // One addition with the outcome it must give; a case runs its steps in order on the same cart.
    struct Step {
        qint64 product;
        qint64 variant; // 0: none
        QList<CartLineModifier> modifiers;
        const char* weight;
        Result result;
    };
    struct Case {
        const char* label;
        QList<Step> steps;
        QStringList lines;
    };
    const QList<CartLineModifier> sizeAndSugar { CartFixture::modifier(1, 3), CartFixture::modifier(2, 5) };
    const QList<CartLineModifier> sugarAndSize { CartFixture::modifier(2, 5), CartFixture::modifier(1, 3) };
    // A weighed line stays at quantity 1 and carries its amount in the price: 40 x 0.25 = 10 for
    // the grams, 30 x 0.5 = 15 for the kilos, 2 x 250 = 500 for the millilitres. Two equal
    // weighings stay apart, whereas an empty weight falls back to counting pieces and merges.
    const Case cases[] = {
        { "same product twice", { { 1, 0, {}, "", Result::Added }, { 1, 0, {}, "", Result::Merged } }, { "1/0 x2 -" } },
        { "options in another order",
            { { 1, 0, sizeAndSugar, "", Result::Added }, { 1, 0, sugarAndSize, "", Result::Merged } }, { "1/0 x2 -" } },
        { "options against none", { { 1, 0, sizeAndSugar, "", Result::Added }, { 1, 0, {}, "", Result::Added } },
            { "1/0 x1 -", "1/0 x1 -" } },
        { "variant and plain", { { 1, 10, {}, "", Result::Added }, { 1, 0, {}, "", Result::Added } },
            { "1/10 x1 -", "1/0 x1 -" } },
        { "two variants", { { 1, 10, {}, "", Result::Added }, { 1, 11, {}, "", Result::Added } },
            { "1/10 x1 -", "1/11 x1 -" } },
        { "grams weighed twice", { { 2, 0, {}, "250", Result::Added }, { 2, 0, {}, "250", Result::Added } },
            { "2/0 x1 10", "2/0 x1 10" } },
        { "kilos with a comma", { { 3, 0, {}, "0,5", Result::Added } }, { "3/0 x1 15" } },
        { "millilitres", { { 4, 0, {}, "250", Result::Added } }, { "4/0 x1 500" } },
        { "empty weight counts", { { 3, 0, {}, "", Result::Added }, { 3, 0, {}, "", Result::Merged } }, { "3/0 x2 -" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new fixture for each case, so no line is left over for the next one to merge with.
        test::CartFixture f;
        f.addProduct(1, QStringLiteral("Çay"), 10);
        f.addProduct(2, QStringLiteral("Peynir"), 40, 100, QStringLiteral("Gr"));
        f.addProduct(3, QStringLiteral("Elma"), 30, 100, QStringLiteral("Kg"));
        f.addProduct(4, QStringLiteral("Süt"), 2, 1000, QStringLiteral("ml"));
        f.addVariant(10, 1, 5);
        f.addVariant(11, 1, 5);
        for (const Step& step : c.steps) {
            CartAddition addition;
            addition.modifiers = step.modifiers;
            if (step.variant)
                addition.variant = f.variants.value(step.variant);
            addition.weightText = QString::fromUtf8(step.weight);
            const CartAddOutcome outcome = f.add(step.product, addition);
            EXPECT_EQ(outcome.result, step.result);
            // The weight counts as used when a text was given for a weighed product; product 1 is
            // sold by the piece.
            EXPECT_EQ(outcome.weightUsed, QByteArray(step.weight).size() > 0 && step.product != 1);
        }
        EXPECT_EQ(lineSummary(f.cart), c.lines);
    }
}

TEST(CartRules, NewLinesTakeTheVariantPriceAndAKeyOfTheirOwn)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Tişört"), 100);
    f.addProduct(2, QStringLiteral("Peynir"), 40, 100, QStringLiteral("Gr"));
    f.addVariant(10, 1, 5, 120);
    f.addVariant(11, 1, 5, 0); // a free variant is a price, not a missing one
    f.addVariant(12, 1, 5, -1); // below 0: the product's price
    f.addVariantLine(1, 10, QStringLiteral("M / Kırmızı"));
    f.addVariantLine(1, 11);
    f.addVariantLine(1, 12);
    // Different variants of one product must not merge, and the indexes below rely on getting
    // three lines.
    ASSERT_EQ(f.cart.lines.size(), 3);
    EXPECT_DOUBLE_EQ(f.cart.lines[0].unitPrice, 120);
    EXPECT_EQ(f.cart.lines[0].variantText, QStringLiteral("M / Kırmızı"));
    EXPECT_DOUBLE_EQ(f.cart.lines[1].unitPrice, 0);
    EXPECT_DOUBLE_EQ(f.cart.lines[2].unitPrice, 100);

    // The clock stands still, yet two weighed lines made in the same instant are told apart.
    f.addWeighed(2, QStringLiteral("100"));
    f.addWeighed(2, QStringLiteral("100"));
    const QString first = f.cart.lines[3].key;
    const QString second = f.cart.lines[4].key;
    // A key consists of the product id, the variant id or 0, and the clock's time in microseconds,
    // hence milliseconds x 1000. The second weighed line would get the very same text, so it has
    // to be made different.
    const QString micros = QString::number(f.clock.nowMsecsSinceEpoch() * 1000);
    EXPECT_EQ(first, QStringLiteral("2_0_") + micros);
    EXPECT_NE(first, second);
    EXPECT_EQ(f.cart.lines[0].key, QStringLiteral("1_10_") + micros);
}

TEST(CartRules, StockOfTheLineItself)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 10, 2);
    f.addProduct(2, QStringLiteral("Tişört"), 100, 10);
    f.addProduct(3, QStringLiteral("Poşet"), 1, 0, QStringLiteral("Adet"), false);
    f.addVariant(20, 2, 1);
    // Taken after the last product and variant are added, so that the checks below see all of
    // them.
    const CartCatalog catalog = f.catalog();
    const auto line = [](qint64 product, std::optional<qint64> variant) {
        return initCartLine(QStringLiteral("yeni"), {}, product, 1, variant, std::nullopt);
    };
    EXPECT_TRUE(checkCartLineStock(f.cart, catalog, line(1, std::nullopt), 2));
    EXPECT_FALSE(checkCartLineStock(f.cart, catalog, line(1, std::nullopt), 3));
    // A variant answers for itself, not the product's total.
    EXPECT_TRUE(checkCartLineStock(f.cart, catalog, line(2, 20), 1));
    EXPECT_FALSE(checkCartLineStock(f.cart, catalog, line(2, 20), 2));
    // An unknown variant is refused although the product itself has 10 in stock, and the unknown
    // product on the next line is refused as well.
    EXPECT_FALSE(checkCartLineStock(f.cart, catalog, line(2, 99), 1));
    EXPECT_FALSE(checkCartLineStock(f.cart, catalog, line(77, std::nullopt), 1));
    // The product has a stock of 0 but is not tracked, so even 50 pass.
    EXPECT_TRUE(checkCartLineStock(f.cart, catalog, line(3, std::nullopt), 50));
}

TEST(CartRules, StockAcrossLinesAndCampaignGifts)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 10, 10);
    f.addProduct(2, QStringLiteral("Simit"), 5, 0);
    // Two teas bring one simit. The simit's stock of 0 does no harm to the first tea, which does
    // not earn a gift yet.
    f.addCampaign(1, 1, 2, 2, 1);
    EXPECT_EQ(f.add(1).result, Result::Added);
    const Cart before = f.cart;
    // The second tea would bring a simit that is not in stock.
    EXPECT_EQ(f.add(1).result, Result::Refused);
    // Compares the whole cart, so a refused addition may not leave a raised quantity or an extra
    // line behind.
    EXPECT_EQ(f.cart, before);
    EXPECT_EQ(setCartLineQuantity(f.cart, f.catalog(), f.cart.lines[0].key, 2), QuantityChange::Refused);
    EXPECT_EQ(f.cart, before);

    f.products[2].stock = 1;
    EXPECT_EQ(f.add(1).result, Result::Merged);
    EXPECT_EQ(f.cart.lines[0].quantity, 2);
    // Replacing the line's quantity, not adding to it: 3 teas still bring one simit.
    EXPECT_EQ(setCartLineQuantity(f.cart, f.catalog(), f.cart.lines[0].key, 3), QuantityChange::Changed);
    // Four teas would bring two simits and only one is in stock. The change is refused and the
    // line stays at 3.
    EXPECT_EQ(setCartLineQuantity(f.cart, f.catalog(), f.cart.lines[0].key, 4), QuantityChange::Refused);
    EXPECT_EQ(f.cart.lines[0].quantity, 3);
}

// The two weights add up to just 0.7 of the 1 in stock, yet the second is refused: each weighed
// line counts as one whole unit, so two lines need 2.
TEST(CartRules, SecondWeighedLineCountsTheFirst)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Peynir"), 40, 1, QStringLiteral("Kg"));
    EXPECT_EQ(f.addWeighed(1, QStringLiteral("0,4")).result, Result::Added);
    const CartAddOutcome second = f.addWeighed(1, QStringLiteral("0,3"));
    EXPECT_EQ(second.result, Result::Refused);
    // Reported even though the addition was refused, so the caller can tell that the text was read
    // as a weight.
    EXPECT_TRUE(second.weightUsed);
    EXPECT_EQ(f.cart.lines.size(), 1);
}

TEST(CartRules, ModifierIngredientsNeedTheCeilingOfTheirUse)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Kahve"), 30, 100);
    f.addProduct(9, QStringLiteral("Süt"), 1, 1);
    CartLineModifier milk = test::CartFixture::modifier(1, 1, QStringLiteral("Sütlü"));
    milk.ingredient_product_id = 9;
    // One coffee uses 0.3 of product 9. The total use is rounded up to whole units, not the use of
    // each coffee, which would already need 3 units for three coffees.
    milk.deduct_quantity = 0.3;
    CartLine line = initCartLine(QStringLiteral("k"), { milk }, 1, 30, std::nullopt, std::nullopt);
    EXPECT_TRUE(checkCartLineStock(f.cart, f.catalog(), line, 3)); // 0.9 -> 1
    EXPECT_FALSE(checkCartLineStock(f.cart, f.catalog(), line, 4)); // 1.2 -> 2
    f.products[9].stock = 2;
    EXPECT_TRUE(checkCartLineStock(f.cart, f.catalog(), line, 4));
    // An ingredient that is untracked, or not in the index, is not tested; an unreadable use is refused.
    f.products[9].stockTracked = false;
    // 50 coffees would need 15 units against a stock of 2, so passing shows that the untracked
    // ingredient is skipped.
    EXPECT_TRUE(checkCartLineStock(f.cart, f.catalog(), line, 50));
    line.modifiers[0].ingredient_product_id = 555;
    EXPECT_TRUE(checkCartLineStock(f.cart, f.catalog(), line, 50));
    line.modifiers[0].ingredient_product_id = 9;
    // Tracking has to be on again, because an untracked ingredient is skipped and its unreadable
    // use would pass unnoticed.
    f.products[9].stockTracked = true;
    line.modifiers[0].deduct_quantity = std::nan("");
    EXPECT_FALSE(checkCartLineStock(f.cart, f.catalog(), line, 1));
}

TEST(CartRules, AWeighedModifierIngredientIsNeededExactly)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Tost"), 60, 100);
    // The stock parameter takes whole numbers only, so the 0.1 is set through the returned
    // reference.
    f.addProduct(8, QStringLiteral("Kaşar"), 0, 0, QStringLiteral("Kg")).stock = 0.1;
    CartLineModifier cheese = test::CartFixture::modifier(1, 2, QStringLiteral("Kaşarlı"));
    cheese.ingredient_product_id = 8;
    cheese.deduct_quantity = 0.05;
    const CartLine line = initCartLine(QStringLiteral("t"), { cheese }, 1, 60, std::nullopt, std::nullopt);
    // Rounding up would ask for 1 kg and refuse this. An ingredient sold by weight is compared as
    // it is: 2 x 0.05 fits into 0.1, and 3 x 0.05 = 0.15 does not.
    EXPECT_TRUE(checkCartLineStock(f.cart, f.catalog(), line, 2)); // 0,1 kg of the 0,1 kg left
    EXPECT_FALSE(checkCartLineStock(f.cart, f.catalog(), line, 3));
}

TEST(CartRules, QuantityZeroRemovesTheLineAndItsSelection)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 10);
    f.addProduct(2, QStringLiteral("Simit"), 5);
    f.add(1);
    f.add(2);
    f.cart.selectedLineKey = f.cart.lines[0].key;
    const QString other = f.cart.lines[1].key;
    // Removing a line that is not selected must leave the selection where it is.
    EXPECT_EQ(setCartLineQuantity(f.cart, f.catalog(), other, 0), QuantityChange::Removed);
    EXPECT_EQ(f.cart.selectedLineKey, f.cart.lines[0].key);
    // A negative quantity acts like 0. This line is the selected one, so its selection has to go
    // with it.
    EXPECT_EQ(setCartLineQuantity(f.cart, f.catalog(), f.cart.lines[0].key, -3), QuantityChange::Removed);
    EXPECT_TRUE(f.cart.lines.isEmpty());
    EXPECT_FALSE(f.cart.selectedLineKey);
    EXPECT_EQ(setCartLineQuantity(f.cart, f.catalog(), other, 2), QuantityChange::NoSuchLine);

    // The key may be the removed line's own: only that line goes.
    f.add(1);
    f.add(2);
    f.addProduct(3, QStringLiteral("Su"), 3);
    f.add(3);
    // The second line is selected while the first is removed, so the selection must follow the key
    // and not the position.
    f.cart.selectedLineKey = f.cart.lines[1].key;
    EXPECT_EQ(setCartLineQuantity(f.cart, f.catalog(), f.cart.lines[0].key, 0), QuantityChange::Removed);
    ASSERT_EQ(f.cart.lines.size(), 2);
    // The second product has moved up to index 0 and is still the selected line.
    EXPECT_EQ(f.cart.lines[0].productId, 2);
    EXPECT_EQ(f.cart.selectedLineKey, f.cart.lines[0].key);
}

TEST(CartRules, ChangingALineLeavesCopiesOfTheCartAlone)
{
    // A copy (a redraw's snapshot, a held cart) shares the line list until one side writes.
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 10);
    f.add(1);
    // QList shares its data between copies until one side detaches, so an edit that missed the
    // detach would also show 3 here.
    const Cart snapshot = f.cart;
    EXPECT_EQ(setCartLineQuantity(f.cart, f.catalog(), f.cart.lines[0].key, 3), QuantityChange::Changed);
    EXPECT_EQ(f.cart.lines[0].quantity, 3);
    EXPECT_EQ(snapshot.lines[0].quantity, 1);
}

TEST(CartRules, ResetAndNoteFields)
{
    test::CartFixture f;
    f.addProduct(1, QStringLiteral("Çay"), 10);
    f.add(1);
    // Blanks at both ends are cut from the note and the phone number before they are stored.
    storeCartNoteFields(f.cart, QStringLiteral("  kapıya  "), QStringLiteral(" 0555 "));
    EXPECT_EQ(f.cart.saleNote, QStringLiteral("kapıya"));
    EXPECT_EQ(f.cart.phone, QStringLiteral("0555"));
    f.cart.customerId = 4;
    // Set against its default of true, as otherwise the check at the end could not tell a reset
    // from a field left alone.
    f.cart.autoPrintReceipt = false;
    f.cart.returnMode = true;
    f.cart.basketDiscountPercent = 5;
    resetCart(f.cart);
    // Comparing with a default-built cart also covers the line and the note fields filled above.
    EXPECT_EQ(f.cart, Cart {});
    EXPECT_TRUE(f.cart.autoPrintReceipt);
}

} // namespace
