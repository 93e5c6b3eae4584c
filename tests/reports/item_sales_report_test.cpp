/*
 * Checks the item sales report, by product group and by product, against rows written to a test
 * database. Small helpers insert products, orders and order lines directly, and groups() and
 * products() then read March 2025 through the report functions. One test goes through the
 * fixture's sale and refund instead, to see what a partial refund leaves. The expected rows hold
 * name, quantity, revenue and profit, in that order.
 */
#include "reports_fixture.h"

#include "reports/item_sales_report.h"

using namespace tarvo;
using reports::ItemSalesRow;

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

class ItemSalesReportTest : public test::ReportsFixture {
protected:
    qint64 product(const QVariant& name, const QVariant& category, double buyPrice)
    {
        // Stock 0 and list price 1 are fillers. The expected revenues come from the price on the
        // order line, so a report using the list price would fail.
        return run([=](data::Sql& sql) {
            return sql.insert(u("INSERT INTO products (name, category, buy_price, stock, price) VALUES (?, ?, ?, 0, 1)"),
                { name, category, buyPrice });
        });
    }
    qint64 order(const QString& createdAt, bool refunded = false, const QVariant& branchId = QVariant())
    {
        // The order total is 1 whatever its lines add up to, which shows that the report sums
        // lines and not orders.
        return run([=](data::Sql& sql) {
            return sql.insert(u("INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, branch_id) "
                                "VALUES (1, 'Nakit', ?, ?, ?)"),
                { createdAt, refunded ? 1 : 0, branchId });
        });
    }
    void line(qint64 orderId, qint64 productId, double quantity, double unitPrice)
    {
        exec(u("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, ?, ?)"),
            { orderId, productId, quantity, unitPrice });
    }
    QList<ItemSalesRow> groups(std::optional<qint64> branchId = std::nullopt)
    {
        return test::await(reports::getGroupSales(*db, march(1), march(31, true), branchId));
    }
    QList<ItemSalesRow> products(std::optional<qint64> branchId = std::nullopt)
    {
        return test::await(reports::getProductSales(*db, march(1), march(31, true), branchId));
    }
    static QDateTime march(int dayOfMonth, bool end = false)
    {
        // The end of a day is its last millisecond, as the report's range includes its upper
        // bound.
        return QDateTime(QDate(2025, 3, dayOfMonth), end ? QTime(23, 59, 59, 999) : QTime(0, 0));
    }
};

TEST_F(ItemSalesReportTest, GroupsByTheStoredCategoryAndLeavesOutWhatDidNotStand)
{
    const qint64 tea = product(u("Çay"), u("Çay"), 2);
    const qint64 paddedTea = product(u("Bitki Çayı"), u(" Çay"), 1);
    const qint64 noCategory = product(u("Simit"), QVariant(), 3);
    const qint64 emptyCategory = product(u("Poğaça"), u(""), 4);
    const qint64 gone = product(u("Eski"), u("Çay"), 0);
    const qint64 gift = product(u("Kurabiye"), u("İkram"), 5);

    const qint64 first = order(u("2025-03-07T14:05:00.000"));
    line(first, tea, 10, 5); // 50, profit 30
    line(first, paddedTea, 2, 10); // 20, profit 18
    line(first, noCategory, 1, 8); // 8, profit 5
    line(first, emptyCategory, 3, 6); // 18, profit 6
    line(first, gift, 2, 0); // a gift: no revenue, profit -10
    // Worth 10,000, so this line would lead the list if a deleted product still counted.
    line(first, gone, 100, 100);
    exec(u("DELETE FROM products WHERE id = ?"), { gone });
    // Refunded orders and orders outside the period count nowhere.
    line(order(u("2025-03-08T09:00:00.000"), true), tea, 50, 5);
    line(order(u("2025-02-28T23:59:59.999")), tea, 50, 5);
    line(order(u("2025-04-01T00:00:00.000")), tea, 50, 5);
    // The last millisecond of the range is in it.
    line(order(u("2025-03-31T23:59:59.999")), tea, 1, 5);

    const QList<ItemSalesRow> rows = groups();
    ASSERT_EQ(rows.size(), 5);
    // Two sales of tea: 10 + 1 pieces, 50 + 5 revenue, and a profit of 11 * (5 - 2) = 33. The rows
    // run by falling revenue.
    EXPECT_EQ(rows[0], (ItemSalesRow { u("Çay"), 11, 55, 33 }));
    EXPECT_EQ(rows[1], (ItemSalesRow { u("Çay"), 2, 20, 18 })); // " Çay", trimmed for show
    // A missing category and an empty one share the label but stay two groups, since grouping uses
    // the stored value and the label is applied for show.
    EXPECT_EQ(rows[2], (ItemSalesRow { u("Grupsuz Ürünler"), 3, 18, 6 }));
    EXPECT_EQ(rows[3], (ItemSalesRow { u("Grupsuz Ürünler"), 1, 8, 5 }));
    EXPECT_EQ(rows[4], (ItemSalesRow { u("İkram"), 2, 0, -10 }));
}

