/*
 * Prepares a resolved category and a lower-cased search key for each product at construction, so
 * filter only scans them. Position i means the same product in all three lists, and filter returns
 * positions, not copies.
 */
#include "catalog/phone_product_list.h"

#include "catalog/category_inference.h"
#include "core/turkish_text.h"

#include <QHash>

namespace tarvo::catalog {

namespace {

// Keeps a query from matching across the end of the name and the start of the barcode: for "Su"
// and "869", typing "u8" finds nothing.
const QChar kKeySeparator(0x1F);

} // namespace

PhoneProductList::PhoneProductList(QList<ProductRecord> products)
    : m_products(std::move(products))
{
    QHash<QString, QString> resolved; // a shop has few category texts
    m_categories.reserve(m_products.size());
    m_keys.reserve(m_products.size());
    for (const ProductRecord& product : std::as_const(m_products)) {
        auto known = resolved.constFind(product.category);
        if (known == resolved.cend())
            known = resolved.insert(product.category, inferCategory(product.category));
        m_categories.append(*known);
        m_keys.append(core::turkishLower(product.name) + kKeySeparator + core::turkishLower(product.barcode));
    }
}

QList<int> PhoneProductList::filter(const QString& typed, const QSet<QString>& activeCategories) const
{
    const QString query = core::turkishLower(typed.trimmed());
    QList<int> shown;
    for (qsizetype i = 0; i < m_products.size(); ++i) {
        if (!activeCategories.contains(m_categories.at(i)))
            continue;
        if (query.isEmpty() || m_keys.at(i).contains(query))
            shown.append(int(i));
    }
    return shown;
}

} // namespace tarvo::catalog
