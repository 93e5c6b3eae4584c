/*
 * Opens the variant picker over a real window and checks what it offers and what it gives back.
 * The first four tests call showVariantPicker, look the dialog up among the window's children,
 * click in it where one opened, and await the pending result, which is empty when nothing was
 * chosen. The last test builds the dialog itself, so that it can set the flag for out-of-stock
 * rows by hand. One test carries the choice on into a cart, because the picker lets such a row
 * through and leaves the stock decision to the cart.
 */
#include "sales/ui/variant_picker_dialog.h"

#include "cart_fixture.h"
#include "core/ui/kit_label.h"
#include "sales/product_options.h"

#include "support/await.h"
#include "support/waits.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using sales::ui::VariantPickerDialog;

// Without a priceOverride the variant sells at the product's price handed to the picker; 0.0 is a
// price of its own and not the same as a missing one.
catalog::ProductVariant variant(qint64 id, const QString& size, const QString& color, qint64 stock,
    std::optional<double> priceOverride = std::nullopt, bool active = true)
{
    catalog::ProductVariant v;
    v.id = id;
    v.productId = 7;
    v.size = size;
    v.color = color;
    v.stock = stock;
    v.priceOverride = priceOverride;
    v.active = active;
    return v;
}

class VariantPicker : public ::testing::Test {
protected:
    VariantPicker()
    {
        window.resize(800, 600);
        window.show();
    }

    // Gives null when no dialog stands under the window, which is how a test sees that none was
    // opened.
    VariantPickerDialog* openDialog() { return window.findChild<VariantPickerDialog*>(); }

    // Label and detail text of every row.
    static QStringList rows(VariantPickerDialog* dialog)
    {
        QStringList out;
        // rowButton gives null past the last row, and that ends the loop.
        for (int row = 0; QAbstractButton* button = dialog->rowButton(row); ++row) {
            out.append(button->findChild<core::KitLabel*>(QStringLiteral("variantLabel"))->text() + QStringLiteral(" | ")
                + button->findChild<core::KitLabel*>(QStringLiteral("variantDetail"))->text());
        }
        return out;
    }

    QWidget window;
};

TEST_F(VariantPicker, OffersTheVariantsInStockAndGivesTheTappedOne)
{
    // S has no stock and XL is inactive, so both drop out although XL has 5 pieces. Of the rest, M
    // has no override and shows 45.00, L keeps its override of 0.00, and the override of -1.0 is
    // passed over for 45.00.
    auto picking = sales::ui::showVariantPicker(&window, QStringLiteral("Tişört"),
        { variant(1, "S", "Mavi", 0), variant(2, "M", "Mavi", 3), variant(3, "L", "", 9, 0.0),
            variant(4, "XL", "", 5, std::nullopt, false), variant(5, "", "", 2, -1.0) },
        45);
    VariantPickerDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->findChild<core::KitLabel*>(QStringLiteral("noStockNote")), nullptr);
    EXPECT_EQ(rows(dialog),
        (QStringList { "M / Mavi | Stok: 3 • 45.00 ₺", "L | Stok: 9 • 0.00 ₺", "Varyant | Stok: 2 • 45.00 ₺" }));

    // The index counts the rows shown, not the list passed in: row 1 is L with id 3, since S was
    // left out.
    QTest::mouseClick(dialog->rowButton(1), Qt::LeftButton);
    const std::optional<catalog::ProductVariant> chosen = await(std::move(picking));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->id, 3);
}

TEST_F(VariantPicker, AllOutOfStockOpensUnderTheNoteAndTheStockTestDecides)
{
    CartFixture cart;
    cart.addProduct(7, QStringLiteral("Tişört"), 45, 0, QStringLiteral("Adet"), true);
    cart.addProduct(8, QStringLiteral("Hediye Paketi"), 5, 0, QStringLiteral("Adet"), false);
    // No variant here is both active and in stock: -1 counts as out of stock like 0, and the 4
    // pieces of the inactive L do not help. So S and M are listed under the note, and L stays out.
    const QList<catalog::ProductVariant> variants { variant(1, "S", "", 0), variant(2, "M", "", -1),
        variant(3, "L", "", 4, std::nullopt, false) };

    for (const qint64 productId : { 7, 8 }) {
        auto picking = sales::ui::showVariantPicker(&window, QStringLiteral("Tişört"), variants, 45);
        VariantPickerDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        auto* note = dialog->findChild<core::KitLabel*>(QStringLiteral("noStockNote"));
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), QStringLiteral("Stokta ürün yok — yine de seçim yapabilirsiniz."));
        EXPECT_EQ(rows(dialog), (QStringList { "S | Stok yok", "M | Stok yok" }));
        EXPECT_TRUE(dialog->rowButton(1)->isEnabled());
        QTest::mouseClick(dialog->rowButton(1), Qt::LeftButton);
        const std::optional<catalog::ProductVariant> chosen = await(std::move(picking));
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->id, 2);
        // The next round looks for its dialog under the same window, so what closing this one left
        // in the event queue is handled first.
        test::drainEvents();

        // The chosen variant meets the cart's stock test: refused when tracked, added when not.
        cart.variants.insert(chosen->id, *chosen);
        const sales::CartAddOutcome outcome = cart.addVariantLine(productId, chosen->id, sales::variantLabel(*chosen));
        EXPECT_EQ(outcome.result,
            productId == 7 ? sales::CartAddOutcome::Result::Refused : sales::CartAddOutcome::Result::Added);
    }
}

TEST_F(VariantPicker, NoActiveVariantGivesNothingWithoutASheet)
{
    // An empty list and a list with only an inactive variant end alike, even though that variant
    // has 5 in stock.
    for (const QList<catalog::ProductVariant>& variants :
        { QList<catalog::ProductVariant> {}, { variant(1, "S", "", 5, std::nullopt, false) } }) {
        auto picking = sales::ui::showVariantPicker(&window, QStringLiteral("Tişört"), variants, 45);
        EXPECT_EQ(openDialog(), nullptr);
        EXPECT_EQ(await(std::move(picking)), std::nullopt);
    }
}

TEST_F(VariantPicker, ClosingWithoutAChoiceGivesNothing)
{
    auto picking = sales::ui::showVariantPicker(&window, QStringLiteral("Tişört"), { variant(1, "S", "", 5) }, 45);
    VariantPickerDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_EQ(await(std::move(picking)), std::nullopt);
}

TEST_F(VariantPicker, AnOutOfStockRowCannotBeChosenWithoutTheNote)
{
    // Built directly because showVariantPicker would leave S out while M is in stock. With the
    // flag false, S is listed but disabled.
    VariantPickerDialog dialog(QStringLiteral("Tişört"), 45, { variant(1, "S", "", 0), variant(2, "M", "", 1) }, false,
        &window);
    dialog.show();
    EXPECT_FALSE(dialog.rowButton(0)->isEnabled());
    // choose applies the same rule as the disabled button: it returns false and leaves the dialog
    // open, so a later choice still counts.
    EXPECT_FALSE(dialog.choose(0));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.choose(1));
    EXPECT_EQ(dialog.chosen()->id, 2);
}

} // namespace
} // namespace tarvo::test
