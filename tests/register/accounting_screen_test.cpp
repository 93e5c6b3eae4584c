/*
 * Works the accounting screen as a user does, by clicking, typing and answering dialogs, and
 * checks the cards, tables, message bars and stored rows that result. A typical test seeds the
 * journal, signs in with chosen rights, opens the screen, clicks a button, fills the dialog and
 * lets finish() run the save to its end before it takes the bar. Where a dialog has to refuse and
 * stay open, no action ends, so the test drains the database instead and then looks at the tables.
 * Tests that loop over cases drop the screen after each one, so the next case builds its own from
 * its own user and data.
 */
#include "accounting_screen_fixture.h"

#include "core/kit_colors.h"
#include "core/ui/amount_field.h"
#include "core/ui/figure_tiles.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "register/ui/accounting_dialogs.h"
#include "support/desktop_fit.h"
#include "support/screenshots.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>

using namespace tarvo;
using cashregister::AccountingEntryKind;
using cashregister::ui::AccountingEntryDialog;
using cashregister::ui::AccountingScreen;
using cashregister::ui::DayEndDialog;

namespace {

using AccountingScreenTest = test::AccountingScreenFixture;

// On the same day as the fixture's clock, which stamps a new entry 10.03.2026 14:30, so these rows
// count among today's entries.
const QString kMorning = QStringLiteral("2026-03-10T09:00:00.000");

QString cardValue(core::SummaryCard* card)
{
    return card->valueLabel()->text();
}

// Reads the displayed text. In the entries table column 0 is the time, 1 the title, 2 the
// category, 3 the kind, 5 the signed amount and 6 the delete cell; in the history table column 5
// is the difference.
QString cellText(QTableView* table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

int rowCount(QTableView* table)
{
    return table->model()->rowCount();
}

// Clicks the delete icon of a row, as a user would.
void clickDelete(QTableView* table, int row)
{
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // table. It lands 20 pixels from the left edge of the cell, where the icon is, because the
    // middle of a wide cell could miss it.
    const QRect cell = table->visualRect(table->model()->index(row, 6));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 20, cell.center().y()));
}

// Gives the first row with this title, or -1 when there is none; the delete test uses the -1 to
// see that a row has left the table.
int rowWithTitle(QTableView* table, const QString& title)
{
    for (int r = 0; r < rowCount(table); ++r)
        if (cellText(table, r, 1) == title)
            return r;
    return -1;
}

TEST_F(AccountingScreenTest, RightsDecideButtonsAndDeleteCells)
{
    // Income of 50 less this expense of 30 gives the 20.00 that the cash card shows in each case,
    // whatever the user's rights.
    insertJournal(QStringLiteral("GIDER"), QStringLiteral("KASA"), 30, kMorning, std::nullopt, QStringLiteral("Kira"));
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 50, QStringLiteral("2026-03-10T10:00:00.000"));
    struct Case {
        const char* name;
        QStringList keys;
        QString role;
        bool entries, dayEnd, deletes;
    };
    const QList<Case> cases {
        { "administrator", {}, QStringLiteral("ADMIN"), true, true, true },
        { "no accounting right", {}, QStringLiteral("USER"), false, false, false },
        { "entries", { cashregister::kMayAddAccountingEntries }, QStringLiteral("USER"), true, false, false },
        { "day-end", { cashregister::kMayCloseDay }, QStringLiteral("USER"), false, true, false },
        { "delete", { cashregister::kMayDeleteAccountingEntries }, QStringLiteral("USER"), false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signInWith(c.keys, c.role);
        open();
        // Cards and both tables are there for everybody.
        EXPECT_EQ(cardValue(screen->cashCard()), QStringLiteral("20.00 ₺"));
        EXPECT_EQ(rowCount(screen->entriesTable()), 2);
        EXPECT_TRUE(screen->historyEmpty()->isVisible());
        // Without the right the button is not built at all, so the getter returns null; this is
        // different from a day-end button that exists but is disabled.
        EXPECT_EQ(screen->incomeButton() != nullptr, c.entries);
        EXPECT_EQ(screen->expenseButton() != nullptr, c.entries);
        EXPECT_EQ(screen->dayEndButton() != nullptr, c.dayEnd);
        for (int r = 0; r < rowCount(screen->entriesTable()); ++r) {
            // The row is recognised by its category, so the check does not depend on the order in
            // which the table lists the two entries.
            const bool isRent = cellText(screen->entriesTable(), r, 2) == QLatin1String("Kira");
            // A sale row never offers "Sil", whatever the rights.
            EXPECT_EQ(screen->offersDelete(r), c.deletes && isRent) << r;
        }
        screen.reset();
    }
}

