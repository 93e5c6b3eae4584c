/*
 * Follows an invoice from the button in the sale-completed dialog through the issuer and the
 * service to the row in orders, against a real database and a gate that can hold the send. The
 * dialog shows the outcome, while the issuer's work is seen in invoice_uuid, invoice_status and
 * the count of change notifications. The tests cover success, failures before and during the send,
 * a dialog closed midway and an order that can no longer be updated. A scripted service stands in
 * where a particular outcome is needed.
 */
#include "einvoice/sale_invoice_issuer.h"
#include "sales/ui/checkout_dialogs.h"

#include "einvoice_fixture.h"

#include "core/ui/kit_button.h"
#include "data/data_change_notifier.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

namespace tarvo::test {
namespace {

// A service whose sends end as the test says, for outcomes the simulated integrator never gives.
class ScriptedEInvoiceService final : public einvoice::EInvoiceService {
public:
    using EInvoiceService::EInvoiceService;
    // While this is empty, sends take the normal path of the base class. A function set here may
    // return a result or throw; the exception then reaches whoever awaits the task.
    std::function<einvoice::InvoiceSendResult()> answer;

    // The receipt and buyer are taken by value, so the coroutine owns them while it is suspended
    // and does not depend on the caller's objects.
    QCoro::Task<einvoice::InvoiceSendResult> issueEInvoice(devices::ReceiptData receipt,
        std::optional<sales::InvoiceBuyer> buyer) override
    {
        if (!answer) {
            auto sending = EInvoiceService::issueEInvoice(std::move(receipt), std::move(buyer));
            co_return co_await sending;
        }
        co_return answer();
    }
};

// Each test gets an order 42 that is not yet invoiced, a signed-in cashier and a visible parent
// window. Members are destroyed in reverse order, so the window goes before the issuer, and the
// issuer before the service it was built on.
class SaleInvoiceTest : public EInvoiceFixture {
public:
    SaleInvoiceTest()
    {
        scripted = std::make_unique<ScriptedEInvoiceService>(context->preferences(), context->secureStore(), gate.timing(clock));
        // The lambda looks up the verify member at each call, so a test can swap the check later
        // without building a new issuer.
        issuer = std::make_unique<einvoice::SaleInvoiceIssuer>(*scripted, context->database(), notifier, [this] { return verify(); });
        exec(QStringLiteral("INSERT INTO orders (id, total_amount, payment_type, created_at, is_refunded) "
                            "VALUES (42, 5000, 'Nakit', '2026-12-14T10:06:25.250000', 0)"));
        signIn(QStringLiteral("CASHIER"));
        screen.resize(900, 700);
        screen.show();
    }
    ~SaleInvoiceTest() override
    {
        // Releasing first lets a send still held at the gate run on; otherwise it would stay
        // suspended while the test is torn down. The dialog pointer may be null by now, and
        // deleting null does nothing.
        gate.releaseAll();
        delete dialog.data();
        // A send the test left in flight finishes while the issuer and the service it returns to live.
        drainDatabase(context->database());
    }

    // The receipt number matches the order inserted by the constructor, which is how the result
    // finds its row. A test that opens a second dialog deletes the first one itself.
    sales::ui::SaleCompletedDialog* open(std::optional<sales::InvoiceBuyer> buyer = std::nullopt)
    {
        sales::SaleCompletedView view;
        view.message = QStringLiteral("Toplam 5000.00 ₺ tahsil edildi (Fiş #42).");
        view.receipt.receiptNo = 42;
        view.receipt.total = 5000;
        view.receipt.date = clock->now();
        view.receipt.lines = { { QStringLiteral("Televizyon"), 1, 5000 } };
        view.buyer = std::move(buyer);
        view.offerEInvoice = true;
        dialog = new sales::ui::SaleCompletedDialog(view, issuer.get(), &screen);
        dialog->show();
        return dialog;
    }
    // Presses the button and lets the send through; the dialog is idle again afterwards.
    void issue()
    {
        QTest::mouseClick(dialog->invoiceButton(), Qt::LeftButton);
        // The wait relies on the dialog being marked as issuing by the time the click returns, or
        // it would end at once. A failed ASSERT leaves only this helper, not the test that called
        // it.
        ASSERT_TRUE(waitFor([&] { return !dialog->isIssuing(); }));
    }
    QVariantMap order() { return queryOne(QStringLiteral("SELECT invoice_uuid, invoice_status FROM orders WHERE id = 42")); }
    // Untouched means NULL in both columns. A failed send that was recorded leaves an empty
    // invoice_uuid instead, so the two can be told apart.
    void expectOrderUntouched()
    {
        const QVariantMap row = order();
        EXPECT_TRUE(row.value(QStringLiteral("invoice_uuid")).isNull());
        EXPECT_TRUE(row.value(QStringLiteral("invoice_status")).isNull());
    }

