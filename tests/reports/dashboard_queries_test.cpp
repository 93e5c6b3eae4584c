/*
 * Runs the dashboard's reads against a real database and checks what each one counts. Sales go
 * through the fixture's commit and refund, which also produce the bookings the payment split is
 * taken from, while plain INSERT statements create rows a normal sale would not give, such as
 * orders without a branch or odd stock values. Some tests call the asynchronous query object and
 * wait for its future; others run the underlying SQL readers directly with a resolved branch
 * scope. The fixture's clock decides what today is, so a test has to set it before asking for
 * today's figures.
 */
#include "reports/dashboard_queries.h"

#include "catalog/product_record.h"
#include "catalog/product_store.h"
#include "reports_fixture.h"
#include "dashboard_time_zone.h"

namespace tarvo::reports {
namespace {

class DashboardQueriesTest : public test::ReportsFixture {
protected:
    // Every date in these tests falls in March 2026, so the day of the month is enough to name it.
    QDateTime at(int day, int hour, int minute = 0) const { return QDateTime(QDate(2026, 3, day), QTime(hour, minute)); }

    // The time and the branch are not arguments of the sale; they reach it through the fixture's
    // clock and branch, which must be set before commit. Both keep their values afterwards, so the
    // clock stays at the last sale made.
    qint64 sellAt(const QDateTime& time, const QString& payment, QList<sales::SaleItem> items, qint64 inBranch = 0)
    {
        clock.set(time);
        branch = inBranch;
        // Added up before the items are moved into the sale, since the list cannot be relied on
        // after that.
        double total = 0;
        for (const sales::SaleItem& line : items)
            total += line.quantity * line.unitPrice;
        return commit(sale(payment, total, std::move(items)));
    }
    // Writes the order row alone, with no items and no bookings. That is enough for the reads on
    // orders, and it allows a NULL branch and a refund flag without going through a refund.
    void insertOrder(const QString& createdAt, double total, std::optional<qint64> inBranch, int refunded = 0)
    {
        exec(QStringLiteral("INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, branch_id) VALUES (?, 'Nakit', ?, ?, ?)"),
            { total, createdAt, refunded, inBranch ? QVariant(*inBranch) : QVariant() });
    }
    template <typename T>
    T read(QFuture<T> future)
    {
        return test::await(std::move(future));
    }
    // Reaches to the last millisecond of the day, so that orders late in the evening belong to it.
    ReportBounds dayBounds(int day) const { return reportBounds(at(day, 0), QDateTime(QDate(2026, 3, day), QTime(23, 59, 59, 999))); }

    test::IstanbulTimeZone zone;
    // Declared before queries, which takes it as an argument; members are constructed in this
    // order.
    catalog::ProductStore products { *db, notifier, sharedClock, folders.dataFolder() };
    DatabaseDashboardQueries queries { *db, products, accounting };
};

TEST_F(DashboardQueriesTest, RefundedOrdersCountNowhereButAmongTheRecentOrders)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 100);
    const qint64 cake = addProduct(QStringLiteral("Kek"), 100);
    const qint64 gone = addProduct(QStringLiteral("Silinen"), 100);
    sellAt(at(4, 10), QStringLiteral("Nakit"), { item(tea, 2, 20) }); // yesterday: 40
    sellAt(at(5, 9), QStringLiteral("Nakit"), { item(tea, 5, 20) }); // 100
    sellAt(at(5, 10), QStringLiteral("Kredi Kartı"), { item(cake, 1, 50), item(gone, 9, 1) }); // 59
    // Twenty cakes would lead the top products and add 600 to the revenue if the refund were
    // overlooked.
    const qint64 refunded = sellAt(at(5, 11), QStringLiteral("Nakit"), { item(cake, 20, 30) });
    ASSERT_TRUE(refund(refunded, 20));
    // Removes the product but not its sale. Its 9 pieces would otherwise put it first in the top
    // list, while its 9 in money stay in the revenue.
    exec(QStringLiteral("DELETE FROM products WHERE id = ?"), { gone });

    const QDateTime from = at(5, 0);
    const QDateTime to(QDate(2026, 3, 5), QTime(23, 59, 59, 999));
    // 100 for the tea plus 59 for the receipt with the cake and the deleted product.
    EXPECT_DOUBLE_EQ(read(queries.revenueInRange(from, to, std::nullopt)), 159);
    EXPECT_EQ(read(queries.receiptCount(from, to, std::nullopt)), 2);

