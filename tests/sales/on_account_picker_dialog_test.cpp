/*
 * Tests the picker that chooses a customer for a sale on account, with its search, its quick-add
 * form and its behaviour on failure. open() starts the picker, keeps its task in pending and waits
 * until the first load is over, so tests begin with a settled list. outcome() then runs the task
 * to the chosen customer id, or to nothing after a cancel. Most steps go through the real account
 * services on a temporary database; one test swaps in an insert it can hold back.
 */
#include "accounts/cari_account_service.h"
#include "accounts/customer_service.h"
#include "core/ui/kit_button.h"
#include "core/ui/snack_bar.h"
#include "data/data_change_notifier.h"
#include "platform/clock.h"
#include "sales/on_account_customers.h"
#include "sales/ui/on_account_customer_picker.h"
#include "support/await.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPromise>
#include <QCoroFuture>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using sales::ui::OnAccountCustomerPicker;
using sales::ui::QuickAddCustomerDialog;

namespace {

// The picker over the real current accounts of a fresh database, opened over a shown screen.
class OnAccountPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen.resize(900, 800);
        screen.show();
    }

    // Waits for the insert and returns the new id, so accounts exist before the picker reads them.
    qint64 addAccount(const QString& name, const QString& phone, const QString& type = accounts::kCustomerType,
        double balance = 0)
    {
        return test::await(accounts.addCariAccount(name, phone, type, balance));
    }

    // The picker loads its list asynchronously, and reading rows earlier would show an incomplete
    // list. The null check in the condition covers a picker that closes during the wait.
    QPointer<OnAccountCustomerPicker> open(sales::OnAccountPickerServices services)
    {
        pending.emplace(sales::ui::pickOnAccountCustomer(&screen, std::move(services)));
        QPointer<OnAccountCustomerPicker> picker = screen.findChild<OnAccountCustomerPicker*>();
        EXPECT_TRUE(QTest::qWaitFor([&] { return picker && !picker->isLoading(); }, tarvo::test::kWaitLimitMs));
        return picker;
    }
    QPointer<OnAccountCustomerPicker> open() { return open(sales::onAccountPickerServices(accounts, customers)); }
    // Takes the task out of pending, so each open() allows one call. An empty optional means that
    // no customer was chosen.
    std::optional<qint64> outcome()
    {
        auto task = std::move(*pending);
        pending.reset();
        return test::await(std::move(task));
    }

    // Joins title and subtitle as "title | subtitle", in list order, so one comparison checks
    // content and sorting together. Each row must contain both labels.
    static QStringList titles(OnAccountCustomerPicker* picker)
    {
        QStringList out;
        for (int i = 0; i < picker->customerList()->count(); ++i) {
            QWidget* row = picker->customerList()->itemWidget(picker->customerList()->item(i));
            out.append(row->findChild<QLabel*>(QStringLiteral("pickerTitle"))->text() + QStringLiteral(" | ")
                + row->findChild<QLabel*>(QStringLiteral("pickerSubtitle"))->text());
        }
        return out;
    }
    // Opens the quick-add form, fills it and presses "Kaydet".
    static void quickAdd(OnAccountCustomerPicker* picker, const QString& name, const QString& phone)
    {
        QTest::mouseClick(picker->quickAddButton(), Qt::LeftButton);
        QPointer<QuickAddCustomerDialog> form;
        // The form is looked up anew on each pass, as it may not exist yet. One closed earlier and
        // still awaiting deletion fails the isVisible() check, so the wait goes on. A failed
        // ASSERT leaves this helper only, not the calling test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (form = picker->findChild<QuickAddCustomerDialog*>()) && form->isVisible(); }, tarvo::test::kWaitLimitMs));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Hızlı müşteri ekle"));
        form->nameEdit()->setText(name);
        form->phoneEdit()->setText(phone);
        // The click only starts the saving; callers wait for its effect themselves.
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    }
    static QString barText(QWidget* page)
    {
        auto* host = core::SnackBarHost::existingFor(page);
        return host && host->visibleBar() ? host->visibleBar()->text() : QString();
    }

    // Reads the table directly, past the services under test, and blocks until the rows are there.
    // Suppliers are left out.
    QList<QVariantMap> customerRows()
    {
        return db->run([](data::Sql& sql) {
                     return sql.query(QStringLiteral("SELECT id, name, phone, balance FROM cari_accounts "
                                                     "WHERE type = 'customer' ORDER BY id"));
                 })
            .result();
    }

    // The folders are declared before the database so that they outlive it, and the services come
    // after the database, notifier and clock they use.
    test::TempFolders folders;
    std::unique_ptr<data::DatabaseService> db = test::makeDatabase(folders.dataFolder());
    data::FunctionDataChangeNotifier notifier { [] {} };
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    accounts::CariAccountService accounts { *db, notifier, clock };
    accounts::CustomerService customers { *db, notifier, clock };
    QWidget screen;
    std::optional<QCoro::Task<std::optional<qint64>>> pending;
};

} // namespace

