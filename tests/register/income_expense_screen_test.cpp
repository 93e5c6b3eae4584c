/*
 * Drives the income and expense page and its entry sheet through real widgets against a temporary
 * database, then checks both what is shown and what is stored. A test usually seeds journal rows,
 * signs a user in, opens the page for one entry kind and waits for its load to settle before
 * reading rows, sums or labels. Page and tests share the fixture's session, clock and database, so
 * a change to the session or a trigger on the table shows in the next save. Signing in comes
 * before opening, since the page is built from the current user.
 */
#include "accounting_screen_fixture.h"

#include "auth/permissions.h"
#include "core/operation_mode.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/summary_blocks.h"
#include "register/ui/income_expense_screen.h"
#include "support/screenshots.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>

using namespace tarvo;
using cashregister::AccountingEntryKind;
using cashregister::ui::IncomeExpenseListModel;
using cashregister::ui::IncomeExpenseScreen;
using cashregister::ui::IncomeExpenseSheet;

namespace {

// Phone screens the pages are grabbed at (with TARVO_SCREENSHOTS).
const QList<QSize> kPhoneSizes { QSize(360, 740), QSize(412, 860) };

// Fixes the operation mode to retail, so it cannot vary between the permission cases.
class RetailShop final : public core::OperationModeSource {
public:
    core::BusinessOperationMode operationMode() const override { return core::BusinessOperationMode::retail; }
};

// Adds the page, its injected services and a scripted date picker to the shared accounting
// fixture. The page keeps callbacks into this object, so it must not outlive the fixture.
class IncomeExpenseScreenTest : public test::AccountingScreenFixture {
protected:
    // Builds the services from pointers to fixture members and from lambdas that capture this.
    // They look at the session and activeBranch at the moment of the call, so a test may change
    // either after the page is open and the page will meet the new value.
    cashregister::ui::IncomeExpenseScreenServices pageServices()
    {
        cashregister::ui::IncomeExpenseScreenServices s;
        s.accounting = &accounting;
        s.operations = &operations;
        s.clock = &clock;
        s.branchSources = { [this](const QVariantMap& record) { return session.isStaffSessionValidFor(record); },
            [this] { return QtFuture::makeReadyFuture(activeBranch); } };
        s.hasPermission = [this](const QVariantMap& record, const QString& module, const QString& key) {
            return checks.hasPermission(record, module, key);
        };
        // Stands in for the date picker: it ignores the range it is offered and answers with
        // pickedRange, where an empty value means the user cancelled. Counting the calls in picks
        // lets a test wait for a click to reach the picker even when the answer changes nothing on
        // screen.
        s.pickStart = [this](QWidget*, core::ReportDateRange) -> QCoro::Task<std::optional<core::ReportDateRange>> {
            ++picks;
            co_return pickedRange ? std::optional<core::ReportDateRange>(*pickedRange) : std::nullopt;
        };
        // Both tiles share one picker, so picks counts calls from either end.
        s.pickEnd = s.pickStart;
        return s;
    }
    // Shows the page at a phone-like size and returns once its first load is over. It is void
    // because ASSERT_TRUE returns from the function it stands in; a timeout therefore ends this
    // helper and marks the test as failed, but the calling test runs on.
    void openPage(AccountingEntryKind kind)
    {
        page = std::make_unique<IncomeExpenseScreen>(pageServices(), user, kind);
        page->resize(400, 760);
        page->show();
        ASSERT_TRUE(settlePage());
    }
    // Runs the event loop until the page stops loading, for up to 8 seconds. Without a page the
    // condition stays false, so the answer is false after the full wait.
    bool settlePage()
    {
        return QTest::qWaitFor([this] { return page && !page->isLoading(); }, 8000);
    }
    // Needs a user who may add entries, because addAction() is null for others. Callers check the
    // returned sheet before using it.
    IncomeExpenseSheet* openSheet()
    {
        page->addAction()->click();
        return waitForDialog<IncomeExpenseSheet>();
    }
    // The category defaults to the income one, so expense rows pass their own. The rows carry no
    // branch.
    void insertRow(const QString& type, const QString& method, double amount, const QString& createdAt,
        const QString& category = QStringLiteral("Gelir"))
    {
        insertJournal(type, method, amount, createdAt, std::nullopt, category);
    }

