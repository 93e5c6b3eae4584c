#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QStackedLayout;

namespace tarvo::auth {
class PermissionChecks;
}

namespace tarvo::core {
class BusinessProfileSource;
class KitButton;
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::settings::ui {

// How a data refresh from the cloud ended; the message is the restore's own.
struct ProfileSyncOutcome {
    bool ok = false;
    std::optional<QString> message;
};

// The sync card of the profile page: the pairing and last-sync rows of the cloud subsystem and the
// button that starts the refresh. The page says when a refresh runs; the card asks for one.
class ProfileSyncCard : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    virtual void setBusy(bool busy) = 0;

signals:
    void syncRequested();
};

// What the profile page works with. Pointers must outlive the page.
struct MobileProfileServices {
    data::DatabaseService* database = nullptr; // where the company row is written
    const auth::PermissionChecks* permissions = nullptr; // for the role label
    core::BusinessProfileSource* businessProfile = nullptr;
    std::function<QFuture<std::optional<QVariantMap>>()> readCompanyInfo;
    // Whether the signed-in user may change the business details now; asked before every save.
    std::function<QCoro::Task<bool>()> checkRight;
    // The refresh: the pairing settings read anew, then the latest cloud backup of the business
    // restored by force. Without a restore every refresh fails.
    std::function<QCoro::Task<>()> loadBusinessSyncSettings;
    std::function<QCoro::Task<ProfileSyncOutcome>()> restoreFromCloudBackup;
    std::function<bool()> isPaired; // this device is paired with a business
    // The cloud subsystem's sync card; a card with the button alone while it is missing.
    std::function<ProfileSyncCard*(QWidget* parent)> syncCard;
    // Signing out: the staff session is cleared, then the navigation puts the phone staff sign-in in
    // place of every page it holds, this one included.
    std::function<void()> clearStaffSession;
    std::function<void(QWidget* page)> showStaffSignIn;
};

// "Profil", the phone page of the signed-in user: who is signed in, the business profile, the data
// refresh, the company details with their save button, and signing out.
class MobileProfileScreen : public QWidget {
    Q_OBJECT
public:
    MobileProfileScreen(MobileProfileServices services, QVariantMap user, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    bool isSyncing() const { return m_syncing; }
    core::MobilePageScaffold* scaffold() const { return m_scaffold; }
    core::KitLabel* userNameLabel() const { return m_userName; }
    core::KitLabel* userRoleLabel() const { return m_userRole; }
    QWidget* businessProfileCard() const { return m_profileCard; }
    ProfileSyncCard* syncCard() const { return m_syncCard; }
    QLineEdit* companyNameField() const { return m_name; }
    QLineEdit* taxNoField() const { return m_taxNo; }
    QLineEdit* phoneField() const { return m_phone; }
    QPlainTextEdit* addressField() const { return m_address; }
    core::KitButton* saveButton() const { return m_save; }
    core::KitButton* logoutButton() const { return m_logout; }

    QCoro::Task<> loadCompanyInfoIntoForm();
    QCoro::Task<> saveProfileCompanyInfo();
    QCoro::Task<> runSyncNow();
    void logoutFromProfile();

private:
    void setSaving(bool saving);

    MobileProfileServices m_services;
    QVariantMap m_user;
    bool m_loading = true;
    bool m_saving = false;
    bool m_syncing = false;

    core::MobilePageScaffold* m_scaffold = nullptr;
    QStackedLayout* m_stack = nullptr;
    core::KitLabel* m_userName = nullptr;
    core::KitLabel* m_userRole = nullptr;
    QWidget* m_profileCard = nullptr;
    ProfileSyncCard* m_syncCard = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_taxNo = nullptr;
    QLineEdit* m_phone = nullptr;
    QPlainTextEdit* m_address = nullptr;
    core::KitButton* m_save = nullptr;
    core::KitButton* m_logout = nullptr;
};

} // namespace tarvo::settings::ui
