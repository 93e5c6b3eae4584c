/*
 * Sells through the sale record fixture, refunds units of single order lines and reads the
 * resulting rows back: order lines and totals, stock and its journal, cash expenses, shifts and
 * customer accounts. The tests follow one path: products and, where needed, a shift or customer
 * are set up first, commit stores the sale, itemIds finds its lines, and refund runs the service
 * to completion. Two tests cover refusals and a failure halfway, where nothing may be left behind.
 * A second fixture repeats the refund through the cashier's action, which adds the check of the
 * right and the user log.
 */
#include "refund_session_fixture.h"

#include "core/money_text.h"
#include "sales/refund_credit.h"

#include <cmath>

namespace tarvo::test {
namespace {

using sales::SaleRequest;

class RefundOrderItemTest : public SaleRecordFixture {
protected:
    // Blocks until the service's task has finished, so the rows can be read right after it. An
    // empty result means the refund was refused or failed; without a userId the refund names no
    // cashier.
    std::optional<sales::RefundRecord> refund(
        qint64 orderId, qint64 itemId, double quantity, std::optional<qint64> userId = std::nullopt)
    {
        return test::await(service.refundOrderItem(orderId, itemId, quantity, userId));
    }
    // Ordered by id, so in these tests index 0 is the first line of the sale as it was passed in
    // and index 1 the second. A line refunded down to zero has no row any more and drops out,
    // which shifts the indexes after it.
    QList<qint64> itemIds(qint64 orderId)
    {
        QList<qint64> ids;
        for (const QVariantMap& row : rows(QStringLiteral("SELECT id FROM order_items WHERE order_id = ? ORDER BY id"), { orderId }))
            ids.append(row.value("id").toLongLong());
        return ids;
    }
    QVariantMap order(qint64 id) { return rows(QStringLiteral("SELECT * FROM orders WHERE id = ?"), { id }).value(0); }
    // Holds the expense rows of the whole database, not of one order, oldest first; tests with
    // several orders have to allow for that.
    QList<QVariantMap> expenses()
    {
        return rows(QStringLiteral("SELECT title, category, payment_method, amount FROM accounting_transactions "
                                   "WHERE type = 'GIDER' ORDER BY id"));
    }
};

TEST_F(RefundOrderItemTest, PartialCashRefundReturnsStockBooksTheBoxAndTheShift)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 20);
    const qint64 cake = addProduct(QStringLiteral("Kek"), 20);
    const qint64 shiftId = openShift(1, 50);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 70, { item(tea, 5, 10), item(cake, 1, 20) }));
    ASSERT_GT(orderId, 0);
    // Taken after the sale, so that only what the refund adds is measured: one change for the
    // whole refund, not one per table.
    const int changesBefore = changes;

    const auto record = refund(orderId, itemIds(orderId)[0], 2);
    ASSERT_TRUE(record);
    EXPECT_DOUBLE_EQ(record->amount, 20);
    EXPECT_EQ(record->productName, QStringLiteral("Çay"));
    EXPECT_FALSE(record->orderFullyRefunded);
    EXPECT_EQ(changes, changesBefore + 1);

    EXPECT_EQ(scalar(QStringLiteral("SELECT quantity FROM order_items WHERE id = ?"), { itemIds(orderId)[0] }).toLongLong(), 3);
    EXPECT_EQ(stockOf(tea), 17);
    const QVariantMap move = rows(QStringLiteral("SELECT * FROM stock_movements ORDER BY id DESC LIMIT 1")).value(0);
    EXPECT_EQ(move.value("movement_type").toString(), QStringLiteral("IADE"));
    EXPECT_EQ(move.value("change_amount").toLongLong(), 2);
    EXPECT_EQ(move.value("note").toString(), QStringLiteral("Fiş #%1 — Çay x2 iade").arg(orderId));

    const QList<QVariantMap> out = expenses();
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].value("title").toString(), QStringLiteral("Ürün İadesi — Fiş #%1 (Çay x2)").arg(orderId));
    EXPECT_EQ(out[0].value("category").toString(), QStringLiteral("İade"));
    EXPECT_EQ(out[0].value("payment_method").toString(), QStringLiteral("KASA"));
    EXPECT_DOUBLE_EQ(out[0].value("amount").toDouble(), 20);

    const QVariantMap o = order(orderId);
    EXPECT_DOUBLE_EQ(o.value("total_amount").toDouble(), 50);
    EXPECT_EQ(o.value("is_refunded").toInt(), 0);
    const QVariantMap s = shift(shiftId);
    EXPECT_DOUBLE_EQ(s.value("return_amount").toDouble(), 20);
    // Opening cash 50, plus the 70 taken, minus the 20 handed back: 100 should be in the drawer.
    EXPECT_DOUBLE_EQ(s.value("expected_cash").toDouble(), 50 + 70 - 20);
}

