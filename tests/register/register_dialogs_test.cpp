/*
 * Drives the dialogs that open and close a cash register shift by keys and clicks, and compares
 * what they show and return with the shifts table. The dialogs work asynchronously through the
 * fixture's shift service, so a test clicks, waits for a visible state such as hidden, not busy or
 * a certain view, and then reads the result. SQL triggers force failed writes, and held writer
 * gates freeze a dialog halfway so that its busy state can be seen. The amount fields take a
 * decimal comma, while the close dialog prints its amounts with a point.
 */
#include "register/ui/close_register_dialog.h"
#include "register/ui/open_register_dialog.h"

#include "core/ui/kit_button.h"
#include "register_fixture.h"
#include "support/waits.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace tarvo;
using cashregister::ui::CloseRegisterDialog;
using cashregister::ui::OpenRegisterDialog;

namespace {

using RegisterDialogsTest = test::RegisterFixture;

// Replaces the field's content by key events, as a user would, so input rules and typing signals
// take part. Selecting everything first makes the first key overwrite the old text. An empty text
// sends no keys at all, so Backspace has to delete the selection instead.
void type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

bool waitUntil(const std::function<bool()>& condition)
{
    return tarvo::test::waitFor(condition);
}

// Texts of the buttons a user would see in the dialog's current view. isVisibleTo leaves out
// buttons inside hidden views, and it does so whether or not the dialog itself is on screen.
QStringList buttonTexts(const QWidget* dialog)
{
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(dialog))
            texts.append(button->text());
    return texts;
}

// Takes the open dialog from refused exits and amounts to one booked shift. The row count after
// each refusal proves that nothing was written on the way.
TEST_F(RegisterDialogsTest, OpenDialogOnlyEndsWithAShift)
{
    OpenRegisterDialog dialog(shifts, 7);
    dialog.show();
    EXPECT_EQ(dialog.amountEdit()->text(), QStringLiteral("0"));
    EXPECT_EQ(buttonTexts(&dialog), QStringList { QStringLiteral("Kasayı Aç") });

    // Neither Escape nor close() may dismiss the dialog, and it has no cancel button: opening a
    // shift is the way out.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    EXPECT_TRUE(dialog.isVisible());

    // An empty field is an error and is not read as 0.
    type(dialog.amountEdit(), QString());
    dialog.openButton()->click();
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Geçerli bir tutar girin."));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(count(QStringLiteral("shifts")), 0);

    // "1.250" could be either mark: refused with a message naming both ways.
    type(dialog.amountEdit(), QStringLiteral("1.250"));
    dialog.openButton()->click();
    EXPECT_EQ(dialog.errorText(),
        QStringLiteral("\"1.250\" binlik mi ondalık mı belli değil: binlik ise \"1.250,00\", ondalık ise \"1,250\" yazın."));
    EXPECT_EQ(count(QStringLiteral("shifts")), 0);

    // The field keeps what is typed; the balance is booked to the kuruş.
    type(dialog.amountEdit(), QStringLiteral("12,345"));
    EXPECT_EQ(dialog.amountEdit()->text(), QStringLiteral("12,345"));
    // Enter in the field submits; a second press while busy changes nothing.
    QTest::keyClick(dialog.amountEdit(), Qt::Key_Return);
    // Looked at before the test waits for anything, so the save is still under way.
    EXPECT_TRUE(dialog.isBusy());
    EXPECT_EQ(dialog.openButton()->text(), QStringLiteral("Açılıyor..."));
    EXPECT_FALSE(dialog.openButton()->isEnabled());
    // A disabled button ignores click(); the single row counted below confirms that no second
    // shift was opened.
    dialog.openButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.shiftId());
    EXPECT_EQ(count(QStringLiteral("shifts")), 1);
    // The comma is the decimal mark, so 12,345 is 12.345 and is booked as 12.35.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT opening_balance FROM shifts WHERE id = ?"), { *dialog.shiftId() }).toDouble(),
        12.35);
    EXPECT_EQ(dialog.errorText(), QString());
}

