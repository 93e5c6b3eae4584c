/*
 * Checks which products the phone list shows and what can be done from it. The first test runs the
 * filter on plain records without a database; the others open the products screen on a seeded one.
 * Rights, catalogue mode and broken tables are set up before openList(), which returns once
 * loading has ended and the database queue is drained, so a test can read the rows at once.
 * Changes made after that reach the page later and are waited for.
 */
#include "phone_catalog_fixture.h"

#include "catalog/phone_product_list.h"
#include "catalog/ui/mobile_products_screen.h"
#include "catalog/ui/product_form_screen.h"
#include "core/money_text.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"

#include <QListView>

using namespace tarvo;
using catalog::ui::MobileProductsScreen;
using catalog::ui::ProductFormScreen;

namespace {

// Fills just the three fields that the filter test varies; the others keep their defaults.
catalog::ProductRecord product(const QString& name, const QString& barcode, const QString& category)
{
    catalog::ProductRecord p;
    p.name = name;
    p.barcode = barcode;
    p.category = category;
    return p;
}

TEST(PhoneProductList, theSearchComparesTurkishLowerCaseAndOnlyActiveCategoriesShow)
{
    // The positions in this list are the expected results below. Row 2 has no category, row 3 sits
    // in a category that neither set contains, and row 4 carries a category text that is not
    // itself in the sets.
    const catalog::PhoneProductList list({ product(QStringLiteral("Çay 500 g"), QStringLiteral("8690001"), QStringLiteral("Temel Gıda")),
        product(QStringLiteral("Soğuk İçecek"), QStringLiteral("2000001"), QStringLiteral("İçecekler")),
        product(QStringLiteral("Kalem"), QString(), QString()),
        product(QStringLiteral("Eski Çay"), QStringLiteral("8690002"), QStringLiteral("Kapalı Reyon")),
        product(QStringLiteral("Kola"), QStringLiteral("123"), QStringLiteral("maden suyu")) });
    EXPECT_EQ(list.categoryAt(2), catalog::kFallbackCategoryName) << "an empty category text";
    const QSet<QString> active { QStringLiteral("Temel Gıda"), QStringLiteral("İçecekler"), catalog::kFallbackCategoryName };
    // Same as above without the fallback name, which hides products that have no category text of
    // their own.
    const QSet<QString> withoutFallback { QStringLiteral("Temel Gıda"), QStringLiteral("İçecekler") };
    // Each case gives the typed text, the active categories and the rows left, in list order.
    // Blank text filters by category alone, so row 3 is missing even then. "869" matches the
    // barcodes of rows 0 and 3, but only row 0 is in an active category. "kalem" finds nothing
    // because row 2 falls under the fallback name, which that set lacks.
    const struct {
        QString typed;
        QSet<QString> active;
        QList<int> shown;
    } cases[] = {
        { QString(), active, { 0, 1, 2, 4 } },
        { QStringLiteral("   "), active, { 0, 1, 2, 4 } },
        { QStringLiteral("ÇAY"), active, { 0 } }, // the closed category's Çay stays hidden
        { QStringLiteral("İÇ"), active, { 1 } },
        { QStringLiteral("869"), active, { 0 } },
        { QStringLiteral("kalem"), withoutFallback, {} },
        { QStringLiteral("ko"), active, { 4 } }, // "maden suyu" stands for İçecekler
        { QStringLiteral("yok"), active, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.filter(c.typed, c.active), c.shown) << c.typed.toStdString();
}

class PhoneProductsListTest : public test::PhoneCatalogTest {
protected:
    void SetUp() override
    {
        PhoneCatalogTest::SetUp();
        seedDefaultCategories();
    }
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a pointer. A failed load also ends the loading state, so this works
    // for the error test too.
    MobileProductsScreen* openList()
    {
        auto* page = showPage(new MobileProductsScreen(phoneServices(), user));
        EXPECT_TRUE(test::waitFor([&] { return !page->isLoading() && page->scaffold()->isVisible(); }));
        test::drainDatabase(*db);
        return page;
    }
    // Goes through the page's own filter, so the names reflect the current search text and the
    // active categories, in the order shown.
    static QStringList shownNames(MobileProductsScreen* page)
    {
        QStringList names;
        for (const catalog::ProductRecord& p : page->filterMobileProducts())
            names.append(p.name);
        return names;
    }
    static QVariant roleOf(MobileProductsScreen* page, int row, int role) { return page->model()->index(row).data(role); }
};

TEST_F(PhoneProductsListTest, cardsShowCategoryStockPriceAndTheCriticalMark)
{
    // The stocks lie on both sides of the critical limit: 10 is marked, 11 is not.
    addTracked(QStringLiteral("Çay"), 10, QStringLiteral("8690001"), QStringLiteral("Temel Gıda"));
    addTracked(QStringLiteral("Su"), 11, QString(), QStringLiteral("İçecekler"));
    MobileProductsScreen* page = openList();
    EXPECT_EQ(page->scaffold()->titleLabel()->text(), QStringLiteral("Ürünler"));
    ASSERT_EQ(page->model()->rowCount(), 2);
    EXPECT_EQ(roleOf(page, 0, Qt::DisplayRole).toString(), QStringLiteral("Çay"));
    EXPECT_EQ(roleOf(page, 0, catalog::ui::MobileProductsModel::CategoryRole).toString(), QStringLiteral("Temel Gıda"));
    EXPECT_TRUE(roleOf(page, 0, catalog::ui::MobileProductsModel::CriticalRole).toBool());
    EXPECT_FALSE(roleOf(page, 1, catalog::ui::MobileProductsModel::CriticalRole).toBool());
    // No price is passed above, so the 10 is the one addTracked gives. Using the same formatter
    // keeps the test free of the exact currency text.
    EXPECT_EQ(roleOf(page, 1, catalog::ui::MobileProductsModel::PriceRole).toString(), core::formatLira(10));

    // Switching a category off hides its products at once.
    ASSERT_TRUE(test::await(categories.setCategoryActive(categories.findCategoryByName(QStringLiteral("İçecekler"))->id.value(), false)));
    // Nothing reloads the page here; it has to follow the change in the categories service by
    // itself.
    ASSERT_TRUE(test::waitFor([&] { return shownNames(page) == QStringList { QStringLiteral("Çay") }; }));
}

TEST_F(PhoneProductsListTest, theEmptyStateSaysWhetherASearchFoundNothing)
{
    MobileProductsScreen* page = openList();
    ASSERT_NE(page->emptyView(), nullptr);
    EXPECT_EQ(page->emptyView()->messageLabel()->text(), QStringLiteral("Ürün bulunamadı."));
    ASSERT_NE(page->emptyView()->actionButton(), nullptr);
    EXPECT_EQ(page->emptyView()->actionButton()->text(), QStringLiteral("Ürün Ekle"));
    // Spaces filter nothing out, yet they already count as a search for the choice of message.
    page->setSearchText(QStringLiteral("  "));
    EXPECT_EQ(page->emptyView()->messageLabel()->text(), QStringLiteral("Arama sonucu bulunamadı."));
}

TEST_F(PhoneProductsListTest, aFailedLoadShowsTheBannerAndItsRetryReloads)
{
    // With the table renamed, the first load fails in the database itself. This must happen before
    // the page opens.
    exec(QStringLiteral("ALTER TABLE products RENAME TO products_away"));
    MobileProductsScreen* page = openList();
    ASSERT_NE(page->errorBanner(), nullptr);
    EXPECT_EQ(page->errorBanner()->messageLabel()->text(), QStringLiteral("Ürünler yüklenemedi. Tekrar deneyin."));
    exec(QStringLiteral("ALTER TABLE products_away RENAME TO products"));
    // The product is added only after the failed load, so seeing it proves that the retry read the
    // table again. The table needs its old name back before this insert.
    addTracked(QStringLiteral("Çay"), 3, QString(), QStringLiteral("Temel Gıda"));
    page->errorBanner()->retryButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return page->errorBanner() == nullptr && shownNames(page).size() == 1; }));
}

