#pragma once

#include "catalog/product_record.h"

#include <QHash>
#include <QString>

namespace tarvo::sales {

// A product as the sales screen holds it. The cart rules read only these fields; the screen's reader
// fills them from a products row.
struct PosProduct {
    qint64 id = 0;
    QString name;
    double price = 0; // the base price: campaign gifts are valued at it
    qint64 stock = 0;
    bool stockTracked = true;
    QString unitType = QStringLiteral("Adet");
};

// The sales screen's indexes by id: products, and its active variants.
using PosProductIndex = QHash<qint64, PosProduct>;
using VariantIndex = QHash<qint64, catalog::ProductVariant>;

} // namespace tarvo::sales
