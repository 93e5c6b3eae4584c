/*
 * Checks how a receipt's lines, total, date and payment type are put together for a sale and for a
 * purchase invoice. Sales are written as raw rows, so a test can store a total that differs from
 * its lines, while invoices go through the real service. Both tests then remove the record behind
 * the receipt and load it again, to show that the lines remain and the total falls back to their
 * sum.
 */
#include "accounts_fixture.h"

#include "accounts/receipt_detail.h"
#include "sales/sale_record_service.h"
#include "support/await.h"

using namespace tarvo;
using accounts::ReceiptDetail;

namespace {

class ReceiptDetailTest : public test::AccountsTest {
protected:
    // The flag chooses where the number is looked up: true for purchase invoices, false for sales.
    // The same number can exist in both.
    ReceiptDetail load(qint64 number, bool purchase)
    {
        return test::await(accounts::loadReceiptDetail({ number, purchase }, { db.get(), &sales, &invoices }));
    }
    // The creation time is fixed, so the date text can be compared exactly. The total is stored as
    // given and not checked against any items.
    qint64 insertOrder(double total, const QString& payment)
    {
        return onDb([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO orders (total_amount, payment_type, created_at) VALUES (?, ?, "
                                             "'2025-03-14T09:05:00.000000')"),
                { total, payment });
        });
    }
    void insertItem(qint64 order, qint64 product, double quantity, double price)
    {
        onDb([=](data::Sql& sql) {
            sql.execute(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, ?, ?)"),
                { order, product, quantity, price });
        });
    }

    // The callback returns a future that is already finished, so the service has nothing to wait
    // for here.
    sales::SaleRecordService sales { *db, *clock, notifier, [] { return QtFuture::makeReadyFuture<qint64>(0); } };
};

} // namespace

TEST_F(ReceiptDetailTest, SaleLinesAreQuantityTimesPriceAndTheTotalIsTheStoredOne)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 10);
    const qint64 cake = addProduct(QStringLiteral("Kek"), 10);
    const qint64 gone = addProduct(QStringLiteral("Silinen"), 10);
    const qint64 order = insertOrder(38, QStringLiteral("Nakit")); // 2 lira discount on 40
    insertItem(order, tea, 2, 10);
    insertItem(order, cake, 2.5, 8);
    insertItem(order, gone, 1, 99);
    // Three items were stored, but the one whose product is gone must drop out, which leaves two
    // lines. Its price of 99 must not reach any total either.
    exec(QStringLiteral("DELETE FROM products WHERE id = %1").arg(gone));

    ReceiptDetail detail = load(order, false);
    ASSERT_EQ(detail.lines.size(), 2);
    // Kek was inserted after Çay yet comes first, so lines are not in order of insertion.
    EXPECT_EQ(detail.lines[0].productName, QStringLiteral("Kek"));
    EXPECT_DOUBLE_EQ(detail.lines[0].lineTotal, 20);
    // A fractional quantity is shown with two decimals, a whole one with none.
    EXPECT_EQ(accounts::receiptQuantityText(detail.lines[0].quantity), QStringLiteral("2.50"));
    EXPECT_EQ(accounts::receiptQuantityText(detail.lines[1].quantity), QStringLiteral("2"));
    EXPECT_EQ(detail.total, 38);
    EXPECT_EQ(detail.paymentType, QStringLiteral("Nakit"));
    EXPECT_EQ(detail.date, QStringLiteral("14.03.2025 09:05"));

    // Without its order row the lines stay and the total is their sum, with no time or payment.
    exec(QStringLiteral("DELETE FROM orders WHERE id = %1").arg(order));
    detail = load(order, false);
    EXPECT_EQ(detail.lines.size(), 2);
    // The sum is 2 x 10 + 2.5 x 8 = 40, no longer the discounted 38, since that was stored on the
    // deleted order.
    EXPECT_EQ(detail.total, 40);
    EXPECT_EQ(detail.paymentType, std::nullopt);
    EXPECT_TRUE(detail.date.isEmpty());
}

TEST_F(ReceiptDetailTest, PurchaseInvoicesShowStoredTotalsAndSurviveTheirSupplier)
{
    const qint64 supplier = test::await(suppliers.addSupplier(QStringLiteral("Toptan Un")));
    const qint64 flour = addProduct(QStringLiteral("Un"), 0);
    const qint64 sugar = addProduct(QStringLiteral("Şeker"), 0);
    const qint64 invoice = test::await(invoices.createPurchaseInvoice(supplier, QDate(2025, 3, 1), QStringLiteral("A-1"), QString(),
        QStringLiteral("CARI"),
        { { { "product_id", flour }, { "quantity", 2 }, { "buy_price", 100 }, { "discount_rate", 10 }, { "tax_rate", 20 } },
            { { "product_id", sugar }, { "quantity", 1 }, { "buy_price", 50 }, { "discount_rate", 0 }, { "tax_rate", 0 } } }));
    ASSERT_GT(invoice, 0);

    ReceiptDetail detail = load(invoice, true);
    ASSERT_EQ(detail.lines.size(), 2);
    EXPECT_EQ(detail.lines[0].productName, QStringLiteral("Un"));
    EXPECT_NEAR(detail.lines[0].lineTotal, 216, 1e-9); // 200 - 10 % + 20 % VAT, as stored
    // The first line is 200 less 10 %, so 180, plus 20 % of that, so 216. The second adds 50.
    EXPECT_NEAR(*detail.total, 266, 1e-9);
    EXPECT_EQ(detail.paymentType, QStringLiteral("CARI"));
    // This is the time the invoice was created on the test clock, not its invoice date of 1 March.
    EXPECT_EQ(detail.date, QStringLiteral("09.03.2025 14:30"));

    // 999 matches no sum of the lines, so seeing it proves that the stored total is used while the
    // invoice can be found.
    exec(QStringLiteral("UPDATE purchase_invoices SET total_amount = 999 WHERE id = %1").arg(invoice));
    EXPECT_NEAR(*load(invoice, true).total, 999, 1e-9);
    test::await(suppliers.deleteSupplier(supplier));
    detail = load(invoice, true);
    EXPECT_EQ(detail.lines.size(), 2);
    // With the supplier deleted the total is 216 + 50 again instead of the stored 999, and date
    // and payment type are empty, just as for a sale without its order.
    EXPECT_NEAR(*detail.total, 266, 1e-9);
    EXPECT_TRUE(detail.date.isEmpty());
    EXPECT_EQ(detail.paymentType, std::nullopt);

    // An unknown number gives an empty receipt, not a failure.
    EXPECT_TRUE(load(invoice + 50, true).lines.isEmpty());
}
