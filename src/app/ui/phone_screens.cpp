/*
 * Wires the phone layout together: the factories fill service structs with pointers and callbacks
 * from the context and hand them to the pages. addPhonePages registers the two entry points,
 * sign-in and home, and both return a MobileNavigator that knows how to build the staff sign-in
 * again. Home starts with the waiter shell or the menu home, whose modulePage callback leads to
 * makePhoneModulePage, where a menu key becomes a screen. The callbacks capture context members by
 * pointer and run long after the factory has returned, so the context must outlive the pages.
 */
#include "app/ui/phone_screens.h"

#include "app/app_context.h"
#include "app/ui/account_screens.h"
#include "app/ui/app_screens.h"
#include "app/ui/branch_screens.h"
#include "app/ui/catalog_phone_screens.h"
#include "branches/ui/branch_list_screen.h"
#include "app/ui/customer_screens.h"
#include "app/ui/register_screens.h"
#include "app/ui/report_page_screens.h"
#include "app/ui/settings_screens.h"
#include "app/ui/sign_in_screens.h"
#include "app/ui/staff_screens.h"
#include "app/ui/supplier_screens.h"
#include "app/ui/waiter_mode_screens.h"
#include "auth/permissions.h"
#include "auth/section_access.h"
#include "auth/staff_session.h"
#include "auth/ui/mobile_staff_screen.h"
#include "auth/ui/staff_ui_parts.h"
#include "cloud/business_sync_settings.h"
#include "cloud/sync_notices.h"
#include "cloud/ui/notifications_page.h"
#include "cloud/waiter_sync_listener.h"
#include "core/business_profile_source.h"
#include "core/ui/device_status_line.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/root_application.h"
#include "core/ui/theme_apply.h"
#include "devices/hardware_manager.h"
#include "auth/user_records.h"
#include "catalog/barcode_lookup_service.h"
#include "catalog/category_service.h"
#include "catalog/product_store.h"
#include "cloud/push_status_service.h"
#include "cloud/ui/sync_indicator.h"
#include "core/pos_preferences.h"
#include "mobile/mobile_sale_service.h"
#include "mobile/ui/cloud_account_login_screen.h"
#include "mobile/ui/mobile_restaurant_shell.h"
#include "mobile/ui/mobile_sale_screen.h"
#include "mobile/ui/phone_profile_page.h"
#include "backup/restore_service.h"
#include "sales/product_options.h"
#include "sales/sales_catalog_loader.h"
#include "mobile/ui/mobile_home_screen.h"
#include "mobile/ui/mobile_navigator.h"
#include "mobile/ui/mobile_status_screens.h"
#include "mobile/ui/phone_staff_sign_in_screen.h"
#include "register/shift_service.h"
#include "reports/branch_scope.h"
#include "reports/dashboard_queries.h"
#include "reports/ui/dashboard_notices.h"
#include "restaurant/table_order_service.h"
#include "restaurant/waiter_calls.h"

#include <QApplication>

