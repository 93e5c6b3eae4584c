/*
 * Wires the context's services into the main window. Builder functions fill structs with pointers
 * and closures, and makeRootApplication joins those structs into one root widget, then registers a
 * sign-in route in the context that calls back into that root. Most closures look their value up
 * when called, so they follow the current state. They hold plain pointers into the context, which
 * must therefore outlive the root. The root itself is held through a guarded pointer, because the
 * route is kept by the context and can be called after the root is gone.
 */
#include "app/ui/app_screens.h"

#include "app/app_context.h"
#include "app/build_config.h"
#include "app/ui/branch_screens.h"
#include "app/ui/phone_screens.h"
#include "app/ui/section_screens.h"
#include "app/ui/sign_in_screens.h"
#include "auth/permissions.h"
#include "auth/right_keys.h"
#include "auth/staff_session.h"
#include "auth/ui/login_screen.h"
#include "cloud/account_session.h"
#include "cloud/cloud_client.h"
#include "core/pos_preferences.h"
#include "core/kit_colors.h"
#include "core/ui/device_status_line.h"
#include "core/ui/snack_bar.h"
#include "platform/second_window.h"
#include "settings/ui/business_type_gate.h"
#include "updater/update_service.h"
#include "updater/ui/forced_update_gate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace tarvo::app {

namespace {

QCoro::Task<int> cloudAnswerStatus(cloud::CloudClient* client, std::chrono::milliseconds limit)
{
    if (!client->isCloudConfigured())
        co_return 0;
    // The task is a named local, so it stays in this coroutine's frame while the answer is
    // awaited.
    auto asking = client->cloudGetStatus(QUrl(client->cloudBaseUrl() + QLatin1Char('/')), limit);
    co_return co_await asking;
}

} // namespace

core::CloudStatusRequest cloudStatusRequest(cloud::CloudClient* client)
{
    // The lambda is no coroutine itself: it passes the client and the limit as arguments, which
    // the request's own frame copies. A running request therefore doesn't depend on this function
    // object staying alive.
    return [client](std::chrono::milliseconds limit) { return cloudAnswerStatus(client, limit); };
}

core::DeviceStatusSources signInStatusSources(AppContext& context)
{
    core::DeviceStatusSources sources;
    sources.version = QCoreApplication::applicationVersion();
    AppContext* ctx = &context;
    // Asked on each call, whereas the version above is read once.
    sources.deviceCode = [ctx] { return ctx->deviceCode(); };
    sources.cloudStatus = cloudStatusRequest(&context.cloudClient());
    return sources;
}

core::RootPages rootPages(AppContext& context)
{
    core::RootPages pages;
    AppContext* ctx = &context;
    // Runs whenever a desktop sign-in page is wanted, so each page gets a status line and sources
    // of its own.
    pages.desktopSignIn = [ctx](QWidget* parent) -> QWidget* {
        auth::ui::LoginScreen* login = makeLoginScreen(*ctx, parent);
        login->setStatusLine(new core::DeviceStatusLine(core::DeviceStatusLine::Look::desktop(), signInStatusSources(*ctx)));
        return login;
    };
    addPhonePages(pages, context);
    updater::UpdateService* updates = &context.updateService();
    pages.runStartupUpdateCheck = [updates](std::function<void()> fetched) { return updates->startupCheckLoop(std::move(fetched)); };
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
    // Queried live, since the display can open or close while the shell is running;
    // cloudConfigured below is a plain value fixed when the struct is filled.
    services.isCustomerDisplayOpen = [windows] { return windows->isOpen(); };
    services.cloudConfigured = BuildConfig::compiledIn().isComplete();
    cloud::AccountSession* account = &context.accountSession();
    services.listAccountRegisters = [account] { return account->refreshAccountRegisters(); };
    services.database = &context.database();
    services.sectionScreen = sectionScreens(context);
    services.branchSwitcher = branchSwitcherFactory(context);
    return services;
}

core::RootApplication* makeRootApplication(AppContext& context, QWidget* parent, core::LayoutChoice layout)
{
    // The gate goes to the root as its last child, so the gated pages go before it.
    auto* gate = new updater::ui::ForcedUpdateGate(context.updateRequirement(), context.updateService(),
        context.updateInstaller(), context.fileOpener());
    // The pages are moved into the root further down, so the gate and the layout have to be set
    // before that.
    core::RootPages pages = rootPages(context);
    pages.updateGate = gate;
    pages.layout = layout;
    installBranchScreens(context);
    auto* root = new core::RootApplication(context.posPreferences(), std::move(pages), shellServices(context), parent);
    // Comes after the root's constructor, so that the children made there precede the gate.
    gate->setParent(root);
    gate->setWindow(root);
    QPointer<core::RootApplication> guard(root);
    AppContext* ctx = &context;
    settings::BusinessProfile* profile = &context.businessProfileService();
    // Every sign-in passes the business-type gate: an administrator of a business without a type
    // chooses one first.
    context.setSignedInRoute([guard, ctx, profile](const QVariantMap& user, QWidget* parent) -> QWidget* {
        if (!guard)
            return new QWidget(parent);
        QWidget* home = new settings::ui::BusinessTypeGate(*profile, user,
            [guard](const QVariantMap& signedIn, QWidget* host) -> QWidget* {
                // Tested a second time because the business-type gate may call this later than the
                // route itself ran, and the root can have been destroyed in between. An empty
                // widget then stands in for the home.
                return guard ? guard->buildUserHome(signedIn, host) : new QWidget(host);
            },
            {}, parent);
        // Payments an earlier process left unfinished were booked for review at start-up: the first
        // cashier to sign in is told once, so someone looks at the drawer and the terminal's slips.
        if (ctx->permissionChecks().hasPermission(user, auth::kSalesModule, auth::kSellRight)) {
            // Taking the notice uses it up, so the right to sell is tested first: a user without
            // it signs in without consuming the notice, which stays for the next one who may sell.
            if (const std::optional<QString> notice = ctx->takeLeftoverTendersNotice()) {
                QPointer<QWidget> shown(home);
                const QString text = *notice;
                // The home is not yet returned to the caller here, so the message waits for the
                // next pass of the event loop. With the home as the timer's context, the call is
                // dropped if the home is destroyed first.
                QTimer::singleShot(0, home, [shown, text] {
                    if (shown)
                        core::showColoredSnackBar(shown, text, core::colors::warning, core::kLongSnackBarMs);
                });
            }
        }
        return home;
    });
    return root;
}

} // namespace tarvo::app
