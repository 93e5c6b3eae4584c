/*
 * Drives the payment keys of the checkout controller and checks which tender gets stored, what the
 * customer then owes and what the cashier is told. A table of cases covers cash and on-account
 * payment with different typed amounts; separate tests cover the customer picker, return mode, a
 * missing shift and an exception in mid-payment. Where a payment is refused, the tests look for a
 * message and an untouched cart instead of an order. Cases that share one started checkout reset
 * the rows, messages and cart they depend on before each run.
 */
#include "checkout_fixture.h"

#include "sales/checkout_tender.h"
#include "support/sqlite_file.h"

#include <stdexcept>

namespace tarvo::test {
namespace {

using sales::MessageKind;

class CheckoutTenderTest : public CheckoutTest { };

// One payment and its expected outcome. An empty cashAmount means the column must be NULL, not 0.
// messagePart is the full warning text when the payment is refused, but only a fragment of the
// completion message when it is stored, as the receipt number varies.
struct TenderCase {
    const char* name;
    bool withCustomer;
    QString paid;
    bool onAccountKey; // F3 instead of F1
    // Expected: empty type = refused.
    QString storedType;
    std::optional<double> cashAmount;
    double debt;
    QString messagePart;
};

// The whole road from the key to the stored order, on a cart of 100.
TEST_F(CheckoutTenderTest, TenderRulesOnACartOfOneHundred)
{
    // On F1 a customer turns a shortfall into debt: 40 typed leaves 60 owed, while without a
    // customer the same 40 is refused. Cash is booked net of change, so 150 typed stores 100. F3
    // stays on account whatever is typed: 30 counts as a down payment and leaves 70, but 120
    // exceeds the total, so no cash is booked and the full 100 is owed.
    const QList<TenderCase> cases {
        { "customer, nothing typed", true, QString(), false, QStringLiteral("Veresiye"), std::nullopt, 100,
            QStringLiteral("Toplam 100.00 ₺ veresiye olarak kaydedildi (Fiş #") },
        { "customer, 40 typed", true, QStringLiteral("40"), false, QStringLiteral("Veresiye"), 40, 60,
            QStringLiteral("Peşin 40.00 ₺ tahsil edildi, kalan 60.00 ₺ veresiye kaydedildi (Fiş #") },
        { "no customer, 40 typed", false, QStringLiteral("40"), false, QString(), std::nullopt, 0,
            sales::kPaidBelowTotalText },
        { "no customer, 150 typed", false, QStringLiteral("150"), false, QStringLiteral("Nakit"), 100, 0,
            QStringLiteral("\nPara üstü: 50.00 ₺") },
        { "no customer, nothing typed", false, QString(), false, QStringLiteral("Nakit"), 100, 0,
            QStringLiteral("Toplam 100.00 ₺ tahsil edildi (Fiş #") },
        // A typed amount is money once rounded to kuruş: 99,995 pays 100,00 in full.
        { "customer, 99.995 typed", true, QStringLiteral("99,995"), false, QStringLiteral("Nakit"), 100, 0,
            QStringLiteral("Toplam 100.00 ₺ tahsil edildi (Fiş #") },
        { "F3, 30 typed", true, QStringLiteral("30"), true, QStringLiteral("Veresiye"), 30, 70,
            QStringLiteral("Peşin 30.00 ₺") },
        { "F3, 120 typed", true, QStringLiteral("120"), true, QStringLiteral("Veresiye"), std::nullopt, 100,
            QStringLiteral("Toplam 100.00 ₺ veresiye olarak kaydedildi") },
    };
    startCheckout();
    const qint64 ayse = addCustomer();
    // The customer was inserted after the state had started, so the list is read again before the
    // cart can use her.
    reloadCustomers();
    for (const TenderCase& c : cases) {
        SCOPED_TRACE(c.name);
        exec(QStringLiteral("DELETE FROM orders"));
        exec(QStringLiteral("UPDATE cari_accounts SET balance = 0"));
        checkoutUi.completed.clear();
        ui.messages.clear();
        // Each stored case sells ten teas and seven cases are stored, 70 against a starting stock
        // of 50, so the stock is refilled and the state reloaded every time.
        setStock(tea, 50);
        reload();
        // A refused case leaves its cart standing, which would otherwise be carried into the next
        // one.
        state->clearActiveCart();
        add(tea, 10);
        state->setActiveCartCustomer(c.withCustomer ? std::optional<qint64>(ayse) : std::nullopt);
        state->setActivePaidText(c.paid);

        await(c.onAccountKey ? controller->payOnAccount() : controller->payCash());

        EXPECT_FALSE(state->busy());
        const QList<QVariantMap> stored = orders();
        // A refusal must leave the cashier where they were, with the goods and the typed amount
        // still there to be corrected.
        if (c.storedType.isEmpty()) {
            EXPECT_TRUE(stored.isEmpty());
            ASSERT_TRUE(ui.lastMessage().has_value());
            EXPECT_EQ(ui.lastMessage()->text, c.messagePart);
            EXPECT_EQ(ui.lastMessage()->kind, MessageKind::Warning);
            // Ten teas make a single line, as repeated adds of one product are merged.
            EXPECT_EQ(state->activeCart().lines.size(), 1);
            EXPECT_EQ(state->activePaidText(), c.paid);
            continue;
        }
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored[0].value("payment_type").toString(), c.storedType);
        EXPECT_DOUBLE_EQ(stored[0].value("total_amount").toDouble(), 100);
        if (c.cashAmount)
            EXPECT_DOUBLE_EQ(stored[0].value("cash_amount").toDouble(), *c.cashAmount);
        else
            EXPECT_TRUE(stored[0].value("cash_amount").isNull());
        EXPECT_NEAR(scalarBalance(ayse), c.debt, 1e-9);
        ASSERT_EQ(checkoutUi.completed.size(), 1);
        EXPECT_TRUE(checkoutUi.completed[0].message.contains(c.messagePart)) << checkoutUi.completed[0].message.toStdString();
        // A stored sale clears the cart and the typed amount together, so the amount cannot count
        // towards the next customer.
        EXPECT_TRUE(state->activeCart().lines.isEmpty());
        EXPECT_TRUE(state->activePaidText().isEmpty());
    }
}

TEST_F(CheckoutTenderTest, OnAccountWithoutCustomerOpensThePickerAndUsesTheNewCustomer)
{
    startCheckout();
    add(tea, 2);
    // The picker was cancelled: nothing happens.
    await(controller->payOnAccount());
    EXPECT_EQ(checkoutUi.pickRequests, 1);
    EXPECT_TRUE(orders().isEmpty());

    // A customer added in the picker (not yet in the screen's list) is charged and named on the receipt.
    const qint64 added = addCustomer(QStringLiteral("Yeni Müşteri"));
    // The cart still holds the two teas from the cancelled attempt, so the second press of the key
    // needs only an answer in the queue.
    checkoutUi.pickAnswers.push_back(added);
    await(controller->payOnAccount());
    const QList<QVariantMap> stored = orders();
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value("payment_type").toString(), QStringLiteral("Veresiye"));
    EXPECT_EQ(stored[0].value("customer_id").toLongLong(), added);
    ASSERT_EQ(prints.size(), 1);
    // The name has to be found although reloadCustomers() was not called here, so the test fails
    // if the receipt relies on the list loaded at the start.
    EXPECT_EQ(prints[0].receipt.customerName, QStringLiteral("Yeni Müşteri"));
}

