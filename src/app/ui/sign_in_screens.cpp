/*
 * Builds the desktop and phone sign-in pages over the application context. Both start from the
 * same service bundle, whose getters hold the context's address and resolve a service when called,
 * so the context has to outlive the pages. What follows a successful sign-in is supplied from
 * outside: the desktop page asks the context's route, the phone page gets a builder from its
 * caller.
 */
#include "app/ui/sign_in_screens.h"

#include "app/app_context.h"
#include "auth/ui/login_screen.h"
#include "auth/ui/sign_in_screen_services.h"
#include "mobile/ui/phone_staff_sign_in_screen.h"

namespace tarvo::app {

auth::ui::SignInScreenServices signInScreenServices(AppContext& context)
{
    AppContext* ctx = &context;
    auth::ui::SignInScreenServices services;
    services.database = [ctx]() -> data::DatabaseService& { return ctx->database(); };
    services.staffSession = [ctx]() -> auth::StaffSession& { return ctx->staffSession(); };
    services.totpEnrolment = [ctx]() -> auth::TotpEnrolment& { return ctx->totpEnrolment(); };
    services.auditLog = [ctx]() -> auth::AuditLog& { return ctx->auditLog(); };
    services.userPasswords = [ctx]() -> auth::UserPasswordService& { return ctx->userPasswords(); };
    services.adminRecovery = [ctx]() -> auth::AdminRecovery& { return ctx->adminRecovery(); };
    // Unlike the getters around it, this source is fetched from the context while the bundle is
    // being built.
    services.initialAdminPassword = context.initialAdminPasswordSource();
    services.takeStorageNotices = [ctx] { return ctx->secureStorage().takeNotices(); };
    return services;
}

auth::ui::LoginScreen* makeLoginScreen(AppContext& context, QWidget* parent)
{
    AppContext* ctx = &context;
    return new auth::ui::LoginScreen(signInScreenServices(context), context.posPreferences(),
        [ctx](const QVariantMap& user, QWidget* host) -> QWidget* {
            // The route is looked up at sign-in, not at page creation, so one set in between is
            // used. An empty route gives nullptr.
            const AppContext::SignedInRoute& route = ctx->signedInRoute();
            return route ? route(user, host) : nullptr;
        },
        parent);
}

mobile::ui::PhoneStaffSignInScreen* makePhoneStaffSignInScreen(AppContext& context,
    std::function<QWidget*(const QVariantMap& user, QWidget* parent)> signedInStart, QWidget* statusLine,
    QWidget* parent)
{
    AppContext* ctx = &context;
    mobile::ui::PhoneStaffSignInServices services;
    services.signIn = signInScreenServices(context);
    services.pairing = &context.businessSyncSettings();
    services.backupRestore = [ctx]() -> backup::BackupRestore& { return ctx->backupRestore(); };
    return new mobile::ui::PhoneStaffSignInScreen(std::move(services), std::move(signedInStart), statusLine, parent);
}

} // namespace tarvo::app
