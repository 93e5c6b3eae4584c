/*
 * Builds the company and purchase sections and three phone modules over a working AppContext and
 * checks the type of widget that each factory hands back. SupplierSectionOwner prepares that
 * context with a fixed clock, in-memory secure storage and a signed-in administrator. The test
 * then clicks from the purchase list to the invoice form and on to the product dialog, which
 * proves that the sections are connected and not just constructed. The form and the dialog are
 * looked up among the application's top-level windows, so visibleTopLevelChild polls until one of
 * the wanted type is visible.
 */
#include "accounts/ui/company_hub_screen.h"
#include "core/ui/mobile_page_stack.h"
#include "accounts/ui/mobile_purchase_screens.h"
#include "accounts/ui/mobile_supplier_screens.h"
#include "accounts/ui/purchase_invoice_form.h"
#include "accounts/ui/purchase_invoice_list_screen.h"
#include "app/app_context.h"
#include "app/ui/section_screens.h"
#include "app/ui/supplier_screens.h"
#include "auth/staff_session.h"
#include "catalog/ui/product_dialog.h"
#include "core/ui/kit_button.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "support/await.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Members are destroyed in reverse order, so the context goes before the temporary folders that
// hold its files.
struct SupplierSectionOwner {
    SupplierSectionOwner()
    {
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        // With a password supplied here, seeding the first administrator does not have to create a
        // password file.
        options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
        context = std::make_unique<app::AppContext>(std::move(options));
        // The row is inserted and then read back whole, so owner also holds the id and the columns
        // that the INSERT leaves to their defaults.
        owner = await(context->database().run([](data::Sql& sql) {
            const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                                        "role, permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, "
                                                        "'ADMIN', '{}', 1, '2026-01-01T09:00:00.000')"));
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        }));
        // The session starts straight from the row with no password check, which is why the stored
        // password can be a plain 'x'.
        await(context->staffSession().startStaffSession(owner));
    }
    TempFolders folders;
    std::unique_ptr<app::AppContext> context;
    QVariantMap owner;
};

template <typename W>
W* visibleTopLevelChild(int ms = 10000)
{
    // Stays null when the time runs out. The wait's own result is dropped, and callers assert on
    // the pointer instead.
    W* found = nullptr;
    (void)waitFor(
        [&] {
            // The loop does not stop at a match, so with several visible windows of type W the
            // last one listed is returned.
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* self = qobject_cast<W*>(window); self && self->isVisible())
                    found = self;
            }
            return found != nullptr;
        },
        ms);
    return found;
}

// The company and purchase sections as the shell builds them, and the purchase form's new product
// reaching the catalogue's own dialog.
TEST(SupplierSectionsWiringTest, theSectionsAndThePhoneModulesAreBuiltOverTheContext)
{
    SupplierSectionOwner signedIn;
    core::SectionScreenArgs args;
    args.user = signedIn.owner;
    const core::SectionScreenFactory sections = app::sectionScreens(*signedIn.context);
    // No parent is passed, so the unique_ptr is the sole owner of the widget.
    std::unique_ptr<QWidget> hub(sections(core::AppSection::company, args, nullptr));
    EXPECT_NE(qobject_cast<accounts::ui::CompanyHubScreen*>(hub.get()), nullptr);
    std::unique_ptr<QWidget> built(sections(core::AppSection::purchases, args, nullptr));
    auto* list = qobject_cast<accounts::ui::PurchaseInvoiceListScreen*>(built.get());
    ASSERT_NE(list, nullptr);
    list->resize(1280, 800);
    list->show();
    ASSERT_TRUE(waitFor([&] { return !list->isLoading(); }));
    ASSERT_NE(list->newInvoiceButton(), nullptr);
    // click() runs its handler before it returns, so the form has to open without blocking or the
    // lines below would not be reached.
    list->newInvoiceButton()->click();
    auto* form = visibleTopLevelChild<accounts::ui::PurchaseInvoiceForm>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(waitFor([&] { return !form->isLoading(); }));
    ASSERT_NE(form->newProductButton(), nullptr);
    form->newProductButton()->click();
    auto* product = visibleTopLevelChild<catalog::ProductDialog>();
    ASSERT_NE(product, nullptr);
    // Closed in the reverse order of opening, the dialog before the form that led to it.
    product->reject();
    form->reject();

    // The phone factories return a page stack, so the module's own screen is looked for as the
    // stack's current page.
    std::unique_ptr<QWidget> suppliers(app::makeMobileSuppliersScreen(*signedIn.context, signedIn.owner, nullptr));
    auto* stack = qobject_cast<core::MobilePageStack*>(suppliers.get());
    ASSERT_NE(stack, nullptr);
    EXPECT_NE(qobject_cast<accounts::ui::MobileSuppliersScreen*>(stack->currentWidget()), nullptr);
    std::unique_ptr<QWidget> purchases(app::makeMobilePurchasesScreen(*signedIn.context, signedIn.owner, nullptr));
    EXPECT_NE(qobject_cast<accounts::ui::MobilePurchasesScreen*>(qobject_cast<QStackedWidget*>(purchases.get())->currentWidget()), nullptr);
    std::unique_ptr<QWidget> movements(app::makeMobileSupplierMovementsScreen(*signedIn.context, nullptr));
    EXPECT_NE(qobject_cast<accounts::ui::MobileSupplierMovementsScreen*>(qobject_cast<QStackedWidget*>(movements.get())->currentWidget()),
        nullptr);
    // Runs while the screens and the context still exist, since both are destroyed only when the
    // test body ends.
    EXPECT_TRUE(drainDatabase(signedIn.context->database()));
}

} // namespace
} // namespace tarvo::test
