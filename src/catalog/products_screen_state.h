#pragma once

#include "auth/right_keys.h"
#include "catalog/product_record.h"
#include "cloud/active_branch.h"

#include <QCoroTask>
#include <QFuture>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tarvo::catalog {

// The tabs of the products management screen, in their order.
enum class ProductsTab { products, campaigns, movements, stockCount };

// The products tab alone for the remote catalogue view, else all four.
QList<ProductsTab> productsScreenTabs(bool productsOnly);

// The rights of the product module this screen asks for.
namespace product_rights {
inline const QString& kModule = auth::kProductsModule;
inline const QString& kAdd = auth::kAddProductRight;
inline const QString& kEdit = auth::kEditProductRight;
inline const QString& kDelete = auth::kDeleteProductRight;
inline const QString& kCount = auth::kStockCountRight;
} // namespace product_rights

// The franchise catalogue mode setting: "central_hq" or "central_branch" (trimmed, any case), anything
// else "local".
QString normalizeCatalogMode(const QString& storedValue);

// Whether this register may change the catalogue: always in "local", never in "central_branch", and in
// "central_hq" only on the main branch or when no branch is active (activeBranchId 0 or below).
bool canEditCatalog(const QString& catalogMode, qint64 activeBranchId, std::optional<qint64> mainBranchId);

// Where the catalogue lock is read. An empty mode reader means "local"; an empty branch resolver
// means no active branch; an empty main-branch reader means none is known.
struct CatalogEditSources {
    std::function<QCoro::Task<QString>()> readFranchiseCatalogMode;
    cloud::ActiveBranchResolver activeBranch;
    std::function<QFuture<std::optional<qint64>>()> mainBranchId;
};

// The catalogue lock as the sources tell it now; the branches are read only in "central_hq".
QCoro::Task<bool> readCatalogEditRight(CatalogEditSources sources);

// Asked right before every write of the catalogue editors (categories, modifier groups, recipes): the
// signed-in user holds the product edit right and the catalogue may be edited on this device now,
// both read afresh. An empty check refuses.
using CatalogWriteCheck = std::function<QCoro::Task<bool>()>;
CatalogWriteCheck catalogWriteCheck(std::function<QCoro::Task<bool>(QString rightKey)> productRight, CatalogEditSources sources);

struct ProductsScreenRights {
    bool canAdd = false;
    bool canEdit = false;
    bool canDelete = false;
    bool mayCount = false; // not tied to the catalogue lock
};

ProductsScreenRights productsScreenRights(const std::function<bool(const QString& key)>& hasRight, bool catalogEditable);

// The search of the product list: name, barcode and category in Turkish lower case, built once per
// load so each keystroke only compares.
class ProductSearchIndex {
public:
    ProductSearchIndex() = default;
    explicit ProductSearchIndex(const QList<ProductRecord>& products);

    qsizetype size() const { return m_keys.size(); }
    // The positions of the products holding the query in their name, barcode or category, in list
    // order; every position for an empty query.
    QList<int> filter(const QString& query) const;
    // The same among the given positions only: a query that holds the previous one can only narrow.
    QList<int> filterWithin(const QString& query, const QList<int>& positions) const;

private:
    // Name, barcode and category in one text, split by a character no one types, so one search
    // per product covers all three without matching across them.
    QList<QString> m_keys;
};

// The search text as the filter compares it: trimmed, Turkish lower case.
QString productSearchQuery(const QString& typed);

} // namespace tarvo::catalog
