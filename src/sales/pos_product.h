#pragma once

#include "catalog/product_record.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tarvo::sales {

// A product as the sales screen holds it. The cart rules read only the first fields; the screen's
// reader (posProductFromMap) fills them all from a products row. Never changed once built.
struct PosProduct {
    qint64 id = 0;
    QString name;
    double price = 0; // the base price: campaign gifts are valued at it
    double stock = 0; // in unitType, as catalog::ProductRecord::stock
    bool stockTracked = true;
    QString unitType = QStringLiteral("Adet");
    QString barcode; // trimmed; empty: none
    QString category; // resolved to a known category name
    QString productType = QStringLiteral("retail"); // "retail" or "restaurant"
    QString imagePath; // trimmed; empty: none
    double buyPrice = 0;
    int vatRate = 18;

    bool isRestaurantProduct() const { return productType == QLatin1String("restaurant"); }
    bool operator==(const PosProduct&) const = default;
};

// The sales screen's products by id, in the order they came: each product is held once, in a list,
// and found through the positions of their ids (half a million products must not be held twice).
// Insert replaces a product already held under its id, in its place; a list with an id twice finds the
// later one, as a map built from it would.
class PosProductIndex {
public:
    PosProductIndex() = default;
    explicit PosProductIndex(QList<PosProduct> products)
        : m_products(std::move(products))
    {
        m_positions.reserve(m_products.size());
        for (qsizetype i = 0; i < m_products.size(); ++i)
            m_positions.insert(m_products.at(i).id, i);
    }

    void reserve(qsizetype size)
    {
        m_products.reserve(size);
        m_positions.reserve(size);
    }
    void insert(qint64 id, const PosProduct& product) { (*this)[id] = product; }
    PosProduct& operator[](qint64 id)
    {
        const auto found = m_positions.constFind(id);
        if (found != m_positions.constEnd())
            return m_products[*found];
        m_positions.insert(id, m_products.size());
        PosProduct& added = m_products.emplace_back();
        added.id = id;
        return added;
    }
    // Null when the id is not held (compare with constEnd()).
    const PosProduct* constFind(qint64 id) const
    {
        const auto found = m_positions.constFind(id);
        return found == m_positions.constEnd() ? nullptr : &m_products.at(*found);
    }
    const PosProduct* constEnd() const { return nullptr; }
    bool contains(qint64 id) const { return m_positions.contains(id); }
    PosProduct value(qint64 id) const
    {
        const PosProduct* found = constFind(id);
        return found ? *found : PosProduct {};
    }
    qsizetype size() const { return m_positions.size(); }
    bool isEmpty() const { return m_positions.isEmpty(); }
    // Every product held, in the order it came.
    const QList<PosProduct>& products() const { return m_products; }

private:
    QList<PosProduct> m_products;
    QHash<qint64, qsizetype> m_positions;
};

using VariantIndex = QHash<qint64, catalog::ProductVariant>;

} // namespace tarvo::sales
