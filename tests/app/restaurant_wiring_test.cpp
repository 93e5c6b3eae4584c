/*
 * Checks that the restaurant screens and the cloud hooks work on the services owned by the
 * application context, not on copies of their own. A fixture prepares a context in restaurant mode
 * with one product and a signed-in admin. One test sends orders through the table order service
 * and watches the sales screen, the kitchen and the stock follow; the other builds the restaurant
 * and kitchen screens and passes an assignment through the sync hooks to read it back from the
 * assignment service.
 */
#include "app/app_context.h"
#include "app/ui/restaurant_screens.h"
#include "app/ui/section_screens.h"
#include "auth/staff_session.h"
#include "cloud/ui/sync_indicator.h"
#include "core/business_profile_source.h"
#include "core/ui/kit_button.h"
#include "data/app_settings.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "register/shift_service.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/table_assignment_service.h"
#include "restaurant/ui/restaurant_home_screen.h"
#include "restaurant/table_order_service.h"
#include "support/await.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// A restaurant's program with its owner signed in.
struct SignedInRestaurant {
    // The steps depend on each other: the operation mode is written first, the business profile is
    // loaded from the context after that, and the session starts last with the user row that was
    // read back.
    SignedInRestaurant()
    {
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
        context = std::make_unique<app::AppContext>(std::move(options));
        owner = await(context->database().run([](data::Sql& sql) {
            data::writeAppSetting(sql, QStringLiteral("business_operation_mode"), QStringLiteral("restaurant"));
            sql.execute(QStringLiteral("INSERT INTO products (id, name, stock, price, is_stock_tracked) VALUES (1, 'Ayran', 10, 15, 1)"));
            const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                                        "role, permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, "
                                                        "'ADMIN', '{}', 1, '2026-01-01T09:00:00.000')"));
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        }));
        await(context->businessProfile().loadBusinessProfile());
        await(context->staffSession().startStaffSession(owner));
    }
    // Has to be declared before the context, so that the folder is removed only after the context
    // has let go of its database.
    TempFolders folders;
    std::unique_ptr<app::AppContext> context;
    QVariantMap owner;
};

// An order line for the product the fixture inserts. Id, name and price repeat that row, so the
// two have to be changed together.
restaurant::TableOrderLine ayranLine(qint64 quantity)
{
    restaurant::TableOrderLine line;
    line.productId = 1;
    line.productName = QStringLiteral("Ayran");
    line.quantity = quantity;
    line.unitPrice = 15;
    return line;
}

// The context's table orders act for the signed-in session and the sales screen's tables button
// follows their count.
TEST(RestaurantWiringTest, theSalesScreenFollowsTheTableOrdersOfTheContext)
{
    SignedInRestaurant signedIn;
    // An open shift keeps the screen from asking for one.
    await(signedIn.context->shiftService().openShift(signedIn.owner.value("id").toLongLong(), 100));
    // The section factory takes the user from these arguments, while the services act for the
    // session held by the context. Both must be the same person here.
    core::SectionScreenArgs args;
    args.user = signedIn.owner;
    std::unique_ptr<QWidget> screen(app::sectionScreens(*signedIn.context)(core::AppSection::pos, args, nullptr));
    ASSERT_NE(screen, nullptr);
    screen->resize(1366, 768);
    screen->show();
    auto* tables = screen->findChild<core::KitButton*>(QStringLiteral("tables"));
    ASSERT_NE(tables, nullptr);
    // Visibility is asked relative to the screen, so the answer does not depend on whether the
    // screen itself is shown.
    ASSERT_TRUE(waitFor([&] { return tables->isVisibleTo(screen.get()); }));

    restaurant::TableOrderService& orders = signedIn.context->tableOrders();
    // Both orders go to the same table, t1. The button must still reach 2, which shows that it
    // counts orders and not occupied tables.
    for (int i = 0; i < 2; ++i) {
        const restaurant::WaiterSendResult sent = await(
            orders.sendWaiterOrderToKitchen({ ayranLine(1) }, {}, QStringLiteral("t1"), QStringLiteral("Bahçe 1"), signedIn.owner.value("id").toLongLong()));
        ASSERT_GT(sent.orderId, 0) << sent.message.value_or(QString()).toStdString();
        EXPECT_FALSE(sent.published); // this register is paired with no business
    }
    // The button follows by notification, so its text is polled, while the kitchen list is read
    // directly once the sends have completed.
    EXPECT_TRUE(waitFor([&] { return tables->text() == QStringLiteral("Masalar (2)"); })) << tables->text().toStdString();
    EXPECT_EQ(signedIn.context->kitchen().orders().size(), 2);
    // Sending already takes the goods from stock: 10 minus two orders of 1 leaves 8, with no
    // payment made.
    EXPECT_EQ(await(signedIn.context->database().run([](data::Sql& sql) {
        return sql.scalar(QStringLiteral("SELECT stock FROM products WHERE id = 1"));
    })).toInt(),
        8);

    // Signed out, nothing is sent any more.
    signedIn.context->staffSession().clearStaffSession();
    // The user id passed in does not help without a session. The refusal comes back as a message
    // in the result.
    EXPECT_EQ(await(orders.sendWaiterOrderToKitchen({ ayranLine(1) }, {}, "t1", "Bahçe 1", 1)).message,
        QStringLiteral("Bu işlem için yetkiniz yok."));
}

// The restaurant section is the restaurant home; an assignment event of the feed is stored through
// the context's assignments.
TEST(RestaurantWiringTest, theRestaurantSectionAndTheFeedUseTheContextsRestaurantServices)
{
    SignedInRestaurant signedIn;
    core::SectionScreenArgs args;
    args.user = signedIn.owner;
    // No parent is passed, so the unique_ptr owns the screen. It is declared after signedIn and
    // therefore goes before the context does.
    std::unique_ptr<QWidget> home(app::sectionScreens(*signedIn.context)(core::AppSection::restaurant, args, nullptr));
    ASSERT_NE(qobject_cast<restaurant::ui::RestaurantHomeScreen*>(home.get()), nullptr);
    // It and the kitchen display carry the indicator of the context's event polls.
    EXPECT_NE(home->findChild<cloud::ui::SyncIndicator*>(), nullptr);
    std::unique_ptr<QWidget> kitchen(app::makeKitchenDisplayScreen(*signedIn.context));
    EXPECT_NE(kitchen->findChild<cloud::ui::SyncIndicator*>(), nullptr);

    const cloud::SyncDataHooks& hooks = signedIn.context->syncDataHooks();
    // Checked with an assertion because the next line calls the hook, which is possible only when
    // the context has set it.
    ASSERT_TRUE(hooks.saveWaiterAssignments);
    // The hook writes waiter 5 for table t1 and the service reads it back. Equal values show that
    // both reach the same stored assignments.
    EXPECT_TRUE(await(hooks.saveWaiterAssignments({ { QStringLiteral("t1"), 5 } }, std::nullopt)));
    EXPECT_EQ(await(signedIn.context->tableAssignments().waiterIdForTable(QStringLiteral("t1"))), 5);
}

} // namespace
} // namespace tarvo::test
