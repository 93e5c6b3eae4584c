/*
 * Builds the restaurant, kitchen and QR menu screens and hands each the context's services as
 * pointers and callbacks. restaurantScreenServices gathers what the home and tables screens need,
 * and its callbacks build further pages on demand: kitchen display, QR menu, order review, reports
 * and checkout dialogs. Screens that are not restaurant pages themselves go through wrappedPage
 * first. The callbacks hold addresses of context services, so the context has to outlive the
 * screens built here. Work that waits runs as QCoro tasks over those services and not over a
 * screen.
 */
#include "app/ui/restaurant_screens.h"

#include "app/ui/section_screens.h"
#include "app/ui/waiter_mode_screens.h"
#include "auth/right_keys.h"
#include "catalog/category_service.h"
#include "cloud/business_sync_settings.h"
#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "register/shift_service.h"
#include "register/ui/open_register_dialog.h"
#include "restaurant/qr_menu_settings.h"
#include "restaurant/table_assignment_service.h"
#include "restaurant/table_order_service.h"
#include "restaurant/table_payment_service.h"
#include "restaurant/qr_menu_publisher.h"
#include "restaurant/qr_menu_tables.h"
#include "restaurant/ui/qr_menu_screen.h"
#include "restaurant/ui/restaurant_home_screen.h"
#include "restaurant/ui/restaurant_page.h"
#include "restaurant/ui/tables_screen.h"
#include "sales/on_account_customers.h"
#include "sales/pos_customers.h"
#include "sales/product_options.h"
#include "sales/ui/checkout_dialogs.h"
#include "sales/ui/modifier_picker_dialog.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "app/app_context.h"
#include "auth/audit_log.h"
#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "core/business_profile_source.h"
#include "core/operation_mode.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/ui/kitchen_display_screen.h"
#include "restaurant/ui/kitchen_queue_screen.h"
#include "app/ui/settings_screens.h"
#include "cloud/ui/parked_events_dialog.h"

