/*
 * Checks what becomes of database work that a sales screen has started when the screen is deleted
 * before the work is answered. The fixture builds an application context, inserts a cashier and
 * starts that cashier's session; both tests open a shift before the screen, which has to find it.
 * They then follow one order: block the writer, trigger the action, delete the screen, release the
 * writer, look at the database. The day end must leave no trace, while the refund must still be
 * written in full.
 */
#include "app/app_context.h"
#include "app/ui/section_screens.h"
#include "core/ui/kit_button.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "auth/staff_session.h"
#include "register/shift_service.h"
#include "register/ui/close_register_dialog.h"
#include "sales/sale_record_service.h"
#include "sales/ui/order_history_dialog.h"
#include "sales/ui/sales_screen.h"
#include "support/await.h"
#include "support/temp_data_folder.h"

#include <QApplication>
#include <QPointer>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tarvo::test {
namespace {

// The text is taken by value so that it lives in the coroutine frame and not in the caller's
// temporary.
QCoro::Task<std::optional<QString>> typedRefundQuantity(QString text)
{
    co_return text;
}

// The sales screen as the shell builds it, over a program context on a real database file. The
// screen is destroyed while the database writer is held busy, at a point where work it started is
// waiting for the database.
class ScreenWorkOutlivesTest : public ::testing::Test {
protected:
    ScreenWorkOutlivesTest()
    {
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = clock;
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
        context = std::make_unique<app::AppContext>(std::move(options));
    }

    // Blocks the test until the job is answered, so it must not be called while the semaphore from
    // holdWriter() is unreleased: the job would wait behind the blocked one.
    template <typename F>
    auto run(F job)
    {
        return await(context->database().run(std::move(job)));
    }

    void SetUp() override
    {
        cashierId = run([](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                             "role, permissions, is_active, created_at) VALUES ('Ayşe Kasiyer', "
                                             "'ayse', 'x', 0, 'ADMIN', '{}', 1, '2026-01-01T09:00:00.000')"),
                {});
        });
        cashier = run([id = cashierId](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        });
        await(context->staffSession().startStaffSession(cashier));
    }

    // The argument is appended as it stands after FROM, so a caller can pass a WHERE clause along
    // with the table name, as the refund test does.
    qint64 count(const QString& table)
    {
        return run([table](data::Sql& sql) {
            return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
        });
    }
    QString shiftStatus(qint64 id)
    {
        return run([id](data::Sql& sql) {
            return sql.scalar(QStringLiteral("SELECT status FROM shifts WHERE id = ?"), { id }).toString();
        });
    }
    // Keeps the writer busy until the semaphore is released.
    std::shared_ptr<QSemaphore> holdWriter()
    {
        auto gate = std::make_shared<QSemaphore>();
        // Not awaited, because the job ends only after the release. It shares ownership of the
        // semaphore, which therefore lives until the job is done with it.
        context->database().run([gate](data::Sql&) { gate->acquire(); });
        return gate;
    }
    // Every job queued before this one has been answered once it returns.
    void drainWriter()
    {
        run([](data::Sql&) {});
    }

    // The screen with the cashier's shift as its current one.
    QPointer<sales::ui::SalesScreen> openScreen(qint64 shiftId)
    {
        core::SectionScreenArgs args;
        args.user = cashier;
        auto* screen = qobject_cast<sales::ui::SalesScreen*>(
            app::sectionScreens(*context)(core::AppSection::pos, args, nullptr));
        // A plain EXPECT with an explicit return, because the fatal ASSERT macros need a function
        // returning void. The callers check the pointer themselves.
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        screen->resize(1280, 800);
        screen->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->state().openShiftId() == shiftId; }, 20000));
        return screen;
    }

    // Declared before the context and so destroyed after it: the context's database file lies in
    // these folders.
    TempFolders folders;
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(14, 30, 5)));
    std::unique_ptr<app::AppContext> context;
    qint64 cashierId = 0;
    QVariantMap cashier;
};

TEST_F(ScreenWorkOutlivesTest, DayEndStartedBeforeTheScreenWentNeverReachesIt)
{
    const qint64 shift = await(context->shiftService().openShift(cashierId, 100));
    QPointer<sales::ui::SalesScreen> screen = openScreen(shift);
    ASSERT_TRUE(screen);

    const std::shared_ptr<QSemaphore> gate = holdWriter();
    screen->actions().dayEnd(); // now waiting for the shift look-up
    delete screen.data();
    // Only now can the look-up be answered. Draining waits for that answer, and processing events
    // then runs a continuation that would have opened the dialog.
    gate->release();
    drainWriter();
    QApplication::processEvents();

    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<cashregister::ui::CloseRegisterDialog*>(window), nullptr);
    EXPECT_EQ(shiftStatus(shift), QStringLiteral("open"));
    EXPECT_EQ(count(QStringLiteral("daily_registers")), 0);
}

TEST_F(ScreenWorkOutlivesTest, RefundUnderWayWhenTheScreenGoesWritesItsRowsAndItsLogLine)
{
    const qint64 shift = await(context->shiftService().openShift(cashierId, 100));
    const qint64 tea = run([](data::Sql& sql) {
        return sql.insert(QStringLiteral("INSERT INTO products (name, stock, price, is_stock_tracked) "
                                         "VALUES ('Çay', 50, 10, 1)"),
            {});
    });
    sales::SaleRequest sale;
    sale.paymentType = QStringLiteral("Nakit");
    sale.totalAmount = 30;
    sales::SaleItem line;
    line.productId = tea;
    line.quantity = 3;
    line.unitPrice = 10;
    sale.items = { line };
    const qint64 orderId = await(context->saleRecordService().commitSale(sale));
    ASSERT_GT(orderId, 0);

    QPointer<sales::ui::SalesScreen> screen = openScreen(shift);
    ASSERT_TRUE(screen);
    screen->actions().orderHistory();
    sales::ui::OrderHistoryDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        dialog = screen->findChild<sales::ui::OrderHistoryDialog*>();
        return dialog && dialog->isVisible();
    }, 10000));
    // Takes the place of the quantity prompt, so that 2 of the 3 sold are refunded without a user.
    dialog->setQuantityAsker([](QWidget*, QString, qint64, double, qint64) {
        return typedRefundQuantity(QStringLiteral("2"));
    });
    await(dialog->toggleOrderLines(orderId));
    ASSERT_FALSE(dialog->refundButtons().isEmpty());

    const std::shared_ptr<QSemaphore> gate = holdWriter();
    QTest::mouseClick(dialog->refundButtons().first(), Qt::LeftButton);
    // The click is queued: this runs it, and the refund goes on until it waits for the writer.
    QApplication::processEvents();
    // The dialog was found as a descendant of the screen and is deleted with it, so its pointer
    // must not be used from here on.
    delete screen.data();
    gate->release();

    // With the screen gone there is no task left to await, so the test polls for the log line. The
    // exact count afterwards also catches a line written twice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(QStringLiteral("user_logs WHERE action = 'Satis_Iptal'")) > 0; },
        20000));
    EXPECT_EQ(count(QStringLiteral("user_logs WHERE action = 'Satis_Iptal'")), 1);
    // Stock starts at 50, the sale takes 3 and the refund returns 2: 50 - 3 + 2 = 49.
    EXPECT_EQ(run([tea](data::Sql& sql) {
        return sql.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { tea }).toLongLong();
    }), 49);
}

} // namespace
} // namespace tarvo::test
