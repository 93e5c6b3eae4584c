#pragma once

#include "auth/credentials.h"
#include "auth/ui/sign_in_screen_services.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace tarvo::core {
class DecoratedBox;
class KitButton;
class PosPreferences;
} // namespace tarvo::core

namespace tarvo::auth::ui {

class BusyButton;
class FormField;
class SegmentedSelector;

// The desktop sign-in page. After credentials, the two-factor and security dialogs the account needs
// and the "Giris" row, it puts the page that signedInPage builds from the user record in its own
// place (in a stacked widget, a layout or a main window's centre) and deletes itself. The staff
// session it started stays; an abandoned sign-in clears it.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    // Builds the page that takes the sign-in page's place, from the user record as the sign-in read it;
    // null when there is none to go to.
    using SignedInPage = std::function<QWidget*(const QVariantMap& user, QWidget* parent)>;

    // The preferences give the business logo of the card.
    LoginScreen(SignInScreenServices services, core::PosPreferences& preferences, SignedInPage signedInPage,
        QWidget* parent = nullptr);

    FormField* userNameField() const { return m_userName; }
    FormField* passwordField() const { return m_password; }
    SegmentedSelector* loginTypeSelector() const { return m_selector; }
    core::KitButton* forgotPasswordButton() const { return m_forgot; }
    BusyButton* submitButton() const { return m_submit; }
    core::DecoratedBox* card() const { return m_card; }

    LoginType loginType() const { return m_loginType; }
    void setLoginType(LoginType type);
    bool isBusy() const { return m_busy; }

    // The place under the button for the device status line; the page takes the line over.
    void setStatusLine(QWidget* line);
    QWidget* statusLinePlace() const { return m_statusPlace; }

    QCoro::Task<> submitLogin();
    QCoro::Task<> openAdminRecovery();

signals:
    // The sign-in is complete and next has taken the page's place.
    void signedIn(const QVariantMap& user, QWidget* next);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setBusy(bool busy);
    void fitCard();
    void finishSignIn(const QVariantMap& user, const QStringList& notices);
    // "Giriş tamamlanamadı. Tekrar deneyin." with the cause on a second line when one is known.
    void showFailure(const QString& cause);
    static void showNotices(QWidget* screen, const QStringList& notices);
    void replaceWith(QWidget* next);

    const SignInScreenServices m_services;
    const SignedInPage m_signedInPage;
    LoginType m_loginType = LoginType::Admin;
    bool m_busy = false;
    bool m_signingIn = false;

    QScrollArea* m_scroll;
    QVBoxLayout* m_outer;
    core::DecoratedBox* m_card;
    FormField* m_userName;
    FormField* m_password;
    SegmentedSelector* m_selector;
    core::KitButton* m_forgot;
    BusyButton* m_submit;
    QWidget* m_statusPlace;
};

} // namespace tarvo::auth::ui
