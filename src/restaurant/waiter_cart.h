#pragma once

#include "restaurant/table_order_records.h"
#include "sales/cart_line.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace tarvo::restaurant {

// May add orders to tables: restaurant mode, and an administrator or the table-order or waiter right
// (of the record itself, whoever is signed in).
bool canAddTableOrders(const QVariantMap& user, bool restaurantMode);

// The cart a waiter builds for one table. Lines with the same product and the same options are one
// line; the order the options were picked in does not matter.
class WaiterCart {
public:
    const QList<sales::CartLine>& lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    qint64 totalQuantity() const;
    double total() const; // the sum of the line totals, on the kuruş

    // A new line's key is the product id, "_" and the given time in microseconds.
    void addWaiterCartLine(qint64 productId, double unitPrice, const QList<sales::CartLineModifier>& options, qint64 nowMicros);
    void increase(const QString& key);
    // Lowers the quantity; the line goes at 1.
    void decrease(const QString& key);

    // The lines as an order: names from the menu ("Ürün #<id>" for a product it does not name), the
    // unit price with its options on the kuruş, the options as their stored JSON text (null without).
    QList<TableOrderLine> orderLines(const QHash<qint64, QString>& names) const;

private:
    QList<sales::CartLine> m_lines;
};

} // namespace tarvo::restaurant
