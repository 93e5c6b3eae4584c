/*
 * Drives the account detail dialog as a user would: a test sets the user's rights, opens the
 * dialog on a stored account, clicks and types, waits for the dialog's signals and compares labels
 * and message bars with the database. Rights act in two places: the flags given to the dialog
 * decide what it shows, while the session's rights decide whether a movement is recorded. Loading,
 * saving and printing run asynchronously, so each step waits for its end before anything is
 * compared.
 */
#include "cari_screens_fixture.h"

#include "accounts/ui/cari_account_detail_dialog.h"
#include "accounts/ui/cari_dialogs.h"
#include "accounts/ui/receipt_detail_dialog.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "support/screenshots.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

using namespace tarvo;
using accounts::ui::CariAccountDetailDialog;
using accounts::ui::CariDetailRights;
using accounts::ui::CariMovementDialog;

namespace {

// Five flags in declaration order; the first is the right to see debts, which the last test clears
// on its own.
CariDetailRights allRights() { return { true, true, true, true, true }; }

class CariDetailTest : public test::CariScreensTest {
protected:
    // Reads the account from the database, shows the dialog on a new host widget and returns once
    // loading is over. The host is the dialog's parent and so owns it.
    CariAccountDetailDialog* open(qint64 id, CariDetailRights rights = allRights())
    {
        // The function returns a value, so the fatal ASSERT macros, which need a void function,
        // cannot be used here.
        const std::optional<accounts::CariAccount> account = test::await(accounts.getCariAccount(id));
        EXPECT_TRUE(account.has_value());
        host = new QWidget;
        show(host);
        auto* dialog = new CariAccountDetailDialog(services(), *account, rights,
            [this]() -> QCoro::Task<> {
                ++changes;
                co_return;
            },
            host);
        dialog->installEventFilter(bars.get()); // the dialog is the page of its message bars
        dialog->show();
        // Loading finishes through the event loop; labels and rows compared earlier could still be
        // unfilled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isLoading(); }, 10000));
        return dialog;
    }
    // Opens the entry (by its button when shown, else by a direct call), types the amount key by key
    // and saves; waits until the entry has run to its end.
    void enter(CariAccountDetailDialog* dialog, bool debt, const QString& typed, const QString& description = {})
    {
        // The spy has to exist before the click, or an early signal would be lost.
        QSignalSpy finished(dialog, &CariAccountDetailDialog::movementFinished);
        core::KitButton* button = debt ? dialog->debtButton() : dialog->paymentButton();
        // A hidden button cannot be clicked, so the direct call tests what happens when the entry
        // is started without it.
        if (button->isVisible())
            click(button);
        else
            dialog->enterCariMovement(debt);
        auto* entry = waitForDialog<CariMovementDialog>(dialog);
        // A failed ASSERT leaves only this helper; the calling test goes on with its own checks.
        ASSERT_NE(entry, nullptr);
        // Real key presses pass through the field's filtering of characters, which setting the
        // text could bypass.
        QTest::keyClicks(entry->amountField(), typed);
        entry->descriptionField()->setText(description);
        click(entry->saveButton());
        // wait() sees only signals that arrive after it starts, so one already recorded is checked
        // for first.
        ASSERT_TRUE(finished.count() > 0 || finished.wait(10000));
    }
    double balanceOf(qint64 id) { return number(QStringLiteral("SELECT balance FROM cari_accounts WHERE id = %1").arg(id)); }
    // The column is called customer_id, but it holds the id of any account, mirrors and hand-made
    // supplier accounts included.
    qint64 movementsOf(qint64 id) { return count(QStringLiteral("SELECT COUNT(*) FROM cari_transactions WHERE customer_id = %1").arg(id)); }

    QWidget* host = nullptr;
    // Counts runs of the callback given to the dialog in open().
    int changes = 0;
};

} // namespace

