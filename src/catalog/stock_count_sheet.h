#pragma once

#include "catalog/product_record.h"
#include "catalog/product_store.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::catalog {

// A counted quantity as typed: the trimmed text as a whole number, none otherwise (empty, decimal).
std::optional<qint64> parseCountedQuantity(const QString& text);
// "—" for no difference, else "-3" or "+3".
QString countDifferenceText(qint64 difference);

// The stock count tab's data: the stock-tracked products as loaded and one typed count per product,
// filled with the loaded stock on every load, so typed but unapplied counts go with a reload.
class StockCountSheet {
public:
    void load(QList<ProductRecord> trackedProducts);

    const QList<ProductRecord>& products() const { return m_products; }
    qsizetype size() const { return m_products.size(); }
    int rowOf(qint64 productId) const { return m_rows.value(productId, -1); }

    bool hasField(qint64 productId) const { return m_counted.contains(productId); }
    QString countedText(qint64 productId) const { return m_counted.value(productId); }
    // False for a product that has no field.
    bool setCountedText(qint64 productId, const QString& text);

    // The typed count, or the system stock when the text is not a whole number.
    qint64 countedOrSystem(int row) const;
    qint64 difference(int row) const { return countedOrSystem(row) - m_products[row].stock; }

    // The counts to apply for a selection, in its order: rows whose text is a whole number and differs
    // from the stock they were loaded with. A row still holding its loaded stock is left alone, so a
    // select-all never writes an old stock over sales made since the tab was loaded.
    QList<CountedStock> selectedCounts(const QList<qint64>& productIds) const;

private:
    QList<ProductRecord> m_products;
    QHash<qint64, int> m_rows;
    QHash<qint64, QString> m_counted;
};

} // namespace tarvo::catalog
