/*
 * Drives the phone supplier pages from the outside: a test puts a page on a page stack, clicks its
 * buttons and sheets, then reads labels, message bars and database rows. Rights reach the code in
 * two ways: the list given to userWith decides what a page draws, while sessionRights is changed
 * later to see what an action does once a right is gone. Pages load and act asynchronously, so a
 * signal spy must exist before the click that starts an action, and a page must have stopped
 * loading before its figures are read. The stack member holds the page stack shown last, and
 * helpers that look for the top page depend on it.
 */
#include "supplier_screens_fixture.h"

#include "accounts/ui/mobile_purchase_screens.h"
#include "accounts/ui/mobile_supplier_screens.h"
#include "accounts/ui/supplier_dialogs.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/summary_blocks.h"

#include <QComboBox>
#include <QSignalSpy>

using namespace tarvo;
using core::MobilePageStack;
using accounts::ui::MobileSupplierDetailScreen;
using accounts::ui::MobileSuppliersScreen;
using accounts::ui::PurchaseInvoiceEntryPage;

namespace {

const QSize kPhone { 400, 800 };

// Adds phone-sized page helpers to the shared supplier fixture. Each open helper builds a new
// stack, so one test can open several pages in turn, for instance to compare a user with all
// rights to one with few.
class MobileSupplierTest : public test::SupplierScreensTest {
protected:
    // Returns the page with its own type, so callers reach its members without a cast. It must run
    // before topPage, because it is what sets the stack.
    template <typename Page>
    Page* showPage(Page* page)
    {
        stack = new core::MobilePageStack(page);
        show(stack, kPhone);
        recordBarsOn(page->scaffold()); // the phone page shows its own message bars
        return page;
    }
    MobileSuppliersScreen* openList(const QStringList& rights = test::kAllSupplierRights)
    {
        auto* page = showPage(new MobileSuppliersScreen(supplierServices(), userWith(rights)));
        // EXPECT is used because a gtest ASSERT can only stand in a function returning void. After
        // a timeout the test therefore goes on with a page that is still loading.
        EXPECT_TRUE(test::waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    // Polls the stack until its current widget is a Page, since a page opened by an action may
    // arrive later. A timeout gives null rather than a failure, so callers must check the result
    // before using it.
    template <typename Page>
    Page* topPage()
    {
        Page* found = nullptr;
        (void)test::waitFor([&] { return (found = qobject_cast<Page*>(stack->currentWidget())) != nullptr; });
        return found;
    }
    // The id may be a supplier's own id or that of its mirror account; the tests below open the
    // page with both.
    MobileSupplierDetailScreen* openDetail(qint64 accountId, const QStringList& rights = test::kAllSupplierRights)
    {
        auto* page = showPage(new MobileSupplierDetailScreen(supplierServices(), userWith(rights), accountId));
        EXPECT_TRUE(test::waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    // Runs one whole payment through the sheet. It needs a supplier with debt, because with
    // nothing owed no sheet opens. An ASSERT failing in here leaves only this helper, not the test
    // that called it. On return the action has ended but the page may still be reloading, so wait
    // for isLoading to turn false before reading the summary.
    void pay(MobileSupplierDetailScreen* page, const QString& typed)
    {
        QSignalSpy done(page, &MobileSupplierDetailScreen::actionFinished);
        click(page->payButton());
        auto* sheet = waitForDialog<accounts::ui::SupplierPaymentSheet>(page);
        ASSERT_NE(sheet, nullptr);
        type(sheet->amountEdit(), typed);
        click(sheet->payButton());
        // QSignalSpy::wait only notices a signal sent after it is called. The count is looked at
        // first, because the action may already have finished during the click, and waiting then
        // would run into the limit.
        ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    }

    // Null until showPage has run, and topPage uses it without a check.
    core::MobilePageStack* stack = nullptr;
};

// Three suppliers owe 100, 25,50 and nothing, so the total is ₺125,50. The same list is then
// opened with the payment right alone, to show that the figures and the add action depend on other
// rights.
TEST_F(MobileSupplierTest, ListShowsWhatIsOwedOnlyWithTheListRightAndSearchesTheTurkishWay)
{
    addSupplier(QStringLiteral("İstanbul Gıda"), 100);
    addSupplier(QStringLiteral("Ankara Un"), 25.5);
    addSupplier(QStringLiteral("Zeytin Evi"));
    MobileSuppliersScreen* page = openList();
    ASSERT_EQ(page->cards().size(), 3);
    ASSERT_NE(page->totalFigure(), nullptr);
    EXPECT_EQ(page->totalFigure()->text(), QStringLiteral("₺125,50"));
    // Ankara Un was added second but comes first by name, so the first card must carry its 25,50.
    // That amount counts as a purchase with nothing paid, which leaves all of it as debt.
    auto* first = qobject_cast<core::SupplierListRow*>(page->cards().first());
    ASSERT_NE(first->amounts(), nullptr);
    EXPECT_EQ(first->amounts()->amountFor(QStringLiteral("Alım")), QStringLiteral("₺25,50"));
    EXPECT_EQ(first->amounts()->amountFor(QStringLiteral("Ödeme")), QStringLiteral("₺0,00"));
    EXPECT_EQ(first->amounts()->amountFor(QStringLiteral("Borç")), QStringLiteral("₺25,50"));

    // The blanks around the text are ignored, and a typed i finds the capital İ. The total follows
    // the search: with only İstanbul Gıda left it falls from ₺125,50 to ₺100,00.
    page->setSearchText(QStringLiteral("  istanbul "));
    ASSERT_EQ(page->cards().size(), 1);
    EXPECT_EQ(page->totalFigure()->text(), QStringLiteral("₺100,00"));
    page->setSearchText(QStringLiteral("yok"));
    EXPECT_TRUE(page->cards().isEmpty());
    EXPECT_EQ(page->emptyView()->messageLabel()->text(), QStringLiteral("Arama sonucu bulunamadı."));
    // An empty search result offers no button, only the message.
    EXPECT_EQ(page->emptyView()->actionButton(), nullptr);

    MobileSuppliersScreen* plain = openList({ QStringLiteral("firmalar.odeme_yapabilir") });
    EXPECT_EQ(plain->totalFigure(), nullptr);
    EXPECT_EQ(plain->addAction(), nullptr);
    EXPECT_EQ(qobject_cast<core::SupplierListRow*>(plain->cards().first())->amounts(), nullptr);
}

// The page is drawn once with all rights and its add action is used twice, first with the session
// right in place and then without it.
TEST_F(MobileSupplierTest, AddingNeedsTheAddRight)
{
    MobileSuppliersScreen* page = openList();
    EXPECT_EQ(page->emptyView()->messageLabel()->text(), QStringLiteral("Firma bulunamadı. Sağ üstteki + ile ekleyebilirsiniz."));
    // The spy is set before the click and counts the whole add action, including the time the
    // sheet is open.
    QSignalSpy done(page, &MobileSuppliersScreen::actionFinished);
    click(page->addAction());
    auto* sheet = waitForDialog<accounts::ui::SupplierFormSheet>(page);
    ASSERT_NE(sheet, nullptr);
    sheet->nameEdit()->setText(QStringLiteral(" Yeni Firma "));
    click(sheet->saveButton());
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    EXPECT_EQ(lastBar(page->scaffold()), QStringLiteral("Tedarikçi eklendi"));
    // The list reloads after the save, so the new card is waited for instead of being read at
    // once.
    ASSERT_TRUE(test::waitFor([&] { return page->cards().size() == 1; }));

    // The right taken away: the action does nothing at all.
    sessionRights.clear();
    // The first add left a signal in the spy. Without clearing it the next wait would pass at
    // once, before the second action had ended.
    done.clear();
    click(page->addAction());
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    // A short limit is enough, because the action has already ended. Proving that no sheet appears
    // uses up the whole wait, and the normal limit would slow the test.
    EXPECT_EQ(waitForDialog<accounts::ui::SupplierFormSheet>(page, 50), nullptr);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 1);
}

// A mirror account has the supplier's id plus 1000000, so supplier 7 is mirrored by account
// 1000007. An account whose own id happens to be 7 must not open supplier 7, even though the
// numbers agree.
TEST_F(MobileSupplierTest, ARowOpensOnlyTheSupplierBehindItsMirror)
{
    const qint64 seven = addSupplier(QStringLiteral("Yedi Gıda"), 40);
    ASSERT_GT(seven, 0);
    // A supplier-kind account made by hand under the mirror range: its id names no supplier of its own.
    putAccount(seven, QStringLiteral("supplier"), -5);
    MobileSuppliersScreen* list = openList();
    const QList<accounts::AccountTableRow> rows = list->rows(); // the list reloads behind each detail
    ASSERT_EQ(rows.size(), 2);
    // Both rows are opened in turn from the copied list: the mirror must lead to its supplier, the
    // other account to the not-found page.
    for (const accounts::AccountTableRow& row : rows) {
        SCOPED_TRACE(row.id);
        list->openSupplierRow(row);
        auto* detail = topPage<MobileSupplierDetailScreen>();
        ASSERT_NE(detail, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return !detail->isLoading(); }));
        if (row.id == seven + 1000000) {
            EXPECT_EQ(detail->supplierId(), seven);
            EXPECT_EQ(detail->mirrorId(), seven + 1000000);
            EXPECT_EQ(detail->scaffold()->titleLabel()->text(), QStringLiteral("Yedi Gıda"));
        } else {
            // This row has the same id as a supplier that exists, yet the page reports none. It
            // keeps the account's name as its title and draws no pay button, so no payment can
            // land on the wrong supplier.
            EXPECT_FALSE(detail->supplierId().has_value());
            EXPECT_TRUE(detail->notFoundLabel()->isVisibleTo(detail));
            EXPECT_EQ(detail->scaffold()->titleLabel()->text(), row.name);
            EXPECT_EQ(detail->payButton(), nullptr);
        }
        // The detail must be off the stack before the next row opens, otherwise topPage could find
        // the old detail and test it a second time.
        detail->closePage(false);
        ASSERT_TRUE(test::waitFor([&] { return stack->currentWidget() == list; }));
    }

    // A caller that knows the supplier id gets the same supplier and its mirror.
    MobileSupplierDetailScreen* byId = openDetail(seven);
    EXPECT_EQ(byId->supplierId(), seven);
    EXPECT_EQ(byId->mirrorId(), seven + 1000000);
    QSignalSpy done(byId, &MobileSupplierDetailScreen::actionFinished);
    byId->printMobileSupplierStatement();
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    // One statement was handed on, so a supplier opened by its own id can be printed too.
    ASSERT_EQ(handOff.requests.size(), 1);
}

TEST_F(MobileSupplierTest, AStatementNeverShowsACustomerAccountAtTheMirrorId)
{
    const qint64 eight = addSupplier(QStringLiteral("Sekiz Gıda"));
    // The row at the mirror id stays but changes its kind, so the id still matches and only the
    // type tells that it is no supplier account.
    exec(QStringLiteral("UPDATE cari_accounts SET type = 'customer' WHERE id = %1").arg(eight + 1000000));
    MobileSupplierDetailScreen* page = openDetail(eight + 1000000);
    QSignalSpy done(page, &MobileSupplierDetailScreen::actionFinished);
    page->printMobileSupplierStatement();
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    // The refusal comes before anything is handed on, and the user sees a warning instead of a
    // statement for the wrong account.
    EXPECT_TRUE(handOff.requests.isEmpty());
    EXPECT_EQ(lastBar(page->scaffold()), QStringLiteral("Cari hesap bulunamadı"));
    EXPECT_EQ(lastBarColor(), core::colors::warning);
}

// The debt goes from 20 to 7,50 with a payment of 12,5, then to zero with 7,50. Only after that
// does the pay button answer with a message instead of a sheet.
TEST_F(MobileSupplierTest, PaymentsReadACommaAndAnswerAZeroDebt)
{
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"), 20);
    MobileSupplierDetailScreen* page = openDetail(id);
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Borç")), QStringLiteral("₺20,00"));
    pay(page, QStringLiteral("12,5"));
    EXPECT_EQ(lastBar(page->scaffold()), QStringLiteral("₺12,50 ödeme kaydedildi"));
    EXPECT_DOUBLE_EQ(supplierBalance(id), 7.5);
    // The booked payment shows in the summary only after the page has reloaded. Reading it earlier
    // could still give the old ₺0,00.
    ASSERT_TRUE(test::waitFor([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Ödeme")), QStringLiteral("₺12,50"));
    pay(page, QStringLiteral("7,50"));
    EXPECT_NEAR(supplierBalance(id), 0, 1e-9);
    ASSERT_TRUE(test::waitFor([&] { return !page->isLoading(); }));

    // The pay helper cannot be used here, since it fails when no sheet opens. The spy is set up by
    // hand for the same click.
    QSignalSpy done(page, &MobileSupplierDetailScreen::actionFinished);
    click(page->payButton());
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    EXPECT_EQ(lastBar(page->scaffold()), QStringLiteral("Ödenecek borç bulunmuyor")) << bars->texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(waitForDialog<accounts::ui::SupplierPaymentSheet>(page, 50), nullptr);

    // Without the payment right there is no button and the action does nothing.
    MobileSupplierDetailScreen* other = openDetail(id, { QStringLiteral("firmalar.alis_faturasi_olusturabilir") });
    EXPECT_EQ(other->payButton(), nullptr);
    ASSERT_NE(other->purchaseButton(), nullptr);
    const QString before = snapshot();
    // There is no button to click, so the action is called directly. This shows that the action
    // checks the right itself and does not rely on the missing button.
    test::await(other->payMobileSupplier());
    EXPECT_EQ(snapshot(), before);
}

// The right is asked again when the payment is booked, as on the desktop: a session that lost it
// after the page was drawn pays nothing.
TEST_F(MobileSupplierTest, APaymentWithoutTheSessionRightWritesNothing)
{
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"), 20);
    MobileSupplierDetailScreen* page = openDetail(id);
    ASSERT_NE(page->payButton(), nullptr);
    // Taken before the sheet opens, so that opening it, typing an amount and being refused are all
    // shown to leave the stored data as it was.
    const QString before = snapshot();
    QSignalSpy done(page, &MobileSupplierDetailScreen::actionFinished);
    click(page->payButton());
    auto* sheet = waitForDialog<accounts::ui::SupplierPaymentSheet>(page);
    ASSERT_NE(sheet, nullptr);
    type(sheet->amountEdit(), QStringLiteral("10"));
    sessionRights.clear(); // taken away while the sheet was open
    click(sheet->payButton());
    ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    EXPECT_EQ(lastBar(page->scaffold()), QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(snapshot(), before);
    EXPECT_DOUBLE_EQ(supplierBalance(id), 20);
}

// The page reports its closing with a flag, and true goes out after a delete. The supplier here
// has no debt.
TEST_F(MobileSupplierTest, DeletingFromTheDetailClosesItWithTrue)
{
    const qint64 id = addSupplier(QStringLiteral("Kuzey Gıda"));
    MobileSupplierDetailScreen* page = openDetail(id);
    QSignalSpy closed(page, &core::MobileStackPage::pageClosed);
    click(page->deleteAction());
    auto* confirm = waitForDialog<accounts::ui::SupplierConfirmDialog>(page);
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->question(), QStringLiteral("\"Kuzey Gıda\" silinsin mi?"));
    click(confirm->confirmButton());
    ASSERT_TRUE(closed.count() > 0 || closed.wait(test::kWaitLimitMs));
    // The first call takes the first emission and the second its first argument, which is the
    // flag.
    EXPECT_TRUE(closed.first().first().toBool());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM suppliers")), 0);
}

TEST_F(MobileSupplierTest, MovementsPageSearchesFirmAndNoteAndCountsWhatIsShown)
{
    const qint64 id = addSupplier(QStringLiteral("İzmir Gıda"));
    const qint64 other = addSupplier(QStringLiteral("Bursa Un"));
    // Odd numbers go to İzmir Gıda and even ones to Bursa Un, 125 each. Row 0 is the only invoice
    // purchase and belongs to Bursa; row 1 is the only one with a note and belongs to İzmir. The
    // minutes are padded to two digits, so row 65 gets 10:05.
    onDb([=](data::Sql& sql) {
        for (int i = 0; i < 250; ++i)
            sql.execute(QStringLiteral("INSERT INTO supplier_transactions (supplier_id, amount, type, note, created_at) VALUES (?, 1, ?, ?, ?)"),
                { i % 2 ? id : other, i == 0 ? QStringLiteral("FATURA_ALIMI") : QStringLiteral("ALIM"),
                    i == 1 ? QVariant(QStringLiteral("Ödeme")) : QVariant(), QStringLiteral("2025-03-09T10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')) });
    });
    auto* page = showPage(new accounts::ui::MobileSupplierMovementsScreen(supplierServices()));
    // The rows are waited for as well as the end of loading, so the wait cannot be met by a page
    // that has nothing to show yet.
    ASSERT_TRUE(test::waitFor([&] { return !page->isLoading() && !page->rows().isEmpty(); }));
    EXPECT_EQ(page->cards().size(), 250);
    EXPECT_EQ(page->countFigure()->text(), QStringLiteral("250"));
    // No row here is of a payment type, so the single match can only come from the note of row 1.
    // The count figure drops from 250 to 1 with it.
    page->setSearchText(QStringLiteral("ödeme"));
    EXPECT_EQ(page->cards().size(), 1);
    EXPECT_EQ(page->countFigure()->text(), QStringLiteral("1"));
    page->setSearchText(QStringLiteral("izmir"));
    EXPECT_EQ(page->cards().size(), 125);
    page->setSearchText(QString());
    QStringList kinds;
    // With the search cleared all cards are back, and each kind label is found by its object name.
    // The two stored purchase types must keep different texts on the phone.
    for (QWidget* card : page->cards())
        kinds.append(card->findChild<core::KitLabel*>(QStringLiteral("phoneMovementKind"))->text());
    EXPECT_TRUE(kinds.contains(QStringLiteral("Alış Faturası")));
    EXPECT_TRUE(kinds.contains(QStringLiteral("Alım")));
}

} // namespace
