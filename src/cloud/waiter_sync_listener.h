#pragma once

#include "cloud/business_sync_listener.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class QTimer;

namespace tarvo::cloud {

// A waiter's phone or tablet: polls the same feed as the main register, but keeps only the orders
// and calls of the waiter's own tables, the order status changes, the QR menu tables, the waiter
// assignments and staff updates.
class MobileWaiterSyncListener : public QObject {
    Q_OBJECT
public:
    explicit MobileWaiterSyncListener(FeedListenerServices services, QObject* parent = nullptr);
    ~MobileWaiterSyncListener() override;

    // Remembers the waiter; when no timer runs, starts one (2 s fast, else 3 s) and polls at once.
    void startWaiterSyncListener(qint64 waiterUserId);
    // A changed value restarts a running timer with the new period, without an extra poll.
    void setWaiterFastPoll(bool fast);
    void stopPollingListener();

    bool isRunning() const { return m_timer != nullptr; }
    bool fastPoll() const { return m_fast; }
    std::optional<qint64> waiterUserId() const { return m_waiterId; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> pollWaiterEvents();
    QCoro::Task<bool> dispatchWaiterEvent(BusinessFeedEvent event, qint64 waiterId);

    QCoro::Task<bool> applyWaiterOrderEvent(BusinessFeedEvent event, qint64 waiterId);
    QCoro::Task<bool> applyWaiterOrderStatusEvent(BusinessFeedEvent event, QString status, qint64 waiterId);
    QCoro::Task<bool> applyWaiterCallEvent(BusinessFeedEvent event, qint64 waiterId);
    QCoro::Task<bool> applyWaiterCatalogRefreshEvent(BusinessFeedEvent event);

    // Records one open call of a table (a later call of the same table replaces it); false when the
    // call could not be stored.
    QCoro::Task<bool> addPendingWaiterCall(std::optional<QString> message, QString tableId, QString tableName);

private:
    int period() const;
    QCoro::Task<std::optional<QString>> waiterUsername(qint64 waiterId);

    FeedListenerServices m_services;
    QTimer* m_timer = nullptr;
    bool m_busy = false;
    bool m_fast = false;
    std::optional<qint64> m_waiterId;
};

// The phone home's start: nothing is pulled.
SyncOutcome skipMobileStartupPull();

} // namespace tarvo::cloud
