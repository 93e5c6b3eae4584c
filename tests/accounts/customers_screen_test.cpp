/*
 * Drives the customer list, its form, its delete question and the detail dialog as a user would,
 * by clicks and keys, then checks the message bars, the widgets and the stored rows. Rights are
 * given twice: the user record or rights value decides which controls are built, while the
 * session's set is asked when something is written. Actions and exports end with a signal, so the
 * tests set up a spy, start the action and read the database only after the signal has come.
 */
#include "customer_screens_fixture.h"

#include "accounts/ui/customer_detail_dialog.h"
#include "accounts/ui/customer_form_dialog.h"
#include "accounts/ui/customers_screen.h"
#include "accounts/ui/paginated_account_table.h"
#include "accounts/ui/receipt_detail_dialog.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/snack_bar.h"
#include "support/xlsx_reader.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>

using namespace tarvo;
using accounts::ui::CustomerDetailDialog;
using accounts::ui::CustomerFormDialog;
using accounts::ui::CustomersScreen;

namespace {

// Opens a list screen and waits for its work, so that the tests below do not depend on timing.
class CustomersScreenTest : public test::CustomerScreensTest {
protected:
    CustomersScreen* open(const QStringList& rights = test::kAllCustomerRights, QSize size = { 1366, 768 })
    {
        auto* screen = new CustomersScreen(customerServices(), userWith(rights));
        show(screen, size);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a pointer. After a timeout the test goes on and is marked as
        // failed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, test::kWaitLimitMs));
        return screen;
    }
    // Runs one action and waits for its end.
    template <typename Start>
    void runAction(CustomersScreen* screen, Start start)
    {
        // The spy must exist before start() runs. Some actions may end inside start(), for
        // instance while a dialog is being waited for, and their signal would be missed otherwise.
        QSignalSpy done(screen, &CustomersScreen::actionFinished);
        start();
        // The count is looked at first because wait() returns true only for a signal that arrives
        // after it is called.
        ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    }
    // A radio option is clicked on its indicator, not in the empty part of its row.
    static void pick(QRadioButton* option) { QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2)); }
    QString name(qint64 id) { return text(QStringLiteral("SELECT name FROM cari_accounts WHERE id = %1").arg(id)); }
};