    // Declared before checks, which is constructed from it.
    RetailShop mode;
    auth::PermissionChecks checks { [this](const QVariantMap& record) { return session.isStaffSessionValidFor(record); }, mode };
    // What the next pick answers; empty means cancelled.
    std::optional<core::ReportDateRange> pickedRange;
    int picks = 0;
    // Declared last, so it is destroyed first, while the services and checks it calls still exist.
    std::unique_ptr<IncomeExpenseScreen> page;
};

// Checks which rows the default range and the entry kind let in, and how payment methods add up.
// Both pages read the same eight rows, so each also proves that the other kind stays out.
TEST_F(IncomeExpenseScreenTest, OneKindOverTheMonthSoFarWithItsSums)
{
    // The range runs from the 1st at 00:00 to the end of today (10 March).
    insertRow(QStringLiteral("GELIR"), QStringLiteral("KASA"), 100, QStringLiteral("2026-03-01T00:00:00.000"));
    // Later today than the middle of the day and still inside: the range ends with the day, not
    // with the current time.
    insertRow(QStringLiteral("GELIR"), QStringLiteral("BANKA"), 50.5, QStringLiteral("2026-03-10T23:59:59.999"));
    // The category differs from the other income rows, yet the row is listed: the type decides.
    insertRow(QStringLiteral("GELIR"), QStringLiteral("KASA"), 20, QStringLiteral("2026-03-05T12:00:00.000"), QStringLiteral("Satış"));
    insertRow(QStringLiteral("GELIR"), QStringLiteral("NAKIT"), 7, QStringLiteral("2026-03-06T12:00:00.000"));
    insertRow(QStringLiteral("GIDER"), QStringLiteral("KASA"), 30, QStringLiteral("2026-03-07T12:00:00.000"), QStringLiteral("Gider"));
    insertRow(QStringLiteral("GIDER"), QStringLiteral("BANKA"), 12, QStringLiteral("2026-03-08T12:00:00.000"), QStringLiteral("Gider"));
    // The two 999 rows lie just outside the range, the first at midnight after today and the
    // second one millisecond before 1 March. Either one slipping in would show plainly in the
    // sums.
    insertRow(QStringLiteral("GELIR"), QStringLiteral("KASA"), 999, QStringLiteral("2026-03-11T00:00:00.000"));
    insertRow(QStringLiteral("GELIR"), QStringLiteral("KASA"), 999, QStringLiteral("2026-02-28T23:59:59.999"));
    // No permission key is given: listing and summing work without one.
    signInWith({});

    openPage(AccountingEntryKind::income);
    EXPECT_EQ(page->scaffold()->titleLabel()->text(), QStringLiteral("Gelirler"));
    EXPECT_EQ(page->dateBar()->startTile()->valueLabel()->text(), QStringLiteral("1/3/2026"));
    EXPECT_EQ(page->dateBar()->endTile()->valueLabel()->text(), QStringLiteral("10/3/2026"));
    // The rows of 1, 5, 6 and 10 March remain.
    ASSERT_EQ(page->rows().size(), 4);
    for (const cashregister::AccountingEntryLine& row : page->rows())
        EXPECT_EQ(row.type, QStringLiteral("GELIR"));
    // NAKIT is listed but counted in neither sum.
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Nakit")), QStringLiteral("₺120,00"));
    // Cash is 100 + 20 = 120 and card is 50.50, which makes 170.50. With the NAKIT row of 7 the
    // total would be 177.50.
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Pos")), QStringLiteral("₺50,50"));
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Toplam")), QStringLiteral("₺170,50"));
    IncomeExpenseListModel* model = page->model();
    ASSERT_EQ(model->rowCount(), 4);
    // The row of 10 March was inserted second but comes first, so the order follows the time and
    // not the insertion. Its stored BANKA is shown as a card payment.
    const QModelIndex newest = model->index(0, 0);
    EXPECT_EQ(newest.data(IncomeExpenseListModel::timeRole).toString(), QStringLiteral("10/03/2026 23:59"));
    EXPECT_EQ(newest.data(IncomeExpenseListModel::methodRole).toString(), QStringLiteral("Kredi Kartı"));
    EXPECT_EQ(newest.data(IncomeExpenseListModel::amountRole).toString(), QStringLiteral("₺50,50"));
    EXPECT_TRUE(page->listView()->isVisible());
    test::keepScreenshotsAt(page.get(), QStringLiteral("income-page"), kPhoneSizes);

    // Closes the income page before the next one is built; assigning over it would construct the
    // new page while the old one was still alive.
    page.reset();
    openPage(AccountingEntryKind::expense);
    EXPECT_EQ(page->scaffold()->titleLabel()->text(), QStringLiteral("Giderler"));
    ASSERT_EQ(page->rows().size(), 2);
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Nakit")), QStringLiteral("₺30,00"));
    // The bank sum has a different label here than on the income page, where it is asked for as
    // Pos. The total is 30 + 12 = 42.
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Kredi Kartı")), QStringLiteral("₺12,00"));
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Toplam")), QStringLiteral("₺42,00"));
    test::keepScreenshotsAt(page.get(), QStringLiteral("expense-page"), kPhoneSizes);
}

// Covers both ways to the sheet, the action in the page header and the button in the empty list.
// They must appear and vanish together. No rows are inserted, so the empty view shows in each
// case.
TEST_F(IncomeExpenseScreenTest, OnlyUsersWhoMayAddSeeThePlusAndEkle)
{
    // One user to try: the granted keys, the role, and whether adding should be offered.
    struct Case {
        const char* name;
        QStringList keys;
        QString role;
        bool mayAdd;
    };
    // The administrator passes with no key at all, while a plain user needs the exact add key;
    // holding the close and delete keys does not stand in for it.
    for (const Case& c : QList<Case> { { "administrator", {}, QStringLiteral("ADMIN"), true },
             { "add right", { cashregister::kMayAddAccountingEntries }, QStringLiteral("USER"), true },
             { "other rights", { cashregister::kMayCloseDay, cashregister::kMayDeleteAccountingEntries },
                 QStringLiteral("USER"), false } }) {
        SCOPED_TRACE(c.name);
        signInWith(c.keys, c.role);
        openPage(AccountingEntryKind::income);
        EXPECT_EQ(page->addAction() != nullptr, c.mayAdd);
        EXPECT_TRUE(page->emptyView()->isVisible());
        EXPECT_EQ(page->emptyView()->messageLabel()->text(), QStringLiteral("Kayıtlı gelir bulunamadı."));
        EXPECT_EQ(page->emptyView()->actionButton() != nullptr, c.mayAdd);
        // An empty list still shows its sums, as zero and not as blanks.
        for (const QString& label : { QStringLiteral("Nakit"), QStringLiteral("Pos"), QStringLiteral("Toplam") })
            EXPECT_EQ(page->summary()->amountFor(label), QStringLiteral("₺0,00"));
        // The page goes before the next case signs in another user.
        page.reset();
    }
}

// Follows one sheet through refused input, a failed write and a successful retry. The same sheet
// is used throughout, so leftovers of an earlier step would show in a later one.
TEST_F(IncomeExpenseScreenTest, TheSheetSavesOnlyMoneyAndKeepsItsInputOnAFailure)
{
    signInWith({ cashregister::kMayAddAccountingEntries });
    openPage(AccountingEntryKind::income);
    IncomeExpenseSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->methodBox()->currentText(), QStringLiteral("Nakit"));

