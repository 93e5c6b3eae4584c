/*
 * Checks how a cart turns into order items, receipt lines and a printed receipt's header data. One
 * prepared cart goes through both the whole-cart builders and the share builders, with two
 * campaigns adding gifts after the paid lines. The results are read by position, so the order in
 * which the cart is filled is part of what the tests expect. The last test needs no cart and works
 * from a ReceiptContext alone.
 */
#include "cart_fixture.h"

#include "sales/sale_receipt_builder.h"

#include <gtest/gtest.h>

using tarvo::sales::buildOrderItems;
using tarvo::sales::buildReceiptLines;
using tarvo::sales::buildReceiptModel;
using tarvo::sales::buildShareOrderItems;
using tarvo::sales::buildShareReceiptLines;
using tarvo::sales::ReceiptContext;

namespace {

class SaleReceiptBuilder : public ::testing::Test, protected tarvo::test::CartFixture {
protected:
    // The variant line, the tea and the unknown product must stay in this order: the tests address
    // cart.lines and the built lists by index, with the gifts from index 3 on.
    void SetUp() override
    {
        addProduct(1, QStringLiteral("Tişört"), 100);
        addProduct(2, QStringLiteral("Çay"), 5);
        addProduct(3, QStringLiteral("Simit"), 4);
        addVariant(11, 1, 5, 80, QStringLiteral("M"), QStringLiteral("Mavi"));
        addCampaign(21, 2, 2, 2, 1); // every 2 teas: 1 free tea
        addCampaign(22, 2, 2, 3, 1); // every 2 teas: 1 simit
        addVariantLine(1, 11, QStringLiteral("M / Mavi"));
        // Held as a reference so that the discount and the option land on the cart's own line, not
        // on a copy.
        auto& tea = putLine(2, 4);
        tea.lineDiscountPercent = 50; // not part of the unit price sent to the sale
        // The option adds 0.5 to the tea's 5, which gives the 5.5 expected below. With the 50
        // percent discount applied it would have been 2.75.
        tea.modifiers.append(modifier(7, 70, QStringLiteral("Şekersiz"), 0.5));
        putLine(99, 1, 12); // a product the catalogue no longer holds
    }
};

} // namespace

// Lines first with their unit price before the discount, options as JSON and the variant; then the
// gifts, same-product first.
TEST_F(SaleReceiptBuilder, OrderItemsCarryLinesThenGifts)
{
    const auto items = buildOrderItems(cart, catalog());
    // Three lines and at least two gifts. It is an assert because the fixed indexes below would
    // run past a shorter list.
    ASSERT_GE(items.size(), 5);
    EXPECT_EQ(items[0].value(QStringLiteral("variant_id")).toLongLong(), 11);
    EXPECT_EQ(items[0].value(QStringLiteral("variant_label")).toString(), QStringLiteral("M / Mavi"));
    // The variant's price of 80 takes the place of the product's 100.
    EXPECT_DOUBLE_EQ(items[0].value(QStringLiteral("unit_price")).toDouble(), 80);
    // A line without options carries null here, not an empty JSON array.
    EXPECT_TRUE(items[0].value(QStringLiteral("modifiers_json")).isNull());
    EXPECT_DOUBLE_EQ(items[1].value(QStringLiteral("unit_price")).toDouble(), 5.5);
    EXPECT_EQ(items[1].value(QStringLiteral("quantity")).toLongLong(), 4);
    EXPECT_TRUE(items[1].value(QStringLiteral("modifiers_json")).toString().contains(QStringLiteral("Şekersiz")));
    EXPECT_TRUE(items[2].value(QStringLiteral("variant_id")).isNull());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i].value(QStringLiteral("is_promotional")).toInt(), 0);
    EXPECT_EQ(items[3].value(QStringLiteral("product_id")).toLongLong(), 2);
    EXPECT_EQ(items[3].value(QStringLiteral("is_promotional")).toInt(), 1);
    EXPECT_EQ(items[3].value(QStringLiteral("promotion_id")).toLongLong(), 21);
    EXPECT_DOUBLE_EQ(items[3].value(QStringLiteral("unit_price")).toDouble(), 0);
    // Read through last() because the size is only bounded from below.
    EXPECT_EQ(items.last().value(QStringLiteral("product_id")).toLongLong(), 3);
    EXPECT_EQ(items.last().value(QStringLiteral("promotion_id")).toLongLong(), 22);
}

