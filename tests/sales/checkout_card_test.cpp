/*
 * Runs card and split payments through the checkout controller against a fake terminal and checks
 * what ends up in orders, the accounting journal, prints and messages. A test starts the checkout,
 * fills the cart, queues the terminal's answer and then awaits the payment. The cases follow the
 * charge through approval, refusal, a switched-off terminal and a sale that fails before or after
 * the money is taken. The rule they guard is that money taken leaves either one order or rows to
 * review, not both.
 */
#include "checkout_fixture.h"

#include "sales/card_sale.h"
#include "sales/checkout_tender.h"

#include <QRegularExpression>

#include <stdexcept>

namespace tarvo::test {
namespace {

using sales::MessageKind;

sales::TenderPart cashPart(double amount)
{
    sales::TenderPart part;
    part.method = sales::kCashTender;
    part.amount = amount;
    return part;
}

class CheckoutCardTest : public CheckoutTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, so that it cannot overwrite the terminal switch set
        // after it.
        CheckoutTest::SetUp();
        terminalOn = true;
    }
    // Starts F2 and runs until the terminal has the request, then lets the test act before it answers.
    QCoro::Task<> payCardWhileCharging(const std::function<void()>& meanwhile)
    {
        // The answer is held back for a short pause, so the payment is still waiting when
        // meanwhile() runs. Queue it before payCard(), because the request goes out as soon as
        // that call starts.
        fakeTerminal.answerNext({ TerminalStep::pause(30), TerminalStep::send("TARVO|OK|AUTH=A1\n") });
        const qsizetype before = fakeTerminal.requests().size();
        // A QCoro task starts running when it is called, not when it is awaited. Waiting for one
        // more request than before proves the charge has reached the terminal before the test
        // interferes.
        auto paying = controller->payCard();
        EXPECT_TRUE(FakePaymentTerminal::waitFor([&] { return fakeTerminal.requests().size() == before + 1; }));
        meanwhile();
        co_await paying;
    }
};

TEST_F(CheckoutCardTest, ApprovedCardIsRecordedWithAMillisecondReference)
{
    startCheckout();
    add(tea, 2);
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=A1\n"));
    await(controller->payCard());

    // The reference must have exactly 13 digits, the length of a present-day Unix time in
    // milliseconds, and end at the next separator.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\|REF=CART-\\d{13}\\|"))
                    .match(QString::fromLatin1(fakeTerminal.received()))
                    .hasMatch())
        << fakeTerminal.received().toStdString();
    const QList<QVariantMap> stored = orders();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("payment_type").toString(), QStringLiteral("Kredi Kartı"));
    EXPECT_DOUBLE_EQ(stored[0].value("card_amount").toDouble(), 20);
    ASSERT_EQ(prints.size(), 1);
    EXPECT_TRUE(prints[0].terminalUsed);
    ASSERT_EQ(checkoutUi.completed.size(), 1);
    EXPECT_TRUE(checkoutUi.completed[0].message.startsWith(QStringLiteral("Kartlı ödeme onaylandı. Toplam 20.00 ₺ (Fiş #")));
    EXPECT_TRUE(reviewRows().isEmpty());
    EXPECT_FALSE(state->busy());
}

