/*
 * Turns an application section into its screen: sectionScreens returns the factory the shell
 * calls, and a make function per section fills a services struct from the context and constructs
 * the widget. Screens get raw pointers to context services, so the context must outlive them;
 * objects made for one screen are tied to its lifetime through parents, captures or shared
 * pointers. Callbacks that can run after a screen has closed go through QPointer guards. The
 * products screen exists in two forms, over this register's data and over a support target's copy,
 * which share the editor and product form bindings.
 */
#include "app/ui/section_screens.h"
#include "app/ui/settings_screens.h"
#include "auth/right_keys.h"
#include "auth/section_access.h"
#include "cloud/ui/parked_events_dialog.h"

#include "app/ui/restaurant_screens.h"
#include "restaurant/table_order_service.h"

#include "app/ui/branch_screens.h"
#include "app/ui/settings_screens.h"
#include "branches/branch_names.h"
#include "app/ui/supplier_screens.h"

#include "app/app_context.h"
#include "app/build_config.h"
#include "backup/backup_service.h"
#include "backup/cloud_backup.h"
#include "cloud/business_events.h"
#include "catalog/category_service.h"
#include "catalog/ui/category_panel.h"
#include "catalog/ui/modifier_assignment_dialog.h"
#include "catalog/ui/recipe_editor_dialog.h"
#include "catalog/ui/recipe_management_screen.h"
#include "catalog/product_store.h"
#include "catalog/ui/product_dialog.h"
#include "catalog/ui/products_screen.h"
#include "catalog/ui/quick_product_add_screen.h"
#include "core/business_profile_source.h"
#include "settings/business_profile.h"
#include "core/ui/dialog_wait.h"
#include "data/app_settings.h"
#include "data/data_change_notifier.h"
#include "catalog/barcode_lookup_service.h"
#include "catalog/product_images.h"
#include "core/pos_preferences.h"
#include "devices/hardware_manager.h"
#include "devices/hardware_settings_store.h"
#include "devices/ui/device_status_bar.h"
#include "register/accounting_operations.h"
#include "register/shift_service.h"
#include "register/ui/accounting_screen.h"
#include "register/ui/z_report_dialogs.h"
#include "register/z_report_run.h"
#include "branches/branch_service.h"
#include "reports/branch_scope.h"
#include "sales/campaign_store.h"
#include "sales/checkout_controller.h"
#include "sales/on_account_customers.h"
#include "sales/order_refund_action.h"
#include "sales/sale_record_service.h"
#include "sales/ui/checkout_dialogs.h"
#include "einvoice/sale_invoice_issuer.h"
#include "einvoice/ui/einvoice_screen.h"
#include "sales/ui/order_history_dialog.h"
#include "sales/ui/sales_screen.h"
#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "auth/staff_users.h"
#include "auth/ui/staff_hub_screen.h"
#include "accounts/purchase_invoice_service.h"
#include "accounts/ui/current_accounts_screen.h"
#include "accounts/ui/receipt_detail_dialog.h"
#include "reports/report_queries.h"
#include "reports/ui/reports_screen.h"
#include "reports/dashboard_queries.h"
#include "reports/ui/dashboard_screen.h"
#include "core/app_section.h"
#include "platform/log.h"
#include "cloud/data_flow_status.h"
#include "cloud/support_console.h"
#include "cloud/ui/support_console_screen.h"
#include "catalog/open_food_facts_lookup.h"
#include "catalog/recipe_store.h"
#include "catalog/modifier_service.h"
#include "app/ui/customer_screens.h"
#include "app/ui/staff_screens.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace tarvo::app {

namespace {

// The branches the product form offers for branch prices, as the database holds them.
std::function<QCoro::Task<QList<catalog::ProductDialogBranch>>()> productDialogBranches(data::DatabaseService* db)
{
    // The captured pointer is used only before the first co_await. Captures live in the function
    // object and not in the coroutine, so reading them after the wait would need that object to be
    // still alive.
    return [db]() -> QCoro::Task<QList<catalog::ProductDialogBranch>> {
        auto reading = branches::readBranchNames(*db, branches::BranchNameOrder::sortOrder);
        const QList<branches::BranchName> names = co_await reading;
        QList<catalog::ProductDialogBranch> list;
        for (const branches::BranchName& branch : names)
            list.append({ branch.id, branch.name });
        co_return list;
    };
}

// The products screen's way into the product form over these services.
auto productDialogOpener(catalog::ProductDialogServices dialogServices)
{
    // The services are copied into the opener, which the screen can then call again and again. Per
    // call the form's result is reduced to one of three outcomes; the deletion itself is left to
    // the caller.
    return [dialogServices](QWidget* parent, std::optional<qint64> productId, bool offerDelete) -> QCoro::Task<catalog::ui::ProductDialogOutcome> {
        // Shared between this coroutine and the form's delete callback, so the flag stays valid
        // however long the form keeps a copy of the callback.
        auto deleteAsked = std::make_shared<bool>(false);
        std::function<void()> onDelete;
        // Without the offer the callback stays an empty function, and that is what the form
        // receives.
        if (offerDelete)
            onDelete = [deleteAsked] { *deleteAsked = true; };
        auto showing = catalog::showProductDialog(parent, dialogServices, productId, onDelete);
        const std::optional<QVariantMap> saved = co_await showing;
        // A saved record wins over the flag. Without one, a delete request is told apart from
        // plain closing: flag true gives deleteRequested, flag false gives closed.
        if (saved)
            co_return catalog::ui::ProductDialogOutcome::saved;
        co_return *deleteAsked ? catalog::ui::ProductDialogOutcome::deleteRequested : catalog::ui::ProductDialogOutcome::closed;
    };
}

} // namespace