    // The range starts on 1 March, yet only days with sales produce a row. Filling the gaps is
    // left to buildTrendSeries.
    const QList<QVariantMap> series = read(queries.revenueSeries(std::nullopt, at(1, 0), to));
    ASSERT_EQ(series.size(), 2);
    EXPECT_EQ(series.at(0).value("bucket").toString(), QStringLiteral("2026-03-04"));
    EXPECT_DOUBLE_EQ(series.at(0).value("value").toDouble(), 40);
    EXPECT_EQ(series.at(1).value("bucket").toString(), QStringLiteral("2026-03-05"));
    EXPECT_DOUBLE_EQ(series.at(1).value("value").toDouble(), 159);

    // Tea 7, cake 1; the refunded cakes and the deleted product are out.
    const QList<QVariantMap> top = read(queries.topProducts(at(1, 0), to, std::nullopt));
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top.at(0).value("name").toString(), QStringLiteral("Çay"));
    // 2 from yesterday and 5 from today, at 20 each.
    EXPECT_EQ(top.at(0).value("quantity").toLongLong(), 7);
    EXPECT_DOUBLE_EQ(top.at(0).value("revenue").toDouble(), 140);
    EXPECT_EQ(top.at(1).value("name").toString(), QStringLiteral("Kek"));
    EXPECT_EQ(top.at(1).value("quantity").toLongLong(), 1);

    const QList<QVariantMap> recent = read(queries.recentOrders(std::nullopt));
    // All four sales, yesterday's included: this list has no date range.
    ASSERT_EQ(recent.size(), 4);
    EXPECT_EQ(recent.first().value("id").toLongLong(), refunded); // newest first, refunded included
    EXPECT_EQ(recent.first().value("is_refunded").toInt(), 1);
}

TEST_F(DashboardQueriesTest, TopProductsKeepsTheSixLargestQuantities)
{
    QList<sales::SaleItem> lines;
    // Quantities run from 1 to 8 and are inserted in rising order, so the expected 8 down to 3
    // cannot come from insertion order.
    for (int i = 1; i <= 8; ++i)
        lines.append(item(addProduct(QStringLiteral("Ürün %1").arg(i), 100), i, 1));
    sellAt(at(5, 9), QStringLiteral("Nakit"), lines);
    const QList<QVariantMap> top = read(queries.topProducts(at(5, 0), at(5, 23), std::nullopt));
    ASSERT_EQ(top.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(top.at(i).value("quantity").toLongLong(), 8 - i);
}

TEST_F(DashboardQueriesTest, TodaysSplitIsTheTakingsOfTheDay)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 100);
    // A split sale carries its cash and card parts itself, and each part has to land on its own
    // side.
    sales::SaleRequest split = sale(QStringLiteral("Parçalı"), 100, { item(tea, 1, 100) });
    split.cashAmount = 30;
    split.cardAmount = 70;
    clock.set(at(5, 9));
    ASSERT_GT(commit(split), 0);
    sellAt(at(5, 10), QStringLiteral("Nakit"), { item(tea, 1, 25) });
    sellAt(at(5, 10, 30), QStringLiteral("Kredi Kartı"), { item(tea, 1, 15) });
    // A cash sale refunded the same day gives its money back: nothing remains of it.
    const qint64 refunded = sellAt(at(5, 11), QStringLiteral("Nakit"), { item(tea, 1, 40) });
    ASSERT_TRUE(refund(refunded, 1));
    sellAt(at(4, 12), QStringLiteral("Nakit"), { item(tea, 1, 1000) }); // yesterday
    // Written by another writer with six fraction digits in the day's last millisecond, and one at
    // the next midnight, which belongs to tomorrow.
    exec(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, created_at) VALUES "
                        "('a', 'GELIR', 'Satış', 5, 'KASA', '2026-03-05T23:59:59.999500'), "
                        "('b', 'GELIR', 'Satış', 7, 'KASA', '2026-03-06T00:00:00.000')"));

    // The last sale left the clock on 4 March. Without this step, today would be yesterday and the
    // split would show its 1000.
    clock.set(at(5, 14));
    const PaymentSplit today = read(queries.todayPaymentSplit(std::nullopt));
    // The cash part of the split sale, the cash sale and the late booking. The late one is
    // compared as text, where 23:59:59.999500 sorts after 23:59:59.999, so an inclusive limit at
    // .999 would lose it.
    EXPECT_DOUBLE_EQ(today.cash, 30 + 25 + 5);
    EXPECT_DOUBLE_EQ(today.card, 70 + 15);
}

