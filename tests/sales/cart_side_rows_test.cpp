/*
 * Checks how a cart becomes the rows that the cart list draws, without any screen.
 * buildCartDisplayRows() takes the cart and the catalogue and returns the lines sorted by name,
 * followed by rows for campaign gifts; the text and total helpers then work on a single row. The
 * last test feeds such rows to CartLineModel, which compares keys to choose between a repaint and
 * a reset.
 */
#include "cart_fixture.h"

#include "sales/ui/cart_line_rows.h"

#include <QSignalSpy>

namespace tarvo::test {
namespace {

using sales::ui::buildCartDisplayRows;
using sales::ui::CartDisplayRow;

class CartSideRows : public ::testing::Test, public CartFixture {
protected:
    QStringList keys() const
    {
        QStringList result;
        for (const CartDisplayRow& row : buildCartDisplayRows(cart, catalog()))
            result.append(row.key);
        return result;
    }
};

TEST_F(CartSideRows, LinesAreDrawnByNameWithoutReorderingTheCart)
{
    addProduct(1, QStringLiteral("Su"), 5);
    addProduct(2, QStringLiteral("Ayran"), 10);
    addProduct(3, QStringLiteral("Çay"), 3);
    const QString water = putLine(1, 1).key;
    const QString ayran = putLine(2, 2).key;
    const QString gone = putLine(99, 1).key; // its product left the catalogue
    const QList<sales::CartLine> before = cart.lines;

    // Su was put in first but Ayran sorts ahead of it. Product 99 was not added to the catalogue,
    // so its line gets no row yet stays in the cart.
    EXPECT_EQ(keys(), (QStringList { ayran, water }));
    EXPECT_EQ(cart.lines, before);
    EXPECT_FALSE(keys().contains(gone));
}

TEST_F(CartSideRows, CampaignGiftsFollowTheLinesAsRowsOfTheirOwn)
{
    addProduct(1, QStringLiteral("Bira"), 40);
    addProduct(2, QStringLiteral("Cips"), 15);
    addProduct(3, QStringLiteral("Kola"), 20);
    addCampaign(10, 1, 2, 1, 1); // buy 2 beers, one of them free
    addCampaign(11, 1, 2, 2, 1); // and a bag of crisps free
    addCampaign(12, 3, 3, 3, 1); // 3 colas for 2: not reached
    const QString beer = putLine(1, 3).key;
    putLine(3, 2);

    const QList<CartDisplayRow> rows = buildCartDisplayRows(cart, catalog());
    // Beer and cola lines come first, then one gift row for each campaign that was reached. The
    // cola campaign needs 3 and the cart has 2, so it adds none.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(0).key, beer);
    EXPECT_EQ(rows.at(2).key, QStringLiteral("promo-same-1"));
    EXPECT_TRUE(rows.at(2).isCampaignGift);
    EXPECT_EQ(rows.at(2).freeUnits, 1);
    // A gift counts its pieces in freeUnits and leaves quantity at 0.
    EXPECT_EQ(rows.at(2).quantity, 0);
    EXPECT_DOUBLE_EQ(rows.at(2).unitPrice, 0);
    // The crisps are given although the cart has no line of them.
    EXPECT_EQ(rows.at(3).key, QStringLiteral("promo-cross-2"));
    EXPECT_EQ(rows.at(3).product.name, QStringLiteral("Cips"));
    EXPECT_DOUBLE_EQ(sales::ui::cartRowTotal(rows.at(3)), 0);
}

TEST_F(CartSideRows, PriceTextMarksSpecialPricesAndRoundsTheDiscount)
{
    addProduct(1, QStringLiteral("Tost"), 50);
    struct Case {
        const char* name;
        std::function<void(sales::CartLine&)> change;
        QString text;
        double total; // of quantity 2
    };
    // The totals are for two pieces: an option of 7.50 makes 50 + 7.50 = 57.50 each and 115
    // together. With 12.5 percent off, 100 becomes 87.50 although the text says 13.
    const QList<Case> cases {
        { "catalogue price", [](sales::CartLine&) {}, QStringLiteral("50.00 ₺"), 100 },
        { "typed price", [](sales::CartLine& line) { line.priceOverride = 45; }, QStringLiteral("45.00 ₺ (özel)"), 90 },
        { "option with a price", [](sales::CartLine& line) { line.modifiers = { modifier(1, 1, QStringLiteral("Kaşarlı"), 7.5) }; },
            QStringLiteral("57.50 ₺ (özel)"), 115 },
        { "option without a price", [](sales::CartLine& line) { line.modifiers = { modifier(1, 2, QStringLiteral("Sade")) }; },
            QStringLiteral("50.00 ₺"), 100 },
        // The text rounds the percent, the total uses it exactly.
        { "discount", [](sales::CartLine& line) { line.lineDiscountPercent = 12.5; }, QStringLiteral("50.00 ₺ · İsk. %13"), 87.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cart.lines.clear();
        sales::CartLine& line = putLine(1, 2);
        c.change(line);
        // value(0) yields a default row if nothing was built, so a missing row shows up as failed
        // comparisons.
        const CartDisplayRow row = buildCartDisplayRows(cart, catalog()).value(0);
        EXPECT_EQ(sales::ui::cartRowPriceText(row), c.text);
        EXPECT_EQ(sales::ui::cartRowHasSpecialPrice(row), c.text.contains(QStringLiteral("(özel)")));
        EXPECT_DOUBLE_EQ(sales::ui::cartRowTotal(row), c.total);
    }
}

TEST_F(CartSideRows, ModelRepaintsChangedRowsAndResetsOnNewKeys)
{
    addProduct(1, QStringLiteral("Ayran"), 10);
    addProduct(2, QStringLiteral("Su"), 5);
    putLine(1, 1);
    sales::ui::CartLineModel model;
    model.setRows(buildCartDisplayRows(cart, catalog()));
    // The spies are attached after the first setRows(), so filling the empty model is not counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // The key stays the same, so the view can keep its rows and just repaint.
    cart.lines[0].quantity = 3;
    model.setRows(buildCartDisplayRows(cart, catalog()));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model.rows().at(0).quantity, 3);

    // A second key changes the set of rows, which a repaint cannot express, so the model resets.
    putLine(2, 1);
    model.setRows(buildCartDisplayRows(cart, catalog()));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);
}

} // namespace
} // namespace tarvo::test