// What the product form needs for this register's own catalogue. Mode and sector are passed as
// functions, so the form sees their value at the time it asks and not the one from when the
// products screen was built.
catalog::ProductDialogServices productDialogServices(AppContext& ctx)
{
    catalog::ProductDialogServices services;
    services.products = &ctx.productStore();
    services.categories = &ctx.categoryService();
    services.database = &ctx.database();
    services.notifier = &ctx.dataChangeNotifier();
    services.clock = ctx.sharedClock();
    // The right is tied to the staff session, not to a user record copied into the screen.
    services.checkProductRight = catalog::sessionProductRights(ctx.staffSession());
    core::BusinessProfileSource* profile = &ctx.businessProfile();
    services.operationMode = [profile] { return profile->operationMode(); };
    settings::BusinessProfile* business = &ctx.businessProfileService();
    services.textileSector = [business] { return business->sector() == settings::BusinessSector::textile; };
    services.listBranches = productDialogBranches(&ctx.database());
    return services;
}

namespace {

// The quick product add page in a window of its own; done when it is closed.
QCoro::Task<> openQuickProductAdd(AppContext& ctx, QWidget* parent)
{
    // The context is used only up to the wait below; afterwards the coroutine touches nothing but
    // its own task.
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Hızlı Ürün Ekle"));
    dialog->resize(720, 640);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page is a child of the dialog, and with zero margins it fills the whole window.
    layout->addWidget(new catalog::QuickProductAddScreen(
        ctx.productStore(), ctx.openFoodFactsLookup(), ctx.categoryService(), dialog));
    auto waiting = core::openDialogAndWait(dialog);
    co_await waiting;
}

// "Sunucuya Yedekle": the file, the pruning and the upload, outside the backup service's schedule.
// The times it stored reach the backup service, which the settings page's cards read.
QCoro::Task<catalog::ui::ServerBackupOutcome> runProductsBackupNow(backup::CloudBackupClient* cloud, backup::BackupService* backups)
{
    // Order matters: the backup runs to its end, then the stored times are reloaded, and only then
    // does the caller get the outcome. File and upload are reported separately, so a written file
    // with a failed upload gives true and false together with the message for that result. An
    // exception from either step goes to the caller.
    auto running = cloud->backupToFileAndCloud();
    const backup::BackupRunResult result = co_await running;
    auto reloading = backups->loadBackupTimes();
    co_await reloading;
    co_return catalog::ui::ServerBackupOutcome { !result.filePath.isEmpty(), result.cloudOk, backup::backupResultMessage(result) };
}

// The products screen's category, recipe and option editors over one set of catalogue services.
void bindCatalogEditors(catalog::ui::ProductsScreenServices& s, const catalog::CatalogEditorServices& editors)
{
    // The editor services are copied into each callback, because the caller's struct is a local
    // that ends before the screen calls them.
    s.openCategoryPanel = [editors](QWidget* parent) {
        // Opens without blocking and without a result, while the recipe editor and the modifier
        // assignment below return what their dialogs return.
        catalog::ui::makeCategoryPanelDialog(*editors.categories, editors.mayWrite, parent)->open();
    };
    s.openRecipeManagement = [editors](QWidget* parent) { catalog::ui::openRecipeManagementPage(editors, parent); };
    s.openRecipeEditor = [editors](QWidget* parent, catalog::ProductRecord product) {
        return catalog::ui::showRecipeEditor(parent, editors, std::move(product));
    };
    s.openModifierAssignment = [editors](QWidget* parent, catalog::ProductRecord product) {
        return catalog::ui::showModifierAssignment(parent, editors, std::move(product));
    };
}

// The products screen over this register's own data. Besides the shared bindings it gets the
// catalogue edit sources, the data flow status and the server backup, which the support target's
// form does not get.
QWidget* makeProductsScreen(AppContext& ctx, const core::SectionScreenArgs& args, QWidget* parent)
{
    catalog::ui::ProductsScreenServices s;
    s.database = &ctx.database();
    s.products = &ctx.productStore();
    s.categories = &ctx.categoryService();
    s.campaigns = &ctx.campaignStore();
    s.session = &ctx.staffSession();
    s.permissions = &ctx.permissionChecks();
    s.clock = ctx.sharedClock();
    s.exportPlatform = ctx.exportPlatform();
    s.catalogEdit = ctx.catalogEditSources();
    s.dataFlow = &ctx.dataFlowStatus();
    // Copies the form's services into the opener now; the mode and sector functions inside still
    // answer with current values.
    s.openProductDialog = productDialogOpener(productDialogServices(ctx));
    AppContext* context = &ctx;
    s.openQuickProductAdd = [context](QWidget* parent) { return openQuickProductAdd(*context, parent); };
    const catalog::CatalogEditorServices editors = catalogEditorServices(ctx);
    // Has to run before the struct is moved into the screen below, as does each other assignment
    // to it.
    bindCatalogEditors(s, editors);
    backup::CloudBackupClient* cloudBackup = &ctx.cloudBackup();
    backup::BackupService* backups = &ctx.backupService();
    // Captures the two backup services and not the screen, so a backup under way does not depend
    // on the screen being open.
    s.runBackupNow = [cloudBackup, backups] { return runProductsBackupNow(cloudBackup, backups); };
    // Both flags are false for the register's own catalogue; makeTargetProductsScreen passes true
    // for both.
    return new catalog::ui::ProductsScreen(std::move(s), { args.user, false, false }, parent);
}

// The quick product add page over a customer register's working copy: its barcode look-ups are
// remembered there, not in this register's cache.
QCoro::Task<> openTargetQuickProductAdd(catalog::OpenFoodFactsClient* client, cloud::SupportTargetData* target, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("Hızlı Ürün Ekle"));
    dialog->resize(720, 640);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // Products and categories come from the target, and so does the look-up; only the client that
    // does the asking is this register's.
    layout->addWidget(new catalog::QuickProductAddScreen(target->products(), target->barcodeLookup(*client), target->categories(), dialog));
    auto waiting = core::openDialogAndWait(dialog);
    co_await waiting;
}

