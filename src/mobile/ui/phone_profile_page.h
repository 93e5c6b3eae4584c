#pragma once

#include "cloud/cloud_restore_port.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tarvo::auth {
class PermissionChecks;
}

namespace tarvo::cloud {
class BusinessSyncSettings;
}

namespace tarvo::core {
class KitLabel;
class SettingsListTile;
} // namespace tarvo::core

namespace tarvo::mobile::ui {

// What the waiter's profile tab works with. Pointers must outlive the page.
struct PhoneProfileServices {
    const auth::PermissionChecks* checks = nullptr;
    cloud::BusinessSyncSettings* pairing = nullptr;
    std::function<QWidget*(QWidget* parent)> syncIndicator;
    std::function<QWidget*(QWidget* parent)> themePicker;
    std::function<QWidget*(QWidget* parent)> businessesCard; // shown to administrators
    std::function<QWidget*(QWidget* parent)> branchList; // "Şube Yönetimi"
    std::function<QWidget*(QWidget* parent)> salePage; // the quick sale
    // The newest cloud backup, refused when older than the local data.
    std::function<QCoro::Task<cloud::SyncResult>()> restoreFromCloudBackup;
    std::function<void()> endStaffSession;
};

// "Profil" of the waiter shell: who is signed in, the quick sale, the data refresh from the cloud,
// branch administration for owners and signing out.
class PhoneProfilePage : public QWidget {
    Q_OBJECT
public:
    PhoneProfilePage(PhoneProfileServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    bool canSell() const;
    bool canUseSale() const;
    QString avatarText() const;
    core::KitLabel* nameLabel() const { return m_name; }
    QWidget* saleTile() const { return m_saleTile; }
    QWidget* syncTile() const { return m_syncTile; }
    QWidget* branchTile() const { return m_branchTile; }
    QString saleSubtitle() const;
    QString syncTitle() const;

    void openMobileSaleFromProfile();
    QCoro::Task<> syncNowFromProfile();
    void signOutFromProfile();

private:
    void redrawSaleCard();

    PhoneProfileServices m_services;
    QVariantMap m_user;
    bool m_busy = false;
    core::KitLabel* m_avatar = nullptr;
    core::KitLabel* m_name = nullptr;
    QWidget* m_saleCard = nullptr;
    QVBoxLayout* m_saleColumn = nullptr;
    QWidget* m_saleTile = nullptr;
    QWidget* m_syncTile = nullptr;
    QWidget* m_branchTile = nullptr;
    QString m_saleSubtitle;
    QString m_syncTitle;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::mobile::ui
