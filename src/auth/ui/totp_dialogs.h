#pragma once

#include "auth/ui/sign_in_screen_services.h"
#include "auth/ui/sign_in_widgets.h"

#include <QCoroTask>
#include <QFuture>

namespace tarvo::core {
class KitLabel;
class QrCodeView;
} // namespace tarvo::core

namespace tarvo::auth::ui {

// The code check of an enrolled administrator at sign-in. "İptal" ends it without result; there is
// no limit on tries, and every checked wrong code is logged.
class TotpVerifyDialog : public SignInDialog {
    Q_OBJECT
public:
    TotpVerifyDialog(SignInScreenServices services, qint64 userId, QString userName, QWidget* page);

    FormField* codeField() const { return m_code; }
    core::KitButton* cancelButton() const { return m_cancel; }
    BusyButton* verifyButton() const { return m_verify; }
    bool isBusy() const { return m_busy; }

private:
    QCoro::Task<> check();
    void setBusy(bool busy);

    const SignInScreenServices m_services;
    const qint64 m_userId;
    const QString m_userName;
    FormField* m_code;
    core::KitButton* m_cancel;
    BusyButton* m_verify;
    bool m_busy = false;
};

// The mandatory enrolment of an administrator without two-factor authentication: a new secret as QR
// code and text, and only "Etkinleştir". Opening it clears a secret left by an unfinished enrolment.
class TotpSetupDialog : public SignInDialog {
    Q_OBJECT
public:
    TotpSetupDialog(SignInScreenServices services, qint64 userId, QString userName, QWidget* page);

    const QString& secret() const { return m_secret; }
    core::KitLabel* introLabel() const { return m_intro; }
    core::QrCodeView* qrCode() const { return m_qr; }
    QLineEdit* secretField() const { return m_secretField; }
    FormField* codeField() const { return m_code; }
    BusyButton* enableButton() const { return m_enable; }
    bool isBusy() const { return m_busy; }
    // Done once the leftover of an unfinished enrolment has been dealt with.
    QFuture<void> prepared() const { return m_prepared; }

private:
    QCoro::Task<> prepare();
    QCoro::Task<> enable();
    void setBusy(bool busy);

    const SignInScreenServices m_services;
    const qint64 m_userId;
    const QString m_userName;
    const QString m_secret;
    core::KitLabel* m_intro;
    core::QrCodeView* m_qr;
    QLineEdit* m_secretField;
    FormField* m_code;
    BusyButton* m_enable;
    bool m_busy = false;
    QFuture<void> m_prepared;
};

// Open the dialog over the page and give true only when it ended with success.
QCoro::Task<bool> showTotpVerifyDialog(QWidget* page, SignInScreenServices services, qint64 userId, QString userName);
QCoro::Task<bool> showTotpSetupDialog(QWidget* page, SignInScreenServices services, qint64 userId, QString userName);

} // namespace tarvo::auth::ui