    // The signed-in session's own check unless a case needs it out of the way.
    std::function<QCoro::Task<bool>()> verify = [this] { return context->staffSession().verifyStaffSessionSignature(); };
    // Counts the notifications that data has changed: one for an invoice stored on its order, none
    // when the order could not be updated.
    int changes = 0;
    data::FunctionDataChangeNotifier notifier { [this] { ++changes; } };
    std::unique_ptr<ScriptedEInvoiceService> scripted;
    std::unique_ptr<einvoice::SaleInvoiceIssuer> issuer;
    QWidget screen;
    // A QPointer becomes null when the dialog is deleted, by the test or along with its parent
    // window, so the destructor does not delete it twice.
    QPointer<sales::ui::SaleCompletedDialog> dialog;
};

TEST_F(SaleInvoiceTest, FinalConsumerSaleIsIssuedAndStoredOnTheOrder)
{
    storeWorkingSettings();
    open();
    EXPECT_EQ(dialog->noticeText(), einvoice::kSimulationNotice);
    // Holding the send makes the state in between visible: the button shows its progress text and
    // OK is disabled until the gate is released.
    gate.open = false;
    QTest::mouseClick(dialog->invoiceButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return gate.pending() == 1; }));
    EXPECT_TRUE(dialog->isIssuing());
    EXPECT_EQ(dialog->invoiceButton()->text(), QStringLiteral("Fatura Kesiliyor..."));
    EXPECT_FALSE(dialog->okButton()->isEnabled());
    gate.releaseAll();
    ASSERT_TRUE(waitFor([&] { return !dialog->isIssuing(); }));

    EXPECT_EQ(dialog->resultText(),
        QStringLiteral("Fatura Başarıyla Kesildi: U2026000000042\ne-Arşiv Fatura — Durum: Kesildi\nEntegratör: Uyumsoft\nETTN: ")
            + einvoice::mockEttnFor(clock->nowMsecsSinceEpoch() * 1000));
    EXPECT_EQ(dialog->errorText(), QString());
    // After a success the button disappears, so the same sale cannot be invoiced again from this
    // dialog.
    EXPECT_FALSE(dialog->invoiceButton()->isVisible());
    EXPECT_EQ(dialog->noticeText(), einvoice::kSimulationNotice);
    const QVariantMap row = order();
    EXPECT_EQ(row.value(QStringLiteral("invoice_status")).toString(), QStringLiteral("Kesildi"));
    // The column invoice_uuid takes the invoice number, not the ETTN, which appears only in the
    // dialog's text.
    EXPECT_EQ(row.value(QStringLiteral("invoice_uuid")).toString(), QStringLiteral("U2026000000042"));
    EXPECT_EQ(changes, 1);
}

TEST_F(SaleInvoiceTest, CorporateCustomerGetsAnEInvoice)
{
    storeWorkingSettings(QStringLiteral("qnb"));
    sales::InvoiceBuyer buyer;
    buyer.name = QStringLiteral("Deniz Ltd.");
    buyer.taxId = QStringLiteral("1234567890");
    buyer.corporate = true;
    open(buyer);
    issue();
    // The text for a final consumer reads "e-Arşiv Fatura — Durum", which does not contain this
    // one, so the check does tell the two document kinds apart.
    EXPECT_TRUE(dialog->resultText().contains(QStringLiteral("e-Fatura — Durum: Kesildi")));
    EXPECT_TRUE(dialog->resultText().startsWith(QStringLiteral("Fatura Başarıyla Kesildi: Q2026000000042")));
}

