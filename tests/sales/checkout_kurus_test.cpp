/*
 * Checks that amounts which do not fall on a whole kuruş are rounded once and then stay the same
 * in the cart total, the terminal request, the order, the journal and the shift. Weighed goods and
 * a basket discount produce the fractions, and sales run through the controller by cash and by
 * card. Most comparisons of money use exact equality on purpose, since a tolerance would hide an
 * unrounded value. The last test turns to a terminal that approves a different amount from the one
 * it was sent.
 */
#include "checkout_fixture.h"

#include "core/money_text.h"
#include "register/shift_record.h"
#include "register/z_report_run.h"
#include "sales/cart_totals.h"
#include "sales/checkout_tender.h"

#include <QRegularExpression>

namespace tarvo::test {
namespace {

// What is shown, asked, sent to the terminal and booked is one kuruş amount.
class CheckoutKurusTest : public CheckoutTest {
public:
    // The base SetUp comes first because it creates the schema and the category these products
    // belong to. Adding them here, before startCheckout, lets the state load them when it starts.
    void SetUp() override
    {
        CheckoutTest::SetUp();
        cheese = addProduct(QStringLiteral("Beyaz Peynir"), QStringLiteral("İçecek"), 89.90, 50, {},
            { { QStringLiteral("unit_type"), QStringLiteral("Kg") } });
        olives = addProduct(QStringLiteral("Zeytin"), QStringLiteral("İçecek"), 97.00, 50, {},
            { { QStringLiteral("unit_type"), QStringLiteral("Kg") } });
        pen = addProduct(QStringLiteral("Kalem"), QStringLiteral("İçecek"), 9.99, 500);
    }
    // The weight text has to be in the state before the product is added, and it is set again for
    // each weighing.
    void weigh(qint64 productId, const QString& weight)
    {
        state->setWeightText(weight);
        add(productId);
    }
    // A pen at 9.99 less 15 percent is 8.4915, which has to become 8.49.
    void discountedPen()
    {
        add(pen);
        state->mutateActiveCart([](sales::Cart& cart) { cart.basketDiscountPercent = 15; });
    }
    // The column name is placed in the SQL text because a name cannot be bound as a value. It
    // needs an open shift, and a missing row or column reads as 0.
    double shiftColumn(const char* column)
    {
        return rows(QStringLiteral("SELECT %1 FROM shifts WHERE id = %2").arg(QLatin1String(column)).arg(*shiftId))
            .value(0)
            .value(QLatin1String(column))
            .toDouble();
    }
    // Reads the AMT field of the newest request as text, so the digits themselves can be compared.
    // The field must have a bar on both sides; with no request or no such field the result is
    // empty.
    QString sentAmount() const
    {
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("\\|AMT=([^|]*)\\|")).match(QString::fromLatin1(fakeTerminal.requests().value(fakeTerminal.requests().size() - 1)));
        return match.hasMatch() ? match.captured(1) : QString();
    }

    qint64 cheese = 0;
    qint64 olives = 0;
    qint64 pen = 0;
};

TEST_F(CheckoutKurusTest, PayingTheShownTotalIsEnough)
{
    startCheckout();
    // 0.353 kg at 89.90 is 31.7347, shown as 31.73. Were the raw value kept, a customer paying
    // 31.73 would be 0.0047 short and the sale refused.
    weigh(cheese, QStringLiteral("0,353"));
    const double total = sales::cartTotal(state->activeCart(), state->cartCatalog());
    EXPECT_EQ(core::formatLiraPlain(total), QStringLiteral("31.73 ₺"));
    // The text above would look the same for 31.7347; this exact comparison proves that the value
    // itself is rounded.
    EXPECT_EQ(total, 31.73);

    state->setActivePaidText(QStringLiteral("31,73"));
    await(controller->payCash());
    const QList<QVariantMap> stored = orders();
    ASSERT_EQ(stored.size(), 1) << ui.messageTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored[0].value("total_amount").toDouble(), 31.73);
    EXPECT_EQ(stored[0].value("cash_amount").toDouble(), 31.73);
    EXPECT_EQ(journal().value(0).value("amount").toDouble(), 31.73);
    EXPECT_EQ(shiftColumn("cash_sales"), 31.73);
    ASSERT_EQ(checkoutUi.completed.size(), 1);
    EXPECT_EQ(prints.value(0).receipt.change, 0);