TEST_F(RefundOrderItemTest, LastUnitsMarkTheOrderRefundedAndNothingMoreCanGo)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 20);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 10, { item(tea, 1, 10) }));
    const qint64 itemId = itemIds(orderId)[0];
    const auto record = refund(orderId, itemId, 1);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->orderFullyRefunded);
    EXPECT_TRUE(itemIds(orderId).isEmpty());
    EXPECT_DOUBLE_EQ(order(orderId).value("total_amount").toDouble(), 0);
    EXPECT_EQ(order(orderId).value("is_refunded").toInt(), 1);
    EXPECT_EQ(stockOf(tea), 20);
}

TEST_F(RefundOrderItemTest, BasketDiscountIsSharedAndTheLastLineTakesTheRest)
{
    const qint64 a = addProduct(QStringLiteral("Ayran"), 20);
    const qint64 b = addProduct(QStringLiteral("Börek"), 20);
    // Lines of 50 and 50 sold at 10 % off: 90 paid.
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 90, { item(a, 1, 50), item(b, 1, 50) }));
    const QList<qint64> ids = itemIds(orderId);
    // The line is half of the undiscounted 100, so it gets half of the 90 paid: 45, not its list
    // price of 50.
    const auto first = refund(orderId, ids[0], 1);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->amount, 45);
    EXPECT_DOUBLE_EQ(order(orderId).value("total_amount").toDouble(), 45);
    const auto second = refund(orderId, ids[1], 1);
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(second->amount, 45);
    EXPECT_EQ(order(orderId).value("is_refunded").toInt(), 1);
    double paidBack = 0;
    for (const QVariantMap& row : expenses())
        paidBack += row.value("amount").toDouble();
    EXPECT_DOUBLE_EQ(paidBack, 90);
}

TEST_F(RefundOrderItemTest, AThirdIsPaidInCentsAndTheRestNeverExceedsTheTotal)
{
    const qint64 a = addProduct(QStringLiteral("Su"), 20);
    // Three units listed at 5 make 15, but only 10 was paid, so one unit is worth 3.333..., an
    // amount that cannot be paid out exactly.
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 10, { item(a, 3, 5) }));
    const qint64 itemId = itemIds(orderId)[0];
    double paidBack = 0;
    for (int unit = 0; unit < 3; ++unit) {
        const double amount = refund(orderId, itemId, 1)->amount;
        // The margin lets 3.33 and 3.34 through and stops 3.32 and 3.35, so a single refund may
        // carry the odd cent.
        EXPECT_NEAR(amount, 10.0 / 3, 0.011);
        EXPECT_DOUBLE_EQ(amount * 100, std::round(amount * 100));
        paidBack += amount;
    }
    EXPECT_NEAR(paidBack, 10, 1e-9);
    EXPECT_EQ(order(orderId).value("is_refunded").toInt(), 1);
}

