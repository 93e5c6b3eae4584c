#include "sales_screen_state_fixture.h"

#include "support/sqlite_file.h"

#include <QSemaphore>

using tarvo::core::BusinessOperationMode;
using tarvo::test::SalesStateTest;
using tarvo::test::await;

namespace {

class CatalogReload : public SalesStateTest {
protected:
    void SetUp() override
    {
        addCategory(QStringLiteral("İçecek"));
        addCategory(QStringLiteral("Boş"));
        addCategory(QStringLiteral("Atıştırmalık"));
        addCategory(QStringLiteral("Eski"), false);
        ayran = addProduct(QStringLiteral("Ayran"), QStringLiteral("İçecek"), 10, 50, QStringLiteral("8690000000011"));
        cips = addProduct(QStringLiteral("Cips"), QStringLiteral("Atıştırmalık"), 20, 50, QStringLiteral("8690000000028"));
        lahmacun = addProduct(QStringLiteral("Lahmacun"), QStringLiteral("İçecek"), 50, 50, {},
            { { QStringLiteral("product_type"), QStringLiteral("restaurant") } });
        hidden = addProduct(QStringLiteral("Gizli"), QStringLiteral("Eski"), 5, 50, QStringLiteral("8690000000035"));
    }

    double priceOf(qint64 id) const
    {
        const auto* product = state->findPosProductById(id);
        return product ? product->price : -999;
    }
    QStringList productNames() const
    {
        QStringList names;
        for (const auto& product : state->products())
            names.append(product.name);
        return names;
    }

    qint64 ayran = 0;
    qint64 cips = 0;
    qint64 lahmacun = 0;
    qint64 hidden = 0;
};

struct BranchCase {
    const char* label;
    std::optional<qint64> branch;
    bool failRead;
    double ayranPrice;
    double cipsPrice;
    int logLines;
};

class BranchPrices : public CatalogReload, public ::testing::WithParamInterface<BranchCase> { };

} // namespace

// Branch 3 sets Ayran to 0 (a real price) and Cips to -1 (not set for the branch).
TEST_P(BranchPrices, BranchPriceReplacesOnlyWhenZeroOrMore)
{
    const BranchCase c = GetParam();
    for (const auto& [product, price] : { std::pair { ayran, 0.0 }, std::pair { cips, -1.0 } })
        exec(QStringLiteral("INSERT INTO branch_product_prices (product_id, branch_id, price, updated_at) VALUES (?, 3, ?, 'x')"),
            { product, price });
    if (c.failRead)
        exec(QStringLiteral("ALTER TABLE branch_product_prices RENAME TO branch_prices_gone"));
    branch = c.branch;

    start();
    tarvo::test::LogCapture log;
    reload();
    EXPECT_DOUBLE_EQ(priceOf(ayran), c.ayranPrice);
    EXPECT_DOUBLE_EQ(priceOf(cips), c.cipsPrice);
    EXPECT_EQ(log.count(QStringLiteral("Şube fiyatları uygulanırken hata: ")), c.logLines)
        << log.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(state->catalogueLoading());
}

INSTANTIATE_TEST_SUITE_P(Reload, BranchPrices,
    ::testing::Values(BranchCase { "no_branch", std::nullopt, false, 10, 20, 0 },
        BranchCase { "branch_below_one", 0, false, 10, 20, 0 },
        BranchCase { "branch_with_prices", 3, false, 0, 20, 0 },
        BranchCase { "branch_without_rows", 4, false, 10, 20, 0 },
        BranchCase { "failing_read", 3, true, 10, 20, 1 }),
    [](const auto& info) { return std::string(info.param.label); });

struct ModeCase {
    const char* label;
    BusinessOperationMode mode;
    QStringList products;
    QStringList chips;
};

class ModeFilter : public CatalogReload, public ::testing::WithParamInterface<ModeCase> { };

// Only active categories that hold a shown product get a chip, in category order; products of an
// inactive category or of a type the mode does not sell are neither in the grid nor in the maps.
TEST_P(ModeFilter, GridHoldsSellableProductsOfActiveCategories)
{
    const ModeCase c = GetParam();
    profile.mode = c.mode;
    start();
    EXPECT_EQ(productNames(), c.products);
    EXPECT_EQ(state->categoryNames(), c.chips);
    EXPECT_EQ(state->selectedCategory(), c.chips.value(0));
    EXPECT_FALSE(state->findPosProductByBarcode(QStringLiteral("8690000000035")));
    EXPECT_FALSE(state->findPosProductById(hidden));
    EXPECT_EQ(state->findPosProductById(lahmacun) != nullptr, c.products.contains(QStringLiteral("Lahmacun")));
}

INSTANTIATE_TEST_SUITE_P(Reload, ModeFilter,
    ::testing::Values(ModeCase { "retail", BusinessOperationMode::retail, { "Ayran", "Cips" }, { "İçecek", "Atıştırmalık" } },
        ModeCase { "mixed", BusinessOperationMode::mixed, { "Ayran", "Cips", "Lahmacun" }, { "İçecek", "Atıştırmalık" } },
        ModeCase { "restaurant", BusinessOperationMode::restaurant, { "Lahmacun" }, { "İçecek" } }),
    [](const auto& info) { return std::string(info.param.label); });

