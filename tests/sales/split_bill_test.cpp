/*
 * Checks dividing one cart among several payers, first as plain arithmetic, then through the
 * checkout controller and the real dialog. The campaign test freezes a plan from the full cart,
 * prices a share against it, adds the savings used to the plan and removes the paid units before
 * it prices the next share. The flow tests put a scripted handler in place of the dialog; it loads
 * lines, chooses units and pays through SplitBillServices, after which the stored orders, cart and
 * messages are read. The last two groups drive SplitBillDialog itself, over the controller and
 * over stub services.
 */
#include "cart_fixture.h"
#include "checkout_fixture.h"

#include "core/ui/kit_button.h"
#include "sales/checkout_tender.h"
#include "sales/cart_totals.h"
#include "sales/split_bill.h"
#include "sales/ui/multi_tender_dialog.h"
#include "sales/ui/split_bill_dialog.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

namespace tarvo::test {
namespace {

using sales::ShareQuantities;

class SplitBillAmounts : public ::testing::Test, public CartFixture {
protected:
    // Keys follow the position at the time of adding, L1 then L2, and the shares below name lines
    // by them. The returned reference points into cart.lines, so it must be used before the next
    // append, which may move the elements.
    sales::CartLine& line(qint64 productId, qint64 quantity, double price)
    {
        sales::CartLine line;
        line.key = QStringLiteral("L%1").arg(cart.lines.size() + 1);
        line.productId = productId;
        line.unitPrice = price;
        line.quantity = quantity;
        cart.lines.append(line);
        return cart.lines.last();
    }
    sales::Cart cart;
};

// One tea at 10 and one of the two cakes at 30 make 40. Ten percent off leaves 36, and the service
// charge is added to that reduced sum: 36 * 1.05 = 37.80. The discount reported is the 4 taken
// off, before the service charge.
TEST_F(SplitBillAmounts, DiscountsAndServiceChargeApplyToTheShare)
{
    addProduct(1, QStringLiteral("Çay"), 10);
    addProduct(2, QStringLiteral("Kek"), 30);
    line(1, 1, 10);
    line(2, 2, 30);
    cart.basketDiscountPercent = 10;
    cart.serviceChargePercent = 5;
    const sales::SplitCampaignPlan plan = sales::fixSplitCampaignPlan(cart, catalog());
    const ShareQuantities share { { QStringLiteral("L1"), 1 }, { QStringLiteral("L2"), 1 } };
    const sales::ShareAmounts amounts = sales::shareAmounts(cart, share, plan, false);
    EXPECT_DOUBLE_EQ(amounts.lines, 40);
    EXPECT_NEAR(amounts.total, 37.80, 1e-9);
    EXPECT_NEAR(amounts.discount, 4, 1e-9);
    // Without discounts the share total equals its lines; a line discount counts in the lines.
    cart.basketDiscountPercent = 0;
    cart.serviceChargePercent = 0;
    // Tea stays 10 and the one cake chosen costs 30 * 0.5 = 15, which gives 25.
    cart.lines[1].lineDiscountPercent = 50;
    EXPECT_NEAR(sales::shareAmounts(cart, share, plan, false).total, 25, 1e-9);
}

// Buy 3 get 1 on four teas: the gift must survive shares that split the four units.
TEST_F(SplitBillAmounts, CampaignOutcomeIsFixedWhenTheSplitOpens)
{
    addProduct(1, QStringLiteral("Çay"), 10);
    addCampaign(7, 1, 3, 1, 1);
    line(1, 4, 10);
    ASSERT_NEAR(sales::cartTotal(cart, catalog()), 30, 1e-9);
    // Taken while all four teas are in the cart, because neither half alone reaches the three paid
    // units the campaign needs.
    sales::SplitCampaignPlan plan = sales::fixSplitCampaignPlan(cart, catalog());

    const ShareQuantities half { { QStringLiteral("L1"), 2 } };
    ASSERT_FALSE(sales::isLastShare(cart, half));
    // Half of the opening 40 carries half of the 10 saved, so this share costs 20 - 5 = 15.
    const sales::ShareAmounts first = sales::shareAmounts(cart, half, plan, false);
    EXPECT_NEAR(first.total, 15, 1e-9);
    EXPECT_EQ(sales::buildShareOrderItems(cart, catalog(), half, plan, false).size(), 1);
    sales::removeShareQuantities(cart, half);
    // Records that 5 of the 10 saved has been given out. shareAmounts only returns the figure, so
    // the caller has to add it before pricing the next share.
    plan.savingsTaken += first.savings;
    ASSERT_EQ(cart.lines.size(), 1);
    EXPECT_EQ(cart.lines[0].quantity, 2);

    // The same two units were not the last share above, but now they cover all that remains. The
    // answer depends on the cart as it stands, so it must be asked before the units are removed.
    ASSERT_TRUE(sales::isLastShare(cart, half));
    const sales::ShareAmounts last = sales::shareAmounts(cart, half, plan, true);
    EXPECT_NEAR(first.total + last.total, 30, 1e-9);
    const QList<QVariantMap> items = sales::buildShareOrderItems(cart, catalog(), half, plan, true);
    // Only the last share carries the gift as an item of its own, next to the paid tea; the first
    // order had a single item and showed the saving in its amount alone.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].value("is_promotional").toInt(), 1);
    EXPECT_EQ(items[1].value("promotion_id").toLongLong(), 7);
    const QList<devices::ReceiptLine> lines = sales::buildShareReceiptLines(cart, catalog(), half, plan, true);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].name, QStringLiteral("Çay (Bedava)"));
    sales::removeShareQuantities(cart, half);
    EXPECT_TRUE(cart.lines.isEmpty());
}

