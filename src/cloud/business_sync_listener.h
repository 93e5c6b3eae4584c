#pragma once

#include "cloud/business_feed.h"
#include "cloud/sync_data_hooks.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform
namespace tarvo::sales {
class SaleRecordService;
}
namespace tarvo::restaurant {
class KitchenService;
class TableOrderService;
class WaiterTables;
} // namespace tarvo::restaurant

namespace tarvo::cloud {

class BusinessEventPublisher;
class BusinessSyncSettings;
class DataFlowStatus;
class DataRefreshTick;
class PortalPulls;
class SyncIndicatorState;

// What both event pollers of a device work with; everything must outlive them.
struct FeedListenerServices {
    BusinessEventFeed* feed = nullptr;
    platform::PreferencesLoader* preferences = nullptr;
    BusinessSyncSettings* settings = nullptr;
    SyncIndicatorState* indicator = nullptr;
    DataFlowStatus* dataFlow = nullptr;
    DataRefreshTick* refreshTick = nullptr;
    data::DatabaseService* database = nullptr;
    const platform::Clock* clock = nullptr;
    sales::SaleRecordService* sales = nullptr;
    restaurant::TableOrderService* tableOrders = nullptr;
    restaurant::KitchenService* kitchen = nullptr;
    restaurant::WaiterTables* waiterTables = nullptr;
    BusinessEventPublisher* publisher = nullptr;
    PortalPulls* portal = nullptr;
    std::function<bool()> restaurantMode; // empty: not in restaurant mode
    SyncDataHooks hooks;
};

inline const QString kBusinessSyncTimerName = QStringLiteral("businessSyncPoll");
inline const QString kWaiterSyncTimerName = QStringLiteral("waiterSyncPoll");
inline constexpr int kBusinessSyncPeriodMs = 3000;
inline constexpr int kWaiterFastPeriodMs = 2000;
inline constexpr int kWaiterPeriodMs = 3000;

// Which senders an event is taken from: never this device itself; a phone's sale and data slice
// only from a phone, a guest only with a submitted order, a portal backup only from the portal.
bool isEventFromExpectedSender(const BusinessFeedEvent& event, const QString& ownDeviceCode);

// The local table order an event about an order names: by its submitted event id, else by the
// event's own id. The sender's own row id never names a row here.
QCoro::Task<std::optional<qint64>> resolveEventTableOrderId(
    data::DatabaseService& database, QJsonObject payload, QString eventId);

// The appliers that both pollers share.
QCoro::Task<bool> applyWaiterAssignmentsEvent(const SyncDataHooks& hooks, QJsonObject payload);
QCoro::Task<bool> applyQrMenuTablesEvent(data::DatabaseService& database, const SyncDataHooks& hooks, QJsonObject payload);

// The main register's poller: every 3 seconds while the desktop shell is open, it applies the
// feed's events to this register's database, each once.
class BusinessSyncListener : public QObject {
    Q_OBJECT
public:
    explicit BusinessSyncListener(FeedListenerServices services, QObject* parent = nullptr);
    ~BusinessSyncListener() override;

    // The periodic timer, one poll at once and the restaurant start hooks; nothing while a timer runs.
    void startBusinessSyncListener();
    void stopTimer();
    bool isRunning() const;
    bool isBusy() const { return m_busy; }

    QCoro::Task<> pollBusinessEvents();
    // Applies a set-aside event again with the handler of its type; never alongside a tick.
    QCoro::Task<ParkedRetryResult> retryParkedEvent(QString eventId);
    QCoro::Task<bool> dispatchBusinessEvent(BusinessFeedEvent event);

    QCoro::Task<bool> applyOrderCreatedEvent(BusinessFeedEvent event);
    QCoro::Task<bool> applyTableOrderSubmittedEvent(BusinessFeedEvent event);
    QCoro::Task<bool> applyTableOrderApprovedEvent(BusinessFeedEvent event);
    QCoro::Task<bool> applyTableOrderStatusEvent(BusinessFeedEvent event, QString status);
    QCoro::Task<bool> applyCatalogRefreshEvent(BusinessFeedEvent event);
    QCoro::Task<bool> applyMobileDataChangedEvent(BusinessFeedEvent event);
    QCoro::Task<bool> applyOrdersUpdatedEvent(BusinessFeedEvent event);

    // The restaurant start hooks: on a paired main register in restaurant mode, post the waiter
    // assignments and the QR menu tables again.
    QCoro::Task<> publishWaiterAssignmentsOnStart();
    QCoro::Task<> publishQrMenuTablesOnStart();

private:
    QCoro::Task<bool> pairedAsPrimary();

    FeedListenerServices m_services;
    QTimer* m_timer = nullptr;
    bool m_busy = false;
};

} // namespace tarvo::cloud
