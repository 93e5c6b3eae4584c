/*
 * Runs the phone-sized customer list and customer page with chosen rights and checks what the
 * widgets show, what the SQL tables hold afterwards and how often a push was asked for. A test
 * seeds its rows before it opens a screen, because the open helpers return once loading has ended.
 * Actions may finish later than the call that starts them, so they run under a signal spy and are
 * judged after it has fired. The database, dialog and message bar helpers come from the base
 * fixture, and both push counters start at zero in each test.
 */
#include "customer_screens_fixture.h"

#include "accounts/ui/customer_form_dialog.h"
#include "accounts/ui/mobile_customer_screens.h"
#include "core/kit_colors.h"
#include "core/money_text.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/summary_blocks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace tarvo;
using accounts::ui::MobileCustomerDetailScreen;
using accounts::ui::MobileCustomersScreen;

namespace {

class MobileCustomersTest : public test::CustomerScreensTest {
protected:
    // The push callbacks just count, which lets a test tell a customer push from a ledger push.
    // They capture the fixture itself, so a screen must not call them once the test object is
    // gone.
    accounts::ui::CustomerScreenServices phoneServices()
    {
        accounts::ui::CustomerScreenServices s = customerServices();
        s.pushCustomers = [this] { ++customerPushes; };
        s.pushLedger = [this] { ++ledgerPushes; };
        return s;
    }
    MobileCustomersScreen* openList(const QStringList& rights)
    {
        auto* screen = new MobileCustomersScreen(phoneServices(), userWith(rights));
        show(screen, { 390, 780 });
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, test::kWaitLimitMs));
        return screen;
    }
    MobileCustomerDetailScreen* openPage(qint64 id, const QStringList& rights)
    {
        // The row passed in carries a different name from the stored customer. A page that went on
        // showing this row instead of what it loaded would fail the title check in the amounts
        // test.
        accounts::AccountTableRow row;
        row.id = id;
        row.name = QStringLiteral("Liste adı");
        auto* page = new MobileCustomerDetailScreen(phoneServices(), userWith(rights), id, row);
        show(page, { 390, 780 });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, test::kWaitLimitMs));
        return page;
    }
    void run(MobileCustomerDetailScreen* page, const std::function<void()>& start)
    {
        // The spy has to exist before start() runs, or a signal emitted during the click would be
        // missed. The count is looked at first because wait() reacts only to a further emission. A
        // failing ASSERT leaves this helper but not the calling test.
        QSignalSpy done(page, &MobileCustomerDetailScreen::actionFinished);
        start();
        ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    }
    int customerPushes = 0;
    int ledgerPushes = 0;
};

TEST_F(MobileCustomersTest, ListTotalsAndSearchCoverTheMatchingRowsOnly)
{
    addCustomer(QStringLiteral("Ayşe Yıldız"), 120, QStringLiteral("0555 111 22"));
    addCustomer(QStringLiteral("Banu Kaya"), 80.5, QStringLiteral("0532 000"));
    addCustomer(QStringLiteral("Cem Ak"), -30);
    exec(QStringLiteral("UPDATE cari_accounts SET tckn_vkn = '99988877766' WHERE name = 'Cem Ak'"));
    MobileCustomersScreen* screen = openList({ QStringLiteral("musteriler.borc_gorebilir") });
    // 120 + 80.5 = 200.5: the negative balance of -30 is left out of the total, although its row
    // is still listed.
    EXPECT_EQ(screen->headerFigure()->text(), core::formatLira(200.5));
    EXPECT_EQ(screen->listRows().size(), 3);
    EXPECT_EQ(screen->addButton(), nullptr);

    screen->setSearchText(QStringLiteral(" 111 "));
    EXPECT_EQ(screen->listRows().size(), 1) << "part of a phone number finds the customer";
    EXPECT_EQ(screen->headerFigure()->text(), core::formatLira(120));
    screen->setSearchText(QStringLiteral("99988877766"));
    // Cem Ak does hold this number in the table, so the empty result comes from the search
    // skipping that column and not from missing data.
    EXPECT_TRUE(screen->matchingRows().isEmpty()) << "the tax number is not searched";
    EXPECT_EQ(screen->emptyView()->messageLabel()->text(), QStringLiteral("Arama sonucu bulunamadı."));
    EXPECT_EQ(screen->headerFigure()->text(), core::formatLira(0));

    // Without the right to see debts the three customers stay listed, but neither the header nor a
    // row builds its amount widgets. The getters then give null, so code that uses them has to
    // check.
    MobileCustomersScreen* hidden = openList({});
    EXPECT_EQ(hidden->headerFigure(), nullptr);
    ASSERT_EQ(hidden->listRows().size(), 3);
    EXPECT_EQ(hidden->listRows().first()->amounts(), nullptr);
}