// Nine paid teas earn the tenth, so ten teas at 10 open with lines of 100 and savings of 10. Four
// teas are 40 percent of those lines and take 4 of the savings.
TEST_F(SplitBillAmounts, SavingsAreTakenInProportionOfTheOpeningLines)
{
    addProduct(1, QStringLiteral("Çay"), 10);
    addCampaign(3, 1, 9, 1, 1);
    line(1, 10, 10);
    const sales::SplitCampaignPlan plan = sales::fixSplitCampaignPlan(cart, catalog());
    ASSERT_NEAR(plan.openingSavings, 10, 1e-9);
    EXPECT_NEAR(sales::shareAmounts(cart, { { QStringLiteral("L1"), 4 } }, plan, false).savings, 4, 1e-9);
}

TEST_F(SplitBillAmounts, ChosenLinesAndPayability)
{
    addProduct(1, QStringLiteral("Çay"), 10);
    // The full line discount makes L1 free while L2 costs 5. A share needs something to pay, so
    // both lines together can be paid, but L1 alone or an empty choice cannot.
    line(1, 3, 10).lineDiscountPercent = 100;
    line(1, 1, 5);
    cart.selectedLineKey = QStringLiteral("L2");
    QList<sales::SplitBillLine> lines = sales::loadSplitBillLines(cart, catalog());
    ASSERT_EQ(lines.size(), 2);
    // Loading preselects the whole quantity of the line, so a payer has to lower it to leave units
    // for others.
    EXPECT_EQ(lines[0].chosen, 3);
    EXPECT_TRUE(sales::canPayShare(lines));
    lines[1].chosen = 0;
    EXPECT_FALSE(sales::canPayShare(lines)); // only the free line is left
    lines[0].chosen = 0;
    EXPECT_FALSE(sales::canPayShare(lines));

    // L1 keeps one of its three units, while L2 loses its last one and goes altogether. The
    // selection named L2, so it has to be cleared with the line.
    sales::removeShareQuantities(cart, { { QStringLiteral("L1"), 2 }, { QStringLiteral("L2"), 1 } });
    ASSERT_EQ(cart.lines.size(), 1);
    EXPECT_EQ(cart.lines[0].quantity, 1);
    EXPECT_FALSE(cart.selectedLineKey.has_value());
}

class SplitBillFlow : public CheckoutTest {
protected:
    struct Step {
        QList<qint64> chosen; // per line of the cart at that moment
        QString method;
    };
    // Walks the shares as a cashier would in the dialog.
    void script(QList<Step> steps)
    {
        // The steps are copied because script() returns before the split starts. The coroutine
        // reads them through the stored closure, so splitHandler must not be replaced while a
        // split is still running.
        checkoutUi.splitHandler = [this, steps](sales::SplitBillServices services) -> QCoro::Task<bool> {
            int person = 1;
            for (const Step& step : steps) {
                // Loaded again for each step, since a paid share has removed units and perhaps
                // whole lines. The positions in a step refer to that shorter cart.
                QList<sales::SplitBillLine> lines = services.loadLines();
                for (qsizetype i = 0; i < lines.size() && i < step.chosen.size(); ++i)
                    lines[i].chosen = step.chosen[i];
                sales::SharePayment payment;
                payment.method = step.method;
                auto paying = services.payShare(sales::makeSplitShare(person, lines), payment);
                // The person number moves on only after a successful payment, and titles gets the
                // number already raised: two paid shares leave 2 and 3, a refused one leaves
                // nothing.
                if (co_await paying) {
                    ++person;
                    titles.append(person);
                }
            }
            // False when units are left, as when the cashier closes the dialog early.
            co_return services.loadLines().isEmpty();
        };
    }
    QList<int> titles;
};