// The remote-edit form of the products screen over a customer register's working copy: every read
// and write goes to that copy, the signed-in user's rights still decide, and no catalogue lock of
// this register applies.
QWidget* makeTargetProductsScreen(AppContext& ctx, const QVariantMap& user, const QString& code, QWidget* parent)
{
    // The address is kept by the screen's callbacks, so the target data must stay in place as long
    // as the screen is open.
    cloud::SupportTargetData* target = &ctx.supportConsole().targetData(code);
    catalog::ui::ProductsScreenServices s;
    s.database = &target->database();
    s.products = &target->products();
    s.categories = &target->categories();
    s.campaigns = &target->campaigns();
    // Session, permissions, clock and export platform stay this register's, because they belong to
    // the person working here and not to the catalogue being edited.
    s.session = &ctx.staffSession();
    s.permissions = &ctx.permissionChecks();
    s.clock = ctx.sharedClock();
    s.exportPlatform = ctx.exportPlatform();

    // Filled by hand, since productDialogServices would bind this register's stores. This
    // register's operation mode and sector are not passed on, as they say nothing about the
    // target's business.
    catalog::ProductDialogServices dialogServices;
    dialogServices.products = &target->products();
    dialogServices.categories = &target->categories();
    dialogServices.database = &target->database();
    // The target's own notifier, so changes made in the form are announced to what listens to that
    // copy and not to this register's screens.
    dialogServices.notifier = &target->notifier();
    dialogServices.clock = ctx.sharedClock();
    dialogServices.checkProductRight = catalog::sessionProductRights(ctx.staffSession());
    dialogServices.listBranches = productDialogBranches(&target->database());
    s.openProductDialog = productDialogOpener(std::move(dialogServices));
    // Only the client is taken out of this register's look-up service; the service as a whole
    // would bring its cache along.
    catalog::OpenFoodFactsClient* offClient = &ctx.openFoodFactsLookup().client();
    s.openQuickProductAdd = [offClient, target](QWidget* parent) { return openTargetQuickProductAdd(offClient, target, parent); };

    catalog::CatalogEditorServices editors;
    editors.database = &target->database();
    editors.products = &target->products();
    editors.categories = &target->categories();
    editors.recipes = &target->recipes();
    editors.modifiers = &target->modifiers();
    // The empty second argument is where catalogEditorServices passes this register's catalogue
    // lock. The session's product rights are still asked.
    editors.mayWrite = catalog::catalogWriteCheck(catalog::sessionProductRights(ctx.staffSession()), {});
    bindCatalogEditors(s, editors);
    return new catalog::ui::ProductsScreen(std::move(s), { user, true, true }, parent);
}

QWidget* makeSupportConsoleScreen(AppContext& ctx, const core::SectionScreenArgs& args, QWidget* parent)
{
    AppContext* context = &ctx;
    cloud::ui::SupportConsoleScreenServices s;
    s.console = &ctx.supportConsole();
    // A function and not a stored text, so the screen gets the code as it stands when it asks.
    s.deviceCode = [context] { return context->deviceCode(); };
    // The user record is copied into the callback; the code arrives with each call, so one console
    // can open the products of different targets.
    s.makeTargetProducts = [context, user = args.user](const QString& code, QWidget* parent) {
        return makeTargetProductsScreen(*context, user, code, parent);
    };
    return new cloud::ui::SupportConsoleScreen(std::move(s), parent);
}