    // What does not read as money above 0 leaves the sheet open and writes nothing.
    struct Refused {
        QString title;
        QString amount;
    };
    // In order: a title of blanks, no amount, a number too large for a double, a word that number
    // parsers may accept, a negative amount, and zero written with a decimal comma.
    for (const Refused& r : QList<Refused> { { QStringLiteral("  "), QStringLiteral("10") },
             { QStringLiteral("Kira"), QString() }, { QStringLiteral("Kira"), QStringLiteral("1e400") },
             { QStringLiteral("Kira"), QStringLiteral("nan") }, { QStringLiteral("Kira"), QStringLiteral("-5") },
             { QStringLiteral("Kira"), QStringLiteral("0,00") } }) {
        sheet->titleEdit()->setText(r.title);
        sheet->amountEdit()->setText(r.amount);
        sheet->saveButton()->click();
        // Lets a write finish, had the click started one, so that the row count after the loop can
        // be relied on.
        ASSERT_TRUE(test::drainDatabase(*db));
        EXPECT_TRUE(sheet->isVisible()) << r.amount.toStdString();
        EXPECT_FALSE(sheet->isSaving());
    }
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 0);

    // A failed write keeps the sheet with what was typed.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON accounting_transactions BEGIN SELECT RAISE(ABORT, 'x'); END"));
    sheet->titleEdit()->setText(QStringLiteral("Telefon satışı"));
    typeKeys(sheet->amountEdit(), QStringLiteral("2500,75"));
    // The second method is the one stored as BANKA, which the retry checks below.
    sheet->methodBox()->setCurrentIndex(1);
    bool done = false;
    // The lambda holds done by reference and stays connected, so it fires again on the retry; done
    // must live as long as the sheet can emit.
    QObject::connect(sheet, &IncomeExpenseSheet::saveFinished, [&done] { done = true; });
    sheet->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 8000));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->errorLine()->text(), QStringLiteral("Kayıt eklenemedi!"));
    EXPECT_TRUE(sheet->errorLine()->isVisible());
    EXPECT_EQ(sheet->titleEdit()->text(), QStringLiteral("Telefon satışı"));
    EXPECT_EQ(sheet->amountEdit()->text(), QStringLiteral("2500,75"));

    exec(QStringLiteral("DROP TRIGGER refuse"));
    // A closed sheet may be deleted, which would leave the raw pointer dangling. QPointer turns
    // null in that case, and the wait accepts either a hidden or a deleted sheet.
    QPointer<IncomeExpenseSheet> open(sheet);
    // Nothing is typed again: the retry works with the input kept from the failure.
    sheet->saveButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&open] { return !open || !open->isVisible(); }, 8000));
    // The page reloads on its own after a save, and that may end later than the sheet closes.
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->rows().size() == 1; }, 8000));
    const QVariantMap stored = rows(QStringLiteral("SELECT * FROM accounting_transactions")).value(0);
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("amount")).toDouble(), 2500.75);
    // The category was never entered in the sheet; it comes from the kind of page.
    EXPECT_EQ(stored.value(QStringLiteral("category")).toString(), QStringLiteral("Gelir"));
    EXPECT_EQ(stored.value(QStringLiteral("payment_method")).toString(), QStringLiteral("BANKA"));
    EXPECT_EQ(page->model()->index(0, 0).data(IncomeExpenseListModel::amountRole).toString(), QStringLiteral("₺2.500,75"));
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Pos")), QStringLiteral("₺2.500,75"));
}

