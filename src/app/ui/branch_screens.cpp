/*
 * Builds the branch and franchise screens over the context's services and decides how they open.
 * branchScreenServices is the common source: the list, the panels, the card and the phone pages
 * each receive a freshly filled copy of its struct. That struct also carries openers, which build
 * further screens and put them into dialogs through openAsPage. The dialogs delete themselves on
 * closing, and a screen's back signal simply closes its window. Closures keep plain pointers to
 * the context or its services, so the context must outlive the screens.
 */
#include "app/ui/branch_screens.h"

#include "app/app_context.h"
#include "auth/permissions.h"
#include "auth/staff_session.h"
#include "branches/branch_network.h"
#include "branches/branch_service.h"
#include "branches/franchise_operations.h"
#include "branches/ui/branch_list_screen.h"
#include "branches/ui/branch_widgets.h"
#include "branches/ui/franchise_card.h"
#include "branches/ui/franchise_panel.h"
#include "branches/ui/phone_branch_pages.h"
#include "catalog/product_record.h"
#include "catalog/product_store.h"
#include "cloud/business_sync_settings.h"
#include "core/ui/dialog_size_box.h"
#include "core/ui/kit_widgets.h"
#include "core/ui/snack_bar.h"
#include "platform/log.h"

#include <QCoroFuture>
#include <QDialog>
#include <QPointer>