namespace tarvo::app {

using mobile::ui::MobileNavigator;

namespace {

// A module whose phone page this build does not have yet: its titled frame.
QWidget* titledFrame(const QString& title, QWidget* parent)
{
    core::MobilePageScaffold::Fields fields;
    fields.title = title;
    // The body is a blank widget, so the title is what tells the user which module was opened.
    fields.body = new QWidget;
    return new core::MobilePageScaffold(fields, parent);
}

std::shared_ptr<auth::SectionAccess> sectionAccess(AppContext& ctx)
{
    // Each call builds a new object. Shared ownership lets a callback keep it after the function
    // that asked for it has returned.
    return std::make_shared<auth::SectionAccess>(
        ctx.reportBranchSources().isStaffSessionValidFor, ctx.permissionChecks(), ctx.businessProfile());
}

mobile::MobileMenuRules menuRules(AppContext& ctx)
{
    mobile::MobileMenuRules rules;
    auto access = sectionAccess(ctx);
    // The copy of the shared pointer inside the lambda is what keeps the access object alive; a
    // reference to the local would dangle as soon as the rules are returned.
    rules.canOpenSection = [access](const QVariantMap& user, core::AppSection section) { return access->canOpenSection(user, section); };
    rules.checks = &ctx.permissionChecks();
    rules.isStaffSessionValidFor = ctx.reportBranchSources().isStaffSessionValidFor;
    return rules;
}

// The staff sign-in behind the cloud account gate, for the navigator that shows it.
MobileNavigator::PageFactory staffSignInFor(AppContext& context, MobileNavigator* navigator)
{
    // The factory returned below runs later, possibly more than once, so it captures the context's
    // address and the navigator pointer by value instead of referring to this call's parameters.
    AppContext* ctx = &context;
    return [ctx, navigator](QWidget* parent) -> QWidget* {
        cloud::ui::AccountPageServices services = accountPageServices(*ctx, navigator, {});
        // The lambda copies the services before the assignment takes place, so the copy handed to
        // the login screen does not contain this new callback. The gate below receives the
        // completed set.
        services.makeCloudAccountLogin = [services](std::function<void()> connected, QWidget* host) -> QWidget* {
            return new mobile::ui::CloudAccountLoginScreen(services, std::move(connected), host);
        };
        // The gate is given a factory for the staff sign-in rather than a finished widget, so the
        // status line and the sign-in screen are built only when that factory is called, with the
        // host passed at that time.
        return new cloud::ui::MobileSessionGate(services, [ctx](QWidget* host) -> QWidget* {
            auto* line = new core::DeviceStatusLine(core::DeviceStatusLine::Look::phone(), signInStatusSources(*ctx));
            return makePhoneStaffSignInScreen(*ctx,
                [ctx](const QVariantMap& user, QWidget* p) -> QWidget* {
                    // The route is read from the context when a user signs in, not when the screen
                    // is built, so a route set in the meantime is used. If none is set, the result
                    // is a null page.
                    const AppContext::SignedInRoute& route = ctx->signedInRoute();
                    return route ? route(user, p) : nullptr;
                },
                line, host);
        }, parent);
    };
}

} // namespace

QWidget* makePhoneSignIn(AppContext& context, QWidget* parent)
{
    // The order matters: the navigator must exist before the factory that captures it, and the
    // factory must be set before the navigator is told to go to the staff sign-in.
    auto* navigator = new MobileNavigator(nullptr, parent);
    navigator->setStaffSignIn(staffSignInFor(context, navigator));
    navigator->resetToStaffSignIn();
    return navigator;
}

QWidget* makePhoneHome(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    AppContext* ctx = &context;
    // Called before the waiter branch, so it happens for both kinds of user. makeMobileSaleScreen
    // calls it again whenever a sale screen is made, so startOutbox has to tolerate repeated
    // calls.
    context.mobileSales().startOutbox();
    // Waiter-only users return from this block with their own navigator, and none of the menu
    // home's services below are set up for them.
    if (context.permissionChecks().isWaiterOnlyUser(user)) {
        auto* navigator = new MobileNavigator(nullptr, parent);
        navigator->setStaffSignIn(staffSignInFor(context, navigator));
        // The shell gets the navigator as its parent already at construction. Its profile tab
        // searches for a navigator starting from the parent it is given, so the shell should be
        // under one before its pages are built.
        navigator->push(makeMobileRestaurantShell(context, user, navigator));
        return navigator;
    }
    mobile::ui::MobileHomeServices s;
    s.rules = menuRules(context);
    s.pairing = &context.businessSyncSettings();
    s.syncNotices = &context.syncNotices();
    s.dataFlow = &context.dataFlowStatus();
    s.tableOrders = &context.tableOrders();
    // One queries object serves both the dashboard figures and the notices page. Each callback
    // holds a shared pointer to it, so it lives as long as the last of them.
    auto queries = std::make_shared<reports::DatabaseDashboardQueries>(context.database(), context.productStore(), context.accountingService());
    s.figures.queries = queries;
    const reports::ReportBranchSources branchSources = context.reportBranchSources();
    // The user record and the branch sources are captured as copies, and the filter is worked out
    // anew on each call, so nothing here depends on the caller's record staying alive.
    s.figures.branchFilter = [user, branchSources] { return reports::reportBranchFilter(user, branchSources); };
    std::shared_ptr<platform::Clock> clock = context.sharedClock();
    // The clock is captured as a shared pointer, so the callback shares ownership of it, unlike
    // the plain pointers used for most other services.
    s.figures.now = [clock] { return clock->now(); };
    cloud::BusinessSyncSettings* pairing = &context.businessSyncSettings();
    s.figures.isPaired = [pairing] { return pairing->paired(); };
    // Pages are built on demand, one for each call. An unknown key gives null, as
    // makePhoneModulePage does, so the home screen has to expect that.
    s.modulePage = [ctx](const QString& key, const QVariantMap& signedIn, QWidget* p) {
        return makePhoneModulePage(*ctx, key, signedIn, p);
    };
    // Every opened page gets its own loader, but the loader reads through the queries object
    // shared with the figures.
    s.noticesPage = [queries, pairing](QWidget* p) -> QWidget* {
        reports::ui::DashboardNoticeSources sources;
        sources.criticalStockProducts = [queries] { return queries->criticalStockProducts(); };
        sources.syncSettings = pairing;
        return new cloud::ui::NotificationsPage(reports::ui::dashboardNoticesLoader(sources), pairing, p);
    };
    cloud::MobileWaiterSyncListener* waiter = &context.waiterSyncListener();
    s.startWaiterPoll = [waiter](qint64 id) { waiter->startWaiterSyncListener(id); };
    s.stopWaiterPoll = [waiter] { waiter->stopPollingListener(); };
    auth::StaffSession* session = &context.staffSession();
    s.endStaffSession = [session] { session->clearStaffSession(); };

    // Created only now because the waiter branch makes its own; it has to exist before pairedChip,
    // which captures it.
    auto* navigator = new MobileNavigator(nullptr, parent);
    navigator->setStaffSignIn(staffSignInFor(context, navigator));
    // This has to be filled in before s is moved into the home screen below, since a later change
    // to s would no longer reach the screen.
    s.pairedChip = [ctx, navigator](const QVariantMap& signedIn, QWidget* p) -> QWidget* {
        return new cloud::ui::PairedBusinessChip(accountPageServices(*ctx, navigator, {}), signedIn, p);
    };
    navigator->push(new mobile::ui::MobileHomeScreen(std::move(s), user));
    return navigator;
}

// Stores callbacks only. No page is built and no service is touched until one of them is called,
// so registering them early costs nothing.
void addPhonePages(core::RootPages& pages, AppContext& context)
{
    AppContext* ctx = &context;
    pages.phoneSignIn = [ctx](QWidget* parent) { return makePhoneSignIn(*ctx, parent); };
    pages.phoneHome = [ctx](const QVariantMap& user, QWidget* parent) { return makePhoneHome(*ctx, user, parent); };
}

QWidget* makeMobileSaleScreen(AppContext& context, QWidget* parent)
{
    mobile::ui::MobileSaleScreenServices s;
    catalog::ProductStore* products = &context.productStore();
    data::DatabaseService* database = &context.database();
    // The reads are callbacks, not lists loaded here, so the screen decides when to query and
    // building the services does not touch the catalogue.
    s.readProducts = [products] { return products->getAllProducts(); };
    s.readVariants = [database] { return sales::getActiveVariants(*database); };
    s.readModifierGroups = [database](qint64 id) { return sales::getProductModifierGroups(*database, id); };
    catalog::CategoryService* categories = &context.categoryService();
    s.activeCategories = [categories] { return categories->activeCategoryNames(); };
    core::BusinessProfileSource* profile = &context.businessProfile();
    s.operationMode = [profile] { return profile->operationMode(); };
    AppContext* ctx = &context;
    // Each call asks the context for a lookup service, so the screen does not hold on to one made
    // here.
    s.makeLookup = [ctx] { return ctx->makeBarcodeLookupService(); };
    core::PosPreferences* pos = &context.posPreferences();
    s.autoAddProduct = [pos] { return pos->autoAddProduct(); };
    // The setting is checked each time a sound is due, so switching it off takes effect on a
    // screen that is already open.
    s.playClickSound = [pos] {
        if (pos->barcodeBeep())
            QApplication::beep();
    };
    s.sales = &context.mobileSales();
    std::shared_ptr<platform::Clock> clock = context.sharedClock();
    // The clock counts milliseconds, so the value is scaled to microseconds: 1700000000123 becomes
    // 1700000000123000. The last three digits are therefore always zero, and two calls within the
    // same millisecond return the same number, so the value alone does not make a unique key.
    s.nowMicros = [clock] { return clock->nowMsecsSinceEpoch() * 1000; };
    s.dialogs = mobile::ui::standardMobileSaleDialogs();
    s.scanner = &context.hardwareManager().scanner();
    context.mobileSales().startOutbox();
    return new mobile::ui::MobileSaleScreen(std::move(s), parent);
}

QWidget* makePhoneProfilePage(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    AppContext* ctx = &context;
    mobile::ui::PhoneProfileServices s;
    s.checks = &context.permissionChecks();
    s.pairing = &context.businessSyncSettings();
    // Copied into a local so that the lambda captures the pointer itself and does not refer to s,
    // which is moved away at the end.
    cloud::BusinessSyncSettings* pairing = s.pairing;
    cloud::SyncIndicatorState* indicator = &context.syncIndicator();
    s.syncIndicator = [pairing, indicator](QWidget* p) -> QWidget* { return new cloud::ui::SyncIndicator(*pairing, *indicator, p); };
    s.themePicker = [ctx](QWidget* p) { return makeAppThemePicker(*ctx, p); };
    // The cast covers a parent that is itself the navigator. qobject_cast accepts a null parent
    // and returns null, so the pointer can still be null afterwards and is then handed to
    // accountPageServices that way.
    MobileNavigator* navigator = MobileNavigator::of(parent);
    if (!navigator)
        navigator = qobject_cast<MobileNavigator*>(parent);
    s.businessesCard = [ctx, navigator](QWidget* p) -> QWidget* {
        return new cloud::ui::AccountBusinessesCard(accountPageServices(*ctx, navigator, {}), p);
    };
    s.branchList = [ctx](QWidget* p) -> QWidget* {
        auto* screen = new branches::ui::BranchListScreen(branchScreenServices(*ctx), p);
        // Unlike the businesses card, this looks the navigator up when the back signal fires, from
        // wherever the screen sits by then; without one, nothing happens. With the screen as
        // context object, the connection ends when the screen is destroyed.
        QObject::connect(screen, &branches::ui::BranchListScreen::backRequested, screen, [screen] {
            if (MobileNavigator* navigator = MobileNavigator::of(screen))
                navigator->pop(screen);
        });
        return screen;
    };
    s.salePage = [ctx](QWidget* p) { return makeMobileSaleScreen(*ctx, p); };
    backup::BackupRestore* restore = &context.backupRestore();
    s.restoreFromCloudBackup = [restore] { return restore->restoreFromCloudBackup(cloud::CloudRestoreOptions {}); };
    auth::StaffSession* session = &context.staffSession();
    s.endStaffSession = [session] { session->clearStaffSession(); };
    return new mobile::ui::PhoneProfilePage(std::move(s), user, parent);
}

QWidget* makeMobileRestaurantShell(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    AppContext* ctx = &context;
    mobile::ui::MobileRestaurantShellServices s;
    s.checks = &context.permissionChecks();
    s.pairing = &context.businessSyncSettings();
    s.syncIndicator = &context.syncIndicator();
    s.refreshTick = &context.dataRefreshTick();
    s.tableOrders = &context.tableOrders();
    data::DatabaseService* database = &context.database();
    // The record is taken by value and moved on, so the reload works on its own copy and the
    // caller's map is left alone.
    s.reloadUser = [database](QVariantMap record) { return auth::reloadUser(*database, std::move(record)); };
    auth::StaffSession* session = &context.staffSession();
    s.sessionUserId = [session] { return session->sessionUserId(); };
    s.startStaffSession = [session](QVariantMap record) { return session->startStaffSession(std::move(record)); };
    cloud::MobileWaiterSyncListener* waiter = &context.waiterSyncListener();
    s.startWaiterPoll = [waiter](qint64 id) { waiter->startWaiterSyncListener(id); };
    s.stopWaiterPoll = [waiter] { waiter->stopPollingListener(); };
    cloud::PushStatusService* push = &context.pushStatus();
    s.switchToSyncFallback = [push](qint64 id) { push->switchToSyncFallback(id); };
    s.tablesPage = [ctx](const QVariantMap& signedIn, QWidget* p) { return makeWaiterTablesScreen(*ctx, signedIn, p); };
    s.approvalsPage = [ctx](const QVariantMap& signedIn, QWidget* p) { return makeWaiterApprovalsScreen(*ctx, signedIn, p); };
    // The approval notices are given the shell's pages widget together with the shell's own
    // callback for opening the approvals, so the notices need not know how the shell switches
    // pages.
    s.wrapPages = [ctx](const QVariantMap& signedIn, QWidget* pages, std::function<void()> openApprovals, QWidget* p) {
        return makeApprovalNotices(*ctx, signedIn, pages, std::move(openApprovals), p);
    };
    restaurant::WaiterCallNotifier* calls = &context.waiterCalls();
    s.reloadWaiterCalls = [calls] { calls->reloadWaiterCalls(); };
    // makePhoneProfilePage searches for its navigator from p, at the moment the tab is built. A p
    // that is not yet under a navigator leaves the businesses card without one.
    s.profilePage = [ctx](const QVariantMap& signedIn, QWidget* p) { return makePhoneProfilePage(*ctx, signedIn, p); };
    auto* shell = new mobile::ui::MobileRestaurantShell(std::move(s), user, parent);
    // The shell wears the palette the user picked on its profile tab, and a new pick at once.
    core::followThemeController(shell, context.themeController());
    return shell;
}

QWidget* makeMobileQrStatusScreen(AppContext& context, QWidget* parent)
{
    data::DatabaseService* database = &context.database();
    // The screen gets a loader instead of a loaded status, so each call reads the database again.
    return new mobile::ui::MobileQrStatusScreen([database] { return mobile::loadQrMenuStatus(*database); }, parent);
}

QWidget* makeMobileShiftScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    cashregister::ShiftService* shifts = &context.shiftService();
    // The lookup takes the id from the screen, so this function does not pick one out of the user
    // record itself.
    return new mobile::ui::MobileShiftScreen(user, [shifts](qint64 id) { return shifts->findOpenShift(id); }, parent);
}

