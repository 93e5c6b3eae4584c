#pragma once

#include "core/ordered_json.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace tarvo::restaurant {

// Status texts of table_orders.status.
namespace TableOrderStatus {
inline const QString submitted = QStringLiteral("submitted");
inline const QString approved = QStringLiteral("approved");
inline const QString prepared = QStringLiteral("prepared");
inline const QString completed = QStringLiteral("completed");
inline const QString rejected = QStringLiteral("rejected");
} // namespace TableOrderStatus

// Orders still at the table, older status texts included: nothing writes "open", "pending" or
// "accepted" any more, but rows of earlier versions carry them.
inline constexpr const char* kActiveStatusSql = "('approved', 'prepared', 'open', 'pending', 'accepted')";

inline const QString kWaiterMobileSource = QStringLiteral("waiter_mobile");
inline const QString kQrCloudSource = QStringLiteral("qr_cloud");

// One line of a table order as the operations pass it around, read leniently from a map: the
// quantity an integer or the integer of its text, the price a number or the number of its text.
struct TableOrderLine {
    qint64 itemId = 0; // its table_order_items row, when read from one for the checkout
    qint64 productId = 0;
    QString productName;
    qint64 quantity = 0;
    double unitPrice = 0;
    QVariant modifiersJson; // text, or null for none
    std::optional<QString> kitchenStatus;

    static TableOrderLine fromMap(const QVariantMap& map);
    // product_id, product_name, quantity, unit_price, modifiers_json and kitchen_status when set.
    core::OrderedJson toJson() const;
    bool operator==(const TableOrderLine&) const = default;
};

QList<TableOrderLine> tableOrderLinesFromMaps(const QList<QVariantMap>& maps);
// Sum of quantity × unit price, on the kuruş.
double tableOrderTotal(const QList<TableOrderLine>& lines);

// One table's open orders as the overviews show them, built afresh on every read.
struct TableOverview {
    QString tableId;
    QString name; // the first order's table_name, else the table id
    QList<QVariantMap> orders; // in the order they were read
    QList<QVariantMap> lines; // their lines with is_cancelled 0
    double total = 0; // sum of quantity × unit_price
    bool awaitingApproval = false; // an order is submitted (never in the active-only overview)

    // The lines' quantities as whole numbers ("5 kalem").
    qint64 lineCount() const;
    QList<qint64> orderIds() const;
};

// Kitchen stations: "Genel", "Izgara", "Bar", "Tatlı" for the four keys; a blank value is "Genel"
// and any other text is shown trimmed, as stored.
QString kitchenStationLabel(const QVariant& station);
inline const QString kAllStations = QStringLiteral("all");

// A kitchen item row (table_order_items plus kitchen_station) that still waits for the kitchen.
bool isOpenKitchenItem(const QVariantMap& item);
// An open item of the station; every station for "all". Stations are compared normalised.
bool hasOpenItemForStation(const QList<QVariantMap>& items, const QString& stationFilter);
// The item rows of one station ("all": every row), prepared ones included.
QList<QVariantMap> itemsOfStation(const QList<QVariantMap>& items, const QString& stationFilter);

using KitchenItemsByOrder = QHash<qint64, QList<QVariantMap>>;
// The orders, in their order, that hold an open item of the station among their loaded items; an
// order whose items are not loaded is not visible.
QList<QVariantMap> visibleKitchenTickets(
    const QList<QVariantMap>& orders, const KitchenItemsByOrder& items, const QString& stationFilter);

// The table part of a log row: the trimmed name, else the trimmed id.
QString tableLabelForLog(const QVariant& tableId, const QVariant& tableName);

// Elapsed times of a ticket, from its approved_at (else created_at).
std::optional<QDateTime> ticketStartTime(const QVariantMap& order);
QString formatKitchenElapsed(std::optional<qint64> elapsedSeconds); // "5dk 07sn", "1s 0dk", "—"
enum class TicketUrgency { calm, late, overdue }; // below 10 minutes, below 20, 20 and more
TicketUrgency ticketUrgency(std::optional<qint64> elapsedSeconds);
QString formatTicketTime(const QVariant& text); // "09:07", or "—"
QString ticketSourceLabel(const QVariant& source); // "QR", "Garson", "Kasa" or the text

} // namespace tarvo::restaurant
