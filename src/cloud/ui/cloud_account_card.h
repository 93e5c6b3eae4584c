#pragma once

#include "cloud/account_session.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QProgressBar;
class QStackedLayout;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
class KitLabel;
} // namespace tarvo::core

namespace tarvo::cloud::ui {

class AccountRegisterList;

// A hidden-text field with the eye button that shows and hides what was typed.
QLineEdit* makeAccountPasswordField(const QString& placeholder, QWidget* parent);

// "E-posta değiştir": the new address and the current password. Closes accepted only when the cloud
// took the change; every refusal stays in the dialog.
class AccountEmailChangeDialog : public QDialog {
    Q_OBJECT
public:
    AccountEmailChangeDialog(AccountSession& session, QString currentEmail, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    core::KitLabel* emailError() const { return m_emailError; }
    core::KitLabel* passwordError() const { return m_passwordError; }
    core::KitLabel* errorLabel() const { return m_error; }
    core::KitButton* cancelButton() const { return m_cancel; }
    core::KitButton* submitButton() const { return m_submit; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> submitAccountEmailChange();

private:
    bool validate();
    void setBusy(bool busy);

    AccountSession& m_session;
    QString m_currentEmail;
    QLineEdit* m_email;
    QLineEdit* m_password;
    core::KitLabel* m_emailError;
    core::KitLabel* m_passwordError;
    core::KitLabel* m_error;
    core::KitButton* m_cancel;
    core::KitButton* m_submit;
    QWidget* m_submitSpinner;
    bool m_busy = false;
};

// The counter's sign-in to the cloud account: e-mail and password. Closes accepted once signed in.
class AccountSignInDialog : public QDialog {
    Q_OBJECT
public:
    AccountSignInDialog(AccountSession& session, QWidget* parent = nullptr);

    QLineEdit* emailField() const { return m_email; }
    QLineEdit* passwordField() const { return m_password; }
    core::KitLabel* errorLabel() const { return m_error; }
    core::KitButton* submitButton() const { return m_submit; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> submitSignIn();

private:
    void setBusy(bool busy);

    AccountSession& m_session;
    QLineEdit* m_email;
    QLineEdit* m_password;
    core::KitLabel* m_error;
    core::KitButton* m_submit;
    QWidget* m_submitSpinner;
    bool m_busy = false;
};

// The settings page's card of the cloud account: who is signed in on this device, the account's
// registers with the one this device is paired with marked, and the account's actions. Takes no room
// while the cloud is not configured. Both services must outlive the card.
class CloudAccountCard : public QWidget {
    Q_OBJECT
public:
    CloudAccountCard(AccountSession& session, BusinessSyncSettings& pairing, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    const std::optional<QString>& accountEmail() const { return m_email; }
    const std::optional<QList<AccountRegister>>& registers() const { return m_registers; }
    const std::optional<QString>& errorText() const { return m_error; }

    // The parts of the current drawing; null when not shown.
    QProgressBar* progressBar() const { return m_progress; }
    core::KitLabel* emailLabel() const { return m_emailLabel; }
    core::KitLabel* errorLabel() const { return m_errorLabel; }
    core::KitLabel* noticeLabel() const { return m_noticeLabel; }
    AccountRegisterList* registerList() const { return m_list; }
    core::KitButton* button(const QString& text) const;
    QWidget* refreshButton() const { return m_refresh; }

    QCoro::Task<> reloadAccountCard();
    QCoro::Task<> signOutFromAccountCard();
    QCoro::Task<> bindThisRegister();
    QCoro::Task<> openAccountEmailDialog();
    QCoro::Task<> openSignInDialog();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Asks whether this PC takes the place of the business's main register (its code and the
    // business's name); the card's own dialog unless set.
    using TakeOverConfirm = std::function<QCoro::Task<bool>(QWidget* parent, QString oldPrimary, QString companyName)>;
    void setTakeOverConfirm(TakeOverConfirm confirm) { m_confirmTakeOver = std::move(confirm); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void redraw();
    QCoro::Task<> takeOverFrom(QString oldPrimary, QString companyName);

    TakeOverConfirm m_confirmTakeOver;
    AccountSession& m_session;
    BusinessSyncSettings& m_pairing;
    bool m_configured;
    bool m_loadedOnce = false;
    bool m_busy = true;
    std::optional<QString> m_email;
    std::optional<QList<AccountRegister>> m_registers;
    std::optional<QString> m_error;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    QProgressBar* m_progress = nullptr;
    core::KitLabel* m_emailLabel = nullptr;
    core::KitLabel* m_errorLabel = nullptr;
    core::KitLabel* m_noticeLabel = nullptr;
    AccountRegisterList* m_list = nullptr;
    QWidget* m_refresh = nullptr;
    QList<core::KitButton*> m_buttons;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::cloud::ui