TEST_F(CheckoutCardTest, AFailureAfterTheSaleIsStoredBooksNothingForReview)
{
    // The completed dialog fails once the order is in: the charge and the tenders belong to that
    // order and must not be booked a second time.
    checkoutUi.onCompleted = [](const sales::SaleCompletedView&) { throw std::runtime_error("pencere açılamadı"); };
    // Stands in for the tender dialog: it pays the full total in cash and does not call the
    // terminal.
    checkoutUi.tenderHandler = [](double total, sales::ChargeCard, std::function<QCoro::Task<>(QList<sales::TenderPart>)>)
        -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
        sales::MultiTenderResult result;
        result.parts.append(sales::TenderPart::cash(total));
        co_return result;
    };
    startCheckout();
    for (const bool multiTender : { false, true }) {
        SCOPED_TRACE(multiTender ? "multi-tender" : "card");
        // Both rounds use the same database, so orders and journal rows from the first must go
        // before the second is counted.
        exec(QStringLiteral("DELETE FROM orders"));
        exec(QStringLiteral("DELETE FROM accounting_transactions"));
        checkoutUi.unrecordedNotices.clear();
        add(tea, 2);
        if (multiTender) {
            await(controller->payMultiTender());
        } else {
            fakeTerminal.answerNext(reply("TARVO|OK|AUTH=A1\n"));
            await(controller->payCard());
        }
        EXPECT_EQ(orders().size(), 1);
        EXPECT_TRUE(reviewRows().isEmpty());
        // The one journal row is the sale's own booking; a second would mean the same money was
        // booked twice.
        EXPECT_EQ(journal().size(), 1);
        EXPECT_TRUE(checkoutUi.unrecordedNotices.isEmpty());
        EXPECT_TRUE(state->activeCart().lines.isEmpty());
        EXPECT_FALSE(state->busy());
    }
}

TEST_F(CheckoutCardTest, DeclinedCardRecordsNothingAndShowsTheReason)
{
    startCheckout();
    add(tea, 2);
    fakeTerminal.answerNext(reply("TARVO|FAIL|CODE=E01|MSG=Kart reddedildi\n"));
    await(controller->payCard());

    EXPECT_TRUE(orders().isEmpty());
    ASSERT_TRUE(ui.lastMessage().has_value());
    // The terminal's code and message are passed on in the brackets of the last line.
    EXPECT_EQ(ui.lastMessage()->text,
        QStringLiteral("İşlem Başarısız: POS cihazına ulaşılamadı veya işlem reddedildi.\n(E01: Kart reddedildi)"));
    EXPECT_EQ(ui.lastMessage()->kind, MessageKind::Failure);
    // A refused card leaves the cart as it was, so the cashier can try again or choose another
    // tender.
    EXPECT_EQ(state->activeCart().lines.size(), 1);
    EXPECT_FALSE(state->busy());
    EXPECT_TRUE(journal().isEmpty());
    // The display went back to the cart after the "payment" state.
    ASSERT_GE(display.messages().size(), 2);
    EXPECT_TRUE(display.messages().last().contains(QStringLiteral("\"state\":\"active\"")));
}

TEST_F(CheckoutCardTest, TerminalOffRecordsTheCardWithoutACharge)
{
    terminalOn = false;
    startCheckout();
    add(cake, 1);
    await(controller->payCard());
    // With the terminal off no request is sent, yet the sale is still stored as a card payment.
    EXPECT_TRUE(fakeTerminal.requests().isEmpty());
    ASSERT_EQ(orders().size(), 1);
    EXPECT_EQ(orders()[0].value("payment_type").toString(), QStringLiteral("Kredi Kartı"));
    ASSERT_EQ(prints.size(), 1);
    EXPECT_FALSE(prints[0].terminalUsed);
}

// A card is never charged for a sale that cannot be stored.
TEST_F(CheckoutCardTest, NothingIsChargedWhenTheSaleCouldNotBeStored)
{
    struct Case {
        const char* name;
        bool withShift;
        bool shortStock;
        QString message;
    };
    for (const Case& c : { Case { "register dialog cancelled", false, false, sales::kNoOpenShiftText },
             Case { "short stock", true, true, sales::kSaleNotStoredText } }) {
        SCOPED_TRACE(c.name);
        // State and controller are both dropped, so startCheckout() has to provide new ones and
        // nothing carries over from the previous case.
        state.reset();
        controller.reset();
        ui.messages.clear();
        exec(QStringLiteral("DELETE FROM shifts"));
        startCheckout(c.withShift);
        add(tea, 3);
        // The stock is cut after the three teas are in the cart. Cutting it earlier would test
        // adding to the cart instead of the check made before payment.
        if (c.shortStock)
            setStock(tea, 2);
        await(controller->payCard());
        // Both ways of paying must stop at the same check: the terminal gets no request and the
        // tender dialog is not opened.
        await(controller->payMultiTender());
        EXPECT_TRUE(fakeTerminal.requests().isEmpty());
        EXPECT_TRUE(checkoutUi.tenderTotals.isEmpty());
        EXPECT_TRUE(orders().isEmpty());
        EXPECT_EQ(ui.lastMessage()->text, c.message);
        EXPECT_FALSE(state->busy());
    }
}

