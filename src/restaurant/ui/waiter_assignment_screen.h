#pragma once

#include "restaurant/qr_menu_records.h"
#include "restaurant/table_assignment_service.h"
#include "restaurant/ui/restaurant_page.h"
#include "restaurant/ui/restaurant_screen_services.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QVariantMap>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tarvo::restaurant::ui {

// full_name, else username, else "Kullanıcı #<id>"; " (garson yetkisi yok)" after it unless the id is
// one of the waiters'.
QString waiterLabel(const QVariantMap& user, const QSet<qint64>& waiterIds);
// The waiters, then each assigned id not among them (its active user, else a record of the id
// alone), sorted by label.
QList<QVariantMap> offeredWaiters(const QList<QVariantMap>& waiters, const QList<QVariantMap>& activeUsers,
    const WaiterAssignmentMap& assignments);

// One waiter selector per table; every choice is stored at once.
class WaiterAssignmentScreen : public RestaurantPage {
    Q_OBJECT
public:
    explicit WaiterAssignmentScreen(RestaurantScreenServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    QCoro::Task<> load();
    // The table's choice: none for "Atanmadı".
    QCoro::Task<> chooseWaiter(QString tableId, std::optional<qint64> userId);

private:
    void redraw();

    RestaurantScreenServices m_services;
    bool m_loading = true;
    QList<RestaurantTable> m_tables;
    QList<QVariantMap> m_activeUsers;
    QList<QVariantMap> m_waiters;
    WaiterAssignmentMap m_assignments;

    QToolButton* m_refresh = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_emptyPage = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

} // namespace tarvo::restaurant::ui