TEST_F(DashboardQueriesTest, CriticalProductsByStockThenNameWhateverTheBranch)
{
    // An older database may hold products without a critical level.
    exec(QStringLiteral("DROP TABLE products"));
    // The flag column has no declared type, so SQLite keeps the text '0' and 'evet' as text
    // instead of turning it into a number. The table is rebuilt because the level must be able to
    // hold NULL.
    exec(QStringLiteral("CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, stock INTEGER, is_stock_tracked, critical_stock INTEGER)"));
    exec(QStringLiteral("INSERT INTO products (name, stock, is_stock_tracked, critical_stock) VALUES "
                        "('Süt', 2, 1, 5), ('Ayran', 2, 1, 2), ('Un', 0, 1, 0), ('Şeker', 3, 1, NULL), ('Tuz', 6, 1, 5), "
                        "('Peçete', 1, 0, 5), ('Bardak', 1, '0', 5), ('Kaşık', 1, NULL, 5), ('Tabak', 1, 'evet', 5)"));
    // Takes no branch, unlike the other reads: stock is kept on the product.
    const QList<QVariantMap> critical = read(queries.criticalStockProducts());
    QStringList names;
    for (const QVariantMap& row : critical)
        names.append(row.value("name").toString());
    // NULL and unreadable flags count as tracked, as the catalogue reads them; a NULL level never is critical.
    EXPECT_EQ(names, (QStringList { "Un", "Kaşık", "Tabak", "Ayran", "Süt" }));
}

TEST_F(DashboardQueriesTest, CriticalStockByStockAndLevel)
{
    struct Case {
        const char* name;
        QVariant stock;
        QVariant level;
        int tracked;
        bool critical;
    };
    const QVariant missing;
    // The rule is stock at or below level, for tracked products only. A stock that is missing or
    // unreadable counts as 0, but a level that is no number never makes a product critical. The
    // half kilos guard against rounding: 0.5 is above level 0 and must not be cut down to it.
    const Case cases[] = {
        { "sold out, default level", 0, 10, 1, true },
        { "sold out, level 0", 0, 0, 1, true },
        // Restored from a backup or a phone's data without a stock: the catalogue shows 0.
        { "no stock, default level", missing, 10, 1, true },
        { "no stock, level 0", missing, 0, 1, true },
        { "at its level", 5, 5, 1, true },
        { "one above its level", 6, 5, 1, false },
        { "below zero after a sale elsewhere", -2, 0, 1, true },
        { "half a kilo, level 0", 0.5, 0, 1, false },
        { "half a kilo, level 1", 0.5, 1, 1, true },
        { "untracked and sold out", 0, 10, 0, false },
        { "unreadable stock text", QStringLiteral("yok"), 5, 1, true },
        { "a level that is no number", 0, QStringLiteral("yok"), 1, false },
    };
    for (const Case& c : cases)
        exec(QStringLiteral("INSERT INTO products (name, stock, critical_stock, is_stock_tracked) VALUES (?, ?, ?, ?)"),
            { QString::fromUtf8(c.name), c.stock, c.level, c.tracked });

    const QList<QVariantMap> critical = read(queries.criticalStockProducts());
    QHash<QString, QVariant> stockOf;
    QStringList names;
    for (const QVariantMap& row : critical) {
        names.append(row.value("name").toString());
        // Uses the name appended just before as the key, so these two steps belong in this order.
        // The names are unique within the table of cases.
        stockOf.insert(names.last(), row.value("stock"));
    }
    for (const Case& c : cases)
        EXPECT_EQ(names.contains(QString::fromUtf8(c.name)), c.critical) << c.name;
    // Lowest stock first, a missing one as 0, then by name.
    EXPECT_EQ(names,
        (QStringList { "below zero after a sale elsewhere", "no stock, default level", "no stock, level 0", "sold out, default level",
            "sold out, level 0", "unreadable stock text", "half a kilo, level 1", "at its level" }));
    // What the notice and the alert card show for the missing stock.
    EXPECT_EQ(stockOf.value("no stock, default level"), QVariant(qint64(0)));
    EXPECT_EQ(stockOf.value("no stock, default level").toString(), QStringLiteral("0"));
}

