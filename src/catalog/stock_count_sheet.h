#pragma once

#include "catalog/product_record.h"
#include "catalog/product_store.h"
#include "catalog/stock_quantity.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::catalog {

// A counted quantity as typed for a product, in its unit: a whole number for a product counted in
// pieces, up to three decimals for a measured one ("2,5" kg). A refusal carries the message to show:
// "Geçerli bir fiziksel stok girin" for an empty or unreadable text, the unit's own one for a decimal
// typed for pieces.
StockQuantityReading readCountedQuantity(const ProductRecord& product, const QString& text);
inline const QString kInvalidCountMessage = QStringLiteral("Geçerli bir fiziksel stok girin");
// "—" for no difference, else "-3" or "+3", "-0,4".
QString countDifferenceText(double difference);

// The stock count tab's data: the stock-tracked products as loaded and one typed count per product,
// filled with the loaded stock. A count typed over an earlier load stays through a reload (equalising
// one row reads the whole tab again), so only the untouched rows follow the stock read.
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

    // The typed count, or the system stock when the text does not read as a count of the product.
    double countedOrSystem(int row) const;
    double difference(int row) const;
    // The reading of the product's typed count; refused when it has no field.
    StockQuantityReading countedReading(qint64 productId) const;

    // The counts to apply for a selection, in its order: rows whose text reads as a count and differs
    // from the stock they were loaded with. A row still holding its loaded stock is left alone, so a
    // select-all never writes an old stock over sales made since the tab was loaded.
    QList<CountedStock> selectedCounts(const QList<qint64>& productIds) const;

private:
    QList<ProductRecord> m_products;
    QHash<qint64, int> m_rows;
    QHash<qint64, QString> m_counted;
};

} // namespace tarvo::catalog