// Exports while a search is active, then reads the written workbook back cell by cell. The three
// balances, 120, 0 and -30, cover a debt, a settled account and a credit.
TEST_F(CustomersScreenTest, ExportWritesEveryCustomerWhateverTheSearch)
{
    addCustomer(QStringLiteral("Ayşe Yıldız"), 120, QStringLiteral("0555 111"));
    addCustomer(QStringLiteral("Banu Kaya"), 0);
    addCustomer(QStringLiteral("Cem Ak"), -30, QStringLiteral("0532 999"));
    CustomersScreen* screen = open();
    screen->table()->searchField()->setText(QStringLiteral("Ayşe"));
    QTest::keyClick(screen->table()->searchField(), Qt::Key_Return);
    // Makes sure the search really hides two customers before the export starts; without this the
    // row count further down would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->table()->filteredRows().size() == 1; }, test::kWaitLimitMs));

    QSignalSpy exported(screen, &CustomersScreen::exportFinished);
    click(screen->excelButton());
    ASSERT_TRUE(test::waitFor([&] { return exported.count() > 0; }));
    ASSERT_EQ(opener.openedFiles.size(), 1);
    // The date in the name comes from the clock in the services, so the expected name can be
    // written out here.
    EXPECT_TRUE(opener.openedFiles.first().endsWith(QStringLiteral("/Downloads/musteri_listesi_20250309.xlsx")))
        << opener.openedFiles.first().toStdString();
    // The bar says where the file is and opens it again on "Aç".
    const QString done = QStringLiteral("Müşteri listesi kaydedildi: ") + opener.openedFiles.first();
    ASSERT_TRUE(bars->waitFor(done)) << bars->texts().join(" | ").toStdString();
    EXPECT_EQ(bars->colorOf(done), core::colors::success);
    EXPECT_TRUE(screen->excelButton()->isEnabled());
    core::SnackBarHost* host = core::SnackBarHost::forScreen(screen);
    // Tested from left to right, so that a missing host or bar fails the test instead of being
    // dereferenced.
    ASSERT_TRUE(host && host->visibleBar() && host->visibleBar()->actionButton());
    EXPECT_EQ(host->visibleBar()->actionButton()->text(), QStringLiteral("Aç"));
    click(host->visibleBar()->actionButton());
    // The export has opened the file once by itself; the click on the bar makes it two.
    ASSERT_EQ(opener.openedFiles.size(), 2);
    EXPECT_EQ(opener.openedFiles.last(), opener.openedFiles.first());
    const std::optional<test::XlsxWorkbook> book = test::readXlsxFile(opener.openedFiles.first());
    ASSERT_TRUE(book);
    const test::XlsxSheet* sheet = book->sheet(QStringLiteral("Müşteriler"));
    ASSERT_NE(sheet, nullptr);
    const QStringList headers { QStringLiteral("Müşteri Adı"), QStringLiteral("Telefon"), QStringLiteral("Alışveriş Sayısı"),
        QStringLiteral("Açık Hesap"), QStringLiteral("Ödeme"), QStringLiteral("Kalan Borç"), QStringLiteral("Son Ödeme Tarihi"),
        QStringLiteral("Güncel Bakiye") };
    for (int c = 0; c < headers.size(); ++c) {
        // Counts the letter up from A, so c = 2 gives C1. That works for the eight headers here
        // and would end at Z.
        const QString ref = QChar(u'A' + c) + QStringLiteral("1");
        ASSERT_NE(sheet->cell(ref), nullptr) << ref.toStdString();
        EXPECT_EQ(sheet->cell(ref)->text, headers.at(c));
    }
    // One header row and three customers.
    EXPECT_EQ(sheet->rowCount, 4) << "every customer, not only the one the search shows";
    // These accounts have a balance but no movements, so the open and remaining figures come from
    // the balance: 120 gives 120 in both. A credit of 30 leaves both at 0 and shows as -30 in the
    // last column alone.
    const struct {
        int row;
        QString name;
        double open, remaining, balance;
    } expected[] = { { 2, QStringLiteral("Ayşe Yıldız"), 120, 120, 120 }, { 3, QStringLiteral("Banu Kaya"), 0, 0, 0 },
        { 4, QStringLiteral("Cem Ak"), 0, 0, -30 } };
    for (const auto& e : expected) {
        // Builds a reference such as D3 from the column letter and the row of the case.
        const auto cell = [&](char column) { return sheet->cell(QString(QChar(column)) + QString::number(e.row)); };
        ASSERT_NE(cell('A'), nullptr);
        EXPECT_TRUE(cell('A')->isText());
        EXPECT_EQ(cell('A')->text, e.name);
        // These must be real number cells, since a spreadsheet does not add up figures stored as
        // text. B holds the phone and G the date, so they are left out.
        for (char numeric : { 'C', 'D', 'E', 'F', 'H' }) {
            ASSERT_NE(cell(numeric), nullptr) << numeric;
            EXPECT_EQ(cell(numeric)->kind, test::XlsxCell::Kind::number) << numeric << e.row;
        }
        EXPECT_DOUBLE_EQ(cell('C')->number, 0);
        EXPECT_DOUBLE_EQ(cell('D')->number, e.open);
        EXPECT_DOUBLE_EQ(cell('E')->number, 0);
        EXPECT_DOUBLE_EQ(cell('F')->number, e.remaining);
        EXPECT_DOUBLE_EQ(cell('H')->number, e.balance);
        // Nobody has paid yet, so the date may be a missing cell or an empty text; both look the
        // same to the user.
        EXPECT_TRUE(!cell('G') || (cell('G')->isText() && cell('G')->text.isEmpty()));
    }
    ASSERT_NE(sheet->cell(QStringLiteral("B2")), nullptr);
    EXPECT_TRUE(sheet->cell(QStringLiteral("B2"))->isText()) << "a phone number stays a text";
    EXPECT_EQ(sheet->cell(QStringLiteral("B2"))->text, QStringLiteral("0555 111"));
}