TEST_F(DashboardQueriesTest, StockTrackedConditionAgreesWithTheCatalogue)
{
    // Covers NULL, integers, reals and many spellings of zero in text, because SQLite's own
    // conversion of text to a number and the one in C++ need not agree on them.
    const QVariantList stored { QVariant(), qint64(0), qint64(1), qint64(2), qint64(-1), 0.0, 0.5, 1.0, QStringLiteral("0"),
        QStringLiteral(" 0 "), QStringLiteral("+0"), QStringLiteral("-0"), QStringLiteral("00"), QStringLiteral("0x0"),
        QStringLiteral("0X00"), QStringLiteral("0x"), QStringLiteral("0x1"), QStringLiteral("+-0"), QStringLiteral("abc"),
        QString(QLatin1String("")), QStringLiteral("1"), QStringLiteral("0.0") };
    const QString condition = stockTrackedCondition(QStringLiteral("v.x"));
    for (const QVariant& value : stored) {
        // The value is bound through a one-row table, where the column has no type to convert it,
        // so the condition sees it just as it was bound.
        const bool inSql
            = scalar(QStringLiteral("WITH v(x) AS (SELECT ?) SELECT ") + condition + QStringLiteral(" FROM v"), { value }).toBool();
        // There is no list of expected answers: the C++ function is the measure. A change to
        // either side has to be made in the other as well.
        EXPECT_EQ(inSql, catalog::isStockTracked(value)) << "'" << value.toString().toStdString() << "'";
    }
}

TEST_F(DashboardQueriesTest, BranchScopeOfEveryScopedRead)
{
    // Only the first branch is the main one, and orders without a branch are counted for it.
    addBranch(1, true, QStringLiteral("Merkez"));
    addBranch(2, false, QStringLiteral("Kadıköy"));
    addBranch(3, false, QStringLiteral("Moda"));
    exec(QStringLiteral("UPDATE business_branches SET sort_order = 2 WHERE id = 2"));
    exec(QStringLiteral("UPDATE business_branches SET sort_order = 1 WHERE id = 3"));
    insertOrder(QStringLiteral("2026-03-05T09:00:00.000"), 100, 1);
    insertOrder(QStringLiteral("2026-03-05T09:10:00.000"), 50, std::nullopt); // no branch: the main branch's
    insertOrder(QStringLiteral("2026-03-05T09:20:00.000"), 300, 2);
    insertOrder(QStringLiteral("2026-03-05T09:30:00.000"), 999, 2, 1); // refunded
    insertOrder(QStringLiteral("2026-03-04T09:00:00.000"), 70, 1); // yesterday

    const ReportBounds today = dayBounds(5);
    const auto scopeOf = [this](std::optional<qint64> id) {
        return run([id](data::Sql& sql) { return resolveBranchScope(sql, id); });
    };
    // The scope is resolved in a run of its own and then copied into the second one, so the lambda
    // holds no reference to a local.
    const auto revenue = [&](std::optional<qint64> id) {
        const BranchScope scope = scopeOf(id);
        return run([today, scope](data::Sql& sql) { return readRevenueInRange(sql, today, scope); });
    };
    // 100 + 50 + 300. The refunded 999 and yesterday's 70 are out.
    EXPECT_DOUBLE_EQ(revenue(std::nullopt), 450);
    // 100 of its own and the 50 without a branch.
    EXPECT_DOUBLE_EQ(revenue(1), 150);
    EXPECT_DOUBLE_EQ(revenue(2), 300);
    EXPECT_DOUBLE_EQ(revenue(3), 0);

    const BranchScope main = scopeOf(1);
    const QList<QVariantMap> mainRecent = run([main](data::Sql& sql) { return readRecentOrders(sql, main); });
    // Yesterday's order is among them, since the recent orders are limited by number and not by
    // day.
    ASSERT_EQ(mainRecent.size(), 3);
    EXPECT_EQ(mainRecent.at(0).value("created_at").toString(), QStringLiteral("2026-03-05T09:10:00.000"));
    const BranchScope second = scopeOf(2);
    // Its sale and its refunded order, which this list keeps.
    EXPECT_EQ(run([second](data::Sql& sql) { return readRecentOrders(sql, second); }).size(), 2);

    // Every branch has a row; ties in revenue follow sort_order, then id; unbranched orders are in none.
    const QList<QVariantMap> rows = run([today](data::Sql& sql) { return readBranchRevenue(sql, today); });
    // The branch without any sale is listed as well, with 0.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).value("branch_name").toString(), QStringLiteral("Kadıköy"));
    EXPECT_DOUBLE_EQ(rows.at(0).value("revenue").toDouble(), 300);
    EXPECT_EQ(rows.at(0).value("order_count").toLongLong(), 1);
    EXPECT_EQ(rows.at(1).value("branch_id").toLongLong(), 1);
    // 100 and not 150: unlike the scoped revenue above, the 50 without a branch is not added to
    // the main branch. The rows therefore sum to 400, against 450 for the whole business.
    EXPECT_DOUBLE_EQ(rows.at(1).value("revenue").toDouble(), 100);
    EXPECT_EQ(rows.at(2).value("branch_name").toString(), QStringLiteral("Moda"));
    EXPECT_EQ(rows.at(2).value("order_count").toLongLong(), 0);

    exec(QStringLiteral("UPDATE business_branches SET sort_order = 5 WHERE id = 3"));
    insertOrder(QStringLiteral("2026-03-05T10:00:00.000"), 100, 3); // Moda ties with Merkez
    // Both have 100 now, so revenue no longer separates them.
    const QList<QVariantMap> tied = run([today](data::Sql& sql) { return readBranchRevenue(sql, today); });
    EXPECT_EQ(tied.at(1).value("branch_id").toLongLong(), 1); // sort_order 0 before 5
    EXPECT_EQ(tied.at(2).value("branch_id").toLongLong(), 3);
}

