#pragma once

#include "catalog/product_record.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tarvo::catalog {

// The phone product list's rows with what its filter compares, worked out once per load (off the UI
// thread for a large catalogue) so that a keystroke only compares texts.
class PhoneProductList {
public:
    PhoneProductList() = default;
    explicit PhoneProductList(QList<ProductRecord> products);

    const QList<ProductRecord>& products() const { return m_products; }
    qsizetype size() const { return m_products.size(); }
    // The stored category text as the list shows it: empty gives "Muhtelif / Diğer", a known keyword
    // its category, anything else itself.
    const QString& categoryAt(qsizetype position) const { return m_categories.at(position); }

    // The positions shown, in list order: the product's category is active and, for a query that is
    // not blank, its name or else its barcode holds the query (Turkish lower case on both sides).
    QList<int> filter(const QString& typed, const QSet<QString>& activeCategories) const;

private:
    QList<ProductRecord> m_products;
    QList<QString> m_categories;
    // Name and barcode in one text, split by a character no one types.
    QList<QString> m_keys;
};

} // namespace tarvo::catalog
