#include "cloud/data_flow_status.h"
#include "cloud/sync_notices.h"
#include "app/ui/restaurant_screens.h"

#include "app/app_context.h"
#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "core/business_profile_source.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/ui/kitchen_display_screen.h"
#include "restaurant/ui/kitchen_queue_screen.h"
#include "settings/operation_mode.h"

namespace tarvo::app {

namespace {

QCoro::Task<bool> sessionMayMarkReady(auth::StaffSession* session, core::BusinessProfileSource* profile)
{
    if (profile->operationMode() != settings::BusinessOperationMode::restaurant)
        co_return false;
    auto checking = session->checkSessionRight(QStringLiteral("restoran"), QStringLiteral("siparis_onaylayabilir"));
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
        },
        parent);
}

QWidget* makeKitchenQueueScreen(AppContext& ctx, const QVariantMap& user, QWidget* parent)
{
    const auth::PermissionChecks* checks = &ctx.permissionChecks();
    core::BusinessProfileSource* profile = &ctx.businessProfile();
    auth::StaffSession* session = &ctx.staffSession();
    return new restaurant::ui::KitchenQueueScreen(
        restaurant::ui::KitchenQueueServices {
            .kitchen = &ctx.kitchen(),
            .canMarkKitchenReady =
                [checks, profile, user] {
                    return profile->operationMode() == settings::BusinessOperationMode::restaurant
                        && (auth::isAdmin(user)
                            || checks->hasPermission(user, QStringLiteral("restoran"), QStringLiteral("siparis_onaylayabilir")));
                },
            .checkMarkRight = [session, profile] { return sessionMayMarkReady(session, profile); },
            .syncNotices = &ctx.syncNotices(),
            .dataFlowStatus = &ctx.dataFlowStatus(),
        },
        parent);
}

} // namespace tarvo::app