namespace tarvo::app {

namespace {

// The sync indicator's way to the events that wait unapplied.
std::function<void(QWidget*)> parkedEventsOpener(AppContext& ctx)
{
    // The returned function is called long after this one has ended, so it keeps the context's
    // address and asks for the services at each opening.
    AppContext* context = &ctx;
    return [context](QWidget* over) {
        // The dialog belongs to the top-level window of the widget it is opened over and goes with
        // that window. With a null widget it has no parent.
        auto* dialog = new cloud::ui::ParkedEventsDialog(parkedEventsServices(*context), over ? over->window() : nullptr);
        // open() returns at once and nobody here keeps the pointer, so the dialog has to delete
        // itself when it is closed.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    };
}

// Asks the session itself for the approve right, while the queue's canMarkKitchenReady judges the
// user record it was built with. The mode is tested first: outside restaurant mode the answer is
// false and the session is not asked.
QCoro::Task<bool> sessionMayMarkReady(auth::StaffSession* session, core::BusinessProfileSource* profile)
{
    if (profile->operationMode() != core::BusinessOperationMode::restaurant)
        co_return false;
    auto checking = session->checkSessionRight(auth::kRestaurantModule, auth::kApproveOrdersRight);
    co_return co_await checking;
}

} // namespace

QWidget* makeKitchenDisplayScreen(AppContext& ctx, QWidget* parent)
{
    return new restaurant::ui::KitchenDisplayScreen(
        restaurant::ui::KitchenDisplayServices {
            .kitchen = &ctx.kitchen(),
            .database = &ctx.database(),
            .alertSound = &ctx.alertSound(),
            .clock = ctx.sharedClock(),
            .syncSettings = &ctx.businessSyncSettings(),
            .syncState = &ctx.syncIndicator(),
            .openParkedEvents = parkedEventsOpener(ctx),
        },
        parent);
}

QWidget* makeKitchenQueueScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent)
{
    // The callbacks below copy these pointers and the user record, because the parameters are gone
    // by the time the screen calls them.
    const auth::PermissionChecks* checks = &ctx.permissionChecks();
    core::BusinessProfileSource* profile = &ctx.businessProfile();
    auth::StaffSession* session = &ctx.staffSession();
    return new restaurant::ui::KitchenQueueScreen(
        restaurant::ui::KitchenQueueServices {
            .kitchen = &ctx.kitchen(),
            .canMarkKitchenReady =
                [checks, profile, user] {
                    // Immediate answer from the copied record: restaurant mode is required even of
                    // an admin, and an admin then passes without the permission lookup.
                    // checkMarkRight is the slower counterpart that waits for the session.
                    return profile->operationMode() == core::BusinessOperationMode::restaurant
                        && (auth::isAdmin(user)
                            || checks->hasPermission(user, auth::kRestaurantModule, auth::kApproveOrdersRight));
                },
            .checkMarkRight = [session, profile] { return sessionMayMarkReady(session, profile); },
            .syncNotices = &ctx.syncNotices(),
            .dataFlowStatus = &ctx.dataFlowStatus(),
        },
        parent);
}

namespace {

// The sales screen's payment dialogs over the checkout page, with the customer picker they use.
class TableCheckoutDialogs final : public sales::CheckoutUi {
public:
    // The picker is moved into its member first and the dialogs are then built from that member,
    // not from the emptied parameter. The last argument is null, so unlike the sales screen's
    // dialogs these get no sale invoice issuer.
    TableCheckoutDialogs(QWidget* page, sales::OnAccountPickerServices picker, core::PosPreferences* preferences)
        : m_picker(std::move(picker))
        , m_dialogs(page, m_picker, preferences, nullptr)
    {
    }
    // Each override passes its arguments on and returns the inner dialog's task unchanged, so a
    // result or an exception reaches the awaiting caller directly.
    QCoro::Task<> showSaleCompleted(sales::SaleCompletedView view) override { return m_dialogs.showSaleCompleted(std::move(view)); }
    QCoro::Task<> showUnrecordedCardCharge(QString text) override { return m_dialogs.showUnrecordedCardCharge(std::move(text)); }
    QCoro::Task<std::optional<qint64>> pickOnAccountCustomer() override { return m_dialogs.pickOnAccountCustomer(); }
    QCoro::Task<std::optional<sales::MultiTenderResult>> collectTenders(double total, sales::ChargeCard chargeCard,
        std::function<QCoro::Task<>(QList<sales::TenderPart>)> onCancelledWithParts, sales::TenderHolding holding) override
    {
        return m_dialogs.collectTenders(total, std::move(chargeCard), std::move(onCancelledWithParts), std::move(holding));
    }
    QCoro::Task<bool> showSplitBill(sales::SplitBillServices services) override { return m_dialogs.showSplitBill(std::move(services)); }

private:
    // Must stay declared above the dialogs: members are constructed in declaration order, and the
    // dialogs' constructor is given this one.
    sales::OnAccountPickerServices m_picker;
    sales::ui::CheckoutDialogs m_dialogs;
};

// Another module's screen shown as a restaurant page under a title bar with a back arrow.
restaurant::ui::RestaurantPage* wrappedPage(const QString& title, QWidget* content)
{
    // Built without a parent; whoever opens the page takes it over.
    auto* page = new restaurant::ui::RestaurantPage;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    restaurant::ui::TitleBar bar = restaurant::ui::makeTitleBar(title, true, page);
    // The back arrow ends the page with the result false. The page is also the connection's
    // context object, so the connection goes with it.
    QObject::connect(bar.back, &QToolButton::clicked, page, [page] { page->finish(false); });
    column->addWidget(bar.bar);
    // From here the page owns the content and deletes it with itself. The stretch of 1 below gives
    // the content the height the bar leaves free.
    content->setParent(page);
    column->addWidget(content, 1);
    return page;
}

QCoro::Task<std::optional<qint64>> shiftIdOf(cashregister::ShiftService* shifts, qint64 userId)
{
    // No open shift is an empty result and not an id of 0, so callers can tell the two apart; a
    // row whose id is 17 gives 17.
    auto finding = shifts->findOpenShift(userId);
    const std::optional<QVariantMap> shift = co_await finding;
    if (!shift)
        co_return std::nullopt;
    co_return shift->value(QStringLiteral("id")).toLongLong();
}

QCoro::Task<bool> reloadedPairing(platform::PreferencesLoader* loader, cloud::BusinessSyncSettings* pairing)
{
    // Loads into the context's shared settings object, so its other holders work with the same
    // state. The paired flag is read only after the load has ended; read earlier it would be the
    // previous state.
    auto loading = cloud::loadBusinessSyncSettings(*loader, *pairing);
    co_await loading;
    co_return pairing->paired();
}

QCoro::Task<> refreshCountsAfter(QCoro::Task<bool> page, restaurant::TableOrderService* orders)
{
    // The page's result is ignored: the counts are refreshed whether it ended with true or false.
    // The task is a by-value parameter, so it lives in this coroutine while the page is open.
    co_await page;
    auto refreshing = orders->refreshTableOrderCounts();
    co_await refreshing;
}

} // namespace

restaurant::ui::RestaurantPage* makeQrMenuPage(AppContext& ctx)
{
    // The analytics callbacks read the pairing and the business id anew at each call, so a pairing
    // made while the page is open is noticed.
    platform::PreferencesLoader* loader = &ctx.preferences();
    cloud::BusinessSyncSettings* pairing = &ctx.businessSyncSettings();
    restaurant::QrMenuAnalyticsServices analytics;
    analytics.client = &ctx.cloudClient();
    analytics.edge = &ctx.cloudEdge();
    analytics.settings = &ctx.qrMenuSettings();
    analytics.loadPaired = [loader, pairing] { return reloadedPairing(loader, pairing); };
    analytics.businessId = [loader] { return cloud::readSyncBusinessId(*loader); };
    return new restaurant::ui::QrMenuScreen(restaurant::ui::QrMenuScreenServices {
        .settings = &ctx.qrMenuSettings(),
        .publisher = &ctx.qrMenuPublisher(),
        .tables = &ctx.qrMenuTables(),
        .database = &ctx.database(),
        .analytics = std::move(analytics),
        .opener = &ctx.fileOpener(),
    });
}

restaurant::ui::RestaurantScreenServices restaurantScreenServices(AppContext& ctx)
{
    // Callbacks that build whole pages need the context itself; the others capture just the
    // service they use. Nothing refers to the local struct, so it can be returned and moved
    // freely.
    AppContext* context = &ctx;
    restaurant::ui::RestaurantScreenServices s;
    s.tableOrders = &ctx.tableOrders();
    s.assignments = &ctx.tableAssignments();
    s.qrMenu = &ctx.qrMenuSettings();
    s.payments = &ctx.tablePayments();
    s.database = &ctx.database();
    s.syncSettings = &ctx.businessSyncSettings();
    s.syncState = &ctx.syncIndicator();
    s.openParkedEvents = parkedEventsOpener(ctx);
    platform::PreferencesLoader* loader = &ctx.preferences();
    cloud::BusinessSyncSettings* pairing = &ctx.businessSyncSettings();
    s.loadPaired = [loader, pairing] { return reloadedPairing(loader, pairing); };
    const auth::PermissionChecks* checks = &ctx.permissionChecks();
    s.canUseWaiterModule = [checks](const QVariantMap& user) { return checks->canUseWaiterModule(user); };
    core::BusinessProfileSource* profile = &ctx.businessProfile();
    // Restaurant mode comes first and binds admins too. Within it one of three grounds is enough:
    // being an admin, holding the waiter module right, or having a waiter's position. A waiter by
    // position without the right therefore passes.
    s.canActAsWaiter = [profile](const QVariantMap& user) {
        if (profile->operationMode() != core::BusinessOperationMode::restaurant)
            return false;
        return auth::isAdmin(user) || auth::userHasPermission(user, auth::kRestaurantModule, auth::kWaiterModuleRight)
            || auth::isWaiterByPosition(user);
    };
    // The kitchen display is made without a parent, and wrappedPage then gives it one. The QR menu
    // below is already a restaurant page and needs no wrapping.
    s.makeKitchenDisplay = [context] { return wrappedPage(QStringLiteral("Mutfak"), makeKitchenDisplayScreen(*context)); };
    s.makeQrMenuScreen = [context] { return makeQrMenuPage(*context); };
    s.openOrderReview = [context](QWidget* over, QVariantMap user, QVariantMap order) {
        return openOrderReviewPage(*context, over, std::move(user), std::move(order));
    };
    // The reports section opens on the tab with index 3 and gets the restaurant title bar.
    s.makeRestaurantReports = [context](const QVariantMap& user) {
        return wrappedPage(QStringLiteral("Rapor"), makeReportsScreenAt(*context, user, 3));
    };
    cashregister::ShiftService* shifts = &ctx.shiftService();
    s.openRegister = [shifts](QWidget* parent, qint64 userId) { return cashregister::ui::showOpenRegisterDialog(parent, *shifts, userId); };
    s.findOpenShift = [shifts](qint64 userId) { return shiftIdOf(shifts, userId); };
    data::DatabaseService* database = &ctx.database();
    s.listCustomers = [database] { return sales::listCustomers(*database); };
    core::PosPreferences* preferences = &ctx.posPreferences();
    // Each checkout page gets dialogs of its own, owned by the caller through the unique_ptr. The
    // page must outlive them, since they open over it.
    s.makeCheckoutDialogs = [context, preferences](QWidget* page) -> std::unique_ptr<sales::CheckoutUi> {
        return std::make_unique<TableCheckoutDialogs>(
            page, sales::onAccountPickerServices(context->cariAccounts(), context->customers()), preferences);
    };
    catalog::CategoryService* categories = &ctx.categoryService();
    s.activeCategoryNames = [categories] { return categories->activeCategoryNames(); };
    s.modifierGroupRows = [database](qint64 productId) { return sales::getProductModifierGroups(*database, productId); };
    // Works on rows the caller has already read, for example through modifierGroupRows, so it
    // needs no service and captures nothing.
    s.showModifierPicker = [](QWidget* parent, QList<QVariantMap> rows, QString name, double price) {
        return sales::ui::showModifierPickerForRows(parent, std::move(rows), std::move(name), price);
    };
    return s;
}

QWidget* makeRestaurantHomeScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent)
{
    return new restaurant::ui::RestaurantHomeScreen(restaurantScreenServices(ctx), user, parent);
}

void openTablesPage(AppContext& ctx, QVariantMap user, QWidget* over)
{
    // The page gets a full set of services of its own, so it does not depend on those of the
    // screen below it.
    auto* page = new restaurant::ui::TablesScreen(restaurantScreenServices(ctx), std::move(user), true);
    // The task is dropped on purpose: a QCoro task starts at once and runs on without its handle.
    // It uses the context's order service, not the widget below, so the refresh still works if
    // that widget is gone.
    refreshCountsAfter(restaurant::ui::openRestaurantPage(over, page), &ctx.tableOrders());
}

} // namespace tarvo::app
