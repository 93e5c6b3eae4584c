/*
 * Drives the real sales screen with clicks and key presses and checks what its product grid,
 * category chips, search field and cart show afterwards. Tests store categories and products
 * first, then open a shift, make the screen and show it, because the screen loads its products
 * from that stored data. Loading and searching end some time after the event that starts them, so
 * the helpers wait for the screen to settle before anything is compared.
 */
#include "sales_screen_widget_fixture.h"

#include "sales/ui/pos_product_grid.h"

#include <QListView>

namespace tarvo::test {
namespace {

class PosProductGridSearch : public SalesScreenWidgetTest {
protected:
    // Reads the model behind the view, so the names come in grid order and include products
    // scrolled out of sight.
    QStringList gridNames() const
    {
        QStringList names;
        for (const auto& product : screen->grid()->model()->products())
            names.append(product.name);
        return names;
    }
    // Replaces the text of the search field by real key events and returns once the search they
    // started has ended. Comparing the grid right after the last key could still see the earlier
    // result.
    void type(const QString& text)
    {
        QLineEdit* field = screen->searchField();
        field->setFocus();
        // Select all and Backspace remove what an earlier call typed; otherwise the new text would
        // be added to it.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        EXPECT_TRUE(tarvo::test::waitFor([this] { return !screen->state().searchRunning(); }));
        settle();
    }
    // All chips share one object name, so the right one is found by its text. Returns null when no
    // chip has that text, which the tests use to prove that a category has no chip.
    core::KitButton* chip(const QString& name) const
    {
        for (auto* button : screen->findChildren<core::KitButton*>(QStringLiteral("category-chip")))
            if (button->text() == name)
                return button;
        return nullptr;
    }
};

TEST_F(PosProductGridSearch, EmptyStatesSayWhyTheGridIsEmpty)
{
    addCategory(QStringLiteral("İçecek"));
    openShift();
    makeScreen();
    EXPECT_TRUE(screen->grid()->isLoading()); // until the first reload ends
    show();
    // Relies on show() returning after the first reload has ended. Before that the empty grid
    // counts as loading, and the notice about missing products would be too early.
    EXPECT_FALSE(screen->grid()->isLoading());
    EXPECT_EQ(screen->grid()->noticeText(),
        QStringLiteral("Veritabanında ürün bulunamadı.\nLütfen Ürün Yönetimi ekranından ürün ekleyin."));
    // The one category is active but has no products, so there is no chip to offer and the whole
    // strip stays hidden.
    EXPECT_FALSE(visible(QStringLiteral("category-strip")));
    // The first screen goes before the product is stored, so the second one starts with its own
    // load and finds Ayran.
    screen.reset();

    addProduct(QStringLiteral("Ayran"), QStringLiteral("İçecek"), 10);
    makeScreen();
    show();
    EXPECT_EQ(gridNames(), QStringList { QStringLiteral("Ayran") });
    type(QStringLiteral("zzz"));
    EXPECT_EQ(screen->grid()->noticeText(), QStringLiteral("Arama sonucu bulunamadı."));
}

// A search looks past the selected chip but doesn't deselect it, so clearing the text brings back
// the products of that category.
TEST_F(PosProductGridSearch, SearchSpansCategoriesAndClearingReturnsToTheChip)
{
    addCategory(QStringLiteral("İçecek"));
    addCategory(QStringLiteral("Gıda"));
    addCategory(QStringLiteral("Boş"));
    addCategory(QStringLiteral("Kapalı"), false);
    addProduct(QStringLiteral("Ayran"), QStringLiteral("İçecek"), 10, 5, QStringLiteral("8690000000011"));
    addProduct(QStringLiteral("Kola"), QStringLiteral("İçecek"), 20, 5, QStringLiteral("8690000000028"));
    addProduct(QStringLiteral("Peynir"), QStringLiteral("Gıda"), 90, 5, QStringLiteral("8690000000035"));
    // Its category is inactive, so this product must stay out of the results although its name
    // matches "ayr" and "a".
    addProduct(QStringLiteral("Gizli Ayran"), QStringLiteral("Kapalı"), 10, 5);
    openShift();
    makeScreen();
    show();

    // Chips only for active categories that have products.
    EXPECT_NE(chip(QStringLiteral("İçecek")), nullptr);
    EXPECT_NE(chip(QStringLiteral("Gıda")), nullptr);
    EXPECT_EQ(chip(QStringLiteral("Boş")), nullptr);
    EXPECT_EQ(chip(QStringLiteral("Kapalı")), nullptr);
    QTest::mouseClick(chip(QStringLiteral("Gıda")), Qt::LeftButton);
    settle();
    EXPECT_EQ(gridNames(), QStringList { QStringLiteral("Peynir") });
    EXPECT_TRUE(chip(QStringLiteral("Gıda"))->property("selected").toBool());

    struct Case {
        const char* typed;
        QStringList names;
    };
    // Gıda is still the chosen chip during these searches, yet none of the results belongs to it.
    // The cases cover letter case and a match inside the barcode: "0000028" is the end of Kola's
    // 8690000000028. "a" finds Ayran and Kola but not Peynir, which has no such letter.
    for (const Case& c : { Case { "ayr", { QStringLiteral("Ayran") } }, Case { "AYR", { QStringLiteral("Ayran") } },
             Case { "0000028", { QStringLiteral("Kola") } }, Case { "a", { QStringLiteral("Ayran"), QStringLiteral("Kola") } } }) {
        SCOPED_TRACE(c.typed);
        type(QString::fromLatin1(c.typed));
        EXPECT_EQ(gridNames(), c.names);
    }
    EXPECT_TRUE(visible(QStringLiteral("clear-search")));
    QTest::mouseClick(find(QStringLiteral("clear-search")), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->searchField()->text(), QString());
    EXPECT_EQ(gridNames(), QStringList { QStringLiteral("Peynir") });
    EXPECT_FALSE(visible(QStringLiteral("clear-search")));
}

TEST_F(PosProductGridSearch, CardTapAndEnterPutProductsInTheCart)
{
    addCategory(QStringLiteral("İçecek"));
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), QStringLiteral("İçecek"), 10, 5, QStringLiteral("8690000000011"));
    const qint64 kola = addProduct(QStringLiteral("Kola"), QStringLiteral("İçecek"), 20, 5, QStringLiteral("8690000000028"));
    openShift();
    makeScreen();
    show();

    QListView* view = screen->grid()->view();
    // Products are listed as Ayran, Kola, so index 1 is Kola. The rectangle is in viewport
    // coordinates, which is why the click below goes to the viewport and not to the view itself.
    const QRect card = view->visualRect(screen->grid()->model()->index(1));
    ASSERT_TRUE(card.isValid());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, card.center());
    settleWork();
    ASSERT_EQ(screen->state().activeCart().lines.size(), 1);
    EXPECT_EQ(screen->state().activeCart().lines.at(0).productId, kola);

    // Enter in the search field submits the text and clears the search.
    type(QStringLiteral("8690000000011"));
    QTest::keyClick(screen->searchField(), Qt::Key_Return);
    settleWork();
    // The scanned product becomes a second line after the tapped one, so Ayran is expected at
    // index 1.
    ASSERT_EQ(screen->state().activeCart().lines.size(), 2);
    EXPECT_EQ(screen->state().activeCart().lines.at(1).productId, ayran);
    EXPECT_EQ(screen->searchField()->text(), QString());
    EXPECT_EQ(gridNames(), (QStringList { QStringLiteral("Ayran"), QStringLiteral("Kola") }));
}

} // namespace
} // namespace tarvo::test
