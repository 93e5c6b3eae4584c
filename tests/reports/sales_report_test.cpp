/*
 * Checks the sales report and the figures behind it against a database filled partly through the
 * application's own stores and partly with raw inserts. The raw rows allow ids, times and broken
 * references to be chosen freely. Amounts are picked so that a row counted twice, missed or put
 * under the wrong heading changes a sum. The results are also held against other readings of the
 * same data: the accounting position, the dashboard's payment split, the product report and the
 * profit chart. Further tests break a table to see that a failed read lets no partial figures
 * through.
 */
#include "reports_fixture.h"
#include "support/utf8.h"

#include "accounts/purchase_invoice_store.h"
#include "reports/dashboard_queries.h"
#include "reports/item_sales_report.h"
#include "reports/restaurant_reports.h"
#include "reports/sales_report.h"
#include "reports/sales_takings.h"
#include "sales/campaign_engine.h"
#include "sales/multi_tender.h"
#include "sales/sale_request.h"

using namespace tarvo;
using reports::SalesReport;
using reports::SalesReportSummary;

namespace {

// Adds whole-day report calls and a shared seeded day to the fixture. The calls wait for the
// result, so a test can write rows and read the report straight after.
class SalesReportTest : public test::ReportsFixture {
protected:
    SalesReport report(std::optional<qint64> branchId, QDate from, QDate to)
    {
        // The range runs from the first millisecond of the first day to the last millisecond of
        // the last, so one date given twice covers that full day.
        return test::await(reports::salesReport(
            *db, QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(23, 59, 59, 999)), branchId));
    }
    // Without a branch the report covers all branches together.
    SalesReport today(std::optional<qint64> branchId = std::nullopt)
    {
        return report(branchId, day().date(), day().date());
    }
    QDateTime dayStart() const { return QDateTime(day().date(), QTime(0, 0)); }
    QDateTime dayEnd() const { return QDateTime(day().date(), QTime(23, 59, 59, 999)); }
    // The drawer's cash as the accounting side computes it, a second route to the report's
    // kasaNakit.
    double kasa(std::optional<qint64> branchId) { return test::await(accounting.computeCashBankPosition(branchId)).kasa; }

    // The day of the seeded-day test: branch 1 is the main branch, branch 2 another.
    void seedDay()
    {
        // The ASSERT lines below leave only this helper when they fail, so a calling test has to
        // check HasFatalFailure before it goes on.
        addBranch(1, true);
        addBranch(2, false);
        const qint64 bread = addProduct(u("Ekmek"), 100);
        const qint64 cake = addProduct(u("Pasta"), 100);
        const qint64 cheese = addProduct(u("Peynir"), 100);
        const qint64 set = addProduct(u("Menü"), 100);
        const qint64 flour = addProduct(u("Un"), 100);
        setBuyPrice(bread, 4);
        setBuyPrice(cake, 12);
        setBuyPrice(cheese, 5);
        setBuyPrice(set, 50);
        const qint64 customer = addCustomer(u("Ayşe"));
        // The expected musteriAlacagi of 30 comes from this account alone; the one at 80 is not
        // netted against it.
        addCustomer(u("Alacaklı"), -30);
        addCustomer(u("Borçlu"), 80);

        // Sales from here on belong to branch 2, until the member is set to 1 further down.
        branch = 2;
        // Ten units at 10. After two come back, 80 stands and eight units are left to cost.
        const qint64 cash = commit(sale(u("Nakit"), 100, { item(bread, 10, 10) }));
        const qint64 card = commit(sale(u("Kredi Kartı"), 80, { item(cake, 4, 20) }));
        ASSERT_TRUE(refund(cash, 2)); // 20 back from the drawer
        ASSERT_TRUE(refund(card, 4)); // the whole card sale

        branch = 1;
        sales::SaleRequest split = sale(u("Parçalı"), 100, { item(set, 1, 100) });
        split.cashAmount = 60;
        split.cardAmount = 40;
        ASSERT_GT(commit(split), 0);
        // Of the 100, 30 is paid at once and 70 goes on the account. The refund of one unit lowers
        // the account by 10 and leaves the drawer alone, so acikHesap ends at 60.
        sales::SaleRequest onAccount = sale(u("Veresiye"), 100, { item(cheese, 10, 10) });
        onAccount.customerId = customer;
        onAccount.cashAmount = 30;
        const qint64 credit = commit(onAccount);
        ASSERT_TRUE(refund(credit, 1)); // 10 credited to the account
        // The collection raises alinanOdemeler and the drawer by 50 but is not part of gelirler,
        // whose 310 comes from the sales' cash and card takings.
        ASSERT_TRUE(test::await(cari.recordCariPayment(customer, u("Tahsilat"), 50)));
        ASSERT_GT(test::await(accounting.addAccountingEntry(u("Kira"), u("GIDER"), u("Kira"), 15, u("KASA"))), 0);

        const qint64 supplier = test::await(suppliers.addSupplier(u("Toptancı")));
        const auto line = [flour](double price) {
            return QVariantMap { { QStringLiteral("product_id"), flour }, { QStringLiteral("quantity"), 1 },
                { QStringLiteral("buy_price"), price } };
        };
        // Both invoices are on account, so they take nothing from the drawer; only the 70 paid to
        // the supplier later does.
        ASSERT_GT(test::await(purchases.createPurchaseInvoice(supplier, day().date(), u("A-1"), {}, u("CARI"), { line(100) })), 0);
        const qint64 removed
            = test::await(purchases.createPurchaseInvoice(supplier, day().date(), u("A-2"), {}, u("CARI"), { line(40) }));
        ASSERT_GT(removed, 0);
        ASSERT_EQ(test::await(purchases.deletePurchaseInvoice(removed)), std::nullopt); // the mirror gets 40 back
        ASSERT_TRUE(test::await(suppliers.paySupplier(supplier, 70)));
        // Makes sure the deletion really wrote one mirror payment and that the predicate knows it
        // in the form the store gives it. Otherwise a firmaOdemeleri of 70 would not prove that
        // the 40 was left out.
        const QList<QVariantMap> reversals = rows(u("SELECT type, description FROM cari_transactions WHERE description LIKE '%iptal'"));
        ASSERT_EQ(reversals.size(), 1);
        EXPECT_TRUE(accounts::isPurchaseDeletionReversal(reversals.first()));
    }
};

