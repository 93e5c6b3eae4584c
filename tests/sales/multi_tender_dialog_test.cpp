/*
 * Drives the split-payment dialog through its own buttons, text field and keys, and checks what it
 * returns, shows and leaves in the journal. A typical test queues a terminal reply, opens the
 * dialog, types an amount and clicks cash or card. A card click only starts a charge, so the test
 * then spins the event loop until the dialog stops waiting. outcome() runs the dialog's task to
 * its end and yields either the collected parts or nothing after a cancel. Cancelled parts are
 * followed further, through the fixture's counters, into the journal rows and messages.
 */
#include "multi_tender_fixture.h"

#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/snack_bar.h"
#include "support/waits.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace tarvo;
using sales::kCardTender;
using sales::kCashTender;
using sales::ui::MultiTenderDialog;

namespace {

using MultiTenderDialogTest = test::MultiTenderFixture;

// Rows that were replaced can stay in the object tree until the event loop deletes them, so a
// plain findChildren() may count stale buttons. A button counts when it is not hidden itself and
// the row holding it is on screen.
QList<core::KitButton*> removeButtons(MultiTenderDialog* dialog)
{
    QList<core::KitButton*> visible;
    for (auto* button : dialog->findChildren<core::KitButton*>(QStringLiteral("tenderRemovePart")))
        if (!button->isHidden() && button->parentWidget()->isVisible())
            visible.append(button);
    return visible;
}

// Yields an empty string when the page has no bar host or no bar showing, so a test can compare
// the text without checking pointers first.
QString barText(QWidget* page)
{
    auto* host = core::SnackBarHost::existingFor(page);
    return host && host->visibleBar() ? host->visibleBar()->text() : QString();
}

// Polls for a visible child dialog with the question's title and returns null if none turns up in
// time. The result of the wait is dropped because the pointer already tells it. With a limit of 0
// it reports on the present moment, which is how tests check that no question is open.
QDialog* cancelQuestion(MultiTenderDialog* dialog, int timeoutMs = test::kWaitLimitMs)
{
    QDialog* question = nullptr;
    (void)QTest::qWaitFor([&] {
        for (auto* child : dialog->findChildren<QDialog*>())
            if (child->windowTitle() == QStringLiteral("İşlemi İptal Et") && child->isVisible())
                question = child;
        return question != nullptr;
    }, timeoutMs);
    return question;
}

} // namespace