// What a sales screen's checkout dialogs need besides the screen; dies with the screen. Work that
// must finish when the screen goes (refunds, the day-end) is not kept here.
class SalesScreenParts : public QObject {
public:
    using QObject::QObject;
    // Declared before the dialogs, which are built from it: members are destroyed in reverse
    // order, so the dialogs go first.
    sales::OnAccountPickerServices pickerServices;
    std::unique_ptr<sales::ui::CheckoutDialogs> dialogs;
};

// The active branch's name as the branch service holds it; read afresh (repairing the stored id)
// while the service has not loaded yet.
QCoro::Task<std::optional<QString>> activeBranchName(branches::BranchService* branchService)
{
    // A loaded active branch is answered without a reload. If there is still none after the
    // reload, the result is what the service returns then. Unlike reloadBranchesForScreen this
    // lets an exception through to the awaiting caller.
    if (!branchService->activeBranch()) {
        auto reloading = branchService->reloadBranches();
        co_await reloading;
    }
    co_return branchService->activeBranchName();
}

// The first load of the branch service when a screen needs it before start-up did it.
QCoro::Task<> reloadBranchesForScreen(branches::BranchService* branchService)
{
    // The caller drops this task, so nobody would receive an exception; it is logged here and the
    // screen goes on without a branch.
    try {
        auto reloading = branchService->reloadBranches();
        co_await reloading;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Şubeler yüklenemedi: "));
    }
}

// Keeps the screen's prices and receipts on the service's active branch: taken now, and again with
// a catalogue reload whenever the active branch changes while the screen is open.
void followActiveBranch(QPointer<sales::ui::SalesScreen> screen, std::shared_ptr<std::optional<qint64>> branch,
    std::shared_ptr<std::optional<QString>> title, branches::BranchService* branchService)
{
    // Writes into the two holders that the sales services' activeBranchId and activeBranchName
    // read. The holders are shared, so the services see a new branch without being rebuilt.
    auto take = [screen, branch, title, branchService](bool reload) {
        // The pointer becomes null when the screen is destroyed, and nothing may be touched then.
        if (!screen)
            return;
        const std::optional<branches::BranchRecord> active = branchService->activeBranch();
        const std::optional<qint64> id = active ? std::optional<qint64>(active->id) : std::nullopt;
        const std::optional<QString> name = active ? std::optional<QString>(active->name) : std::nullopt;
        // Skips signals that change neither id nor name and so saves a catalogue reload. Both are
        // compared: renaming active branch 2 keeps the id but changes the title on receipts, so it
        // counts as a change.
        if (id == *branch && name == *title)
            return;
        *branch = id;
        *title = name;
        // The holders are already updated at this point, which the reload depends on: it has to
        // find the new branch. A state that has ended is not reloaded.
        if (reload && !screen->state().ended())
            screen->state().reloadSalesCatalog();
    };
    // The first take only fills the holders.
    take(false);
    // Connected before the load below is started, so a change that load announces is caught. With
    // the screen as context object the connection ends with it.
    QObject::connect(branchService, &core::BranchSummarySource::changed, screen, [take] { take(true); });
    // Only needed when start-up has not loaded the branches yet. The task is left to run by
    // itself.
    if (!branchService->activeBranch())
        reloadBranchesForScreen(branchService);
}

// The table-order counts read afresh, for the sales screen's tables button.
QCoro::Task<int> refreshedActiveCount(restaurant::TableOrderService* orders)
{
    // The count is read after the refresh has ended; before that it would be the old one.
    auto refreshing = orders->refreshTableOrderCounts();
    co_await refreshing;
    co_return orders->activeCount();
}

// The screen's open-register step, when the screen is still there.
QCoro::Task<> ensureScreenShift(QPointer<sales::SalesScreenState> state)
{
    // A screen that is gone makes this a quiet no-op and not an error. The guard is tested before
    // the call, and the state is not touched again after the wait.
    if (!state)
        co_return;
    auto ensuring = state->ensureOpenShift();
    co_await ensuring;
}

