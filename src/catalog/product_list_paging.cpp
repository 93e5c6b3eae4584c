/*
 * Works out what the product list shows: which rows pass, their totals, the offered categories and
 * the page in use. Loading products condenses each one into a Facts entry, and later passes read
 * those instead of the records. The passes form a chain in which recomputeShown ends in
 * recomputeFiltered and that ends in recomputePage, so a setter enters at the step its change
 * affects and all later figures follow. The free functions supply the filter rules and the texts.
 */
#include "catalog/product_list_paging.h"

#include "catalog/stock_quantity.h"

#include <QHash>

#include <numeric>
#include <vector>

#include <algorithm>

namespace tarvo::catalog {

// The position in this list is also the index into Facts::quick, which has room for six, so a new
// filter needs a larger array as well as an entry here.
const QList<QuickFilter>& quickFilters()
{
    static const QList<QuickFilter> all { QuickFilter::all, QuickFilter::noPrice, QuickFilter::withPrice,
        QuickFilter::inStock, QuickFilter::outOfStock, QuickFilter::onMenu };
    return all;
}

QString quickFilterLabel(QuickFilter filter)
{
    switch (filter) {
    case QuickFilter::all: return QStringLiteral("Tüm Ürünler");
    case QuickFilter::noPrice: return QStringLiteral("Fiyatsızlar");
    case QuickFilter::withPrice: return QStringLiteral("Fiyatı Olanlar");
    case QuickFilter::inStock: return QStringLiteral("Stoktakiler");
    case QuickFilter::outOfStock: return QStringLiteral("Stokta Olmayanlar");
    case QuickFilter::onMenu: return QStringLiteral("Satış Sayfasındakiler");
    }
    return {};
}

// The price filters split all products in two, with zero and negative prices under noPrice. The
// stock filters do the same: an untracked product counts as in stock whatever its stock figure
// says.
bool matchesQuickFilter(const ProductRecord& p, QuickFilter filter)
{
    switch (filter) {
    case QuickFilter::all: return true;
    case QuickFilter::noPrice: return !(p.price > 0);
    case QuickFilter::withPrice: return p.price > 0;
    case QuickFilter::inStock: return !p.stockTracked || hasStockLeft(p.stock);
    case QuickFilter::outOfStock: return p.stockTracked && !hasStockLeft(p.stock);
    case QuickFilter::onMenu: return p.showInMenu;
    }
    return true;
}

QString listCategoryOf(const ProductRecord& product)
{
    return product.category.isEmpty() ? kNoCategoryEntry : product.category;
}

// A stock equal to the critical level is already low: 10 left with a level of 10 counts, 11 does
// not.
bool isLowStock(const ProductRecord& product) { return product.stockTracked && product.stock <= product.criticalStock; }

const QList<ProductRecord>& ProductListState::products() const
{
    static const QList<ProductRecord> none;
    return m_products ? *m_products : none;
}

// Facts are rebuilt only when the pointer differs, so changed products must arrive in a new list.
// The positions in shown index that list unchecked and must lie within it.
void ProductListState::setProducts(std::shared_ptr<const QList<ProductRecord>> products, QList<int> shown)
{
    if (products != m_products) {
        m_products = std::move(products);
        QHash<QString, int> ids;
        QStringList names;
        m_facts.clear();
        // The parameter hides the method of the same name and has just been moved from, hence the
        // explicit this.
        m_facts.reserve(size_t(this->products().size()));
        const QList<QuickFilter>& filters = quickFilters();
        for (const ProductRecord& p : this->products()) {
            const QString& name = p.category.isEmpty() ? kNoCategoryEntry : p.category;
            auto found = ids.constFind(name);
            if (found == ids.cend()) {
                found = ids.insert(name, int(names.size()));
                names.append(name);
            }
            Facts facts;
            facts.category = *found;
            facts.low = isLowStock(p);
            facts.counted = p.stockTracked && hasStockLeft(p.stock);
            for (int f = 0; f < int(filters.size()); ++f)
                facts.quick[f] = matchesQuickFilter(p, filters[f]);
            // An untracked product passes the inStock filter but keeps cost and sales at 0, so it
            // adds nothing to the totals.
            if (facts.counted) {
                facts.cost = p.buyPrice * double(p.stock);
                facts.sales = p.price * double(p.stock);
            }
            m_facts.push_back(facts);
        }
        // Ids follow the sorted names, so the offered list comes out sorted.
        QList<int> order(names.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return names[a] < names[b]; });
        QList<int> rank(names.size());
        m_categoryNames.clear();
        for (int i = 0; i < int(order.size()); ++i) {
            // order maps a sorted place to a first-seen id, and rank is its inverse. Names seen as
            // Su, Ekmek, Meyve give order 1, 2, 0 and rank 2, 0, 1, so Su moves from id 0 to id 2.
            rank[order[i]] = i;
            m_categoryNames.append(names[order[i]]);
        }
        for (Facts& facts : m_facts)
            facts.category = rank[facts.category];
        // The chosen category is kept by name and looked up again, because ids change with each
        // load.
        m_categoryId = !m_category ? -1 : int(m_categoryNames.indexOf(*m_category));
        if (m_category && m_categoryId < 0)
            m_categoryId = -2;
    }
    m_shown = std::move(shown);
    recomputeShown();
}

