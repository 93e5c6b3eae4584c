#pragma once

#include "catalog/product_record.h"
#include "catalog/stock_quantity.h"

#include <QColor>
#include <QList>
#include <QString>

#include <vector>

// The stock report over the light product list: the figures of the tracked inventory and the
// filtered, sorted list, all in memory.
namespace tarvo::reports {

enum class StockFilter { all, tracked, critical, outOfStock };

// "Tümü", "Takipte", "Kritik", "Tükendi".
QString stockFilterLabel(StockFilter filter);

enum class StockStatus { untracked, soldOut, critical, healthy };

// What the report reads of one product. Tracking is the catalogue's own predicate; a product
// without a stored critical level has 10.
struct StockReportItem {
    catalog::ProductLite product;
    bool tracked() const { return product.stockTracked; }
    bool critical() const { return tracked() && product.stock <= product.criticalStock; }
    // Nothing left: 0,4 kg of a measured product is still on the shelf.
    bool soldOut() const { return tracked() && !catalog::hasStockLeft(product.stock); }
    StockStatus status() const;
};

// The colour a status is shown in: red, orange, green, grey.
QColor stockStatusColor(StockStatus status);

struct StockFigures {
    double inventoryValue = 0; // Σ stock × buy price over tracked products, in kuruş
    int products = 0;
    int tracked = 0;
    int critical = 0;
    int soldOut = 0;
};

StockFigures stockReportFigures(const QList<catalog::ProductLite>& products);

// The products of one load, sorted once by stock and then by the code units of the name, with the
// lower-cased name and barcode kept beside them: each keystroke then filters without sorting or
// lower-casing again.
class StockReportIndex {
public:
    StockReportIndex() = default;
    explicit StockReportIndex(const QList<catalog::ProductLite>& products);

    // The positions in sortedItems() of the products whose lower-cased name or barcode contains the
    // trimmed, lower-cased search text (every product for a blank one) and that the filter keeps, in
    // the sorted order.
    QList<int> filter(const QString& searchText, StockFilter filter) const;

    const std::vector<StockReportItem>& sortedItems() const { return m_items; }
    qsizetype size() const { return qsizetype(m_items.size()); }

private:
    std::vector<StockReportItem> m_items;
    std::vector<QString> m_lowerNames;
    std::vector<QString> m_lowerBarcodes;
};

} // namespace tarvo::reports