// Assembles the sales screen in a fixed order: setup, screen, branch following, dialogs, checkout
// controller, actions. The later steps need the screen and its state, so the actions can only be
// set at the end.
QWidget* makeSalesScreen(AppContext& ctx, const core::SectionScreenArgs& args, QWidget* parent)
{
    // The branch prices follow the active branch; it is read once and the catalogue reloaded when it
    // arrives after the first reload.
    auto activeBranch = std::make_shared<std::optional<qint64>>();
    auto branchTitle = std::make_shared<std::optional<QString>>();
    // The services get only the raw pointer. The services function below captures this shared
    // pointer and so keeps the look-up alive once the local is gone; without that capture nothing
    // here would own it.
    std::shared_ptr<catalog::BarcodeLookupService> lookup = ctx.makeBarcodeLookupService();
    AppContext* context = &ctx;
    const sales::SalesScreenUser user = sales::ui::salesScreenUserFromRecord(args.user);

    // The services come from a function and not as a finished struct because they need the
    // screen's own ui object, which exists only once the screen is being built.
    sales::ui::SalesScreenSetup setup {
        .services = [context, lookup, user, activeBranch, branchTitle](sales::SalesScreenUi& ui) {
            core::PosPreferences* preferences = &context->posPreferences();
            return sales::SalesScreenServices {
                .database = context->database(),
                .products = context->productStore(),
                .categories = context->categoryService(),
                .campaigns = context->campaignStore(),
                .barcodeLookup = lookup.get(),
                .scanner = context->hardwareManager().scanner(),
                .shifts = context->shiftService(),
                .clock = context->clock(),
                .ui = ui,
                .user = user,
                .businessProfile = &context->businessProfile(),
                .activeBranchId = [activeBranch] { return *activeBranch; },
                .activeBranchName = [branchTitle] { return *branchTitle; },
                .posPreferences = [preferences] { return preferences->values(); },
                .refreshTableOrderCount = [orders = &context->tableOrders()] { return refreshedActiveCount(orders); },
                .activeTableOrderCount = [orders = &context->tableOrders()] { return orders->activeCount(); },
                .loadModifierGroups = {},
                .displaySink = nullptr,
            };
        },
        .preferences = ctx.posPreferences(),
        .hardware = &ctx.hardwareManager(),
        .display = {},
        .kiosk = args.kioskWanted,
        .exitKiosk = args.leaveKiosk,
        .actions = {},
        .hardwareStatus = [context](QWidget* parent) -> QWidget* {
            // The status bar's owner is the parent the screen passes in at the call.
            return new devices::DeviceStatusBar(context->hardwareManager(), true, parent);
        },
        .images = [files = catalog::ProductImageFiles(ctx.dataFolder())](const QString& stored) {
            // The folder is bound once when the setup is made; each call then only resolves the
            // stored path within it.
            return files.resolveDataFile(stored);
        },
    };
    // Without application windows the customer display part keeps its empty default. Otherwise
    // adverts and the list of displays are passed as functions and read at each call, so screens
    // plugged in later can be found.
    if (ctx.appWindows()) {
        data::DatabaseService* db = &ctx.database();
        platform::WindowManager* windows = &ctx.windowManager();
        setup.display = { &ctx.customerDisplayLink(), [db] { return devices::loadAdvertSettings(*db); }, &ctx.kioskMode(),
            [windows] { return windows->displays(); } };
    }

    auto* screen = new sales::ui::SalesScreen(std::move(setup), parent);
    // The guarded pointer is for callbacks that can run after the screen has closed; the plain one
    // is used only while building it.
    QPointer<sales::ui::SalesScreen> shown(screen);
    sales::SalesScreenState* state = &screen->state();
    // The state is the receiver, so the connection ends when the state is destroyed.
    QObject::connect(&ctx.tableOrders(), &restaurant::TableOrderService::changed, state,
        &sales::SalesScreenState::onTableOrdersChanged);

    followActiveBranch(shown, activeBranch, branchTitle, &ctx.branchService());

    // As a child of the screen this is deleted with it, without further bookkeeping.
    auto* parts = new SalesScreenParts(screen);
    // Must be set before the next statement, which builds the dialogs from this member.
    parts->pickerServices = sales::onAccountPickerServices(ctx.cariAccounts(), ctx.customers());
    parts->dialogs = std::make_unique<sales::ui::CheckoutDialogs>(
        screen, parts->pickerServices, &ctx.posPreferences(), &ctx.saleInvoiceIssuer());
    devices::HardwareManager* hardware = &ctx.hardwareManager();
    // Also a child of the screen. Terminal and printer are taken once at this point, whereas the
    // hardware settings are read through a function at each use.
    auto* checkout = new sales::CheckoutController(
        sales::CheckoutServices {
            .state = *state,
            .sales = ctx.saleRecordService(),
            .terminal = hardware->terminal(),
            .desk = ctx.paymentDesk(),
            .printer = hardware->printer(),
            .ui = *parts->dialogs,
            .hardwareSettings = [hardware] { return hardware->settings(); },
            .events = &ctx.saleAnnouncements(),
            .printAfterSale = {},
        },
        screen);

    sales::ui::SalesScreenActions actions;
    // Fills in the checkout's own actions; day-end, order history and tables are added to the same
    // struct afterwards.
    sales::ui::bindCheckoutActions(actions, *checkout);
    // Guards the state separately from the screen, because the day-end and history callbacks talk
    // to the state alone.
    QPointer<sales::SalesScreenState> stateGuard(state);
    // Each day-end run starts from the screen's current shift as it is then and reaches back only
    // through checked pointers: the close, its day-end row and print finish when the screen goes.
    actions.dayEnd = [context, user, shown, stateGuard] {
        // Both guards are tested, as the run below reads the shift from the state and is bound to
        // the screen.
        if (!shown || !stateGuard)
            return;
        cashregister::ZReportRunContext dayEnd;
        dayEnd.signedInUserId = [user]() -> std::optional<qint64> {
            // Only positive ids count as a signed-in user: id 5 gives 5, while 0 gives no user at
            // all.
            return user.id > 0 ? std::optional<qint64>(user.id) : std::nullopt;
        };
        // Copied at the start of the run. Later shift changes go back to the screen through
        // setCurrentShiftId, which does nothing once the state is gone.
        dayEnd.currentShiftId = stateGuard->openShiftId();
        dayEnd.setCurrentShiftId = [stateGuard](std::optional<qint64> id) {
            if (stateGuard)
                stateGuard->setOpenShiftId(id);
        };
        dayEnd.ensureOpenShift = [stateGuard] { return ensureScreenShift(stateGuard); };
        dayEnd.activeBranchName = [branchService = &context->branchService()] { return activeBranchName(branchService); };
        // Services and screen parts are both bound before the run starts, since the context is
        // moved into the run and cannot be completed afterwards.
        cashregister::bindZReportServices(dayEnd, context->shiftService(), context->accountingService(),
            context->productStore(), context->database(), context->hardwareManager());
        cashregister::ui::bindZReportScreen(dayEnd, shown, context->shiftService());
        cashregister::runZReport(std::move(dayEnd));
    };
    // Both belong to the context and not to the screen, so the history dialog works on objects
    // that stay when the screen closes.
    sales::SaleRecordService* records = &ctx.saleRecordService();
    sales::OrderRefundAction* refunds = &ctx.orderRefunds();
    actions.orderHistory = [shown, records, refunds, stateGuard] {
        if (!shown)
            return;
        // The callback refreshes the sales catalogue if the screen's state still exists. The
        // dialog itself gets no direct hold on the state.
        sales::ui::OrderHistoryDialog::showOrderHistoryDialog(shown, *records, *refunds, [stateGuard] {
            if (stateGuard)
                stateGuard->reloadSalesCatalog();
        });
    };
    AppContext* tablesContext = &ctx;
    // Copied, since args is valid only during this call and the tables button is pressed later.
    const QVariantMap signedIn = args.user;
    actions.tables = [tablesContext, signedIn, shown] {
        if (shown)
            openTablesPage(*tablesContext, signedIn, shown);
    };
    // Comes last because the struct is moved away; an action assigned after this line would not
    // reach the screen.
    screen->setActions(std::move(actions));
    return screen;
}