// Each refund of a discounted order is a kuruş amount, and refunding every line gives back exactly
// what was paid, in any order.
TEST_F(RefundOrderItemTest, RefundsAfterABasketDiscountAreKurusAndAddUpToThePaidTotal)
{
    const qint64 a = addProduct(QStringLiteral("Defter"), 20);
    const qint64 b = addProduct(QStringLiteral("Silgi"), 20);
    const qint64 c = addProduct(QStringLiteral("Kalem"), 20);
    // 9.99 + 4.35 + 2.15 = 16.49 at 15 % off: 2.47 off, 14.02 paid.
    for (const QList<int>& sequence : { QList<int> { 1, 0, 2 }, QList<int> { 0, 1, 2 }, QList<int> { 2, 1, 0 } }) {
        // The first index differs in all three sequences, so it is enough to tell in a failure
        // message which order of refunds was running.
        SCOPED_TRACE(QString::number(sequence[0]).toStdString());
        const qint64 orderId
            = commit(sale(QStringLiteral("Nakit"), 14.02, { item(a, 1, 9.99), item(b, 1, 4.35), item(c, 1, 2.15) }));
        const QList<qint64> ids = itemIds(orderId);
        double paidBack = 0;
        for (const int index : sequence) {
            const auto refunded = refund(orderId, ids[index], 1);
            ASSERT_TRUE(refunded);
            // EXPECT_EQ compares the doubles exactly, so the raw share of the first line, 9.99 x
            // 14.02 / 16.49 = 8.4936..., would fail here, and so would a value a tiny fraction off
            // the kuruş.
            EXPECT_EQ(refunded->amount, core::roundToKurus(refunded->amount));
            const double left = order(orderId).value("total_amount").toDouble();
            EXPECT_EQ(left, core::roundToKurus(left));
            paidBack += refunded->amount;
        }
        EXPECT_EQ(core::roundToKurus(paidBack), 14.02);
        EXPECT_EQ(order(orderId).value("is_refunded").toInt(), 1);
    }
    // Covers all three orders together, because the expense rows are not filtered by order: 3 x
    // 14.02 = 42.06.
    double booked = 0;
    for (const QVariantMap& row : expenses()) {
        EXPECT_EQ(row.value("amount").toDouble(), core::roundToKurus(row.value("amount").toDouble()));
        booked += row.value("amount").toDouble();
    }
    EXPECT_EQ(core::roundToKurus(booked), 3 * 14.02);
}

TEST_F(RefundOrderItemTest, TheChosenRowOfAProductIsRefundedAtItsOwnPrice)
{
    const qint64 coffee = addProduct(QStringLiteral("Kahve"), 20);
    const qint64 milk = addProduct(QStringLiteral("Süt"), 20);
    // Same product as the other line, but at 15 instead of 10 and with a modifier that takes 2
    // units of milk from stock. A refund that looked lines up by product instead of by row could
    // pick the wrong price and leave the milk out.
    sales::SaleItem withMilk = item(coffee, 1, 15);
    withMilk.modifiersJson = QStringLiteral(R"([{"ingredient_product_id":%1,"deduct_quantity":2}])").arg(milk);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 35, { item(coffee, 2, 10), withMilk }));
    ASSERT_EQ(stockOf(milk), 18);
    const QList<qint64> ids = itemIds(orderId);

    const auto record = refund(orderId, ids[1], 1);
    ASSERT_TRUE(record);
    EXPECT_DOUBLE_EQ(record->amount, 15);
    EXPECT_EQ(itemIds(orderId), QList<qint64> { ids[0] });
    EXPECT_EQ(scalar(QStringLiteral("SELECT quantity FROM order_items WHERE id = ?"), { ids[0] }).toLongLong(), 2);
    EXPECT_EQ(stockOf(coffee), 18);
    EXPECT_EQ(stockOf(milk), 20);
    // The ingredient's return is the last journal row. Its note names the coffee that came back,
    // not the milk, and is told apart by its ending.
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM stock_movements ORDER BY id DESC LIMIT 1")).toString(),
        QStringLiteral("Fiş #%1 — Kahve x1 iade (modifier)").arg(orderId));
}

