/*
 * Drives the phone's home screen through a Phone fixture and checks the tiles, the header, today's
 * figures and the way out by logout. Business mode, pairing, rows and session are set up before
 * openPhoneHome builds the screen, and the tests then read its tiles, labels and navigator depth.
 * What arrives later, such as figures, pushed pages and snack bars, is awaited with waitFor. One
 * test leaves the screen out and calls loadTodayFigures directly with a clock and pairing state of
 * its own.
 */
#include "app/ui/phone_screens.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/snack_bar.h"
#include "core/ui/summary_blocks.h"
#include "mobile/home_figures.h"
#include "mobile/ui/mobile_home_screen.h"
#include "phone_fixture.h"
#include "reports/dashboard_queries.h"
#include "sales/sale_record_service.h"

#include <QTest>

namespace tarvo::test {
namespace {

using mobile::ui::MobileHomeScreen;
using mobile::ui::MobileNavigator;

// Searches the whole widget tree below root, so a bar is found however deep it hangs. Callers look
// for one message with contains, which keeps them independent of other bars that are still alive.
QStringList barTexts(const QWidget* root)
{
    QStringList texts;
    for (const core::SnackBar* bar : root->findChildren<core::SnackBar*>())
        texts.append(bar->text());
    return texts;
}

// The label of a tile is read from its accessible name, so the menu test also pins the name that
// assistive tools get.
QStringList tileLabels(const MobileHomeScreen* home)
{
    QStringList labels;
    for (const QWidget* tile : home->tiles())
        labels.append(tile->accessibleName());
    return labels;
}

using Home = ShownHome;

// One row of the menu table. A present or absent list names the telling tiles; count covers the
// rest, because an extra tile named in neither list changes it.
struct MenuCase {
    const char* name;
    const char* mode;
    const char* role;
    QVariantMap permissions;
    bool signedIn;
    int count; // -1: not checked
    QStringList present;
    QStringList absent;
};

// Who sees which modules: the section rules of the shell, the branch rule and the administrator-only
// rates page.
TEST(PhoneHomeTest, TheMenuFollowsRoleSessionAndBusinessMode)
{
    // The two administrators differ by one tile, 22 against 21, and the shop's absent list says
    // which one: Restoran. The last row keeps the ADMIN role but drops the session, and only the
    // two tiles outside the session rules remain.
    const QList<MenuCase> cases {
        { "restaurant administrator", "restaurant", "ADMIN", {}, true, 22, { QStringLiteral("Restoran"), QStringLiteral("Döviz Kurları") }, {} },
        { "shop administrator", "retail", "ADMIN", {}, true, 21, {}, { QStringLiteral("Restoran") } },
        { "cashier with sales and reports", "restaurant", "USER",
            rights({ { "satis", "satis_yapabilir" }, { "raporlar", "satis_raporu_gorebilir" } }), true, -1,
            { QStringLiteral("Satış Yap"), QStringLiteral("Satış Raporu"), QStringLiteral("Vardiya") },
            { QStringLiteral("Döviz Kurları"), QStringLiteral("Şubeler"), QStringLiteral("Profil") } },
        { "administrator without a session", "restaurant", "ADMIN", {}, false, 2,
            { QStringLiteral("Şubeler"), QStringLiteral("Döviz Kurları") }, {} },
    };
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new phone for each row, so that no user, session or mode of an earlier row decides
        // what the next one sees.
        Phone phone;
        phone.setMode(QString::fromLatin1(c.mode));
        const QVariantMap user = phone.addUser(QStringLiteral("kisi"), QString::fromLatin1(c.role), c.permissions);
        // The home receives the user in both cases. Skipping signIn leaves a known user without an
        // active staff session, which is the difference the last row is about.
        if (c.signedIn)
            phone.signIn(user);
        Home shown = openPhoneHome(phone, user);
        ASSERT_NE(shown.home, nullptr);
        const QStringList labels = tileLabels(shown.home);
        // A row with -1 is judged by its two lists alone, so new modules for that role do not
        // break it.
        if (c.count >= 0) {
            EXPECT_EQ(labels.size(), c.count) << labels.join(QLatin1Char(',')).toStdString();
        }
        for (const QString& label : c.present)
            EXPECT_TRUE(labels.contains(label)) << label.toStdString();
        for (const QString& label : c.absent)
            EXPECT_FALSE(labels.contains(label)) << label.toStdString();
    }
}

// The sale needs a device paired as a phone of the business; a locked tile says why and opens nothing.
TEST(PhoneHomeTest, TheSaleTileIsLockedUntilTheDeviceIsAPairedPhone)
{
    // The role decides the pairing and with it the expected outcome: locked rows carry the message
    // to wait for, the unlocked row leaves it empty and expects the sale page instead.
    struct Case {
        const char* name;
        QString role; // empty: not paired
        bool locked;
        QString message;
    };
    const QList<Case> cases {
        { "unpaired", QString(), true, QStringLiteral("Mobil satış için önce işletmeye bağlanın. Profil → Veri Akışı.") },
        { "main register", cloud::kPrimaryRole, true,
            QStringLiteral("Bu cihaz mobil rolüyle kayıtlı değil. Kasa cihazları mobil satış yapamaz.") },
        { "phone", cloud::kMobileRole, false, QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Phone phone;
        if (!c.role.isEmpty())
            phone.pair(QStringLiteral("biz"), c.role);
        // Runs for the unpaired row too, and comes before the home is opened, so the tile is built
        // from the pairing just written.
        phone.reloadPairing();
        const QVariantMap owner = phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"));
        phone.signIn(owner);
        Home shown = openPhoneHome(phone, owner);
        QWidget* sale = shown.home->tile(QStringLiteral("Satış Yap"));
        ASSERT_NE(sale, nullptr);
        EXPECT_EQ(sale->property("locked").toBool(), c.locked);
        // The lock is a property of the tile and not Qt's disabled state. A disabled widget would
        // swallow the click, and the message could never appear.
        QTest::mouseClick(sale, Qt::LeftButton);
        if (c.locked) {
            // The message is awaited first and the depth read afterwards. Read straight after the
            // click, a depth of 1 would prove little, as a page might still be on its way.
            ASSERT_TRUE(waitFor([&] { return barTexts(shown.window.get()).contains(c.message); }));
            EXPECT_EQ(shown.navigator->depth(), 1);
        } else {
            ASSERT_TRUE(waitFor([&] { return shown.navigator->depth() == 2; }));
            EXPECT_EQ(shown.navigator->top()->objectName(), QStringLiteral("mobileSaleScreen"));
        }
    }
}

// The header on a narrow phone: compact, the company of the pairing as title, today's four figures.
TEST(PhoneHomeTest, TheHeaderShowsTheDayOnANarrowPhone)
{
    Phone phone;
    phone.setMode(QStringLiteral("restaurant"));
    phone.pair(QStringLiteral("biz"), cloud::kMobileRole);
    phone.reloadPairing();
    const qint64 product = phone.addProduct(QStringLiteral("Çay"), 100, 10);
    const QVariantMap owner = phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"), {}, QStringLiteral("Ayşe Sahip"));
    phone.signIn(owner);
    // Two sales of one line each: 40 in cash becomes 4 pieces and 60 by card 6 pieces at a unit
    // price of 10. Line sums therefore match the totals, and the header has to show 100 on 2
    // receipts, split 40 and 60.
    for (const auto& [type, amount] : { std::pair { sales::kPaymentCash, 40.0 }, std::pair { sales::kPaymentCard, 60.0 } }) {
        sales::SaleRequest sale;
        sale.paymentType = type;
        sale.totalAmount = amount;
        sales::SaleItem line;
        line.productId = product;
        line.quantity = qint64(amount / 10);
        line.unitPrice = 10;
        sale.items = { line };
        // Waits for each sale to be stored before going on, so both are in the database when the
        // home loads its figures. An id of 0 or less ends the test here and not later at a wrong
        // sum.
        ASSERT_GT(await(phone.context->saleRecordService().commitSale(sale)), 0);
    }
    Home shown = openPhoneHome(phone, owner);
    // The figures load asynchronously; reading the card before loading has ended would compare
    // against a state without the two sales.
    ASSERT_TRUE(waitFor([&] { return !shown.home->isLoading(); }));
    EXPECT_TRUE(shown.home->isCompact());
    EXPECT_EQ(shown.home->titleLabel()->text(), QStringLiteral("Deneme Kafe"));
    EXPECT_EQ(shown.home->roleLabel()->text(), QStringLiteral("Yönetici"));
    core::TodayRevenueCard* card = shown.home->revenueCard();
    EXPECT_EQ(card->figure(QStringLiteral("Bugünkü Ciro")), QStringLiteral("₺100,00"));
    EXPECT_EQ(card->figure(QStringLiteral("Fiş")), QStringLiteral("2"));
    EXPECT_EQ(card->figure(QStringLiteral("Nakit")), QStringLiteral("₺40,00"));
    EXPECT_EQ(card->figure(QStringLiteral("Pos")), QStringLiteral("₺60,00"));
    // Three columns: the fourth tile starts the second row.
    const QList<QWidget*> tiles = shown.home->tiles();
    ASSERT_GE(tiles.size(), 4);
    EXPECT_EQ(tiles.at(3)->x(), tiles.at(0)->x());
    EXPECT_GT(tiles.at(3)->y(), tiles.at(0)->y());
    EXPECT_EQ(tiles.at(1)->y(), tiles.at(0)->y());
    // The header's floor is 24.5 % of the screen height, held between 198 and 252. A height of 860
    // gives 210, while 800 gives 196 and is raised to 198. The check is a lower bound, so the
    // header may grow when the card needs more.
    const int rule = qBound(198, int(shown.home->height() * 0.245), 252);
    EXPECT_GE(shown.home->header()->height(), rule);
    // The card gets the height its two rows need; nothing of it is cut.
    const int needed = card->hasHeightForWidth() ? card->heightForWidth(card->width()) : card->sizeHint().height();
    // The needed height is taken once at the card's present width. The wait gives the layout time
    // to hand that height to the card after the figures have changed.
    EXPECT_TRUE(waitFor([&] { return card->height() >= needed; })) << card->height() << " < " << needed;
}

// What counts into today's figures: not refunded, up to the day's last instant, the user's branch.
TEST(PhoneHomeTest, TodaysFiguresCountTheDayOfTheUsersBranch)
{
    Phone phone;
    // No order refers to this product. It is the one row that the stock update at the end turns
    // into a notice.
    const qint64 product = phone.addProduct(QStringLiteral("Su"), 100, 5);
    phone.exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, sort_order, created_at, updated_at) VALUES (1, 'Merkez', 1, 0, '2026-01-01', '2026-01-01'), (2, 'Kadıköy', 0, 1, '2026-01-01', '2026-01-01')"));
    // Writes the total into cash_amount as well and leaves card_amount at 0, so that each row is a
    // consistent cash order.
    const auto order = [&](double total, const QString& at, int refunded, qint64 branch) {
        phone.exec(QStringLiteral("INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, cash_amount, card_amount, "
                                  "branch_id) VALUES (?, 'Nakit', ?, ?, ?, 0, ?)"),
            { total, at, refunded, total, branch });
    };
    Q_UNUSED(product);
    // Each amount doubles the one before, so a sum tells which orders went in. All branches give
    // 10 + 20 + 160 = 190; with the refund it would be 230, with tomorrow's order 270, and without
    // the one in the last half second 170.
    order(10, QStringLiteral("2026-03-05T08:00:00.000"), 0, 1);
    order(20, QStringLiteral("2026-03-05T23:59:59.500"), 0, 1);
    order(40, QStringLiteral("2026-03-05T12:00:00.000"), 1, 1); // refunded
    order(80, QStringLiteral("2026-03-06T00:00:00.000"), 0, 1); // tomorrow
    order(160, QStringLiteral("2026-03-05T12:00:00.000"), 0, 2);

    // Shared by the sources of both cases and of the last step, so the later changes to the
    // products are seen through the same object.
    auto queries = std::make_shared<reports::DatabaseDashboardQueries>(
        phone.context->database(), phone.context->productStore(), phone.context->accountingService());
    struct Case {
        const char* name;
        // Without a value the figures run over all branches.
        std::optional<qint64> branch;
        double revenue;
        qint64 receipts;
    };
    for (const Case& c : { Case { "all branches", std::nullopt, 190, 3 }, Case { "own branch", 2, 160, 1 } }) {
        SCOPED_TRACE(c.name);
        mobile::HomeFigureSources sources;
        sources.queries = queries;
        // The clock stands at 15:00, yet the order of 23:59:59.500 is expected in the sum: the
        // range is the whole calendar day and does not end at the present moment.
        sources.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(15, 0)); };
        sources.isPaired = [] { return false; };
        const mobile::HomeFigures figures = await(mobile::loadTodayFigures(sources, c.branch));
        EXPECT_DOUBLE_EQ(figures.revenue, c.revenue);
        EXPECT_EQ(figures.receiptCount, c.receipts);
        EXPECT_EQ(figures.noticeCount, 1); // not paired; no product at its critical stock
    }
    // One product at its critical stock on an unpaired device: two notices.
    phone.exec(QStringLiteral("UPDATE products SET stock = 2, critical_stock = 5"));
    // The update put the stock at 2 with a critical level of 5. One notice for the product and one
    // for the missing pairing make 2.
    mobile::HomeFigureSources sources;
    sources.queries = queries;
    sources.now = [] { return QDateTime(QDate(2026, 3, 5), QTime(15, 0)); };
    sources.isPaired = [] { return false; };
    EXPECT_EQ(await(mobile::loadTodayFigures(sources, std::nullopt)).noticeCount, 2);
}

