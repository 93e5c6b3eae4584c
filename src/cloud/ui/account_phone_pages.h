#pragma once

#include "cloud/account_session.h"
#include "core/ui/screen_hooks.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace tarvo::core {
class KitButton;
class KitLabel;
class MobilePageScaffold;
} // namespace tarvo::core

namespace tarvo::cloud::ui {

class AccountRegisterList;

// The phone's page navigation as the account pages need it.
class AccountNavigator {
public:
    virtual ~AccountNavigator() = default;
    // Where a message is shown that must outlive the page that gave it.
    virtual QWidget* messageHost() = 0;
    // Puts the page on top of the current one.
    virtual void openPage(QWidget* page) = 0;
    // Closes the page when there is one under it to go back to; false when it stayed.
    virtual bool closePage(QWidget* page) = 0;
    // Replaces the page by the staff sign-in screen, so that back does not return to it; a staff
    // sign-in already under the page is gone back to instead, so that only one stays.
    virtual void replaceWithStaffSignIn(QWidget* page) = 0;
    // Replaces every page by the staff sign-in screen.
    virtual void resetToStaffSignIn() = 0;
};

// What the account pages of the phone work with. Pointers must outlive the pages.
struct AccountPageServices {
    AccountSession* session = nullptr;
    BusinessSyncSettings* pairing = nullptr;
    AccountNavigator* navigator = nullptr;
    // Ends the staff session (signed-in user, role, permission digest and signature).
    std::function<void()> endStaffSession;
    // The phone's cloud account sign-in; it runs the given action once the device is attached.
    std::function<QWidget*(std::function<void()> connected, QWidget* parent)> makeCloudAccountLogin;
};

// "İşletmelerim": the account's registers; a tap on a linked one attaches this device to its
// business as a manager's device and takes the business's data over.
class AccountBusinessesPage : public QWidget {
    Q_OBJECT
public:
    AccountBusinessesPage(AccountPageServices services, std::optional<QList<AccountRegister>> registers = std::nullopt,
        std::function<void()> onSelected = {}, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const QList<AccountRegister>& registers() const { return m_registers; }
    // The rows as drawn, in order.
    QList<QWidget*> rows() const { return m_rows; }
    QWidget* refreshButton() const { return m_refresh; }

    QCoro::Task<> loadAccountBusinessesPage();
    QCoro::Task<> attachToChosenRegister(AccountRegister chosen);

private:
    void redraw();

    AccountPageServices m_services;
    std::optional<QList<AccountRegister>> m_given;
    std::function<void()> m_onSelected;
    bool m_loading = true;
    bool m_busy = false;
    QList<AccountRegister> m_registers;
    core::MobilePageScaffold* m_scaffold = nullptr;
    QVBoxLayout* m_list = nullptr;
    QWidget* m_refresh = nullptr;
    QList<QWidget*> m_rows;
    core::ScreenHooks m_hooks { this };
};

// "Hesaptaki İşletmeler" of an administrator's phone profile: the account's other registers, a tap
// switching this phone to that business.
class AccountBusinessesCard : public QWidget {
    Q_OBJECT
public:
    AccountBusinessesCard(AccountPageServices services, QWidget* parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    AccountRegisterList* registerList() const { return m_list; }
    core::KitLabel* failureLabel() const { return m_failure; }
    core::KitButton* chooseButton() const { return m_choose; }

    QCoro::Task<> loadOwnDeviceCode();
    QCoro::Task<> loadAccountBusinessesCard();
    QCoro::Task<> switchActiveBusiness(AccountRegister chosen);

private:
    void redraw();

    AccountPageServices m_services;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QList<AccountRegister>> m_registers;
    QString m_ownCode;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_refresh = nullptr;
    core::KitButton* m_choose = nullptr;
    AccountRegisterList* m_list = nullptr;
    core::KitLabel* m_failure = nullptr;
    core::ScreenHooks m_hooks { this };
};

// The 8-character pairing code: letters and digits only, shown in upper case.
class PairingCodeField : public QLineEdit {
    Q_OBJECT
public:
    explicit PairingCodeField(QWidget* parent = nullptr);
    // Shows the field's message when the code is not valid.
    bool validate();
    core::KitLabel* errorLabel() const { return m_error; }
    void setErrorLabel(core::KitLabel* label) { m_error = label; }

private:
    core::KitLabel* m_error = nullptr;
};

// "İşletmeye Bağlan": the account's businesses, or an older installation's pairing code.
class ConnectBusinessScreen : public QWidget {
    Q_OBJECT
public:
    ConnectBusinessScreen(AccountPageServices services, QWidget* parent = nullptr);

    PairingCodeField* codeField() const { return m_code; }
    core::KitButton* joinButton() const { return m_join; }
    core::KitButton* businessesButton() const { return m_businesses; }
    bool isBusy() const { return m_busy; }

    QCoro::Task<> joinWithCode();

private:
    void setBusy(bool busy);

    AccountPageServices m_services;
    PairingCodeField* m_code;
    core::KitButton* m_join;
    core::KitButton* m_businesses;
    QWidget* m_joinSpinner;
    bool m_busy = false;
    core::ScreenHooks m_hooks { this };
};

// Stands before the phone's screens until the phone is paired with a business: the cloud account
// sign-in without a session, the account's registers to choose from otherwise.
class MobileSessionGate : public QWidget {
    Q_OBJECT
public:
    MobileSessionGate(AccountPageServices services, std::function<QWidget*(QWidget* parent)> makeChild, QWidget* parent = nullptr);

    bool isLoaded() const { return m_loaded; }
    const std::optional<AccountRegistersResult>& result() const { return m_result; }
    // What the gate shows now.
    QWidget* currentPage() const;
    QWidget* child() const { return m_child; }

    QCoro::Task<> bootstrapMobileSession();

private:
    void rebuild();
    void showPage(QWidget* page);

    AccountPageServices m_services;
    std::function<QWidget*(QWidget* parent)> m_makeChild;
    bool m_loaded = false;
    bool m_bootstrapping = false;
    bool m_resultChanged = false;
    std::optional<AccountRegistersResult> m_result;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_child = nullptr;
    QWidget* m_other = nullptr; // the sign-in or the register page while unpaired
    core::ScreenHooks m_hooks { this };
};

// The paired business's name in the phone home's header; administrators tap it to see the account's
// businesses.
class PairedBusinessChip : public QWidget {
    Q_OBJECT
public:
    PairedBusinessChip(AccountPageServices services, QVariantMap user, QWidget* parent = nullptr);

    QString companyName() const { return m_company; }
    bool isTappable() const { return m_tappable; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void rebuild();

    AccountPageServices m_services;
    bool m_tappable;
    QString m_company;
    core::ScreenHooks m_hooks { this };
};

} // namespace tarvo::cloud::ui