TEST_F(SplitBillFlow, TeaAndCakePaidByTwoPeople)
{
    terminalOn = true;
    startCheckout();
    add(tea, 2);
    add(cake, 1);
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=P2\n"));
    // One tea is paid in cash, 10. The cart is then one tea and one cake, and the second person
    // takes both by card: 10 + 30 = 40.
    script({ { { 1, 0 }, QStringLiteral("Nakit") }, { { 1, 1 }, QStringLiteral("Kredi Kartı") } });
    await(controller->splitBill());

    const QList<QVariantMap> stored = orders();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].value("payment_type").toString(), QStringLiteral("Nakit"));
    EXPECT_DOUBLE_EQ(stored[0].value("total_amount").toDouble(), 10);
    EXPECT_EQ(stored[1].value("payment_type").toString(), QStringLiteral("Kredi Kartı"));
    EXPECT_DOUBLE_EQ(stored[1].value("total_amount").toDouble(), 40);
    const QString sent = QString::fromLatin1(fakeTerminal.received());
    // The terminal must be asked for this share's 40.00 and not the bill's 50.00, under a
    // reference that names the person.
    EXPECT_TRUE(sent.contains(QRegularExpression(QStringLiteral("AMT=40\\.00\\|.*REF=SPLIT-P2-\\d{13}\\|")))) << sent.toStdString();
    EXPECT_EQ(titles, (QList<int> { 2, 3 }));
    EXPECT_TRUE(state->activeCart().lines.isEmpty());
    const QStringList messages = ui.messageTexts();
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0], QStringLiteral("Kişi 1: 10.00 ₺ tahsil edildi (Fiş #%1).").arg(stored[0].value("id").toLongLong()));
    EXPECT_EQ(messages[2], QStringLiteral("Hesap bölme tamamlandı."));
    EXPECT_TRUE(checkoutUi.completed.isEmpty());
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(rows(QStringLiteral("SELECT 1 FROM user_logs WHERE description LIKE 'Hesap böl — Kişi 2 (Fiş #%'")).size(), 1);
}

TEST_F(SplitBillFlow, UnpaidUnitsAndDiscountsStayUntilTheLastShare)
{
    startCheckout();
    add(tea, 3);
    add(cake, 1);
    state->mutateActiveCart([](sales::Cart& cart) {
        cart.basketDiscountPercent = 10;
        cart.serviceChargePercent = 5;
    });
    script({ { { 2, 0 }, QStringLiteral("Nakit") } }); // then "Kapat"
    await(controller->splitBill());
    ASSERT_EQ(orders().size(), 1);
    // Two teas make 20, and 20 * 0.9 * 1.05 = 18.90.
    EXPECT_NEAR(orders()[0].value("total_amount").toDouble(), 18.9, 1e-9);
    ASSERT_EQ(state->activeCart().lines.size(), 2);
    EXPECT_EQ(state->activeCart().lines[0].quantity, 1);
    EXPECT_DOUBLE_EQ(state->activeCart().basketDiscountPercent, 10);
    EXPECT_FALSE(ui.messageTexts().contains(QStringLiteral("Hesap bölme tamamlandı.")));

    // One tea and one cake remain. The percentages still apply to them and are cleared only once
    // the last units are paid.
    script({ { { 1, 1 }, QStringLiteral("Nakit") } });
    await(controller->splitBill());
    ASSERT_EQ(orders().size(), 2);
    EXPECT_NEAR(orders()[1].value("total_amount").toDouble(), 40 * 0.9 * 1.05, 1e-9);
    EXPECT_DOUBLE_EQ(state->activeCart().basketDiscountPercent, 0);
    EXPECT_DOUBLE_EQ(state->activeCart().serviceChargePercent, 0);
}