// Opening twice must not create a second shift, and a failed opening must leave the dialog ready
// for another try.
TEST_F(RegisterDialogsTest, OpenDialogGivesTheOpenShiftAndRetriesAfterAFailure)
{
    // A shift with a balance of 25 is already open when the dialog appears.
    const qint64 existing = await(shifts.openShift(7, 25));
    {
        OpenRegisterDialog dialog(shifts, 7);
        dialog.show();
        type(dialog.amountEdit(), QStringLiteral("500"));
        dialog.openButton()->click();
        ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
        // The typed 500 is dropped: the dialog ends with the existing shift, whose balance stays
        // 25.
        EXPECT_EQ(dialog.shiftId(), existing);
        EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT opening_balance FROM shifts WHERE id = ?"), { existing }).toDouble(), 25);
    }

    // The trigger blocks inserts only, so looking for an open shift still works.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON shifts BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
    // Uses 8 because 7 already has an open shift, which would be returned without an insert and
    // never meet the trigger.
    OpenRegisterDialog dialog(shifts, 8);
    dialog.show();
    dialog.openButton()->click();
    // Success would hide the dialog, so failure is recognised by the dialog being idle while still
    // visible.
    ASSERT_TRUE(waitUntil([&] { return !dialog.isBusy(); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Kasa açılamadı, tekrar deneyin."));
    EXPECT_EQ(dialog.openButton()->text(), QStringLiteral("Kasayı Aç"));
    EXPECT_TRUE(dialog.openButton()->isEnabled());

    exec(QStringLiteral("DROP TRIGGER refuse"));
    // The same dialog is used again with its untouched amount of 0, which becomes the opening
    // balance.
    dialog.openButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    ASSERT_TRUE(dialog.shiftId());
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT opening_balance FROM shifts WHERE id = ?"), { *dialog.shiftId() }).toDouble(), 0);
}

// Checks the figures of the close dialog, the live difference while counting, and that closing
// uses the totals of that moment and not those first shown.
TEST_F(RegisterDialogsTest, CloseDialogShowsTheDifferenceAndClosesWithTheLatestTotals)
{
    const qint64 id = await(shifts.openShift(7, 100));
    // Sets the totals directly, with no sales booked, before the dialog reads the shift.
    exec(QStringLiteral("UPDATE shifts SET cash_sales = 50, card_sales = 70, return_amount = 10 WHERE id = ?"), { id });
    CloseRegisterDialog dialog(shifts, id);
    dialog.show();
    // The loading view may already be over here: a finished read resumes the dialog at once.
    ASSERT_TRUE(waitUntil([&] { return dialog.view() == CloseRegisterDialog::View::shift; }));
    // Finds a value label by its object name, so these names are part of what the dialog must
    // keep.
    const auto label = [&](const char* name) { return dialog.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(label("openingBalanceValue"), QStringLiteral("100.00 ₺"));
    EXPECT_EQ(label("cardSalesValue"), QStringLiteral("70.00 ₺"));
    EXPECT_EQ(label("returnsValue"), QStringLiteral("-10.00 ₺"));
    // Expected cash is 100 opening + 50 cash sales - 10 returns = 140. The card sales of 70 never
    // reach the drawer and are left out.
    EXPECT_EQ(label("expectedCashValue"), QStringLiteral("140.00 ₺"));

    // Before anything is counted there is no difference to show, which is not the same as a
    // difference of zero.
    EXPECT_EQ(dialog.differenceText(), QString());
    type(dialog.countedEdit(), QStringLiteral("140"));
    // An exact count gives 140 - 140 = 0 and falls on the surplus side.
    EXPECT_EQ(dialog.differenceText(), QStringLiteral("Kasa Fazlası: 0.00 ₺"));
    const QColor green = dialog.differenceColor();
    type(dialog.countedEdit(), QStringLiteral("127,5"));
    // 127.5 - 140 = -12.5; the wording tells of the shortage, so the amount appears without a
    // sign.
    EXPECT_EQ(dialog.differenceText(), QStringLiteral("Kasa Açığı: 12.50 ₺"));
    // Compares colour channels and not exact shades, so the palette may change as long as a
    // shortage looks red and a surplus green.
    EXPECT_GT(dialog.differenceColor().red(), dialog.differenceColor().green());
    EXPECT_GT(green.green(), green.red());
    type(dialog.countedEdit(), QString());
    EXPECT_EQ(dialog.differenceText(), QString());

    // Enter is not a submit here.
    QTest::keyClick(dialog.countedEdit(), Qt::Key_Return);
    // The count was cleared above, so closing is refused until an amount is given.
    dialog.closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog.errorText().isEmpty(); }));
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Geçerli bir kasa tutarı girin."));
    EXPECT_TRUE(dialog.isVisible());

    // A cash sale lands while the dialog is open; the close takes it in.
    exec(QStringLiteral("UPDATE shifts SET cash_sales = cash_sales + 20, expected_cash = expected_cash + 20 WHERE id = ?"),
        { id });
    // Matches the new expected cash, although the dialog was opened when 140 was expected.
    type(dialog.countedEdit(), QStringLiteral("160"));
    dialog.closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    ASSERT_TRUE(dialog.closedShift());
    // Cash sales are now 50 + 20 = 70, and expected cash is 100 + 70 - 10 = 160.
    EXPECT_DOUBLE_EQ(dialog.closedShift()->cashSales, 70);
    EXPECT_DOUBLE_EQ(dialog.closedShift()->expectedCash, 160);
    EXPECT_EQ(dialog.closedShift()->actualCash, 160);
    EXPECT_EQ(scalar(QStringLiteral("SELECT status FROM shifts WHERE id = ?"), { id }).toString(), QStringLiteral("closed"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT expected_cash FROM shifts WHERE id = ?"), { id }).toDouble(), 160);
}

// Freezes a close halfway to see the locked dialog, lets it fail, and then has the shift closed
// elsewhere before the retry.
TEST_F(RegisterDialogsTest, CloseDialogKeepsItsStateOnFailureAndAcrossCloses)
{
    const qint64 id = await(shifts.openShift(7, 100));
    // Created after the shift is opened and aimed at updates, so the dialog can still read the
    // shift while closing it fails.
    exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON shifts BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
    CloseRegisterDialog dialog(shifts, id);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.view() == CloseRegisterDialog::View::shift; }));
    type(dialog.countedEdit(), QStringLiteral("90"));
    // Hold the close itself back: the reload the button starts with runs, the close waits.
    const auto beforeReload = holdWriter();
    dialog.closeButton()->click();
    // The order matters: this gate queues behind the reload but ahead of the close, which follows
    // once the reload has answered. Releasing the first gate then lets the reload through and
    // stops the close here.
    const auto beforeClose = holdWriter();
    beforeReload->release();
    ASSERT_TRUE(waitUntil([&] { return dialog.isBusy(); }));
    EXPECT_EQ(dialog.closeButton()->text(), QStringLiteral("Kapatılıyor..."));
    EXPECT_FALSE(dialog.closeButton()->isEnabled());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_Escape); // no leaving while the close is under way
    // The button is disabled, so this click must not queue another close.
    dialog.closeButton()->click();
    // The update now runs and meets the trigger.
    beforeClose->release();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isBusy(); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Vardiya kapatılamadı, tekrar deneyin."));
    EXPECT_TRUE(dialog.cancelButton()->isEnabled());

    // Meanwhile another till closes the shift with its own count: the dialog ends with that record.
    exec(QStringLiteral("DROP TRIGGER refuse"));
    // The trigger has to be gone first, or this close would fail as well.
    ASSERT_TRUE(await(shifts.closeShift(id, 95)));
    dialog.closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !dialog.isVisible(); }));
    ASSERT_TRUE(dialog.closedShift());
    // The dialog still holds a count of 90; the result is 95, because the first close stands and
    // is not overwritten.
    EXPECT_EQ(dialog.closedShift()->actualCash, 95);
}

