#pragma once

#include "auth/ui/sign_in_screen_services.h"
#include "auth/ui/sign_in_widgets.h"

#include <QCoroTask>

#include <optional>

namespace tarvo::core {
class QrCodeView;
class BusySpinner;
}

namespace tarvo::auth::ui {

// The forced security setup of an account marked must_change_password: a new password and, for an
// administrator, either the enrolment of a new secret or the current code. Only "Kaydet"; no cancel.
// The password write is the staff session's: the caller signs the user in first.
class SecuritySetupDialog : public SignInDialog {
    Q_OBJECT
public:
    SecuritySetupDialog(SignInScreenServices services, qint64 userId, QString userName, QWidget* page);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool isAdministrator() const { return m_administrator; }
    bool isEnrolled() const { return m_enrolled; }
    const std::optional<QString>& newSecret() const { return m_secret; }

    core::KitLabel* introText() const { return m_intro; }
    core::QrCodeView* qrCode() const { return m_qr; } // enrolment only
    FormField* setupCodeField() const { return m_setupCode; } // enrolment only
    FormField* currentCodeField() const { return m_currentCode; } // enrolled administrator only
    FormField* passwordField() const { return m_password; }
    FormField* repeatField() const { return m_repeat; }
    BusyButton* saveButton() const { return m_save; }

signals:
    void loaded();

private:
    QCoro::Task<> load();
    void buildForm();
    QCoro::Task<> save();
    void setBusy(bool busy);
    std::optional<QString> initialPassword() const;

    const SignInScreenServices m_services;
    const qint64 m_userId;
    const QString m_userName;
    bool m_loading = true;
    bool m_busy = false;
    bool m_administrator = false;
    bool m_enrolled = false;
    std::optional<QString> m_secret;

    core::BusySpinner* m_spinner;
    core::KitLabel* m_intro = nullptr;
    core::QrCodeView* m_qr = nullptr;
    FormField* m_setupCode = nullptr;
    FormField* m_currentCode = nullptr;
    FormField* m_password = nullptr;
    FormField* m_repeat = nullptr;
    BusyButton* m_save;
};

QCoro::Task<bool> showSecuritySetupDialog(QWidget* page, SignInScreenServices services, qint64 userId, QString userName);

} // namespace tarvo::auth::ui