// The staff section. Saving the signed-in account restarts the session on the saved row; the shell
// then takes that row, or its own section checks would no longer match the session.
QWidget* makeStaffHub(AppContext& ctx, const core::SectionScreenArgs& args, QWidget* parent)
{
    // The staff services come ready-made from staffScreenServices; this function adds only the
    // link back to the shell.
    auto* hub = new auth::ui::StaffHubScreen(staffScreenServices(ctx), args.user, parent);
    // Connected only if the shell passed a callback, since calling an empty function would throw
    // when the signal arrives. The hub is the context object, so a closed section no longer
    // reports to the shell.
    if (args.signedInUserReloaded)
        QObject::connect(&ctx.staffUsers(), &auth::StaffUserService::signedInUserReloaded, hub, args.signedInUserReloaded);
    return hub;
}

// The branches of the business, the main branch first.
QCoro::Task<QList<cloud::BranchRecord>> listBranchRecords(data::DatabaseService& db)
{
    // The database reference is used only before the wait. The order comes from the query, and the
    // loop keeps it; an empty branch table gives an empty list.
    auto reading = branches::readBranchNames(db, branches::BranchNameOrder::branchList);
    const QList<branches::BranchName> names = co_await reading;
    QList<cloud::BranchRecord> list;
    for (const branches::BranchName& branch : names)
        list.append({ branch.id, branch.name });
    co_return list;
}

// The accounting section: the journal and day-ends of the chosen branch; the writes belong to the
// context, so one under way when the screen closes still finishes.
QWidget* makeAccountingScreen(AppContext& ctx, const core::SectionScreenArgs& args, QWidget* parent)
{
    // The active branch is passed as a resolver and the branch list as a function, with the branch
    // service as the source of change signals, so the screen can follow branches that change while
    // it is open.
    cashregister::ui::AccountingScreenServices s;
    s.accounting = &ctx.accountingService();
    s.operations = &ctx.accountingOperations();
    s.activeBranch = ctx.activeBranchResolver();
    s.isStaffSessionValidFor = ctx.reportBranchSources().isStaffSessionValidFor;
    s.listBranches = [db = &ctx.database()] { return listBranchRecords(*db); };
    s.branchChanges = &ctx.branchService();
    s.makeBranchSelector = branchScopeSelectorFactory();
    return new cashregister::ui::AccountingScreen(std::move(s), args.user, parent);
}