TEST_F(MultiTenderDialogTest, CashThenCardCoversTheTotalAndClosesOnce)
{
    // Both rounds share one fixture, so the terminal's request list carries over from the first
    // round to the second.
    for (const bool on : { true, false }) {
        SCOPED_TRACE(on);
        terminalOn = on;
        // The reply is queued in both rounds, but with the terminal off no request goes out to use
        // it up.
        terminal.answerNext(reply("TARVO|OK|AUTH=A1\n"));
        QPointer<MultiTenderDialog> dialog = open(100);
        ASSERT_TRUE(dialog);
        // The spy has to be attached before the first click. It keeps its count after the dialog
        // is gone, which lets the test show that covering the total finishes the dialog exactly
        // once.
        QSignalSpy finished(dialog.data(), &QDialog::finished);
        EXPECT_EQ(dialog->amountEdit()->text(), QStringLiteral("100.00"));

        // Overwrites the prefilled 100.00. Taking 60 in cash leaves 100 - 60 = 40, which the field
        // and the remaining label must both show.
        type(dialog, QStringLiteral("60"));
        click(dialog->cashButton());
        EXPECT_EQ(dialog->amountEdit()->text(), QStringLiteral("40.00")); // the rest, ready for the next tender
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("tenderRemaining"))->text(), QStringLiteral("40.00 ₺"));
        click(dialog->cardButton());
        // The card part covers the rest, so the dialog may close and be deleted during this wait.
        // The QPointer then turns null, and that counts as done.
        ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isWaitingForTerminal(); }));

        const std::optional<sales::MultiTenderResult> result = outcome();
        ASSERT_TRUE(result);
        EXPECT_EQ(finished.count(), 1);
        ASSERT_EQ(result->parts.size(), 2);
        EXPECT_EQ(result->parts[0].method, kCashTender);
        EXPECT_DOUBLE_EQ(result->parts[0].amount, 60);
        EXPECT_EQ(result->parts[1].method, kCardTender);
        EXPECT_DOUBLE_EQ(result->parts[1].amount, 40);
        EXPECT_DOUBLE_EQ(sales::sumPaymentPartsByMethod(result->paymentParts(), kCashTender), 60);
        EXPECT_DOUBLE_EQ(sales::sumPaymentPartsByMethod(result->paymentParts(), kCardTender), 40);
        // A card part alone does not make this true: with the terminal off the card is booked by
        // hand and the flag stays false.
        EXPECT_EQ(result->terminalUsed(), on);
        if (on) {
            EXPECT_EQ(result->parts[1].authCode, QStringLiteral("A1"));
            // A missing reference becomes an empty string, which fails the pattern below instead
            // of breaking the test run. The SPLIT- prefix is the one the fixture passes in
            // services().
            const QString reference = result->parts[1].reference.value_or(QString());
            EXPECT_TRUE(QRegularExpression(QStringLiteral("^SPLIT-\\d{13}$")).match(reference).hasMatch()) << reference.toStdString();
            ASSERT_EQ(terminal.requests().size(), 1);
            const QByteArray request = terminal.requests().first();
            EXPECT_TRUE(request.contains("AMT=40.00")) << request.toStdString();
            // The reference kept with the part must be the very one sent to the terminal,
            // otherwise the two records of one charge could not be matched.
            EXPECT_TRUE(request.contains("REF=" + reference.toUtf8())) << request.toStdString();
        } else {
            EXPECT_EQ(terminal.requests().size(), 1); // still only the first round's request
            EXPECT_FALSE(result->parts[1].reference);
        }
        EXPECT_TRUE(journal().isEmpty()); // the dialog records nothing itself
    }
}

// Tries each bad amount on both the cash and the card button. A refusal must set the error, add no
// part and leave the typed text in place for correcting.
TEST_F(MultiTenderDialogTest, RefusedAmountsLeaveTheListAlone)
{
    QPointer<MultiTenderDialog> dialog = open(100);
    struct Case {
        const char* typed;
        QString error;
    };
    // A comma works as the decimal mark. "0,004" is above zero as typed but comes to 0.00 at two
    // decimals, so it is refused like a plain zero. "100.02" is a valid number that exceeds the
    // remaining 100.00, hence the different error.
    const Case refused[] = {
        { "0", sales::kInvalidTenderAmount },
        { "0,004", sales::kInvalidTenderAmount },
        { "on iki", sales::kInvalidTenderAmount },
        { "", sales::kInvalidTenderAmount },
        { "100.02", sales::kTenderAboveRemaining },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed);
        for (QWidget* button : { static_cast<QWidget*>(dialog->cashButton()), static_cast<QWidget*>(dialog->cardButton()) }) {
            type(dialog, QString::fromUtf8(c.typed));
            click(button);
            EXPECT_EQ(dialog->errorText(), c.error);
            EXPECT_TRUE(dialog->ledger().parts().isEmpty());
            EXPECT_EQ(dialog->amountEdit()->text(), QString::fromUtf8(c.typed));
        }
    }
    // Half of the clicks above were on the card button, so this shows that the amount is checked
    // before anything is sent to the terminal.
    EXPECT_TRUE(terminal.requests().isEmpty());

    // A typed amount is rounded to kuruş: 100,004 is the remaining 100,00 exactly.
    type(dialog, QStringLiteral(" 100,004 "));
    click(dialog->cashButton());
    EXPECT_TRUE(dialog->errorText().isEmpty());
    const auto result = outcome();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->parts.size(), 1);
    // The stored amount must be the rounded 100.0 and not the typed 100.004, or the part would
    // exceed the total.
    EXPECT_EQ(result->parts[0].amount, 100.0);
}