// The branch manager's figures are those of the own branch, as the report branch filter gives them.
TEST(PhoneHomeTest, ABranchManagerSeesTheOwnBranch)
{
    Phone phone;
    phone.exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, sort_order, created_at, updated_at) VALUES (1, 'Merkez', 1, 0, '2026-01-01', '2026-01-01'), (2, 'Kadıköy', 0, 1, '2026-01-01', '2026-01-01')"));
    // The amounts keep the outcomes apart: 25 is branch 2 alone, 10 would be the main branch and
    // 35 both. The rows lie on 2026-03-05, so the result also rests on the phone's clock standing
    // on that day.
    phone.exec(QStringLiteral("INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, cash_amount, card_amount, branch_id) "
                              "VALUES (10, 'Nakit', '2026-03-05T08:00:00.000', 0, 10, 0, 1), (25, 'Nakit', '2026-03-05T09:00:00.000', 0, 25, 0, 2)"));
    // The branch_id of 2 in the extra columns ties the manager to the second branch; role and
    // branch together produce the narrowed figures.
    const QVariantMap manager = phone.addUser(QStringLiteral("sube"), QStringLiteral("BRANCH_MANAGER"), {}, QString(),
        QStringLiteral("Gizli-2026!"), { { QStringLiteral("branch_id"), 2 } });
    phone.signIn(manager);
    Home shown = openPhoneHome(phone, manager);
    ASSERT_TRUE(waitFor([&] { return !shown.home->isLoading(); }));
    EXPECT_DOUBLE_EQ(shown.home->figures().revenue, 25);
    EXPECT_EQ(shown.home->roleLabel()->text(), QStringLiteral("Şube Yöneticisi"));
}