// The current accounts section; every write asks the signed-in session for its right again.
QWidget* makeCurrentAccountsScreen(AppContext& ctx, const core::SectionScreenArgs& args, QWidget* parent)
{
    accounts::ui::CariScreenServices services;
    services.accounts = &ctx.cariAccounts();
    services.suppliers = &ctx.suppliers();
    services.database = &ctx.database();
    services.clock = ctx.sharedClock();
    services.printHandOff = &ctx.printHandOff();
    // Receipts are looked up in both sales and purchase invoices, so both services go in beside
    // the database.
    services.receipts = { &ctx.database(), &ctx.saleRecordService(), &ctx.purchaseInvoices() };
    auth::StaffSession* session = &ctx.staffSession();
    // Asks the session at each call, while the user record passed to the screen stays as it was
    // when the section was opened.
    services.checkRight = [session](QString module, QString key) { return session->checkSessionRight(module, key); };
    return new accounts::ui::CurrentAccountsScreen(std::move(services), args.user, parent);
}

// The reports section. The queries live as long as the screen: a load that comes back later finds
// the screen gone and reads nothing more.
QWidget* makeReportsScreen(AppContext& ctx, const core::SectionScreenArgs& args, QWidget* parent, int initialTab = 0)
{
    // The screen's services take a plain pointer to this object, so its ownership has to be
    // arranged separately below.
    auto queries = std::make_shared<reports::DatabaseReportQueries>(ctx.database());
    reports::ui::ReportsScreenServices s;
    s.queries = queries.get();
    auth::StaffSession* session = &ctx.staffSession();
    s.checkRight = [session](QString module, QString key) { return session->checkSessionRight(module, key); };
    s.isStaffSessionValidFor = ctx.reportBranchSources().isStaffSessionValidFor;
    s.listBranches = [db = &ctx.database()] { return listBranchRecords(*db); };
    s.activeBranch = ctx.activeBranchResolver();
    s.branchChanges = &ctx.branchService();
    s.makeBranchSelector = branchScopeSelectorFactory();
    s.datePicker = &ctx.datePicker();
    s.exportPlatform = ctx.exportPlatform();
    s.clock = ctx.sharedClock();
    s.dataFlow = &ctx.dataFlowStatus();
    // A small struct of addresses, copied into the callback below, so it may outlive this
    // function.
    const accounts::ReceiptDetailSources receipts { &ctx.database(), &ctx.saleRecordService(), &ctx.purchaseInvoices() };
    s.openReceipt = [receipts](QWidget* screen, QString text) { return accounts::ui::openReceiptFromCode(screen, text, receipts); };
    auto* screen = new reports::ui::ReportsScreen(std::move(s), args.user, initialTab, parent);
    // The empty slot matters only for its capture: the connection holds the shared pointer and
    // disappears with the screen. destroyed is emitted from the QObject base destructor, so the
    // queries are still there while the screen's own members are being destroyed.
    QObject::connect(screen, &QObject::destroyed, [queries] {});
    return screen;
}

// The session's signature check; a failing secure store counts as an ended session.
QCoro::Task<bool> verifiedStaffSession(auth::StaffSession* session)
{
    // The wait has to happen inside the try block: returning the task without awaiting it would
    // let a later exception pass by the handler.
    try {
        auto verifying = session->verifyStaffSessionSignature();
        co_return co_await verifying;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Oturum imzası doğrulanırken hata oluştu: "));
        co_return false;
    }
}

// The executive dashboard. Every load asks the session again; the queries live as long as the screen.
QWidget* makeDashboardScreen(AppContext& ctx, const core::SectionScreenArgs& args, QWidget* parent)
{
    reports::ui::DashboardScreenServices s;
    // The services struct takes shared ownership of the queries here, so no extra connection is
    // needed as in makeReportsScreen.
    s.queries = std::make_shared<reports::DatabaseDashboardQueries>(ctx.database(), ctx.productStore(), ctx.accountingService());
    auth::StaffSession* session = &ctx.staffSession();
    s.verifySession = [session] { return verifiedStaffSession(session); };
    // Owned by the callback below alone once this function returns. It combines session validity,
    // permissions and business profile into one answer per section.
    auto access = std::make_shared<auth::SectionAccess>(
        ctx.reportBranchSources().isStaffSessionValidFor, ctx.permissionChecks(), ctx.businessProfile());
    s.canOpenSection = [access](const QVariantMap& user, core::AppSection section) { return access->canOpenSection(user, section); };
    s.isStaffSessionValidFor = ctx.reportBranchSources().isStaffSessionValidFor;
    s.listBranches = [db = &ctx.database()] { return listBranchRecords(*db); };
    s.activeBranch = ctx.activeBranchResolver();
    s.branchChanges = &ctx.branchService();
    s.dataFlow = &ctx.dataFlowStatus();
    AppContext* context = &ctx;
    // The banner's services are put together when the banner is made, not when the dashboard is.
    s.feedNotice = [context](QWidget* parent) { return cloud::ui::makeParkedEventsBanner(parkedEventsServices(*context), parent); };
    s.clock = ctx.sharedClock();
    s.version = QCoreApplication::applicationVersion();
    return new reports::ui::DashboardScreen(std::move(s), args.user, args.selectSection, parent);
}