TEST_F(RefundOrderItemTest, VariantAndBranchStockGoBackWhereTheSaleTookThem)
{
    useBranchStock(2);
    const qint64 shirt = addProduct(QStringLiteral("Tişört"), 0, false);
    // The product's own stock follows the sum of its variants: 3 + 4 = 7, and 5 once two of size M
    // are sold.
    const qint64 medium = addVariant(shirt, 3, QStringLiteral("M"));
    addVariant(shirt, 4, QStringLiteral("L"));
    const qint64 cola = addProduct(QStringLiteral("Kola"), 50);
    // The branch holds 10 of its own beside the general stock of 50. The sale takes its 3 from the
    // branch, and the refund has to return them there and leave the 50 alone.
    addBranchStock(cola, 2, 10);
    sales::SaleItem shirtLine = item(shirt, 2, 100);
    shirtLine.variantId = medium;
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 230, { shirtLine, item(cola, 3, 10) }));
    ASSERT_GT(orderId, 0);
    ASSERT_EQ(stockOf(shirt), 5);
    ASSERT_EQ(branchStockOf(cola, 2), 7);
    const QList<qint64> ids = itemIds(orderId);

    ASSERT_TRUE(refund(orderId, ids[0], 1));
    EXPECT_EQ(scalar(QStringLiteral("SELECT stock FROM product_variants WHERE id = ?"), { medium }).toLongLong(), 2);
    EXPECT_EQ(stockOf(shirt), 6);
    ASSERT_TRUE(refund(orderId, ids[1], 3));
    EXPECT_EQ(branchStockOf(cola, 2), 10);
    EXPECT_EQ(stockOf(cola), 50);
    EXPECT_EQ(scalar(QStringLiteral("SELECT branch_id FROM stock_movements ORDER BY id DESC LIMIT 1")).toLongLong(), 2);
}

TEST_F(RefundOrderItemTest, MoneyGoesBackTheWayItCame)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 100);
    const qint64 customer = addCustomer(QStringLiteral("Ayşe"));
    const qint64 shiftId = openShift(1, 0);

    const qint64 cardOrder = commit(sale(QStringLiteral("Kredi Kartı"), 30, { item(tea, 3, 10) }));
    ASSERT_TRUE(refund(cardOrder, itemIds(cardOrder)[0], 1));
    // Card money goes out through the bank, so the row says BANKA and the open shift's returns
    // stay at 0: no cash left the drawer.
    EXPECT_EQ(expenses().value(0).value("payment_method").toString(), QStringLiteral("BANKA"));
    EXPECT_DOUBLE_EQ(shift(shiftId).value("return_amount").toDouble(), 0);

    // 10 of the 30 is paid in cash and the rest goes on the account, hence the balance of 20.
    SaleRequest onAccount = sale(QStringLiteral("Veresiye"), 30, { item(tea, 3, 10) });
    onAccount.customerId = customer;
    onAccount.cashAmount = 10;
    const qint64 accountOrder = commit(onAccount);
    ASSERT_DOUBLE_EQ(balanceOf(customer), 20);
    const double returnsBefore = shift(shiftId).value("return_amount").toDouble();
    ASSERT_TRUE(refund(accountOrder, itemIds(accountOrder)[0], 3));
    // All 30 is credited to the account, the 10 paid in cash included, so the balance passes zero:
    // 20 - 30 = -10, in the customer's favour. No cash is paid out, and the one expense row is
    // still that of the card refund.
    EXPECT_DOUBLE_EQ(balanceOf(customer), -10);
    EXPECT_EQ(expenses().size(), 1);
    EXPECT_DOUBLE_EQ(shift(shiftId).value("return_amount").toDouble(), returnsBefore);
    const QVariantMap credit
        = rows(QStringLiteral("SELECT * FROM cari_transactions WHERE type = 'payment'")).value(0);
    EXPECT_EQ(credit.value("description").toString(), QStringLiteral("Fiş #%1 — Çay x3 iade").arg(accountOrder));
    // The row is stored as a 'payment', so the type alone does not say that it comes from a
    // refund; isRefundCredit has to recognise it from the stored row.
    EXPECT_TRUE(sales::isRefundCredit(credit));
}