// Checks the sorting and the row texts first, then narrows the list by phone and by name, and
// finally picks a row with the mouse.
TEST_F(OnAccountPickerTest, ListsCustomersAndNarrowsThemWhileTyping)
{
    addAccount(QStringLiteral("zeynep"), QStringLiteral("0532 100 00 00"), accounts::kCustomerType, 125.5);
    const qint64 ayse = addAccount(QStringLiteral("Ayşe"), QString(), accounts::kCustomerType, -40);
    addAccount(QStringLiteral("Toptancı A.Ş."), QStringLiteral("0532 999"), accounts::kSupplierType);
    addAccount(QStringLiteral("Mert"), QStringLiteral("0212 532 11"));

    QPointer<OnAccountCustomerPicker> picker = open();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->windowTitle(), QStringLiteral("Veresiye — Müşteri Seç"));
    // The rows are in name order: zeynep was added first but stands last. A customer without a
    // phone shows the balance alone, without the separating dot, and the supplier does not appear.
    EXPECT_EQ(titles(picker), QStringList({ QStringLiteral("Ayşe | Bakiye: -40.00 ₺"),
                                  QStringLiteral("Mert | 0212 532 11 · Bakiye: 0.00 ₺"),
                                  QStringLiteral("zeynep | 0532 100 00 00 · Bakiye: 125.50 ₺") }));

    // "532" matches zeynep's 0532 and the middle of Mert's 0212 532 11, so a phone is searched at
    // any position. Ayşe has no phone and drops out.
    QTest::keyClicks(picker->searchEdit(), QStringLiteral("532"));
    EXPECT_EQ(titles(picker).size(), 2); // the supplier's phone is not in the list at all
    // Spaces around the text and its case are ignored, so "  ZEY " still finds zeynep. Unlike the
    // key clicks above, setText() replaces the earlier search.
    picker->searchEdit()->setText(QStringLiteral("  ZEY "));
    ASSERT_EQ(titles(picker).size(), 1);
    picker->searchEdit()->setText(QStringLiteral("yok böyle"));
    EXPECT_EQ(picker->customerList()->count(), 0);
    EXPECT_EQ(picker->emptyText(), QStringLiteral("Arama sonucu bulunamadı."));

    picker->searchEdit()->setText(QStringLiteral("ayş"));
    QListWidget* list = picker->customerList();
    // Item views receive mouse events on their viewport, and visualItemRect() uses viewport
    // coordinates. The search left one row, so item 0 is Ayşe.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    // One click is enough to choose and close; no further button is pressed.
    EXPECT_EQ(outcome(), ayse);
}

