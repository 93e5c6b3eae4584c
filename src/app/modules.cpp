/*
 * Connects the subsystems to the database configuration and to the start-up sequence. Both public
 * functions mostly collect callables that are invoked later; the one piece of work begun at once
 * is the loading of the preferences. The small coroutines between them adapt service calls to the
 * task types the start-up steps use, and handle a result where there is one. The finished steps
 * hold plain pointers to services reached through the context, so the context must outlive the
 * start-up run.
 */
#include "cloud/business_sync_settings.h"
#include "app/modules.h"
#include "cloud/business_feed.h"

#include "app/app_context.h"
#include "accounts/current_account_migrations.h"
#include "auth/first_run_seeds.h"
#include "auth/user_password.h"
#include "branches/branch_network.h"
#include "platform/log.h"
#include "branches/branch_service.h"
#include "branches/franchise_operations.h"
#include "branches/transfer_relay.h"
#include "branches/transfer_relay_store.h"
#include "catalog/catalog_schema.h"
#include "catalog/category_service.h"
#include "core/business_profile_source.h"
#include "core/pos_preferences.h"
#include "core/theme_controller.h"
#include "data/database_maintenance.h"
#include "data/schema_upgrade.h"
#include "devices/hardware_manager.h"
#include "devices/customer_display_placement.h"
#include "register/register_schema.h"
#include "reports/reports_schema.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_order_service.h"
#include "restaurant/table_order_store.h"
#include "sales/sale_record_service.h"
#include "sales/sale_record_store.h"

#include <QCoroFuture>
#include <QGuiApplication>