TEST_F(MobileCustomersTest, EmptyListInvitesOnlyThoseWhoMayAdd)
{
    MobileCustomersScreen* adder = openList({ QStringLiteral("musteriler.musteri_ekleyebilir") });
    EXPECT_EQ(adder->emptyView()->messageLabel()->text(), QStringLiteral("Müşteri bulunamadı. Sağ üstteki + ile ekleyebilirsiniz."));
    ASSERT_NE(adder->emptyView()->actionButton(), nullptr);
    ASSERT_NE(adder->addButton(), nullptr);

    // Created before the sheet opens, so the completion of the add cannot slip past while the form
    // is being filled in.
    QSignalSpy done(adder, &MobileCustomersScreen::actionFinished);
    adder->addMobileCustomer();
    auto* sheet = waitForDialog<accounts::ui::NewCustomerSheet>(adder);
    ASSERT_NE(sheet, nullptr);
    sheet->nameField()->setText(QStringLiteral("Ali"));
    // Ten digits are one short for a person. The same text passes the number check once the
    // customer is corporate, and the next refusal is then about the empty tax office. The sheet
    // stays open through both refusals and keeps what was typed.
    sheet->taxNumberField()->setText(QStringLiteral("1234567890"));
    click(sheet->saveButton());
    EXPECT_EQ(sheet->errorLabel()->text(), QStringLiteral("TC Kimlik No 11 haneli olmalıdır."));
    sheet->corporateSwitch()->setChecked(true);
    EXPECT_EQ(sheet->taxNumberLabel()->text(), QStringLiteral("VKN *"));
    click(sheet->saveButton());
    EXPECT_EQ(sheet->errorLabel()->text(), QStringLiteral("Kurumsal müşteri için Vergi Dairesi zorunludur."));
    sheet->taxOfficeField()->setText(QStringLiteral("Çankaya"));
    click(sheet->saveButton());
    ASSERT_TRUE(done.wait(test::kWaitLimitMs));
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Müşteri eklendi")));
    EXPECT_EQ(customerPushes, 1);
    EXPECT_EQ(adder->rows().size(), 1);
    // Joining the columns checks both in one comparison: the office name followed by 1 for
    // corporate.
    EXPECT_EQ(text(QStringLiteral("SELECT tax_office || is_corporate FROM cari_accounts")), QStringLiteral("Çankaya1"));

    MobileCustomersScreen* reader = openList({});
    EXPECT_EQ(reader->addButton(), nullptr);
    EXPECT_EQ(reader->emptyView()->actionButton(), nullptr);
}

TEST_F(MobileCustomersTest, AmountsAreReadAsTypedAndSavedMovementsArePushed)
{
    const qint64 id = addCustomer(QStringLiteral("Ayşe"), 0);
    MobileCustomerDetailScreen* page = openPage(id, test::kAllCustomerRights);
    EXPECT_EQ(page->scaffold()->titleLabel()->text(), QStringLiteral("Ayşe"));
    // A comma marks the decimals, and a dot groups thousands if a comma part follows. "1.250"
    // alone could mean 1250 or 1.25, so it is refused with a message of its own instead of being
    // guessed.
    const struct {
        QString typed;
        bool booked;
    } cases[] = { { QStringLiteral("1.250,50"), true }, { QStringLiteral("1.250"), false }, { QStringLiteral("0"), false },
        { QStringLiteral("abc"), false }, { QStringLiteral(" 12,5 "), true } };
    for (const auto& c : cases) {
        page->amountField()->setText(c.typed);
        // Waiting inside the loop keeps one entry from overlapping the next. It also requires
        // refused amounts to emit actionFinished, as otherwise run() would time out on them.
        run(page, [&] { click(page->entryButton()); });
    }
    ASSERT_TRUE(bars->waitFor(
        QStringLiteral("\"1.250\" binlik mi ondalık mı belli değil: binlik ise \"1.250,00\", ondalık ise \"1,250\" yazın.")));
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Geçerli tutar girin")));
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Borç eklendi")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_transactions")), 2);
    // 1250.50 + 12.50 = 1263. The customer starts at 0, so the remaining figure on the page must
    // come to the same sum.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT SUM(amount) FROM cari_transactions")), 1263);
    EXPECT_EQ(ledgerPushes, 2);
    EXPECT_EQ(customerPushes, 0);
    ASSERT_NE(page->summary(), nullptr);
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Kalan")), core::formatLira(1263));
    EXPECT_EQ(page->movementCards().size(), 2);

    // Saved details are pushed as customers; the tax rule of the forms holds here too.
    page->taxNumberField()->setText(QStringLiteral("1234567890"));
    run(page, [&] { click(page->saveInfoButton()); });
    ASSERT_TRUE(bars->waitFor(QStringLiteral("TC Kimlik No 11 haneli olmalıdır.")));
    // A refused save must not push, so the counter is still zero here and the 1 further down
    // belongs to the accepted save alone.
    EXPECT_EQ(customerPushes, 0);
    page->corporateSwitch()->setChecked(true);
    page->taxOfficeField()->setText(QStringLiteral("Kadıköy"));
    run(page, [&] { click(page->saveInfoButton()); });
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Bilgiler güncellendi")));
    EXPECT_EQ(customerPushes, 1);
    EXPECT_EQ(text(QStringLiteral("SELECT tckn_vkn || tax_office || is_corporate FROM cari_accounts")), QStringLiteral("1234567890Kadıköy1"));
    page->corporateSwitch()->setChecked(false);
    page->taxNumberField()->clear();
    run(page, [&] { click(page->saveInfoButton()); });
    // The office field is not cleared by the test, yet the column ends up NULL once the customer
    // is no longer corporate. IFNULL is needed because joining NULL with text gives NULL in SQL,
    // which would hide the flag as well.
    EXPECT_EQ(text(QStringLiteral("SELECT IFNULL(tax_office, 'NULL') || is_corporate FROM cari_accounts")), QStringLiteral("NULL0"));
}