// Who may send from the editor: the rule of its section, over a session whose signature still verifies.
QCoro::Task<bool> mayIssueEInvoice(auth::StaffSession* session, const auth::PermissionChecks* checks, QVariantMap user)
{
    // The signature is checked first, and a session that fails it is refused without a look at the
    // permissions. The user record is a by-value parameter, so it is still valid after the wait.
    // Having some permission in the accounting module is enough.
    auto verifying = verifiedStaffSession(session);
    const bool verified = co_await verifying;
    co_return verified && checks->hasAnyModulePermission(user, auth::kAccountingModule);
}

// The e-invoice editor. Each send asks again for a verified session whose user may open this section.
QWidget* makeEInvoiceScreen(AppContext& ctx, const core::SectionScreenArgs& args, QWidget* parent)
{
    einvoice::ui::EInvoiceScreenServices s;
    s.service = &ctx.eInvoice();
    s.database = &ctx.database();
    s.products = &ctx.productStore();
    s.customers = &ctx.customers();
    s.datePicker = &ctx.datePicker();
    s.clock = ctx.sharedClock();
    auth::StaffSession* session = &ctx.staffSession();
    const auth::PermissionChecks* checks = &ctx.permissionChecks();
    // A new check per send: nothing is remembered from the opening of the editor, so a session
    // that has ended since is refused.
    s.maySend = [session, checks, user = args.user] { return mayIssueEInvoice(session, checks, user); };
    return new einvoice::ui::EInvoiceScreen(std::move(s), parent);
}

} // namespace

// The category, modifier and recipe editors (the products screen's and the settings page's); every
// write asks the session's product edit right and the catalogue lock afresh.
catalog::CatalogEditorServices catalogEditorServices(AppContext& ctx)
{
    // Taken by value so that it can be moved into the write check, which then keeps it for as long
    // as a copy of the services exists.
    catalog::CatalogEditSources lock = ctx.catalogEditSources();
    catalog::CatalogEditorServices services;
    services.database = &ctx.database();
    services.products = &ctx.productStore();
    services.categories = &ctx.categoryService();
    services.recipes = &ctx.recipeStore();
    services.modifiers = &ctx.modifierService();
    services.mayWrite = catalog::catalogWriteCheck(catalog::sessionProductRights(ctx.staffSession()), std::move(lock));
    return services;
}

QWidget* makeReportsScreenAt(AppContext& ctx, const QVariantMap& user, int initialTab, QWidget* parent)
{
    // Only the user is set; the other arguments keep their defaults, and the reports section does
    // not read them. The local may end with this call because the user record is handed over while
    // the screen is being built.
    core::SectionScreenArgs args;
    args.user = user;
    return makeReportsScreen(ctx, args, parent, initialTab);
}

core::SectionScreenFactory sectionScreens(AppContext& context)
{
    // The factory outlives this call and may be called repeatedly, each time building a new
    // screen; it keeps only the context's address.
    AppContext* ctx = &context;
    return [ctx](core::AppSection section, const core::SectionScreenArgs& args, QWidget* parent) -> QWidget* {
        // Sections that need more than the user record get the whole argument struct: the sales
        // screen reads the kiosk fields, the staff hub the reload callback and the dashboard the
        // section selector.
        switch (section) {
        case core::AppSection::dashboard:
            return makeDashboardScreen(*ctx, args, parent);
        case core::AppSection::pos:
            return makeSalesScreen(*ctx, args, parent);
        case core::AppSection::products:
            return makeProductsScreen(*ctx, args, parent);
        case core::AppSection::settings:
            return makeSettingsPage(*ctx, args.user, parent);
        case core::AppSection::staff:
            return makeStaffHub(*ctx, args, parent);
        case core::AppSection::accounting:
            return makeAccountingScreen(*ctx, args, parent);
        case core::AppSection::cari:
            return makeCurrentAccountsScreen(*ctx, args, parent);
        case core::AppSection::company:
            return makeCompanyHubScreen(*ctx, args.user, parent);
        case core::AppSection::purchases:
            return makePurchaseInvoiceListScreen(*ctx, args.user, parent);
        case core::AppSection::reports:
            return makeReportsScreen(*ctx, args, parent);
        case core::AppSection::customers:
            return makeCustomersScreen(*ctx, args.user, parent);
        case core::AppSection::eInvoice:
            return makeEInvoiceScreen(*ctx, args, parent);
        case core::AppSection::restaurant:
            return makeRestaurantHomeScreen(*ctx, args.user, parent);
        case core::AppSection::remoteSupport:
            return makeSupportConsoleScreen(*ctx, args, parent);
        // A section without a screen here gives null, so the caller has to test the result before
        // using it.
        default:
            return nullptr;
        }
    };
}

} // namespace tarvo::app