namespace tarvo::app {

namespace {

// Reduces the stored products to id, name and unit for a picker. A failed read is logged and not
// passed on, so the caller gets an empty list and can't tell it from a catalogue without products.
QCoro::Task<QList<branches::ui::ProductChoice>> productChoices(catalog::ProductStore* store)
{
    QList<branches::ui::ProductChoice> choices;
    try {
        QFuture<QList<catalog::ProductRecord>> reading = store->getAllProducts();
        for (const catalog::ProductRecord& product : co_await reading)
            choices.append({ product.id, product.name, product.unitType });
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Ürünler okunamadı: "));
    }
    co_return choices;
}

// A page of its own above the origin's window; closed runs once it has gone.
QDialog* openAsPage(QWidget* origin, const QString& objectName, const QString& title, QWidget* page, std::function<void()> closed = {})
{
    // Without an origin the dialog has no parent and stands as a window of its own.
    auto* window = new QDialog(origin ? origin->window() : nullptr);
    window->setObjectName(objectName);
    window->setWindowTitle(title);
    // Closing has to delete the dialog, since the closed callback below hangs on its destruction
    // and not on the close itself.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Takes the host's size up to a cap on each side: a 1920 x 1080 host gives 1280 x 760, while a
    // 1024 x 700 host gives 1024 x 700.
    window->resize(core::hostWindowSize(origin).boundedTo(QSize(1280, 760)));
    core::markAsPage(window);
    page->setParent(window);
    core::makeColumn(window)->addWidget(page);
    // An empty callback is not connected, because calling an empty std::function throws. A set one
    // runs however the dialog goes, also when it is deleted along with its parent.
    if (closed)
        QObject::connect(window, &QObject::destroyed, [closed] { closed(); });
    // open() returns at once instead of waiting for the dialog to end, so callers can still
    // connect the page's back signal to the returned window.
    window->open();
    return window;
}

void openBranchList(AppContext* context, QWidget* origin, std::function<void()> closed)
{
    // Created without a parent; openAsPage hands the screen to the dialog, which then deletes it.
    auto* screen = new branches::ui::BranchListScreen(branchScreenServices(*context));
    QDialog* window = openAsPage(origin, QStringLiteral("branchListWindow"), QStringLiteral("Şubeleriniz"), screen, std::move(closed));
    QObject::connect(screen, &branches::ui::BranchListScreen::backRequested, window, &QDialog::close);
}

} // namespace

branches::ui::BranchScreenServices branchScreenServices(AppContext& context)
{
    branches::ui::BranchScreenServices s;
    AppContext* ctx = &context;
    s.branches = &context.branchService();
    s.network = &context.branchNetwork();
    s.franchise = &context.franchiseOperations();
    catalog::ProductStore* products = &context.productStore();
    s.listProducts = [products] { return productChoices(products); };
    s.exportPlatform = context.exportPlatform();
    s.openBranchList = [ctx](QWidget* origin, std::function<void()> closed) { openBranchList(ctx, origin, std::move(closed)); };
    s.openFranchisePanel = [ctx](QWidget* origin) {
        // The panel's services are built when the panel is opened. Building them while this struct
        // is being filled would make branchScreenServices call itself without end.
        auto* panel = new branches::ui::FranchisePanel(branchScreenServices(*ctx));
        QDialog* window = openAsPage(origin, QStringLiteral("franchisePanelWindow"), QStringLiteral("Franchise Paneli"), panel);
        QObject::connect(panel, &branches::ui::FranchisePanel::backRequested, window, &QDialog::close);
    };
    platform::PreferencesLoader* loader = &context.preferences();
    cloud::BusinessSyncSettings* pairing = &context.businessSyncSettings();
    s.loadBusinessSyncSettings = [loader, pairing] { return cloud::loadBusinessSyncSettings(*loader, *pairing); };
    auth::StaffSession* session = &context.staffSession();
    s.isStaffSessionValidFor = [session](const QVariantMap& user) { return session->isStaffSessionValidFor(user); };
    s.permissions = &context.permissionChecks();
    return s;
}

void installBranchScreens(AppContext& context)
{
    AppContext* ctx = &context;
    context.branchService().setBranchManagementOpener([ctx](QObject* origin) {
        // The cast gives null when the origin is not a widget, and the list then opens in a dialog
        // without a parent.
        openBranchList(ctx, qobject_cast<QWidget*>(origin), {});
    });
}

core::ShellRail::BranchSwitcherFactory branchSwitcherFactory(AppContext& context)
{
    branches::BranchService* service = &context.branchService();
    return [service](bool compact, QWidget* parent) -> QWidget* { return new branches::ui::BranchSwitcher(*service, compact, parent); };
}

cloud::BranchScopeSelectorFactory branchScopeSelectorFactory()
{
    return [](cloud::BranchScopeSelectorFields fields, QWidget* parent) -> QWidget* {
        return new branches::ui::BranchScopeSelector(std::move(fields), parent);
    };
}

QWidget* makeFranchiseCard(AppContext& context, QWidget* parent)
{
    return new branches::ui::FranchiseCard(branchScreenServices(context), parent);
}

QWidget* makePhoneBranchesPage(
    AppContext& context, const QVariantMap& user, std::function<void(QWidget* page)> showStaffSignIn, QWidget* parent)
{
    // Both conditions must hold. An administrator with a valid session goes on to the franchise
    // panel, and so does a cashier, whose session is not checked here at all.
    if (auth::isAdmin(user) && !context.staffSession().isStaffSessionValidFor(user))
        return makeCentralPanelScreen(context, user, std::move(showStaffSignIn), parent);
    return makeMobileBranchesScreen(context, user, parent);
}

QWidget* makeCentralPanelScreen(
    AppContext& context, const QVariantMap& user, std::function<void(QWidget* page)> showStaffSignIn, QWidget* parent)
{
    return new branches::ui::CentralPanelScreen(branchScreenServices(context), user, std::move(showStaffSignIn), parent);
}

QWidget* makeMobileBranchesScreen(AppContext& context, const QVariantMap& user, QWidget* parent)
{
    return new branches::ui::MobileBranchesScreen(branchScreenServices(context), user, parent);
}

QWidget* makeBranchListScreen(AppContext& context, QWidget* parent)
{
    auto* screen = new branches::ui::BranchListScreen(branchScreenServices(context), parent);
    QObject::connect(screen, &branches::ui::BranchListScreen::backRequested, screen, [screen] {
        // window() returns the screen itself when it has no parent window. The comparison leaves
        // that case alone, so back closes only a window that contains the screen.
        if (QWidget* window = screen->window(); window && window != screen)
            window->close();
    });
    return screen;
}

} // namespace tarvo::app