// Takes one dialog from its first state through refused input to a booked income, then a second
// one through a write that the database rejects.
TEST_F(AccountingScreenTest, EntryDialogBooksWhatWasTyped)
{
    signInWith({ cashregister::kMayAddAccountingEntries });
    open();
    EXPECT_EQ(cardValue(screen->cashCard()), QStringLiteral("0.00 ₺"));
    EXPECT_TRUE(screen->entriesEmpty()->isVisible());

    screen->incomeButton()->click();
    AccountingEntryDialog* dialog = waitForDialog<AccountingEntryDialog>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Gelir Ekle"));
    // Category and payment method are already chosen when the dialog opens; the test leaves them
    // alone, so these defaults are what must reach the stored row.
    EXPECT_EQ(dialog->categoryBox()->currentText(), QStringLiteral("Fatura"));
    EXPECT_EQ(dialog->methodBox()->currentText(), QStringLiteral("Kasa (Nakit)"));

    // "Kaydet" ignores a blank title and amounts that are no money; the dialog stays as it is.
    struct Refused {
        QString title;
        QString amount;
    };
    for (const Refused& r : QList<Refused> { { QStringLiteral("   "), QStringLiteral("5") }, { QStringLiteral("Elektrik"), {} },
             { QStringLiteral("Elektrik"), QStringLiteral("0") }, { QStringLiteral("Elektrik"), QStringLiteral("0.00") } }) {
        dialog->titleEdit()->setText(r.title);
        typeKeys(dialog->amountEdit(), r.amount);
        dialog->saveButton()->click();
        // Lets the database finish what it was given, so a booking started by the click would
        // already be in the table when the rows are counted.
        ASSERT_TRUE(test::drainDatabase(*db));
        EXPECT_TRUE(dialog->isVisible()) << r.title.toStdString() << "/" << r.amount.toStdString();
    }
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 0);

    // Once the decimal mark is certain, a third decimal is not taken.
    typeKeys(dialog->amountEdit(), QStringLiteral("1.250,345"));
    EXPECT_EQ(dialog->amountEdit()->text(), QStringLiteral("1.250,34"));
    // Typed key by key, the comma is the decimal mark.
    typeKeys(dialog->amountEdit(), QStringLiteral("12,5"));
    EXPECT_EQ(dialog->amountEdit()->text(), QStringLiteral("12,5"));
    dialog->titleEdit()->setText(QStringLiteral("Elektrik"));
    finish([&] { dialog->saveButton()->click(); });

    const QList<QVariantMap> stored = rows(QStringLiteral("SELECT * FROM accounting_transactions"));
    // One row in all: the four refused clicks above booked nothing.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].value(QStringLiteral("type")).toString(), QStringLiteral("GELIR"));
    EXPECT_EQ(stored[0].value(QStringLiteral("category")).toString(), QStringLiteral("Fatura"));
    // The box shows "Kasa (Nakit)", while the row holds the code KASA.
    EXPECT_EQ(stored[0].value(QStringLiteral("payment_method")).toString(), QStringLiteral("KASA"));
    // The typed "12,5" has to arrive as 12.5; losing the comma would have booked 125.
    EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("amount")).toDouble(), 12.5);
    const std::optional<test::AccountingBar> bar = takeBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Gelir kaydedildi."));
    EXPECT_EQ(bar->rgb, kGreen);
    EXPECT_EQ(cardValue(screen->cashCard()), QStringLiteral("12.50 ₺"));
    ASSERT_EQ(rowCount(screen->entriesTable()), 1);
    EXPECT_EQ(cellText(screen->entriesTable(), 0, 0), QStringLiteral("10.03.2026 14:30"));
    EXPECT_EQ(cellText(screen->entriesTable(), 0, 3), QStringLiteral("Gelir"));
    // The sign comes from the kind of entry, plus for income, and the amount is filled up to two
    // decimals.
    EXPECT_EQ(cellText(screen->entriesTable(), 0, 5), QStringLiteral("+12.50 ₺"));

    // A failed write says so in red.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON accounting_transactions BEGIN SELECT RAISE(ABORT, 'x'); END"));
    // The same user may book expenses too, as one right covers both buttons.
    screen->expenseButton()->click();
    dialog = waitForDialog<AccountingEntryDialog>();
    ASSERT_TRUE(dialog);
    dialog->titleEdit()->setText(QStringLiteral("Su"));
    typeKeys(dialog->amountEdit(), QStringLiteral("3"));
    finish([&] { dialog->saveButton()->click(); });
    const std::optional<test::AccountingBar> failure = takeBar();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text, QStringLiteral("Kayıt eklenemedi!"));
    EXPECT_EQ(failure->rgb, kRed);
}

