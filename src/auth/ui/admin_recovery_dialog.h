#pragma once

#include "auth/ui/sign_in_screen_services.h"
#include "auth/ui/sign_in_widgets.h"

#include <QCoroTask>

class QStackedWidget;

namespace tarvo::auth::ui {

// "Şifremi unuttum": step 1 proves the enrolled authenticator of an administrator, step 2 sets the
// new password. It ends with success after a reset; "İptal", Escape or closing the window end it
// without result. However it ends, any grant it holds is cleared, so none outlives it.
class AdminRecoveryDialog : public SignInDialog {
    Q_OBJECT
public:
    AdminRecoveryDialog(SignInScreenServices services, QWidget* page);
    ~AdminRecoveryDialog() override;

    int step() const; // 1 or 2
    bool isBusy() const { return m_busy; }
    FormField* userNameField() const { return m_userName; }
    FormField* codeField() const { return m_code; }
    FormField* passwordField() const { return m_password; }
    FormField* repeatField() const { return m_repeat; }
    core::KitButton* cancelButton() const { return m_cancel; }
    BusyButton* verifyButton() const { return m_verify; }
    BusyButton* resetButton() const { return m_reset; }

    void done(int result) override;

private:
    void showStep(int step);
    void setBusy(bool busy);
    QCoro::Task<> verify();
    QCoro::Task<> reset();
    void releaseGrant();

    const SignInScreenServices m_services;
    QStackedWidget* m_steps;
    FormField* m_userName;
    FormField* m_code;
    FormField* m_password;
    FormField* m_repeat;
    core::KitButton* m_cancel;
    BusyButton* m_verify;
    BusyButton* m_reset;
    bool m_busy = false;
    bool m_released = false;
};

QCoro::Task<bool> showAdminRecoveryDialog(QWidget* page, SignInScreenServices services);

} // namespace tarvo::auth::ui
