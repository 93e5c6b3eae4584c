/*
 * Builds the phone's catalogue modules: each maker creates a first page, fills its services from
 * the context and wraps it in a page stack through moduleStack. Pages opened later lie on that
 * stack, and closing the first page takes the whole module off the phone's navigator. The services
 * hold plain pointers into the context, so it must outlive the modules.
 */
#include "app/ui/catalog_phone_screens.h"

#include "app/app_context.h"
#include "app/ui/section_screens.h"
#include "auth/permissions.h"
#include "catalog/stock_count_sessions.h"
#include "catalog/ui/mobile_product_groups_screen.h"
#include "catalog/ui/mobile_products_screen.h"
#include "catalog/ui/phone_catalog_services.h"
#include "catalog/ui/product_form_screen.h"
#include "catalog/ui/stock_count_session_screens.h"
#include "cloud/main_register_push.h"
#include "core/business_profile_source.h"
#include "data/data_change_notifier.h"
#include "devices/hardware_manager.h"
#include "mobile/ui/mobile_navigator.h"

#include <QTimer>

namespace tarvo::app {

namespace {

// A module's own page stack. When its first page ends (a saved form, a back press), the module
// leaves the phone's navigator: nothing lies below that page inside the module.
QWidget* moduleStack(core::MobileStackPage* first, QWidget* parent)
{
    auto* stack = new core::MobilePageStack(first, parent);
    // The stack is the context object of both the connection and the timer, so neither runs once
    // the stack has been destroyed.
    QObject::connect(first, &core::MobileStackPage::pageClosed, stack, [stack] {
        // After the page's own handling of the close.
        QTimer::singleShot(0, stack, [stack] {
            // The navigator is looked up at the moment of leaving; a stack that is not inside one
            // stays where it is.
            if (mobile::ui::MobileNavigator* navigator = mobile::ui::MobileNavigator::of(stack))
                navigator->pop(stack);
        });
    });
    return stack;
}

} // namespace

catalog::ui::PhoneCatalogServices phoneCatalogServices(AppContext& context)
{
    catalog::ui::PhoneCatalogServices s;
    s.product = productDialogServices(context);
    s.catalogEdit = context.catalogEditSources();
    core::BusinessProfileSource* profile = &context.businessProfile();
    s.loadBusinessProfile = [profile] { return profile->loadBusinessProfile(); };
    const auth::PermissionChecks* checks = &context.permissionChecks();
    s.hasPermission = [checks](const QVariantMap& record, const QString& module, const QString& key) {
        return checks->hasPermission(record, module, key);
    };
    cloud::MainRegisterPush* push = &context.mainRegisterPush();
    // Only requests the push and returns nothing, so a page that saves a product gets no result
    // from it.
    s.pushProducts = [push] { push->requestProductsPush(); };
    // The same right test as the product groups module uses, taken from the catalogue editor's
    // services so that both places agree on who may change categories.
    s.mayWriteCategories = catalogEditorServices(context).mayWrite;
    return s;
}

std::function<QCoro::Task<std::optional<QVariantMap>>(QWidget* from)> phoneProductDefiner(
    AppContext& context, const QVariantMap& user)
{
    // The services and the user are captured by value, so the returned callable stays usable after
    // this function ends, as long as the context lives.
    const catalog::ui::PhoneCatalogServices services = phoneCatalogServices(context);
    return [services, user](QWidget* from) { return catalog::ui::openProductFormPage(from, services, std::nullopt, user); };
}

QWidget* makeMobileProductsModule(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    return moduleStack(new catalog::ui::MobileProductsScreen(phoneCatalogServices(context), user), parent);
}

QWidget* makeProductFormModule(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    // No product is passed, which makes the form start a new one; phoneProductDefiner does the
    // same.
    return moduleStack(new catalog::ui::ProductFormScreen(phoneCatalogServices(context), std::nullopt, user), parent);
}

QWidget* makeMobileProductGroupsModule(AppContext& context, const QVariantMap&, QWidget* parent)
{
    return moduleStack(
        new catalog::ui::MobileProductGroupsScreen(context.categoryService(), catalogEditorServices(context).mayWrite), parent);
}

QWidget* makeStockCountModule(AppContext& context, const QVariantMap&, QWidget* parent)
{
    catalog::ui::PhoneStockCountServices s;
    // Each opening of the module makes its own session store over the shared database. The shared
    // pointer moves into the screen with the other services, so the store lives as long as
    // something there still holds it.
    s.sessions = std::make_shared<catalog::StockCountSessionStore>(
        context.database(), context.dataChangeNotifier(), context.sharedClock());
    s.products = &context.productStore();
    s.scanner = &context.hardwareManager().scanner();
    s.checkProductRight = catalog::sessionProductRights(context.staffSession());
    return moduleStack(new catalog::ui::StockCountSessionsScreen(std::move(s)), parent);
}

} // namespace tarvo::app