void ProductListState::setQuickFilter(QuickFilter filter)
{
    m_filter = filter;
    recomputeFiltered();
}

// None means every category. The "TÜMÜ" text gets no special treatment here and would be looked up
// as a name.
void ProductListState::setCategory(std::optional<QString> category)
{
    m_category = std::move(category);
    m_categoryId = !m_category ? -1 : int(m_categoryNames.indexOf(*m_category));
    if (m_category && m_categoryId < 0)
        m_categoryId = -2;
    recomputeFiltered();
}

// The stored index is kept unclamped: with index 2 of 250 rows, a filter leaving 40 shows page 0,
// and clearing it returns to page 2.
void ProductListState::setPageIndex(int pageIndex)
{
    m_storedPage = pageIndex;
    recomputePage();
}

void ProductListState::recomputeShown()
{
    std::vector<char> present(size_t(m_categoryNames.size()), 0);
    m_page.criticalCount = 0;
    for (int position : std::as_const(m_shown)) {
        const Facts& facts = m_facts[size_t(position)];
        present[size_t(facts.category)] = 1;
        if (facts.low)
            ++m_page.criticalCount;
    }
    m_page.categories.clear();
    // Ids are in name order, so walking the flags gives sorted categories without another sort.
    for (size_t i = 0; i < present.size(); ++i) {
        if (present[i])
            m_page.categories.append(m_categoryNames[qsizetype(i)]);
    }
    recomputeFiltered();
}

void ProductListState::recomputeFiltered()
{
    const size_t filter = size_t(quickFilters().indexOf(m_filter));
    m_page.filtered.clear();
    m_page.filtered.reserve(m_shown.size());
    m_page.totals = {};
    for (int position : std::as_const(m_shown)) {
        const Facts& facts = m_facts[size_t(position)];
        // An id of -2 equals no product's category, so an unknown category gives an empty list
        // rather than a full one.
        if ((m_categoryId != -1 && facts.category != m_categoryId) || !facts.quick[filter])
            continue;
        m_page.filtered.append(position);
        m_page.totals.totalCost += facts.cost;
        m_page.totals.totalSales += facts.sales;
    }
    m_page.totals.listed = m_page.filtered.size();
    recomputePage();
}

void ProductListState::recomputePage()
{
    const qsizetype count = m_page.filtered.size();
    // Rounds up: 250 rows give 349 / 100 = 3 pages, a last index of 2, a first row of 200 and 50
    // rows on that page. An empty list still counts as one page.
    m_page.pageCount = count == 0 ? 1 : int((count + kProductPageSize - 1) / kProductPageSize);
    const int lastIndex = count == 0 ? 0 : int((count - 1) / kProductPageSize);
    m_page.pageIndex = std::clamp(m_storedPage, 0, lastIndex);
    m_page.firstRow = qsizetype(m_page.pageIndex) * kProductPageSize;
    m_page.rowCount = std::clamp<qsizetype>(count - m_page.firstRow, 0, kProductPageSize);
}

// Starts from a fresh state, so the facts of all products are built on each call; a kept
// ProductListState avoids that.
ProductListPage computeProductListPage(const std::shared_ptr<const QList<ProductRecord>>& products, const QList<int>& shown,
    QuickFilter filter, const std::optional<QString>& category, int storedPageIndex)
{
    ProductListState state;
    state.setProducts(products, shown);
    state.setQuickFilter(filter);
    state.setCategory(category);
    state.setPageIndex(storedPageIndex);
    return state.page();
}

QString productListPagerText(const ProductListPage& page)
{
    if (page.filtered.isEmpty())
        return {};
    return QStringLiteral("%1–%2 / %3 ürün · Sayfa %4/%5")
        .arg(page.firstRow + 1)
        .arg(page.firstRow + page.rowCount)
        .arg(page.filtered.size())
        .arg(page.pageIndex + 1)
        .arg(page.pageCount);
}

QString productListMoney(double amount)
{
    // An amount such as -0.004 rounds to "-0.00"; the sign is dropped before the decimals are cut,
    // giving "0 ₺".
    QString text = QString::number(amount, 'f', 2);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    if (text.endsWith(QLatin1String(".00")))
        text.chop(3);
    return text + QStringLiteral(" ₺");
}

} // namespace tarvo::catalog