// Return mode refuses every tender but on account, and F2 even with an empty cart.
TEST_F(CheckoutTenderTest, ReturnModeRefusesPaymentsButOnAccount)
{
    startCheckout();
    const qint64 ayse = addCustomer();
    reloadCustomers();
    state->toggleReturnMode();
    // Cleared after the switch to return mode, so that only messages from the payment keys are
    // compared.
    ui.messages.clear();
    await(controller->payCard());
    EXPECT_EQ(ui.messageTexts(), QStringList { sales::kReturnModeText });

    add(tea, 1);
    ui.messages.clear();
    await(controller->payCash());
    await(controller->payMultiTender());
    await(controller->splitBill());
    // One message for each of the three keys, so none of them may stay silent or warn twice.
    EXPECT_EQ(ui.messageTexts(), QStringList(3, sales::kReturnModeText));
    EXPECT_TRUE(checkoutUi.tenderTotals.isEmpty());
    EXPECT_TRUE(orders().isEmpty());

    // With a customer already on the cart the picker is not needed, and the same cart refused
    // above is now stored as an order.
    state->setActiveCartCustomer(ayse);
    await(controller->payOnAccount());
    EXPECT_EQ(orders().size(), 1);
}

TEST_F(CheckoutTenderTest, NoShiftAndNoneOpenedRecordsNothing)
{
    startCheckout(false);
    ui.registerAnswers.clear();
    add(tea, 1);
    await(controller->payCash());
    EXPECT_TRUE(orders().isEmpty());
    EXPECT_EQ(ui.lastMessage()->text, sales::kNoOpenShiftText);
    // The goods stay in the cart, so the sale can be paid once a shift is open.
    EXPECT_EQ(state->activeCart().lines.size(), 1);
    EXPECT_FALSE(state->busy());
}