// Goes through the form three times: with a blank name, with a cancel, and with valid data. The
// table must stay empty until the third.
TEST_F(OnAccountPickerTest, QuickAddPicksTheNewCustomer)
{
    QPointer<OnAccountCustomerPicker> picker = open();
    EXPECT_EQ(picker->emptyText(), QStringLiteral("Henüz müşteri yok.\nHızlı ekle ile oluşturun."));

    // An empty name saves nothing and keeps the picker open.
    quickAdd(picker, QStringLiteral("   "), QStringLiteral("0532"));
    // The save runs after the click, so its message has to be waited for before the table is
    // checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !barText(picker).isEmpty(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(barText(picker), QStringLiteral("Müşteri adı zorunludur."));
    EXPECT_TRUE(customerRows().isEmpty());
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());

    // "Vazgeç" of the form saves nothing either.
    QTest::mouseClick(picker->quickAddButton(), Qt::LeftButton);
    QPointer<QuickAddCustomerDialog> form;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (form = picker->findChild<QuickAddCustomerDialog*>()) && form->isVisible(); }, tarvo::test::kWaitLimitMs));
    form->nameEdit()->setText(QStringLiteral("Vazgeçilen"));
    QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
    // An insert started by mistake could still be queued. Draining the database first makes sure
    // the empty table really means that nothing was saved.
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_TRUE(customerRows().isEmpty());

    quickAdd(picker, QStringLiteral("  Yeni Müşteri "), QStringLiteral("  "));
    // Comes before the table is read: once the picker has returned an id, the insert behind it is
    // done.
    const std::optional<qint64> chosen = outcome();
    const QList<QVariantMap> rows = customerRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(chosen, rows[0].value("id").toLongLong());
    // The name is stored without its outer spaces, and a phone of spaces only becomes NULL rather
    // than an empty string.
    EXPECT_EQ(rows[0].value("name").toString(), QStringLiteral("Yeni Müşteri"));
    EXPECT_TRUE(rows[0].value("phone").isNull());
    EXPECT_DOUBLE_EQ(rows[0].value("balance").toDouble(), 0);
}

// Removes the accounts table, so that both the first load and the later insert fail in the
// database.
TEST_F(OnAccountPickerTest, FailuresKeepThePickerOpen)
{
    // A failing read lists nothing; a failing insert tells so and chooses nothing.
    db->run([](data::Sql& sql) { sql.execute(QStringLiteral("DROP TABLE cari_accounts")); }).waitForFinished();
    QPointer<OnAccountCustomerPicker> picker = open();
    // A failed load looks the same as a customer list that is empty.
    EXPECT_EQ(picker->emptyText(), QStringLiteral("Henüz müşteri yok.\nHızlı ekle ile oluşturun."));
    quickAdd(picker, QStringLiteral("Ali"), QStringLiteral("0532"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !barText(picker).isEmpty(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(barText(picker), QStringLiteral("Müşteri eklenemedi."));
    EXPECT_TRUE(picker && picker->isVisible());
    // The adding state has to be cleared on failure too, or the picker would stay locked with
    // cancel and quick add disabled.
    EXPECT_FALSE(picker->isAdding());
    EXPECT_TRUE(picker->quickAddButton()->isEnabled());

    QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(outcome(), std::nullopt);
}

// Replaces the insert with one that hangs on a promise, which keeps the picker in its adding state
// for as long as the test wants.
TEST_F(OnAccountPickerTest, EscapeWaitsForAQuickAddToFinish)
{
    // The insert is held until the test lets it through.
    auto release = std::make_shared<QPromise<qint64>>();
    // A QPromise has to be started before it reports results. It is shared by the test, which
    // completes it, and the coroutine, which waits on its future.
    release->start();
    sales::OnAccountPickerServices services = sales::onAccountPickerServices(accounts, customers);
    services.addCustomer = [release](QString, std::optional<QString>) -> QCoro::Task<qint64> {
        auto held = release->future();
        co_return co_await held;
    };
    QPointer<OnAccountCustomerPicker> picker = open(services);
    quickAdd(picker, QStringLiteral("Ali"), QString());
    // Escape must arrive while the insert is running, so the test first waits for that state.
    ASSERT_TRUE(QTest::qWaitFor([&] { return picker->isAdding(); }, tarvo::test::kWaitLimitMs));
    EXPECT_FALSE(picker->cancelButton()->isEnabled());
    QTest::keyClick(picker, Qt::Key_Escape);
    // Lets a close that was wrongly accepted take effect, so that the checks below would see it.
    test::drainEvents();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());

    // Adding the result and finishing the promise lets the waiting coroutine go on. The picker
    // then closes by itself with 42, an id that comes from the promise and not from the table.
    release->addResult(42);
    release->finish();
    EXPECT_EQ(outcome(), 42);
}
