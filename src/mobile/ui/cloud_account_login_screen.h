#pragma once

#include "cloud/ui/account_phone_pages.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

namespace tarvo::auth::ui {
class BusyButton;
class FormField;
} // namespace tarvo::auth::ui

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::mobile::ui {

// "Bulut Hesabı": an unpaired phone signs in with the business's cloud account and is attached to its
// register in one step; the older pairing code stays one tap away.
class CloudAccountLoginScreen : public QWidget {
    Q_OBJECT
public:
    CloudAccountLoginScreen(cloud::ui::AccountPageServices services, std::function<void()> connected, QWidget* parent = nullptr);

    auth::ui::FormField* emailField() const { return m_email; }
    auth::ui::FormField* passwordField() const { return m_password; }
    auth::ui::BusyButton* signInButton() const { return m_button; }
    core::KitButton* pairingCodeButton() const { return m_pairingCode; }
    core::KitLabel* errorLabel() const { return m_error; }
    core::KitLabel* infoLabel() const { return m_info; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> connectRegisterFromLogin();

private:
    void setTexts(const QString& info, const QString& error);

    cloud::ui::AccountPageServices m_services;
    std::function<void()> m_connected;
    auth::ui::FormField* m_email;
    auth::ui::FormField* m_password;
    auth::ui::BusyButton* m_button;
    core::KitButton* m_pairingCode;
    core::KitLabel* m_info;
    core::KitLabel* m_error;
    bool m_busy = false;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::mobile::ui