TEST_F(PhoneProductsListTest, rightsAndTheCentralCatalogueDecidePlusAndTap)
{
    const qint64 id = addTracked(QStringLiteral("Çay"), 3, QString(), QStringLiteral("Temel Gıda"));
    // The plus needs the right to add and a catalogue that is not "central_branch"; the tap needs
    // the right to edit and works in both modes. The second case has both rights and still loses
    // the plus.
    const struct {
        QStringList rights;
        QString mode;
        bool plus;
        bool tapOpens;
    } cases[] = {
        { { QStringLiteral("urun_ekleyebilir"), QStringLiteral("urun_duzenleyebilir") }, QStringLiteral("local"), true, true },
        { { QStringLiteral("urun_ekleyebilir"), QStringLiteral("urun_duzenleyebilir") }, QStringLiteral("central_branch"), false, true },
        { { QStringLiteral("urun_ekleyebilir") }, QStringLiteral("local"), true, false },
        { {}, QStringLiteral("local"), false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.rights.join(',') + ' ' + c.mode).toStdString());
        // Rights and mode are set before the page is built, and each pass builds a new page, so no
        // case depends on a page noticing a later change.
        signInWith(c.rights);
        catalogMode = c.mode;
        MobileProductsScreen* page = openList();
        // A missing action and a hidden one both count as no plus; the null check has to come
        // first.
        EXPECT_EQ(page->addAction() != nullptr && page->addAction()->isVisibleTo(page), c.plus);
        EXPECT_EQ(page->canAddMobileProduct(), c.plus);
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the list view around it.
        const QRect first = page->listView()->visualRect(page->model()->index(0));
        QTest::mouseClick(page->listView()->viewport(), Qt::LeftButton, {}, first.center());
        // An expected form is waited for. If none should open, the pending events are run and the
        // top page is looked at once, which avoids sitting out a full wait.
        ProductFormScreen* form = c.tapOpens ? waitForTopPage<ProductFormScreen>() : (test::drainEvents(), topPage<ProductFormScreen>());
        EXPECT_EQ(form != nullptr, c.tapOpens);
        if (form) {
            EXPECT_EQ(form->form().productId, id);
            form->scaffold()->backButton()->click();
            // Going back must show the very same list page, not a new one, and it ends the pass
            // with the form out of the way.
            ASSERT_TRUE(test::waitFor([&] { return topPage<MobileProductsScreen>() == page; }));
        }
    }
}

TEST_F(PhoneProductsListTest, aSavedNewProductShowsWhenTheFormCloses)
{
    MobileProductsScreen* page = openList();
    page->addAction()->click();
    ProductFormScreen* form = waitForTopPage<ProductFormScreen>();
    ASSERT_NE(form, nullptr);
    // The form loads before it can be filled in, so typing waits until that is over.
    ASSERT_TRUE(test::waitFor([&] { return !form->isLoading(); }));
    EXPECT_EQ(form->scaffold()->titleLabel()->text(), QStringLiteral("Ürün Ekle"));
    form->nameField()->setText(QStringLiteral("Simit"));
    // Prices are typed with a decimal comma.
    form->priceField()->setText(QStringLiteral("7,5"));
    form->saveButton()->click();
    // The same list page must be back on top and already hold the new product, without being
    // opened again.
    ASSERT_TRUE(test::waitFor([&] { return topPage<MobileProductsScreen>() == page && shownNames(page) == QStringList { "Simit" }; }));
    EXPECT_EQ(pushes, 1);
}

} // namespace
