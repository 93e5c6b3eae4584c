/*
 * Checks the dashboard section against sales committed through the real sale service. One test
 * walks a single context through a day: a first sale, a second one announced by the data flow
 * status, a sale beyond the stock that raises the waiting banner, and finally a sign-out that
 * locks the page. Each stage builds on the rows left by the one before, so the order of the steps
 * matters. Reloads are triggered by firing the screen's timer by name, and figures are read from
 * labels once the load has finished.
 */
#include "app/app_context.h"
#include "app/ui/section_screens.h"
#include "auth/staff_session.h"
#include "cloud/data_flow_status.h"
#include "cloud/ui/data_flow_reload.h"
#include "cloud/ui/parked_events_dialog.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_label.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "reports/ui/dashboard_screen.h"
#include "sales/sale_record_service.h"
#include "support/await.h"
#include "support/screenshots.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <gtest/gtest.h>

namespace tarvo::test {
namespace {

// Collects the texts of the labels at every depth below root. A null root gives an empty list, so
// a section that is not found fails the contains check instead of crashing the test.
QStringList dashboardLabelTexts(const QWidget* root)
{
    QStringList texts;
    if (root)
        for (const core::KitLabel* label : root->findChildren<core::KitLabel*>())
            texts.append(label->text());
    return texts;
}

// The dashboard section as the shell builds it: the real database, sale commit, accounting journal
// and staff session.
TEST(DashboardWiringTest, TheSectionShowsTheDayAndLocksOnceTheSessionEnds)
{
    // The order of these locals matters: the screen declared further down is destroyed first, then
    // the context, and the folder holding the database last.
    TempFolders folders;
    app::AppContext::Options options;
    options.folders = folders.folders();
    options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
    options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
    app::AppContext context(std::move(options));
    const QVariantMap owner = await(context.database().run([](data::Sql& sql) {
        sql.execute(QStringLiteral("INSERT INTO company_info (my_company_name) VALUES ('Kıyı Kafe')"));
        // Çay starts at 50, far above its critical stock of 5, while Süt starts at 2, below it.
        // The small stock of Süt is also what the oversold sale needs later.
        sql.execute(QStringLiteral("INSERT INTO products (id, name, stock, price, is_stock_tracked, critical_stock) "
                                   "VALUES (1, 'Çay', 50, 20, 1, 5), (2, 'Süt', 2, 30, 1, 5)"));
        const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                                    "role, permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, "
                                                    "'ADMIN', '{}', 1, '2026-01-01T09:00:00.000')"));
        return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
    }));
    await(context.staffSession().startStaffSession(owner));
    sales::SaleRequest sale;
    sale.paymentType = QStringLiteral("Nakit");
    // The total is set by hand and has to agree with the line: 4 pieces at 20 make 80.
    sale.totalAmount = 80;
    sales::SaleItem line;
    line.productId = 1;
    line.quantity = 4;
    line.unitPrice = 20;
    sale.items = { line };
    ASSERT_GT(await(context.saleRecordService().commitSale(sale)), 0);

    core::SectionScreenArgs args;
    args.user = owner;
    std::unique_ptr<QWidget> built(app::sectionScreens(context)(core::AppSection::dashboard, args, nullptr));
    auto* dashboard = qobject_cast<reports::ui::DashboardScreen*>(built.get());
    ASSERT_NE(dashboard, nullptr);
    dashboard->resize(1280, 800);
    dashboard->show();
    // Both conditions are needed, since a page that was refused has also stopped loading.
    ASSERT_TRUE(waitFor([&] { return !dashboard->isLoading() && !dashboard->isDenied(); }));

    EXPECT_TRUE(dashboardLabelTexts(dashboard->section(QStringLiteral("dashboardBanner"))).contains(QStringLiteral("Kıyı Kafe · Tüm şubeler")));
    const QStringList kpis = dashboardLabelTexts(dashboard->section(QStringLiteral("dashboardKpis")));
    // The list lookup compares whole strings, so "1" must be the full text of a label and is not
    // satisfied by "1 ürün". The texts go through fromUtf8 because of the lira sign and the
    // Turkish letters.
    for (const char* text : { "₺80,00", "Fiş Sayısı", "1", "Kart: ₺0,00", "1 ürün" })
        EXPECT_TRUE(kpis.contains(QString::fromUtf8(text))) << text;
    EXPECT_DOUBLE_EQ(dashboard->figures().todayCash, 80); // booked in the journal by the sale
    EXPECT_TRUE(dashboardLabelTexts(dashboard->section(QStringLiteral("dashboardBestSellers"))).contains(QStringLiteral("4 adet")));

    // A sale applied from a phone: the data flow's notice brings it in, once its short wait is over.
    ASSERT_GT(await(context.saleRecordService().commitSale(sale)), 0);
    // The second sale is identical to the first, so the receipt count goes from 1 to 2 and the
    // takings from 80 to 160. Firing the timer directly keeps the test from depending on the
    // length of the wait.
    context.dataFlowStatus().markOrdersChanged();
    ASSERT_TRUE(fireTimer(dashboard, QString::fromLatin1(cloud::ui::kDataReloadTimer)));
    ASSERT_TRUE(waitFor([&] { return dashboard->figures().receiptCount == 2; }));
    EXPECT_TRUE(dashboardLabelTexts(dashboard->section(QStringLiteral("dashboardKpis"))).contains(QStringLiteral("₺160,00")));

    // The banner of what waits takes no room while nothing waits; a phone sale paid beyond the stock
    // brings it up with the count to review.
    QWidget* strip = dashboard->findChild<QWidget*>(QStringLiteral("parkedEventsStrip"));
    ASSERT_NE(strip, nullptr);
    auto* banner = strip->findChild<cloud::ui::ParkedEventsCard*>();
    ASSERT_NE(banner, nullptr);
    // Outstanding database work and events are run first. Without that, the banner could look
    // hidden merely because its load had not come back yet.
    drainDatabase(context.database());
    drainEvents();
    EXPECT_FALSE(banner->isVisible());
    // The copy keeps the quantity of 4, so at a price of 30 the total is 120. Süt has only 2 in
    // stock, which leaves the sale 2 short.
    sales::SaleRequest paidOnPhone = sale;
    paidOnPhone.paidElsewhere = true;
    paidOnPhone.items[0].productId = 2;
    paidOnPhone.items[0].unitPrice = 30;
    paidOnPhone.totalAmount = 120;
    ASSERT_GT(await(context.saleRecordService().commitSale(paidOnPhone)), 0);
    context.dataFlowStatus().markOrdersChanged();
    // The strip has a reload timer of its own, so it is fired on the strip and not on the
    // dashboard.
    ASSERT_TRUE(fireTimer(strip, QString::fromLatin1(cloud::ui::kDataReloadTimer)));
    ASSERT_TRUE(waitFor([&] { return banner->isVisible(); }));
    EXPECT_EQ(banner->summaryLabel()->text(), QStringLiteral("Uygulanamayan olay: 0 · Stok incelemesi bekleyen satış: 1"));
    keepScreenshotsAt(dashboard, QStringLiteral("dashboard-waiting-banner"));

    // Signed out meanwhile: the next load reads nothing and shows the lock page.
    context.staffSession().clearStaffSession();
    // Access is looked at again by a load, so one is started by hand after the session is cleared.
    dashboard->loadDashboard();
    ASSERT_TRUE(waitFor([&] { return dashboard->isDenied(); }));
    EXPECT_TRUE(dashboard->deniedView()->isVisible());
}

} // namespace
} // namespace tarvo::test