    // A kuruş short is short, and the change is counted in kuruş.
    weigh(cheese, QStringLiteral("0,353"));
    // The same weighing again, paid one kuruş short: the order count stays at 1 and the cart stays
    // open, so the change below is worked out on it as 50 - 31.73 = 18.27.
    state->setActivePaidText(QStringLiteral("31,72"));
    await(controller->payCash());
    EXPECT_EQ(orders().size(), 1);
    EXPECT_EQ(ui.lastMessage()->text, sales::kPaidBelowTotalText);
    state->setActivePaidText(QStringLiteral("50"));
    EXPECT_EQ(sales::cartChangeAmount(state->activeCart(), state->cartCatalog(), state->activePaidText()), 18.27);
}

// The card amount asked of the terminal is the one booked, whatever the reply echoes.
TEST_F(CheckoutKurusTest, CardAmountSentIsTheAmountBooked)
{
    struct Case {
        const char* name;
        std::function<void(CheckoutKurusTest&)> fill;
        QByteArray reply;
        double expected;
    };
    // The olives weigh 0.125 kg at 97.00, which is exactly 12.125, a tie that has to go up to
    // 12.13. The last reply names no amount, so the booked figure can only come from the request.
    const Case cases[] = {
        { "basket discount, echoed", [](CheckoutKurusTest& t) { t.discountedPen(); }, "TARVO|OK|AUTH=K1|AMT=8.49\n",
            8.49 },
        { "weighed tie, echoed", [](CheckoutKurusTest& t) { t.weigh(t.olives, QStringLiteral("0,125")); },
            "TARVO|OK|AUTH=K2|AMT=12.13\n", 12.13 },
        { "weighed tie, no amount in the reply", [](CheckoutKurusTest& t) { t.weigh(t.olives, QStringLiteral("0,125")); },
            "TARVO|OK|AUTH=K3\n", 12.13 },
    };
    terminalOn = true;
    startCheckout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Orders and the shift's card total are reset so that each case is checked alone, not on
        // top of the earlier ones.
        exec(QStringLiteral("DELETE FROM orders"));
        exec(QStringLiteral("UPDATE shifts SET card_sales = 0"));
        c.fill(*this);
        // The reply is queued before the payment starts, because the charge is answered while
        // payCard is being awaited.
        fakeTerminal.answerNext(reply(c.reply));
        await(controller->payCard());

        EXPECT_EQ(sentAmount(), QString::number(c.expected, 'f', 2));
        const QList<QVariantMap> stored = orders();
        ASSERT_EQ(stored.size(), 1) << ui.messageTexts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(stored[0].value("card_amount").toDouble(), c.expected);
        EXPECT_EQ(stored[0].value("total_amount").toDouble(), c.expected);
        EXPECT_EQ(shiftColumn("card_sales"), c.expected);
        EXPECT_TRUE(reviewRows().isEmpty());
        // The next case relies on this emptied cart. The 15 percent discount has to go with it
        // too, or the olives would not come to 12.13.
        EXPECT_TRUE(state->activeCart().lines.isEmpty());
    }
}

// Guards against fractions adding up over a shift: ten unrounded totals of 8.4915 would make
// 84.915, while the customers handed over 84.90.
TEST_F(CheckoutKurusTest, TenExactCashSalesCloseWithoutADifference)
{
    startCheckout();
    for (int sale = 0; sale < 10; ++sale) {
        discountedPen();
        EXPECT_EQ(sales::cartTotal(state->activeCart(), state->cartCatalog()), 8.49);
        state->setActivePaidText(QStringLiteral("8,49"));
        await(controller->payCash());
    }
    ASSERT_EQ(orders().size(), 10);
    EXPECT_EQ(shiftColumn("cash_sales"), 84.90);

    // The counted cash is the opening 100 plus the ten payments. It has to meet the expected cash
    // exactly, and a difference of zero is worded as a surplus of 0.00.
    const std::optional<QVariantMap> closed = await(shifts.closeShift(*shiftId, 100 + 84.90));
    ASSERT_TRUE(closed);
    const cashregister::ShiftRecord record = cashregister::ShiftRecord::fromMap(*closed, clock->now());
    EXPECT_EQ(record.expectedCash, 184.90);
    EXPECT_EQ(cashregister::shiftDifferenceText(cashregister::shiftDifference(record)),
        QStringLiteral("Kasa Fazlası: 0.00 ₺"));
}

