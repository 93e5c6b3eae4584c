#include "catalog/stock_count_sheet.h"

#include "core/money_text.h"

namespace tarvo::catalog {

std::optional<qint64> parseCountedQuantity(const QString& text)
{
    return core::readWholeNumberText(text);
}

QString countDifferenceText(qint64 difference)
{
    if (difference == 0)
        return QStringLiteral("—");
    return difference > 0 ? QStringLiteral("+%1").arg(difference) : QString::number(difference);
}

void StockCountSheet::load(QList<ProductRecord> trackedProducts)
{
    m_products = std::move(trackedProducts);
    m_rows.clear();
    m_counted.clear();
    m_rows.reserve(m_products.size());
    m_counted.reserve(m_products.size());
    for (int row = 0; row < int(m_products.size()); ++row) {
        m_rows.insert(m_products[row].id, row);
        m_counted.insert(m_products[row].id, QString::number(m_products[row].stock));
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

qint64 StockCountSheet::countedOrSystem(int row) const
{
    const ProductRecord& p = m_products[row];
    return parseCountedQuantity(m_counted.value(p.id)).value_or(p.stock);
}

QList<CountedStock> StockCountSheet::selectedCounts(const QList<qint64>& productIds) const
{
    QList<CountedStock> counts;
    for (qint64 id : productIds) {
        const int row = rowOf(id);
        if (row < 0)
            continue;
        const std::optional<qint64> counted = parseCountedQuantity(m_counted.value(id));
        if (!counted || *counted == m_products[row].stock)
            continue;
        counts.append(CountedStock { id, *counted });
    }
    return counts;
}

} // namespace tarvo::catalog
