/*
 * Wires the supplier, company and purchase screens to the context's services.
 * supplierScreenServices fills one struct, and each factory calls it anew, so a change to one
 * screen's struct does not reach another's. The two phone factories that take a user swap in a
 * different product definer before handing the struct on. The services are held as raw pointers,
 * apart from the shared clock, and must outlive the screens.
 */
#include "app/ui/supplier_screens.h"

#include "accounts/ui/company_hub_screen.h"
#include "accounts/ui/mobile_purchase_screens.h"
#include "accounts/ui/mobile_supplier_screens.h"
#include "accounts/ui/purchase_invoice_list_screen.h"
#include "accounts/ui/supplier_movements_screen.h"
#include "app/app_context.h"
#include "app/ui/catalog_phone_screens.h"
#include "app/ui/section_screens.h"
#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "catalog/ui/product_dialog.h"

namespace tarvo::app {

accounts::ui::SupplierScreenServices supplierScreenServices(AppContext& context)
{
    accounts::ui::SupplierScreenServices s;
    s.cari.accounts = &context.cariAccounts();
    s.cari.suppliers = &context.suppliers();
    s.cari.database = &context.database();
    s.cari.clock = context.sharedClock();
    s.cari.printHandOff = &context.printHandOff();
    s.cari.receipts = { &context.database(), &context.saleRecordService(), &context.purchaseInvoices() };
    auth::StaffSession* session = &context.staffSession();
    // Asks the session at the moment of the call, so the answer follows the session's state then
    // and not the one when the screen was built.
    s.cari.checkRight = [session](QString module, QString key) { return session->checkSessionRight(module, key); };
    s.purchases = &context.purchaseInvoices();
    s.products = &context.productStore();
    s.datePicker = &context.datePicker();
    const catalog::ProductDialogServices dialogServices = productDialogServices(context);
    // The dialog services are captured by value because this local is gone once the function
    // returns. In a coroutine lambda the captures live in the closure and not in the coroutine's
    // frame, so the closure has to stay alive while the dialog still uses them.
    s.defineProduct = [dialogServices](QWidget* parent) -> QCoro::Task<std::optional<QVariantMap>> {
        auto showing = catalog::showProductDialog(parent, dialogServices, std::nullopt);
        co_return co_await showing;
    };
    const auth::PermissionChecks* checks = &context.permissionChecks();
    s.hasPermission = [checks](const QVariantMap& user, const QString& module, const QString& key) {
        return checks->hasPermission(user, module, key);
    };
    return s;
}

QWidget* makeCompanyHubScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    return new accounts::ui::CompanyHubScreen(supplierScreenServices(context), user, parent);
}

QWidget* makePurchaseInvoiceListScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    return new accounts::ui::PurchaseInvoiceListScreen(supplierScreenServices(context), user, std::nullopt, false, {}, parent);
}

QWidget* makeMobileSuppliersScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    accounts::ui::SupplierScreenServices s = supplierScreenServices(context);
    // Must come before the move below: the struct arrives with the desktop dialog in
    // defineProduct, and the phone module has to receive the phone's definer instead.
    s.defineProduct = phoneProductDefiner(context, user);
    return accounts::ui::makeMobileSuppliersModule(std::move(s), user, parent);
}

QWidget* makeMobilePurchasesScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    accounts::ui::SupplierScreenServices s = supplierScreenServices(context);
    s.defineProduct = phoneProductDefiner(context, user);
    return accounts::ui::makeMobilePurchasesModule(std::move(s), user, parent);
}

QWidget* makeMobileSupplierMovementsScreen(AppContext& context, QWidget* parent)
{
    return accounts::ui::makeMobileSupplierMovementsModule(supplierScreenServices(context), parent);
}

} // namespace tarvo::app
