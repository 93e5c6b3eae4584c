#include "sales_screen_state_fixture.h"

#include "sales/cart_line.h"

using tarvo::sales::CartLineModifier;
using tarvo::sales::MessageKind;
using tarvo::test::await;
using tarvo::test::SalesStateTest;

namespace {

class ScanOptions : public SalesStateTest {
protected:
    void SetUp() override
    {
        addCategory(QStringLiteral("Kafe"));
        coffee = addProduct(QStringLiteral("Kahve"), QStringLiteral("Kafe"), 40, 50, QStringLiteral("8690000001001"));
        shirt = addProduct(QStringLiteral("Tişört"), QStringLiteral("Kafe"), 100, 3, QStringLiteral("8690000001018"));
        cheese = addProduct(QStringLiteral("Peynir"), QStringLiteral("Kafe"), 200, 50, QStringLiteral("8690000001025"),
            { { QStringLiteral("unit_type"), QStringLiteral("kg") } });
        const qint64 group = onDb([](tarvo::data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO modifier_groups (name, min_select, max_select) VALUES ('Süt', 0, 1)"));
        });
        exec(QStringLiteral("INSERT INTO modifier_options (group_id, name, price_delta) VALUES (?, 'Yulaf', 5)"), { group });
        for (qint64 product : { coffee, shirt })
            exec(QStringLiteral("INSERT INTO product_modifier_groups (product_id, group_id) VALUES (?, ?)"), { product, group });
        small = addVariant(shirt, QStringLiteral("S"), 0, {}, true, 2);
        large = addVariant(shirt, QStringLiteral("L"), 3, {}, true, 1);
        start();
        oat.group_id = group;
        oat.option_id = 1;
        oat.group_name = QStringLiteral("Süt");
        oat.option_name = QStringLiteral("Yulaf");
        oat.price_delta = 5;
    }

    qint64 coffee = 0;
    qint64 shirt = 0;
    qint64 cheese = 0;
    qint64 small = 0;
    qint64 large = 0;
    CartLineModifier oat;
};

} // namespace

// The same options merge into one line; a cancelled picker adds nothing and says nothing.
TEST_F(ScanOptions, ModifierPickerChoosesTheLine)
{
    ui.modifierAnswers.push_back(QList<CartLineModifier> { oat });
    ui.modifierAnswers.push_back(QList<CartLineModifier> { oat });
    ui.modifierAnswers.push_back(std::nullopt);
    for (int i = 0; i < 3; ++i)
        scan(QStringLiteral("8690000001001"));

    ASSERT_EQ(ui.modifierRequests.size(), 3);
    EXPECT_EQ(ui.modifierRequests.first().first().value(QStringLiteral("name")).toString(), QStringLiteral("Süt"));
    ASSERT_EQ(cart().lines.size(), 1);
    EXPECT_EQ(cart().lines.first().quantity, 2);
    EXPECT_EQ(cart().lines.first().modifiers, QList<CartLineModifier> { oat });
    EXPECT_EQ(ui.messageTexts(), QStringList({ QStringLiteral("Kahve sepete eklendi."), QStringLiteral("Kahve sepete eklendi.") }));
}

// A product with variants gets only the variant picker (in sort order) and never the options; a
// variant without stock is refused with the stock message.
TEST_F(ScanOptions, VariantsComeInsteadOfModifiers)
{
    const auto& variants = state->variantIndexes().byProduct.value(shirt);
    ASSERT_EQ(variants.size(), 2);
    ui.variantAnswers.push_back(variants.at(0)); // L, stock 3
    ui.variantAnswers.push_back(variants.at(1)); // S, stock 0
    scan(QStringLiteral("8690000001018"));
    scan(QStringLiteral("8690000001018"));

    ASSERT_EQ(ui.variantRequests.size(), 2);
    EXPECT_EQ(ui.variantRequests.first().first().id, large);
    EXPECT_TRUE(ui.modifierRequests.isEmpty());
    ASSERT_EQ(cart().lines.size(), 1);
    EXPECT_EQ(cart().lines.first().variantId, large);
    EXPECT_EQ(ui.messageTexts(),
        QStringList({ QStringLiteral("Tişört sepete eklendi."), QStringLiteral("Bu ürünün stoğu tükenmiş!") }));
}

// A weighed product with a typed weight always makes its own line priced by the weight, and the
// field is cleared for the next weighing.
TEST_F(ScanOptions, WeighedProductsUseTheWeightField)
{
    for (const char* weight : { "0,5", "1.25" }) {
        state->setWeightText(QString::fromLatin1(weight));
        scan(QStringLiteral("8690000001025"));
        EXPECT_TRUE(state->weightText().isEmpty());
    }
    ASSERT_EQ(cart().lines.size(), 2);
    EXPECT_EQ(cart().lines.at(0).priceOverride, 100.0);
    EXPECT_EQ(cart().lines.at(1).priceOverride, 250.0);
}

// A picker answered after the screen closed adds nothing.
TEST_F(ScanOptions, PickerAnsweredAfterCloseAddsNothing)
{
    ui.modifierAnswers.push_back(QList<CartLineModifier> { oat });
    ui.beforeAnswer = [this] { ui.shown = false; };
    scan(QStringLiteral("8690000001001"));
    EXPECT_TRUE(cart().lines.isEmpty());
    EXPECT_TRUE(ui.messages.isEmpty());
}

// A product card tap takes the same options road without the scan's click.
TEST_F(ScanOptions, CardTapAddsThroughOptions)
{
    preferences.barcodeBeep = true;
    await(state->addProductWithOptions(*state->findPosProductById(cheese)));
    EXPECT_EQ(cart().lines.size(), 1);
    EXPECT_EQ(ui.clicks, 0);
    EXPECT_TRUE(ui.messages.isEmpty());
    preferences.barcodeBeep = false;
    scan(QStringLiteral("8690000001025"));
    EXPECT_EQ(ui.clicks, 0);
    EXPECT_EQ(cart().lines.first().quantity, 2);
}