// An approved charge that ends without an order leaves one row to review (with the approval code).
TEST_F(CheckoutCardTest, ApprovalWithoutAnOrderIsBookedForReview)
{
    struct Case {
        const char* name;
        bool closeScreen;
    };
    for (const Case& c : { Case { "stock gone meanwhile", false }, Case { "screen closed meanwhile", true } }) {
        SCOPED_TRACE(c.name);
        state.reset();
        controller.reset();
        exec(QStringLiteral("DELETE FROM accounting_transactions"));
        exec(QStringLiteral("DELETE FROM shifts"));
        setStock(tea, 50);
        // The closing case sets this to false, so it is put back for whichever case runs next.
        ui.shown = true;
        checkoutUi.unrecordedNotices.clear();
        startCheckout();
        add(tea, 3);
        // Three teas at 10 are charged as 30. While the terminal is still working, either the
        // stock drops to 1 or the screen closes, so the approval arrives for a sale that is not
        // stored.
        await(payCardWhileCharging([&] {
            if (c.closeScreen)
                ui.shown = false;
            else
                setStock(tea, 1);
        }));

        EXPECT_TRUE(orders().isEmpty());
        const QList<QVariantMap> review = reviewRows();
        ASSERT_EQ(review.size(), 1);
        const QString title = review[0].value("title").toString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral(
                        "^KAYDEDİLEMEYEN KART ÖDEMESİ \\(CART-\\d{13}, Onay: A1\\) — İNCELEME GEREKİYOR$"))
                        .match(title)
                        .hasMatch())
            << title.toStdString();
        EXPECT_EQ(review[0].value("type").toString(), QStringLiteral("GELIR"));
        EXPECT_EQ(review[0].value("category").toString(), QStringLiteral("Satış"));
        EXPECT_EQ(review[0].value("payment_method").toString(), QStringLiteral("BANKA"));
        EXPECT_DOUBLE_EQ(review[0].value("amount").toDouble(), 30);
        EXPECT_EQ(state->activeCart().lines.size(), 1);
        // With the screen gone no notice is shown, so the journal row is what tells the staff
        // about the charge.
        if (c.closeScreen) {
            EXPECT_TRUE(checkoutUi.unrecordedNotices.isEmpty());
        } else {
            EXPECT_EQ(checkoutUi.unrecordedNotices,
                QStringList { QStringLiteral("Kart ile 30.00 ₺ tahsil edildi (Onay kodu: A1) ancak satış kaydedilemedi. "
                                             "Gerekirse POS cihazından manuel İPTAL/İADE yapın.") });
            EXPECT_EQ(state->activeCart().lines.size(), 1);
        }
    }
}

// While a card is being charged, the other pay keys do nothing.
TEST_F(CheckoutCardTest, OnePaymentAtATime)
{
    startCheckout();
    add(tea, 2);
    await(payCardWhileCharging([this] {
        // The calls below are not awaited. Each task runs at once up to its first wait, so the
        // busy state has to turn it away inside the call itself. A second charge would show up as
        // another terminal request.
        EXPECT_TRUE(state->busy());
        controller->payCash();
        controller->payMultiTender();
        controller->splitBill();
        controller->payCard();
    }));
    EXPECT_EQ(fakeTerminal.requests().size(), 1);
    EXPECT_TRUE(checkoutUi.tenderTotals.isEmpty());
    ASSERT_EQ(orders().size(), 1);
    EXPECT_EQ(orders()[0].value("payment_type").toString(), QStringLiteral("Kredi Kartı"));
    EXPECT_FALSE(state->busy());
}