// Two exports that write no file: one with nothing to export, which is a warning, and one whose
// folders cannot be made, which is an error.
TEST_F(CustomersScreenTest, ExportWithoutCustomersOrFolderSaysSo)
{
    CustomersScreen* empty = open();
    click(empty->excelButton());
    const QString none = QStringLiteral("Dışa aktarılacak müşteri bulunamadı.");
    ASSERT_TRUE(bars->waitFor(none));
    EXPECT_EQ(bars->colorOf(none), core::colors::warning);

    addCustomer(QStringLiteral("Ayşe"), 10);
    // A separate value, so the folders changed below do not affect the screen opened above.
    accounts::ui::CustomerScreenServices services = customerServices();
    // The export folder's place is taken by a file, so nothing can be written there.
    const QString blocker = QDir(folders.root()).filePath(QStringLiteral("engel"));
    QFile file(blocker);
    // Opening for writing is what creates the file. A folder cannot be made below a file, so
    // creating the path must fail.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Both folders are moved below the file; if documents were still usable, an export that falls
    // back to it could succeed.
    services.exportPlatform.folders.downloads = QDir(blocker).filePath(QStringLiteral("Downloads"));
    services.exportPlatform.folders.documents = QDir(blocker).filePath(QStringLiteral("Belgeler"));
    auto* failing = new CustomersScreen(services, userWith(test::kAllCustomerRights));
    show(failing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failing->isLoading(); }, test::kWaitLimitMs));
    QSignalSpy exported(failing, &CustomersScreen::exportFinished);
    click(failing->excelButton());
    ASSERT_TRUE(test::waitFor([&] { return exported.count() > 0; }));
    QString failure;
    // Only the start of the message is compared, because the rest tells the cause and is not fixed
    // here.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& t : bars->texts())
                if (t.startsWith(QStringLiteral("Excel aktarımı başarısız: ")))
                    failure = t;
            return !failure.isEmpty();
        },
        test::kWaitLimitMs));
    EXPECT_EQ(bars->colorOf(failure), core::colors::error);
    // After a failure the screen must leave its exporting state, or the user could not try again.
    EXPECT_FALSE(failing->isExporting());
    EXPECT_TRUE(opener.openedFiles.isEmpty());
}

// Walks one form through its refusals in the order in which the checks run, name, number, office,
// and saves it in the end. The form stays open throughout, so each step starts from what the
// previous one left in the fields.
TEST_F(CustomersScreenTest, FormRefusesWithItsTextsAndAddsWhatPasses)
{
    CustomersScreen* screen = open();
    QSignalSpy done(screen, &CustomersScreen::actionFinished);
    click(screen->table()->addButton());
    auto* form = waitForDialog<CustomerFormDialog>(screen);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Yeni Müşteri"));
    // A refused save is recognised by two things: the form is still visible and its label shows
    // the message.
    const auto saveShows = [&](const QString& message) {
        click(form->saveButton());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->errorLabel()->text(), message);
    };

    // Name first, whatever the tax fields hold.
    QTest::keyClicks(form->taxNumberField(), QStringLiteral("12345678901"));
    // The number is valid for a person, so the missing name is the sole reason here.
    saveShows(QStringLiteral("Ad Soyad / Ünvan zorunludur."));
    QTest::keyClicks(form->nameField(), QStringLiteral(" Deniz Ltd "));
    // Eleven characters typed as a person stay when the type becomes corporate.
    pick(form->corporateOption());
    EXPECT_EQ(form->taxNumberLabel()->text(), QStringLiteral("Vergi No (VKN) *"));
    EXPECT_EQ(form->taxNumberField()->text(), QStringLiteral("12345678901"));
    // Switching the type does not cut the text that is already there, so the eleven characters are
    // refused by the rule of ten.
    saveShows(QStringLiteral("Kurumsal müşteri için 10 haneli VKN girilmelidir."));
    form->taxNumberField()->clear();
    QTest::keyClicks(form->taxNumberField(), QStringLiteral("123456789012"));
    // Twelve characters are typed and the last two are dropped. The limit acts on new input,
    // unlike the text kept through the switch above.
    EXPECT_EQ(form->taxNumberField()->text(), QStringLiteral("1234567890")) << "typing stops at ten";
    EXPECT_EQ(form->taxCounter()->text(), QStringLiteral("10/10"));
    saveShows(QStringLiteral("Kurumsal müşteri için Vergi Dairesi zorunludur."));
    pick(form->personOption());
    EXPECT_FALSE(form->taxOfficeField()->isVisible());
    // The same ten characters that were right for a company are one too few for a person.
    saveShows(QStringLiteral("TC Kimlik No 11 haneli olmalıdır."));
    pick(form->corporateOption());
    form->taxOfficeField()->setText(QStringLiteral("Kadıköy"));
    form->addressField()->setPlainText(QStringLiteral(" Moda Cd. 5 "));
    click(form->saveButton());
    ASSERT_TRUE(done.wait(test::kWaitLimitMs));

    ASSERT_TRUE(bars->waitFor(QStringLiteral("Müşteri eklendi.")));
    ASSERT_EQ(screen->rows().size(), 1);
    const qint64 id = screen->rows().first().id;
    EXPECT_EQ(name(id), QStringLiteral("Deniz Ltd"));
    // In SQL, joining with NULL makes the whole text NULL. Wrapping just the phone therefore also
    // proves that the other columns are filled.
    EXPECT_EQ(text(QStringLiteral("SELECT tckn_vkn || '|' || tax_office || '|' || is_corporate || '|' || address || '|' || "
                                  "IFNULL(phone, 'NULL') FROM cari_accounts WHERE id = %1")
                       .arg(id)),
        QStringLiteral("1234567890|Kadıköy|1|Moda Cd. 5|NULL"));
    // Four saves were refused by the form and one went through, yet the session was asked once: a
    // form that does not pass never gets as far as the question.
    EXPECT_EQ(askedRights, QStringList { QStringLiteral("musteriler.musteri_ekleyebilir") });
}

