#pragma once

#include "core/ui/screen_hooks.h"
#include "mobile/home_figures.h"
#include "mobile/mobile_menu.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QScrollArea;

namespace tarvo::cloud {
class BusinessSyncSettings;
class DataFlowStatus;
class SyncNotices;
} // namespace tarvo::cloud

namespace tarvo::restaurant {
class TableOrderService;
}

namespace tarvo::core {
class KitLabel;
class TodayRevenueCard;
} // namespace tarvo::core

namespace tarvo::mobile::ui {

class MenuTileGrid;

// What the phone home works with. Pointers must outlive the home.
struct MobileHomeServices {
    MobileMenuRules rules;
    cloud::BusinessSyncSettings* pairing = nullptr;
    cloud::SyncNotices* syncNotices = nullptr;
    cloud::DataFlowStatus* dataFlow = nullptr;
    restaurant::TableOrderService* tableOrders = nullptr; // the approval badge
    HomeFigureSources figures;
    // The page of a module key for the user; null for a key without one.
    std::function<QWidget*(const QString& key, const QVariantMap& user, QWidget* parent)> modulePage;
    std::function<QWidget*(QWidget* parent)> noticesPage; // "Bildirimler"
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> pairedChip; // administrators only
    std::function<void(qint64 waiterId)> startWaiterPoll;
    std::function<void()> stopWaiterPoll;
    std::function<void()> endStaffSession;
};

// The first page of a signed-in user on a phone: a header with the business, the role and today's
// figures, and the grid of the modules the user may open.
class MobileHomeScreen : public QWidget {
    Q_OBJECT
public:
    MobileHomeScreen(MobileHomeServices services, QVariantMap user, QWidget* parent = nullptr);
    ~MobileHomeScreen() override;

    bool isLoading() const { return m_loading; }
    const HomeFigures& figures() const { return m_figures; }
    bool isCompact() const;
    QList<MobileMenuItem> visibleMenu() const { return visibleMenuItems(m_services.rules, m_user); }
    // The tiles as drawn, in order, and the tile of a label.
    QList<QWidget*> tiles() const;
    QWidget* tile(const QString& label) const;
    core::KitLabel* titleLabel() const { return m_title; }
    core::KitLabel* roleLabel() const { return m_role; }
    core::TodayRevenueCard* revenueCard() const { return m_card; }
    QWidget* header() const { return m_header; }
    QAbstractButton* noticeButton() const { return m_bell; }
    QAbstractButton* restaurantButton() const { return m_restaurant; }
    QAbstractButton* logoutButton() const { return m_logout; }
    QWidget* emptyNote() const { return m_empty; }

    QCoro::Task<> loadTodayFigures();
    void openModuleScreen(const MobileMenuItem& item);
    void openNotices();
    void logout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    SalePairing salePairing() const;
    void rebuildMenu();
    void rebuildHeader();
    void placeHeader();
    void onSyncNotices();

    MobileHomeServices m_services;
    QVariantMap m_user;
    bool m_loading = true;
    HomeFigures m_figures;
    quint64 m_loadGeneration = 0;
    QWidget* m_header = nullptr;
    QAbstractButton* m_person = nullptr;
    QAbstractButton* m_bell = nullptr;
    QAbstractButton* m_restaurant = nullptr;
    QAbstractButton* m_logout = nullptr;
    core::KitLabel* m_title = nullptr;
    core::KitLabel* m_role = nullptr;
    QWidget* m_chip = nullptr;
    QWidget* m_cardHost = nullptr;
    core::TodayRevenueCard* m_card = nullptr;
    QScrollArea* m_scroll = nullptr;
    MenuTileGrid* m_grid = nullptr;
    QWidget* m_empty = nullptr;
    bool m_lastCompact = false;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::mobile::ui
