/*
 * Builds the settings, products and phone catalogue screens over a complete AppContext and follows
 * their buttons to the pages they open. Each test first stores an ADMIN user, starts a staff
 * session for it and hands that same row to the screen builders. Since pages and data may appear
 * later than the call that asks for them, the tests wait on a condition before touching a widget.
 * The last test also saves a product through the phone form and reads its price back from the
 * database.
 */
#include "accounts/ui/mobile_purchase_screens.h"
#include "app/app_context.h"
#include "app/ui/catalog_phone_screens.h"
#include "app/ui/section_screens.h"
#include "app/ui/supplier_screens.h"
#include "auth/staff_session.h"
#include "catalog/ui/category_panel.h"
#include "catalog/ui/mobile_product_groups_screen.h"
#include "catalog/ui/mobile_products_screen.h"
#include "catalog/ui/product_form_screen.h"
#include "catalog/ui/modifier_groups_screen.h"
#include "catalog/ui/products_screen.h"
#include "catalog/ui/recipe_management_screen.h"
#include "catalog/ui/stock_count_session_screens.h"
#include "core/ui/kit_button.h"
#include "core/ui/mobile_page_stack.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "settings/ui/settings_page.h"
#include "support/await.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Waits up to ms for a visible top-level window that contains a W, and returns null on timeout.
// findChild searches descendants only, so a W that is itself the window is not found. The caller
// doesn't own the result.
template <typename W>
W* shownInside(int ms = 10000)
{
    W* found = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        // Scans every window of the process, so a page left open by an earlier step could be
        // matched instead of the new one. The tests close each opened window for this reason.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible())
                continue;
            if ((found = window->findChild<W*>()))
                return true;
        }
        return false;
    }, ms);
    return shown ? found : nullptr;
}

// Creates the context, stores an owner and signs them in, all before the constructor returns, so a
// test can build screens at once.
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
            // The row is written directly and the session starts from it without a password being
            // passed, so the stored 'x' plays no part in signing in.
            const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                                        "role, permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, "
                                                        "'ADMIN', '{}', 1, '2026-01-01T09:00:00.000')"));
            // Reads the whole row back so the map also holds the id and columns the insert left to
            // their defaults.
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        }));
        await(context->staffSession().startStaffSession(owner));
    }
    // Members are destroyed in reverse order, so the context goes before the folders it works in.
    // Keep folders declared first.
    TempFolders folders;
    std::unique_ptr<app::AppContext> context;
    QVariantMap owner;
};

// The settings section as the shell builds it places the category panel and the modifier card, whose
// button opens the modifier groups page.
TEST(CatalogEditorsWiringTest, theSettingsPagePlacesTheCategoryAndModifierCards)
{
    SignedInOwner signedIn;
    core::SectionScreenArgs args;
    args.user = signedIn.owner;
    // sectionScreens returns a builder, which is then called for one section. The parent is null,
    // so the unique_ptr owns the widget.
    std::unique_ptr<QWidget> built(app::sectionScreens(*signedIn.context)(core::AppSection::settings, args, nullptr));
    auto* page = qobject_cast<settings::ui::SettingsPage*>(built.get());
    ASSERT_NE(page, nullptr);
    page->resize(1280, 800);
    page->show();
    // The cards are looked up only after the page reports that it shows them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->showsCards(); }, 30000));
    EXPECT_NE(qobject_cast<catalog::ui::CategoryManagementPanel*>(page->card(settings::ui::SettingsCard::productCategories)), nullptr);
    auto* modifiers = qobject_cast<catalog::ui::ModifierManagementCard*>(page->card(settings::ui::SettingsCard::modifierManagement));
    ASSERT_NE(modifiers, nullptr);
    modifiers->manageButton()->click();
    auto* groups = shownInside<catalog::ui::ModifierGroupsScreen>();
    ASSERT_NE(groups, nullptr);
    groups->window()->close();
}

// The products section as the shell builds it opens the category panel and the recipe page, and offers
// the recipe and modifier actions of a product.
TEST(CatalogEditorsWiringTest, theProductsSectionOpensTheCatalogueEditors)
{
    // The same sign-in steps as SignedInOwner with local variables; folders again comes before the
    // context so that it outlives it.
    TempFolders folders;
    app::AppContext::Options options;
    options.folders = folders.folders();
    options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
    options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
    app::AppContext context(std::move(options));
    const QVariantMap owner = await(context.database().run([](data::Sql& sql) {
        const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                                    "permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, 'ADMIN', "
                                                    "'{}', 1, '2026-01-01T09:00:00.000')"));
        return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
    }));
    await(context.staffSession().startStaffSession(owner));

    core::SectionScreenArgs args;
    args.user = owner;
    std::unique_ptr<QWidget> built(app::sectionScreens(context)(core::AppSection::products, args, nullptr));
    auto* screen = qobject_cast<catalog::ui::ProductsScreen*>(built.get());
    ASSERT_NE(screen, nullptr);
    screen->resize(1280, 800);
    screen->show();
    // isVisible is true only when the button and all its ancestors are shown, so this also waits
    // for the screen itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->categoriesButton()->isVisible() && screen->recipesButton()->isVisible(); }, tarvo::test::kWaitLimitMs));

    screen->categoriesButton()->click();
    auto* panel = shownInside<catalog::ui::CategoryManagementPanel>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->window()->windowTitle(), QStringLiteral("Ürün Kategorileri"));
    panel->window()->close();

    screen->recipesButton()->click();
    auto* recipes = shownInside<catalog::ui::RecipeManagementScreen>();
    ASSERT_NE(recipes, nullptr);
    recipes->window()->close();
}

// Returns the page a phone module currently shows, or null when the module isn't a page stack or
// shows another type of page. Called on a fresh module, it gives the opening page.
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
    // Declared before the widgets below, so they are destroyed while the context still exists.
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
    // The fields are filled in only after loading has ended.
    ASSERT_TRUE(waitFor([&] { return !form->isLoading(); }));
    form->nameField()->setText(QStringLiteral("Simit"));
    // Typed with a decimal comma; the form must turn "7,5" into the number 7.5 checked below.
    form->priceField()->setText(QStringLiteral("7,5"));
    form->saveButton()->click();
    // Saving finishes some time after the click, so the query waits until the form has a result.
    ASSERT_TRUE(waitFor([&] { return form->result().has_value(); }));
    EXPECT_EQ(await(context.database().run([](data::Sql& sql) {
        return sql.scalar(QStringLiteral("SELECT price FROM products WHERE name = 'Simit'")).toDouble();
    })),
        7.5);

    // The phone purchase entry offers the phone form for a new product.
    std::unique_ptr<QWidget> purchases(app::makeMobilePurchasesScreen(context, signedIn.owner, nullptr));
    auto* entry = new accounts::ui::PurchaseInvoiceEntryPage(
        app::supplierScreenServices(context), signedIn.owner, std::nullopt);
    // The page has no parent, so this pointer takes ownership; entry stays as the typed view of
    // it.
    std::unique_ptr<QWidget> entryOwner(entry);
    EXPECT_NE(entry->newProductButton(), nullptr) << "the owner may add products";
    EXPECT_TRUE(drainDatabase(context.database()));
}

} // namespace
} // namespace tarvo::test
