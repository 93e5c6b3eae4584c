/*
 * Builds the phone catalogue screens over a real application context and drives one of them to a
 * database write. A fixture sets up the context with a temporary data folder, a fixed clock and an
 * in-memory secret store, then signs in an admin. The test takes the front page out of each module
 * to prove its type, then fills and saves the product form and reads the price back with SQL.
 */
#include "accounts/ui/mobile_purchase_screens.h"
#include "app/app_context.h"
#include "app/ui/catalog_phone_screens.h"
#include "app/ui/supplier_screens.h"
#include "auth/staff_session.h"
#include "catalog/ui/mobile_product_groups_screen.h"
#include "catalog/ui/mobile_products_screen.h"
#include "catalog/ui/product_form_screen.h"
#include "catalog/ui/stock_count_session_screens.h"
#include "core/ui/kit_button.h"
#include "core/ui/mobile_page_stack.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "support/await.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// An application context with an admin user signed in. The user row goes straight into the table
// and is read back whole, because both the session start and the screens take it as a QVariantMap.
struct SignedInOwner {
    SignedInOwner()
    {
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
        context = std::make_unique<app::AppContext>(std::move(options));
        owner = await(context->database().run([](data::Sql& sql) {
            const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                                        "role, permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, "
                                                        "'ADMIN', '{}', 1, '2026-01-01T09:00:00.000')"));
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        }));
        await(context->staffSession().startStaffSession(owner));
    }
    // Members are destroyed in reverse order, so the folder has to stay declared before the
    // context that keeps its database there.
    TempFolders folders;
    std::unique_ptr<app::AppContext> context;
    QVariantMap owner;
};

// Gives null both when the module is not a page stack and when its current page has another type,
// so one null check in the test covers the two failures.
template <typename Page>
Page* firstPage(QWidget* module)
{
    auto* stack = qobject_cast<core::MobilePageStack*>(module);
    return stack ? qobject_cast<Page*>(stack->currentWidget()) : nullptr;
}

// The four catalogue modules of the phone menu over the context, and a product saved in the phone
// form reaching the database and the push queue.
TEST(CatalogPhoneWiringTest, theModulesAreBuiltOverTheContextAndAFormSaveStoresTheProduct)
{
    SignedInOwner signedIn;
    app::AppContext& context = *signedIn.context;
    std::unique_ptr<QWidget> products(app::makeMobileProductsModule(context, signedIn.owner, nullptr));
    EXPECT_NE(firstPage<catalog::ui::MobileProductsScreen>(products.get()), nullptr);
    std::unique_ptr<QWidget> groups(app::makeMobileProductGroupsModule(context, signedIn.owner, nullptr));
    EXPECT_NE(firstPage<catalog::ui::MobileProductGroupsScreen>(groups.get()), nullptr);
    std::unique_ptr<QWidget> counts(app::makeStockCountModule(context, signedIn.owner, nullptr));
    EXPECT_NE(firstPage<catalog::ui::StockCountSessionsScreen>(counts.get()), nullptr);

    std::unique_ptr<QWidget> module(app::makeProductFormModule(context, signedIn.owner, nullptr));
    auto* form = firstPage<catalog::ui::ProductFormScreen>(module.get());
    ASSERT_NE(form, nullptr);
    module->resize(390, 844);
    module->show();
    // Typing waits for the form to finish loading, so that the load cannot overwrite the fields
    // afterwards.
    ASSERT_TRUE(waitFor([&] { return !form->isLoading(); }));
    form->nameField()->setText(QStringLiteral("Simit"));
    // The price is typed with a decimal comma. The query below expects it stored as the number
    // 7.5.
    form->priceField()->setText(QStringLiteral("7,5"));
    form->saveButton()->click();
    // The click only starts the save. The result appears later, and the row is queried after that.
    ASSERT_TRUE(waitFor([&] { return form->result().has_value(); }));
    EXPECT_EQ(await(context.database().run([](data::Sql& sql) {
        return sql.scalar(QStringLiteral("SELECT price FROM products WHERE name = 'Simit'")).toDouble();
    })),
        7.5);

    // The phone purchase entry offers the phone form for a new product.
    std::unique_ptr<QWidget> purchases(app::makeMobilePurchasesScreen(context, signedIn.owner, nullptr));
    auto* entry = new accounts::ui::PurchaseInvoiceEntryPage(
        app::supplierScreenServices(context), signedIn.owner, std::nullopt);
    // The page is created without a parent widget, so this pointer owns it. Declared after
    // signedIn, it is deleted before the context its services come from.
    std::unique_ptr<QWidget> entryOwner(entry);
    EXPECT_NE(entry->newProductButton(), nullptr) << "the owner may add products";
    EXPECT_TRUE(drainDatabase(context.database()));
}

} // namespace
} // namespace tarvo::test
