#include "table_checkout_fixture.h"

#include "restaurant/order_review_actions.h"

namespace tarvo::test {
namespace {

class TableCheckoutFollow : public TableCheckoutFixture {
protected:
    qint64 linesOnPage() const
    {
        qint64 units = 0;
        for (const restaurant::TableOrderLine& l : controller->lines())
            units += l.quantity;
        return units;
    }
    restaurant::TableOrderReviewActions reviews { restaurant::TableOrderReviewActions::Services {
        .orders = &orders, .publish = {}, .clock = clock, .writeLog = {} } };
};

// The table's two orders are open (80.00); a waiter sends another and a guest's QR order waits.
TEST_F(TableCheckoutFollow, OrdersReachingTheTableJoinTheOpenCheckoutAndArePaidWithIt)
{
    openTable();
    const qint64 customer = addCustomer();
    controller->setCustomerId(customer);
    controller->setReceivedText(QStringLiteral("200"));
    ASSERT_DOUBLE_EQ(controller->total(), 80);

    const qint64 waiterOrder = approvedOrder({ line(kofte, 1, 25, QStringLiteral("Köfte")) });
    const qint64 guestOrder = submitted({ line(ayran, 2, 30, QStringLiteral("Ayran")) }, QStringLiteral("b1"));
    await(controller->refreshFromTable());
    // The guest's order waits for its approval; it is nothing to take payment for yet.
    EXPECT_DOUBLE_EQ(controller->total(), 105);
    EXPECT_EQ(controller->orderIds(), (QList<qint64> { firstOrder, secondOrder, waiterOrder }));

    // Approved while the checkout is open, it joins the table's open orders.
    const QVariantMap guest = order(guestOrder);
    const QList<restaurant::TableOrderLine> guestLines = *await(orders.listTableOrderLines({ guestOrder }));
    const restaurant::ReviewOutcome approved = await(reviews.approveFromReview(cashierId, guest, guestLines, QString()));
    ASSERT_EQ(approved.kind, restaurant::ReviewOutcome::Kind::decided);
    await(controller->refreshFromTable());
    EXPECT_DOUBLE_EQ(controller->total(), 165);
    EXPECT_EQ(linesOnPage(), 6);
    EXPECT_EQ(controller->orderIds(), (QList<qint64> { firstOrder, secondOrder, waiterOrder, guestOrder }));
    // What the cashier had chosen and typed stays.
    EXPECT_EQ(controller->customerId(), customer);
    EXPECT_EQ(controller->receivedText(), QStringLiteral("200"));
    EXPECT_DOUBLE_EQ(controller->change(), 35);

    await(controller->payCash());
    const QList<QVariantMap> sales = saleRows();
    ASSERT_EQ(sales.size(), 1);
    EXPECT_DOUBLE_EQ(sales[0].value("total_amount").toDouble(), 165);
    for (const qint64 id : { firstOrder, secondOrder, waiterOrder, guestOrder })
        EXPECT_EQ(statusOf(id), QStringLiteral("completed")) << id;
    EXPECT_TRUE(ui.lastMessage().endsWith(QStringLiteral(" Para üstü: 35.00 ₺"))) << ui.lastMessage().toStdString();
    EXPECT_EQ(ui.closedWith, true);
}

TEST_F(TableCheckoutFollow, NothingChangesUnderAPaymentUnderWay)
{
    openTable();
    qint64 waiterOrder = 0;
    std::optional<double> totalAsked;
    qint64 unitsDuringPayment = 0;
    // The split payment dialog is open when the waiter's order arrives; the cashier then closes it.
    ui.tenderHandler = [&](double total, sales::ChargeCard) -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
        totalAsked = total;
        waiterOrder = approvedOrder({ line(kofte, 1, 25, QStringLiteral("Köfte")) });
        auto refreshing = controller->refreshFromTable();
        co_await refreshing;
        unitsDuringPayment = linesOnPage();
        co_return std::nullopt;
    };
    await(controller->paySplit());
    EXPECT_EQ(totalAsked, 80);
    EXPECT_EQ(unitsDuringPayment, 3);
    // Once the payment is over the order is read in.
    ASSERT_TRUE(waitFor([&] { return controller->orderIds().contains(waiterOrder); }));
    EXPECT_DOUBLE_EQ(controller->total(), 105);
    EXPECT_TRUE(saleRows().isEmpty());
}

TEST_F(TableCheckoutFollow, ATablePaidElsewhereLeavesNothingToPayAndClosesNothing)
{
    openTable();
    exec(QStringLiteral("UPDATE table_orders SET status = 'completed'"));
    await(controller->refreshFromTable());
    EXPECT_TRUE(controller->lines().isEmpty());
    EXPECT_TRUE(controller->overview().orders.isEmpty());
    EXPECT_FALSE(controller->paymentsEnabled());
    await(controller->payCash());
    EXPECT_TRUE(saleRows().isEmpty());
    EXPECT_FALSE(ui.closedWith);
    EXPECT_TRUE(ui.messages.isEmpty());
}

} // namespace
} // namespace tarvo::test