TEST_F(SaleReceiptBuilder, ReceiptLinesNameOptionsGiftsAndUnknownProducts)
{
    const auto lines = buildReceiptLines(cart, catalog());
    QStringList names;
    for (const auto& line : lines)
        names.append(line.name);
    // Comparing the whole list fixes order and count as well. The product missing from the
    // catalogue prints as "Ürün", and the two kinds of gift get different suffixes.
    EXPECT_EQ(names,
        QStringList({ QStringLiteral("Tişört (M / Mavi)"), QStringLiteral("Çay (Şekersiz)"), QStringLiteral("Ürün"),
            QStringLiteral("Çay (Bedava)"), QStringLiteral("Simit (Kampanya Bedava)") }));
    EXPECT_EQ(lines[1].quantity, 4);
    EXPECT_DOUBLE_EQ(lines[1].unitPrice, 5.5);
    EXPECT_EQ(lines[3].quantity, 1);
    EXPECT_DOUBLE_EQ(lines[3].unitPrice, 0);
}

// A share takes only its own quantities; the gifts go with the last share alone.
TEST_F(SaleReceiptBuilder, ShareTakesItsQuantitiesAndGiftsOnlyWhenLast)
{
    // Keyed by cart line key. A quantity of 0 and a line that isn't in the map both drop out,
    // which leaves the tea with 3 of its 4.
    const QHash<QString, qint64> share { { cart.lines[1].key, 3 }, { cart.lines[0].key, 0 } };
    const auto items = buildShareOrderItems(cart, catalog(), share, false);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].value(QStringLiteral("quantity")).toLongLong(), 3);
    const auto lastItems = buildShareOrderItems(cart, catalog(), share, true);
    EXPECT_GT(lastItems.size(), 1);
    EXPECT_EQ(lastItems.last().value(QStringLiteral("is_promotional")).toInt(), 1);
    const auto lines = buildShareReceiptLines(cart, catalog(), share, false);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].quantity, 3);
}

// Without company information the receipt reads "Tarvo" and "Ana Hesap"; a negative change prints
// as 0; the customer's name comes from the screen's list.
TEST(SaleReceiptModel, FillsFromContextWithFallbacks)
{
    ReceiptContext context;
    context.customers = { { { QStringLiteral("id"), 7 }, { QStringLiteral("name"), QStringLiteral("Ayşe") } } };
    context.now = QDateTime(QDate(2026, 3, 5), QTime(9, 7));
    auto receipt = buildReceiptModel(context, 7, {}, 15, QStringLiteral("Veresiye"), 2.5, 100, -20);
    EXPECT_EQ(receipt.businessName, QStringLiteral("Tarvo"));
    EXPECT_EQ(receipt.branchName, QStringLiteral("Ana Hesap"));
    EXPECT_EQ(receipt.customerName, QStringLiteral("Ayşe"));
    EXPECT_EQ(receipt.change, 0);
    EXPECT_EQ(receipt.receiptNo, 15);
    EXPECT_EQ(receipt.date, context.now);
    // A detail that isn't known stays unset instead of becoming an empty text.
    EXPECT_FALSE(receipt.address);

    context.companyInfo = QVariantMap { { QStringLiteral("my_company_name"), QStringLiteral("Köşe Market") },
        { QStringLiteral("address"), QStringLiteral("Çarşı 1") }, { QStringLiteral("tax_no"), QVariant() } };
    context.branchName = QStringLiteral("Kadıköy");
    // Customer 8 isn't in the list, so the name stays unset, and an empty tax_no value counts the
    // same as a missing one.
    receipt = buildReceiptModel(context, 8, {}, 0, QStringLiteral("Önizleme"), 0, 10, 3);
    EXPECT_EQ(receipt.businessName, QStringLiteral("Köşe Market"));
    EXPECT_EQ(receipt.branchName, QStringLiteral("Kadıköy"));
    EXPECT_EQ(receipt.address, QStringLiteral("Çarşı 1"));
    EXPECT_FALSE(receipt.taxNo);
    EXPECT_FALSE(receipt.customerName);
    EXPECT_EQ(receipt.change, 3);
}