// A category that loses its products takes its chip and the selection with it, and the lines of the
// vanished products leave every cart (with a selection that pointed at them).
TEST_F(CatalogReload, VanishedProductsLeaveAllCartsAndSelectionFallsBack)
{
    start();
    state->selectCategory(QStringLiteral("Atıştırmalık"));
    for (int cartIndex : { 0, 5 }) {
        state->switchToCart(cartIndex);
        ASSERT_TRUE(state->addProductToCart(*state->findPosProductById(cips), {}));
        ASSERT_TRUE(state->addProductToCart(*state->findPosProductById(ayran), {}));
        state->selectLine(cart().lines.first().key);
    }

    const auto category = categories.findCategoryByName(QStringLiteral("Atıştırmalık"));
    ASSERT_TRUE(category);
    ASSERT_TRUE(await(categories.setCategoryActive(*category->id, false)));
    reload();

    EXPECT_EQ(state->categoryNames(), QStringList { QStringLiteral("İçecek") });
    EXPECT_EQ(state->selectedCategory(), QStringLiteral("İçecek"));
    for (int cartIndex : { 0, 5 }) {
        const auto& held = state->cart(cartIndex);
        ASSERT_EQ(held.lines.size(), 1) << cartIndex;
        EXPECT_EQ(held.lines.first().productId, ayran);
        EXPECT_FALSE(held.selectedLineKey);
    }

    ASSERT_TRUE(await(categories.setAllCategoriesActive(false)));
    reload();
    EXPECT_TRUE(state->categoryNames().isEmpty());
    EXPECT_FALSE(state->selectedCategory());
    EXPECT_TRUE(state->cart(0).lines.isEmpty());
    EXPECT_EQ(state->gridEmptyText(), QStringLiteral("Veritabanında ürün bulunamadı.\nLütfen Ürün Yönetimi ekranından ürün ekleyin."));
}

// A reload that was running when the screen went changes nothing, not even the carts; the scanner
// slot taken by a later screen stays with it.
TEST_F(CatalogReload, WorkFinishingAfterCloseChangesNothing)
{
    start();
    ASSERT_TRUE(state->addProductToCart(*state->findPosProductById(cips), {}));
    exec(QStringLiteral("DELETE FROM products WHERE id = ?"), { cips });

    // Both database workers are held until the screen has ended, so the reloads cannot finish before:
    // a free worker may answer them before the calls even return here.
    auto gate = std::make_shared<QSemaphore>();
    db->run([gate](tarvo::data::Sql&) { gate->acquire(); });
    db->read([gate](tarvo::data::Sql&) { gate->acquire(); });
    auto reloading = state->reloadSalesCatalog();
    auto customers = state->reloadPosCustomers();
    const int otherScreen = 0;
    scanner.setListener([](const QString&) { return true; }, &otherScreen);
    state->endSalesScreen();
    gate->release(2);
    await(std::move(reloading));
    await(std::move(customers));

    ASSERT_EQ(cart().lines.size(), 1);
    EXPECT_EQ(cart().lines.first().productId, cips);
    EXPECT_TRUE(state->findPosProductById(cips));
    EXPECT_EQ(scanner.listenerOwner(), &otherScreen);
}

TEST_F(CatalogReload, EndGivesBackOnlyItsOwnScannerSlot)
{
    start();
    EXPECT_EQ(scanner.listenerOwner(), state.get());
    state->endSalesScreen();
    EXPECT_EQ(scanner.listenerOwner(), nullptr);
}

// A failing variant read counts as no variants: the grid stops loading and products still sell.
TEST_F(CatalogReload, FailingVariantReadLeavesNoVariantsAndClearsLoading)
{
    addVariant(ayran, QStringLiteral("Büyük"), 5, QStringLiteral("8690000000400"));
    exec(QStringLiteral("ALTER TABLE product_variants RENAME TO variants_gone"));
    start();
    EXPECT_FALSE(state->catalogueLoading());
    EXPECT_TRUE(state->variantIndexes().byId.isEmpty());
    EXPECT_EQ(productNames(), QStringList({ QStringLiteral("Ayran"), QStringLiteral("Cips") }));
}

// Search looks through every category by name or barcode; without it the selected chip decides.
TEST_F(CatalogReload, GridFilterAndEmptyTexts)
{
    start();
    const auto names = [this] {
        QStringList list;
        for (const auto& product : state->visibleProducts())
            list.append(product.name);
        return list;
    };
    // A search of three letters or more is answered by the database.
    const auto search = [this](const QString& text) {
        state->setSearchText(text);
        EXPECT_TRUE(QTest::qWaitFor([this] { return !state->searchRunning(); }, tarvo::test::kWaitLimitMs));
    };
    EXPECT_EQ(names(), QStringList { QStringLiteral("Ayran") });
    search(QStringLiteral(" 0000028 "));
    EXPECT_EQ(names(), QStringList { QStringLiteral("Cips") });
    search(QStringLiteral("CIP"));
    EXPECT_EQ(names(), QStringList { QStringLiteral("Cips") });
    search(QStringLiteral("zzz"));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(state->gridEmptyText(), QStringLiteral("Arama sonucu bulunamadı."));
    search(QStringLiteral("8690000000"));
    EXPECT_EQ(names(), QStringList({ QStringLiteral("Ayran"), QStringLiteral("Cips") }));
    state->clearProductSearch();
    state->selectCategory(std::nullopt);
    EXPECT_EQ(state->gridEmptyText(), QStringLiteral("Bu kategoride ürün bulunamadı."));
}