QWidget* makePhoneModulePage(AppContext& context, const QString& key, const QVariantMap& user, QWidget* parent)
{
    // The menu table is consulted before the comparisons, so a key missing there gives null even
    // if a branch below handles it. A new module therefore needs both a menu entry and a branch.
    const std::optional<mobile::MobileMenuItem> item = mobile::mobileMenuItem(key);
    if (!item)
        return nullptr;
    if (key == QLatin1String("sale"))
        return makeMobileSaleScreen(context, parent);
    if (key == QLatin1String("customers"))
        return makeMobileCustomersScreen(context, user, parent);
    // The key and the screen use different words: "companies" opens the suppliers screen.
    if (key == QLatin1String("companies"))
        return makeMobileSuppliersScreen(context, user, parent);
    if (key == QLatin1String("purchases"))
        return makeMobilePurchasesScreen(context, user, parent);
    if (key == QLatin1String("supplier_movements"))
        return makeMobileSupplierMovementsScreen(context, parent);
    if (key == QLatin1String("sales_report"))
        return makeSalesReportScreen(context, user, parent);
    if (key == QLatin1String("cash_report"))
        return makeCashReportScreen(context, user, parent);
    if (key == QLatin1String("stock_report"))
        return makeStockReportScreen(context, parent);
    if (key == QLatin1String("product_report"))
        return makeProductReportScreen(context, user, parent);
    if (key == QLatin1String("group_report"))
        return makeGroupReportScreen(context, user, parent);
    if (key == QLatin1String("shift"))
        return makeMobileShiftScreen(context, user, parent);
    // Income and expense share one screen; the kind passed here is the only difference between the
    // two branches.
    if (key == QLatin1String("income"))
        return makeIncomeExpenseScreen(context, user, cashregister::AccountingEntryKind::income, parent);
    if (key == QLatin1String("expense"))
        return makeIncomeExpenseScreen(context, user, cashregister::AccountingEntryKind::expense, parent);
    if (key == QLatin1String("staff"))
        return new auth::ui::MobileStaffScreen(staffScreenServices(context), user, parent);
    if (key == QLatin1String("fx_rates"))
        return makeCurrencyRatesScreen(context, parent);
    if (key == QLatin1String("products"))
        return makeMobileProductsModule(context, user, parent);
    if (key == QLatin1String("product_form"))
        return makeProductFormModule(context, user, parent);
    if (key == QLatin1String("product_groups"))
        return makeMobileProductGroupsModule(context, user, parent);
    if (key == QLatin1String("stock_count"))
        return makeStockCountModule(context, user, parent);
    // This opens the hub page inside the normal home, not the waiter shell that makePhoneHome
    // gives to waiter-only users.
    if (key == QLatin1String("restaurant"))
        return makePhoneRestaurantHub(context, user, parent);
    if (key == QLatin1String("branches")) {
        // The callback receives the page and finds the navigator from it when it runs, so nothing
        // has to be captured. It goes back to the staff sign-in, and does nothing for a page
        // outside a navigator.
        return makePhoneBranchesPage(context, user, [](QWidget* page) {
            if (MobileNavigator* navigator = MobileNavigator::of(page))
                navigator->resetToStaffSignIn();
        }, parent);
    }
    if (key == QLatin1String("profile")) {
        return makeMobileProfileScreen(context, user, [](QWidget* page) {
            if (MobileNavigator* navigator = MobileNavigator::of(page))
                navigator->resetToStaffSignIn();
        }, parent);
    }
    // Reached only for keys that are in the menu but matched no branch. The early return above
    // guarantees that item holds a value here.
    return titledFrame(item->label, parent);
}

} // namespace tarvo::app
