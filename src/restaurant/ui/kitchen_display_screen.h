#pragma once

#include "restaurant/table_order_records.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace tarvo::cloud {
class BusinessSyncSettings;
class SyncIndicatorState;
namespace ui {
class SyncIndicator;
}
} // namespace tarvo::cloud
namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class AlertSound;
class Clock;
} // namespace tarvo::platform

namespace tarvo::restaurant {
class KitchenService;
}

namespace tarvo::restaurant::ui {

struct KitchenDisplayServices {
    KitchenService* kitchen = nullptr;
    data::DatabaseService* database = nullptr; // the station lock setting
    platform::AlertSound* alertSound = nullptr;
    std::shared_ptr<platform::Clock> clock;
    // The pairing and the event polls, for the sync indicator; either missing: no indicator.
    cloud::BusinessSyncSettings* syncSettings = nullptr;
    cloud::SyncIndicatorState* syncState = nullptr;
    // Opens the main register's list of events that could not be applied; empty: the indicator only shows.
    std::function<void(QWidget* over)> openParkedEvents;
};

// The kitchen's ticket wall: every approved order with something left to prepare, by station,
// with the ready buttons and this device's station lock. Reloads every 20 seconds and advances the
// elapsed times every second; a ticket that appears plays the alert sound.
class KitchenDisplayScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 20000;
    static constexpr int kClockMs = 1000;

    explicit KitchenDisplayScreen(KitchenDisplayServices services, QWidget* parent = nullptr);
    ~KitchenDisplayScreen() override;

    bool isLoading() const { return m_loading; }
    bool isRefreshing() const { return m_refreshing; }
    bool isLocked() const { return m_locked; }
    QString titleText() const;
    QList<QVariantMap> visibleTickets() const;

    QCoro::Task<> refreshKitchenDisplay(bool silent = false);
    QCoro::Task<> lockKitchenStation();
    QCoro::Task<> unlockKitchenStation();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> loadKitchenDisplay();
    QCoro::Task<> loadKitchenStationLock();
    QCoro::Task<> loadKitchenTicketItems();
    void onKitchenDisplayQueueChanged();
    void settleVisibleCount();
    QCoro::Task<> markTicketReady(QVariantMap order);
    QCoro::Task<> markItemReady(QVariantMap item, QVariantMap order);
    void disposeKitchenDisplay();

    void redraw();
    void rebuildTickets();
    void updateElapsed();
    QWidget* buildTicket(const QVariantMap& order);
    int columnCount() const;

    KitchenDisplayServices m_services;
    bool m_loading = true;
    bool m_refreshing = false;
    bool m_locked = false;
    bool m_disposed = false;
    int m_lastVisibleCount = 0;
    KitchenItemsByOrder m_items;
    int m_builtColumns = 0;

    QTimer* m_refreshTimer = nullptr;
    QTimer* m_clockTimer = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_stationMenuButton = nullptr;
    QMenu* m_stationMenu = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QWidget* m_refreshSpinner = nullptr;
    QWidget* m_chips = nullptr;
    QList<QPushButton*> m_chipButtons;
    QWidget* m_lockRow = nullptr;
    QLabel* m_lockLine = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loadingPage = nullptr;
    QScrollArea* m_gridPage = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QLabel* m_emptyPage = nullptr;
    cloud::ui::SyncIndicator* m_syncIndicator = nullptr;

    struct TicketClock {
        QPointer<QWidget> card;
        QPointer<QLabel> elapsed;
        std::optional<QDateTime> start;
        std::optional<TicketUrgency> shownUrgency;
    };
    QList<TicketClock> m_ticketClocks;
};

} // namespace tarvo::restaurant::ui