TEST_F(DashboardQueriesTest, RecentOrdersAreTheNewestEight)
{
    // Totals grow with the minute, from 10 at 09:00 to 19 at 09:09, so a total identifies its
    // order. The minute is padded to two digits to keep the stored time in its usual form.
    for (int i = 0; i < 10; ++i)
        insertOrder(QStringLiteral("2026-03-05T09:%1:00.000").arg(i, 2, 10, QLatin1Char('0')), 10 + i, std::nullopt);
    const QList<QVariantMap> recent = read(queries.recentOrders(std::nullopt));
    ASSERT_EQ(recent.size(), 8);
    EXPECT_DOUBLE_EQ(recent.first().value("total_amount").toDouble(), 19);
    // The eighth from the top; the orders with 10 and 11 are the oldest and drop out.
    EXPECT_DOUBLE_EQ(recent.last().value("total_amount").toDouble(), 12);
}

TEST_F(DashboardQueriesTest, AFailingReadGivesItsNeutralValue)
{
    // Every read on orders now fails in SQL. The future must still finish, with 0 or an empty
    // list, so that one failing figure does not take the others down with it.
    exec(QStringLiteral("DROP TABLE orders"));
    EXPECT_EQ(read(queries.revenueInRange(at(5, 0), at(5, 23), std::nullopt)), 0);
    EXPECT_EQ(read(queries.receiptCount(at(5, 0), at(5, 23), std::nullopt)), 0);
    EXPECT_TRUE(read(queries.recentOrders(std::nullopt)).isEmpty());
    EXPECT_TRUE(read(queries.topProducts(at(5, 0), at(5, 23), std::nullopt)).isEmpty());
    EXPECT_TRUE(read(queries.branchRevenue(at(5, 0), at(5, 23))).isEmpty());
    // Called directly to pass bounds that are no timestamps; both sides have to come back as 0.
    const PaymentSplit split = read(getTodayPaymentSplit(*db, { QStringLiteral("kötü"), QStringLiteral("sınır") }, std::nullopt));
    EXPECT_EQ(split.cash, 0);
    EXPECT_EQ(split.card, 0);
}

} // namespace
} // namespace tarvo::reports