// Covers two ways for a charge to fail: the terminal answers with a refusal, and the charge
// function throws. Both must leave the ledger empty and the dialog ready for another try.
TEST_F(MultiTenderDialogTest, DeclinedCardAddsNothingAndKeepsTheAmount)
{
    terminal.answerNext(reply("TARVO|FAIL|CODE=E01|MSG=Kart reddedildi\n"));
    QPointer<MultiTenderDialog> dialog = open(100);
    type(dialog, QStringLiteral("40"));
    click(dialog->cardButton());
    // These checks follow the click directly, with no wait between, so the busy state must be set
    // before the click handler returns. A second tender could otherwise start during the charge.
    EXPECT_TRUE(dialog->isWaitingForTerminal());
    EXPECT_TRUE(dialog->terminalOverlay()->isVisible());
    EXPECT_FALSE(dialog->cashButton()->isEnabled());
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !dialog->isWaitingForTerminal(); }));

    // The code and the text in the brackets come from the CODE and MSG fields of the queued reply.
    const QString expected = sales::kCardChargeFailed + QStringLiteral("\n(E01: Kart reddedildi)");
    EXPECT_EQ(dialog->errorText(), expected);
    EXPECT_EQ(barText(dialog), expected);
    EXPECT_TRUE(dialog->ledger().parts().isEmpty());
    EXPECT_FALSE(dialog->terminalOverlay()->isVisible());
    EXPECT_TRUE(dialog->cardButton()->isEnabled());
    // The refused 40 stays in the field, so the same charge can be tried again without typing.
    EXPECT_EQ(dialog->amountEdit()->text(), QStringLiteral("40"));

    // A card charge that throws counts as declined, with the error in brackets.
    sales::ui::MultiTenderServices failing = services();
    // The co_return is never reached, but it makes the lambda a coroutine. The exception is
    // therefore stored in the returned task and comes out at the co_await. Without it the throw
    // would leave the call itself, before any task existed.
    failing.chargeCard = [](double) -> QCoro::Task<sales::CardChargeOutcome> {
        throw std::runtime_error("bağlantı koptu");
        co_return {};
    };
    // open() builds its services itself, so the failing ones need a dialog started by hand. The
    // first dialog is deleted beforehand, which leaves last() with just the new one to find.
    delete dialog.data();
    pending.reset();
    pending.emplace(sales::ui::showMultiTenderDialog(&screen, failing, 100));
    dialog = screen.findChildren<MultiTenderDialog*>().last();
    // Nothing is typed here, so the charge uses the amount the dialog filled in at opening.
    click(dialog->cardButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->isWaitingForTerminal(); }));
    EXPECT_EQ(dialog->errorText(), sales::kCardChargeFailed + QStringLiteral(" (bağlantı koptu)"));
    EXPECT_TRUE(dialog->ledger().parts().isEmpty());
}