TEST_F(MobileCustomersTest, CollectOnlyPageAndHiddenDebts)
{
    const qint64 id = addCustomer(QStringLiteral("Ayşe"), 100);
    // The debt is a day older than the payment, and the cards run newest first: the payment is the
    // first card and this debt the last. Debts less payments give 100.005 - 100 = 0.005, while the
    // customer's own balance is 100.
    addMovement(id, 100.005, QStringLiteral("debt"), QStringLiteral("2025-03-01T10:00:00"), QStringLiteral("Veresiye"));
    addMovement(id, 100, QStringLiteral("payment"), QStringLiteral("2025-03-02T10:00:00"));
    MobileCustomerDetailScreen* collector
        = openPage(id, { QStringLiteral("musteriler.tahsilat_yapabilir"), QStringLiteral("musteriler.borc_gorebilir") });
    EXPECT_EQ(collector->entryType(), QStringLiteral("TAHSILAT"));
    EXPECT_EQ(collector->corporateSwitch(), nullptr);
    EXPECT_EQ(collector->saveInfoButton(), nullptr);
    EXPECT_EQ(collector->deleteButton(), nullptr);
    EXPECT_TRUE(collector->nameField()->isReadOnly());
    // The right to collect payments leaves a single choice in the type box, so a debt cannot be
    // entered from this page.
    EXPECT_EQ(collector->entryTypeBox()->count(), 1);
    // Debts over payments by 0.005 count as settled: the balance stands in.
    EXPECT_DOUBLE_EQ(collector->totals().remaining, 100);
    EXPECT_EQ(collector->headerFigure()->text(), core::formatLira(100));
    ASSERT_NE(collector->statementButton(), nullptr);
    ASSERT_EQ(collector->movementCards().size(), 2);

    MobileCustomerDetailScreen* editor = openPage(id, { QStringLiteral("musteriler.musteri_duzenleyebilir") });
    EXPECT_EQ(editor->summary(), nullptr);
    EXPECT_EQ(editor->entryCard(), nullptr) << "no entry without the right to see debts";
    EXPECT_EQ(editor->statementButton(), nullptr) << "the statement is a debt figure too";
    EXPECT_EQ(editor->headerFigure(), nullptr);
    const QList<QWidget*> cards = editor->movementCards();
    ASSERT_EQ(cards.size(), 2);
    QStringList texts;
    // The whole card is searched, so the test does not depend on which label holds the dash that
    // replaces the hidden amount.
    for (core::KitLabel* label : cards.first()->findChildren<core::KitLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("—"))) << texts.join(QLatin1Char('|')).toStdString();
    // The older debt keeps its description under the date.
    texts.clear();
    for (core::KitLabel* label : cards.last()->findChildren<core::KitLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Veresiye")));
}

TEST_F(MobileCustomersTest, DeleteOnThePhoneSaysWhyWithoutPunctuation)
{
    const qint64 id = addCustomer(QStringLiteral("Ayşe"), 0);
    addMovement(id, 5, QStringLiteral("payment"), QStringLiteral("2025-03-02T10:00:00"));
    MobileCustomerDetailScreen* page = openPage(id, test::kAllCustomerRights);
    // The click returns while the confirmation is still open, so it can be answered before run()
    // starts waiting. An ASSERT in the lambda leaves just the lambda, and run() then reports the
    // missing completion too.
    run(page, [&] {
        click(page->deleteButton());
        auto* confirm = waitForDialog<accounts::ui::CustomerDeleteConfirmDialog>(page);
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->question(), QStringLiteral("\"Ayşe\" silinsin mi?"));
        click(confirm->deleteButton());
    });
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Hareket kaydı olan müşteri silinemez")));
    // With the movements gone the reason for the refusal is gone too, and the same page can delete
    // the customer without being reopened.
    exec(QStringLiteral("DELETE FROM cari_transactions"));
    QSignalSpy finished(page, &MobileCustomerDetailScreen::finished);
    run(page, [&] {
        click(page->deleteButton());
        auto* confirm = waitForDialog<accounts::ui::CustomerDeleteConfirmDialog>(page);
        ASSERT_NE(confirm, nullptr);
        click(confirm->deleteButton());
    });
    // There is no further wait here: the page must have emitted finished by the time run()
    // returns. Its first argument, true, reports that the customer was deleted.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(customerPushes + ledgerPushes, 0) << "a delete is not pushed";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_accounts")), 0);
}

} // namespace
