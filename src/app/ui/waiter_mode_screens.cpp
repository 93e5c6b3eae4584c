/*
 * Builds the waiter's screens, the approval notices and the phone's restaurant hub over one
 * application context. The factories hand each widget a struct of service pointers and lambdas;
 * the hub and the notices get lambdas that come back to functions here, so further pages are built
 * only when asked for. Those lambdas keep a pointer to the context, which therefore must outlive
 * the widgets.
 */
#include "app/ui/waiter_mode_screens.h"

#include "app/app_context.h"
#include "app/ui/phone_screens.h"
#include "app/ui/restaurant_screens.h"
#include "auth/permissions.h"
#include "cloud/push_status_service.h"
#include "core/business_profile_source.h"
#include "core/operation_mode.h"
#include "mobile/ui/phone_restaurant_hub.h"
#include "restaurant/order_review_actions.h"
#include "restaurant/table_order_service.h"
#include "restaurant/waiter_calls.h"
#include "restaurant/ui/order_approval_notices.h"
#include "restaurant/ui/order_review_screen.h"

namespace tarvo::app {

// Not a coroutine itself: the page is built during the call, and the task returned is the one from
// openRestaurantPage. The user and the order are moved into the page, so nothing here needs to
// live on while the task is pending.
QCoro::Task<bool> openOrderReviewPage(AppContext& ctx, QWidget* over, QVariantMap user, QVariantMap order)
{
    auto* page = new restaurant::ui::TableOrderReviewScreen(
        restaurant::ui::OrderReviewServices { &ctx.tableOrders(), &ctx.orderReviewActions() }, std::move(user), std::move(order));
    return restaurant::ui::openRestaurantPage(over, page);
}

restaurant::ui::WaiterScreenServices waiterScreenServices(AppContext& ctx)
{
    restaurant::ui::WaiterScreenServices s;
    s.restaurant = restaurantScreenServices(ctx);
    s.waiterCalls = &ctx.waiterCalls();
    const auth::PermissionChecks* checks = &ctx.permissionChecks();
    s.canApprove = [checks](const QVariantMap& user) { return checks->canApproveRestaurantOrders(user); };
    core::BusinessProfileSource* profile = &ctx.businessProfile();
    // The operation mode is read on each call, so a profile changed while the screen is open
    // counts at the next check.
    s.canAddTableOrders = [profile](const QVariantMap& user) {
        return restaurant::canAddTableOrders(user, profile->operationMode() == core::BusinessOperationMode::restaurant);
    };
    s.haptics = &ctx.haptics();
    // The lambda shares ownership of the clock, so unlike the raw pointers above it keeps its
    // service alive.
    std::shared_ptr<platform::Clock> clock = ctx.sharedClock();
    // Milliseconds scaled to microseconds: 1500 ms gives 1500000, so the last three digits are
    // zero and two calls within one millisecond return the same value.
    s.nowMicros = [clock] { return clock->nowMsecsSinceEpoch() * 1000; };
    return s;
}

QWidget* makeWaiterTablesScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent)
{
    return new restaurant::ui::WaiterTablesScreen(waiterScreenServices(ctx), user, parent);
}

QWidget* makeWaiterApprovalsScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent)
{
    return new restaurant::ui::WaiterApprovalsScreen(waiterScreenServices(ctx), user, parent);
}

QWidget* makeApprovalNotices(AppContext& ctx, const QVariantMap& user, QWidget* pages, std::function<void()> openApprovals, QWidget* parent)
{
    AppContext* context = &ctx;
    restaurant::ui::ApprovalNoticeServices s;
    s.tableOrders = &ctx.tableOrders();
    s.push = &ctx.pushStatus();
    s.alertSound = &ctx.alertSound();
    s.haptics = &ctx.haptics();
    s.applicationState = &ctx.applicationState();
    // The signed-in user and the order come as arguments at the time of opening, so the notices
    // can open any order with the one callable.
    s.openOrderReview = [context](QWidget* over, QVariantMap signedIn, QVariantMap order) {
        return openOrderReviewPage(*context, over, std::move(signedIn), std::move(order));
    };
    return new restaurant::ui::TableOrderApprovalNotices(std::move(s), user, std::move(openApprovals), pages, parent);
}

QWidget* makePhoneRestaurantHub(AppContext& ctx, const QVariantMap& user, QWidget* parent)
{
    AppContext* context = &ctx;
    mobile::ui::MobileRestaurantHubServices s;
    s.checks = &ctx.permissionChecks();
    core::BusinessProfileSource* profile = &ctx.businessProfile();
    // Asked anew at each call like canAddTableOrders above, not fixed when the hub is built.
    s.restaurantMode = [profile] { return profile->operationMode() == core::BusinessOperationMode::restaurant; };
    // The hub passes the user and the parent when it opens a page; these factories capture the
    // context alone and not this function's user.
    s.kitchenQueue = [context](const QVariantMap& signedIn, QWidget* p) { return makeKitchenQueueScreen(*context, signedIn, p); };
    s.qrMenuStatus = [context](QWidget* p) { return makeMobileQrStatusScreen(*context, p); };
    s.waiterTables = [context](const QVariantMap& signedIn, QWidget* p) { return makeWaiterTablesScreen(*context, signedIn, p); };
    s.waiterApprovals = [context](const QVariantMap& signedIn, QWidget* p) { return makeWaiterApprovalsScreen(*context, signedIn, p); };
    s.waiterShell = [context](const QVariantMap& signedIn, QWidget* p) { return makeMobileRestaurantShell(*context, signedIn, p); };
    return new mobile::ui::MobileRestaurantHub(std::move(s), user, parent);
}

} // namespace tarvo::app