// Closes the day with counts that match or fall short, for all branches and for one. It follows
// each case from the lines in the dialog to the stored closing, the history row and the locked
// button.
TEST_F(AccountingScreenTest, DayEndComparesTheCountsWithThePosition)
{
    struct Case {
        const char* name;
        QString cash;
        QString card;
        QString note;
        QString cashLine;
        bool cashRed;
        QString totalLine;
        double actualCash;
        double difference;
        std::optional<qint64> selected; // none: all branches
        // The branch the closing is stored under: the selected one, or the active branch 2 when
        // the screen shows all branches.
        qint64 storedBranch;
    };
    // The differences are counted less expected. Cash 90 against 100 gives -10, the typed "12,5"
    // gives 12.5 - 100 = -87.5, and card 40 against 40 adds nothing, so the total equals the cash
    // difference.
    const QList<Case> cases {
        { "equal", QStringLiteral("100"), QStringLiteral("40"), QStringLiteral("   "), QStringLiteral("Kasa: Tam"), false,
            QStringLiteral("Toplam Fark: +0.00 ₺"), 100, 0, std::nullopt, 2 },
        { "cash short", QStringLiteral("90"), QStringLiteral("40"), QStringLiteral("  Sayım eksik "),
            QStringLiteral("Kasa: Eksi 10.00 ₺"), true, QStringLiteral("Toplam Fark: -10.00 ₺"), 90, -10, 3, 3 },
        { "comma", QStringLiteral("12,5"), QStringLiteral("40"), {}, QStringLiteral("Kasa: Eksi 87.50 ₺"), true,
            QStringLiteral("Toplam Fark: -87.50 ₺"), 12.5, -87.5, std::nullopt, 2 },
    };
    insertBranch(2, true);
    insertBranch(3, false);
    // With two branches on offer the screen asks for a selector, which fills selectorFields for
    // the case that picks branch 3.
    branches = { { 2, QStringLiteral("Merkez") }, { 3, QStringLiteral("Kadıköy") } };
    activeBranch = 2;
    signInWith({ cashregister::kMayCloseDay });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier closing would end the period before the new rows and leave the position at
        // zero, so each case starts without one.
        exec(QStringLiteral("DELETE FROM daily_registers"));
        exec(QStringLiteral("DELETE FROM accounting_transactions"));
        // Kasa 100 and banka 40 in whichever branch the case looks at.
        const qint64 branch = c.selected.value_or(2);
        insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 100, kMorning, branch);
        insertJournal(QStringLiteral("GELIR"), QStringLiteral("BANKA"), 40, kMorning, branch);
        open();
        if (c.selected) {
            ASSERT_TRUE(selectorFields);
            // Narrows the screen to one branch, as a choice in the selector would; the change
            // starts a reload, which has to end before the cards are read.
            selectorFields->onChange(false, c.selected);
            ASSERT_TRUE(settle());
        }
        EXPECT_EQ(cardValue(screen->cashCard()), QStringLiteral("100.00 ₺"));
        EXPECT_EQ(cardValue(screen->bankCard()), QStringLiteral("40.00 ₺"));

        screen->dayEndButton()->click();
        DayEndDialog* dialog = waitForDialog<DayEndDialog>();
        ASSERT_TRUE(dialog);
        // isVisibleTo(dialog) asks whether the box itself is hidden, without depending on the
        // state of the dialog's window.
        EXPECT_FALSE(dialog->differenceBox()->isVisibleTo(dialog));
        // Both counts are needed.
        typeKeys(dialog->cashEdit(), c.cash);
        EXPECT_TRUE(dialog->differenceBox()->isVisibleTo(dialog));
        // The cash count alone is enough to show the differences but not to close: the card count
        // is still empty, so the dialog has to stay.
        dialog->closeButton()->click();
        ASSERT_TRUE(test::drainDatabase(*db));
        EXPECT_TRUE(dialog->isVisible());
        typeKeys(dialog->cardEdit(), c.card);
        EXPECT_EQ(dialog->cashLine()->text(), c.cashLine);
        EXPECT_EQ(dialog->bankLine()->text(), QStringLiteral("POS/Banka: Tam"));
        EXPECT_EQ(dialog->totalLine()->text(), c.totalLine);
        // The short cash count is marked by this red in the line's style sheet; an exact count
        // must not carry it.
        EXPECT_EQ(dialog->cashLine()->styleSheet().contains(QStringLiteral("#c62828")), c.cashRed);
        dialog->noteEdit()->setPlainText(c.note);
        finish([&] { dialog->closeButton()->click(); });

        const QList<QVariantMap> stored = rows(QStringLiteral("SELECT * FROM daily_registers"));
        ASSERT_EQ(stored.size(), 1);
        // The expected figures are stored beside the counted ones, so a closing can be read later
        // without working out the position again.
        EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("expected_cash")).toDouble(), 100);
        EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("actual_cash")).toDouble(), c.actualCash);
        EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("expected_bank")).toDouble(), 40);
        EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("actual_bank")).toDouble(), 40);
        EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("difference")).toDouble(), c.difference);
        EXPECT_EQ(stored[0].value(QStringLiteral("branch_id")).toLongLong(), c.storedBranch);
        // A note is stored trimmed, so "  Sayım eksik " becomes "Sayım eksik", and one made of
        // three spaces is stored as NULL and not as an empty text.
        if (c.note.trimmed().isEmpty())
            EXPECT_TRUE(stored[0].value(QStringLiteral("note")).isNull());
        else
            EXPECT_EQ(stored[0].value(QStringLiteral("note")).toString(), c.note.trimmed());

        const std::optional<test::AccountingBar> bar = takeBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text, QStringLiteral("Gün sonu başarıyla kapatıldı."));
        EXPECT_EQ(bar->rgb, kGreen);
        // The new period has nothing yet: grey, and a direct call is turned away.
        EXPECT_FALSE(screen->dayEndButton()->isEnabled());
        EXPECT_EQ(screen->dayEndButton()->text(), QStringLiteral("Gün Sonu Alındı — Yeni İşlem Bekleniyor"));
        EXPECT_EQ(cardValue(screen->cashCard()), QStringLiteral("0.00 ₺"));
        ASSERT_EQ(rowCount(screen->historyTable()), 1);
        // An exact day-end is shown as "+0.00 ₺", in bold and in the success colour. The cases
        // with a difference are not checked for style here.
        if (c.difference == 0) {
            EXPECT_EQ(cellText(screen->historyTable(), 0, 5), QStringLiteral("+0.00 ₺"));
            const QModelIndex fark = screen->historyTable()->model()->index(0, 5);
            EXPECT_TRUE(fark.data(Qt::FontRole).value<QFont>().bold());
            EXPECT_EQ(fark.data(Qt::ForegroundRole).value<QColor>(), core::colors::success);
        }
        // Calls the slot past the disabled button, to show that the rule holds in the action
        // itself and not just in the button's state.
        finish([&] { screen->closeDayEnd(); });
        const std::optional<test::AccountingBar> refused = takeBar();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->text, QStringLiteral("Son Z raporundan sonra yeni işlem yok. Yeni satış bekleniyor."));
        EXPECT_EQ(refused->rgb, kOrange);
        // Still the one closing from before; the refused call added none.
        EXPECT_EQ(count(QStringLiteral("daily_registers")), 1);
        screen.reset();
    }
}