TEST_F(CheckoutCardTest, SplitPaymentRecordsOneOrderWithCashAndBankRows)
{
    startCheckout();
    add(tea, 10);
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=B7\n"));
    checkoutUi.tenderHandler = [](double total, sales::ChargeCard charge,
                                   std::function<QCoro::Task<>(QList<sales::TenderPart>)>)
        -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
        // The total is 10 x 10 = 100, split into 60 cash and 40 by card. The handler waits for the
        // charge because the card part needs its reference and approval code.
        auto charging = charge(total - 60);
        const sales::CardChargeOutcome outcome = co_await charging;
        sales::MultiTenderResult result;
        result.parts.append(cashPart(60));
        // Filled by position: method, amount, reference, approval code, whether the terminal was
        // used, and an optional value left empty.
        result.parts.append(
            { sales::kCardTender, total - 60, outcome.reference, outcome.authCode, outcome.viaTerminal, std::nullopt });
        co_return result;
    };
    await(controller->payMultiTender());

    EXPECT_EQ(checkoutUi.tenderTotals, QList<double> { 100 });
    // Split payments use a reference prefix of their own, unlike the CART one of a plain card
    // sale.
    EXPECT_TRUE(QString::fromLatin1(fakeTerminal.received()).contains(QRegularExpression(QStringLiteral("REF=SPLIT-\\d{13}\\|"))));
    const QList<QVariantMap> stored = orders();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("payment_type").toString(), QStringLiteral("Parçalı"));
    QStringList rowsSeen;
    // One order yields a journal row per tender: cash goes to KASA and the card to BANKA.
    for (const QVariantMap& row : journal())
        rowsSeen.append(row.value("payment_method").toString() + QLatin1Char(' ') + row.value("amount").toString());
    EXPECT_EQ(rowsSeen, (QStringList { QStringLiteral("KASA 60"), QStringLiteral("BANKA 40") }));
    ASSERT_EQ(checkoutUi.completed.size(), 1);
    EXPECT_TRUE(checkoutUi.completed[0].message.startsWith(
        QStringLiteral("Parçalı ödeme tamamlandı (Nakit: 60.00 ₺, Kredi Kartı: 40.00 ₺). Toplam 100.00 ₺")));
    ASSERT_EQ(prints.size(), 1);
    EXPECT_TRUE(prints[0].terminalUsed);
}

// Tenders taken for a split payment whose sale then fails stay visible as rows to review.
TEST_F(CheckoutCardTest, SplitPaymentThatLosesItsSaleBooksTheTenders)
{
    startCheckout();
    add(tea, 10);
    fakeTerminal.answerNext(reply("TARVO|OK|AUTH=C3\n"));
    checkoutUi.tenderHandler = [this](double total, sales::ChargeCard charge,
                                   std::function<QCoro::Task<>(QList<sales::TenderPart>)>)
        -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
        auto charging = charge(20);
        const sales::CardChargeOutcome outcome = co_await charging;
        // It must come after the charge: with the stock gone any sooner, the controller would
        // refuse before the tenders are taken.
        setStock(tea, 0); // sold elsewhere while the customer paid
        sales::MultiTenderResult result;
        result.parts.append(cashPart(total - 20));
        result.parts.append({ sales::kCardTender, 20, outcome.reference, outcome.authCode, outcome.viaTerminal, std::nullopt });
        co_return result;
    };
    await(controller->payMultiTender());

    EXPECT_TRUE(orders().isEmpty());
    QStringList titles;
    for (const QVariantMap& row : journal())
        titles.append(row.value("title").toString() + QLatin1Char(' ') + row.value("amount").toString());
    // Both tenders are booked, 20 by card and 80 in cash, so the rows add up to the full 100. The
    // card row is expected first although the handler adds the cash part first.
    EXPECT_EQ(titles, (QStringList { QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Kredi Kartı) — İNCELEME GEREKİYOR 20"),
                          QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Nakit) — İNCELEME GEREKİYOR 80") }));
    // There is one notice for the whole payment, and it carries the approval code needed to find
    // the charge on the terminal.
    ASSERT_EQ(checkoutUi.unrecordedNotices.size(), 1);
    EXPECT_TRUE(checkoutUi.unrecordedNotices[0].contains(QStringLiteral("(Onay kodu: C3)")));
    EXPECT_FALSE(state->busy());
}

} // namespace
} // namespace tarvo::test