// What happens to the order depends on how the attempt ends. A send that returns a failed result
// is recorded with "Hata"; a refusal or exception, before the send or from it, leaves the order as
// it was.
TEST_F(SaleInvoiceTest, FailuresAndRefusalsLeaveTheRightTraces)
{
    struct Case {
        const char* name;
        std::function<void(SaleInvoiceTest&)> arrange;
        // Empty marks the case whose message is built from a prefix and the storage error; it is
        // checked in two parts below.
        QString error;
        bool orderWritten; // with "Hata" and an empty invoice_uuid
    };
    const Case cases[] = {
        { "no settings", [](SaleInvoiceTest&) {}, einvoice::kNoIntegratorText, false },
        { "no password",
            [](SaleInvoiceTest& t) {
                t.storeWorkingSettings();
                // Clears the password but leaves the integrator chosen; the user still gets the
                // same text as with no settings at all.
                t.storeSecrets(QString());
            },
            einvoice::kNoIntegratorText, false },
        { "failed send",
            [](SaleInvoiceTest& t) {
                t.storeWorkingSettings();
                t.scripted->answer = [] {
                    einvoice::InvoiceSendResult result;
                    result.documentKind = QStringLiteral("—");
                    result.status = QStringLiteral("Hata");
                    result.errorMessage = QStringLiteral("Entegratör API bilgileri eksik.");
                    result.integratorName = QStringLiteral("Uyumsoft");
                    return result;
                };
            },
            QStringLiteral("Entegratör API bilgileri eksik."), true },
        { "failed send without a message",
            [](SaleInvoiceTest& t) {
                t.storeWorkingSettings();
                t.scripted->answer = [] {
                    einvoice::InvoiceSendResult result;
                    // No errorMessage is set, so the dialog has to fall back on its own general
                    // text.
                    result.status = QStringLiteral("Hata");
                    return result;
                };
            },
            QStringLiteral("Fatura kesilemedi."), true },
        { "adapter refused",
            [](SaleInvoiceTest& t) {
                t.storeWorkingSettings();
                t.scripted->answer = []() -> einvoice::InvoiceSendResult { throw einvoice::EInvoiceError(QStringLiteral("Servis kapalı.")); };
            },
            QStringLiteral("Servis kapalı."), false },
        { "store fails",
            [](SaleInvoiceTest& t) {
                t.storeWorkingSettings();
                // The armed failure hits the next read of the secure store. A session check that
                // reads nothing leaves it for the loading of the settings, which is the step meant
                // to fail.
                t.verify = []() -> QCoro::Task<bool> { co_return true; };
                t.secure->failNext(platform::MemorySecureStorage::Operation::Read, 1, QStringLiteral("anahtarlık kilitli"));
            },
            QString(), false },
        { "stale session",
            [](SaleInvoiceTest& t) {
                t.storeWorkingSettings();
                // The settings are in order here, so the refusal can come only from the session
                // check.
                t.context->staffSession().clearStaffSession();
            },
            QStringLiteral("Bu işlem için yetkiniz yok."), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(*this);
        open();
        issue();
        if (c.error.isEmpty()) {
            EXPECT_TRUE(dialog->errorText().startsWith(QStringLiteral("Fatura kesilemedi: "))) << dialog->errorText().toStdString();
            EXPECT_TRUE(dialog->errorText().contains(QStringLiteral("anahtarlık kilitli")));
        } else {
            EXPECT_EQ(dialog->errorText(), c.error);
        }
        EXPECT_EQ(dialog->resultText(), QString());
        // After any of these failures the button is back and enabled, so the user can try again.
        EXPECT_TRUE(dialog->invoiceButton()->isVisible());
        EXPECT_TRUE(dialog->invoiceButton()->isEnabled());
        const QVariantMap row = order();
        if (c.orderWritten) {
            EXPECT_EQ(row.value(QStringLiteral("invoice_status")).toString(), QStringLiteral("Hata"));
            EXPECT_EQ(row.value(QStringLiteral("invoice_uuid")).toString(), QString());
            // The text comparison above holds for NULL as well, so this check is what proves that
            // an empty string was written.
            EXPECT_FALSE(row.value(QStringLiteral("invoice_uuid")).isNull());
        } else {
            expectOrderUntouched();
        }

        // Back to a clean order, store and session for the next case.
        delete dialog.data();
        exec(QStringLiteral("UPDATE orders SET invoice_uuid = NULL, invoice_status = NULL"));
        preferences()->remove(QString::fromLatin1(einvoice::kIntegratorSettingsKey));
        storeSecrets(QString());
        // Undoes the replacement made by the "store fails" case, which would otherwise let the
        // "stale session" case through.
        verify = [this] { return context->staffSession().verifyStaffSessionSignature(); };
        // A new service drops both the scripted answer and the cached settings of the last case.
        // The issuer was built on the old service, so it has to be replaced along with it.
        scripted = std::make_unique<ScriptedEInvoiceService>(context->preferences(), context->secureStore(), gate.timing(clock));
        issuer = std::make_unique<einvoice::SaleInvoiceIssuer>(*scripted, context->database(), notifier, [this] { return verify(); });
        // Only the "stale session" case ends the session, so a new sign-in is needed only after
        // that one.
        if (!context->staffSession().isActive())
            signIn(QStringLiteral("CASHIER"));
    }
}

TEST_F(SaleInvoiceTest, ClosingTheDialogDuringTheSendStillStoresTheInvoice)
{
    storeWorkingSettings();
    open();
    gate.open = false;
    QTest::mouseClick(dialog->invoiceButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return gate.pending() == 1; }));
    // The send is held at the gate at this moment, so the rest of the work has to finish without
    // the dialog that started it.
    delete dialog.data();
    gate.releaseAll();
    // There is no dialog left to ask, so the test polls the order row until the status appears.
    ASSERT_TRUE(waitFor([&] { return order().value(QStringLiteral("invoice_status")).toString() == QLatin1String("Kesildi"); }));
    EXPECT_EQ(order().value(QStringLiteral("invoice_uuid")).toString(), QStringLiteral("U2026000000042"));
}