// A cash count that cannot be read, or can be read in two ways, must not be taken as some number,
// since it would be stored as the day's count.
TEST_F(AccountingScreenTest, DayEndIsNotClosedOnACountThatDoesNotRead)
{
    signInWith({ cashregister::kMayCloseDay });
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 1300, kMorning);
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("BANKA"), 40, kMorning);
    open();
    screen->dayEndButton()->click();
    DayEndDialog* dialog = waitForDialog<DayEndDialog>();
    ASSERT_TRUE(dialog);
    // The card count is good from the start, so the cash field alone keeps the dialog from
    // closing.
    typeKeys(dialog->cardEdit(), QStringLiteral("40"));
    // A lone comma has no digits to read, while "1.250" has two readings, 1250 or 1.25. The two
    // cases therefore get different messages, the second telling the user how to write each
    // reading.
    const QString unreadable = QStringLiteral("\",\" tutar olarak okunamadı. Örneğin 1.250,00 ya da 12,5 yazın.");
    const QString ambiguous
        = QStringLiteral("\"1.250\" binlik mi ondalık mı belli değil: binlik ise \"1.250,00\", ondalık ise \"1,250\" yazın.");
    for (const auto& [typed, message] : { std::pair { QStringLiteral(","), unreadable }, std::pair { QStringLiteral("1.250"), ambiguous } }) {
        SCOPED_TRACE(typed.toStdString());
        typeKeys(dialog->cashEdit(), typed);
        dialog->closeButton()->click();
        ASSERT_TRUE(test::drainDatabase(*db));
        EXPECT_TRUE(dialog->isVisible());
        // The message belongs under the field at fault; the readable card count beside it must
        // stay without one.
        EXPECT_EQ(dialog->cashField()->message(), message);
        EXPECT_TRUE(dialog->cardField()->message().isEmpty());
        EXPECT_EQ(count(QStringLiteral("daily_registers")), 0);
    }

    // The ",00" settles that the dot groups thousands, so the count is 1250 and the difference
    // 1250 - 1300 = -50. Typing it also clears the message.
    typeKeys(dialog->cashEdit(), QStringLiteral("1.250,00"));
    EXPECT_TRUE(dialog->cashField()->message().isEmpty());
    EXPECT_EQ(dialog->cashLine()->text(), QStringLiteral("Kasa: Eksi 50.00 ₺"));
    finish([&] { dialog->closeButton()->click(); });
    const QList<QVariantMap> stored = rows(QStringLiteral("SELECT * FROM daily_registers"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("actual_cash")).toDouble(), 1250);
    EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("difference")).toDouble(), -50);
}