// Shows that changing a company into a person removes the office from the stored row, although the
// test never empties the office field.
TEST_F(CustomersScreenTest, EditingToAPersonClearsTheTaxOffice)
{
    const qint64 id = test::await(customers.addCustomer(QStringLiteral("Deniz Ltd"), QStringLiteral("0216"),
        { QStringLiteral("Moda"), QString(), QStringLiteral("1234567890"), QStringLiteral("Kadıköy"), true }));
    CustomersScreen* screen = open();
    QSignalSpy done(screen, &CustomersScreen::actionFinished);
    click(screen->table()->editButton(0));
    auto* form = waitForDialog<CustomerFormDialog>(screen);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Müşteri Düzenle"));
    EXPECT_TRUE(form->corporateOption()->isChecked());
    EXPECT_EQ(form->taxOfficeField()->text(), QStringLiteral("Kadıköy"));
    pick(form->personOption());
    // The ten characters of the company would be refused for a person, while an empty number is
    // accepted.
    form->taxNumberField()->clear();
    click(form->saveButton());
    ASSERT_TRUE(done.wait(test::kWaitLimitMs));
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Müşteri güncellendi.")));
    // The phone was not touched in the form and must come back unchanged, since the form saves all
    // its fields together.
    EXPECT_EQ(text(QStringLiteral("SELECT IFNULL(tckn_vkn, 'NULL') || '|' || IFNULL(tax_office, 'NULL') || '|' || is_corporate "
                                  "|| '|' || phone FROM cari_accounts WHERE id = %1")
                       .arg(id)),
        QStringLiteral("NULL|NULL|0|0216"));
}

// Tries the delete on three customers, one for each outcome, and checks both the message and its
// colour.
TEST_F(CustomersScreenTest, DeleteShowsWhyItRefuses)
{
    const qint64 credit = addCustomer(QStringLiteral("A Alacaklı"), -50);
    // A balance of 0.005 passes as settled, so the refusal has to come from the movement added
    // next.
    const qint64 almost = addCustomer(QStringLiteral("B Hareketli"), 0.005);
    addMovement(almost, 10, QStringLiteral("debt"), QStringLiteral("2025-01-02T10:00:00"));
    const qint64 settled = addCustomer(QStringLiteral("C Temiz"), 0);
    CustomersScreen* screen = open();
    // The names start with A, B and C to fix the row order. The customer that can be deleted comes
    // last, so its removal does not shift the rows of the other cases.
    const struct {
        int row;
        QString message;
        QColor color;
    } cases[] = {
        { 0, QStringLiteral("Borcu olan müşteri silinemez!"), core::colors::warning },
        { 1, QStringLiteral("Hareket kaydı olan müşteri silinemez!"), core::colors::warning },
        { 2, QStringLiteral("Müşteri silindi."), core::colors::success },
    };
    for (const auto& c : cases) {
        // Opening the question and answering it form one action; its signal is awaited after the
        // confirm button is clicked.
        runAction(screen, [&] {
            click(screen->table()->deleteButton(c.row));
            auto* confirm = waitForDialog<accounts::ui::CustomerDeleteConfirmDialog>(screen);
            ASSERT_NE(confirm, nullptr);
            EXPECT_TRUE(confirm->question().endsWith(QStringLiteral("\" müşterisini silmek istediğinize emin misiniz?")));
            click(confirm->deleteButton());
        });
        ASSERT_TRUE(bars->waitFor(c.message)) << c.message.toStdString();
        EXPECT_EQ(bars->colorOf(c.message), c.color);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_accounts WHERE id IN (%1, %2)").arg(credit).arg(almost)), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_accounts WHERE id = %1").arg(settled)), 0);
    // The list has been loaded again after the delete, without the test asking for it.
    EXPECT_EQ(screen->rows().size(), 2);
}

