/*
 * Builds the desktop and the phone customer screens from one bundle of services taken from the
 * application context. customerScreenServices fills the part both screens share;
 * makeCustomersScreen hands it on as it is, while makeMobileCustomersScreen first adds a
 * permission check and two push requests. The bundle holds mostly plain pointers into the context,
 * so the context has to outlive the screens made here.
 */
#include "app/ui/customer_screens.h"

#include "accounts/customer_actions.h"
#include "accounts/ui/customer_screen_services.h"
#include "accounts/ui/customers_screen.h"
#include "accounts/ui/mobile_customer_screens.h"
#include "app/app_context.h"
#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "cloud/main_register_push.h"

namespace tarvo::app {

accounts::ui::CustomerScreenServices customerScreenServices(AppContext& context)
{
    accounts::ui::CustomerScreenServices s;
    auth::StaffSession* session = &context.staffSession();
    // The lambda keeps the session pointer and asks at the moment of each check, so a right is not
    // frozen when the screen is built.
    s.actions = std::make_shared<accounts::CustomerActions>(context.customers(), context.cariAccounts(),
        [session](QString module, QString key) { return session->checkSessionRight(module, key); });
    s.customers = &context.customers();
    s.accounts = &context.cariAccounts();
    s.database = &context.database();
    s.clock = context.sharedClock();
    s.exportPlatform = context.exportPlatform();
    s.printHandOff = &context.printHandOff();
    s.receipts = { &context.database(), &context.saleRecordService(), &context.purchaseInvoices() };
    return s;
}

QWidget* makeCustomersScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    return new accounts::ui::CustomersScreen(customerScreenServices(context), user, parent);
}

QWidget* makeMobileCustomersScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    accounts::ui::CustomerScreenServices s = customerScreenServices(context);
    const auth::PermissionChecks* checks = &context.permissionChecks();
    s.hasPermission = [checks](const QVariantMap& record, const QString& module, const QString& key) {
        return checks->hasPermission(record, module, key);
    };
    cloud::MainRegisterPush* push = &context.mainRegisterPush();
    // Only the phone screen gets these two callbacks; the desktop bundle leaves both fields as
    // they were constructed.
    s.pushCustomers = [push] { push->requestCustomersPush(); };
    s.pushLedger = [push] { push->requestLedgerPush(); };
    return new accounts::ui::MobileCustomersScreen(std::move(s), user, parent);
}

} // namespace tarvo::app