// Cash can be handed back on the spot, while a card part stands for money the terminal has already
// taken. The test removes the first kind and then tries to remove the second.
TEST_F(MultiTenderDialogTest, OnlyCashPartsCanBeRemoved)
{
    terminal.answerNext(reply("TARVO|OK|AUTH=Z9\n"));
    QPointer<MultiTenderDialog> dialog = open(100);
    type(dialog, QStringLiteral("30"));
    click(dialog->cashButton());
    ASSERT_EQ(removeButtons(dialog).size(), 1);
    click(removeButtons(dialog).first());
    EXPECT_TRUE(dialog->ledger().parts().isEmpty());
    // With the 30 removed the field returns to the full 100.00, so the remainder is worked out
    // from the parts still in the ledger.
    EXPECT_EQ(dialog->amountEdit()->text(), QStringLiteral("100.00"));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("tenderNoPayments"))->isVisibleTo(dialog));

    // A charged card part stays, showing its approval code, and offers no "Kaldır".
    type(dialog, QStringLiteral("20"));
    click(dialog->cardButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->isWaitingForTerminal(); }));
    ASSERT_EQ(dialog->ledger().parts().size(), 1);
    test::drainEvents(); // the replaced rows go
    EXPECT_TRUE(removeButtons(dialog).isEmpty());
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("tenderPartApproval"))->text(), QStringLiteral("Onay: Z9"));
    // Calls the removal directly, past the missing button. The rule must hold in the dialog itself
    // and not just in what the row offers.
    dialog->removePaymentPart(0);
    EXPECT_EQ(dialog->ledger().parts().size(), 1);
    // 100 - 20 = 80 still has to be paid, which confirms that the refused removal did not touch
    // the sum.
    EXPECT_EQ(dialog->amountEdit()->text(), QStringLiteral("80.00"));
}

// Takes 50 in cash and 20 by card out of 100, then cancels twice: the first time the question is
// answered with no, the second time with yes.
TEST_F(MultiTenderDialogTest, CancelAfterCashAndCardBooksBothForReview)
{
    terminal.answerNext(reply("TARVO|OK|AUTH=A7\n"));
    QPointer<MultiTenderDialog> dialog = open(100);
    type(dialog, QStringLiteral("50"));
    click(dialog->cashButton());
    type(dialog, QStringLiteral("20"));
    click(dialog->cardButton());
    ASSERT_TRUE(waitUntil([&] { return !dialog->isWaitingForTerminal(); }));

    // "Geri Dön" leaves everything as it was.
    click(dialog->cancelButton());
    QDialog* question = cancelQuestion(dialog);
    ASSERT_TRUE(question);
    const QString text = question->findChild<QLabel*>(QStringLiteral("tenderCancelText"))->text();
    // The sum in the first line is 50 + 20 = 70, followed by one line for each method. The part
    // after these lines is checked separately below.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Bu ana kadar 70.00 ₺ tahsil edildi.\nNakit: 50.00 ₺\nKredi Kartı: 20.00 ₺\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("manuel İPTAL/İADE")));
    click(question->findChild<QWidget*>(QStringLiteral("tenderCancelBack")));
    // The inner limit is 0 so that each pass looks once. With the default limit a single pass
    // could use up the whole waiting time.
    ASSERT_TRUE(waitUntil([&] { return !cancelQuestion(dialog, 0); }));
    EXPECT_EQ(dialog->ledger().parts().size(), 2);
    EXPECT_EQ(bookings, 0);

    click(dialog->cancelButton());
    question = cancelQuestion(dialog);
    ASSERT_TRUE(question);
    click(question->findChild<QWidget*>(QStringLiteral("tenderCancelConfirm")));
    // A confirmed cancel yields no result. The checks below do not wait any further, so they rely
    // on the booking being finished once this call returns.
    EXPECT_FALSE(outcome());

    EXPECT_EQ(terminalCancels, 1);
    const QList<QVariantMap> rows = journal();
    ASSERT_EQ(rows.size(), 2);
    // The journal is read in id order, so the card entry was written first although the cash was
    // taken first. Card money is booked under BANKA and cash under KASA.
    EXPECT_EQ(rows[0].value("title").toString(), QStringLiteral("İPTAL EDİLEN PARÇALI ÖDEME (Kredi Kartı) — İNCELEME GEREKİYOR"));
    EXPECT_EQ(rows[0].value("payment_method").toString(), QStringLiteral("BANKA"));
    EXPECT_DOUBLE_EQ(rows[0].value("amount").toDouble(), 20);
    EXPECT_EQ(rows[1].value("payment_method").toString(), QStringLiteral("KASA"));
    EXPECT_DOUBLE_EQ(rows[1].value("amount").toDouble(), 50);
    for (const QVariantMap& row : rows) {
        EXPECT_EQ(row.value("type").toString(), QStringLiteral("GELIR"));
        EXPECT_EQ(row.value("category").toString(), QStringLiteral("Satış"));
    }
    // Two parts were booked but a single message is shown, and it names the card amount.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.contains(QStringLiteral("20.00 ₺ kredi kartı tahsilatı")));
    EXPECT_EQ(messages[0].color, core::colors::warning);
}