// A failure inside a payment is logged and told as a failure, and the payment keys are free again.
TEST_F(CheckoutTenderTest, FailureInsideAPaymentIsLoggedAndTold)
{
    startCheckout();
    // Thrown from the completed dialog, the step that the cash, card and multi-tender keys all
    // reach, so one hook covers the three cases.
    checkoutUi.onCompleted = [](const sales::SaleCompletedView&) { throw std::runtime_error("ekran kapandı"); };
    // Pays the whole total as one cash part, which lets the multi-tender payment get as far as the
    // completed dialog.
    checkoutUi.tenderHandler = [](double total, sales::ChargeCard, std::function<QCoro::Task<>(QList<sales::TenderPart>)>)
        -> QCoro::Task<std::optional<sales::MultiTenderResult>> {
        sales::MultiTenderResult result;
        result.parts.append(sales::TenderPart::cash(total));
        co_return result;
    };
    // Each key has its own wording before the exception text. The card case queues no terminal
    // reply because terminalOn stays false in this test.
    const struct {
        const char* name;
        QCoro::Task<> (sales::CheckoutController::*key)();
        QString text;
    } cases[] = {
        { "cash", &sales::CheckoutController::payCash, QStringLiteral("Ödeme sırasında hata oluştu: ekran kapandı") },
        { "card", &sales::CheckoutController::payCard,
            QStringLiteral("Kartlı ödeme sırasında hata oluştu: ekran kapandı") },
        { "multi-tender", &sales::CheckoutController::payMultiTender,
            QStringLiteral("Parçalı ödeme sırasında hata oluştu: ekran kapandı") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the count below covers this payment alone.
        LogCapture log;
        add(tea, 1);
        ui.messages.clear();
        // The raw pointer is needed because unique_ptr offers no ->* operator for calling through
        // a member pointer.
        await((controller.get()->*c.key)());
        // Searched for by text because the payment may show other messages as well, before or
        // after this one.
        const auto told = std::find_if(ui.messages.begin(), ui.messages.end(),
            [&](const auto& message) { return message.text == c.text; });
        ASSERT_NE(told, ui.messages.end()) << ui.messageTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(told->kind, MessageKind::Failure);
        EXPECT_EQ(log.count(c.text), 1);
        // The busy mark has to be released on the failure path too, or the following case could
        // not start its payment.
        EXPECT_FALSE(state->busy());
    }
}

} // namespace
} // namespace tarvo::test
