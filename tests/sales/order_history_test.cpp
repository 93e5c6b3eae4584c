/*
 * Puts orders straight into the test database, reads them back through the sales service and
 * compares the rows. One group of checks walks the history page by page with the returned cursor,
 * another looks at the customer name on each row, and a third reads the lines offered for a
 * refund. The last test needs no database and covers how a stored time is turned into display
 * text.
 */
#include "sale_record_fixture.h"

namespace tarvo::test {
namespace {

class OrderHistoryTest : public SaleRecordFixture {
protected:
    // Writes the order row directly so that a test can choose its time, which also decides its
    // place in the history. Amount and payment type are fixed because no check here reads them.
    void insertOrder(const QString& createdAt, std::optional<qint64> customer = std::nullopt)
    {
        exec(QStringLiteral("INSERT INTO orders (total_amount, payment_type, created_at, customer_id) VALUES (10, 'Nakit', ?, ?)"),
            { createdAt, customer ? QVariant(*customer) : QVariant() });
    }
};

TEST_F(OrderHistoryTest, PagesWalkEveryOrderOnceNewestFirstAcrossEqualTimes)
{
    // Ids follow insertion order from 1, so orders 2, 3, 4 and 6 share 12:00. The insertion order
    // differs from the time order on purpose.
    const QStringList times = { QStringLiteral("2026-03-05T10:00:00.000"), QStringLiteral("2026-03-05T12:00:00.000"),
        QStringLiteral("2026-03-05T12:00:00.000"), QStringLiteral("2026-03-05T12:00:00.000"),
        QStringLiteral("2026-03-04T09:00:00.000"), QStringLiteral("2026-03-05T12:00:00.000"),
        QStringLiteral("2026-03-05T11:00:00.000") };
    for (const QString& time : times)
        insertOrder(time);

    QList<qint64> seen;
    std::optional<sales::HistoryCursor> cursor;
    int pages = 0;
    // With two rows a page the walk gives (6, 4), (3, 2), (7, 1), (5). The first page break falls
    // inside the group of equal times, so a cursor that held the time alone would skip or repeat
    // orders there.
    do {
        const sales::OrderHistoryPage page = test::await(service.listOrderHistory(cursor, 2));
        for (const sales::OrderHistoryRow& row : page.rows)
            seen.append(row.id);
        cursor = page.next;
        // Stops a cursor that never runs out from looping forever; four pages are expected.
        ASSERT_LT(++pages, 10);
    } while (cursor);
    EXPECT_EQ(seen, (QList<qint64> { 6, 4, 3, 2, 7, 1, 5 }));
}

TEST_F(OrderHistoryTest, RowsNameTheCustomerOrRetail)
{
    const qint64 ayse = addCustomer(QStringLiteral("Ayşe"));
    const qint64 gone = addCustomer(QStringLiteral("Eski"));
    insertOrder(QStringLiteral("2026-03-05T10:00:00.000"), ayse);
    insertOrder(QStringLiteral("2026-03-05T11:00:00.000"), gone);
    insertOrder(QStringLiteral("2026-03-05T12:00:00.000"));
    // Removing the account after its order was stored leaves an order whose customer no longer
    // exists. Its row must still be listed, under the retail name.
    exec(QStringLiteral("DELETE FROM cari_accounts WHERE id = ?"), { gone });
    const sales::OrderHistoryPage page = test::await(service.listOrderHistory());
    ASSERT_EQ(page.rows.size(), 3);
    EXPECT_FALSE(page.next);
    QStringList names;
    for (const sales::OrderHistoryRow& row : page.rows) {
        names.append(row.customerName);
        EXPECT_EQ(row.toMap().value("sale_id"), row.toMap().value("id"));
    }
    // Newest first, row 0 is the 12:00 order without a customer and row 2 is the 10:00 order of
    // Ayşe.
    EXPECT_EQ(page.rows[0].toMap().value("customer_id"), QVariant());
    EXPECT_EQ(page.rows[2].customerId, ayse);
    EXPECT_EQ(names, (QStringList { QStringLiteral("Perakende"), QStringLiteral("Perakende"), QStringLiteral("Ayşe") }));
}

TEST_F(OrderHistoryTest, RefundLinesLeaveOutDeletedProductsAndSortByName)
{
    const qint64 water = addProduct(QStringLiteral("Su"), 10);
    const qint64 tea = addProduct(QStringLiteral("Çay"), 10);
    const qint64 gone = addProduct(QStringLiteral("Eski"), 10);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 30, { item(water, 1, 10), item(tea, 1, 10), item(gone, 1, 10) }));
    // Deleted after the sale, so the order was committed with three items and two remain for the
    // refund.
    exec(QStringLiteral("DELETE FROM products WHERE id = ?"), { gone });
    const QList<QVariantMap> lines = test::await(service.listOrderItemsForRefund(orderId));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value("product_name").toString(), QStringLiteral("Su"));
    EXPECT_EQ(lines[1].value("product_name").toString(), QStringLiteral("Çay")); // byte order, as SQLite sorts
    EXPECT_TRUE(lines[0].contains("item_id"));
    EXPECT_TRUE(lines[0].contains("is_stock_tracked"));
}

// Text that isn't an ISO time comes back unchanged, while a null and an empty string both show a
// dash. Seconds and fractions are cut, not rounded: 14:07:33 gives 14:07.
TEST(OrderHistoryTime, FormatsIsoTimesAndKeepsAnythingElse)
{
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        { QStringLiteral("2025-03-05T14:07:33.123456"), QStringLiteral("05.03.2025 14:07") },
        { QStringLiteral("2025-03-05T14:07:00.000"), QStringLiteral("05.03.2025 14:07") },
        { QStringLiteral("2025-12-31T09:05:00"), QStringLiteral("31.12.2025 09:05") },
        { QStringLiteral("05/03/2025 14:07"), QStringLiteral("05/03/2025 14:07") },
        { QStringLiteral("dün"), QStringLiteral("dün") },
        { QString(), QStringLiteral("—") },
        { QStringLiteral(""), QStringLiteral("—") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sales::formatHistoryTime(c.stored), c.shown) << c.stored.toStdString();
}

} // namespace
} // namespace tarvo::test