// First half: a user without rights sees no control that writes. Second half: the controls are
// there, but the session has lost its rights in the meantime, and the writes are stopped all the
// same.
TEST_F(CustomersScreenTest, RightsChooseTheControlsAndEveryWriteAsksTheSession)
{
    const qint64 id = addCustomer(QStringLiteral("Ayşe"), 40);
    {
        CustomersScreen* reader = open({});
        EXPECT_FALSE(reader->table()->addButton()->isVisible());
        // Without the right the row buttons are not built at all, hence nullptr, while the add
        // button exists and is hidden.
        EXPECT_EQ(reader->table()->editButton(0), nullptr);
        EXPECT_EQ(reader->table()->deleteButton(0), nullptr);
        EXPECT_FALSE(reader->table()->inputs().showAmounts);
        // A row tap still opens the detail.
        runAction(reader, [&] {
            click(reader->table()->detailButton(0));
            ASSERT_TRUE(QTest::qWaitFor([&] { return reader->openDetail() != nullptr; }, test::kWaitLimitMs));
            EXPECT_EQ(reader->openDetail()->deleteButton(), nullptr);
            reader->openDetail()->close();
        });
    }
    // The record still says yes, the session no longer does: nothing is written.
    CustomersScreen* screen = open(test::kAllCustomerRights);
    EXPECT_TRUE(screen->table()->addButton()->isVisible());
    EXPECT_NE(screen->table()->editButton(0), nullptr);
    // Cleared after the screen is open, so the buttons built for the old rights can still be
    // clicked. This is the case of rights withdrawn during work.
    sessionRights.clear();
    // Compared after both attempts, so a write by either the delete or the edit would show.
    const QString before = snapshot();
    runAction(screen, [&] {
        click(screen->table()->deleteButton(0));
        auto* confirm = waitForDialog<accounts::ui::CustomerDeleteConfirmDialog>(screen);
        ASSERT_NE(confirm, nullptr);
        click(confirm->deleteButton());
    });
    const QString refused = QStringLiteral("Bu işlem için yetkiniz yok.");
    ASSERT_TRUE(bars->waitFor(refused));
    EXPECT_EQ(bars->colorOf(refused), core::colors::error);
    runAction(screen, [&] {
        click(screen->table()->editButton(0));
        auto* form = waitForDialog<CustomerFormDialog>(screen);
        ASSERT_NE(form, nullptr);
        form->nameField()->setText(QStringLiteral("Başka"));
        click(form->saveButton());
    });
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(name(id), QStringLiteral("Ayşe"));
}

// Opens the detail dialog directly, without the list, so that a test can hand it a rights value
// that differs from the session's rights.
class CustomerDetailTest : public CustomersScreenTest {
protected:
    CustomerDetailDialog* openDetail(qint64 id, accounts::ui::CustomerRights rights)
    {
        // The dialog works on the map that getCustomer() gives, so the customer has to be stored
        // before this is called.
        const std::optional<QVariantMap> customer = test::await(customers.getCustomer(id));
        EXPECT_TRUE(customer);
        host = new QWidget;
        show(host);
        // The callback stands in for the list behind the dialog and counts how often it would be
        // told to refresh.
        auto* dialog = new CustomerDetailDialog(customerServices(), *customer, rights, [this] { ++changed; }, host);
        // The recorder is an event filter and sees just the objects it is installed on. It goes on
        // before the dialog is shown, so that messages shown inside the dialog are recorded too.
        dialog->installEventFilter(bars.get());
        dialog->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->isLoading(); }, test::kWaitLimitMs));
        return dialog;
    }
    // The same order as runAction(), but for the dialog's own signal: spy first, then start, then
    // wait unless the signal has already come.
    void runDetail(CustomerDetailDialog* dialog, const std::function<void()>& start)
    {
        QSignalSpy done(dialog, &CustomerDetailDialog::actionFinished);
        start();
        ASSERT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
    }
    // Parent of the dialog. A second openDetail() in one test puts a new widget here, and the
    // first dialog keeps its own parent.
    QWidget* host = nullptr;
    int changed = 0;
};