TEST_F(RefundOrderItemTest, CashRefundsGoToTheRefundersOwnShift)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 100);
    const qint64 mine = openShift(1, 0);
    const qint64 newest = openShift(2, 0);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 30, { item(tea, 3, 10) }));
    ASSERT_TRUE(refund(orderId, itemIds(orderId)[0], 1, 1));
    EXPECT_DOUBLE_EQ(shift(mine).value("return_amount").toDouble(), 10);
    EXPECT_DOUBLE_EQ(shift(newest).value("return_amount").toDouble(), 0);
    // User 9 has no shift open, so the refund falls back to the most recently opened one.
    ASSERT_TRUE(refund(orderId, itemIds(orderId)[0], 1, 9));
    EXPECT_DOUBLE_EQ(shift(newest).value("return_amount").toDouble(), 10);
}

TEST_F(RefundOrderItemTest, RefusedRefundsWriteNothing)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 100);
    const qint64 gift = addProduct(QStringLiteral("Kek"), 100);
    sales::SaleItem giftLine = item(gift, 1, 0);
    giftLine.isPromotional = true;
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 30, { item(tea, 3, 10), giftLine }));
    const qint64 other = commit(sale(QStringLiteral("Nakit"), 10, { item(tea, 1, 10) }));
    const qint64 refunded = commit(sale(QStringLiteral("Nakit"), 10, { item(tea, 1, 10) }));
    // Marked by hand, so the order keeps its line and the case below can name a row that still
    // exists.
    exec(QStringLiteral("UPDATE orders SET is_refunded = 1, total_amount = 0 WHERE id = ?"), { refunded });
    const QList<qint64> ids = itemIds(orderId);
    struct Case {
        const char* name;
        qint64 order;
        qint64 item;
        double quantity;
    };
    // The quantity is rounded to whole units, which turns 0.4 into 0 and has it refused like a
    // plain zero. 999 is an id that no sale in this test has reached.
    const QList<Case> cases = {
        { "gift at price 0", orderId, ids[1], 1 },
        { "more than sold", orderId, ids[0], 4 },
        { "zero", orderId, ids[0], 0 },
        { "rounds to zero", orderId, ids[0], 0.4 },
        { "row of another order", orderId, itemIds(other)[0], 1 },
        { "refunded order", refunded, itemIds(refunded)[0], 1 },
        { "missing order", 999, ids[0], 1 },
    };
    const qint64 journalBefore = count(QStringLiteral("stock_movements"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(refund(c.order, c.item, c.quantity));
    }
    EXPECT_EQ(count(QStringLiteral("stock_movements")), journalBefore);
    EXPECT_TRUE(expenses().isEmpty());
    EXPECT_DOUBLE_EQ(order(orderId).value("total_amount").toDouble(), 30);
    EXPECT_EQ(scalar(QStringLiteral("SELECT quantity FROM order_items WHERE id = ?"), { ids[0] }).toLongLong(), 3);
}

