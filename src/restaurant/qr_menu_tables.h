#pragma once

#include "restaurant/qr_menu_records.h"
#include "restaurant/table_order_events.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::restaurant {

class QrMenuSettings;
class TableAssignmentService;
class TableOrderService;

// The largest whole-number id plus 1; "1" when no id is a number.
QString nextTableId(const QList<RestaurantTable>& tables);
// "Masa N" for the first N whose "masa N" no table is called (any case, trimmed).
QString nextTableName(const QList<RestaurantTable>& tables);
// Form encoding: letters, digits and "-._~" stay, a blank is "+", the rest percent-encoded UTF-8.
QString formEncode(const QString& text);
// The live menu address of the slug with table_id, masa and, when there is one, table_token; empty
// when the slug gives no address or the table has no id.
QString buildTableQrLink(const QString& baseUrl, const RestaurantTable& table, const QString& slug);

// What a table change came to; tables is the stored list after it.
struct QrMenuTableChange {
    enum class Outcome { done, unchanged, refused, failed };
    Outcome outcome = Outcome::failed;
    QString message; // why it was refused or failed
    QList<RestaurantTable> tables;
    bool ok() const { return outcome == Outcome::done || outcome == Outcome::unchanged; }
};

inline constexpr const char* kTableHasOpenOrdersMessage = "Masada açık sipariş var; önce hesabı kapatın.";

// Adding, renaming and deleting the restaurant's tables. Owned by the program, so a change under way
// when the screen closes still finishes. Use it from the UI thread.
class QrMenuTableActions {
public:
    struct Services {
        QrMenuSettings* settings = nullptr;
        data::DatabaseService* database = nullptr;
        TableAssignmentService* assignments = nullptr;
        TableOrderService* orders = nullptr; // its counts follow a deletion; may be none
        BusinessEventPost publish; // empty: rejections reach no other device
        std::shared_ptr<platform::Clock> clock;
    };

    explicit QrMenuTableActions(Services services);

    QCoro::Task<QrMenuTableChange> addMenuTable(QString name);
    QCoro::Task<QrMenuTableChange> addNextMenuTable();
    QCoro::Task<QrMenuTableChange> renameMenuTable(QString id, QString name);
    // Refused while the table has orders whose stock was taken (its bill is still open); otherwise
    // its waiting orders are rejected (and the other devices told), its waiter assignment removed and
    // the table taken off the list.
    QCoro::Task<QrMenuTableChange> deleteMenuTable(QString id);

private:
    QCoro::Task<std::optional<QList<RestaurantTable>>> readTables();
    QCoro::Task<QrMenuTableChange> storeTables(QList<RestaurantTable> tables);
    // Stores the tables read with one more, named name, at the end.
    QCoro::Task<QrMenuTableChange> storeWithTable(QList<RestaurantTable> tables, QString name);

    Services m_services;
};

} // namespace tarvo::restaurant