// The right is held while the sheet opens and is gone when it saves. Hiding the add action is
// therefore not enough: the save has to look at the session again.
TEST_F(IncomeExpenseScreenTest, ASessionWithoutTheRightWritesNothingFromTheSheet)
{
    signInWith({ cashregister::kMayAddAccountingEntries });
    openPage(AccountingEntryKind::expense);
    IncomeExpenseSheet* sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Must come after the sheet is open, since a page opened without the right would have no
    // action to click.
    session.clearStaffSession();
    sheet->titleEdit()->setText(QStringLiteral("Kargo"));
    typeKeys(sheet->amountEdit(), QStringLiteral("15"));
    bool done = false;
    QObject::connect(sheet, &IncomeExpenseSheet::saveFinished, [&done] { done = true; });
    sheet->saveButton()->click();
    // A refusal is reported through saveFinished too, so the signal means an answer has come, not
    // that a row was written.
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 8000));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->errorLine()->text(), QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 0);
}

// Separates the dates shown in the bar from the range the list was loaded with; the apply button
// is what brings them together.
TEST_F(IncomeExpenseScreenTest, APickedDateChangesOnlyTheBarUntilListele)
{
    insertRow(QStringLiteral("GELIR"), QStringLiteral("KASA"), 10, QStringLiteral("2026-02-15T10:00:00.000"));
    insertRow(QStringLiteral("GELIR"), QStringLiteral("KASA"), 20, QStringLiteral("2026-03-02T10:00:00.000"));
    signInWith({});
    openPage(AccountingEntryKind::income);
    // The February row lies before the default start on 1 March, which leaves one row.
    ASSERT_EQ(page->rows().size(), 1);

    // A cancelled picker changes nothing.
    QTest::mouseClick(page->dateBar()->startTile(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return picks == 1; }, 5000));
    EXPECT_EQ(page->dateBar()->startTile()->valueLabel()->text(), QStringLiteral("1/3/2026"));

    // Moves the start to 1 February and keeps the page's current end.
    pickedRange = core::ReportDateRange { QDateTime(QDate(2026, 2, 1), QTime(0, 0)), page->range().end };
    QTest::mouseClick(page->dateBar()->startTile(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return picks == 2; }, 5000));
    ASSERT_TRUE(test::drainDatabase(*db)); // a reload, had the pick started one, has answered
    EXPECT_EQ(page->dateBar()->startTile()->valueLabel()->text(), QStringLiteral("1/2/2026"));
    EXPECT_EQ(page->rows().size(), 1);

    // Now the new range is loaded: both rows fit, and 10 + 20 gives 30.
    page->dateBar()->applyButton()->click();
    ASSERT_TRUE(settlePage());
    EXPECT_EQ(page->rows().size(), 2);
    EXPECT_EQ(page->summary()->amountFor(QStringLiteral("Toplam")), QStringLiteral("₺30,00"));
}

// Destroys the page while its load is still under way. There is no value to check at the end: the
// test passes if the late answer finds no page and does no harm.
TEST_F(IncomeExpenseScreenTest, ALoadEndingAfterThePageClosedChangesNothing)
{
    signInWith({});
    openPage(AccountingEntryKind::income);
    auto gate = std::make_shared<QSemaphore>();
    // Blocks a database read until the gate opens, so the reload below can be caught unfinished.
    // The lambda shares ownership of the semaphore, which keeps it alive while the read waits on
    // it.
    db->read([gate](data::Sql&) { gate->acquire(); });
    page->reloadIncomeExpenseList();
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(page->dateBar()->applyButton()->isEnabled());
    page.reset();
    gate->release();
    // Waiting for another read gives the abandoned load time to be answered while the page is
    // gone.
    test::await(accounting.lastDayEndTime(std::nullopt));
}

} // namespace