// When the position cannot be worked out, the screen must say so and must not offer a day-end
// against made-up figures.
TEST_F(AccountingScreenTest, APositionThatCouldNotBeComputedIsNoDayEnd)
{
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 100, kMorning);
    signInWith({ cashregister::kMayCloseDay });
    // The position reads this table, so renaming it makes the calculation fail. It happens after
    // the sign-in and before open(), so the first load already meets the error.
    exec(QStringLiteral("ALTER TABLE cari_transactions RENAME TO cari_transactions_gone"));
    open();
    // A dash and not 0.00: there is an income of 100 in the journal, and a zero would look like a
    // real position.
    EXPECT_EQ(cardValue(screen->cashCard()), QStringLiteral("—"));
    EXPECT_EQ(cardValue(screen->bankCard()), QStringLiteral("—"));
    EXPECT_TRUE(screen->positionError()->isVisible());
    EXPECT_EQ(screen->positionError()->text(), QStringLiteral("Kasa ve banka durumu hesaplanamadı. Lütfen tekrar deneyin."));

    // The button is there and can be clicked, but the action ends with a red bar and no dialog,
    // which the loop over the open windows confirms.
    finish([&] { screen->dayEndButton()->click(); });
    const std::optional<test::AccountingBar> bar = takeBar();
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<DayEndDialog*>(window) && window->isVisible());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Kasa ve banka durumu hesaplanamadı. Lütfen tekrar deneyin."));
    EXPECT_EQ(bar->rgb, kRed);
    EXPECT_EQ(count(QStringLiteral("daily_registers")), 0);
}

// Checks which branch the screen starts on and whether the user can change it, from the role, the
// user's own branch, the branch list and the active branch.
TEST_F(AccountingScreenTest, BranchScopeFollowsTheUserAndTheBranches)
{
    struct Case {
        const char* name;
        QString role;
        std::optional<qint64> userBranch;
        QList<cashregister::ui::AccountingBranch> branches;
        qint64 active;
        bool allBranches;
        std::optional<qint64> selected;
        bool selector;
    };
    // The manager of branch 4 gets 4 although branch 2 is active. An active branch 7 that is not
    // in the list falls back to the first one, 1. A single branch is selected without a selector,
    // and with an empty list nothing is selected.
    const QList<Case> cases {
        // A signed-in branch manager is held to the own branch, with no way out of it.
        { "branch manager", QStringLiteral("BRANCH_MANAGER"), 4, { { 2, "Merkez" }, { 4, "Şube" } }, 2, false, 4, false },
        { "two branches", QStringLiteral("ADMIN"), std::nullopt, { { 1, "Merkez" }, { 2, "Şube" } }, 2, true, 2, true },
        { "active unknown", QStringLiteral("ADMIN"), std::nullopt, { { 1, "Merkez" }, { 2, "Şube" } }, 7, true, 1, true },
        { "one branch", QStringLiteral("ADMIN"), std::nullopt, { { 1, "Merkez" } }, 1, true, 1, false },
        { "no branch", QStringLiteral("USER"), std::nullopt, {}, 0, true, std::nullopt, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signInWith({}, c.role, c.userBranch);
        branches = c.branches;
        activeBranch = c.active;
        // The fixture keeps the fields of the last selector, so without this the "one branch" case
        // would find those of the case before it.
        selectorFields.reset();
        open();
        EXPECT_EQ(screen->allBranches(), c.allBranches);
        EXPECT_EQ(screen->selectedBranchId(), c.selected);
        EXPECT_EQ(screen->branchSelector() != nullptr, c.selector);
        EXPECT_EQ(selectorFields.has_value(), c.selector);
        screen.reset();
    }
    // The same manager's record without a matching sign-in binds nothing.
    const QVariantMap manager = signInWith({}, QStringLiteral("BRANCH_MANAGER"), 4);
    // This sign-in replaces the manager's session and also overwrites `user`, so the manager's
    // record is put back by hand before open() passes it to the screen.
    signInWith({}, QStringLiteral("USER"));
    user = manager;
    branches = { { 2, QStringLiteral("Merkez") }, { 4, QStringLiteral("Şube") } };
    activeBranch = 2;
    open();
    // The screen treats the manager as unbound: all branches in view and the active branch 2
    // selected, instead of the own branch 4.
    EXPECT_TRUE(screen->allBranches());
    EXPECT_EQ(screen->selectedBranchId(), 2);
}

// Loads may overlap when the branch is changed quickly. The result of an overtaken load must not
// appear, not even for a moment, and a load must survive the end of its screen.
TEST_F(AccountingScreenTest, ABranchChangeReloadsAndOnlyTheLatestLoadIsShown)
{
    insertBranch(1, true);
    insertBranch(2, false);
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 10, kMorning, 1);
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 25, kMorning, 2);
    branches = { { 1, QStringLiteral("Merkez") }, { 2, QStringLiteral("Şube") } };
    activeBranch = 1;
    signInWith({}, QStringLiteral("ADMIN"));
    open();
    // All branches together: 10 from branch 1 and 25 from branch 2.
    EXPECT_EQ(cardValue(screen->cashCard()), QStringLiteral("35.00 ₺"));

    QList<QString> shown;
    // Connected after open(), so the first load is not in the list and each later load that
    // reaches the screen adds one value.
    QObject::connect(screen.get(), &AccountingScreen::loaded, [&] { shown.append(cardValue(screen->cashCard())); });
    // Two loads queue behind a held read; only the one started last reaches the screen.
    auto gate = std::make_shared<QSemaphore>();
    // The semaphore starts at zero, so this read blocks until release() and keeps the loads
    // started below from finishing early.
    db->read([gate](data::Sql&) { gate->acquire(); });
    selectorFields->onChange(false, 1);
    selectorFields->onChange(false, 2);
    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isLoading(); }, 8000));
    // The overtaken load may end after the screen has stopped loading, so the queue is emptied
    // before the list is checked.
    ASSERT_TRUE(test::drainDatabase(*db));
    // One value and not two: 10.00 from branch 1 must be missing, even though its load was started
    // first.
    EXPECT_EQ(shown, QList<QString> { QStringLiteral("25.00 ₺") });
    EXPECT_EQ(screen->scopeBranch(), 2);

    // A load that ends after the screen closed touches nothing.
    db->read([gate](data::Sql&) { gate->acquire(); });
    screen->loadAccountingOverview();
    // The screen is destroyed while its load still waits behind the held read, so the load has to
    // end without touching it.
    screen.reset();
    gate->release();
    // Waits for one more read after the release, which gives the abandoned load the chance to end
    // while the test is still running.
    test::await(accounting.lastDayEndTime(std::nullopt));
}

