#include "app/ui/app_screens.h"

#include "app/app_context.h"
#include "app/build_config.h"
#include "app/ui/section_screens.h"
#include "auth/staff_session.h"
#include "auth/ui/login_screen.h"
#include "core/pos_preferences.h"
#include "core/ui/device_status_line.h"
#include "platform/second_window.h"

#include <QCoreApplication>

namespace tarvo::app {

core::RootPages rootPages(AppContext& context)
{
    core::RootPages pages;
    AppContext* ctx = &context;
    pages.desktopSignIn = [ctx](QWidget* parent) -> QWidget* {
        auto* login = new auth::ui::LoginScreen(*ctx, parent);
        core::DeviceStatusSources sources;
        sources.version = QCoreApplication::applicationVersion();
        sources.resolver = &ctx->hostResolver();
        sources.internetProbeHost = ctx->internetProbeHost();
        login->setStatusLine(new core::DeviceStatusLine(core::DeviceStatusLine::Look::desktop(), sources));
        return login;
    };
    return pages;
}

core::ShellServices shellServices(AppContext& context)
{
    core::ShellServices services;
    auth::StaffSession* session = &context.staffSession();
    services.isStaffSessionValidFor = [session](const QVariantMap& user) { return session->isStaffSessionValidFor(user); };
    services.clearStaffSession = [session] { session->clearStaffSession(); };
    services.permissions = &context.permissionChecks();
    services.businessProfile = &context.businessProfile();
    services.kiosk = &context.kioskMode();
    services.cloudServices = &context.cloudServices();
    platform::SecondWindow* windows = &context.secondWindow();
    services.isCustomerDisplayOpen = [windows] { return windows->isOpen(); };
    services.cloudConfigured = BuildConfig::compiledIn().isComplete();
    services.database = &context.database();
    services.sectionScreen = sectionScreens(context);
    return services;
}

core::RootApplication* makeRootApplication(AppContext& context, QWidget* parent)
{
    auto* root = new core::RootApplication(context.posPreferences(), rootPages(context), shellServices(context), parent);
    QPointer<core::RootApplication> guard(root);
    context.setSignedInRoute([guard](const QVariantMap& user, QWidget* parent) -> QWidget* {
        if (!guard)
            return new QWidget(parent);
        return guard->buildUserHome(user, parent);
    });
    return root;
}

} // namespace tarvo::app
