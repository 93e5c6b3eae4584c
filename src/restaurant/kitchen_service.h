#pragma once

#include "auth/audit_log.h"
#include "restaurant/table_order_events.h"
#include "restaurant/table_order_records.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::restaurant {

// The kitchen queue of this device (approved orders with something left to prepare), the station
// filter every kitchen screen of the process shares, and the ready actions. Notifies after every
// reload and filter change. Use it from the UI thread; it lives as long as the program.
class KitchenService : public QObject {
    Q_OBJECT
public:
    struct Services {
        data::DatabaseService* database = nullptr;
        std::shared_ptr<platform::Clock> clock;
        BusinessEventPost publish; // empty: nothing reaches the cloud
        std::function<QFuture<qint64>(auth::AuditEntry)> writeLog; // empty: no log rows
    };

    explicit KitchenService(Services services, QObject* parent = nullptr);

    const QList<QVariantMap>& orders() const { return m_orders; }
    const QString& stationFilter() const { return m_stationFilter; }
    // "all" stays "all"; anything else is normalised to one of the four stations.
    void setKitchenStationFilter(const QString& value);
    bool hasOpenItemForStation(const QList<QVariantMap>& items) const;
    QList<QVariantMap> visibleKitchenTickets(const KitchenItemsByOrder& items) const;

    // Moves finished orders on, then reads the queue and notifies. False when the read failed (it is
    // logged and the queue keeps what it held).
    QCoro::Task<bool> reloadKitchenQueue();
    // The item rows of every order in the queue, in one read; none when the read failed.
    QCoro::Task<std::optional<KitchenItemsByOrder>> loadKitchenItems();

    // The ready action of a whole ticket: its open items of the filter's station, or all of them.
    QCoro::Task<> markKitchenOrderReady(QVariantMap orderRow);
    QCoro::Task<> markKitchenItemReady(QVariantMap itemRow, QVariantMap orderRow);
    // For the appliers of another device's "prepared": every open item and the order; true when the
    // order is prepared afterwards.
    QCoro::Task<bool> markTableOrderPrepared(qint64 orderId);
    QCoro::Task<int> sweepPreparedOrders();

    // The order has nothing left to prepare: its event (when it came through the cloud) and its log
    // row, both sent off without waiting.
    void notifyTableOrderReady(QVariantMap orderRow, qint64 orderId);

signals:
    void changed();

private:
    QCoro::Task<bool> orderHasNoOpenItems(qint64 orderId);

    Services m_services;
    QList<QVariantMap> m_orders;
    QString m_stationFilter = kAllStations;
};

} // namespace tarvo::restaurant