// Four rows stand for the kinds that matter: a rent, a sale, a refund and a cancelled split
// payment. The first and the last may be deleted through the screen, the other two not.
TEST_F(AccountingScreenTest, DeleteTakesManualAndReviewRowsOnly)
{
    insertJournal(QStringLiteral("GIDER"), QStringLiteral("KASA"), 30, kMorning, std::nullopt, QStringLiteral("Kira"));
    // No WHERE is needed, as the rent is the only row so far; the order of these inserts and
    // updates therefore matters.
    exec(QStringLiteral("UPDATE accounting_transactions SET title = 'Dükkan kirası'"));
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 50, kMorning);
    // Has to run before the review row is added, because that row falls under the category Satış
    // as well and would be renamed too.
    exec(QStringLiteral("UPDATE accounting_transactions SET title = 'Nakit Satış (Fiş #12)' WHERE category = 'Satış'"));
    insertJournal(QStringLiteral("GIDER"), QStringLiteral("KASA"), 20, kMorning, std::nullopt, QStringLiteral("İade"));
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("BANKA"), 15, kMorning);
    // The review row is the only one paid by BANKA, which is how the update finds it.
    exec(QStringLiteral("UPDATE accounting_transactions SET title = 'İPTAL EDİLEN PARÇALI ÖDEME (Kredi Kartı) — İNCELEME "
                        "GEREKİYOR' WHERE payment_method = 'BANKA'"));
    signInWith(allKeys());
    open();
    QTableView* table = screen->entriesTable();
    ASSERT_EQ(rowCount(table), 4);
    test::keepScreenshotsAt(screen.get(), QStringLiteral("accounting-screen"));
    const int sale = rowWithTitle(table, QStringLiteral("Nakit Satış (Fiş #12)"));
    // The refund was given no title of its own, so it is found under the one insertJournal wrote.
    const int refund = rowWithTitle(table, QStringLiteral("Kayıt"));
    EXPECT_FALSE(screen->offersDelete(sale));
    EXPECT_FALSE(screen->offersDelete(refund));

    // A direct call for a sale row is turned away before any question.
    finish([&] { screen->confirmDeleteAccountingEntry(screen->todayEntries().at(sale)); });
    std::optional<test::AccountingBar> bar = takeBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Satış ve iade kayıtları buradan silinemez."));
    EXPECT_EQ(bar->rgb, kOrange);
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 4);

    for (const QString& title :
        { QStringLiteral("Dükkan kirası"), QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Kredi Kartı) — İNCELEME GEREKİYOR") }) {
        SCOPED_TRACE(title.toStdString());
        // Looked up again on each round, because the deletion before it has reloaded the table and
        // moved the rows.
        const int row = rowWithTitle(screen->entriesTable(), title);
        ASSERT_GE(row, 0);
        ASSERT_TRUE(screen->offersDelete(row));
        clickDelete(screen->entriesTable(), row);
        // The icon only asks; nothing is deleted until the question is confirmed. Any open QDialog
        // would match here, so the object name is checked next.
        QDialog* confirm = waitForDialog<QDialog>();
        ASSERT_TRUE(confirm);
        EXPECT_EQ(confirm->objectName(), QStringLiteral("accountingDeleteDialog"));
        auto* yes = confirm->findChild<core::KitButton*>(QStringLiteral("deleteConfirm"));
        ASSERT_TRUE(yes);
        // finish() wraps the confirming click, as the action ends after the answer and not with
        // the click on the icon.
        finish([&] { yes->click(); });
        bar = takeBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text, QStringLiteral("Kayıt silindi."));
        EXPECT_EQ(rowWithTitle(screen->entriesTable(), title), -1);
    }
    // The sale and the refund are left.
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 2);
}

