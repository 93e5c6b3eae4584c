#pragma once

#include "auth/ui/sign_in_screen_services.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace tarvo::backup {
class BackupRestore;
}
namespace tarvo::cloud {
class BusinessSyncSettings;
}

namespace tarvo::auth::ui {
class BusyButton;
class FormField;
class SegmentedSelector;
} // namespace tarvo::auth::ui

namespace tarvo::core {
class KitLabel;
}

namespace tarvo::mobile::ui {

// What the phone's staff sign-in reaches besides the sign-in's own services. The pairing must outlive
// the screen; the restore is got when the screen first needs it and must outlive the restore it starts.
struct PhoneStaffSignInServices {
    auth::ui::SignInScreenServices signIn;
    cloud::BusinessSyncSettings* pairing = nullptr; // the business pairing as last loaded
    std::function<backup::BackupRestore&()> backupRestore;
};

// The phone's staff sign-in: the main register's user names, not the cloud account's e-mail. An
// empty phone database is filled from the business's cloud backup first.
class PhoneStaffSignInScreen : public QWidget {
    Q_OBJECT
public:
    // signedInStart builds what takes this screen's place for a signed-in user.
    PhoneStaffSignInScreen(PhoneStaffSignInServices services,
        std::function<QWidget*(const QVariantMap& user, QWidget* parent)> signedInStart, QWidget* statusLine,
        QWidget* parent = nullptr);

    auth::ui::FormField* userNameField() const { return m_userName; }
    auth::ui::FormField* passwordField() const { return m_password; }
    auth::ui::SegmentedSelector* roleSelector() const { return m_role; }
    auth::ui::BusyButton* signInButton() const { return m_button; }
    core::KitLabel* hintLabel() const { return m_hint; }
    QWidget* syncingLine() const { return m_syncingLine; }
    bool isLoading() const { return m_loading; }
    bool isSyncing() const { return m_syncing; }
    bool isBusy() const { return m_loading || m_syncing; }

    QCoro::Task<> signInStaffOnPhone();
    QCoro::Task<> restoreIfLocalEmpty();

private:
    void refresh();
    void finish(const QVariantMap& user);

    const PhoneStaffSignInServices m_services;
    std::function<QWidget*(const QVariantMap&, QWidget*)> m_signedInStart;
    auth::ui::FormField* m_userName;
    auth::ui::FormField* m_password;
    auth::ui::SegmentedSelector* m_role;
    auth::ui::BusyButton* m_button;
    core::KitLabel* m_hint;
    QWidget* m_syncingLine;
    bool m_loading = false;
    bool m_syncing = false;
    bool m_signingIn = false;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::mobile::ui