// Compares two summaries as lists of named figures, so a failure tells which figure is off. The
// fixed count makes the check fail when a figure is added or dropped, and the tolerance absorbs
// rounding in sums of doubles.
void expectSummary(const SalesReportSummary& actual, const SalesReportSummary& expected)
{
    const auto a = actual.figures();
    const auto e = expected.figures();
    ASSERT_EQ(a.size(), 19);
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, e[i].first);
        EXPECT_NEAR(a[i].second, e[i].second, 1e-9) << a[i].first.toStdString();
    }
}

TEST_F(SalesReportTest, ASeededDayGivesEveryFigureOnceAndAgreesWithThePosition)
{
    seedDay();
    // A failed ASSERT in seedDay returns from seedDay only; going on would compare the figures of
    // a half-written day.
    if (HasFatalFailure())
        return;

    // Takes the figures that differ between branches and derives the rest. For all branches the
    // cost is 32 + 50 + 45 = 127, so of 270 a net 143 remains, about 52.96 percent.
    const auto figures = [](double nakit, double nakitIade, double pos, double posIade, double acikHesap,
                             double acikHesapIade, double toplam, double kasaNakit, double maliyet, double gelirler,
                             double giderler) {
        SalesReportSummary s;
        s.nakit = nakit;
        s.nakitIade = nakitIade;
        s.pos = pos;
        s.posIade = posIade;
        s.acikHesap = acikHesap;
        s.acikHesapIade = acikHesapIade;
        s.toplam = toplam;
        s.toplamIade = nakitIade + posIade + acikHesapIade;
        s.kasaNakit = kasaNakit;
        s.urunMaliyeti = maliyet;
        s.netKar = toplam - maliyet;
        // Without standing sales the ratio is 0 and not a division by zero.
        s.karOrani = toplam > 0 ? (toplam - maliyet) / toplam * 100 : 0;
        s.gelirler = gelirler;
        s.giderler = giderler;
        s.alinanOdemeler = 50; // the collection; neither the refund credit
        s.firmaOdemeleri = 70; // nor the mirror payment of the deleted invoice is money
        // This figure and the two account payments above stay the same in all three cases:
        // collections and supplier payments are not split by branch, so even branch 2's drawer has
        // + 50 - 70.
        s.musteriAlacagi = 30;
        s.ciro = toplam;
        return s;
    };
    // Cost counts the units that stayed sold: eight breads at 4, the set at 50 and nine cheeses at
    // 5. The cake sale was refunded in full and costs nothing.
    const struct {
        const char* what;
        std::optional<qint64> branch;
        SalesReportSummary expected;
    } cases[] = {
        // Cash in: 100 + 60 + 30 down, 20 refunded; card in: 80 + 40, 80 refunded; standing orders:
        // 80 (cash after its refund) + 100 (split) + 90 (on account after its refund), of which the
        // account owes 90 less the 30 paid at once.
        { "all branches", std::nullopt, figures(170, 20, 40, 80, 60, 10, 270, 190 - 35 + 50 - 70, 8 * 4 + 50 + 9 * 5, 310, 115) },
        { "main branch", 1, figures(90, 0, 40, 0, 60, 10, 190, 90 - 15 + 50 - 70, 50 + 9 * 5, 130, 15) },
        { "other branch", 2, figures(80, 20, 0, 80, 0, 0, 80, 100 - 20 + 50 - 70, 8 * 4, 180, 100) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SalesReport result = today(c.branch);
        EXPECT_FALSE(result.error.has_value());
        expectSummary(result.summary, c.expected);
        // No day-end and no shift yet: the register's position holds the same cash.
        EXPECT_NEAR(result.summary.kasaNakit, kasa(c.branch), 1e-9);
        // Net of refunds, the three ways of paying add up to the turnover: 170 + 40 + 60 = 270 for
        // all branches.
        EXPECT_NEAR(result.summary.nakit + result.summary.pos + result.summary.acikHesap, result.summary.ciro, 1e-9);
    }
    // The card sale refunded in full is still listed, although it adds nothing to the total.
    EXPECT_EQ(today().sales.size(), 4);
    EXPECT_EQ(today(2).sales.size(), 2);
}

// The figures read ahead of the report are the report's own, but for the cost and the profit that
// only the lines give; a failure gives none.
TEST_F(SalesReportTest, TheFiguresAheadOfTheReportAreItsOwn)
{
    seedDay();
    if (HasFatalFailure())
        return;
    for (const std::optional<qint64> branch : { std::optional<qint64>(), std::optional<qint64>(1), std::optional<qint64>(2) }) {
        // 0 stands for all branches in the trace.
        SCOPED_TRACE(branch.value_or(0));
        SalesReportSummary expected = today(branch).summary;
        // With a cost of zero, clearing the field below would prove nothing.
        ASSERT_GT(expected.urunMaliyeti, 0);
        expected.urunMaliyeti = 0;
        expected.netKar = 0;
        expected.karOrani = 0;
        const std::optional<SalesReportSummary> ahead = test::await(reports::salesReportFigures(*db, dayStart(), dayEnd(), branch));
        ASSERT_TRUE(ahead);
        // Compared exactly, without a tolerance, so both ways of reading must arrive at identical
        // doubles.
        EXPECT_EQ(*ahead, expected);
    }
    // The journal is read on one connection, the orders and the current accounts on the other: a
    // failure of either part gives none, logged once.
    for (const char* table : { "accounting_transactions", "cari_transactions", "orders" }) {
        SCOPED_TRACE(table);
        const QString name = QString::fromLatin1(table);
        // Renaming the table makes the next read fail without losing its rows. The wait is needed
        // so that the read cannot start before the rename is done.
        db->run([name](data::Sql& sql) { sql.exec(QStringLiteral("ALTER TABLE %1 RENAME TO away").arg(name)); }).waitForFinished();
        // A new capture for each table, so the count below belongs to this failure alone.
        test::LogCapture log;
        EXPECT_FALSE(test::await(reports::salesReportFigures(*db, dayStart(), dayEnd(), std::nullopt)));
        EXPECT_EQ(log.count(QStringLiteral("Satış raporu özeti okunurken hata oluştu: no such table")), 1);
        // Put back before the next round, so that one table at a time is missing.
        db->run([name](data::Sql& sql) { sql.exec(QStringLiteral("ALTER TABLE away RENAME TO %1").arg(name)); }).waitForFinished();
    }
    // Shows that the three tables are in place again and that the earlier failures came from the
    // renaming.
    EXPECT_TRUE(test::await(reports::salesReportFigures(*db, dayStart(), dayEnd(), std::nullopt)));
}

TEST_F(SalesReportTest, RowsNameTheirCustomerBranchStaffAndDiscount)
{
    addBranch(3, true, u("Merkez"));
    // Customer 5 is found in cari_accounts and customer 6 only in customers. Id 77, used further
    // down, is in neither and falls back to "Perakende".
    exec(u("INSERT INTO cari_accounts (id, name, type, created_at) VALUES (5, 'Cari Ali', 'customer', '2025-01-01')"));
    exec(u("INSERT INTO customers (id, name) VALUES (6, 'Eski Veli')"));
    exec(u("INSERT INTO users (id, full_name, username, password, created_at) VALUES "
           "(1, 'Birinci Kasiyer', 'k1', 'x', '2025-01-01'), (2, 'İkinci Kasiyer', 'k2', 'x', '2025-01-01'), "
           "(3, '', 'k3', 'x', '2025-01-01')"));
    // Inserts directly, so an order can carry an id, a time, a customer or a branch that does not
    // exist elsewhere.
    const auto order = [this](qint64 id, double total, const char* type, const char* at, const QVariant& customer,
                           const QVariant& branchId, int refunded = 0) {
        exec(u("INSERT INTO orders (id, total_amount, payment_type, created_at, customer_id, branch_id, is_refunded) "
               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
            { id, total, u(type), u(at), customer, branchId, refunded });
    };
    // The product id is always 1 and no such product is created here, so this test says nothing
    // about cost.
    const auto line = [this](qint64 orderId, qint64 quantity, double price) {
        exec(u("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, 1, ?, ?)"),
            { orderId, quantity, price });
    };
    const auto saleLog = [this](const QVariant& user, const char* text, const char* at) {
        exec(u("INSERT INTO user_logs (user_id, action, description, created_at) VALUES (?, 'Satis', ?, ?)"),
            { user, u(text), u(at) });
    };
    // An order with neither customer nor branch must show "Perakende" and "Ana Hesap".
    order(1, 100, "Nakit", "2025-03-07T14:05:09.120", QVariant(), QVariant());
    line(1, 2, 50);
    line(1, 1, 20); // lines 120, total 100
    // The lines come to 40 and the total is 50; the discount must be 0 and not -10.
    order(12, 50, "Kredi Kartı", "2025-03-07T15:30:00.000", 5, 3);
    line(12, 1, 40); // total above the lines
    order(13, 30, "Veresiye", "2025-03-07T16:00:00.000", 6, 9); // branch row gone
    // The empty payment type must show as a dash, and without lines the quantity is 0.
    order(14, 0, "", "2025-03-07T17:00:00.000", 77, QVariant(), 1); // unknown customer, refunded, no lines
    order(15, 10, "Nakit", "07/03/2025 18:00", QVariant(), QVariant()); // not a stored time: out of the range
    saleLog(1, "POS satışı (Fiş #1, Nakit)", "2025-03-07T14:05:09.200");
    saleLog(2, "POS satışı (Fiş #12, Kredi Kartı)", "2025-03-07T15:30:00.100");
    saleLog(1, "POS satışı (Fiş #13, Veresiye)", "2025-03-07T16:00:00.100");
    saleLog(2, "Hesap böl — Kişi 2 (Fiş #13, Veresiye)", "2025-03-07T16:00:00.300"); // the newer one names 13 too
    saleLog(3, "POS satışı (Fiş #14, Nakit)", "2025-03-07T17:00:00.100"); // a user without a name
    // Must not count as a log of sale 14. It is newer than that sale's own log, so matching by the
    // start of the number would name Birinci Kasiyer where a dash is expected.
    saleLog(1, "POS satışı (Fiş #140, Nakit)", "2025-03-07T17:00:00.200");
    // It names sale 1 and is newer than that sale's own log. If its action were ignored, sale 1
    // would show İkinci Kasiyer.
    exec(u("INSERT INTO user_logs (user_id, action, description, created_at) "
           "VALUES (2, 'Giris', 'Fiş #1', '2025-03-07T18:00:00.000')")); // not a sale log

    const SalesReport result = report(std::nullopt, QDate(2025, 3, 7), QDate(2025, 3, 7));
    ASSERT_FALSE(result.error.has_value());
    // Five orders were written, but the one whose time is not in the stored form stays out. The
    // size has to hold before the loop below indexes both lists.
    ASSERT_EQ(result.sales.size(), 4);
    // Newest first, from 17:00 down to 14:05.
    const struct {
        qint64 code;
        const char* customer;
        qint64 quantity;
        double amount;
        double discount;
        const char* payment;
        const char* time;
        const char* staff;
        const char* branch;
        bool refunded;
    } expected[] = {
        { 14, "Perakende", 0, 0, 0, "—", "17:00", "—", "Ana Hesap", true },
        { 13, "Eski Veli", 0, 30, 0, "Veresiye", "16:00", "İkinci Kasiyer", "Ana Hesap", false },
        { 12, "Cari Ali", 1, 50, 0, "Kredi Kartı", "15:30", "İkinci Kasiyer", "Merkez", false },
        { 1, "Perakende", 3, 100, 20, "Nakit", "14:05", "Birinci Kasiyer", "Ana Hesap", false },
    };
    for (qsizetype i = 0; i < result.sales.size(); ++i) {
        const reports::SalesReportRow& row = result.sales[i];
        SCOPED_TRACE(row.saleCode);
        EXPECT_EQ(row.saleCode, expected[i].code);
        EXPECT_EQ(row.customerName, u(expected[i].customer));
        EXPECT_EQ(row.quantity, expected[i].quantity);
        EXPECT_DOUBLE_EQ(row.amount, expected[i].amount);
        EXPECT_DOUBLE_EQ(row.discount, expected[i].discount);
        EXPECT_EQ(row.paymentType, u(expected[i].payment));
        EXPECT_EQ(row.date, u("07.03.2025"));
        // Hours and minutes only: 14:05:09.120 becomes 14:05.
        EXPECT_EQ(row.time, u(expected[i].time));
        EXPECT_EQ(row.staffName, u(expected[i].staff));
        EXPECT_EQ(row.branchName, u(expected[i].branch));
        EXPECT_EQ(row.isRefunded, expected[i].refunded);
    }

    // The map form the cash report reads.
    const QVariantMap map = result.toMap();
    // On success the key is absent altogether, not present with an empty value.
    EXPECT_FALSE(map.contains(QStringLiteral("error")));
    EXPECT_EQ(map.value(QStringLiteral("summary")).toMap().size(), 19);
    // 100 + 50 + 30 from the three standing orders.
    EXPECT_DOUBLE_EQ(map.value(QStringLiteral("summary")).toMap().value(QStringLiteral("toplam")).toDouble(), 180);
    // The list keeps the report's order, so the last entry is the oldest sale, number 1.
    const QVariantMap last = map.value(QStringLiteral("sales")).toList().last().toMap();
    EXPECT_EQ(last.value(QStringLiteral("sale_code")).toLongLong(), 1);
    EXPECT_EQ(last.value(QStringLiteral("date")).toString(), u("07.03.2025"));
    EXPECT_DOUBLE_EQ(last.value(QStringLiteral("discount")).toDouble(), 20);
}

TEST_F(SalesReportTest, EachRowGetsItsOwnLinesAndOnlyStandingOrdersCost)
{
    // The same day three times: order ids close together, one id far from the others, and the orders
    // read without their time indexes (in id order, not in time order).
    const struct {
        qint64 farId;
        bool withoutTimeIndexes;
    } days[] = { { 9, false }, { 2000000, false }, { 9, true } };
    // The round that drops the indexes has to come last, because nothing in the loop creates them
    // again.
    for (const auto& [farId, withoutTimeIndexes] : days) {
        SCOPED_TRACE(farId);
        SCOPED_TRACE(withoutTimeIndexes);
        // Each round starts from empty tables, or the fixed order ids would clash with those of
        // the round before.
        exec(u("DELETE FROM order_items"));
        exec(u("DELETE FROM orders"));
        exec(u("DELETE FROM business_branches"));
        exec(u("DELETE FROM products"));
        addBranch(1, true);
        addBranch(2, false);
        const qint64 bread = addProduct(u("Ekmek"), 100);
        const qint64 cake = addProduct(u("Pasta"), 100);
        setBuyPrice(bread, 2);
        setBuyPrice(cake, 3);
        // Builds the time in the stored form, such as 10:00:00 becoming T10:00:00.000 after the
        // ISO date, so that the order falls into the range.
        const auto order = [this](qint64 id, double total, const char* time, qint64 branchId, int refunded = 0) {
            exec(u("INSERT INTO orders (id, total_amount, payment_type, created_at, branch_id, is_refunded) "
                   "VALUES (?, ?, 'Nakit', ?, ?, ?)"),
                { id, total, QStringLiteral("%1T%2.000").arg(day().date().toString(Qt::ISODate), u(time)), branchId, refunded });
        };
        const auto line = [this](qint64 orderId, qint64 productId, qint64 quantity, double price) {
            exec(u("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, ?, ?)"),
                { orderId, productId, quantity, price });
        };
        // Ids out of time order, and lines written out of order.
        order(7, 50, "10:00:00", 2);
        order(4, 25, "09:00:00", 1);
        order(farId, 45, "12:00:00", 2);
        order(3, 20, "11:00:00", 2); // no lines
        order(5, 40, "13:00:00", 2, 1); // refunded: its row shows its lines, its units cost nothing
        order(2, 30, "10:00:00", 2); // the same time as 7: after it
        // One unit at 50 in an order of 45 gives a discount of 5.
        line(farId, bread, 1, 50);
        // Order 7 has its second line further down, after those of two other orders. Together they
        // are 2 * 15 + 30 = 60 against a total of 50, so three units and a discount of 10.
        line(7, bread, 2, 15);
        line(5, cake, 4, 10);
        line(4, bread, 5, 6);
        line(7, cake, 1, 30);
        // Among the day's ids: an order of the day before, and lines of no order.
        exec(u("INSERT INTO orders (id, total_amount, payment_type, created_at, branch_id) VALUES (6, 10, 'Nakit', ?, 2)"),
            { QStringLiteral("%1T12:00:00.000").arg(day().date().addDays(-1).toString(Qt::ISODate)) });
        // Order 6 lies between the day's ids but not in its range. If lines were taken by id range
        // alone, these nine cakes would add 27 to the cost.
        line(6, cake, 9, 1);
        line(8, bread, 9, 1);
        if (withoutTimeIndexes) {
            // The names are looked up in SQLite's schema table, so the test does not depend on
            // what the time indexes are called.
            for (const QVariantMap& index : rows(u("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'orders' "
                                                    "AND sql LIKE '%created_at%'")))
                exec(QStringLiteral("DROP INDEX %1").arg(index.value(u("name")).toString()));
        }

        // For all branches, 2 + 1 + 5 breads at 2 and one cake at 3 make 19, and the standing
        // totals 50 + 25 + 45 + 20 + 30 make 170. The refunded order 5 keeps its row, its four
        // units and its place at the top, but is in neither sum. Orders 7 and 2 share a time, and
        // the higher id comes first.
        const struct {
            std::optional<qint64> branch;
            QList<qint64> codes;
            QList<qint64> quantities;
            QList<double> discounts;
            double cost;
            double standing;
        } cases[] = {
            { std::nullopt, { 5, farId, 3, 7, 2, 4 }, { 4, 1, 0, 3, 0, 5 }, { 0, 5, 0, 10, 0, 5 }, 8 * 2 + 1 * 3, 170 },
            { 2, { 5, farId, 3, 7, 2 }, { 4, 1, 0, 3, 0 }, { 0, 5, 0, 10, 0 }, 3 * 2 + 1 * 3, 145 },
            { 1, { 4 }, { 5 }, { 5 }, 5 * 2, 25 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.branch.value_or(0));
            const SalesReport result = today(c.branch);
            ASSERT_FALSE(result.error.has_value());
            QList<qint64> codes, quantities;
            QList<double> discounts;
            // Gathered into lists so that a failure prints the whole column and a swapped pair of
            // rows is easy to see.
            for (const reports::SalesReportRow& row : result.sales) {
                codes.append(row.saleCode);
                quantities.append(row.quantity);
                discounts.append(row.discount);
            }
            EXPECT_EQ(codes, c.codes);
            EXPECT_EQ(quantities, c.quantities);
            EXPECT_EQ(discounts, c.discounts);
            EXPECT_DOUBLE_EQ(result.summary.urunMaliyeti, c.cost);
            EXPECT_DOUBLE_EQ(result.summary.toplam, c.standing);
        }
    }
}

TEST_F(SalesReportTest, CostOfGoodsTakesTheRecipeAndTheNeutralCases)
{
    const qint64 flour = addProduct(u("Un"), 100);
    const qint64 sugar = addProduct(u("Şeker"), 100);
    const qint64 cake = addProduct(u("Kek"), 100);
    setBuyPrice(flour, 10);
    setBuyPrice(sugar, 5);
    setBuyPrice(cake, 999); // the recipe decides, not the product's own price
    // One cake takes two flour at 10 and one sugar at 5, so 25. Three cakes cost 75, and of the 90
    // taken 15 remains.
    addRecipe(cake, flour, 2);
    addRecipe(cake, sugar, 1);
    ASSERT_GT(commit(sale(u("Nakit"), 90, { item(cake, 3, 30) })), 0);

    SalesReport result = today();
    EXPECT_DOUBLE_EQ(result.summary.urunMaliyeti, 75);
    EXPECT_DOUBLE_EQ(result.summary.netKar, 15);
    EXPECT_NEAR(result.summary.karOrani, 15.0 / 90 * 100, 1e-9);

    // A day without sales: everything 0, kar_orani 0 rather than a division by zero, and no error.
    result = report(std::nullopt, day().date().addDays(1), day().date().addDays(1));
    EXPECT_FALSE(result.error.has_value());
    expectSummary(result.summary, SalesReportSummary());
    EXPECT_TRUE(result.sales.isEmpty());
}

TEST_F(SalesReportTest, MoneyBookedForReviewIsNoSalesTakings)
{
    const qint64 bread = addProduct(u("Ekmek"), 100);
    const qint64 customer = addCustomer(u("Ayşe"));
    // The odd 0.25 makes this sale recognisable in the cash sum below.
    ASSERT_GT(commit(sale(u("Nakit"), 100.25, { item(bread, 1, 100.25) })), 0);
    ASSERT_GT(commit(sale(u("Kredi Kartı"), 50, { item(bread, 1, 50) })), 0);
    sales::SaleRequest split = sale(u("Parçalı"), 100, { item(bread, 1, 100) });
    split.cashAmount = 60;
    split.cardAmount = 40;
    ASSERT_GT(commit(split), 0);
    sales::SaleRequest onAccount = sale(u("Veresiye"), 100, { item(bread, 1, 100) });
    onAccount.customerId = customer;
    onAccount.cashAmount = 30;
    ASSERT_GT(commit(onAccount), 0);
    // Money taken for payments that ended without their sale: a split payment cut short and a card
    // charge whose sale could not be written.
    ASSERT_TRUE(test::await(service.bookReviewEntries(QString(),
        { { sales::kCancelledSplitCashTitle, 3, u("KASA") }, { sales::kCancelledSplitCardTitle, 50, u("BANKA") },
            { u("KAYDEDİLEMEYEN KART ÖDEMESİ (R-1, Onay: 77) — İNCELEME GEREKİYOR"), 7.5, u("BANKA") } })));

    const SalesReportSummary s = today().summary;
    EXPECT_DOUBLE_EQ(s.nakit, 190.25); // 100.25 + 60 + 30 paid at once
    // 50 from the card sale and 40 from the split one. The 57.5 of reviewed bank money must not
    // appear here.
    EXPECT_DOUBLE_EQ(s.pos, 90);
    EXPECT_DOUBLE_EQ(s.acikHesap, 70); // what the account still owes
    // The four sales at full value, 100.25 + 50 + 100 + 100, whatever way they were paid.
    EXPECT_DOUBLE_EQ(s.ciro, 350.25);
    EXPECT_NEAR(s.nakit + s.pos + s.acikHesap, s.ciro, 1e-9);
    EXPECT_DOUBLE_EQ(s.incelenecekOdemeler, 60.5);
    // The money is still income, and the reviewed cash is in the drawer as the position has it.
    EXPECT_DOUBLE_EQ(s.gelirler, 190.25 + 90 + 60.5);
    // The 190.25 taken in cash plus the reviewed 3.
    EXPECT_DOUBLE_EQ(s.kasaNakit, 193.25);
    EXPECT_NEAR(s.kasaNakit, kasa(std::nullopt), 1e-9);
    EXPECT_DOUBLE_EQ(today().toMap().value(u("summary")).toMap().value(u("incelenecek_odemeler")).toDouble(), 60.5);

    // The dashboard's takings of the day leave it out as well.
    const reports::PaymentSplit split2 = test::await(reports::getTodayPaymentSplit(*db, accounting.todayBounds(), std::nullopt));
    EXPECT_DOUBLE_EQ(split2.cash, 190.25);
    EXPECT_DOUBLE_EQ(split2.card, 90);
    EXPECT_DOUBLE_EQ(split2.review, 60.5);
}

TEST_F(SalesReportTest, ACampaignGiftCostsOnlyWhatLeftTheShelf)
{
    const qint64 water = addProduct(u("Su"), 100);
    const qint64 tea = addProduct(u("Çay"), 100);
    const qint64 glass = addProduct(u("Bardak"), 100);
    setBuyPrice(water, 3);
    setBuyPrice(tea, 20);
    setBuyPrice(glass, 7);
    catalog::Campaign sameProduct; // 3 al 1 bedava
    sameProduct.id = 1;
    sameProduct.buyProductId = water;
    sameProduct.buyQuantity = 3;
    sameProduct.freeProductId = water;
    sameProduct.freeQuantity = 1;
    catalog::Campaign otherProduct; // 1 çay alana 1 bardak
    otherProduct.id = 2;
    // The quantities stay at their defaults; the stock check below shows that one tea gives one
    // glass.
    otherProduct.buyProductId = tea;
    otherProduct.freeProductId = glass;

    // The sale as the checkout builds it: the scanned lines, then the campaign's gift rows.
    const auto campaignSale = [&](QHash<qint64, qint64> cart, double total) {
        // Starts without items; the total is given separately and is what the customer pays, so it
        // may be less than the lines at 10 each.
        sales::SaleRequest request = sale(u("Nakit"), total);
        for (auto it = cart.cbegin(); it != cart.cend(); ++it)
            request.items.append(item(it.key(), it.value(), 10));
        // Gift rows are worked out from the scanned cart and added after it, so for water the same
        // unit appears in a scanned line and again in a gift row.
        for (const QVariantMap& gift :
            sales::campaignOrderItems(sales::computeCampaignOutcome(cart, { sameProduct, otherProduct })))
            request.items.append(sales::saleItemFromCheckoutMap(gift));
        return commit(request);
    };
    ASSERT_GT(campaignSale({ { water, 4 } }, 30), 0); // a gift row of 1 inside the 4 scanned
    ASSERT_GT(campaignSale({ { tea, 1 } }, 10), 0); // a glass handed over on top
    // Both sales wrote a gift row, yet only the glass lowers the stock by itself. Water drops by
    // the 4 scanned and not by 5, and the cost has to follow the stock.
    ASSERT_EQ(scalar(u("SELECT COUNT(*) FROM order_items WHERE is_promotional = 1")).toLongLong(), 2);
    ASSERT_EQ(stockOf(water), 96);
    ASSERT_EQ(stockOf(glass), 99);

    const SalesReportSummary s = today().summary;
    // Counting the water gift again would make this 42 instead of 39.
    EXPECT_DOUBLE_EQ(s.urunMaliyeti, 4 * 3 + 20 + 7);
    EXPECT_DOUBLE_EQ(s.netKar, 40 - 39);

    // The product report and the profit chart take the same cost.
    QHash<QString, reports::ItemSalesRow> byName;
    // Rows are looked up by name. A product missing from the report gives a default row, whose
    // zero profit would fail the checks below.
    for (const reports::ItemSalesRow& row : test::await(reports::getProductSales(*db, dayStart(), dayEnd(), std::nullopt)))
        byName.insert(row.name, row);
    // The income side is four units at 10, although the customer paid 30 for them.
    EXPECT_DOUBLE_EQ(byName.value(u("Su")).profit, 40 - 4 * 3);
    // The glass brought in nothing and left the shelf, so its profit is its cost with a minus
    // sign.
    EXPECT_DOUBLE_EQ(byName.value(u("Bardak")).profit, -7);
    QHash<QString, double> chartProfit;
    const QVariantMap chart = test::await(reports::chartDataReport(*db, dayStart(), dayEnd(), std::nullopt));
    // The chart hands out name and value pairs in a map, so they are gathered the same way before
    // comparing.
    for (const QVariant& entry : chart.value(u("top_products_profit")).toList())
        chartProfit.insert(entry.toMap().value(u("name")).toString(), entry.toMap().value(u("value")).toDouble());
    EXPECT_DOUBLE_EQ(chartProfit.value(u("Su")), 40 - 4 * 3);
    EXPECT_DOUBLE_EQ(chartProfit.value(u("Bardak")), -7);
}

TEST_F(SalesReportTest, AFailureGivesTheErrorWithZerosAndNoRows)
{
    const qint64 bread = addProduct(u("Ekmek"), 100);
    ASSERT_GT(commit(sale(u("Nakit"), 10, { item(bread, 1, 10) })), 0);
    // The report has a figure before the table goes, so the zeros afterwards can only come from
    // the failure.
    ASSERT_GT(today().summary.toplam, 0);

    // The orders and journal still read; the current accounts do not: no figure may come through.
    exec(u("DROP TABLE cari_transactions"));
    const SalesReport failed = today();
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(*failed.error, u("Satış raporu oluşturulamadı. Lütfen tekrar deneyin."));
    // The sale of 10 can still be read from the orders, but the summary has to be zero throughout.
    expectSummary(failed.summary, SalesReportSummary());
    EXPECT_TRUE(failed.sales.isEmpty());
    const QVariantMap map = failed.toMap();
    EXPECT_EQ(map.value(QStringLiteral("error")).toString(), *failed.error);
    // The map keeps its 19 summary keys on failure too, so a reader finds the same shape next to
    // the error text.
    EXPECT_EQ(map.value(QStringLiteral("summary")).toMap().size(), 19);
    EXPECT_TRUE(map.value(QStringLiteral("sales")).toList().isEmpty());
}

TEST_F(SalesReportTest, TakingsSortEveryJournalRowByTypeMethodAndCategory)
{
    addBranch(1, true);
    addBranch(2, false);
    // Each amount a power of two, so every sum names the rows it took.
    const struct {
        const char* type;
        const char* method;
        const char* category;
        double amount;
        const char* createdAt;
        std::optional<qint64> branch;
    } journal[] = {
        { "GELIR", "KASA", "Satış", 1, "2026-03-05T09:00:00.000", std::nullopt },
        { "GELIR", "BANKA", "Satış", 2, "2026-03-05T09:01:00.000", std::nullopt },
        { "GELIR", "KASA", "Kira", 4, "2026-03-05T09:02:00.000", std::nullopt },
        { "GELIR", "BANKA", "İade", 8, "2026-03-05T09:03:00.000", std::nullopt },
        { "GELIR", "CARI", "Satış", 16, "2026-03-05T09:04:00.000", std::nullopt },
        { "GIDER", "KASA", "İade", 32, "2026-03-05T09:05:00.000", std::nullopt },
        { "GIDER", "BANKA", "İade", 64, "2026-03-05T09:06:00.000", std::nullopt },
        { "GIDER", "KASA", "Satış", 128, "2026-03-05T09:07:00.000", std::nullopt },
        { "GIDER", "BANKA", "Kira", 256, "2026-03-05T09:08:00.000", std::nullopt },
        { "GIDER", "CARI", "İade", 512, "2026-03-05T09:09:00.000", std::nullopt },
        { "gelir", "KASA", "Satış", 1024, "2026-03-05T09:10:00.000", std::nullopt }, // no type of the journal
        { "TRANSFER", "KASA", "Satış", 2048, "2026-03-05T09:11:00.000", std::nullopt },
        { "GELIR", "kasa", "satış", 4096, "2026-03-05T09:12:00.000", std::nullopt }, // income, no method
        { "GELIR ", "KASA", "Satış", 65536, "2026-03-05T09:13:00.000", std::nullopt }, // no type either
        { "GELIR", "KASA", "Satış", 8192, "2026-03-06T00:00:00.000", std::nullopt }, // the next day
        { "GELIR", "BANKA", "Satış", 16384, "2026-03-05T23:59:59.999", 2 },
        { "GIDER", "KASA", "İade", 32768, "2026-03-05T00:00:00.000", 2 },
    };
    // All rows share one title, so nothing can be sorted by it.
    for (const auto& row : journal) {
        exec(u("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, created_at, branch_id) "
               "VALUES ('Kayıt', ?, ?, ?, ?, ?, ?)"),
            { u(row.type), u(row.category), row.amount, u(row.method), u(row.createdAt),
                row.branch ? QVariant(*row.branch) : QVariant() });
    }

    // Rows without a branch count for the main branch. Income takes in the CARI row of 16 and the
    // 4096 whose method is in small letters, but neither reaches the cash figures. The expense of
    // 128 under "Satış" counts as cash spent and not as a refund. 1024, 2048 and 65536 fit neither
    // type exactly and appear nowhere.
    const struct {
        const char* what;
        std::optional<qint64> branch;
        reports::SalesTakings expected;
    } cases[] = {
        { "all branches", std::nullopt,
            { .cashSales = 1, .cardSales = 2 + 16384, .cashRefunds = 32 + 32768, .cardRefunds = 64,
                .income = 1 + 2 + 4 + 8 + 16 + 4096 + 16384, .expense = 32 + 64 + 128 + 256 + 512 + 32768,
                .cashIncome = 1 + 4, .cashExpense = 32 + 128 + 32768 } },
        { "main branch", 1,
            { .cashSales = 1, .cardSales = 2, .cashRefunds = 32, .cardRefunds = 64, .income = 1 + 2 + 4 + 8 + 16 + 4096,
                .expense = 32 + 64 + 128 + 256 + 512, .cashIncome = 1 + 4, .cashExpense = 32 + 128 } },
        { "other branch", 2,
            { .cashSales = 0, .cardSales = 16384, .cashRefunds = 32768, .cardRefunds = 0, .income = 16384,
                .expense = 32768, .cashIncome = 0, .cashExpense = 32768 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The journal rows carry fixed dates, so this works only while the fixture's day is 5
        // March 2026.
        const reports::SalesTakings taken = test::await(reports::salesTakings(
            *db, QDateTime(day().date(), QTime(0, 0)), QDateTime(day().date(), QTime(23, 59, 59, 999)), c.branch));
        // Field by field, so a failure names the figure; sums of distinct powers of two then tell
        // which rows were taken wrongly.
        EXPECT_DOUBLE_EQ(taken.cashSales, c.expected.cashSales);
        EXPECT_DOUBLE_EQ(taken.cardSales, c.expected.cardSales);
        EXPECT_DOUBLE_EQ(taken.cashRefunds, c.expected.cashRefunds);
        EXPECT_DOUBLE_EQ(taken.cardRefunds, c.expected.cardRefunds);
        EXPECT_DOUBLE_EQ(taken.income, c.expected.income);
        EXPECT_DOUBLE_EQ(taken.expense, c.expected.expense);
        EXPECT_DOUBLE_EQ(taken.cashIncome, c.expected.cashIncome);
        EXPECT_DOUBLE_EQ(taken.cashExpense, c.expected.cashExpense);
    }
}

TEST(PurchaseDeletionReversal, OnlyTheMirrorPaymentOfADeletion)
{
    // Each refused case breaks one condition: the wrong type, no "iptal" at the end, other text in
    // front, or no number after the "#".
    const struct {
        const char* type;
        const char* description;
        bool reversal;
    } cases[] = {
        { "payment", "Alış Faturası #12 iptal", true },
        { "debt", "Alış Faturası #12 iptal", false },
        { "payment", "Alış Faturası #12", false },
        { "payment", "Ödeme: Alış Faturası #12 iptal", false },
        { "payment", "Alış Faturası # iptal", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(accounts::isPurchaseDeletionReversal(u(c.type), u(c.description)), c.reversal) << c.description;
    // The note must have the form that the check above accepts; if the wording changes in one
    // place only, mirror payments would be counted as money paid to suppliers.
    EXPECT_EQ(accounts::purchaseDeletionReversalNote(7), u("Alış Faturası #7 iptal"));
}

} // namespace
