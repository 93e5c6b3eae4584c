/*
 * Packs pointers to the context's account session and pairing, with two callables, into one struct
 * for the phone's account pages; nothing is loaded here, and the context must outlive whoever uses
 * the struct.
 */
#include "app/ui/account_screens.h"

#include "app/app_context.h"
#include "auth/staff_session.h"
#include "cloud/account_session.h"

namespace tarvo::app {

cloud::ui::AccountPageServices accountPageServices(AppContext& context, cloud::ui::AccountNavigator* navigator,
    std::function<QWidget*(std::function<void()> connected, QWidget* parent)> makeCloudAccountLogin)
{
    cloud::ui::AccountPageServices services;
    services.session = &context.accountSession();
    services.pairing = &context.businessSyncSettings();
    services.navigator = navigator;
    auth::StaffSession* staff = &context.staffSession();
    services.endStaffSession = [staff] { staff->clearStaffSession(); };
    services.makeCloudAccountLogin = std::move(makeCloudAccountLogin);
    return services;
}

} // namespace tarvo::app
