/*
 * Works out which tabs and actions the products screen offers, and finds products by typed text.
 * Adding, editing and deleting each need two yeses: the user's own right and an open catalogue
 * lock. readCatalogEditRight gathers the mode and, where they matter, the branches, then leaves
 * the verdict to canEditCatalog, which reads nothing itself. The search index answers with
 * positions in the list it was built from, so a changed list needs a new index. It compares the
 * query as given, so typed text goes through productSearchQuery first.
 */
#include "catalog/products_screen_state.h"

#include "core/turkish_text.h"

#include <QCoroFuture>

#include <numeric>


namespace tarvo::catalog {

QList<ProductsTab> productsScreenTabs(bool productsOnly)
{
    if (productsOnly)
        return { ProductsTab::products };
    return { ProductsTab::products, ProductsTab::campaigns, ProductsTab::movements, ProductsTab::stockCount };
}

QString normalizeCatalogMode(const QString& storedValue)
{
    const QString mode = storedValue.trimmed().toLower();
    if (mode == QLatin1String("central_hq") || mode == QLatin1String("central_branch"))
        return mode;
    // An empty or unknown setting ends here too, and canEditCatalog leaves "local" open for
    // editing.
    return QStringLiteral("local");
}

bool canEditCatalog(const QString& catalogMode, qint64 activeBranchId, std::optional<qint64> mainBranchId)
{
    const QString mode = normalizeCatalogMode(catalogMode);
    if (mode == QLatin1String("central_branch"))
        return false;
    // With branch 3 active, a main branch of 3 allows editing, while 5 or an unknown main branch
    // refuses it.
    if (mode == QLatin1String("central_hq"))
        return activeBranchId <= 0 || (mainBranchId && *mainBranchId == activeBranchId);
    return true;
}

QCoro::Task<bool> readCatalogEditRight(CatalogEditSources sources)
{
    QString mode = QStringLiteral("local");
    if (sources.readFranchiseCatalogMode) {
        auto reading = sources.readFranchiseCatalogMode();
        const QString stored = co_await reading;
        mode = normalizeCatalogMode(stored);
    }
    // The other two modes ignore the branches, so 0 and none are passed on and neither branch
    // source is called.
    if (mode != QLatin1String("central_hq"))
        co_return canEditCatalog(mode, 0, std::nullopt);
    qint64 active = 0;
    if (sources.activeBranch) {
        QFuture<qint64> resolving = sources.activeBranch();
        active = co_await resolving;
    }
    std::optional<qint64> main;
    // Without an active branch "central_hq" already allows editing, so the main branch is not
    // asked for.
    if (active > 0 && sources.mainBranchId) {
        QFuture<std::optional<qint64>> reading = sources.mainBranchId();
        main = co_await reading;
    }
    co_return canEditCatalog(mode, active, main);
}

namespace {

// The values live in this frame, not in the caller's lambda, which may be gone before the answer.
QCoro::Task<bool> runCatalogWriteCheck(
    std::function<QCoro::Task<bool>(QString)> productRight, CatalogEditSources sources)
{
    if (!productRight)
        co_return false;
    // The lock is asked first; when it is closed, the user's right is not read at all.
    auto locking = readCatalogEditRight(sources);
    const bool editable = co_await locking;
    if (!editable)
        co_return false;
    auto checking = productRight(product_rights::kEdit);
    co_return co_await checking;
}

} // namespace

CatalogWriteCheck catalogWriteCheck(std::function<QCoro::Task<bool>(QString)> productRight, CatalogEditSources sources)
{
    // The lambda keeps its own copies and hands new ones to each run, so one check can be asked
    // many times.
    return [productRight = std::move(productRight), sources = std::move(sources)] {
        return runCatalogWriteCheck(productRight, sources);
    };
}

ProductsScreenRights productsScreenRights(const std::function<bool(const QString& key)>& hasRight, bool catalogEditable)
{
    ProductsScreenRights rights;
    // Without a way to ask for rights, every flag stays false, counting included.
    if (!hasRight)
        return rights;
    rights.canAdd = catalogEditable && hasRight(product_rights::kAdd);
    rights.canEdit = catalogEditable && hasRight(product_rights::kEdit);
    rights.canDelete = catalogEditable && hasRight(product_rights::kDelete);
    rights.mayCount = hasRight(product_rights::kCount);
    return rights;
}

ProductSearchIndex::ProductSearchIndex(const QList<ProductRecord>& products)
{
    m_keys.reserve(products.size());
    const QChar separator(0x1F);
    for (const ProductRecord& p : products) {
        QString key;
        // The 2 makes room for the two separators.
        key.reserve(p.name.size() + p.barcode.size() + p.category.size() + 2);
        key.append(p.name).append(separator).append(p.barcode).append(separator).append(p.category);
        m_keys.append(core::turkishLower(key));
    }
}

QList<int> ProductSearchIndex::filter(const QString& query) const
{
    QList<int> shown;
    shown.reserve(m_keys.size());
    if (query.contains(QChar(0x1F)))
        return shown; // would only match across two fields
    if (query.isEmpty()) {
        shown.resize(m_keys.size());
        // An empty query on three products gives 0, 1, 2.
        std::iota(shown.begin(), shown.end(), 0);
        return shown;
    }
    for (int i = 0; i < int(m_keys.size()); ++i) {
        if (m_keys[i].contains(query))
            shown.append(i);
    }
    return shown;
}

QList<int> ProductSearchIndex::filterWithin(const QString& query, const QList<int>& positions) const
{
    QList<int> shown;
    if (query.contains(QChar(0x1F)))
        return shown;
    shown.reserve(positions.size());
    for (int i : positions) {
        // Positions outside the index are skipped rather than read, and those kept stay in the
        // order given.
        if (i >= 0 && i < int(m_keys.size()) && (query.isEmpty() || m_keys[i].contains(query)))
            shown.append(i);
    }
    return shown;
}

// Only the outer blanks go; a blank between two words stays and has to match.
QString productSearchQuery(const QString& typed) { return core::turkishLower(typed.trimmed()); }

} // namespace tarvo::catalog
