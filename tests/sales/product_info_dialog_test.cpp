/*
 * Opens the product info dialog and the price list dialog with made-up products and reads the
 * texts of their labels by object name. No database is involved: both dialogs get their data as
 * ProductInfo values. One test also goes through showProductInfo, whose awaited result says
 * whether the user asked to add the product to the cart.
 */
#include "sales/ui/price_list_dialog.h"
#include "sales/ui/product_info_dialog.h"

#include "core/ui/kit_label.h"

#include "support/await.h"
#include "support/waits.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using sales::ui::PriceListDialog;
using sales::ui::ProductInfo;
using sales::ui::ProductInfoDialog;

QString labelText(QWidget* parent, const char* name)
{
    auto* label = parent->findChild<core::KitLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

TEST(ProductInfoDialogView, ShowsPriceBarcodeAndStock)
{
    // An empty barcode means no barcode label at all. Stock shows a dash when the product isn't
    // tracked, even though its number is 0, and a tracked product keeps a negative number. The
    // name with tags must come through letter for letter in both the title and the label.
    const struct {
        const char* label;
        ProductInfo product;
        QString barcode;
        QString stock;
    } cases[] = {
        { "tracked with barcode", { QStringLiteral("Süt"), QStringLiteral("8690000000011"), 12.5, 7, true },
            QStringLiteral("Barkod: 8690000000011"), QStringLiteral("Stok: 7") },
        { "untracked without barcode", { QStringLiteral("Çay <b>demlik</b>"), {}, 40, 0, false },
            QStringLiteral("<none>"), QStringLiteral("Stok: —") },
        { "tracked below zero", { QStringLiteral("Ekmek"), {}, 5, -3, true }, QStringLiteral("<none>"),
            QStringLiteral("Stok: -3") },
    };
    for (const auto& c : cases) {
        ProductInfoDialog dialog(c.product);
        EXPECT_EQ(dialog.windowTitle(), c.product.name) << c.label;
        EXPECT_EQ(labelText(&dialog, "productName"), c.product.name) << c.label;
        EXPECT_EQ(labelText(&dialog, "price"), QString::number(c.product.price, 'f', 2) + QStringLiteral(" ₺")) << c.label;
        EXPECT_EQ(labelText(&dialog, "barcode"), c.barcode) << c.label;
        EXPECT_EQ(labelText(&dialog, "stock"), c.stock) << c.label;
    }
}

// The call returns before the user has decided, so the dialog can be found and clicked while the
// result is still pending.
TEST(ProductInfoDialogView, SepeteEkleAsksForTheAddAndKapatDoesNot)
{
    QWidget window;
    window.show();
    for (const bool add : { true, false }) {
        auto showing = sales::ui::showProductInfo(&window, { QStringLiteral("Süt"), {}, 10, 1, true });
        auto* dialog = window.findChild<ProductInfoDialog*>();
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(add ? dialog->addButton() : dialog->closeButton(), Qt::LeftButton);
        EXPECT_EQ(await(std::move(showing)), add);
        // The closed dialog goes away a little later. Without this wait the second round could
        // find the old dialog and click its button instead of the new one.
        EXPECT_TRUE(test::waitFor([&] { return window.findChild<ProductInfoDialog*>() == nullptr; }));
    }
}

TEST(PriceListDialogView, ListsAtMostEightRowsWithBarcodeOrBarkodsuz)
{
    QList<ProductInfo> products;
    // Odd numbers get a barcode and even ones don't, so Çay 1 has 8691 and Çay 2 has none. Prices
    // rise by 1.5, which makes Çay 8 cost 12.00.
    for (int i = 1; i <= 10; ++i)
        products.append({ QStringLiteral("Çay %1").arg(i), i % 2 ? QStringLiteral("869%1").arg(i) : QString(), i * 1.5, double(i),
            true });
    PriceListDialog dialog(products);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Fiyat Gör"));
    // Ten products went in; the last two are cut off.
    ASSERT_EQ(dialog.list()->count(), 8);
    const struct {
        int row;
        QString name;
        QString barcode;
        QString price;
    } expected[] = {
        { 0, QStringLiteral("Çay 1"), QStringLiteral("8691"), QStringLiteral("1.50 ₺") },
        { 1, QStringLiteral("Çay 2"), QStringLiteral("Barkodsuz"), QStringLiteral("3.00 ₺") },
        { 7, QStringLiteral("Çay 8"), QStringLiteral("Barkodsuz"), QStringLiteral("12.00 ₺") },
    };
    for (const auto& e : expected) {
        // Each row is a widget set on its list item, and the labels are looked up inside that
        // widget because their names repeat from row to row.
        QWidget* row = dialog.list()->itemWidget(dialog.list()->item(e.row));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(labelText(row, "name"), e.name);
        EXPECT_EQ(labelText(row, "barcode"), e.barcode);
        EXPECT_EQ(labelText(row, "price"), e.price);
    }
    // Rows are for reading only.
    EXPECT_EQ(dialog.list()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(dialog.list()->item(0)->flags().testFlag(Qt::ItemIsSelectable));
}

} // namespace
} // namespace tarvo::test