// After a closing the button stays locked until something new is booked, and a booking made on
// this screen must unlock it without a manual refresh.
TEST_F(AccountingScreenTest, TheDayEndButtonWaitsForANewEntry)
{
    signInWith(allKeys());
    // No day-end yet: open even on an empty database.
    open();
    EXPECT_TRUE(screen->dayEndButton()->isEnabled());
    // Written straight to the database while the screen is open, so the screen learns of it
    // through the refresh button.
    insertDayEnd(QStringLiteral("2026-03-10T08:00:00.000"));
    screen->refreshButton()->click();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(screen->dayEndButton()->isEnabled());

    // The fixture's clock stamps this entry 14:30, later than the closing at 08:00, so it falls
    // into the new period.
    screen->expenseButton()->click();
    AccountingEntryDialog* dialog = waitForDialog<AccountingEntryDialog>();
    ASSERT_TRUE(dialog);
    dialog->titleEdit()->setText(QStringLiteral("Kira"));
    dialog->categoryBox()->setCurrentText(QStringLiteral("Kira"));
    typeKeys(dialog->amountEdit(), QStringLiteral("7"));
    finish([&] { dialog->saveButton()->click(); });
    const std::optional<test::AccountingBar> bar = takeBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Gider kaydedildi."));
    // A booked expense is confirmed in orange, an income in green; orange is no sign of failure
    // here.
    EXPECT_EQ(bar->rgb, kOrange);
    EXPECT_TRUE(screen->dayEndButton()->isEnabled());
    EXPECT_EQ(screen->dayEndButton()->text(), QStringLiteral("Gün Sonu Yap (Kasayı Kapat)"));
    // The position starts again at the closing, so this expense is all there is: 0 - 7 = -7.00.
    EXPECT_EQ(cardValue(screen->cashCard()), QStringLiteral("-7.00 ₺"));
}

// The entry dialog must handle a thousands dot as the day-end dialog does, asking when it is
// unclear and booking the full amount once it is not.
TEST_F(AccountingScreenTest, ExpenseDialogReadsThousandsAsATurkishUserTypesThem)
{
    signInWith({ cashregister::kMayAddAccountingEntries });
    open();
    screen->expenseButton()->click();
    AccountingEntryDialog* dialog = waitForDialog<AccountingEntryDialog>();
    ASSERT_TRUE(dialog);
    dialog->titleEdit()->setText(QStringLiteral("Kira"));
    dialog->categoryBox()->setCurrentText(QStringLiteral("Kira"));

    // "1.250" alone could be either mark: the dialog says so under the field and books nothing.
    typeKeys(dialog->amountEdit(), QStringLiteral("1.250"));
    // The field leaves the text as typed and does not settle on one reading by itself; the
    // question comes with the save.
    EXPECT_EQ(dialog->amountEdit()->text(), QStringLiteral("1.250"));
    dialog->saveButton()->click();
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->amountField()->message(),
        QStringLiteral("\"1.250\" binlik mi ondalık mı belli değil: binlik ise \"1.250,00\", ondalık ise \"1,250\" yazın."));
    EXPECT_EQ(count(QStringLiteral("accounting_transactions")), 0);

    // The comma makes the dot a thousands mark, so the amount is 1250 and the message under the
    // field goes away.
    typeKeys(dialog->amountEdit(), QStringLiteral("1.250,00"));
    EXPECT_EQ(dialog->amountEdit()->text(), QStringLiteral("1.250,00"));
    EXPECT_TRUE(dialog->amountField()->message().isEmpty());
    finish([&] { dialog->saveButton()->click(); });
    const QList<QVariantMap> stored = rows(QStringLiteral("SELECT * FROM accounting_transactions"));
    ASSERT_EQ(stored.size(), 1);
    // The amount is stored positive and the type GIDER makes it an outflow, which is why the card
    // shows -1250.00.
    EXPECT_EQ(stored[0].value(QStringLiteral("type")).toString(), QStringLiteral("GIDER"));
    EXPECT_DOUBLE_EQ(stored[0].value(QStringLiteral("amount")).toDouble(), 1250);
    EXPECT_EQ(cardValue(screen->cashCard()), QStringLiteral("-1250.00 ₺"));
}

