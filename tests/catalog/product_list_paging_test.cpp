/*
 * Checks product list paging, quick filters, totals, money text, search and the catalogue edit
 * rule against small tables of inputs and expected results. Most paging tests build a shared
 * product list, pass it with the positions to consider to computeProductListPage, and compare the
 * page it returns. A position is a zero-based index into that list, so a page can be read only
 * against the list it was computed from. The shrinking-list test goes through ProductListState
 * instead, because there the page index has to outlive a change of the list. Search and the edit
 * rule are called directly and share nothing with the paging helpers.
 */
#include "catalog/product_list_paging.h"
#include "catalog/products_screen_state.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace tarvo::catalog;

namespace {

// Positions compared as a vector: Qt 6.4 compares two empty lists through memcmp on a null pointer
// when only one of them holds storage, as a filter's reserved but empty answer does.
std::vector<int> asVector(const QList<int>& positions) { return { positions.cbegin(), positions.cend() }; }

// Builds a list of the given length whose ids start at 1 while positions start at 0, so the
// product at position 0 has id 1. The stock of 50 lies above the critical limit of 10. A count of
// 0 gives an empty list, not a null pointer.
std::shared_ptr<const QList<ProductRecord>> numbered(int count)
{
    auto rows = std::make_shared<QList<ProductRecord>>();
    for (int i = 0; i < count; ++i) {
        ProductRecord p;
        p.id = i + 1;
        p.name = QStringLiteral("Ürün %1").arg(i + 1);
        p.stock = 50;
        rows->append(p);
    }
    return rows;
}

QList<int> everyPosition(const QList<ProductRecord>& products)
{
    // The list gets its full size first because iota only overwrites existing elements; on an
    // empty list it would write nothing.
    QList<int> all(products.size());
    std::iota(all.begin(), all.end(), 0);
    return all;
}

QStringList namesOf(const ProductListPage& page, const QList<ProductRecord>& products)
{
    QStringList names;
    // Walks the whole filtered list, not just the rows of the current page. The products passed in
    // must be those the page was computed from, or the positions would name other rows.
    for (int position : page.filtered)
        names.append(products[position].name);
    return names;
}

TEST(ProductListPagingTest, pagesOfAHundredWithTheStoredIndexPulledBackIntoRange)
{
    struct Case {
        int rows;
        int storedPage;
        int pageIndex, pageCount;
        qsizetype rowCount;
        QString pager;
    };
    // An empty list still counts as one page but has no pager text. Exactly 100 rows fill one
    // page, and the 101st opens a second. Stored indexes outside the range go to the nearest end:
    // with 250 rows, 9 becomes 2 and -1 becomes 0.
    const QList<Case> cases {
        { 0, 0, 0, 1, 0, QString() },
        { 0, 3, 0, 1, 0, QString() },
        { 100, 0, 0, 1, 100, QStringLiteral("1–100 / 100 ürün · Sayfa 1/1") },
        { 100, 1, 0, 1, 100, QStringLiteral("1–100 / 100 ürün · Sayfa 1/1") },
        { 101, 1, 1, 2, 1, QStringLiteral("101–101 / 101 ürün · Sayfa 2/2") },
        { 250, 2, 2, 3, 50, QStringLiteral("201–250 / 250 ürün · Sayfa 3/3") },
        { 250, 9, 2, 3, 50, QStringLiteral("201–250 / 250 ürün · Sayfa 3/3") },
        { 250, -1, 0, 3, 100, QStringLiteral("1–100 / 250 ürün · Sayfa 1/3") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " satır, sayfa " << c.storedPage);
        const auto products = numbered(c.rows);
        const ProductListPage page = computeProductListPage(products, everyPosition(*products), QuickFilter::all, std::nullopt, c.storedPage);
        EXPECT_EQ(page.pageIndex, c.pageIndex);
        EXPECT_EQ(page.pageCount, c.pageCount);
        EXPECT_EQ(page.rowCount, c.rowCount);
        EXPECT_EQ(productListPagerText(page), c.pager);
        // An empty list has no first row to index. Elsewhere nothing is filtered out, so positions
        // equal list indexes and page index 2 must start at position 200.
        if (c.rowCount > 0) {
            EXPECT_EQ(page.filtered[page.firstRow], c.pageIndex * 100);
        }
    }
}

TEST(ProductListPagingTest, aListThatShrinksPastTheStoredPageShowsItsLastPage)
{
    const auto products = numbered(250);
    ProductListState state;
    state.setProducts(products, everyPosition(*products));
    state.setPageIndex(2);
    QList<int> fewer(120);
    std::iota(fewer.begin(), fewer.end(), 0);
    // The products stay the same and only the positions shrink, from 250 to 120. That leaves two
    // pages, so the stored index 2 has to come back as 1.
    state.setProducts(products, fewer);
    EXPECT_EQ(state.page().pageIndex, 1);
    EXPECT_EQ(productListPagerText(state.page()), QStringLiteral("101–120 / 120 ürün · Sayfa 2/2"));
}

TEST(ProductListPagingTest, quickFiltersReadMissingAndTextValuesWithTheListDefaults)
{
    // Each row probes a default or a conversion. The price "abc" counts as no price, while the
    // stock "7" and the price " 2.5 " are read as numbers. A missing menu flag means on the menu,
    // and a null tracking flag means tracked, so stock -2 is out of stock. The untracked row
    // counts as in stock even at -4.
    const QList<QVariantMap> rows {
        { { "id", 1 }, { "name", "fiyatsız metin" }, { "price", "abc" }, { "stock", "7" } },
        { { "id", 2 }, { "name", "fiyatı yok" }, { "stock", 3 }, { "show_in_menu", 0 } },
        { { "id", 3 }, { "name", "stoksuz takipli" }, { "price", 5 }, { "stock", 0 } },
        { { "id", 4 }, { "name", "takipsiz" }, { "price", " 2.5 " }, { "stock", -4 }, { "is_stock_tracked", 0 } },
        { { "id", 5 }, { "name", "eksi stok" }, { "price", 1 }, { "stock", -2 }, { "is_stock_tracked", QVariant() } },
        { { "id", 6 }, { "name", "okunmaz stok" }, { "price", 0 }, { "stock", "çok" } },
    };
    auto products = std::make_shared<QList<ProductRecord>>();
    for (const QVariantMap& row : rows)
        products->append(ProductRecord::fromMap(row));
    const QList<std::pair<QuickFilter, QStringList>> expected {
        { QuickFilter::all, { "fiyatsız metin", "fiyatı yok", "stoksuz takipli", "takipsiz", "eksi stok", "okunmaz stok" } },
        { QuickFilter::noPrice, { "fiyatsız metin", "fiyatı yok", "okunmaz stok" } },
        { QuickFilter::withPrice, { "stoksuz takipli", "takipsiz", "eksi stok" } },
        { QuickFilter::inStock, { "fiyatsız metin", "fiyatı yok", "takipsiz" } },
        { QuickFilter::outOfStock, { "stoksuz takipli", "eksi stok", "okunmaz stok" } },
        { QuickFilter::onMenu, { "fiyatsız metin", "stoksuz takipli", "takipsiz", "eksi stok", "okunmaz stok" } },
    };
    for (const auto& [filter, names] : expected) {
        SCOPED_TRACE(quickFilterLabel(filter).toStdString());
        const ProductListPage page = computeProductListPage(products, everyPosition(*products), filter, std::nullopt, 0);
        EXPECT_EQ(namesOf(page, *products), names);
    }
}

TEST(ProductListPagingTest, totalsCountOnlyTrackedStockOfTheFilteredListAndTheCriticalCountIgnoresFilters)
{
    auto products = std::make_shared<QList<ProductRecord>>();
    // The id is taken from the size before the append, so ids run from 1 in the order of the calls
    // below.
    auto add = [&](const char* name, qint64 stock, double buy, double price, bool tracked, const QString& category) {
        ProductRecord p;
        p.id = products->size() + 1;
        p.name = QString::fromUtf8(name);
        p.stock = stock;
        p.buyPrice = buy;
        p.price = price;
        p.stockTracked = tracked;
        p.category = category;
        products->append(p);
    };
    add("beşli", 5, 2, 3.5, true, QStringLiteral("Temel Gıda"));
    add("takipsiz", 100, 9, 9, false, QStringLiteral("Temel Gıda"));
    add("sıfır", 0, 9, 9, true, QString());
    add("eksi", -3, 9, 9, true, QStringLiteral("İçecekler"));
    add("bol", 40, 1, 2, true, QString());

    const QList<int> all = everyPosition(*products);
    const ProductListPage page = computeProductListPage(products, all, QuickFilter::all, std::nullopt, 0);
    // All five rows are listed, but only tracked, positive stock adds money. Cost is 5×2 + 40×1 =
    // 50 and sales are 5×3.5 + 40×2 = 97.50. The untracked 100 pieces add nothing, and the stock
    // of -3 does not subtract.
    EXPECT_EQ(page.totals.listed, 5);
    EXPECT_EQ(productListMoney(page.totals.totalCost), QStringLiteral("50 ₺"));
    EXPECT_EQ(productListMoney(page.totals.totalSales), QStringLiteral("97.50 ₺"));
    EXPECT_EQ(page.criticalCount, 3); // beşli, sıfır, eksi: at or below 10
    // The comparison includes order: "Diğer", the entry for products without a category, comes
    // first although the first such product is third in the list.
    EXPECT_EQ(page.categories, (QStringList { "Diğer", "Temel Gıda", "İçecekler" }));

    // Quick filter and category apply together. The untracked product stays listed but adds no
    // money, leaving 5×2 = 10 and 5×3.5 = 17.50, while the critical count is still 3.
    const ProductListPage grocery = computeProductListPage(products, all, QuickFilter::withPrice, QStringLiteral("Temel Gıda"), 0);
    EXPECT_EQ(namesOf(grocery, *products), (QStringList { "beşli", "takipsiz" }));
    EXPECT_EQ(productListMoney(grocery.totals.totalCost), QStringLiteral("10 ₺"));
    EXPECT_EQ(productListMoney(grocery.totals.totalSales), QStringLiteral("17.50 ₺"));
    EXPECT_EQ(grocery.criticalCount, 3);

    // kNoCategoryEntry selects the products whose category is empty. A category that no product
    // has gives an empty list rather than falling back to all products.
    const ProductListPage other = computeProductListPage(products, all, QuickFilter::all, kNoCategoryEntry, 0);
    EXPECT_EQ(namesOf(other, *products), (QStringList { "sıfır", "bol" }));
    const ProductListPage unknown = computeProductListPage(products, all, QuickFilter::all, QStringLiteral("Yok"), 0);
    EXPECT_TRUE(unknown.filtered.isEmpty());
    EXPECT_EQ(productListPagerText(unknown), QString());

    // The host's search narrows what the critical count and the offered categories see.
    const ProductListPage searched = computeProductListPage(products, { 0, 4 }, QuickFilter::all, std::nullopt, 0);
    // Positions 0 and 4 hold stocks 5 and 40, so only the first is critical. "İçecekler" is not
    // offered because its one product is outside the search.
    EXPECT_EQ(searched.criticalCount, 1);
    EXPECT_EQ(searched.categories, (QStringList { "Diğer", "Temel Gıda" }));
}

TEST(ProductListPagingTest, moneyDropsTheDecimalsOfWholeAmountsOnly)
{
    // Whether the decimals are dropped is decided after rounding to two places: 9.999 becomes
    // 10.00 and prints as "10 ₺". -0.001 rounds to zero and must not keep its minus sign. The tie
    // 0.125 goes away from zero, to 0.13.
    const QList<std::pair<double, QString>> cases { { 12, "12 ₺" }, { 12.5, "12.50 ₺" }, { 0, "0 ₺" }, { -0.001, "0 ₺" },
        { 9.999, "10 ₺" }, { 0.125, "0.13 ₺" }, { -4.5, "-4.50 ₺" } };
    for (const auto& [amount, text] : cases)
        EXPECT_EQ(productListMoney(amount), text) << amount;
}

TEST(ProductSearchTest, turkishCaseAndEveryFieldButNeverAcrossFields)
{
    QList<ProductRecord> products;
    auto add = [&](const char* name, const char* barcode, const char* category) {
        ProductRecord p;
        p.id = products.size() + 1;
        p.name = QString::fromUtf8(name);
        p.barcode = barcode ? QString::fromUtf8(barcode) : QString();
        p.category = category ? QString::fromUtf8(category) : QString();
        products.append(p);
    };
    add("Soğuk içecek", "8690001", "İçecekler");
    add("IŞIK Ampul", "8690002", nullptr);
    add("Çay", "4012345", "Temel Gıda");
    add("Kalem", nullptr, nullptr);
    const ProductSearchIndex index(products);
    const QList<std::pair<QString, QList<int>>> cases {
        { "İÇ", { 0 } },
        { "  ", { 0, 1, 2, 3 } },
        { "ışık", { 1 } },
        { "IŞIK", { 1 } },
        { "isik", {} },
        { "8690", { 0, 1 } },
        { "temel gıda", { 2 } },
        { "çay4012", {} },
        { "ÇAY", { 2 } },
        { QString(QChar(0x1F)), {} },
    };
    for (const auto& [typed, positions] : cases)
        EXPECT_EQ(asVector(index.filter(productSearchQuery(typed))), asVector(positions)) << typed.toStdString();
}

TEST(CatalogEditRuleTest, modeAndBranchDecideWhetherTheCatalogueMayBeChanged)
{
    struct Case {
        const char* mode;
        qint64 active;
        std::optional<qint64> main;
        bool editable;
    };
    // The mode is compared without regard to case or surrounding spaces. A central branch may not
    // edit, even when the active and main ids are equal. Headquarters may edit when the active id
    // equals the main id or is 0; with active 3 and no main id set it may not. Other modes,
    // including an empty one, may edit even though 3 differs from 1.
    const QList<Case> cases {
        { "local", 3, 1, true },
        { "", 3, 1, true },
        { "merkez", 3, 1, true },
        { "central_branch", 0, std::nullopt, false },
        { " CENTRAL_BRANCH ", 1, 1, false },
        { "central_hq", 1, 1, true },
        { "central_hq", 3, 1, false },
        { "central_hq", 0, 1, true },
        { "central_hq", 3, std::nullopt, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(canEditCatalog(QString::fromUtf8(c.mode), c.active, c.main), c.editable) << c.mode << " " << c.active;
}

} // namespace