// The invoice is issued whatever happens to the order meanwhile; the dialog says when it could not be noted.
TEST_F(SaleInvoiceTest, AnOrderThatCannotTakeTheNumberKeepsTheSuccessAndSaysSo)
{
    storeWorkingSettings();
    // Two ways for the update to fail: with the row deleted it matches nothing and raises no
    // error, while the trigger makes the statement itself fail. The dialog must report both alike.
    for (const char* spoil : { "DELETE FROM orders WHERE id = 42",
             "CREATE TRIGGER orders_locked BEFORE UPDATE ON orders BEGIN SELECT RAISE(ABORT, 'kilitli'); END" }) {
        SCOPED_TRACE(spoil);
        // Checked at the start of each round, because without usable settings the attempt would
        // end before the gate and the wait below would fail for another reason.
        EXPECT_TRUE(einvoice::hasIntegratorCredentials(await(scripted->settingsStore().loadIntegratorSettings())));
        // Brings back the row deleted in the first round; where order 42 still exists, the insert
        // does nothing.
        exec(QStringLiteral("INSERT OR IGNORE INTO orders (id, total_amount, payment_type, created_at, is_refunded) "
                            "VALUES (42, 5000, 'Nakit', '2026-12-14T10:06:25.250000', 0)"));
        open();
        gate.open = false;
        QTest::mouseClick(dialog->invoiceButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return gate.pending() == 1; })) << dialog->errorText().toStdString();
        // Runs while the send is held, so the order was intact when issuing began and changes only
        // before the result is stored.
        exec(QString::fromUtf8(spoil));
        gate.releaseAll();
        ASSERT_TRUE(waitFor([&] { return !dialog->isIssuing(); }));
        EXPECT_TRUE(dialog->resultText().startsWith(QStringLiteral("Fatura Başarıyla Kesildi: U2026000000042")));
        EXPECT_EQ(dialog->errorText(), QStringLiteral("Fatura bilgisi siparişe kaydedilemedi."));
        // Nothing was stored, so nobody is told of a change, although the invoice itself was
        // issued.
        EXPECT_EQ(changes, 0);
        delete dialog.data();
    }
    // The second round put the row back and its trigger stopped the update, so both columns must
    // still be NULL.
    expectOrderUntouched();
}

} // namespace
} // namespace tarvo::test