// In the desktop window at both sizes the entries show every column in view, the amounts whole.
TEST_F(AccountingScreenTest, TheAmountsShowWholeInBothDesktopWindows)
{
    insertJournal(QStringLiteral("GELIR"), QStringLiteral("KASA"), 50, QStringLiteral("2026-03-10T10:00:00.000"));
    // A seven-digit amount with decimals, to put the width of the amount column to the test.
    insertJournal(QStringLiteral("GIDER"), QStringLiteral("BANKA"), 1250000.75, kMorning, std::nullopt, QStringLiteral("Kira"));
    // Gives the history table a row to lay out. It lies on the evening before, so both entries
    // still belong to the open period.
    insertDayEnd(QStringLiteral("2026-03-09T22:00:00.000"));
    signInWith({});
    open();
    ASSERT_EQ(rowCount(screen->entriesTable()), 2);
    for (const QSize window : test::kDesktopWindows) {
        const std::string at = QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString();
        const QStringList faults = test::desktopFitFaults(screen.get(), window);
        EXPECT_TRUE(faults.isEmpty()) << at << "\n" << faults.join(QLatin1Char('\n')).toStdString();
        test::keepScreenshot(screen.get(), QStringLiteral("accounting_screen-%1").arg(QString::fromStdString(at)));
        for (QTableView* table : { screen->entriesTable(), screen->historyTable() }) {
            EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << at;
            // Checks the summed column widths as well, since a scroll bar can be switched off
            // while columns still run out of view.
            EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width()) << at;
        }
        QTableView* entries = screen->entriesTable();
        // Bold text usually runs wider than the normal face, so measuring in bold is the stricter
        // test; a column that fits only the normal weight fails it.
        QFont bold = entries->font();
        bold.setBold(true);
        for (int r = 0; r < rowCount(entries); ++r) {
            const QString amount = cellText(entries, r, 5);
            EXPECT_GT(entries->columnWidth(5), QFontMetrics(bold).horizontalAdvance(amount)) << at << " " << amount.toStdString();
        }
    }
}

// Tests widths on both sides of the switch, 800 and 680 pixels, and not the exact pixel at which
// the cards move below one another.
TEST_F(AccountingScreenTest, CardsStandSideBySideFromSevenHundredPixels)
{
    signInWith({});
    for (const auto& [width, sideBySide] : QList<std::pair<int, bool>> { { 1100, true }, { 800, true }, { 680, false } }) {
        SCOPED_TRACE(width);
        open(width);
        // The layout follows from resize events, so these are handled before the arrangement is
        // read.
        test::drainEvents();
        EXPECT_EQ(screen->cardsSideBySide(), sideBySide);
        screen.reset();
    }
}

} // namespace

namespace {

// The write belongs to the operations, not to the screen: closing the screen while it waits loses
// the message, never the row.
TEST_F(AccountingScreenTest, AnEntrySavedAsTheScreenClosesIsStillBooked)
{
    signInWith({ cashregister::kMayAddAccountingEntries });
    open();
    screen->incomeButton()->click();
    AccountingEntryDialog* dialog = waitForDialog<AccountingEntryDialog>();
    ASSERT_TRUE(dialog);
    dialog->titleEdit()->setText(QStringLiteral("Kasa fazlası"));
    typeKeys(dialog->amountEdit(), QStringLiteral("4,75"));
    // Holds the database writer back, so the write started by the click is still waiting when the
    // screen is destroyed.
    const std::shared_ptr<QSemaphore> gate = holdWriter();
    dialog->saveButton()->click();
    screen.reset();
    gate->release();
    // finish() cannot be used here, as the screen that would send its signal is gone; the test
    // polls the table for the row instead.
    ASSERT_TRUE(QTest::qWaitFor([this] { return count(QStringLiteral("accounting_transactions")) == 1; }, 8000));
    // The typed "4,75" is booked as 4.75, so the amount was already read before the screen went.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT amount FROM accounting_transactions")).toDouble(), 4.75);
}

} // namespace