TEST_F(CustomerDetailTest, CollectOnlyStartsOnCollectionWithReadOnlyDetails)
{
    const qint64 id = addCustomer(QStringLiteral("Ayşe"), 2000);
    sessionRights = { QStringLiteral("musteriler.tahsilat_yapabilir"), QStringLiteral("musteriler.borc_gorebilir") };
    // The second flag is the edit right, the third lets debts be seen and the fourth allows
    // collections. With edit off, no debt can be entered, so collection is the sole choice and is
    // selected from the start.
    CustomerDetailDialog* dialog = openDetail(id, { false, false, true, true });
    EXPECT_EQ(dialog->entryType(), QStringLiteral("TAHSILAT"));
    ASSERT_NE(dialog->entryTypeBox(), nullptr);
    EXPECT_EQ(dialog->entryTypeBox()->count(), 1);
    EXPECT_EQ(dialog->entryTypeBox()->itemText(0), QStringLiteral("Tahsilat Al"));
    EXPECT_EQ(dialog->deleteButton(), nullptr);
    EXPECT_EQ(dialog->renameButton(), nullptr);
    EXPECT_EQ(dialog->contactButton(), nullptr);
    for (QLineEdit* field : { dialog->nameField(), dialog->phoneField(), dialog->addressField(), dialog->taxOfficeField(),
             dialog->taxNumberField(), dialog->noteField() })
        EXPECT_TRUE(field->isReadOnly());
    EXPECT_EQ(dialog->entryButton()->text(), QStringLiteral("Tahsilatı Kaydet"));

    QTest::keyClicks(dialog->amountField(), QStringLiteral("1500"));
    runDetail(dialog, [&] { click(dialog->entryButton()); });
    const QString booked = QStringLiteral("1.500,00 ₺ tahsilat kaydedildi.");
    ASSERT_TRUE(bars->waitFor(booked));
    EXPECT_EQ(bars->colorOf(booked), core::colors::success);
    EXPECT_TRUE(dialog->amountField()->text().isEmpty());
    // One booking, one notice to the owner of the dialog.
    EXPECT_EQ(changed, 1);
    // The balance goes from 2000 to 500 by the collection of 1500, and the label is up to date
    // without reopening the dialog.
    EXPECT_EQ(dialog->remainingLabel()->text(), QStringLiteral("500,00 ₺"));
    EXPECT_EQ(dialog->paidTotalLabel()->text(), QStringLiteral("1.500,00 ₺"));
    // A collection above what is owed is taken; what is left shows as nothing owed.
    QTest::keyClicks(dialog->amountField(), QStringLiteral("800"));
    runDetail(dialog, [&] { click(dialog->entryButton()); });
    // 500 less 800 is -300. The database keeps the credit, while the label below shows 0,00 and no
    // negative debt.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT balance FROM cari_accounts WHERE id = %1").arg(id)), -300);
    EXPECT_EQ(dialog->remainingLabel()->text(), QStringLiteral("0,00 ₺"));

    // A debt asked for without the edit right writes nothing and says nothing.
    dialog->setEntryType(QStringLiteral("BORC"));
    QTest::keyClicks(dialog->amountField(), QStringLiteral("10"));
    const int shown = bars->bars.size();
    // Called directly, because the entry box does not offer the debt type to this user. The
    // refused entry still ends with the signal, or runDetail() would time out.
    runDetail(dialog, [&] { dialog->enterCustomerMovement(); });
    // The two collections from above; the debt of 10 has left no row.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_transactions")), 2);
    EXPECT_EQ(bars->bars.size(), shown);
}