// An approval for another amount than was sent is money taken without a sale: one row to review, in
// every way a card is taken.
TEST_F(CheckoutKurusTest, ApprovalOfAnotherAmountLeavesOneReviewRow)
{
    terminalOn = true;
    checkoutUi.tenderHandler = [](double total, sales::ChargeCard charge, std::function<QCoro::Task<>(QList<sales::TenderPart>)>)
        -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
        // The handler plays the cashier: it charges the whole total to the card, sees the charge
        // refused despite the terminal's approval, and closes the dialog without a result.
        auto charging = charge(total);
        const sales::CardChargeOutcome outcome = co_await charging;
        EXPECT_FALSE(outcome.approved);
        co_return std::nullopt; // the dialog took no part and was cancelled
    };
    checkoutUi.splitHandler = [](sales::SplitBillServices services) -> QCoro::Task<bool> {
        sales::SharePayment payment;
        payment.method = sales::kPaymentCard;
        // Share 1 takes all the loaded lines, so this way of paying asks for the same 20.00 as the
        // other two.
        auto paying = services.payShare(sales::makeSplitShare(1, services.loadLines()), payment);
        EXPECT_FALSE(co_await paying);
        co_return false;
    };
    struct Case {
        const char* name;
        std::function<QCoro::Task<>(sales::CheckoutController&)> pay;
        const char* prefix;
    };
    const Case cases[] = {
        { "F2", [](sales::CheckoutController& c) { return c.payCard(); }, "CART-" },
        { "F4 card part", [](sales::CheckoutController& c) { return c.payMultiTender(); }, "SPLIT-" },
        { "split share", [](sales::CheckoutController& c) { return c.splitBill(); }, "SPLIT-P1-" },
    };
    startCheckout();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM accounting_transactions"));
        checkoutUi.unrecordedNotices.clear();
        // No order is stored in this test, so the cart is emptied by hand; teas left from the case
        // before would raise the total above 20.00.
        state->clearActiveCart();
        add(tea, 2);
        // Two teas cost 20.00 but the terminal approves 19.00, so the amounts disagree by a whole
        // lira.
        fakeTerminal.answerNext(reply("TARVO|OK|AUTH=M7|AMT=19.00\n"));
        await(c.pay(*controller));

        EXPECT_TRUE(orders().isEmpty());
        const QList<QVariantMap> review = reviewRows();
        ASSERT_EQ(review.size(), 1);
        EXPECT_TRUE(review[0].value("title").toString().startsWith(
            QStringLiteral("KAYDEDİLEMEYEN KART ÖDEMESİ (") + QLatin1String(c.prefix)))
            << review[0].value("title").toString().toStdString();
        EXPECT_TRUE(review[0].value("title").toString().contains(QStringLiteral("Onay: M7")));
        // The row carries the 19.00 the terminal took, not the 20.00 that was asked, since that is
        // the money to be traced.
        EXPECT_EQ(review[0].value("amount").toDouble(), 19.0);
        EXPECT_EQ(review[0].value("payment_method").toString(), QStringLiteral("BANKA"));
        EXPECT_EQ(checkoutUi.unrecordedNotices.size(), 1);
        // Counting the whole journal shows that the review row stands alone, with no sale entry
        // booked beside it.
        EXPECT_EQ(journal().size(), 1);
        EXPECT_FALSE(state->busy());
    }
}

} // namespace
} // namespace tarvo::test
