/*
 * Works the desktop supplier screens as a user would: the list, the detail dialog, the movements
 * tab, the company form and the hub that holds the tabs. Tests store suppliers and movements, open
 * a screen, wait for its load, then click and type into the dialogs it brings up. Outcomes are
 * checked on the widgets, in the recorded message bars and in the database, including the mirror
 * account that carries a supplier's balance with the opposite sign. Each flow ends with a signal,
 * which has to be awaited before anything is read.
 */
#include "supplier_screens_fixture.h"

#include "accounts/ui/company_hub_screen.h"
#include "accounts/ui/company_info_form.h"
#include "accounts/ui/purchase_invoice_form.h"
#include "accounts/ui/supplier_detail_dialog.h"
#include "accounts/ui/supplier_dialogs.h"
#include "accounts/ui/supplier_movements_screen.h"
#include "accounts/ui/suppliers_screen.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/long_press.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>

using namespace tarvo;
using accounts::ui::SupplierDetailDialog;
using accounts::ui::SupplierDetailRights;
using accounts::ui::SupplierPaymentDialog;
using accounts::ui::SuppliersScreen;

namespace {

// Shares its name with the fixture it extends, so the base is written with its namespace. It adds
// ways to open the list and the detail, to store movements and to pay by typing.
class SupplierScreensTest : public test::SupplierScreensTest {
protected:
    // The rights passed in decide which buttons are drawn. Clearing sessionRights later leaves
    // those buttons in place, which some tests rely on.
    SuppliersScreen* openList(const QStringList& rights = test::kAllSupplierRights)
    {
        auto* screen = new SuppliersScreen(supplierServices(), userWith(rights));
        show(screen);
        EXPECT_TRUE(test::waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    // Opens the dialog without a list behind it. The callback that would reload the list counts
    // its calls in listReloads instead, and `rights` sets the dialog's own three flags apart from
    // the session's rights.
    SupplierDetailDialog* openDetail(qint64 supplierId, SupplierDetailRights rights = { true, true, true })
    {
        host = show(new QWidget);
        userWith(test::kAllSupplierRights);
        auto* dialog = new SupplierDetailDialog(supplierServices(), supplierId, rights, [this] { ++listReloads; }, host);
        // Needed because the detail shows its message bars on itself; without it lastBar(dialog)
        // would have nothing recorded.
        recordBarsOn(dialog);
        dialog->show();
        EXPECT_TRUE(test::waitFor([&] { return !dialog->isLoading(); }));
        return dialog;
    }
    // Writes the row directly, so neither the balance nor the mirror changes. Type and note are
    // variants to allow NULL, and the time is plain text so that blank or unreadable values can be
    // stored.
    void addMovement(qint64 supplierId, const QVariant& type, double amount, const QString& createdAt, const QVariant& note = {})
    {
        onDb([=](data::Sql& sql) {
            sql.execute(QStringLiteral("INSERT INTO supplier_transactions (supplier_id, amount, type, note, created_at) VALUES (?, ?, ?, ?, ?)"),
                { supplierId, amount, type, note, createdAt });
        });
    }
    // Pays through the dialog, typing the amount key by key; gives whether the dialog closed.
    bool payTyped(SupplierDetailDialog* dialog, const QString& typed)
    {
        QSignalSpy ended(dialog, &SupplierDetailDialog::actionFinished);
        click(dialog->payButton());
        auto* payment = waitForDialog<SupplierPaymentDialog>(dialog);
        EXPECT_NE(payment, nullptr);
        if (!payment)
            return false;
        // Real key presses pass through the field's input checks, which setText would go around.
        QTest::keyClicks(payment->amountEdit(), typed);
        click(payment->payButton());
        // A dialog still visible after the click has turned the amount down. It is then cancelled,
        // so that the payment flow ends and sends its signal before the helper returns false.
        if (payment->isVisible()) {
            click(payment->cancelButton());
            EXPECT_TRUE(ended.count() > 0 || ended.wait(test::kWaitLimitMs));
            return false;
        }
        EXPECT_TRUE(ended.count() > 0 || ended.wait(test::kWaitLimitMs));
        // True means that the dialog took the amount and closed. The payment itself can still have
        // been refused, so callers check the bar or the balance.
        return true;
    }

    // Parent of the dialog opened last; each openDetail replaces it with a new widget.
    QWidget* host = nullptr;
    // Counts how often the detail asked for the list behind it to be reloaded.
    int listReloads = 0;
};

TEST_F(SupplierScreensTest, ListKeepsStoredOrderAndColoursWhatIsOwed)
{
    addSupplier(QStringLiteral("Şahin Toptan"));
    addSupplier(QStringLiteral("akın gıda"), 0.01);
    addSupplier(QStringLiteral("Zafer Un"), -5);
    addSupplier(QStringLiteral("Çelik Ambalaj"));
    addSupplier(QStringLiteral("Beta Yağ"), 120);
    SuppliersScreen* screen = openList();
    QStringList names;
    for (int r = 0; r < screen->table()->rowCount(); ++r)
        names.append(screen->table()->item(r, 1)->text());
    // The order follows the raw character codes: capitals before small letters, so Zafer precedes
    // akın, and Ç and Ş after plain letters. It follows neither the Turkish alphabet nor the
    // balance.
    EXPECT_EQ(names, (QStringList { QStringLiteral("Beta Yağ"), QStringLiteral("Zafer Un"), QStringLiteral("akın gıda"),
                         QStringLiteral("Çelik Ambalaj"), QStringLiteral("Şahin Toptan") }));
    const QColor red(0xD3, 0x2F, 0x2F);
    const QColor green(0x38, 0x8E, 0x3C);
    EXPECT_EQ(screen->table()->item(0, 3)->text(), QStringLiteral("120.00 ₺"));
    // Anything above zero is owed and shown red, even 0.01. Zero and a negative balance are green.
    EXPECT_EQ(screen->table()->item(0, 3)->foreground().color(), red);
    EXPECT_EQ(screen->table()->item(1, 3)->foreground().color(), green); // -5
    EXPECT_EQ(screen->table()->item(2, 3)->foreground().color(), red); // 0.01
    EXPECT_EQ(screen->table()->item(3, 3)->foreground().color(), green); // 0
    EXPECT_EQ(screen->table()->item(0, 2)->text(), QStringLiteral("—"));
    EXPECT_EQ(screen->rowActions(0).size(), 3);

    // The payment right alone brings no add button and leaves the detail button as the one action
    // on a row, since paying happens inside the detail.
    SuppliersScreen* limited = openList({ QStringLiteral("firmalar.odeme_yapabilir") });
    EXPECT_EQ(limited->addButton(), nullptr);
    ASSERT_EQ(limited->rowActions(0).size(), 1);
    EXPECT_EQ(limited->rowActions(0).first()->toolTip(), QStringLiteral("Detay"));
}

TEST_F(SupplierScreensTest, AddEditAndDeleteThroughTheListDialogs)
{
    SuppliersScreen* screen = openList();
    EXPECT_TRUE(screen->emptyLabel()->isVisibleTo(screen));
    QSignalSpy done(screen, &SuppliersScreen::actionFinished);
    click(screen->addButton());
    auto* form = waitForDialog<accounts::ui::SupplierFormDialog>(screen);
    ASSERT_NE(form, nullptr);
    // Spaces alone count as an empty name, so the form has to stay open.
    form->nameEdit()->setText(QStringLiteral("   "));
    click(form->saveButton());
    EXPECT_TRUE(form->isVisible()); // no name, no save
    // The spaces around the name are there to be trimmed, and the blank phone below has to be
    // stored as NULL and not as an empty text.
    form->nameEdit()->setText(QStringLiteral("  Kuzey Gıda "));
    form->phoneEdit()->setText(QStringLiteral("  "));
    form->addressEdit()->setPlainText(QStringLiteral("Kadıköy"));
    click(form->saveButton());
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    EXPECT_EQ(lastBar(window.get()), QStringLiteral("Tedarikçi eklendi."));
    EXPECT_EQ(text(QStringLiteral("SELECT company_name || '|' || IFNULL(phone, 'NULL') || '|' || address FROM suppliers")),
        QStringLiteral("Kuzey Gıda|NULL|Kadıköy"));
    ASSERT_EQ(screen->rows().size(), 1);

    // Clearing is needed before each new step: the old signal would make the count check true at
    // once and the test would read the list too early.
    done.clear();
    click(screen->rowActions(0).at(0));
    form = waitForDialog<accounts::ui::SupplierFormDialog>(screen);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tedarikçi Düzenle"));
    // The form opens with the stored values, so saving after a change of contact keeps the
    // address.
    EXPECT_EQ(form->addressEdit()->toPlainText(), QStringLiteral("Kadıköy"));
    form->contactEdit()->setText(QStringLiteral("Ayşe"));
    click(form->saveButton());
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    EXPECT_EQ(lastBar(window.get()), QStringLiteral("Tedarikçi güncellendi."));
    EXPECT_EQ(text(QStringLiteral("SELECT contact_name FROM suppliers")), QStringLiteral("Ayşe"));
    // The mirror account still carries the supplier's name after the edit.
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM cari_accounts")), QStringLiteral("Kuzey Gıda"));

    done.clear();
    click(screen->rowActions(0).at(1));
    auto* confirm = waitForDialog<accounts::ui::SupplierConfirmDialog>(screen);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->question(), QStringLiteral("\"Kuzey Gıda\" tedarikçisini silmek istediğinize emin misiniz?"));
    click(confirm->confirmButton());
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    EXPECT_EQ(lastBar(window.get()), QStringLiteral("Tedarikçi silindi."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 0);
    EXPECT_TRUE(screen->rows().isEmpty());
}

TEST_F(SupplierScreensTest, ListActionsWithoutTheSessionRightWriteNothing)
{
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"));
    SuppliersScreen* screen = openList();
    sessionRights.clear(); // the session lost its rights after the screen was drawn
    // The company names are added to the snapshot so that a deleted supplier shows up in the
    // comparison.
    const QString before = snapshot() + text(QStringLiteral("SELECT group_concat(company_name) FROM suppliers"));
    QSignalSpy done(screen, &SuppliersScreen::actionFinished);
    click(screen->rowActions(0).at(1));
    auto* confirm = waitForDialog<accounts::ui::SupplierConfirmDialog>(screen);
    ASSERT_NE(confirm, nullptr);
    click(confirm->confirmButton());
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    EXPECT_EQ(lastBar(window.get()), QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(snapshot() + text(QStringLiteral("SELECT group_concat(company_name) FROM suppliers")), before);

    SupplierDetailDialog* dialog = openDetail(id);
    // openDetail calls userWith with all rights again, so they have to be taken away a second
    // time, after the dialog has opened.
    sessionRights.clear();
    exec(QStringLiteral("UPDATE suppliers SET balance = 50 WHERE id = %1").arg(id));
    // The dialog was loaded with no debt. It must read the new balance of 50 before a payment of
    // 10 can be accepted.
    test::await(dialog->loadSupplierDetail());
    const QString beforePay = snapshot();
    // The payment dialog closes because 10 is a valid amount. The refusal comes afterwards, from
    // the action, and is shown on the detail.
    EXPECT_TRUE(payTyped(dialog, QStringLiteral("10")));
    EXPECT_EQ(lastBar(dialog), QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(snapshot(), beforePay);
}

TEST_F(SupplierScreensTest, DetailShowsMovementsWithTheirTitlesSignsAndTimes)
{
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"), 150);
    exec(QStringLiteral("UPDATE suppliers SET contact_name = 'Ayşe', phone = NULL WHERE id = %1").arg(id));
    addMovement(id, QStringLiteral("FATURA_ALIMI"), 100, QStringLiteral("2025-03-09T14:05:00"), QStringLiteral("Fatura #A (Alış #1)"));
    addMovement(id, QStringLiteral("ALIM"), 80, QStringLiteral("2025-03-08T10:00:00"));
    addMovement(id, QStringLiteral("ODEME"), 30, QStringLiteral("2025-03-07T09:00:00"));
    // A blank type, like the unknown X below, is shown as a payment with a minus sign. Only
    // FATURA_ALIMI and ALIM among these rows count as purchases.
    addMovement(id, QStringLiteral(""), 5, QStringLiteral(""));
    addMovement(id, QStringLiteral("X"), 1, QStringLiteral("dün"));
    SupplierDetailDialog* dialog = openDetail(id);
    const QList<QWidget*> rows = dialog->movementRows();
    ASSERT_EQ(rows.size(), 5);
    // Finds a label by its object name within one row. A wrong name would give null here, so the
    // names must match those set by the dialog.
    auto cell = [&](int row, const char* name) { return rows.at(row)->findChild<core::KitLabel*>(QString::fromLatin1(name))->text(); };
    // Newest first by the stored text: the unparsable "dün" sorts before the dates, the blank time last.
    EXPECT_EQ(cell(0, "supplierMovementTitle"), QStringLiteral("Ödeme"));
    // A time that cannot be read is shown as it is stored.
    EXPECT_EQ(cell(0, "supplierMovementSubtitle"), QStringLiteral("dün"));
    EXPECT_EQ(cell(0, "supplierMovementAmount"), QStringLiteral("-1.00 ₺"));
    EXPECT_EQ(cell(1, "supplierMovementTitle"), QStringLiteral("Fatura Alımı"));
    // Time and note are joined by a dash; the rows without a note show the time alone.
    EXPECT_EQ(cell(1, "supplierMovementSubtitle"), QStringLiteral("09.03.2025 14:05 — Fatura #A (Alış #1)"));
    EXPECT_EQ(cell(1, "supplierMovementAmount"), QStringLiteral("+100.00 ₺"));
    EXPECT_EQ(cell(2, "supplierMovementTitle"), QStringLiteral("Mal Alımı"));
    EXPECT_EQ(cell(2, "supplierMovementAmount"), QStringLiteral("+80.00 ₺"));
    EXPECT_EQ(cell(3, "supplierMovementTitle"), QStringLiteral("Ödeme"));
    EXPECT_EQ(cell(3, "supplierMovementAmount"), QStringLiteral("-30.00 ₺"));
    // With neither time nor note a single hyphen stands in.
    EXPECT_EQ(cell(4, "supplierMovementSubtitle"), QStringLiteral("-"));
    EXPECT_EQ(cell(4, "supplierMovementAmount"), QStringLiteral("-5.00 ₺"));

    QStringList contacts;
    for (core::KitLabel* line : dialog->contactLines())
        contacts.append(line->text());
    // The phone is NULL, so it gets no line at all, not an empty one.
    EXPECT_EQ(contacts, QStringList { QStringLiteral("Yetkili: Ayşe") });
    EXPECT_EQ(dialog->balanceLabel()->text(), QStringLiteral("150.00 ₺"));
}

TEST_F(SupplierScreensTest, PaymentsBookUpToTheShownDebtAndReadACommaAsTheDecimalMark)
{
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"), 150);
    SupplierDetailDialog* dialog = openDetail(id);
    EXPECT_TRUE(dialog->payButton()->isVisibleTo(dialog));
    // One hundredth above the debt is too much, so the dialog stays open and nothing is booked.
    EXPECT_FALSE(payTyped(dialog, QStringLiteral("150.01")));
    EXPECT_DOUBLE_EQ(supplierBalance(id), 150);
    // The comma is read as a decimal point: 150 - 12.50 leaves 137.50.
    EXPECT_TRUE(payTyped(dialog, QStringLiteral("12,50")));
    EXPECT_EQ(lastBar(dialog), QStringLiteral("12.50 ₺ ödeme kaydedildi."));
    EXPECT_DOUBLE_EQ(supplierBalance(id), 137.5);
    EXPECT_TRUE(payTyped(dialog, QStringLiteral("137.50")));
    EXPECT_EQ(lastBar(dialog), QStringLiteral("137.50 ₺ ödeme kaydedildi."));
    EXPECT_NEAR(supplierBalance(id), 0, 1e-9);
    EXPECT_NEAR(mirrorBalance(id), 0, 1e-9);
    // Both successful payments ask for a reload. The check is a lower bound, so further reloads do
    // no harm.
    EXPECT_GE(listReloads, 2);
    EXPECT_FALSE(dialog->payButton()->isVisibleTo(dialog)); // nothing owed any more

    // Called directly at a zero debt: the refusal, and no dialog.
    QSignalSpy ended(dialog, &SupplierDetailDialog::actionFinished);
    // Called directly because the button is hidden by now; the method has to check the debt for
    // itself.
    dialog->paySupplierFromDetail();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(test::kWaitLimitMs));
    EXPECT_EQ(lastBar(dialog), QStringLiteral("Bu tedarikçiye ödenecek borç bulunmuyor."));
    EXPECT_EQ(lastBarColor(), core::colors::warning);
    // Proving that no dialog appears uses up the whole wait, so the limit is kept at 50 ms.
    EXPECT_EQ(waitForDialog<SupplierPaymentDialog>(dialog, 50), nullptr);
}

TEST_F(SupplierScreensTest, TheFullDebtShownCanBePaidEvenWhenStoredWithFloatNoise)
{
    // Two decimals round this to 108.00, although the stored value is slightly less. A strict
    // comparison with the stored debt would refuse the very amount on the screen.
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"), 107.99999999);
    SupplierDetailDialog* dialog = openDetail(id);
    EXPECT_EQ(dialog->balanceLabel()->text(), QStringLiteral("108.00 ₺"));
    // The allowance for rounding must not reach a full hundredth.
    EXPECT_FALSE(payTyped(dialog, QStringLiteral("108.01")));
    EXPECT_TRUE(payTyped(dialog, QStringLiteral("108.00")));
    EXPECT_EQ(lastBar(dialog), QStringLiteral("108.00 ₺ ödeme kaydedildi."));
    // The tolerance leaves room for the tiny difference of about 0.00000001 between the amount
    // paid and the stored debt.
    EXPECT_NEAR(supplierBalance(id), 0, 1e-6);
}

TEST_F(SupplierScreensTest, DetailEditDeleteAndMissingSupplier)
{
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"));
    exec(QStringLiteral("UPDATE suppliers SET phone = '0555' WHERE id = %1").arg(id));
    SupplierDetailDialog* dialog = openDetail(id);
    QSignalSpy ended(dialog, &SupplierDetailDialog::actionFinished);
    click(dialog->editButton());
    auto* form = waitForDialog<accounts::ui::SupplierFormDialog>(dialog);
    ASSERT_NE(form, nullptr);
    // An emptied field has to clear the stored phone, which then reads as NULL, and its contact
    // line has to go.
    form->phoneEdit()->clear();
    click(form->saveButton());
    ASSERT_TRUE(ended.count() > 0 || ended.wait(test::kWaitLimitMs));
    EXPECT_EQ(text(QStringLiteral("SELECT phone FROM suppliers")), QStringLiteral("NULL"));
    EXPECT_TRUE(dialog->contactLines().isEmpty());

    ended.clear();
    click(dialog->deleteButton());
    auto* confirm = waitForDialog<accounts::ui::SupplierConfirmDialog>(dialog);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->question(), QStringLiteral("\"Kuzey Gıda\" silinsin mi?"));
    click(confirm->confirmButton());
    ASSERT_TRUE(ended.count() > 0 || ended.wait(test::kWaitLimitMs));
    // Once its supplier is deleted the dialog closes itself.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 0);

    // The id no longer exists, so the dialog opens in its error state with a notice and without
    // the pay button.
    SupplierDetailDialog* missing = openDetail(id);
    EXPECT_EQ(missing->windowTitle(), QStringLiteral("Hata"));
    EXPECT_TRUE(missing->notFoundLabel()->isVisibleTo(missing));
    EXPECT_FALSE(missing->payButton()->isVisibleTo(missing));
}

TEST_F(SupplierScreensTest, StatementMakesAMissingMirrorFirstAndRefusesAnAccountOfAnotherKind)
{
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"), 40);
    // Removes the mirror account, which the statement is printed from. Asking for the statement
    // has to create it again from the supplier's balance: 40 owed becomes -40.
    exec(QStringLiteral("DELETE FROM cari_accounts"));
    SupplierDetailDialog* dialog = openDetail(id);
    QSignalSpy printed(dialog, &SupplierDetailDialog::statementFinished);
    click(dialog->statementButton());
    ASSERT_TRUE(printed.count() > 0 || printed.wait(test::kWaitLimitMs));
    // A single print request shows that the statement was handed over in spite of the missing
    // account.
    ASSERT_EQ(handOff.requests.size(), 1);
    EXPECT_DOUBLE_EQ(mirrorBalance(id), -40);

    const qint64 other = addSupplier(QStringLiteral("Güney Gıda"));
    // The id belongs to the second supplier's mirror, but the row is now of another kind, so it
    // must not be printed.
    exec(QStringLiteral("UPDATE cari_accounts SET type = 'customer' WHERE id = %1").arg(other + 1000000));
    SupplierDetailDialog* second = openDetail(other);
    QSignalSpy secondPrinted(second, &SupplierDetailDialog::statementFinished);
    click(second->statementButton());
    ASSERT_TRUE(secondPrinted.count() > 0 || secondPrinted.wait(test::kWaitLimitMs));
    // Still the one request of the first statement; the second ended with a warning.
    EXPECT_EQ(handOff.requests.size(), 1);
    EXPECT_EQ(lastBar(second), QStringLiteral("Cari hesap kaydı bulunamadı."));
    EXPECT_EQ(lastBarColor(), core::colors::warning);
}

TEST_F(SupplierScreensTest, GoodsReceiptFromTheDetailOpensTheFormWithTheSupplierChosen)
{
    // A second supplier, created first, so that a form which simply took the first entry would
    // fail the check on the chosen id.
    addSupplier(QStringLiteral("Alfa"));
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"));
    SuppliersScreen* screen = openList();
    screen->openSupplierDetail(id);
    // The detail is created by the screen, so the wait covers both its appearance and its load.
    ASSERT_TRUE(test::waitFor([&] { return screen->openDetail() && !screen->openDetail()->isLoading(); }));
    click(screen->openDetail()->goodsButton());
    // Searches all top-level windows, since the form opens above a page of its own and not
    // directly under the detail.
    auto* form = waitForTopDialog<accounts::ui::PurchaseInvoiceForm>();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(test::waitFor([&] { return !form->isLoading(); }));
    EXPECT_EQ(form->selectedSupplierId(), id);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Alış Faturası Oluştur"));
    // Set up before the form is closed, so that the signal sent at the end of the chain is not
    // missed.
    QSignalSpy closed(screen, &SuppliersScreen::detailClosed);
    form->reject();
    // The page under the form, then back to the list.
    auto* page = waitForTopDialog<QDialog>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->windowTitle(), QStringLiteral("Alış Faturaları"));
    page->findChild<QToolButton*>(QStringLiteral("purchaseListBack"))->click();
    ASSERT_TRUE(closed.count() > 0 || closed.wait(test::kWaitLimitMs));
}

TEST_F(SupplierScreensTest, MovementsTabListsTheNewest200OfExistingSuppliers)
{
    const qint64 kept = addSupplier(QStringLiteral("Kuzey Gıda"));
    const qint64 gone = addSupplier(QStringLiteral("Eski Firma"));
    onDb([=](data::Sql& sql) {
        // One transaction for all the rows spares a commit for each insert.
        sql.transaction([&] {
            for (int i = 0; i < 250; ++i)
                sql.execute(QStringLiteral("INSERT INTO supplier_transactions (supplier_id, amount, type, note, created_at) VALUES (?, ?, ?, ?, ?)"),
                    { kept, 1.0 + i, i == 249 ? QStringLiteral("X") : QString(i % 2 ? QStringLiteral("ALIM") : QStringLiteral("ODEME")),
                        i == 249 ? QVariant() : QVariant(QStringLiteral("n%1").arg(i)),
                        QDateTime(QDate(2025, 1, 1), QTime(10, 0)).addSecs(60 * i).toString(Qt::ISODate) });
            // Dated 2026, later than all the others, so it would take the first row if movements
            // of deleted suppliers were listed.
            sql.execute(QStringLiteral("INSERT INTO supplier_transactions (supplier_id, amount, type, created_at) VALUES (?, 5, 'ODEME', '2026-01-01T00:00:00')"),
                { gone });
        });
    });
    exec(QStringLiteral("DELETE FROM suppliers WHERE id = %1").arg(gone));
    auto* screen = new accounts::ui::SupplierMovementsScreen(supplierServices());
    show(screen);
    ASSERT_TRUE(test::waitFor([&] { return !screen->isLoading(); }));
    // 250 movements are stored for the remaining supplier, and the tab stops at 200.
    EXPECT_EQ(screen->table()->rowCount(), 200);
    for (int r = 0; r < screen->table()->rowCount(); ++r)
        EXPECT_EQ(screen->table()->item(r, 1)->text(), QStringLiteral("Kuzey Gıda"));
    // The newest row first (the last written, with no type and no note).
    EXPECT_EQ(screen->table()->item(0, 0)->text(), QStringLiteral("01.01.2025 14:09"));
    // The type is read from the item's user data and not from its text. X is unknown and counts as
    // a payment, hence the minus sign below.
    EXPECT_EQ(screen->table()->item(0, 2)->data(Qt::UserRole).toString(), QStringLiteral("Ödeme"));
    // Row 0 is i = 249: 249 minutes after 10:00 is 14:09, and the amount is 1 + 249 = 250.
    EXPECT_EQ(screen->table()->item(0, 3)->text(), QStringLiteral("-250.00 ₺"));
    EXPECT_EQ(screen->table()->item(0, 4)->text(), QStringLiteral("—"));
    // Row 2 is i = 247, an odd number and therefore ALIM, with the amount 1 + 247 = 248.
    EXPECT_EQ(screen->table()->item(2, 2)->data(Qt::UserRole).toString(), QStringLiteral("Alım"));
    EXPECT_EQ(screen->table()->item(2, 3)->text(), QStringLiteral("+248.00 ₺"));
}

TEST_F(SupplierScreensTest, CompanyInformationIsRequiredNamedAndStoredInOneRow)
{
    auto* form = new accounts::ui::CompanyInfoForm(supplierServices(), userWith(test::kAllSupplierRights));
    show(form);
    ASSERT_TRUE(test::waitFor([&] { return !form->isLoading(); }));
    QSignalSpy saved(form, &accounts::ui::CompanyInfoForm::saveFinished);
    form->nameEdit()->setText(QStringLiteral("   "));
    click(form->saveButton());
    // The end signal also comes when the form turns the input down, so it can be awaited here
    // before looking at the error.
    ASSERT_TRUE(saved.count() > 0 || saved.wait(test::kWaitLimitMs));
    EXPECT_TRUE(form->nameError()->isVisibleTo(form));
    EXPECT_EQ(form->nameError()->text(), QStringLiteral("Firma adı zorunludur"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM company_info")), 0);

    saved.clear();
    form->nameEdit()->setText(QStringLiteral(" Tarvo Market "));
    // Blank optional fields are stored as NULL, and the spaces around the name are trimmed.
    form->taxEdit()->setText(QStringLiteral("  "));
    form->phoneEdit()->setText(QStringLiteral("0212"));
    click(form->saveButton());
    ASSERT_TRUE(saved.count() > 0 || saved.wait(test::kWaitLimitMs));
    EXPECT_EQ(lastBar(window.get()), QStringLiteral("Firma bilgileri kaydedildi."));
    EXPECT_EQ(text(QStringLiteral("SELECT id || '|' || my_company_name || '|' || IFNULL(tax_no, 'NULL') || '|' || phone FROM company_info")),
        QStringLiteral("1|Tarvo Market|NULL|0212"));

    saved.clear();
    form->taxEdit()->setText(QStringLiteral("1234567890"));
    click(form->saveButton());
    ASSERT_TRUE(saved.count() > 0 || saved.wait(test::kWaitLimitMs));
    // Saving again has to update the row with id 1; a second row would make the count 2.
    EXPECT_EQ(text(QStringLiteral("SELECT COUNT(*) || '|' || id || '|' || tax_no FROM company_info")), QStringLiteral("1|1|1234567890"));

    // Without rights the form still shows the stored data, but its save button is never created.
    auto* viewer = new accounts::ui::CompanyInfoForm(supplierServices(), userWith({}));
    show(viewer);
    ASSERT_TRUE(test::waitFor([&] { return !viewer->isLoading(); }));
    EXPECT_EQ(viewer->nameEdit()->text(), QStringLiteral("Tarvo Market"));
    EXPECT_EQ(viewer->taxEdit()->text(), QStringLiteral("1234567890"));
    EXPECT_EQ(viewer->saveButton(), nullptr);
}

TEST_F(SupplierScreensTest, HubHoldsTheThreeTabs)
{
    auto* hub = new accounts::ui::CompanyHubScreen(supplierServices(), userWith(test::kAllSupplierRights));
    show(hub);
    ASSERT_EQ(hub->tabBar()->count(), 3);
    EXPECT_EQ(hub->tabBar()->tabText(0), QStringLiteral("Tedarikçiler"));
    EXPECT_EQ(hub->tabBar()->tabText(1), QStringLiteral("Firma Hareketleri"));
    EXPECT_EQ(hub->tabBar()->tabText(2), QStringLiteral("Kendi Firma Bilgilerim"));
    EXPECT_EQ(hub->tabBar()->currentIndex(), 0);
    // Besides being the current index, the suppliers page must really be on screen, as isVisible()
    // is false for a page behind another tab.
    EXPECT_TRUE(hub->suppliersTab()->isVisible());
}

TEST_F(SupplierScreensTest, ALongPressOnARowOpensItsDetail)
{
    addSupplier(QStringLiteral("Beta Yağ"), 120);
    // Created second and sorted after Beta Yağ, so it lies in row 1, the row pressed below.
    const qint64 zafer = addSupplier(QStringLiteral("Zafer Un"));
    SuppliersScreen* screen = openList();
    // Qt item views receive their mouse events on the viewport, and visualItemRect gives its
    // coordinates there too.
    QWidget* viewport = screen->table()->viewport();
    auto* press = viewport->findChild<core::LongPress*>();
    ASSERT_NE(press, nullptr);
    const QPoint onSecond = screen->table()->visualItemRect(screen->table()->item(1, 2)).center();

    // Pressed and let go, or dragged away: nothing opens.
    QTest::mousePress(viewport, Qt::LeftButton, {}, onSecond);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onSecond);
    // The timer is fired by hand instead of waiting for it. False means that letting go had
    // already stopped it.
    EXPECT_FALSE(test::fireTimer(press, QStringLiteral("longPressTimer")));
    QTest::mousePress(viewport, Qt::LeftButton, {}, onSecond);
    // A move of 40 pixels with the button held is a drag, which has to cancel the press before the
    // button is released.
    QTest::mouseMove(viewport, onSecond + QPoint(0, 40));
    EXPECT_FALSE(test::fireTimer(press, QStringLiteral("longPressTimer")));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onSecond + QPoint(0, 40));
    EXPECT_EQ(screen->findChild<SupplierDetailDialog*>(), nullptr);

    QTest::mousePress(viewport, Qt::LeftButton, {}, onSecond);
    // Held without moving, the timer is still running and can be fired, which opens the detail.
    ASSERT_TRUE(test::fireTimer(press, QStringLiteral("longPressTimer")));
    ASSERT_TRUE(test::waitFor([&] { return screen->findChild<SupplierDetailDialog*>() != nullptr; }));
    SupplierDetailDialog* dialog = screen->findChild<SupplierDetailDialog*>();
    EXPECT_TRUE(test::waitFor([&] { return !dialog->isLoading(); }));
    // The dialog must belong to the row under the pointer, not to the first or the selected one.
    EXPECT_EQ(dialog->supplierId(), zafer);
    // The button is let go only after the detail has opened, as with a real long press.
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, onSecond);
    dialog->reject();
}

} // namespace
