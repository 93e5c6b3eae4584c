#pragma once

#include "data/sql.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

// What was sold in a period per product group (category) and per product: the lines of the orders
// that stand, at the lines' own prices, with the profit at today's buy prices.
namespace tarvo::reports {

inline const QString kUngroupedProducts = QStringLiteral("Grupsuz Ürünler");
inline const QString kUnnamedProduct = QStringLiteral("Muhtelif");

struct ItemSalesRow {
    QString name; // never empty
    double quantity = 0;
    double revenue = 0; // Σ quantity × unit price, in kuruş
    double profit = 0; // Σ (unit price − today's buy price) × quantity, in kuruş

    QVariantMap toMap() const; // name, quantity, revenue, profit
    bool operator==(const ItemSalesRow&) const = default;
};

// One row per category as stored (" Çay" and "Çay" apart, a missing and an empty category apart, both
// named kUngroupedProducts), by revenue then quantity, largest first. Lines of refunded orders and of
// products that no longer exist are left out. Throws.
QList<ItemSalesRow> readGroupSales(data::Sql& sql, const QDateTime& from, const QDateTime& to, std::optional<qint64> branchId);
// One row per product (products of the same name apart), by quantity then revenue. Throws.
QList<ItemSalesRow> readProductSales(data::Sql& sql, const QDateTime& from, const QDateTime& to, std::optional<qint64> branchId);

// The same on the read-only connection; a failure is logged and gives an empty list.
QFuture<QList<ItemSalesRow>> getGroupSales(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);
QFuture<QList<ItemSalesRow>> getProductSales(
    data::DatabaseService& database, QDateTime from, QDateTime to, std::optional<qint64> branchId);

} // namespace tarvo::reports