TEST_F(RefundOrderItemTest, AFailureInsideRollsTheWholeRefundBack)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 100);
    const qint64 shiftId = openShift();
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 30, { item(tea, 3, 10) }));
    const qint64 customer = addCustomer();
    SaleRequest onAccount = sale(QStringLiteral("Veresiye"), 10, { item(tea, 1, 10) });
    onAccount.customerId = customer;
    const qint64 accountOrder = commit(onAccount);
    // Cash refunds raise return_amount on the shift, so this trigger makes that update fail in the
    // middle of the refund with the message 'kasa kilitli'. It is created after both sales and
    // therefore meets only the refunds.
    exec(QStringLiteral("CREATE TRIGGER no_refund BEFORE UPDATE ON shifts BEGIN SELECT RAISE(ABORT, 'kasa kilitli'); END"));
    const int changesBefore = changes;
    {
        LogCapture log;
        EXPECT_FALSE(refund(orderId, itemIds(orderId)[0], 2));
        EXPECT_EQ(log.count(QStringLiteral("Ürün iadesi işlenirken hata oluştu: kasa kilitli")), 1);
    }
    // The account is gone: the refund cannot be booked, so it is not made.
    exec(QStringLiteral("DELETE FROM cari_accounts WHERE id = ?"), { customer });
    EXPECT_FALSE(refund(accountOrder, itemIds(accountOrder)[0], 1));
    EXPECT_EQ(changes, changesBefore);
    // 100 - 3 - 1 from the two sales; the 2 units of the failed refund are not added back.
    EXPECT_EQ(stockOf(tea), 96);
    EXPECT_EQ(scalar(QStringLiteral("SELECT quantity FROM order_items WHERE order_id = ?"), { orderId }).toLongLong(), 3);
    EXPECT_DOUBLE_EQ(order(orderId).value("total_amount").toDouble(), 30);
    EXPECT_EQ(itemIds(accountOrder).size(), 1);
    EXPECT_TRUE(expenses().isEmpty());
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 2);
    EXPECT_DOUBLE_EQ(shift(shiftId).value("return_amount").toDouble(), 0);
}

// The cashier's action: the right is checked against the signed-in session, and the user log row
// carries the session's id.
class RefundActionTest : public RefundSessionFixture { };

TEST_F(RefundActionTest, OnlyHoldersOfTheRefundRightRefundAndEachRefundIsLogged)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 100);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 50, { item(tea, 5, 10) }));
    const qint64 itemId = rows(QStringLiteral("SELECT id FROM order_items")).value(0).value("id").toLongLong();

    // The refused attempt is made first, so the empty log and the untouched quantity of 5 show
    // that a user without the right leaves no trace in either table.
    signInWith(kMayNotRefund);
    auto refused = test::await(action.refund(orderId, itemId, 2, QStringLiteral("Çay")));
    EXPECT_EQ(refused.outcome, sales::RefundOutcome::NotAllowed);
    EXPECT_EQ(count(QStringLiteral("user_logs")), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT quantity FROM order_items")).toLongLong(), 5);

    const qint64 manager = signInWith(kMayRefund);
    auto done = test::await(action.refund(orderId, itemId, 2, QStringLiteral("Çay")));
    EXPECT_EQ(done.outcome, sales::RefundOutcome::Done);
    const QVariantMap logRow = rows(QStringLiteral("SELECT * FROM user_logs")).value(0);
    EXPECT_EQ(logRow.value("action").toString(), QStringLiteral("Satis_Iptal"));
    EXPECT_EQ(logRow.value("description").toString(),
        QStringLiteral("Satış iadesi: Çay x 2 (Fiş #%1) | Tutar: 20.00 ₺").arg(orderId));
    EXPECT_EQ(logRow.value("user_id").toLongLong(), manager);

    // 9 is more than the 3 units left, so the refund is refused although this user holds the
    // right: hence Failed rather than NotAllowed, and the log keeps only the completed refund.
    auto failed = test::await(action.refund(orderId, itemId, 9, QStringLiteral("Çay")));
    EXPECT_EQ(failed.outcome, sales::RefundOutcome::Failed);
    EXPECT_EQ(count(QStringLiteral("user_logs")), 1);
}

} // namespace
} // namespace tarvo::test
