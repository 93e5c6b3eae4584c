/*
 * Drives two sales dialogs with typed keys and clicks and checks what they report afterwards. The
 * price dialog closes with a price for valid input, or stays open with none. The found-product
 * dialog shows its details as text and reports false for cancel and true for save.
 */
#include "sales/ui/sales_screen_dialogs.h"

#include "core/ui/kit_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

using sales::ui::FoundProductDialog;
using sales::ui::SalePriceDialog;

TEST(SalesScreenDialogs, SalePriceAcceptsOnlyANumberOfZeroOrMore)
{
    struct Case {
        const char* typed;
        bool viaEnter;
        std::optional<double> price; // none: the dialog stays open
    };
    // A comma or a point separates decimals, and outer blanks are dropped: "12,5" gives 12.5 and "
    // 7.25 " gives 7.25. Zero is the lowest price taken; -3, letters and an empty field are
    // refused.
    for (const Case c : { Case { "12,5", true, 12.5 }, Case { " 7.25 ", false, 7.25 }, Case { "0", true, 0.0 },
             Case { "-3", true, std::nullopt }, Case { "abc", false, std::nullopt }, Case { "", true, std::nullopt } }) {
        SCOPED_TRACE(c.typed);
        SalePriceDialog dialog(QStringLiteral("Yeni Ürün"), std::nullopt);
        dialog.show();
        QTest::keyClicks(dialog.field(), QString::fromLatin1(c.typed));
        if (c.viaEnter)
            QTest::keyClick(dialog.field(), Qt::Key_Return);
        else
            QTest::mouseClick(dialog.addButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.isVisible(), !c.price.has_value());
        EXPECT_EQ(dialog.price(), c.price);
    }
    SalePriceDialog prefilled(QStringLiteral("Yeni Ürün"), 4.5);
    // A known price is filled in with two decimals, so 4.5 reads 4.50.
    EXPECT_EQ(prefilled.field()->text(), QStringLiteral("4.50"));
}

TEST(SalesScreenDialogs, FoundProductTellsWhatWillBeStored)
{
    struct Case {
        double price;
        const char* priceLine;
    };
    for (const Case c : { Case { 18.9, "Fiyat: 18.90 TL" }, Case { 0, "Fiyat: Fiyat girilmesi gerekecek" } }) {
        FoundProductDialog dialog(QStringLiteral("Süt <b>1 L</b>"), QStringLiteral("önbellek"), c.price);
        // Plain text keeps markup in a product name from being rendered, so the tags in this name
        // appear as they were written.
        EXPECT_EQ(dialog.textLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialog.textLabel()->text(),
            QStringLiteral("Ürün: Süt <b>1 L</b>\nKaynak: önbellek\n") + QString::fromUtf8(c.priceLine)
                + QStringLiteral("\n\nBu ürünü kaydedip sepete eklemek ister misiniz?"));
        dialog.show();
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        // Cancel gives an explicit false, which differs from an optional that holds no answer.
        EXPECT_EQ(dialog.answer(), std::optional<bool>(false));
    }
    FoundProductDialog dialog(QStringLiteral("Süt"), QStringLiteral("yerel"), 5);
    dialog.show();
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.answer(), std::optional<bool>(true));
}

} // namespace
} // namespace tarvo::test