// Runs a debt and a payment through four kinds of account: a customer, a supplier account made by
// hand, the mirror of a supplier, and a mirror whose supplier was deleted. Each case is first
// refused for want of its one right, then recorded with it.
TEST_F(CariDetailTest, EveryKindOfAccountMovesByItsOwnLedgerAndOnlyWithTheRight)
{
    const qint64 customer = addAccount(QStringLiteral("Müşteri"), QStringLiteral("customer"), 0);
    const qint64 handMade = addAccount(QStringLiteral("Elle Toptancı"), QStringLiteral("supplier"), 0);
    const qint64 supplier = test::await(suppliers.addSupplier(QStringLiteral("Toptan Un")));
    // Gives the supplier 100 to be paid and its mirror -100, so the payment of 40 below has a debt
    // to reduce.
    ASSERT_TRUE(test::await(suppliers.addSupplierPurchaseDebt(supplier, 100)));
    const qint64 mirror = supplier + 1000000;
    const qint64 orphan = test::await(suppliers.addSupplier(QStringLiteral("Kapanan Firma")));
    // Deleting the supplier leaves its mirror account behind, which then has no supplier record to
    // follow.
    test::await(suppliers.deleteSupplier(orphan));
    const qint64 orphanMirror = orphan + 1000000;

    // A debt raises a customer's balance but lowers that of a supplier account, where a negative
    // balance is what we owe. For the live mirror the supplier record moves by the same amount the
    // other way.
    const struct {
        qint64 id;
        bool debt;
        const char* right;
        double delta; // of the account's balance
        double supplierDelta; // of the supplier record behind a mirror
        const char* title;
    } cases[] = {
        { customer, true, "musteriler.musteri_duzenleyebilir", 40, 0, "Borçlandır" },
        { customer, false, "musteriler.tahsilat_yapabilir", -40, 0, "Tahsilat Al" },
        { handMade, true, "musteriler.musteri_duzenleyebilir", -40, 0, "Alış Borcu Ekle" },
        { handMade, false, "musteriler.tahsilat_yapabilir", 40, 0, "Ödeme Yap" },
        { mirror, true, "firmalar.alis_faturasi_olusturabilir", -40, 40, "Alış Borcu Ekle" },
        { mirror, false, "firmalar.odeme_yapabilir", 40, -40, "Ödeme Yap" },
        { orphanMirror, true, "firmalar.alis_faturasi_olusturabilir", -40, 0, "Alış Borcu Ekle" },
        { orphanMirror, false, "firmalar.odeme_yapabilir", 40, 0, "Ödeme Yap" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.id).arg(c.debt ? "borç" : "ödeme").toStdString());
        const QString right = QString::fromLatin1(c.right);

        // Without the right the button is left out, and a direct call is refused by the session.
        QStringList others = test::kAllCariRights;
        // Every right but the one under test is granted, so a refusal can only come from that one.
        others.removeAll(right);
        CariDetailRights without = allRights();
        userWith(others);
        // Clears the dialog flag that matches the right taken from the session; the dialog does
        // not derive its flags from the session here, so both have to be set.
        if (right.endsWith(QLatin1String("musteri_duzenleyebilir")))
            without.customerDebt = false;
        else if (right.endsWith(QLatin1String("tahsilat_yapabilir")))
            without.customerPayment = false;
        else if (right.endsWith(QLatin1String("odeme_yapabilir")))
            without.supplierPayment = false;
        else
            without.supplierPurchase = false;
        CariAccountDetailDialog* refused = open(c.id, without);
        EXPECT_FALSE((c.debt ? refused->debtButton() : refused->paymentButton())->isVisible());
        const QString before = snapshot();
        // The button is hidden, so this takes the direct call. The entry still opens and accepts
        // the amount; the refusal comes only after saving.
        enter(refused, c.debt, QStringLiteral("40"));
        EXPECT_TRUE(bars->waitFor(QStringLiteral("Bu işlem için yetkiniz yok.")));
        EXPECT_EQ(snapshot(), before);
        // Old bars are dropped so that a later wait cannot be satisfied by a message from an
        // earlier step.
        bars->bars.clear();

        userWith(test::kAllCariRights);
        CariAccountDetailDialog* dialog = open(c.id);
        ASSERT_TRUE((c.debt ? dialog->debtButton() : dialog->paymentButton())->isVisible());
        // The accounts carry over from case to case, so changes are measured from here, not from
        // fixed balances. The debt and the payment of 40 cancel out within each pair.
        const double balance = balanceOf(c.id);
        const double supplierBefore = supplierBalance(supplier);
        const qint64 rows = movementsOf(c.id);
        const int changed = changes;
        // Done step by step instead of with enter(), because the title has to be read while the
        // entry is open.
        QSignalSpy finished(dialog, &CariAccountDetailDialog::movementFinished);
        click(c.debt ? dialog->debtButton() : dialog->paymentButton());
        auto* entry = waitForDialog<CariMovementDialog>(dialog);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->windowTitle(), QString::fromUtf8(c.title));
        QTest::keyClicks(entry->amountField(), QStringLiteral("40"));
        click(entry->saveButton());
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_TRUE(bars->waitFor(QStringLiteral("Hareket kaydedildi.")));
        EXPECT_NEAR(balanceOf(c.id), balance + c.delta, 1e-9);
        EXPECT_EQ(movementsOf(c.id), rows + 1);
        // Only the live mirror may move the supplier record. A movement on the orphaned mirror, or
        // on the other accounts, must leave this supplier alone.
        EXPECT_NEAR(supplierBalance(supplier) - supplierBefore, c.id == mirror ? c.supplierDelta : 0, 1e-9);
        // The rule behind the mirror: its balance is always minus the supplier's. After the debt
        // of 40 they stand at -140 and 140, after the payment at -100 and 100.
        EXPECT_NEAR(mirrorBalance(supplier), -supplierBalance(supplier), 1e-9);
        // The open dialog has to show the new balance without being opened again.
        EXPECT_NEAR(dialog->shownAccount().balance, balance + c.delta, 1e-9);
        EXPECT_EQ(changes, changed + 1);
        bars->bars.clear();
    }
    // The opening debt of 100 plus the debt and the payment of 40 made through the mirror; no
    // other case may add a row here.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM supplier_transactions WHERE supplier_id = %1").arg(supplier)), 3);

    // More than the supplier is owed cannot be paid through its ledger.
    CariAccountDetailDialog* dialog = open(mirror);
    // The supplier is owed exactly 100 again (100 + 40 - 40), so 100.02 is too much.
    const QString before = snapshot();
    enter(dialog, false, QStringLiteral("100.02"));
    EXPECT_TRUE(bars->waitFor(QStringLiteral("Ödeme kaydedilemedi! Tutarı kontrol edin.")));
    EXPECT_EQ(bars->colorOf(QStringLiteral("Ödeme kaydedilemedi! Tutarı kontrol edin.")), core::colors::error);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CariDetailTest, TheAmountFieldKeepsTwoDecimalsAndNothingIsRecordedForZero)
{
    userWith(test::kAllCariRights);
    const qint64 customer = addAccount(QStringLiteral("Ayşe"), QStringLiteral("customer"), 0);
    CariAccountDetailDialog* dialog = open(customer);
    // The comma is read as the decimal mark, giving 12.5, and the description loses its outer
    // spaces.
    enter(dialog, true, QStringLiteral("12,5"), QStringLiteral("  Veresiye  "));
    EXPECT_DOUBLE_EQ(balanceOf(customer), 12.5);
    EXPECT_EQ(text(QStringLiteral("SELECT description FROM cari_transactions WHERE customer_id = %1").arg(customer)),
        QStringLiteral("Veresiye"));

    const QString before = snapshot();
    bars->bars.clear();
    // Zero and an empty field end the entry quietly: the finished signal still comes, since
    // enter() waits for it, but no movement is written and no message shown.
    for (const char* typed : { "0", "" })
        enter(dialog, true, QString::fromLatin1(typed));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(bars->bars.isEmpty());

    // A typed text that does not read keeps the entry open with the field's message.
    auto* entry = new CariMovementDialog(QStringLiteral("Borçlandır"), true, dialog);
    // Built directly, without the detail dialog's own flow, so only the field and its message are
    // under test.
    entry->show();
    // Looks the label up on each call, so it gives the message as it stands after the latest key
    // or click.
    const auto message = [entry] { return entry->findChild<QLabel*>(QStringLiteral("amountFieldMessage"))->text(); };
    // Letters and the minus sign are dropped while typing, so "x7-1.2.3" leaves "71.2.3", which is
    // no amount. "12.345" is kept whole but refused, because the dot could mark thousands or
    // decimals.
    const struct {
        const char* keys;
        const char* kept;
        QString message;
    } refused[] = {
        { "a,b", ",", QStringLiteral("\",\" tutar olarak okunamadı. Örneğin 1.250,00 ya da 12,5 yazın.") },
        { "x7-1.2.3", "71.2.3", QStringLiteral("\"71.2.3\" tutar olarak okunamadı. Örneğin 1.250,00 ya da 12,5 yazın.") },
        { "12.345", "12.345",
            QStringLiteral("\"12.345\" binlik mi ondalık mı belli değil: binlik ise \"12.345,00\", ondalık ise \"12,345\" yazın.") },
    };
    for (const auto& r : refused) {
        entry->amountField()->clear();
        QTest::keyClicks(entry->amountField(), QString::fromLatin1(r.keys));
        EXPECT_EQ(entry->amountField()->text(), QString::fromLatin1(r.kept)) << r.keys;
        click(entry->saveButton());
        EXPECT_TRUE(entry->isVisible()) << r.keys;
        EXPECT_EQ(message(), r.message) << r.keys;
    }
    // Two decimals at most once the decimal mark is certain.
    entry->amountField()->clear();
    // The comma settles that the dot groups thousands, so the third decimal is not accepted and
    // "1.250,34" stays. In "12.345" above nothing settled it, and three digits after the dot were
    // kept.
    QTest::keyClicks(entry->amountField(), QStringLiteral("1.250,345"));
    EXPECT_EQ(entry->amountField()->text(), QStringLiteral("1.250,34"));
    // Typing has cleared the message left by the refused "12.345".
    EXPECT_TRUE(message().isEmpty());
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CariDetailTest, ShowsTheBalanceAndOpensTheReceiptNamedByAMovement)
{
    userWith(test::kAllCariRights);
    const qint64 tea = addProduct(QStringLiteral("Çay"), 10);
    // The order is written straight into the tables to fix its number at 15, which the movement's
    // description names below.
    onDb([tea](data::Sql& sql) {
        sql.execute(QStringLiteral("INSERT INTO orders (id, total_amount, payment_type, created_at) "
                                   "VALUES (15, 20, 'Veresiye', '2025-03-09T11:00:00.000000')"));
        sql.execute(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (15, ?, 2, 10)"), { tea });
    });
    const qint64 customer = addAccount(QStringLiteral("Ayşe"), QStringLiteral("customer"), 0);
    // The movement is for 100 while the order totals 20, so the receipt's total further down can
    // only come from the order.
    ASSERT_TRUE(test::await(accounts.recordCariDebt(customer, QStringLiteral("Veresiye satış Fiş #15"), 100)));
    ASSERT_TRUE(test::await(accounts.recordCariPayment(customer, QString(), 40)));

    CariAccountDetailDialog* dialog = open(customer);
    // 100 of debt less 40 paid.
    EXPECT_EQ(dialog->balanceLabel()->text(), QStringLiteral("Borç: 60.00 ₺"));
    test::keepScreenshot(dialog, QStringLiteral("cari-account-detail"));
    EXPECT_EQ(dialog->sideLabel()->text(), QStringLiteral("Borçlu"));
    EXPECT_EQ(dialog->sideLabel()->style().color, QColor(0xD3, 0x2F, 0x2F));
    // Both movements carry the same clock time, so the one entered later, the payment, is row 0
    // and the debt row 1.
    const QList<QWidget*> rows = dialog->movementRows();
    ASSERT_EQ(rows.size(), 2);
    auto* receiptLine = rows[1]->findChild<core::KitLabel*>(QStringLiteral("cariMovementSubtitle"));
    EXPECT_EQ(receiptLine->text(), QStringLiteral("09.03.2025 14:30 · Veresiye satış Fiş #15 · Ürünleri görmek için tıklayın"));
    EXPECT_EQ(receiptLine->style().color, QColor(0x15, 0x65, 0xC0));
    EXPECT_EQ(rows[1]->findChild<core::KitLabel*>(QStringLiteral("cariMovementAmount"))->text(), QStringLiteral("100.00 ₺"));
    // The payment names no receipt, so its row must not invite a click, and clicking it opens
    // nothing.
    EXPECT_FALSE(rows[0]->findChild<core::KitLabel*>(QStringLiteral("cariMovementSubtitle"))->text().contains(QStringLiteral("tıklayın")));

    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_EQ(dialog->findChildren<accounts::ui::ReceiptDetailDialog*>().size(), 0);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    auto* receipt = waitForDialog<accounts::ui::ReceiptDetailDialog>(dialog);
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->titleText(), QStringLiteral("Fiş #15"));
    // The receipt loads its lines asynchronously, as the detail dialog does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !receipt->isLoading(); }, 10000));
    ASSERT_EQ(receipt->lineTexts().size(), 1);
    EXPECT_EQ(receipt->lineTexts()[0].title, QStringLiteral("Çay"));
    // Two pieces at 10.00 give the order's total of 20.00.
    EXPECT_EQ(receipt->lineTexts()[0].subtitle, QStringLiteral("2 adet × 10.00 ₺"));
    EXPECT_EQ(receipt->paymentLabel()->text(), QStringLiteral("Ödeme: Veresiye"));
    EXPECT_EQ(receipt->totalLabel()->text(), QStringLiteral("20.00 ₺"));

    // A purchase invoice that no longer exists shows no lines.
    auto* missing = new accounts::ui::ReceiptDetailDialog({ 7, true }, { db.get(), &sales, &invoices }, dialog);
    // The number 7 with true stands for a purchase invoice, as the title shows; none is stored
    // under it, so loading has to end in the empty notice instead of an error or an endless wait.
    missing->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !missing->isLoading(); }, 10000));
    EXPECT_TRUE(missing->emptyLabel()->isVisible());
    EXPECT_EQ(missing->emptyLabel()->text(), QStringLiteral("Bu fişe ait ürün kalemi bulunamadı"));
    EXPECT_EQ(missing->titleText(), QStringLiteral("Alış Faturası #7"));
}

