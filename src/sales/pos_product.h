#pragma once

#include "catalog/product_record.h"

#include <QHash>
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

// The sales screen's indexes by id: products, and its active variants.
using PosProductIndex = QHash<qint64, PosProduct>;
using VariantIndex = QHash<qint64, catalog::ProductVariant>;

} // namespace tarvo::sales
