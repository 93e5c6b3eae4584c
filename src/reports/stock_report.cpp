/*
 * Turns a list of products into the stock report's totals, status colours and searchable list. The
 * totals come from one pass over the products. The index sorts its own copy once and prepares
 * lower-cased texts, so that filtering is a single scan returning positions in that sorted copy.
 */
#include "reports/stock_report.h"

#include "core/money_text.h"
#include "core/turkish_text.h"

#include <algorithm>
#include <numeric>

namespace tarvo::reports {

QString stockFilterLabel(StockFilter filter)
{
    switch (filter) {
    case StockFilter::all:
        return QStringLiteral("Tümü");
    case StockFilter::tracked:
        return QStringLiteral("Takipte");
    case StockFilter::critical:
        return QStringLiteral("Kritik");
    case StockFilter::outOfStock:
        return QStringLiteral("Tükendi");
    }
    return {};
}

StockStatus StockReportItem::status() const
{
    if (!tracked())
        return StockStatus::untracked;
    // Tested before critical, because a product with stock 0 and a critical level of 10 meets both
    // conditions.
    if (product.stock <= 0)
        return StockStatus::soldOut;
    if (critical())
        return StockStatus::critical;
    return StockStatus::healthy;
}

QColor stockStatusColor(StockStatus status)
{
    switch (status) {
    case StockStatus::soldOut:
        return QColor(0xD3, 0x2F, 0x2F);
    case StockStatus::critical:
        return QColor(0xEF, 0x6C, 0x00);
    case StockStatus::healthy:
        return QColor(0x2E, 0x7D, 0x32);
    case StockStatus::untracked:
        // Shares the grey below with any value outside the enumerators.
        break;
    }
    return QColor(0x75, 0x75, 0x75);
}

StockFigures stockReportFigures(const QList<catalog::ProductLite>& products)
{
    StockFigures figures;
    double value = 0;
    for (const catalog::ProductLite& product : products) {
        const StockReportItem item { product };
        ++figures.products;
        if (!item.tracked())
            continue;
        ++figures.tracked;
        value += double(product.stock) * product.buyPrice;
        // The counts overlap: a tracked product with stock 0 and level 10 adds one to both
        // critical and soldOut.
        if (item.critical())
            ++figures.critical;
        if (item.soldOut())
            ++figures.soldOut;
    }
    figures.inventoryValue = core::roundToKurus(value);
    return figures;
}

StockReportIndex::StockReportIndex(const QList<catalog::ProductLite>& products)
{
    // Sorts positions instead of whole products. Stocks 5, 0, 5 named B, A, A give the order 1, 2,
    // 0; products equal in both stock and name keep their order from the input.
    std::vector<int> order(size_t(products.size()));
    std::iota(order.begin(), order.end(), 0);
    // QString's < compares UTF-16 code units: A–Z before a–z, Ç, Ö, Ş and Ü after both.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const catalog::ProductLite& left = products[a];
        const catalog::ProductLite& right = products[b];
        if (left.stock != right.stock)
            return left.stock < right.stock;
        return left.name < right.name;
    });
    m_items.reserve(order.size());
    m_lowerNames.reserve(order.size());
    m_lowerBarcodes.reserve(order.size());
    for (int index : order) {
        const catalog::ProductLite& product = products[index];
        // The three vectors grow together, because filter() uses one index for all of them.
        m_items.push_back({ product });
        m_lowerNames.push_back(core::turkishLower(product.name));
        m_lowerBarcodes.push_back(core::turkishLower(product.barcode));
    }
}

QList<int> StockReportIndex::filter(const QString& searchText, StockFilter filter) const
{
    // Lower-cased by the same function as the stored names and barcodes; otherwise the dotted and
    // dotless Turkish i could fail to match.
    const QString needle = core::turkishLower(searchText.trimmed());
    QList<int> shown;
    shown.reserve(size());
    for (size_t i = 0; i < m_items.size(); ++i) {
        const StockReportItem& item = m_items[i];
        // Inside this switch, continue skips to the next product, while break goes on to the text
        // search.
        switch (filter) {
        case StockFilter::all:
            break;
        case StockFilter::tracked:
            if (!item.tracked())
                continue;
            break;
        case StockFilter::critical:
            if (!item.critical())
                continue;
            break;
        case StockFilter::outOfStock:
            if (!item.soldOut())
                continue;
            break;
        }
        if (!needle.isEmpty() && !m_lowerNames[i].contains(needle) && !m_lowerBarcodes[i].contains(needle))
            continue;
        shown.append(int(i));
    }
    return shown;
}

} // namespace tarvo::reports