// Logging out ends the staff session and leaves only the staff sign-in; back goes nowhere.
TEST(PhoneHomeTest, LogoutLeavesOnlyTheSignIn)
{
    Phone phone;
    const QVariantMap owner = phone.addUser(QStringLiteral("sahip"), QStringLiteral("ADMIN"));
    phone.signIn(owner);
    Home shown = openPhoneHome(phone, owner);
    // A page is opened and left again before the logout, so the stack has been used and the logout
    // starts from a navigator back at depth 1.
    QTest::mouseClick(shown.home->tile(QStringLiteral("Döviz Kurları")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shown.navigator->depth() == 2; }));
    QWidget* rates = shown.navigator->top();
    // The page may be the scaffold itself or hold one further down; both shapes give the back
    // button.
    auto* scaffold = qobject_cast<core::MobilePageScaffold*>(rates) ? qobject_cast<core::MobilePageScaffold*>(rates)
                                                                       : rates->findChild<core::MobilePageScaffold*>();
    ASSERT_NE(scaffold, nullptr);
    QTest::mouseClick(scaffold->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shown.navigator->depth() == 1; }));
    shown.home->logout();
    // Checked without waiting: the session has to be over by the time logout returns, while the
    // change of page below may take longer.
    EXPECT_FALSE(phone.context->staffSession().isActive());
    // Depth 1 already holds before the sign-in arrives, so the object name is part of the
    // condition. Both together mean that the sign-in replaced the home and nothing lies beneath it
    // to go back to.
    ASSERT_TRUE(waitFor([&] { return shown.navigator->depth() == 1 && shown.navigator->top()->objectName() == QLatin1String("mobileSessionGate"); }));
}

} // namespace
} // namespace tarvo::test