TEST_F(SplitBillFlow, CampaignSharesAddUpToTheCartTotal)
{
    exec(QStringLiteral("INSERT INTO promotions (name, buy_product_id, buy_quantity, free_product_id, free_quantity, "
                        "is_active, created_at) VALUES ('3 al 1 öde', ?, 3, ?, 1, 1, '2026-01-01T00:00:00')"),
        { tea, tea });
    startCheckout();
    add(tea, 4);
    ASSERT_NEAR(sales::cartTotal(state->activeCart(), state->cartCatalog()), 30, 1e-9);
    // Each half costs 20 - 5 = 15. Neither reaches three teas, so pricing the halves on their own
    // would charge 40 in all.
    script({ { { 2 }, QStringLiteral("Nakit") }, { { 2 }, QStringLiteral("Nakit") } });
    await(controller->splitBill());
    const QList<QVariantMap> stored = orders();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_NEAR(stored[0].value("total_amount").toDouble() + stored[1].value("total_amount").toDouble(), 30, 1e-9);
    EXPECT_EQ(rows(QStringLiteral("SELECT 1 FROM order_items WHERE is_promotional = 1 AND order_id = %1")
                       .arg(stored[1].value("id").toLongLong()))
                  .size(),
        1);
    EXPECT_EQ(state->findPosProductById(tea)->stock, 46);
}

TEST_F(SplitBillFlow, RefusedCardShareRecordsNothing)
{
    terminalOn = true;
    startCheckout();
    add(tea, 2);
    fakeTerminal.answerNext(reply("TARVO|FAIL|CODE=E05|MSG=Limit yetersiz\n"));
    script({ { { 1 }, QStringLiteral("Kredi Kartı") } });
    await(controller->splitBill());
    EXPECT_TRUE(orders().isEmpty());
    // A refused payment leaves the cart as it was, so both teas can still be paid another way.
    EXPECT_EQ(state->activeCart().lines[0].quantity, 2);
    EXPECT_EQ(titles, QList<int> {});
    EXPECT_TRUE(ui.messageTexts().last().endsWith(QStringLiteral("(E05: Limit yetersiz)")));
}

// A card share is charged only for a share that can be stored, and a charge that still loses its
// share is booked for review.
TEST_F(SplitBillFlow, CardShareChargeAndItsBooking)
{
    terminalOn = true;
    startCheckout();
    add(tea, 3);
    // One tea in stock cannot cover a share of two, so the share has to be turned down before the
    // terminal is asked.
    setStock(tea, 1);
    script({ { { 2 }, QStringLiteral("Kredi Kartı") } });
    await(controller->splitBill());
    EXPECT_TRUE(fakeTerminal.requests().isEmpty());
    EXPECT_EQ(ui.lastMessage()->text, sales::kSaleNotStoredText);

    setStock(tea, 50);
    fakeTerminal.answerNext({ TerminalStep::pause(30), TerminalStep::send("TARVO|OK|AUTH=S9\n") });
    checkoutUi.splitHandler = [this](sales::SplitBillServices services) -> QCoro::Task<bool> {
        QList<sales::SplitBillLine> lines = services.loadLines();
        lines[0].chosen = 2;
        sales::SharePayment payment;
        payment.method = QStringLiteral("Kredi Kartı");
        // A QCoro task starts running when it is called, not when it is awaited. That lets the
        // test see the request and lower the stock during the terminal's pause, before it awaits
        // the result.
        auto paying = services.payShare(sales::makeSplitShare(1, lines), payment);
        EXPECT_TRUE(FakePaymentTerminal::waitFor([this] { return fakeTerminal.requests().size() == 1; }));
        setStock(tea, 1); // sold elsewhere while the customer paid
        EXPECT_FALSE(co_await paying);
        co_return false;
    };
    await(controller->splitBill());
    EXPECT_TRUE(orders().isEmpty());
    const QList<QVariantMap> review = reviewRows();
    ASSERT_EQ(review.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^KAYDEDİLEMEYEN KART ÖDEMESİ \\(SPLIT-P1-\\d{13}, Onay: S9\\)"))
                    .match(review[0].value("title").toString())
                    .hasMatch())
        << review[0].value("title").toString().toStdString();
    // Two teas at 10 were charged though no order exists, so the accounting row carries the full
    // 20. The cart keeps its three teas, as the share was not sold.
    EXPECT_DOUBLE_EQ(review[0].value("amount").toDouble(), 20);
    EXPECT_EQ(checkoutUi.unrecordedNotices.size(), 1);
    EXPECT_EQ(state->activeCart().lines[0].quantity, 3);
}