// Follows an amount from the typed text to the stored number. Empty and zero inputs are refused
// before anything is booked.
TEST_F(CustomerDetailTest, AmountKeepsTheTypedCommaAndRefusesZero)
{
    const qint64 id = addCustomer(QStringLiteral("Ayşe"), 0);
    // The rights value passed to openDetail() does not fill the session's set, so the set is
    // filled here; without it the booking would be refused.
    sessionRights = QSet<QString>(test::kAllCustomerRights.begin(), test::kAllCustomerRights.end());
    CustomerDetailDialog* dialog = openDetail(id, { true, true, true, true });
    EXPECT_EQ(dialog->entryType(), QStringLiteral("BORC"));
    for (const QString& typed : { QStringLiteral(""), QStringLiteral("0"), QStringLiteral("0.00") }) {
        dialog->amountField()->setText(typed);
        runDetail(dialog, [&] { click(dialog->entryButton()); });
    }
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Geçerli bir tutar girin.")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_transactions")), 0);

    dialog->amountField()->clear();
    // One key at a time, so the field also has to accept the half-finished '12,' on the way to
    // '12,5'.
    for (const char* key : { "1", "2", ",", "5" })
        QTest::keyClicks(dialog->amountField(), QString::fromLatin1(key));
    EXPECT_EQ(dialog->amountField()->text(), QStringLiteral("12,5"));
    dialog->descriptionField()->setText(QStringLiteral("Veresiye"));
    runDetail(dialog, [&] { click(dialog->entryButton()); });
    ASSERT_TRUE(bars->waitFor(QStringLiteral("12,50 ₺ borç eklendi.")));
    // The comma is read as the decimal mark: '12,5' is stored as 12.5 and shown as 12,50 in the
    // message. Ignoring it would book 125.
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT amount FROM cari_transactions")), 12.5);
    EXPECT_EQ(text(QStringLiteral("SELECT description FROM cari_transactions")), QStringLiteral("Veresiye"));
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT balance FROM cari_accounts WHERE id = %1").arg(id)), 12.5);
}

// Opens the same customer twice, first without and then with the right to see debts, and compares
// what the history shows.
TEST_F(CustomerDetailTest, HistoryShowsDatesReceiptsAndHidesAmountsWithoutTheRight)
{
    const qint64 id = addCustomer(QStringLiteral("Ayşe"), 100);
    addMovement(id, 100, QStringLiteral("debt"), QStringLiteral("2025-03-07T18:45:00"), QStringLiteral("Fiş #15"));
    addMovement(id, 30, QStringLiteral("payment"), QStringLiteral("eski kayıt"));
    addMovement(id, 5, QStringLiteral("payment"), QStringLiteral("2025-03-08T09:00:00"), QStringLiteral(""));
    CustomerDetailDialog* dialog = openDetail(id, { false, true, false, false });
    EXPECT_EQ(dialog->entryTypeBox(), nullptr) << "no entry without the right to see debts";
    EXPECT_EQ(dialog->debtTotalLabel(), nullptr);
    QTableWidget* table = dialog->movementTable();
    // The rows are sorted by the stored text in descending order. 'eski kayıt' begins with a
    // letter, which sorts after the digits of a date, so it comes before 2025-03-08 and
    // 2025-03-07.
    ASSERT_EQ(table->rowCount(), 3);
    // Newest first by the stored text; an unreadable date is shown as stored.
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("eski kayıt"));
    EXPECT_EQ(table->item(1, 3)->text(), QStringLiteral("08.03.2025"));
    // An empty description shows the same dash as a missing one.
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("—"));
    EXPECT_EQ(table->item(2, 3)->text(), QStringLiteral("07.03.2025"));
    EXPECT_EQ(table->item(2, 1)->text(), QStringLiteral("Borç"));
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("3"));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(table->item(row, 4)->text(), QStringLiteral("—")) << "amounts are debt figures";

    // A tap on a plain row does nothing; the receipt's row opens it.
    dialog->openMovementReceipt(1);
    // Lets pending events run, so that a dialog opened late by mistake would be there when the
    // children are counted.
    test::drainEvents();
    EXPECT_EQ(dialog->findChildren<accounts::ui::ReceiptDetailDialog*>().size(), 0);
    EXPECT_EQ(table->item(2, 2)->foreground().color(), QColor(0x15, 0x65, 0xC0));
    dialog->openMovementReceipt(2);
    auto* receipt = waitForDialog<accounts::ui::ReceiptDetailDialog>(dialog);
    ASSERT_NE(receipt, nullptr);
    receipt->close();

    CustomerDetailDialog* seeing = openDetail(id, { false, true, true, false });
    // The sign comes from the type, not from the stored amount, which is positive for both: a debt
    // gets a plus and a payment a minus.
    EXPECT_EQ(seeing->movementTable()->item(2, 4)->text(), QStringLiteral("+100,00 ₺"));
    EXPECT_EQ(seeing->movementTable()->item(0, 4)->text(), QStringLiteral("-30,00 ₺"));
    EXPECT_EQ(seeing->debtTotalLabel()->text(), QStringLiteral("100,00 ₺"));
    // 30 and 5 make 35. The payment with the unreadable date counts too.
    EXPECT_EQ(seeing->paidTotalLabel()->text(), QStringLiteral("35,00 ₺"));
    // This is the stored balance, not 100 less 35, because addMovement() writes the payments
    // without changing the account.
    EXPECT_EQ(seeing->remainingLabel()->text(), QStringLiteral("100,00 ₺"));
}

