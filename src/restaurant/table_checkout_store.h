#pragma once

#include "data/sql.h"
#include "restaurant/table_order_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <stdexcept>

namespace tarvo::restaurant {

// The statements behind the table overviews and the table checkout, for use inside database jobs.

// A change of a table's lines that was refused; its text is shown as it is.
class TableLineRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Orders with an active status, by created_at.
QList<QVariantMap> listActiveTableOrders(data::Sql& sql);
// The active orders followed by the submitted ones (keepAwaiting on), or the active ones alone.
QList<TableOverview> listTableOverviewRows(data::Sql& sql, bool withSubmitted);
// Groups the orders by table id (missing or empty ids left out), with their open lines; groups
// without a line yield nothing; sorted by name in character-code order.
QList<TableOverview> buildTableOverview(data::Sql& sql, const QList<QVariantMap>& orders, bool keepAwaiting);

// The open lines of the orders, order by order; lines without id or product id skipped.
QList<TableOrderLine> listTableOrderLineRows(data::Sql& sql, const QList<qint64>& orderIds);
// The rows of these orders, read by id (any age), in id order.
QList<QVariantMap> listTableOrdersByIds(data::Sql& sql, const QList<qint64>& orderIds);

bool isTableOrderActive(data::Sql& sql, qint64 orderId);
void recomputeTableOrderTotal(data::Sql& sql, qint64 orderId, const QDateTime& now);
void reopenPreparedTableOrder(data::Sql& sql, qint64 orderId, const QDateTime& now);

// One transaction each. Cancelling gives false when the line cannot be cancelled (nothing changed);
// the other two throw TableLineRefusal or the stock errors, with nothing changed.
bool cancelTableLineRows(data::Sql& sql, qint64 itemId, const QDateTime& now);
void increaseTableLineRows(data::Sql& sql, qint64 itemId, const QDateTime& now);
// The id of the line that took the unit: a matching line of the newest order grown by one, else a new line.
qint64 addProductToTableOrderRows(data::Sql& sql, const QList<qint64>& orderIds, qint64 productId,
    const QString& productName, double unitPrice, const QString& modifiersJson, const QDateTime& now);

// Sets the still-active orders among the ids to "completed"; gives how many changed.
int completeActiveTableOrders(data::Sql& sql, const QList<qint64>& orderIds, const QDateTime& now);

} // namespace tarvo::restaurant
