#pragma once

#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace tarvo::auth {
class PermissionChecks;
}

namespace tarvo::cloud {
class BusinessSyncSettings;
class DataRefreshTick;
class SyncIndicatorState;
} // namespace tarvo::cloud

namespace tarvo::restaurant {
class TableOrderService;
}

namespace tarvo::core {
class KitLabel;
}

namespace tarvo::mobile::ui {

class BadgeIconButton;

// What the waiter shell works with. Pointers must outlive the shell.
struct MobileRestaurantShellServices {
    const auth::PermissionChecks* checks = nullptr;
    cloud::BusinessSyncSettings* pairing = nullptr;
    cloud::SyncIndicatorState* syncIndicator = nullptr;
    cloud::DataRefreshTick* refreshTick = nullptr;
    restaurant::TableOrderService* tableOrders = nullptr;
    // The fresh users row of the record (the record itself when the row is gone).
    std::function<QCoro::Task<QVariantMap>(QVariantMap user)> reloadUser;
    // The signed-in user's id now; none once signed out.
    std::function<std::optional<qint64>()> sessionUserId;
    std::function<QCoro::Task<>(QVariantMap user)> startStaffSession;
    std::function<void(qint64 waiterId)> startWaiterPoll;
    std::function<void()> stopWaiterPoll;
    std::function<void(qint64 waiterId)> switchToSyncFallback;
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> tablesPage;
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> approvalsPage;
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> profilePage;
    // For a user who may approve: the notices around the tab pages (which it takes over), with the
    // action that selects "Onay". Empty: the pages stand alone.
    std::function<QWidget*(const QVariantMap& user, QWidget* pages, std::function<void()> openApprovals, QWidget* parent)>
        wrapPages;
    std::function<void()> reloadWaiterCalls;
};

// The waiter's phone layout: a dark page with the tabs "Masalar", "Onay" (for users who may approve)
// and "Profil". While it is open it polls the business feed for the waiter's tables and re-reads the
// user whenever the pairing, the sync or the data change, so changed rights apply without a new
// sign-in.
class MobileRestaurantShell : public QWidget {
    Q_OBJECT
public:
    MobileRestaurantShell(MobileRestaurantShellServices services, QVariantMap user, QWidget* parent = nullptr);
    ~MobileRestaurantShell() override;

    const QVariantMap& user() const { return m_user; }
    bool mayApprove() const;
    int tabCount() const { return mayApprove() ? 3 : 2; }
    int selectedTab() const { return m_selected; }
    QStringList tabLabels() const;
    QWidget* currentPage() const;
    BadgeIconButton* approvalButton() const { return m_approvalButton; }
    QWidget* pagesWrapper() const { return m_wrapper; }
    core::KitLabel* companyStrip() const { return m_strip; }

    void selectRestaurantTab(int index);
    QCoro::Task<> refreshSessionUser();

private:
    void redraw();
    void placePages(bool approver);

    MobileRestaurantShellServices m_services;
    QVariantMap m_user;
    int m_selected = 0;
    bool m_pagesForApprover = false;
    QWidget* m_stripBox = nullptr;
    core::KitLabel* m_strip = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_pageHost = nullptr;
    QWidget* m_wrapper = nullptr;
    QWidget* m_bar = nullptr;
    QList<QWidget*> m_tabButtons;
    BadgeIconButton* m_approvalButton = nullptr;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::mobile::ui
