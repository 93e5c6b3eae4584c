/*
 * Loads what the sales screen sells and works out which products its grid shows. runReload gathers
 * products, campaigns, variants and modifier links into locals and swaps them into the members at
 * the end. refreshVisible then starts the grid afresh in one of three ways, by category, by
 * scanning the held products or by the search table, and loadMoreVisible adds further pages the
 * same way. m_visibleCursor means something different in each: a position in the category's rows,
 * a position in the products, or the last product id looked at.
 */
#include "sales/sales_screen_state.h"

#include "catalog/category_service.h"
#include "core/business_profile_source.h"
#include "core/record_reader.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/log.h"
#include "sales/campaign_store.h"
#include "sales/sales_catalog_loader.h"
#include "sales/sales_catalog_search.h"

#include <QCoroFuture>
#include <QPointer>
#include <QSet>

namespace tarvo::sales {

// --- catalogue ---

QCoro::Task<> SalesScreenState::reloadSalesCatalog()
{
    QPointer self(this);
    try {
        auto reloading = runReload();
        co_await reloading;
    } catch (...) {
        // The reads catch their own failures; this only keeps a surprise from leaving the grid loading.
        platform::logCurrentException(QStringLiteral("Satış kataloğu yüklenirken hata: "));
        if (self && self->isActive()) {
            m_catalogueLoading = false;
            redraw();
        }
    }
}

QCoro::Task<> SalesScreenState::runReload()
{
    QPointer self(this);
    if (m_ended)
        co_return;
    m_catalogueLoading = true;
    redraw();
    // Started and not waited for; the catalogue loads whether or not the search table is up to
    // date.
    catchUpSearch();

    auto ensuringCategories = m_services.categories.ensureCategoriesLoaded();
    co_await ensuringCategories;
    if (!self)
        co_return;
    std::optional<qint64> branch;
    if (m_services.activeBranchId)
        branch = m_services.activeBranchId();
    SellableFilter filter;
    const QStringList activeList = m_services.categories.activeCategoryNames();
    filter.activeCategoryNames = QSet<QString>(activeList.cbegin(), activeList.cend());
    filter.allCategoryNames = m_services.categories.allCategoryNames();
    filter.mode = m_services.businessProfile ? m_services.businessProfile->operationMode()
                                             : core::BusinessOperationMode::retail;
    auto loadingProducts = loadSellableCatalog(&m_services.database, branch, std::move(filter));
    SellableCatalog catalog = co_await loadingProducts;
    if (!self)
        co_return;
    auto loadingCampaigns = m_services.campaigns.listCampaigns(true);
    QList<catalog::Campaign> campaigns = co_await loadingCampaigns;
    if (!self)
        co_return;
    auto loadingVariants = getActiveVariants(m_services.database);
    const QList<catalog::ProductVariant> variants = co_await loadingVariants;
    if (!self)
        co_return;
    // None stands for a failed read and an empty set for a database without modifier links, so the
    // two stay distinguishable in m_productsWithModifiers.
    auto loadingLinks = m_services.database.readOr<std::optional<QSet<qint64>>>(
        QStringLiteral("Ürün modifier bağlantıları getirilirken hata oluştu: "), std::nullopt, [](data::Sql& sql) {
            QSet<qint64> ids;
            for (const auto& row : sql.query(QStringLiteral("SELECT DISTINCT product_id FROM product_modifier_groups")))
                ids.insert(core::readInt(row, QStringLiteral("product_id")));
            return std::optional<QSet<qint64>>(ids);
        });
    std::optional<QSet<qint64>> withModifiers = co_await loadingLinks;
    // A reload that finishes after the screen went changes nothing, not even the carts.
    if (!self || !self->isActive())
        co_return;

    QStringList chips;
    for (const QString& name : activeList) {
        if (catalog.rowsByCategory.contains(name) && !chips.contains(name))
            chips.append(name);
    }

    // From here on there is no wait, so no other code on this thread sees products from one load
    // with category rows from another. The rows are positions in these products and must be
    // replaced together with them.
    m_productIndexes = std::move(catalog.indexes);
    m_rowsByCategory = std::move(catalog.rowsByCategory);
    // Runs after the new indexes are in place, as it checks against them: lines whose product is
    // no longer held leave every cart, and a selection that pointed to one is cleared.
    for (Cart& cart : m_carts) {
        cart.lines.removeIf([this](const CartLine& line) { return !m_productIndexes.byId.contains(line.productId); });
        if (cart.selectedLineKey && !findLineByKey(std::as_const(cart), cart.selectedLineKey))
            cart.selectedLineKey.reset();
    }
    m_variantIndexes = buildVariantIndexes(variants);
    m_campaigns = std::move(campaigns);
    m_productsWithModifiers = std::move(withModifiers);
    m_categoryNames = chips;
    if (!m_selectedCategory || !chips.contains(*m_selectedCategory))
        m_selectedCategory = chips.isEmpty() ? std::nullopt : std::optional<QString>(chips.first());
    m_catalogueLoading = false;
    refreshVisible();
    redraw();
}

void SalesScreenState::catchUpSearch()
{
    if (m_searchCatchingUp)
        return;
    m_searchCatchingUp = true;
    QPointer self(this);
    // self and the database are parameters, not captures: parameters are copied into the
    // coroutine, whereas captures would sit in the lambda object, which is gone at the end of this
    // statement while the work goes on.
    [](QPointer<SalesScreenState> self, data::DatabaseService* database) -> QCoro::Task<> {
        auto catchingUp = catchUpProductSearch(database);
        co_await catchingUp;
        if (self)
            self->m_searchCatchingUp = false;
    }(self, &m_services.database);
}

void SalesScreenState::selectCategory(const std::optional<QString>& name)
{
    if (m_selectedCategory == name)
        return;
    m_selectedCategory = name;
    // During a search the grid does not depend on the category, so the choice is just remembered
    // for when the search is cleared.
    if (m_visibleQuery.isEmpty())
        refreshVisible();
    redraw();
}

CartCatalog SalesScreenState::cartCatalog() const
{
    return CartCatalog(m_productIndexes.byId, m_variantIndexes.byId, m_campaigns);
}

// Gives null for an id that is not held. The pointer leads into the indexes, which a reload
// replaces, so do not keep it across a wait.
const PosProduct* SalesScreenState::findPosProductById(qint64 id) const
{
    const auto found = m_productIndexes.byId.constFind(id);
    return found == m_productIndexes.byId.constEnd() ? nullptr : &*found;
}

const PosProduct* SalesScreenState::findPosProductByBarcode(const QString& text) const
{
    return sales::findPosProductByBarcode(m_productIndexes, text);
}

PosProduct SalesScreenState::registerPosProduct(const QVariantMap& row)
{
    PosProduct product = posProductFromMap(row, m_services.categories.allCategoryNames());
    if (const PosProduct* held = findPosProductById(product.id))
        return *held;
    addToProductIndexes(m_productIndexes, product);
    // The new product is the last one after the add, so with 10 held before, its position is 10.
    m_rowsByCategory[product.category].append(products().size() - 1);
    refreshVisible();
    return product;
}

bool SalesScreenState::matchesSearch(const PosProduct& product) const
{
    return product.name.toLower().contains(m_visibleQuery) || product.barcode.toLower().contains(m_visibleQuery);
}

void SalesScreenState::refreshVisible()
{
    // A search still running is for an older text or catalogue: its answer is dropped.
    ++m_searchTicket;
    m_searchRunning = false;
    m_visibleQuery = m_searchText.trimmed().toLower();
    m_visibleCursor = 0;
    m_visibleMore = false;
    // The length is taken after folding: "İs" lowers to three characters, but folding drops the
    // combining dot and leaves two, so the held products are scanned instead.
    if (!m_visibleQuery.isEmpty() && productSearchFold(m_visibleQuery).size() >= kProductSearchMinLength) {
        m_visibleScan = false;
        loadSearchPage(m_searchTicket, true);
        return;
    }
    m_visibleScan = !m_visibleQuery.isEmpty();
    m_visible.clear();
    ++m_visibleGeneration;
    if (m_visibleScan)
        appendScannedPage();
    else
        appendCategoryPage();
}

void SalesScreenState::loadMoreVisible()
{
    if (!m_visibleMore || m_searchRunning || m_ended)
        return;
    if (m_visibleQuery.isEmpty())
        appendCategoryPage();
    else if (m_visibleScan)
        appendScannedPage();
    else {
        // The page is added to the products already shown, and loadSearchPage redraws by itself
        // once it arrives, hence the return.
        loadSearchPage(++m_searchTicket, false);
        return;
    }
    redraw();
}

void SalesScreenState::appendCategoryPage()
{
    if (!m_selectedCategory)
        return;
    const auto rows = m_rowsByCategory.constFind(*m_selectedCategory);
    if (rows == m_rowsByCategory.constEnd())
        return;
    // If a page held 50 products, 120 rows would be shown in steps ending at 50, 100 and 120.
    const qsizetype end = std::min(rows->size(), m_visibleCursor + kGridPage);
    for (; m_visibleCursor < end; ++m_visibleCursor)
        m_visible.append(products().at(rows->at(m_visibleCursor)));
    m_visibleMore = m_visibleCursor < rows->size();
}

void SalesScreenState::appendScannedPage()
{
    int added = 0;
    const QList<PosProduct>& held = products();
    for (; m_visibleCursor < held.size() && added < kGridPage; ++m_visibleCursor) {
        const PosProduct& product = held.at(m_visibleCursor);
        if (matchesSearch(product)) {
            m_visible.append(product);
            ++added;
        }
    }
    // The cursor counts products looked at, not matches, so this can be true although the rest
    // holds no match.
    m_visibleMore = m_visibleCursor < held.size();
}

QCoro::Task<> SalesScreenState::loadSearchPage(quint64 ticket, bool replace)
{
    QPointer self(this);
    m_searchRunning = true;
    const QString folded = productSearchFold(m_visibleQuery);
    qint64 after = replace ? 0 : m_visibleCursor;
    QList<PosProduct> found;
    bool atEnd = false;
    int batch = kGridPage;
    try {
        while (!atEnd && found.size() < kGridPage) {
            const int limit = batch;
            auto searching = m_services.database.run(
                [folded, after, limit](data::Sql& sql) { return searchProductIds(sql, folded, after, limit); });
            const QList<qint64> ids = co_await searching;
            // A ticket that no longer matches means the text or the catalogue changed during the
            // wait; the members now belong to the newer refresh, so this search leaves without
            // touching them.
            if (!self || ticket != m_searchTicket || m_ended)
                co_return;
            qsizetype used = 0;
            for (; used < ids.size() && found.size() < kGridPage; ++used) {
                after = ids.at(used);
                // The table only narrows down: the product as held decides, and only sellable ones count.
                if (const PosProduct* product = findPosProductById(after); product && matchesSearch(*product))
                    found.append(*product);
            }
            // The end is reached only when a short batch was used up. If 40 ids come back for a
            // limit of 100 but the page fills at the 30th, the next page starts after that id and
            // finds the other 10 again.
            atEnd = used == ids.size() && ids.size() < limit;
            // Many found ids may belong to products the screen does not sell: ask for more at a time.
            batch = std::min(batch * 2, 16 * kGridPage);
        }
    } catch (...) {
        // Without the search table the held list is searched in full: slower, never wrong.
        platform::logCurrentException(QStringLiteral("Ürün araması sırasında hata: "));
        if (!self || ticket != m_searchTicket || m_ended)
            co_return;
        m_searchRunning = false;
        m_visibleScan = true;
        // From here the cursor is a position in the held products and no longer an id, so it
        // starts at 0, and the grid is emptied so that products already shown do not appear twice.
        m_visibleCursor = 0;
        m_visible.clear();
        ++m_visibleGeneration;
        appendScannedPage();
        redraw();
        co_return;
    }
    m_searchRunning = false;
    m_visibleCursor = after;
    m_visibleMore = !atEnd;
    if (replace) {
        m_visible = std::move(found);
        ++m_visibleGeneration;
    } else {
        m_visible.append(found);
    }
    redraw();
}

QString SalesScreenState::gridEmptyText() const
{
    if (m_catalogueLoading)
        return {};
    if (products().isEmpty())
        return QStringLiteral("Veritabanında ürün bulunamadı.\nLütfen Ürün Yönetimi ekranından ürün ekleyin.");
    if (!m_visible.isEmpty())
        return {};
    return m_searchText.trimmed().isEmpty() ? QStringLiteral("Bu kategoride ürün bulunamadı.")
                                            : QStringLiteral("Arama sonucu bulunamadı.");
}

void SalesScreenState::setSearchText(const QString& text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    // Compared in trimmed, lowered form: going from "elma" to "Elma " keeps the current results
    // and starts no new search.
    if (m_searchText.trimmed().toLower() != m_visibleQuery)
        refreshVisible();
    redraw();
}

void SalesScreenState::clearProductSearch()
{
    m_searchText.clear();
    if (!m_visibleQuery.isEmpty())
        refreshVisible();
    redraw();
}

} // namespace tarvo::sales
