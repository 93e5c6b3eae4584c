#pragma once

#include <QVariantMap>

#include <functional>

class QWidget;

namespace tarvo::auth::ui {
class LoginScreen;
struct SignInScreenServices;
} // namespace tarvo::auth::ui

namespace tarvo::mobile::ui {
class PhoneStaffSignInScreen;
}

namespace tarvo::app {

class AppContext;

// The sign-in pages' and dialogs' services over the context, each asked of it only when first needed.
auth::ui::SignInScreenServices signInScreenServices(AppContext& context);

// The desktop sign-in page over the context. The page that follows a sign-in is the one the context's
// signed-in route builds as it stands when the sign-in ends; none when it has no route.
auth::ui::LoginScreen* makeLoginScreen(AppContext& context, QWidget* parent = nullptr);

// The phone's staff sign-in over the context; signedInStart builds what takes its place.
mobile::ui::PhoneStaffSignInScreen* makePhoneStaffSignInScreen(AppContext& context,
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> signedInStart, QWidget* statusLine,
    QWidget* parent = nullptr);

} // namespace tarvo::app