TEST_F(ItemSalesReportTest, OneRowPerProductByQuantity)
{
    const qint64 water = product(u("Su"), u("İçecek"), 1);
    // Same name and group as the first water, but another product: rows are kept apart by product,
    // not by name.
    const qint64 otherWater = product(u("Su"), u("İçecek"), 2);
    const qint64 unnamed = product(u("  "), QVariant(), 0);
    const qint64 ayran = product(u("Ayran"), u("İçecek"), 3);
    const qint64 sold = order(u("2025-03-10T10:00:00.000"));
    line(sold, water, 3, 5);
    line(sold, otherWater, 5, 4);
    line(sold, unnamed, 1, 7);
    line(sold, ayran, 3, 9);
    line(order(u("2025-03-11T10:00:00.000")), water, 2, 5);

    const QList<ItemSalesRow> rows = products();
    ASSERT_EQ(rows.size(), 4);
    // Equal quantities: the larger revenue first.
    EXPECT_EQ(rows[0], (ItemSalesRow { u("Su"), 5, 25, 20 }));
    EXPECT_EQ(rows[1], (ItemSalesRow { u("Su"), 5, 20, 10 }));
    EXPECT_EQ(rows[2], (ItemSalesRow { u("Ayran"), 3, 27, 18 }));
    EXPECT_EQ(rows[3], (ItemSalesRow { u("Muhtelif"), 1, 7, 7 }));
}

TEST_F(ItemSalesReportTest, APartlyRefundedOrderCountsWhatRemains)
{
    const qint64 bread = addProduct(u("Ekmek"), 100);
    setBuyPrice(bread, 4);
    const qint64 partly = commit(sale(u("Nakit"), 100, { item(bread, 10, 10) }));
    ASSERT_TRUE(refund(partly, 2));
    // The sale is booked on the fixture's day, so the range is that whole day and not March.
    const QList<ItemSalesRow> rows = test::await(reports::getProductSales(
        *db, QDateTime(day().date(), QTime(0, 0)), QDateTime(day().date(), QTime(23, 59, 59, 999)), std::nullopt));
    ASSERT_EQ(rows.size(), 1);
    // Ten sold and two returned leave 8: revenue 8 * 10 = 80, profit 8 * (10 - 4) = 48.
    EXPECT_EQ(rows[0], (ItemSalesRow { u("Ekmek"), 8, 80, 48 }));
}

TEST_F(ItemSalesReportTest, ABranchSeesItsOwnOrdersAndTheMainBranchAlsoThoseWithoutOne)
{
    addBranch(1, true);
    addBranch(2, false);
    const qint64 tea = product(u("Çay"), u("Sıcak"), 0);
    // Quantities 1, 2 and 4 give a different sum for each mix of orders: 7 is all three, 5 is the
    // main branch plus the order without one, 2 is the second branch alone.
    line(order(u("2025-03-07T10:00:00.000"), false, 1), tea, 1, 10);
    line(order(u("2025-03-07T11:00:00.000"), false, 2), tea, 2, 10);
    line(order(u("2025-03-07T12:00:00.000")), tea, 4, 10);

    // value(0) gives an empty row when the list is empty, so a missing result fails the comparison
    // instead of ending the run.
    EXPECT_EQ(groups(std::nullopt).value(0).quantity, 7);
    EXPECT_EQ(groups(1).value(0).quantity, 5);
    EXPECT_EQ(products(2).value(0).quantity, 2);
}

TEST_F(ItemSalesReportTest, AFailedQueryGivesAnEmptyList)
{
    const qint64 tea = product(u("Çay"), u("Sıcak"), 0);
    // A sale inside the period exists before the table is dropped, so the empty lists come from
    // the failed query and not from a lack of sales.
    line(order(u("2025-03-07T10:00:00.000")), tea, 1, 10);
    exec(u("DROP TABLE order_items"));
    EXPECT_TRUE(groups().isEmpty());
    EXPECT_TRUE(products().isEmpty());
}

} // namespace