// Two ways out without closing a shift: there is none to close, or the user cancels. Both leave
// closedShift() empty.
TEST_F(RegisterDialogsTest, CloseDialogForAMissingShiftOrCancelEndsWithNothing)
{
    // No shift was inserted yet, so this id matches no row.
    CloseRegisterDialog missing(shifts, 404);
    missing.show();
    ASSERT_TRUE(waitUntil([&] { return missing.view() == CloseRegisterDialog::View::notFound; }));
    EXPECT_EQ(buttonTexts(&missing), QStringList { QStringLiteral("Kapat") });
    missing.findChild<QAbstractButton*>(QStringLiteral("notFoundCloseButton"))->click();
    EXPECT_FALSE(missing.isVisible());
    EXPECT_EQ(missing.closedShift(), std::nullopt);

    const qint64 id = await(shifts.openShift(7, 100));
    CloseRegisterDialog dialog(shifts, id);
    dialog.show();
    ASSERT_TRUE(waitUntil([&] { return dialog.view() == CloseRegisterDialog::View::shift; }));
    // A count is already typed, and cancelling must still discard it and leave the shift open.
    type(dialog.countedEdit(), QStringLiteral("100"));
    dialog.cancelButton()->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.closedShift(), std::nullopt);
    EXPECT_EQ(scalar(QStringLiteral("SELECT status FROM shifts WHERE id = ?"), { id }).toString(), QStringLiteral("open"));
}

// Goes through the awaitable wrappers, which own the dialog and hand back its outcome.
TEST_F(RegisterDialogsTest, ShowFunctionsGiveTheDialogsResult)
{
    QWidget window;
    window.resize(1024, 768);
    window.show();
    QCoro::Task<std::optional<qint64>> opening = cashregister::ui::showOpenRegisterDialog(&window, shifts, 7);
    // The dialog can be found straight after the call because the task runs up to its first wait
    // before returning.
    auto* open = window.findChild<OpenRegisterDialog*>();
    ASSERT_NE(open, nullptr);
    open->openButton()->click();
    // A task can be moved but not copied, and its result is taken once.
    const std::optional<qint64> id = await(std::move(opening));
    ASSERT_TRUE(id);

    QCoro::Task<std::optional<cashregister::ShiftRecord>> closing
        = cashregister::ui::showCloseRegisterDialog(&window, shifts, *id);
    auto* close = window.findChild<CloseRegisterDialog*>();
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(waitUntil([&] { return close->view() == CloseRegisterDialog::View::shift; }));
    type(close->countedEdit(), QStringLiteral("3"));
    close->closeButton()->click();
    const std::optional<cashregister::ShiftRecord> closed = await(std::move(closing));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->id, *id);
    // The counted 3 is stored although the shift was opened with 0: a difference does not prevent
    // closing.
    EXPECT_EQ(closed->actualCash, 3);
}

} // namespace
