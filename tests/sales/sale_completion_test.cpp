/*
 * Covers what happens once a sale is stored: the message for the cashier, the e-invoice offer, the
 * sale event, the receipt print and the completed dialog. The first tests call the text and event
 * functions directly with made-up values. The flow tests drive a whole checkout through the
 * controller and read what the fixture recorded in prints, checkoutUi, display and events; one of
 * them makes the storing fail. The last test works the dialog's own buttons with simulated clicks
 * and keys.
 */
#include "checkout_fixture.h"

#include "sales/checkout_tender.h"
#include "sales/sale_completion.h"
#include "sales/ui/checkout_dialogs.h"

#include "core/ui/kit_button.h"

#include <QTest>

namespace tarvo::test {
namespace {

using sales::SaleResult;

TEST(SaleCompletionTexts, ResultMessages)
{
    // Two cash parts around a card part: the breakdown has to merge them into one entry, 30 + 20 =
    // 50, and give the count of 2, while the single card part shows no count.
    const QList<devices::PaymentPart> parts { { QStringLiteral("Nakit"), 30 }, { QStringLiteral("Kredi Kartı"), 50 },
        { QStringLiteral("Nakit"), 20 } };
    struct Case {
        SaleResult sale;
        bool terminalUsed;
        bool printing;
        QString expected;
    };
    // The on-account sale with 40 paid of 100 carries a change of 40 - 100 = -60, which the
    // message shows as 60 still owed. The closed-printer note appears for the cash sale but not
    // for the one approved on the card terminal, although printing is off for both.
    const QList<Case> cases {
        { { 7, QStringLiteral("Nakit"), 1250.5, 49.5, std::nullopt, {} }, false, true,
            QStringLiteral("Toplam 1250.50 ₺ tahsil edildi (Fiş #7).\nPara üstü: 49.50 ₺") },
        { { 8, QStringLiteral("Nakit"), 100, 0, std::nullopt, {} }, false, false,
            QStringLiteral("Toplam 100.00 ₺ tahsil edildi (Fiş #8).\n(Termal yazıcı kapalı — fiş yazdırılmadı.)") },
        { { 9, QStringLiteral("Kredi Kartı"), 100, 0, std::nullopt, {} }, true, false,
            QStringLiteral("Kartlı ödeme onaylandı. Toplam 100.00 ₺ (Fiş #9).") },
        { { 10, QStringLiteral("Veresiye"), 100, -60, 40, {} }, false, true,
            QStringLiteral("Peşin 40.00 ₺ tahsil edildi, kalan 60.00 ₺ veresiye kaydedildi (Fiş #10).") },
        { { 11, QStringLiteral("Veresiye"), 100, 0, std::nullopt, {} }, false, true,
            QStringLiteral("Toplam 100.00 ₺ veresiye olarak kaydedildi (Fiş #11).") },
        { { 12, QStringLiteral("Parçalı"), 100, 0, std::nullopt, parts }, false, true,
            QStringLiteral("Parçalı ödeme tamamlandı (Nakit (2 İşlem): 50.00 ₺, Kredi Kartı: 50.00 ₺). Toplam 100.00 ₺ "
                           "(Fiş #12).") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(sales::saleResultMessage(c.sale, c.terminalUsed, c.printing), c.expected);
    EXPECT_EQ(sales::paymentBreakdownText({}), QString());
}

TEST(SaleCompletionTexts, EInvoiceOffer)
{
    // Has no tax id, so only the amount can bring the offer: 4999.99 is not enough, exactly 5000
    // is. The copy below shows that a tax id of spaces counts as none.
    sales::InvoiceBuyer plain;
    plain.name = QStringLiteral("Ayşe");
    sales::InvoiceBuyer blankTaxId = plain;
    blankTaxId.taxId = QStringLiteral("   ");
    const sales::InvoiceBuyer withTaxId
        = sales::invoiceBuyerFromCustomer({ { QStringLiteral("name"), QStringLiteral("Mavi Ltd") },
            { QStringLiteral("tckn_vkn"), QStringLiteral("1234567890") }, { QStringLiteral("is_corporate"), 1 } });
    EXPECT_TRUE(withTaxId.corporate);
    EXPECT_FALSE(sales::shouldOfferEInvoice(std::nullopt, 4999.99));
    EXPECT_FALSE(sales::shouldOfferEInvoice(plain, 4999.99));
    EXPECT_FALSE(sales::shouldOfferEInvoice(blankTaxId, 100));
    EXPECT_TRUE(sales::shouldOfferEInvoice(plain, 5000));
    EXPECT_TRUE(sales::shouldOfferEInvoice(withTaxId, 10));
    EXPECT_EQ(sales::eInvoiceHintText(plain),
        QStringLiteral("Tutar e-Arşiv sınırını (5000 TL) geçiyor; isterseniz fatura kesebilirsiniz."));
    EXPECT_EQ(sales::eInvoiceHintText(withTaxId), QStringLiteral("Mavi Ltd için e-Fatura/e-Arşiv kesebilirsiniz."));
}

TEST(SaleCompletionEvents, AnnouncedOnlyByThePrimaryRegister)
{
    platform::ManualClock clock(QDateTime(QDate(2026, 3, 5), QTime(9, 30, 1)));
    // A register without a role and one with the role mobile must both stay silent.
    for (const std::optional<QString>& role :
        { std::optional<QString>(), std::optional<QString>(QStringLiteral("mobile")) }) {
        FakeSaleEvents events;
        events.role = role;
        await(sales::announceSale(&events, clock, 5, QStringLiteral("Nakit"), 12.5));
        EXPECT_TRUE(events.posted.isEmpty());
    }
    FakeSaleEvents events;
    events.role = QStringLiteral("primary");
    await(sales::announceSale(&events, clock, 5, QStringLiteral("Nakit"), 12.5));
    ASSERT_EQ(events.posted.size(), 1);
    EXPECT_EQ(events.posted[0].first, QStringLiteral("orders_updated"));
    // Compared as raw text, so key order and number format are fixed too. The clock's time
    // 09:30:01 is written with six decimal places.
    EXPECT_EQ(QString::fromUtf8(events.posted[0].second),
        QStringLiteral("{\"local_order_id\":5,\"total_amount\":12.5,\"payment_type\":\"Nakit\",\"source\":\"primary_pos\","
                       "\"updated_at\":\"2026-03-05T09:30:01.000000\"}"));
}

class SaleCompletionFlow : public CheckoutTest { };

// After a stored sale: cart cleared before the print, the log row, the display's success, the dialog,
// and only then the catalogue reload.
TEST_F(SaleCompletionFlow, StepsAfterAStoredSale)
{
    events.role = QStringLiteral("primary");
    startCheckout();
    add(tea, 3);
    state->setActivePaidText(QStringLiteral("50"));
    std::optional<qint64> stockWhenDialogShown;
    int displaysWhenDialogShown = 0;
    // Runs at the moment the dialog is shown and notes the state then, because by the end of the
    // test the stock is already reloaded and more display messages may have arrived.
    checkoutUi.onCompleted = [&](const sales::SaleCompletedView&) {
        stockWhenDialogShown = state->findPosProductById(tea)->stock;
        displaysWhenDialogShown = int(display.messages().size());
    };
    await(controller->payCash());
    settle();

    ASSERT_EQ(prints.size(), 1);
    // The cart is already empty at print time, yet the receipt still has its line, so its content
    // cannot be read from the cart at that point.
    EXPECT_TRUE(prints[0].cartEmpty);
    EXPECT_TRUE(prints[0].autoPrint);
    EXPECT_EQ(prints[0].receipt.lines.size(), 1);
    EXPECT_DOUBLE_EQ(prints[0].receipt.change, 20);
    ASSERT_EQ(checkoutUi.completed.size(), 1);
    EXPECT_TRUE(checkoutUi.completed[0].reprint != nullptr);
    // Looks at the last message sent before the dialog. value() gives an empty default for an
    // index out of range, so no message at all fails the check instead of crashing.
    EXPECT_TRUE(display.messages().value(displaysWhenDialogShown - 1).contains(QStringLiteral("\"state\":\"success\"")));
    // Still the 50 from before the sale; only the reload after the dialog brings 47.
    EXPECT_EQ(stockWhenDialogShown, 50);
    EXPECT_EQ(state->findPosProductById(tea)->stock, 47);
    EXPECT_EQ(events.posted.size(), 1);
    const QList<QVariantMap> logs
        = rows(QStringLiteral("SELECT user_id, action, description FROM user_logs WHERE action = 'Satis'"));
    ASSERT_EQ(logs.size(), 1);
    EXPECT_EQ(logs[0].value("user_id").toLongLong(), 1);
    EXPECT_EQ(logs[0].value("description").toString(),
        QStringLiteral("POS satışı (Fiş #%1, Nakit) | Tutar: 30.00 ₺").arg(orders()[0].value("id").toLongLong()));
}

TEST_F(SaleCompletionFlow, AutomaticReceiptSwitchIsTakenAtPaymentAndResetAfterwards)
{
    printingOn = false;
    startCheckout();
    add(tea, 1);
    // Switches automatic printing off for this cart. The print step still runs and carries the
    // false; the next sale, made without touching the switch, must carry true again.
    state->setActiveCartAutoPrint(false);
    await(controller->payCash());
    ASSERT_EQ(prints.size(), 1);
    EXPECT_FALSE(prints[0].autoPrint);
    // With printing off the message carries the note, and reprint is left empty, so the dialog has
    // nothing to run for it.
    EXPECT_TRUE(checkoutUi.completed[0].message.endsWith(QStringLiteral("\n(Termal yazıcı kapalı — fiş yazdırılmadı.)")));
    EXPECT_FALSE(checkoutUi.completed[0].reprint);

    add(tea, 1);
    await(controller->payCash());
    ASSERT_EQ(prints.size(), 2);
    EXPECT_TRUE(prints[1].autoPrint);
}

TEST_F(SaleCompletionFlow, FailedCommitKeepsCartCustomerAndPaidText)
{
    startCheckout();
    const qint64 ayse = addCustomer();
    reloadCustomers();
    add(tea, 4);
    state->setActiveCartCustomer(ayse);
    state->setActivePaidText(QStringLiteral("10"));
    const sales::Cart before = state->activeCart();
    // Makes the insert of the order fail, so the sale is not stored and none of the later steps
    // may run: no print, no dialog, and the checkout is free for another attempt.
    exec(QStringLiteral("CREATE TRIGGER refuse_orders BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'kapalı'); END"));
    await(controller->payCash());

    EXPECT_EQ(state->activeCart(), before);
    EXPECT_EQ(state->activePaidText(), QStringLiteral("10"));
    EXPECT_EQ(ui.lastMessage()->text, sales::kSaleNotStoredText);
    EXPECT_EQ(ui.lastMessage()->kind, sales::MessageKind::Failure);
    EXPECT_TRUE(prints.isEmpty());
    EXPECT_TRUE(checkoutUi.completed.isEmpty());
    EXPECT_FALSE(state->busy());
}

TEST_F(SaleCompletionFlow, ReceiptOfAnUnderpaidCashSaleToACustomerPrintsNoNegativeChange)
{
    startCheckout();
    const qint64 ayse = addCustomer();
    reloadCustomers();
    add(tea, 3);
    state->setActiveCartCustomer(ayse);
    // 10 paid of 30 would be a change of -20. With a customer chosen, the sale becomes Veresiye
    // and the receipt shows 0 instead.
    state->setActivePaidText(QStringLiteral("10"));
    await(controller->payCash());
    ASSERT_EQ(prints.size(), 1);
    EXPECT_EQ(prints[0].paymentType, QStringLiteral("Veresiye"));
    EXPECT_DOUBLE_EQ(prints[0].receipt.change, 0);
    EXPECT_EQ(prints[0].receipt.customerName, QStringLiteral("Ayşe"));
}

// The dialog itself: message, hint and buttons; Escape is ignored while a reprint runs.
TEST(SaleCompletedDialogTest, OfferReprintAndEscape)
{
    struct Issuer final : sales::EInvoiceIssuer {
        QCoro::Task<sales::EInvoiceOutcome> issueEInvoiceForSale(devices::ReceiptData, std::optional<sales::InvoiceBuyer>) override
        {
            // Gives an error and no invoice, so the dialog stays open, shows the text and leaves
            // the invoice button visible for another try.
            sales::EInvoiceOutcome outcome;
            outcome.error = QStringLiteral("Entegratör yanıt vermedi.");
            co_return outcome;
        }
    } issuer;
    QWidget screen;
    screen.resize(900, 700);
    screen.show();
    // Holds the reprint open until the test finishes the promise, so the dialog can be checked
    // while it is printing.
    QPromise<bool> printed;
    printed.start();
    sales::SaleCompletedView view;
    view.message = QStringLiteral("Toplam 5000.00 ₺ tahsil edildi (Fiş #3).");
    view.offerEInvoice = true;
    view.reprint = [&printed]() -> QCoro::Task<bool> {
        auto future = printed.future();
        co_return co_await future;
    };
    // A QCoro task starts running at the call, so the dialog already exists below as a child of
    // screen. The task itself ends only when the dialog closes.
    auto showing = sales::ui::showSaleCompletedDialog(&screen, view, &issuer);
    auto* dialog = screen.findChild<sales::ui::SaleCompletedDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Satış Tamamlandı"));
    EXPECT_EQ(dialog->messageText(), view.message);
    EXPECT_EQ(dialog->hintText(), QStringLiteral("Tutar e-Arşiv sınırını (5000 TL) geçiyor; isterseniz fatura kesebilirsiniz."));
    ASSERT_NE(dialog->invoiceButton(), nullptr);
    QTest::mouseClick(dialog->invoiceButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isIssuing(); }));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Entegratör yanıt vermedi."));
    EXPECT_TRUE(dialog->invoiceButton()->isVisible());

    QTest::mouseClick(dialog->reprintButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isPrinting());
    EXPECT_EQ(dialog->reprintButton()->text(), QStringLiteral("Yazdırılıyor..."));
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    printed.addResult(true);
    printed.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isPrinting(); }));
    // The same key now closes the dialog, which lets the task finish; otherwise the wait below
    // would not end.
    QTest::keyClick(dialog, Qt::Key_Escape);
    await(std::move(showing));
}

} // namespace
} // namespace tarvo::test