// Changes contact data and name in one open dialog, then tries the delete twice, with and without
// a movement in the way.
TEST_F(CustomerDetailTest, ContactNameAndDeleteFromTheDetail)
{
    const qint64 id = addCustomer(QStringLiteral("Ayşe"), 0);
    sessionRights = QSet<QString>(test::kAllCustomerRights.begin(), test::kAllCustomerRights.end());
    CustomerDetailDialog* dialog = openDetail(id, { true, true, true, true });
    dialog->taxNumberField()->setText(QStringLiteral(" 123 "));
    dialog->phoneField()->setText(QStringLiteral("0555"));
    runDetail(dialog, [&] { click(dialog->contactButton()); });
    ASSERT_TRUE(bars->waitFor(QStringLiteral("İletişim bilgileri güncellendi.")));
    // The number is trimmed to 123 and stored, and the address field left empty is stored as NULL.
    EXPECT_EQ(text(QStringLiteral("SELECT tckn_vkn || '|' || phone || '|' || IFNULL(address, 'NULL') FROM cari_accounts WHERE id = %1").arg(id)),
        QStringLiteral("123|0555|NULL"))
        << "the contact update takes a tax number of any length";

    dialog->nameField()->setText(QStringLiteral("  "));
    runDetail(dialog, [&] { click(dialog->renameButton()); });
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Müşteri adı zorunludur.")));
    dialog->nameField()->setText(QStringLiteral(" Ayşe Yıldız "));
    runDetail(dialog, [&] { click(dialog->renameButton()); });
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Müşteri adı güncellendi.")));
    // The dialog's own copy of the customer has to follow the rename, because the delete question
    // below quotes the name from it.
    EXPECT_EQ(dialog->customer().value(QStringLiteral("name")).toString(), QStringLiteral("Ayşe Yıldız"));

    // Added behind the dialog's back and with the balance still 0, so the refusal must come from a
    // check at the time of the delete, not from the history loaded earlier.
    addMovement(id, 5, QStringLiteral("payment"), QStringLiteral("2025-03-08T09:00:00"));
    runDetail(dialog, [&] {
        click(dialog->deleteButton());
        auto* confirm = waitForDialog<accounts::ui::CustomerDeleteConfirmDialog>(dialog);
        ASSERT_NE(confirm, nullptr);
        EXPECT_EQ(confirm->question(), QStringLiteral("\"Ayşe Yıldız\" silinsin mi?"));
        click(confirm->deleteButton());
    });
    ASSERT_TRUE(bars->waitFor(QStringLiteral("Hareket kaydı olan müşteri silinemez!")));
    exec(QStringLiteral("DELETE FROM cari_transactions"));
    // A successful delete closes the dialog and may destroy it. The guarded pointer turns null in
    // that case, while the plain one would dangle.
    QPointer<CustomerDetailDialog> guard(dialog);
    runDetail(dialog, [&] {
        click(dialog->deleteButton());
        auto* confirm = waitForDialog<accounts::ui::CustomerDeleteConfirmDialog>(dialog);
        ASSERT_NE(confirm, nullptr);
        click(confirm->deleteButton());
    });
    // Both endings are accepted: the dialog is destroyed already, or it is closed and still
    // waiting to be destroyed.
    EXPECT_TRUE(!guard || !guard->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cari_accounts")), 0);
}

} // namespace