// The real dialog over the controller.
class SplitBillDialogFlow : public SplitBillFlow {
protected:
    void SetUp() override
    {
        SplitBillFlow::SetUp();
        screen.resize(1200, 900);
        screen.show();
        // Replaces the scripted handler with one that opens the real dialog as a child of screen,
        // which is how dialog() finds it.
        checkoutUi.splitHandler = [this](sales::SplitBillServices services) -> QCoro::Task<bool> {
            auto showing = sales::ui::showSplitBillDialog(&screen, std::move(services), nullptr);
            co_return co_await showing;
        };
    }
    sales::ui::SplitBillDialog* dialog() { return screen.findChild<sales::ui::SplitBillDialog*>(); }
    QWidget screen;
};

TEST_F(SplitBillDialogFlow, SplitTenderAsksForTheShareTotal)
{
    startCheckout();
    add(tea, 1);
    add(cake, 2);
    state->mutateActiveCart([](sales::Cart& cart) {
        cart.basketDiscountPercent = 10;
        cart.serviceChargePercent = 5;
    });
    // The split runs as far as the open dialog before this call returns, so the dialog can be
    // looked up at once. The task is kept and awaited after Escape has closed the dialog.
    auto running = controller->splitBill();
    sales::ui::SplitBillDialog* split = dialog();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->windowTitle(), QStringLiteral("Hesap Böl — Kişi 1"));
    EXPECT_EQ(split->hintText(), QStringLiteral("Bu kişinin ödeyeceği ürünleri seçin. Kalan 2 satır."));
    split->setChosen(0, 0);
    split->setChosen(1, 0);
    EXPECT_FALSE(split->cashButton()->isEnabled());
    EXPECT_FALSE(split->partsButton()->isEnabled());
    split->setChosen(0, 1);
    split->setChosen(1, 1);
    // The dialog shows the chosen lines before basket discount and service charge, 10 + 30 = 40;
    // the tender dialog asks for 40 * 0.9 * 1.05 = 37.80.
    EXPECT_EQ(split->selectedAmountText(), QStringLiteral("40.00 ₺"));

    QTest::mouseClick(split->partsButton(), Qt::LeftButton);
    sales::ui::MultiTenderDialog* tender = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (tender = split->findChild<sales::ui::MultiTenderDialog*>()) != nullptr; }));
    EXPECT_NEAR(tender->ledger().total(), 37.80, 1e-9);
    QTest::keyClick(split, Qt::Key_Escape); // ignored while the share is being paid
    EXPECT_TRUE(split->isVisible());
    tender->amountEdit()->setText(QStringLiteral("37.80"));
    QTest::mouseClick(tender->cashButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return orders().size() == 1; }));
    // The order can be stored before the dialog is free again, so this second wait is needed
    // before the title is read and Escape is pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !split->isBusy(); }));
    EXPECT_NEAR(orders()[0].value("total_amount").toDouble(), 37.80, 1e-9);
    EXPECT_EQ(orders()[0].value("payment_type").toString(), QStringLiteral("Parçalı"));
    EXPECT_NEAR(orders()[0].value("cash_amount").toDouble(), 37.80, 1e-9);
    EXPECT_EQ(split->windowTitle(), QStringLiteral("Hesap Böl — Kişi 2"));

    QTest::keyClick(split, Qt::Key_Escape); // "Kapat"
    await(std::move(running));
    // One of the two cakes is left: closing the dialog keeps unpaid units in the cart and still
    // ends the busy state.
    EXPECT_EQ(state->activeCart().lines.size(), 1);
    EXPECT_FALSE(state->busy());
}

// A share whose recording fails keeps the dialog on the same person, free again, with the reason.
TEST(SplitBillDialogShare, FailedShareStaysWithTheReason)
{
    sales::SplitBillServices services;
    services.loadLines = [] {
        sales::SplitBillLine tea { QStringLiteral("L1"), QStringLiteral("Çay"), 2, 10, {}, 0, 2 };
        return QList<sales::SplitBillLine> { tea };
    };
    services.payShare = [](sales::SplitShare, sales::SharePayment) -> QCoro::Task<bool> {
        throw std::runtime_error("kasa kapalı");
        // Not reached, but it makes the lambda a coroutine. The exception is then kept in the task
        // and comes out at co_await, as from a real payment; without it the call itself would
        // throw.
        co_return true;
    };
    sales::ui::SplitBillDialog dialog(std::move(services), nullptr);
    dialog.show();
    // The exception must end inside the dialog: this await returns normally and person 1 can try
    // again.
    await(dialog.payShareWithTender(QStringLiteral("Nakit")));
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Ödeme alınamadı: kasa kapalı"));
    EXPECT_FALSE(dialog.isBusy());
    EXPECT_EQ(dialog.personNumber(), 1);
    EXPECT_TRUE(dialog.isVisible());
}

} // namespace
} // namespace tarvo::test
