#pragma once

#include "catalog/product_record.h"

#include <QList>
#include <memory>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarvo::catalog {

// The quick filters of the product list, in the order of their chips.
enum class QuickFilter { all, noPrice, withPrice, inStock, outOfStock, onMenu };

const QList<QuickFilter>& quickFilters();
QString quickFilterLabel(QuickFilter filter);
bool matchesQuickFilter(const ProductRecord& product, QuickFilter filter);

constexpr int kProductPageSize = 100;
// The category entry of products without one, and the entry that stands for every category.
inline const QString kNoCategoryEntry = QStringLiteral("Diğer");
inline const QString kAllCategoriesEntry = QStringLiteral("TÜMÜ");

QString listCategoryOf(const ProductRecord& product); // its category, "Diğer" when it has none
// Tracked, and the stock not above the critical level.
bool isLowStock(const ProductRecord& product);

struct ProductListTotals {
    qsizetype listed = 0;
    double totalCost = 0; // buy price × stock of tracked products with stock of at least 1
    double totalSales = 0; // sale price × the same stock
};

// One redraw of the product list: the host's products narrowed by category and quick filter, the
// page of them in use and the figures over the whole filtered list.
struct ProductListPage {
    QList<int> filtered; // positions in the host's product list
    ProductListTotals totals;
    qsizetype criticalCount = 0; // low products among the host's products, before category and filter
    int pageIndex = 0; // the stored index pulled back into range
    int pageCount = 1;
    qsizetype firstRow = 0; // position in filtered of the page's first row
    qsizetype rowCount = 0; // rows on the page
    QStringList categories; // the distinct list categories of the host's products, sorted
};

// The product list's figures, recomputed only as far as a change needs: new products rebuild the
// category of every product once, a search recomputes the critical count and the offered
// categories, a filter or category the filtered list and its totals, a page step only the page.
class ProductListState {
public:
    // products: every product the host holds; shown: the positions its search kept, in order.
    void setProducts(std::shared_ptr<const QList<ProductRecord>> products, QList<int> shown);
    void setQuickFilter(QuickFilter filter);
    void setCategory(std::optional<QString> category);
    // The stored page index; the page in use is it pulled back into the filtered list's range.
    void setPageIndex(int pageIndex);

    const ProductListPage& page() const { return m_page; }
    int storedPageIndex() const { return m_storedPage; }
    const QList<ProductRecord>& products() const;
    QuickFilter quickFilter() const { return m_filter; }
    const std::optional<QString>& category() const { return m_category; }

private:
    void recomputeShown();
    void recomputeFiltered();
    void recomputePage();

    std::shared_ptr<const QList<ProductRecord>> m_products;
    QList<int> m_shown;
    // What every pass needs of a product, read once per load and kept compact.
    struct Facts {
        int category = 0; // position in m_categoryNames
        bool low = false;
        bool counted = false; // tracked with a stock of at least 1
        bool quick[6] = {}; // matches each quick filter, in their order
        double cost = 0; // buy price × stock when counted
        double sales = 0;
    };
    QStringList m_categoryNames; // every list category of the products, sorted
    std::vector<Facts> m_facts;
    QuickFilter m_filter = QuickFilter::all;
    std::optional<QString> m_category;
    int m_categoryId = -1; // -1: every category; -2: a category no product has
    int m_storedPage = 0;
    ProductListPage m_page;
};

// The same in one call, for a single redraw.
ProductListPage computeProductListPage(const std::shared_ptr<const QList<ProductRecord>>& products, const QList<int>& shown,
    QuickFilter filter, const std::optional<QString>& category, int storedPageIndex);

// "201–250 / 250 ürün · Sayfa 3/3"; empty for an empty list.
QString productListPagerText(const ProductListPage& page);

// "12 ₺" for a whole amount, else two decimals: "12.50 ₺".
QString productListMoney(double amount);

} // namespace tarvo::catalog
