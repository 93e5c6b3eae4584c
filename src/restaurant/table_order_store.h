#pragma once

#include "data/sql.h"
#include "restaurant/table_order_records.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace tarvo::restaurant {

// The table-order statements, for use inside database jobs; they throw SqlError, and the stock steps
// throw sales::SaleStockError with the text the user is shown.

// The column and indexes table orders need beyond the base schema; run after every opening.
void prepareRestaurantSchema(data::Sql& sql);

// An approval found the order no longer waiting for it.
inline constexpr const char* kNotAwaitingApprovalMessage = "Sipariş artık onay beklemiyor.";
class NotAwaitingApprovalError : public std::runtime_error {
public:
    NotAwaitingApprovalError();
};

struct NewTableOrder {
    std::optional<qint64> assignedWaiterId;
    QList<TableOrderLine> lines;
    QString note; // empty: none
    QString source;
    QString status;
    QString tableId;
    QString tableName;
    std::optional<qint64> approvedByUserId;
    QString remoteEventId; // empty: none
    QString originKey; // empty: none
    // Why an order another device already sent to the kitchen waits here for a decision (the
    // stock this register lacks); empty: none.
    QString holdReason;
};

// The order row, its lines, and for an approved order the stock check and take, in one transaction.
// Gives the new id; throws on any failure, an empty line list included (nothing is kept).
qint64 insertTableOrder(data::Sql& sql, const QDateTime& now, const NewTableOrder& order);
void insertTableOrderItems(data::Sql& sql, qint64 orderId, const QList<TableOrderLine>& lines);

// Run inside the caller's transaction.
void checkTableOrderStock(data::Sql& sql, const QList<TableOrderLine>& lines);
void takeTableOrderStock(data::Sql& sql, const QDateTime& now, const QList<TableOrderLine>& lines, qint64 orderId);

// Approves a submitted order with the given lines in one transaction: throws NotAwaitingApprovalError
// when it is no longer submitted (nothing changed, no stock taken), the stock errors when short.
void approveTableOrderRows(data::Sql& sql, const QDateTime& now, qint64 approverUserId,
    const QList<TableOrderLine>& lines, const std::optional<QString>& note, qint64 orderId);

bool setTableOrderStatusRow(data::Sql& sql, const QDateTime& now, qint64 orderId, const QString& status);

struct TableOrderCounts {
    int active = 0;
    int submitted = 0;
};
// The submitted count overall without a waiter, else of the waiter's orders and tables.
TableOrderCounts countTableOrders(data::Sql& sql, std::optional<qint64> waiterId, const QStringList& waiterTables);
QList<QVariantMap> listSubmittedTableOrders(
    data::Sql& sql, std::optional<qint64> waiterId, const QStringList& tableIds);

// The tables of the QR menu (setting qr_menu_tables): id → name, in stored order.
struct StoredTable {
    QString id;
    QString name;
};
QList<StoredTable> readStoredTables(data::Sql& sql);

// --- kitchen ---
QList<QVariantMap> listKitchenOrders(data::Sql& sql);
QList<QVariantMap> listTableOrderItems(data::Sql& sql, qint64 orderId);
bool orderHasNoOpenItems(data::Sql& sql, qint64 orderId);
int sweepPreparedOrders(data::Sql& sql, const QDateTime& now);
bool settlePreparedOrder(data::Sql& sql, qint64 orderId, const QDateTime& now);
bool markTableOrderPrepared(data::Sql& sql, qint64 orderId, const QDateTime& now);
bool markKitchenStationReady(data::Sql& sql, qint64 orderId, const QString& station, const QDateTime& now);
bool markTableOrderItemPrepared(data::Sql& sql, qint64 itemId, const QDateTime& now);

} // namespace tarvo::restaurant