// Sends Escape in three states: nothing taken, a charge running, and one part taken. Each state
// expects a different answer from the dialog.
TEST_F(MultiTenderDialogTest, EscapeActsAsCancelButNotDuringACharge)
{
    // Nothing taken: Escape closes at once without a question.
    QPointer<MultiTenderDialog> dialog = open(100);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(outcome());

    // While the terminal is busy, neither Escape nor the window's close does anything.
    dialog = open(100);
    type(dialog, QStringLiteral("25"));
    click(dialog->cardButton()); // the terminal stays silent for now
    // Waits until the request has reached the terminal. No reply was queued, so the charge stays
    // open for as long as the test needs it.
    ASSERT_TRUE(waitUntil([&] { return terminal.requests().size() == 1; }));
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    // A dialog that did close would be deleted through the event loop. Running the loop here makes
    // sure the check on the QPointer would notice.
    test::drainEvents();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isWaitingForTerminal());
    EXPECT_FALSE(cancelQuestion(dialog, 0));

    terminal.sendNow("TARVO|OK|AUTH=B2\n");
    ASSERT_TRUE(waitUntil([&] { return !dialog->isWaitingForTerminal(); }));
    ASSERT_EQ(dialog->ledger().parts().size(), 1);

    // With a part taken, Escape asks first.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QDialog* question = cancelQuestion(dialog);
    ASSERT_TRUE(question);
    QTest::keyClick(question, Qt::Key_Escape); // the question's own Escape answers no
    test::drainEvents();
    EXPECT_TRUE(dialog && dialog->isVisible());
    // The dialog is left open with 25.00 taken. TearDown() deletes it later and waits for the
    // booking this sets off, so the count is still 0 here.
    EXPECT_EQ(bookings, 0);
}

// Destroys the screen under the dialog while a card is being charged. The task that waits for the
// terminal must outlive the widgets and book both parts once the reply arrives.
TEST_F(MultiTenderDialogTest, ScreenClosingMidChargeStillBooksWhatWasTaken)
{
    // A host of its own, because the test destroys it and the fixture's screen has to live until
    // TearDown().
    auto* host = new QWidget;
    host->resize(1100, 850);
    host->show();
    QPointer<MultiTenderDialog> dialog = open(100, host);
    type(dialog, QStringLiteral("30"));
    click(dialog->cashButton());
    type(dialog, QStringLiteral("50"));
    click(dialog->cardButton());
    ASSERT_TRUE(waitUntil([&] { return terminal.requests().size() == 1; }));

    // Must change before the host goes, since the booking asks isShown before it shows a message.
    screenShown = false;
    delete host;
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(outcome());
    EXPECT_EQ(bookings, 0); // the card is still being charged

    terminal.sendNow("TARVO|OK|AUTH=C3\n");
    // No dialog is left to ask for its state, so the two journal rows are the sign that the
    // booking is through.
    ASSERT_TRUE(waitUntil([&] { return journal().size() == 2; }));
    ASSERT_EQ(bookedParts.size(), 2);
    // The parts keep the order in which they were taken, with the card second. The journal turns
    // this round: the card's 50 comes first and the cash 30 after it.
    EXPECT_EQ(bookedParts[1].authCode, QStringLiteral("C3"));
    EXPECT_DOUBLE_EQ(journal()[0].value("amount").toDouble(), 50);
    EXPECT_DOUBLE_EQ(journal()[1].value("amount").toDouble(), 30);
    EXPECT_TRUE(messages.isEmpty()); // nothing is shown on a closed screen
}
