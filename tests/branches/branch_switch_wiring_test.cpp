/*
 * Checks the path from a change of active branch to the prices on an open sales screen, using a
 * real application context on temporary folders. The data is prepared in order: an owner with a
 * staff session, a second branch with its own tea price, an open shift, then a branch reload. The
 * screen comes from the same section factory as the shell's, and nothing in the test tells it to
 * refresh.
 */
#include "app/app_context.h"
#include "app/ui/section_screens.h"
#include "branches/branch_service.h"
#include "auth/staff_session.h"
#include "register/shift_service.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "sales/sales_screen_state.h"
#include "sales/ui/sales_screen.h"
#include "support/await.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// The sales screen as the shell builds it follows the branch service: switching the active branch
// while it is open reloads its catalogue with the new branch's prices.
TEST(BranchSwitchWiringTest, aSwitchReachesAnOpenSalesScreensPrices)
{
    // Declared before the context, so the folders outlive the database kept in them.
    TempFolders folders;
    app::AppContext::Options options;
    options.folders = folders.folders();
    options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 30)));
    options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
    options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
    app::AppContext context(std::move(options));
    // Waits for each job to finish, so the rows it writes exist before the next step.
    auto run = [&](auto job) { return await(context.database().run(std::move(job))); };
    const QVariantMap owner = run([](data::Sql& sql) {
        const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, role, "
                                                    "permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, 'ADMIN', "
                                                    "'{}', 1, '2026-01-01T09:00:00.000')"));
        return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
    });
    await(context.staffSession().startStaffSession(owner));
    const qint64 kadikoy = run([](data::Sql& sql) {
        const qint64 branch = sql.insert(QStringLiteral("INSERT INTO business_branches (name, is_main, sort_order, created_at, updated_at) "
                                                        "VALUES ('Kadıköy', 0, 1, '', '')"));
        // The product's own price is 10, and only Kadıköy gets a branch price of 7.5, so the price
        // shown tells which branch is in effect.
        const qint64 product = sql.insert(QStringLiteral("INSERT INTO products (name, price, stock, is_stock_tracked) VALUES ('Çay', 10, 50, 1)"));
        sql.execute(QStringLiteral("INSERT INTO branch_product_prices (product_id, branch_id, price, updated_at) VALUES (?, ?, 7.5, '')"),
            { product, branch });
        return branch;
    });
    await(context.shiftService().openShift(owner.value(QStringLiteral("id")).toLongLong(), 100));
    await(context.branchService().reloadBranches());
    ASSERT_TRUE(context.branchService().activeBranch());
    // If Kadıköy were already active, the switch below would change nothing and the test would
    // lose its meaning.
    ASSERT_NE(context.branchService().activeBranch()->id, kadikoy);

    core::SectionScreenArgs args;
    args.user = owner;
    std::unique_ptr<QWidget> built(app::sectionScreens(context)(core::AppSection::pos, args, nullptr));
    auto* screen = qobject_cast<sales::ui::SalesScreen*>(built.get());
    ASSERT_NE(screen, nullptr);
    screen->resize(1280, 800);
    screen->show();
    auto priceOfTea = [&]() -> double {
        for (const sales::PosProduct& product : screen->state().products())
            if (product.name == QStringLiteral("Çay"))
                return product.price;
        // While the catalogue is not loaded the result is -1, which neither wait can mistake for a
        // price. Both 10 and 7.5 are exact in binary, so comparing with == works.
        return -1;
    };
    // Waiting for the old price first proves that the catalogue was loaded before the switch, so
    // 7.5 can only come from a reload.
    ASSERT_TRUE(waitFor([&] { return priceOfTea() == 10; }));

    await(context.branchService().setActiveBranch(kadikoy));
    EXPECT_TRUE(waitFor([&] { return priceOfTea() == 7.5; })) << priceOfTea();
    // The screen is destroyed before the database is drained, so it cannot queue further work.
    built.reset();
    drainDatabase(context.database());
}

} // namespace
} // namespace tarvo::test