namespace tarvo::app {

data::DatabaseService::Config databaseConfig(AppContext& context)
{
    data::DatabaseService::Config config;
    config.dataFolder = context.dataFolder();
    auth::installFirstRunSeeds(config.hooks, context.initialAdminPasswordSource(), context.sharedClock());
    data::UpgradeHooks upgrade;
    // Taken from the same accessor as the password source of the first-run seeds above, so a
    // change to that source reaches both new and upgraded databases.
    upgrade.initialAdminPassword = context.initialAdminPasswordSource();
    // The clock is captured as a shared copy because the lambda runs after this function has
    // returned. The time is read when the step runs, not when the configuration is built.
    upgrade.syncSupplierAccounts
        = [clock = context.sharedClock()](data::Sql& sql) { accounts::syncSupplierAccounts(sql, clock->now()); };
    upgrade.resyncSupplierMirrorBalances = &accounts::resyncSupplierMirrorBalances;
    data::installSchemaUpgrade(config.hooks, std::move(upgrade));
    // In this order right after the first opening: the current-account steps, then the indexes.
    config.afterOpen.push_back(
        [clock = context.sharedClock()](data::Sql& sql) { accounts::runCurrentAccountMigrations(sql, *clock); });
    config.afterOpen.push_back(&catalog::prepareCatalogSchema);
    config.afterOpen.push_back(&cashregister::prepareRegisterSchema);
    config.afterOpen.push_back(&sales::prepareSalesSchema);
    config.afterOpen.push_back(&restaurant::prepareRestaurantSchema);
    config.afterOpen.push_back(&reports::prepareReportsSchema);
    config.afterOpen.push_back(&cloud::prepareFeedSchema);
    config.afterOpen.push_back(&branches::prepareTransferRelaySchema);

    // The preferences are loaded here on the UI thread; the pass waits for them on the database worker.
    QFuture<std::shared_ptr<platform::PreferencesStore>> preferences = context.preferences().loadPreferences();
    data::MaintenancePass::Options maintenance;
    maintenance.dataFolder = context.dataFolder();
    maintenance.clock = context.sharedClock();
    // The captured future shares its state with the load started above. waitForFinished() blocks
    // the calling thread, so this callable must not run on the thread that has to complete the
    // load. If the load failed with an exception, it is thrown here, inside the maintenance pass,
    // and not in databaseConfig().
    maintenance.preferences = [preferences]() mutable {
        preferences.waitForFinished();
        return preferences.result();
    };
    config.background = data::MaintenancePass::steps(std::move(maintenance)).first;
    return config;
}

namespace {

// This and the coroutines below are free functions with pointer parameters for a reason:
// parameters are copied into the coroutine frame, so a suspended task does not depend on the
// lambda that called it. The service pointed to still has to live until the task ends.
QCoro::Task<> migratePasswords(data::DatabaseService* database)
{
    auto migrating = auth::migratePlainPasswords(*database);
    co_await migrating;
}

// Waits for the booking to finish and stores a notice in the context only when something was
// found, so a start without leftovers leaves the notice untouched.
QCoro::Task<> bookLeftoverTenders(sales::SaleRecordService* records, AppContext* context)
{
    auto booking = records->bookLeftoverTenders();
    const sales::LeftoverTenders found = co_await booking;
    if (found.any())
        context->setLeftoverTendersNotice(sales::leftoverTendersNotice(found));
}

QCoro::Task<> refreshAllTableOrderCounts(restaurant::TableOrderService* orders)
{
    auto refreshing = orders->refreshTableOrderCounts();
    co_await refreshing;
}

// Passes the sweep's count on to businessTypeStep(), which reloads the kitchen queue only when it
// is above zero: 3 leads to a reload, 0 does not.
QCoro::Task<int> sweepKitchenOrders(restaurant::KitchenService* kitchen)
{
    auto sweeping = kitchen->sweepPreparedOrders();
    co_return co_await sweeping;
}

QCoro::Task<> reloadKitchen(restaurant::KitchenService* kitchen)
{
    auto reloading = kitchen->reloadKitchenQueue();
    co_await reloading;
}

QCoro::Task<> reloadBranchList(branches::BranchService* branchService)
{
    auto reloading = branchService->reloadBranches();
    co_await reloading;
}

QCoro::Task<> claimMainBranch(branches::BranchService* branchService)
{
    auto claiming = branchService->claimMainBranchForDevice();
    co_await claiming;
}

// branchStep() compares the returned text with "central_branch"; with another value the catalogue
// pull is not started.
QCoro::Task<QString> readCatalogMode(branches::FranchiseOperations* franchise)
{
    auto reading = franchise->readFranchiseCatalogMode();
    co_return co_await reading;
}

// The branch register takes the head office's catalogue as the system; a failure only leaves the
// catalogue it has.
QCoro::Task<> pullCatalogAtStartup(branches::BranchNetwork* network)
{
    // A pull that reports ok as false is only logged, so branchStep() goes on to start the
    // transfer relay. An exception is not caught here: it leaves this task, ends branchStep()
    // early and is logged by runStartupSteps().
    auto pulling = network->pullCentralCatalogAtStartup();
    const branches::CatalogSyncResult pulled = co_await pulling;
    if (!pulled.ok)
        platform::logInfo(QStringLiteral("Merkez katalog çekilemedi: ") + pulled.message.value_or(QString()));
}

QCoro::Task<> loadCategories(catalog::CategoryService* categories)
{
    auto loading = categories->ensureCategoriesLoaded();
    co_await loading;
}

} // namespace

// The order of the assignments does not set the order of execution; runStartupSteps() fixes that.
// Services are looked up now and the lambdas keep the resulting pointers, so a service must not be
// replaced between this call and the end of start-up.
StartupSteps startupSteps(AppContext& context)
{
    StartupSteps steps;
    steps.windows = &context.secondWindow();
    devices::HardwareManager* hardware = &context.hardwareManager();
    steps.initHardwareServices = [hardware] { return hardware->initHardwareServices(); };
    steps.windowManager = &context.windowManager();
    platform::WindowManager* displayWindow = &context.windowManager();
    steps.customerDisplay.prepareWindow = [displayWindow] { return devices::prepareCustomerDisplayWindow(displayWindow); };
    // Evaluated when the window manager is initialised, not while the steps are collected. The
    // value 1.0, meaning no scaling, stands in when there is no application object.
    steps.devicePixelRatio = [] { return qApp ? qApp->devicePixelRatio() : 1.0; };
    data::DatabaseService* database = &context.database();
    steps.migratePlainPasswords = [database] { return migratePasswords(database); };
    sales::SaleRecordService* records = &context.saleRecordService();
    AppContext* ctx = &context;
    // This step needs the context as well as its service, because the notice about the tenders is
    // stored there.
    steps.bookLeftoverTenders = [records, ctx] { return bookLeftoverTenders(records, ctx); };
    core::PosPreferences* preferences = &context.posPreferences();
    steps.loadPosPreferences = [preferences] { return core::loadPosPreferences(*preferences); };
    core::ThemeController* theme = &context.themeController();
    steps.loadStoredTheme = [theme] { return theme->loadStoredTheme(); };
    catalog::CategoryService* categories = &context.categoryService();
    steps.ensureCategoriesLoaded = [categories] { return loadCategories(categories); };
    steps.businessProfile = &context.businessProfile();
    restaurant::TableOrderService* tableOrders = &context.tableOrders();
    restaurant::KitchenService* kitchen = &context.kitchen();
    restaurant::QrMenuSettings* qrMenu = &context.qrMenuSettings();
    // The four restaurant callables are set whatever the business type is. businessTypeStep()
    // calls them only after the loaded profile reports restaurant mode, so no test is needed here.
    steps.restaurant.loadQrMenuSettings = [qrMenu] { return qrMenu->loadQrMenuSettings(); };
    steps.restaurant.refreshTableOrderCounts = [tableOrders] { return refreshAllTableOrderCounts(tableOrders); };
    steps.restaurant.sweepPreparedOrders = [kitchen] { return sweepKitchenOrders(kitchen); };
    steps.restaurant.reloadKitchenQueue = [kitchen] { return reloadKitchen(kitchen); };
    branches::BranchService* branchService = &context.branchService();
    branches::FranchiseOperations* franchise = &context.franchiseOperations();
    branches::BranchNetwork* network = &context.branchNetwork();
    steps.branches.reloadBranches = [branchService] { return reloadBranchList(branchService); };
    steps.branches.claimMainBranchForDevice = [branchService] { return claimMainBranch(branchService); };
    steps.branches.readFranchiseCatalogMode = [franchise] { return readCatalogMode(franchise); };
    steps.branches.pullCentralCatalog = [network] { return pullCatalogAtStartup(network); };
    branches::TransferRelay* relay = &context.transferRelay();
    // start() is called directly and gives no task back, so branchStep() does not wait for the
    // relay beyond this call.
    steps.branches.startTransferRelay = [relay] { relay->start(); };
    platform::PreferencesLoader* loader = &context.preferences();
    cloud::BusinessSyncSettings* pairing = &context.businessSyncSettings();
    steps.loadBusinessSyncSettings = [loader, pairing] { return cloud::loadBusinessSyncSettings(*loader, *pairing); };
    return steps;
}

} // namespace tarvo::app
