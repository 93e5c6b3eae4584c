/*
 * Holds the typed counts of the stock count tab beside the products they belong to, and works out
 * what differs from the loaded stock. Texts are kept as typed and parsed on each use, so an
 * unfinished entry is never lost. The row index and the texts are keyed by product id and rebuilt
 * together by load.
 */
#include "catalog/stock_count_sheet.h"

#include "core/money_text.h"

namespace tarvo::catalog {

StockQuantityReading readCountedQuantity(const ProductRecord& product, const QString& text)
{
    return readStockQuantityText(text, isWholeUnit(product.unitType), kInvalidCountMessage);
}

QString countDifferenceText(double difference)
{
    // Tested before the sign, so a difference that sameStock treats as zero shows the dash and not
    // a signed number.
    if (sameStock(difference, 0))
        return QStringLiteral("—");
    return difference > 0 ? QLatin1Char('+') + stockText(difference) : stockText(difference);
}

void StockCountSheet::load(QList<ProductRecord> trackedProducts)
{
    // The counts typed over the previous load: a text other than the stock its row was loaded with.
    QHash<qint64, QString> typed;
    // Must run before m_products is replaced, since a text counts as typed only against its old
    // stock. With stock 10 loaded and "8" typed, a reload at stock 9 keeps "8"; an untouched "10"
    // becomes "9".
    for (const ProductRecord& p : std::as_const(m_products)) {
        const QString text = m_counted.value(p.id);
        if (text != stockText(p.stock))
            typed.insert(p.id, text);
    }
    m_products = std::move(trackedProducts);
    m_rows.clear();
    m_counted.clear();
    m_rows.reserve(m_products.size());
    m_counted.reserve(m_products.size());
    for (int row = 0; row < int(m_products.size()); ++row) {
        const ProductRecord& p = m_products[row];
        m_rows.insert(p.id, row);
        // Only products in the new list get a field, so a text typed for one that is gone is
        // dropped.
        m_counted.insert(p.id, typed.value(p.id, stockText(p.stock)));
    }
}

bool StockCountSheet::setCountedText(qint64 productId, const QString& text)
{
    auto it = m_counted.find(productId);
    if (it == m_counted.end())
        return false;
    *it = text;
    return true;
}

// The row must be a valid index into the products; it is not checked here.
double StockCountSheet::countedOrSystem(int row) const
{
    const ProductRecord& p = m_products[row];
    return readCountedQuantity(p, m_counted.value(p.id)).value.value_or(p.stock);
}

double StockCountSheet::difference(int row) const
{
    return stockInUnit(countedOrSystem(row) - m_products[row].stock, false);
}

StockQuantityReading StockCountSheet::countedReading(qint64 productId) const
{
    const int row = rowOf(productId);
    if (row < 0)
        return { std::nullopt, kInvalidCountMessage };
    return readCountedQuantity(m_products[row], m_counted.value(productId));
}

QList<CountedStock> StockCountSheet::selectedCounts(const QList<qint64>& productIds) const
{
    QList<CountedStock> counts;
    for (qint64 id : productIds) {
        const int row = rowOf(id);
        if (row < 0)
            continue;
        const std::optional<double> counted = readCountedQuantity(m_products[row], m_counted.value(id)).value;
        // Both sides are compared as numbers, so a text that is written differently but means the
        // loaded stock is skipped too.
        if (!counted || sameStock(*counted, m_products[row].stock))
            continue;
        counts.append(CountedStock { id, *counted });
    }
    return counts;
}

} // namespace tarvo::catalog