TEST_F(CariDetailTest, SmallBalancesShowNoSideWord)
{
    userWith(test::kAllCariRights);
    // Three balances too small for a side word. 0.009 already rounds to 0.01 and gets the "Borç"
    // prefix, yet the side label stays hidden, so text and side word follow different limits.
    const struct {
        double balance;
        const char* text;
    } cases[] = { { 0.005, "0,00 ₺" }, { 0.009, "Borç: 0.01 ₺" }, { -0.004, "0,00 ₺" } };
    for (const auto& c : cases) {
        CariAccountDetailDialog* dialog = open(addAccount(QStringLiteral("Az"), QStringLiteral("customer"), c.balance));
        EXPECT_EQ(dialog->balanceLabel()->text(), QString::fromUtf8(c.text));
        EXPECT_FALSE(dialog->sideLabel()->isVisible());
        EXPECT_EQ(dialog->emptyLabel()->text(), QStringLiteral("Henüz hareket yok"));
    }
}

TEST_F(CariDetailTest, TheStatementGoesToThePrintDialogAndAFailureIsShownInRed)
{
    userWith(test::kAllCariRights);
    // The name holds a slash and a colon, which must not reach the file name: both become "_"
    // while the space stays, giving "A_B_ C".
    const qint64 customer = addAccount(QStringLiteral("A/B: C"), QStringLiteral("customer"), 0);
    ASSERT_TRUE(test::await(accounts.recordCariDebt(customer, QString(), 100)));
    CariAccountDetailDialog* dialog = open(customer);
    ASSERT_NE(dialog->statementButton(), nullptr);
    ASSERT_TRUE(dialog->statementButton()->isEnabled());
    EXPECT_EQ(dialog->statementButton()->toolTip(), QStringLiteral("PDF Ekstre"));
    // One spy serves both attempts, as each wait() needs a new signal. The signal also comes when
    // printing fails.
    QSignalSpy printed(dialog, &CariAccountDetailDialog::statementFinished);
    click(dialog->statementButton());
    ASSERT_TRUE(printed.wait(20000));
    // The test's hand-off records the request, so the job name and the start of the PDF data can
    // be checked.
    ASSERT_EQ(handOff.requests.size(), 1);
    EXPECT_EQ(handOff.requests[0].jobName, QStringLiteral("cari_ekstre_A_B_ C.pdf"));
    EXPECT_TRUE(handOff.requests[0].pdf.startsWith("%PDF"));

    // Makes the next hand-off fail; its text has to appear in the message after the fixed prefix.
    handOff.failure = QStringLiteral("yazıcı yanıt vermiyor");
    click(dialog->statementButton());
    ASSERT_TRUE(printed.wait(20000));
    EXPECT_TRUE(bars->waitFor(QStringLiteral("PDF oluşturulamadı: yazıcı yanıt vermiyor")));
    EXPECT_EQ(bars->colorOf(QStringLiteral("PDF oluşturulamadı: yazıcı yanıt vermiyor")), core::colors::error);

    // Without the right to see debts there is no statement, and amounts read "—".
    CariAccountDetailDialog* hidden = open(customer, { false, true, true, true, true });
    // The statement button is not created at all, whereas the debt and payment buttons exist and
    // are merely hidden; code that uses it has to allow for null.
    EXPECT_EQ(hidden->statementButton(), nullptr);
    EXPECT_EQ(hidden->balanceLabel()->text(), QStringLiteral("—"));
    EXPECT_EQ(hidden->movementRows()[0]->findChild<core::KitLabel*>(QStringLiteral("cariMovementAmount"))->text(), QStringLiteral("—"));
}
