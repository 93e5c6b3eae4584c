/*
 * Drives the day-end run from the shift look-up through the counting dialog to the day-end row,
 * the printed report and the closing message. A ZReportRunContext carries the run's callbacks: the
 * fixture binds them to services and a screen, then replaces some with recorders, and single tests
 * wrap others to interfere at a chosen step. The run is a coroutine that waits on the dialog, so a
 * test starts it, works the dialog by mouse click and then awaits the result. Later tests hide or
 * destroy the screen midway and check what must still be written and what must be left alone.
 */
#include "catalog/product_store.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/snack_bar.h"
#include "devices/hardware_manager.h"
#include "register/ui/close_register_dialog.h"
#include "register/ui/z_report_dialogs.h"
#include "register/z_report_run.h"
#include "support/await.h"
#include "support/recording_printing_facility.h"

#include "../devices/pdf_tools.h"
#include "register_fixture.h"
#include "support/waits.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using namespace tarvo;
using cashregister::ZReportOutcome;
using cashregister::ZReportRunResult;
using cashregister::ui::CloseRegisterDialog;

namespace {

// The day-end run of a sales screen over the real shift and journal services, the real
// close-register dialog and the real receipt printer on a recording print system.
class ZReportRunTest : public test::RegisterFixture {
protected:
    // One call of showMessage as the run made it, kept so that wording and colour can be checked
    // without a message bar.
    struct Message {
        QString text;
        QColor color;
    };

    // The base fixture goes first because the inserts need its database. The two users let tests
    // tell the signed-in cashier's shifts from someone else's. The screen has to be visible: a run
    // whose screen is hidden gives no message and leaves the current shift untouched.
    void SetUp() override
    {
        RegisterFixture::SetUp();
        facility.printers = { test::RecordingPrintingFacility::printer(QStringLiteral("Kasa"), true) };
        setPrinting(true);
        exec(QStringLiteral("INSERT INTO users (id, full_name, username, password, created_at) VALUES "
                            "(1, 'Ayşe Kasiyer', 'ayse', 'x', '2026-01-01T00:00:00'), "
                            "(2, 'Veli Kasiyer', 'veli', 'x', '2026-01-01T00:00:00')"));
        exec(QStringLiteral("INSERT INTO company_info (id, my_company_name, tax_no, address, phone) "
                            "VALUES (1, 'Köşe Market', '1234567890', 'Çarşı Cad. 5', '0212 555 00 00')"));
        screen.resize(1000, 800);
        screen.show();
    }

    // Changing the settings is not enough, as the manager works from what it last loaded; the
    // reload makes the new value count for the next run.
    void setPrinting(bool on)
    {
        settings.printerEnabled = on;
        settings.okcEnabled = false;
        test::await(hardware.loadAndApplyHardwareSettings());
    }

    // An open shift of the user with these totals, inserted as the sale writer leaves it.
    qint64 openShift(qint64 user, double opening, double cash, double card, double returns, const QString& start)
    {
        // The stored expected cash follows the drawer rule, with card sales left out: 100 opening,
        // 250 cash, 80 card and 20 returned give 330.
        exec(QStringLiteral("INSERT INTO shifts (user_id, start_time, opening_balance, cash_sales, card_sales, "
                            "return_amount, expected_cash, status) VALUES (?, ?, ?, ?, ?, ?, ?, 'open')"),
            { user, start, opening, cash, card, returns, opening + cash - returns });
        return scalar(QStringLiteral("SELECT MAX(id) FROM shifts")).toLongLong();
    }

    // The run as a sales screen starts it: the screen's current shift read now.
    cashregister::ZReportRunContext context(QWidget* on = nullptr)
    {
        // The order matters: the two bind calls fill the context with the real callbacks, and the
        // assignments after them replace those the tests want to observe. currentShiftId is copied
        // here, so a test must set currentShift before it calls this, while userId and branchName
        // are read when the run asks for them.
        cashregister::ZReportRunContext c;
        cashregister::bindZReportServices(c, shifts, accounting, products, *db, hardware);
        cashregister::ui::bindZReportScreen(c, on ? on : &screen, shifts);
        c.signedInUserId = [this] { return userId; };
        c.currentShiftId = currentShift;
        c.setCurrentShiftId = [this](std::optional<qint64> id) { currentShift = id; };
        c.ensureOpenShift = [this]() -> QCoro::Task<> {
            ++openRegisterAsks;
            co_return;
        };
        c.activeBranchName = [this]() -> QCoro::Task<std::optional<QString>> { co_return branchName; };
        c.showMessage = [this](const QString& text, const QColor& color) { messages.append({ text, color }); };
        return c;
    }

    // The wait processes events, which lets the suspended run reach its dialog. Existing is not
    // enough: the dialog must be visible and show its shift view before the count can be typed.
    // Returns null after five seconds without one.
    CloseRegisterDialog* closeDialog(QWidget* on = nullptr)
    {
        CloseRegisterDialog* dialog = nullptr;
        const bool found = QTest::qWaitFor(
            [&] {
                dialog = (on ? on : &screen)->findChild<CloseRegisterDialog*>();
                return dialog && dialog->isVisible() && dialog->view() == CloseRegisterDialog::View::shift;
            },
            5000);
        return found ? dialog : nullptr;
    }
    // Counts the drawer in the close-register dialog and closes the shift.
    void countAndClose(const QString& counted)
    {
        CloseRegisterDialog* dialog = closeDialog();
        // A fatal gtest assertion returns from the function it stands in without a value, so this
        // helper has to be void.
        ASSERT_TRUE(dialog);
        dialog->countedEdit()->setText(counted);
        QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    }
    ZReportRunResult runCounting(const QString& counted, cashregister::ZReportRunContext c)
    {
        // The run must be started before the dialog is looked for and awaited after it is
        // answered. Awaiting first would wait for a dialog that nobody closes.
        auto run = cashregister::runZReport(std::move(c));
        countAndClose(counted);
        return test::await(std::move(run));
    }
    ZReportRunResult runCounting(const QString& counted) { return runCounting(counted, context()); }

    QList<QVariantMap> dayEnds()
    {
        // Ordering by id puts rows in the order they were written, so an earlier day-end comes
        // before the one the run adds.
        return rows(QStringLiteral("SELECT expected_cash, actual_cash, expected_bank, actual_bank, difference, note "
                                   "FROM daily_registers ORDER BY id"));
    }
    QString status(qint64 shiftId)
    {
        return scalar(QStringLiteral("SELECT status FROM shifts WHERE id = ?"), { shiftId }).toString();
    }

    // The facility and the settings are declared before the hardware manager that uses them, so
    // they are built first and destroyed last.
    test::RecordingPrintingFacility facility;
    devices::HardwareSettings settings;
    // The load callback reads settings afresh on each call, which is what lets setPrinting switch
    // the printer in the middle of a test. The second callback reports success and stores nothing.
    devices::HardwareManager hardware { { [this] { return QtFuture::makeReadyFuture(settings); },
                                            [](devices::HardwareSettings) { return QtFuture::makeReadyFuture(true); } },
        facility, clock };
    // The clock belongs to the fixture, so the shared pointer gets a deleter that does nothing; an
    // ordinary one would delete an object it does not own.
    catalog::ProductStore products { *db, notifier,
        std::shared_ptr<const platform::Clock>(&clock, [](const platform::Clock*) {}), folders.dataFolder() };
    QWidget screen;
    // Stands for the sales screen's state. The user matches the first inserted one, and
    // currentShift starts empty because the run looks the shift up itself.
    std::optional<qint64> userId = 1;
    std::optional<qint64> currentShift;
    std::optional<QString> branchName;
    int openRegisterAsks = 0;
    QList<Message> messages;
};

} // namespace

TEST_F(ZReportRunTest, ClosesTheShiftWritesTheDayEndAndPrints)
{
    const qint64 id = openShift(1, 100, 250, 80, 20, QStringLiteral("2026-03-10T08:00:00.000"));
    branchName = QStringLiteral("Kadıköy");
    // The count is typed with a decimal comma. Against the expected 330 it leaves 317.5 - 330 =
    // -12.5.
    const ZReportRunResult result = runCounting(QStringLiteral("317,5"));

    EXPECT_EQ(result.outcome, ZReportOutcome::closed);
    EXPECT_EQ(status(id), QStringLiteral("closed"));
    EXPECT_EQ(currentShift, std::nullopt);
    const QList<QVariantMap> rows = dayEnds();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value("note").toString(), QStringLiteral("POS Z Raporu — vardiya #%1").arg(id));
    EXPECT_DOUBLE_EQ(rows[0].value("expected_cash").toDouble(), 330);
    EXPECT_DOUBLE_EQ(rows[0].value("actual_cash").toDouble(), 317.5);
    // The drawer count says nothing about card money, so the bank side is entered with the same 80
    // as expected and as actual, and the difference comes from the cash alone.
    EXPECT_DOUBLE_EQ(rows[0].value("expected_bank").toDouble(), 80);
    EXPECT_DOUBLE_EQ(rows[0].value("actual_bank").toDouble(), 80);
    EXPECT_DOUBLE_EQ(rows[0].value("difference").toDouble(), -12.5);

    ASSERT_EQ(messages.size(), 1);
    // The shortage is told by the label, so the amount is shown without its minus sign and with a
    // point and two decimals.
    EXPECT_EQ(messages[0].text, QStringLiteral("Vardiya kapatıldı ve Z Raporu yazdırıldı. Kasa Açığı: 12.50 ₺"));
    EXPECT_EQ(messages[0].color, core::colors::success);

    ASSERT_EQ(facility.jobs.size(), 1);
    EXPECT_EQ(facility.jobs[0].name, QStringLiteral("TARVO_Z_Raporu_%1").arg(id));
    test::PdfTools pdf;
    // Text is read back from the recorded PDF, which covers the company details, the branch, and
    // the cashier's full name in place of the user id.
    const QString printed = pdf.text(facility.jobs[0].pdf);
    for (const char* expected : { "Köşe Market", "Kadıköy", "Ayşe Kasiyer", "Çarşı Cad. 5", "1234567890" })
        EXPECT_TRUE(printed.contains(QString::fromUtf8(expected))) << expected << "\n" << printed.toStdString();
}

TEST_F(ZReportRunTest, TheDrawerExpectsTheCashBookedInAndOutDuringTheShift)
{
    // The last day-end before the shift; what came before it belongs to neither.
    exec(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, created_at) "
                        "VALUES ('Eski gider', 'GIDER', 'Diğer', 999, 'KASA', '2026-03-10T07:00:00.000')"));
    insertDayEnd(QStringLiteral("2026-03-10T07:30:00.000"));
    // These totals already hold the sales and the return journalled below. The run must not add
    // those rows a second time when it gathers the other cash moves.
    const qint64 id = openShift(1, 1500, 250, 80, 20, QStringLiteral("2026-03-10T08:00:00.000"));
    // The sale commit's rows for the shift's own totals.
    const auto journal = [this](const char* title, const char* type, const char* category, double amount,
                             const char* method, const char* at) {
        exec(QStringLiteral("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, created_at) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
            { QString::fromUtf8(title), QString::fromUtf8(type), QString::fromUtf8(category), amount,
                QString::fromUtf8(method), QString::fromUtf8(at) });
    };
    journal("Nakit Satış (Fiş #1)", "GELIR", "Satış", 250, "KASA", "2026-03-10T09:00:00.000");
    journal("Kartlı Satış (Fiş #2)", "GELIR", "Satış", 80, "BANKA", "2026-03-10T09:05:00.000");
    journal("Ürün İadesi — Fiş #1 (Ekmek x2)", "GIDER", "İade", 20, "KASA", "2026-03-10T09:10:00.000");
    // What the business booked through the drawer besides: money of a cut-short split payment kept
    // for review, an income, the rent, a collection and a supplier payment; a card expense is not
    // the drawer's.
    journal("İPTAL EDİLEN PARÇALI ÖDEME (Nakit) — İNCELEME GEREKİYOR", "GELIR", "Satış", 3, "KASA", "2026-03-10T09:20:00.000");
    ASSERT_GT(await(accounting.addAccountingEntry(QStringLiteral("Hurda satışı"), QStringLiteral("GELIR"),
                  QStringLiteral("Gelir"), 75.5, QStringLiteral("KASA"))),
        0);
    ASSERT_GT(await(accounting.addAccountingEntry(
                  QStringLiteral("Mart kirası"), QStringLiteral("GIDER"), QStringLiteral("Kira"), 1250, QStringLiteral("KASA"))),
        0);
    // Paid through the bank, so it must be missing from the cash going out: 1250 + 500.5 gives
    // 1750.5, not 1780.5.
    ASSERT_GT(await(accounting.addAccountingEntry(QStringLiteral("Elektrik"), QStringLiteral("GIDER"),
                  QStringLiteral("Fatura"), 30, QStringLiteral("BANKA"))),
        0);
    // Account payments reach the drawer from both sides: a customer's payment brings cash in and a
    // supplier's payment takes it out.
    insertCari(QStringLiteral("customer"), QStringLiteral("payment"), 40.25, QStringLiteral("2026-03-10T10:00:00.000"));
    insertCari(QStringLiteral("supplier"), QStringLiteral("payment"), 500.5, QStringLiteral("2026-03-10T11:00:00.000"),
        QStringLiteral("Ödeme"));
    const double cashIn = 3 + 75.5 + 40.25;
    const double cashOut = 1250 + 500.5;
    const double expected = 1500 + 250 - 20 + cashIn - cashOut; // 98.25
    // The accounting side works out its cash position by its own call, and it must agree with the
    // drawer. Asserting this before the run means later mismatches point at the run and not at the
    // test's data.
    const double accountingCash = await(accounting.computeCashBankPosition(std::nullopt)).kasa;
    ASSERT_DOUBLE_EQ(accountingCash, expected);

    auto run = cashregister::runZReport(context());
    CloseRegisterDialog* dialog = closeDialog();
    ASSERT_TRUE(dialog);
    // Labels are found by object name, so renaming one in the dialog breaks this look-up. They are
    // read before the click, while the run is still waiting on the dialog.
    const auto shown = [dialog](const char* name) { return dialog->findChild<QLabel*>(QString::fromLatin1(name))->text(); };
    EXPECT_EQ(shown("cashInValue"), QStringLiteral("118.75 ₺"));
    EXPECT_EQ(shown("cashOutValue"), QStringLiteral("-1750.50 ₺"));
    EXPECT_EQ(shown("expectedCashValue"), QStringLiteral("98.25 ₺"));
    dialog->countedEdit()->setText(QStringLiteral("98,25"));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    const ZReportRunResult result = test::await(std::move(run));

    ASSERT_EQ(result.outcome, ZReportOutcome::closed);
    ASSERT_TRUE(result.shift);
    EXPECT_DOUBLE_EQ(result.shift->cashIn, cashIn);
    EXPECT_DOUBLE_EQ(result.shift->cashOut, cashOut);
    EXPECT_DOUBLE_EQ(result.shift->expectedCash, accountingCash);
    EXPECT_DOUBLE_EQ(cashregister::shiftDifference(*result.shift), 0);
    const QList<QVariantMap> rows = dayEnds();
    ASSERT_EQ(rows.size(), 2); // the earlier day-end and the Z's
    EXPECT_DOUBLE_EQ(rows[1].value("expected_cash").toDouble(), accountingCash);
    EXPECT_DOUBLE_EQ(rows[1].value("difference").toDouble(), 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("Vardiya kapatıldı ve Z Raporu yazdırıldı. Kasa Fazlası: 0.00 ₺"));


    ASSERT_EQ(facility.jobs.size(), 1);
    test::PdfTools pdf;
    const QString printed = pdf.text(facility.jobs[0].pdf);
    for (const char* line : { "Kasaya giren (gelir, tahsilat)", "Kasadan çıkan (gider, ödeme)", "KASA FAZLASI" })
        EXPECT_TRUE(printed.contains(QString::fromUtf8(line))) << line << "\n" << printed.toStdString();
    // A difference of exactly 0 is printed as a surplus, so the shortage caption must not appear
    // at all.
    EXPECT_FALSE(printed.contains(QStringLiteral("KASA AÇIĞI"))) << printed.toStdString();

    // The closed shift keeps the moves of its own time: what is booked afterwards is the next one's.
    clock.advanceSecs(60);
    ASSERT_GT(await(accounting.addAccountingEntry(
                  QStringLiteral("Su faturası"), QStringLiteral("GIDER"), QStringLiteral("Fatura"), 40, QStringLiteral("KASA"))),
        0);
    const std::optional<QVariantMap> stored = await(shifts.getShift(id));
    ASSERT_TRUE(stored);
    // The expense of 40 is booked a minute after the close. If the moves were gathered up to the
    // time of reading, cash out would become 1790.5 and the expected cash 58.25.
    const cashregister::ShiftRecord reread = cashregister::ShiftRecord::fromMap(*stored, clock.now());
    EXPECT_DOUBLE_EQ(reread.cashOut, cashOut);
    EXPECT_DOUBLE_EQ(reread.expectedCash, expected);
}

TEST_F(ZReportRunTest, MessageFollowsPrintingAndTheDayEndRow)
{
    struct Case {
        const char* name;
        bool printing;
        bool failPrint;
        bool loseDayEnd;
        QString counted;
        QString text;
        QColor color;
    };
    // The cases share one database and run in this order. The case that drops the day-end table
    // has to stay last, because the table is not created again. Each shift expects 330, so the
    // counts give 0, a surplus of 5, a shortage of 30 and 0.
    const Case cases[] = {
        { "printed", true, false, false, QStringLiteral("330"),
            QStringLiteral("Vardiya kapatıldı ve Z Raporu yazdırıldı. Kasa Fazlası: 0.00 ₺"), core::colors::success },
        { "not printed", true, true, false, QStringLiteral("335"),
            QStringLiteral("Vardiya kapatıldı ancak Z Raporu yazdırılamadı. Kasa Fazlası: 5.00 ₺"), core::colors::warning },
        { "printing off", false, false, false, QStringLiteral("300"),
            QStringLiteral("Vardiya kapatıldı (termal yazıcı devre dışı). Kasa Açığı: 30.00 ₺"), core::colors::success },
        { "day-end lost", true, false, true, QStringLiteral("330"),
            QStringLiteral("Vardiya kapatıldı ve Z Raporu yazdırıldı. Kasa Fazlası: 0.00 ₺\nGün sonu kaydedilemedi!"),
            core::colors::error },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        facility.jobs.clear();
        // Set for each case, so the refusal of one case does not carry over into the next.
        facility.failSubmit = c.failPrint;
        setPrinting(c.printing);
        if (c.loseDayEnd)
            exec(QStringLiteral("DROP TABLE daily_registers"));
        const qint64 id = openShift(1, 100, 250, 80, 20, QStringLiteral("2026-03-10T08:00:00.000"));

        const ZReportRunResult result = runCounting(c.counted);
        EXPECT_EQ(status(id), QStringLiteral("closed"));
        // The row id is above 0 exactly when the day-end was stored. Losing the row does not undo
        // the close, which has already been written by then.
        EXPECT_EQ(result.dayEndRowId > 0, !c.loseDayEnd);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].text, c.text);
        EXPECT_EQ(messages[0].color, c.color);
        // Nothing reaches the print system with printing off; a failed submit leaves no job.
        EXPECT_EQ(facility.jobs.size(), c.printing && !c.failPrint ? 1 : 0);
    }
}

TEST_F(ZReportRunTest, CancellingTheCloseChangesNothing)
{
    const qint64 id = openShift(1, 100, 0, 0, 0, QStringLiteral("2026-03-10T08:00:00.000"));
    auto run = cashregister::runZReport(context());
    CloseRegisterDialog* dialog = closeDialog();
    ASSERT_TRUE(dialog);
    // A count is typed first, so the test also shows that cancelling discards it and does not
    // close the shift with it.
    dialog->countedEdit()->setText(QStringLiteral("90"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    const ZReportRunResult result = test::await(std::move(run));

    EXPECT_EQ(result.outcome, ZReportOutcome::cancelled);
    EXPECT_EQ(status(id), QStringLiteral("open"));
    EXPECT_TRUE(dayEnds().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(facility.jobs.isEmpty());
    EXPECT_EQ(currentShift, id); // the refresh found it; the cancel kept it
}

TEST_F(ZReportRunTest, ClosesOnlyTheSignedInUsersNewestShift)
{
    // Two open shifts for one user are inserted directly, since the service's own opening would
    // hand back the one already open. Start times and ids both rise from older to newest.
    const qint64 older = openShift(1, 10, 0, 0, 0, QStringLiteral("2026-03-09T08:00:00.000"));
    const qint64 other = openShift(2, 50, 0, 0, 0, QStringLiteral("2026-03-10T07:00:00.000"));
    const qint64 newest = openShift(1, 20, 0, 0, 0, QStringLiteral("2026-03-10T08:00:00.000"));
    currentShift = other; // a stale id on the screen is replaced by the lookup

    const ZReportRunResult result = runCounting(QStringLiteral("20"));
    ASSERT_TRUE(result.shift);
    EXPECT_EQ(result.shift->id, newest);
    EXPECT_EQ(status(newest), QStringLiteral("closed"));
    EXPECT_EQ(status(older), QStringLiteral("open"));
    EXPECT_EQ(status(other), QStringLiteral("open"));
}

TEST_F(ZReportRunTest, WithoutAnOpenShiftAsksToOpenTheRegister)
{
    // Another user's open shift must not be offered to the signed-in one. The made-up 99 shows
    // that a look-up without a result clears the screen's id and does not keep the old one.
    openShift(2, 50, 0, 0, 0, QStringLiteral("2026-03-10T07:00:00.000"));
    currentShift = 99;
    const ZReportRunResult result = test::await(cashregister::runZReport(context()));
    EXPECT_EQ(result.outcome, ZReportOutcome::noOpenShift);
    EXPECT_EQ(currentShift, std::nullopt);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, QStringLiteral("Açık vardiya bulunamadı. Önce kasayı açın."));
    EXPECT_EQ(messages[0].color, core::colors::warning);
    EXPECT_EQ(openRegisterAsks, 1);
    EXPECT_EQ(screen.findChild<CloseRegisterDialog*>(), nullptr);

    // A user without an id leaves the screen's shift alone.
    userId.reset();
    // Set before the context is built, because the context takes its copy there. With no user
    // there is nothing to look up, so the id stays, in contrast to the cleared 99 above.
    currentShift = 7;
    cashregister::ZReportRunContext c = context();
    EXPECT_EQ(test::await(cashregister::refreshCurrentShift(c)), 7);
    EXPECT_EQ(currentShift, 7);
}

TEST_F(ZReportRunTest, ScreenGoneAfterTheCloseStillRecordsAndPrints)
{
    const qint64 id = openShift(1, 100, 0, 0, 0, QStringLiteral("2026-03-10T08:00:00.000"));
    cashregister::ZReportRunContext c = context();
    // The screen goes while the day-end row is being written.
    const auto write = c.insertDailyRegister;
    // Wraps the bound writer so that the screen is hidden after the shift is closed but before the
    // row is written. A coroutine lambda reaches its captures through the closure object and not
    // its own frame, so both captures are used before the first co_await.
    c.insertDailyRegister = [this, write](cashregister::DayEndFigures figures) -> QCoro::Task<qint64> {
        screen.hide();
        auto writing = write(std::move(figures));
        co_return co_await writing;
    };
    const ZReportRunResult result = runCounting(QStringLiteral("100"), std::move(c));

    EXPECT_EQ(status(id), QStringLiteral("closed"));
    EXPECT_EQ(dayEnds().size(), 1);
    EXPECT_EQ(facility.jobs.size(), 1);
    EXPECT_TRUE(result.printed);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(currentShift, id); // a closed screen's state is not touched
}

TEST_F(ZReportRunTest, MessageBarOnTheRealScreen)
{
    openShift(1, 0, 0, 0, 0, QStringLiteral("2026-03-10T08:00:00.000"));
    setPrinting(false);
    // Built by hand and not with context(), which would replace showMessage by the recorder; here
    // the message has to travel through the bound callback to the bar on the screen.
    cashregister::ZReportRunContext c;
    cashregister::bindZReportServices(c, shifts, accounting, products, *db, hardware);
    cashregister::ui::bindZReportScreen(c, &screen, shifts);
    c.signedInUserId = [] { return std::optional<qint64>(1); };
    c.currentShiftId = currentShift;
    c.setCurrentShiftId = [this](std::optional<qint64> id) { currentShift = id; };
    runCounting(QStringLiteral("0"), std::move(c));
    auto* host = core::SnackBarHost::existingFor(&screen);
    ASSERT_TRUE(host && host->visibleBar());
    EXPECT_EQ(host->visibleBar()->text(), QStringLiteral("Vardiya kapatıldı (termal yazıcı devre dışı). Kasa Fazlası: 0.00 ₺"));
}

// The screen is destroyed at an await point of the run while the database writer is held busy; the
// run must neither read it afterwards nor leave a closed shift without its day-end row and print.
TEST_F(ZReportRunTest, ScreenDestroyedWhileTheShiftLookUpWaitsUsesTheShiftItStartedWith)
{
    // Two open shifts make the outcome visible: a look-up that was still obeyed would pick the
    // newer one, while the context holds the one started with.
    const qint64 started = openShift(1, 100, 0, 0, 0, QStringLiteral("2026-03-10T08:00:00.000"));
    const qint64 newer = openShift(1, 20, 0, 0, 0, QStringLiteral("2026-03-10T09:00:00.000"));
    currentShift = started;
    auto* gone = new QWidget;
    gone->show();
    cashregister::ZReportRunContext c = context(gone);
    std::optional<qint64> asked;
    const auto show = c.showCloseRegisterDialog;
    // Notes the id the dialog is asked for and then passes the call on to the bound callback, so
    // the real handling of a destroyed screen is still tested.
    c.showCloseRegisterDialog = [&asked, show](qint64 shiftId, cashregister::CloseShiftWrite close) {
        asked = shiftId;
        return show(shiftId, std::move(close));
    };
    int screenCalls = 0;
    // Both callbacks act on the screen's state, so one counter that must stay at 0 covers them
    // together.
    c.setCurrentShiftId = [&screenCalls](std::optional<qint64>) { ++screenCalls; };
    c.ensureOpenShift = [&screenCalls]() -> QCoro::Task<> {
        ++screenCalls;
        co_return;
    };

    // The writer is held before the run starts, which leaves the look-up queued behind it. The
    // screen is deleted while the look-up waits, and the gate opens after that; releasing it
    // earlier could let the look-up finish with the screen still there.
    const std::shared_ptr<QSemaphore> gate = holdWriter();
    auto run = cashregister::runZReport(std::move(c));
    delete gone;
    gate->release();
    const ZReportRunResult result = test::await(std::move(run));

    EXPECT_EQ(asked, started); // the look-up's answer belongs to a screen that is no longer there
    EXPECT_EQ(result.outcome, ZReportOutcome::cancelled);
    EXPECT_EQ(screenCalls, 0);
    EXPECT_EQ(status(started), QStringLiteral("open"));
    EXPECT_EQ(status(newer), QStringLiteral("open"));
    EXPECT_TRUE(dayEnds().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
    // With its screen gone, a dialog could not be found as a child any more. One opened without a
    // parent would be a top-level window, so those are searched.
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CloseRegisterDialog*>(window), nullptr) << "a close dialog without its screen";
}

TEST_F(ZReportRunTest, ScreenDestroyedWhileTheCloseIsWrittenStillRecordsAndPrints)
{
    const qint64 id = openShift(1, 100, 40, 0, 0, QStringLiteral("2026-03-10T08:00:00.000"));
    auto* gone = new QWidget;
    gone->resize(1000, 800);
    gone->show();
    cashregister::ZReportRunContext c = context(gone);
    // The writer is held once the close is asked for, so the close waits behind it.
    std::shared_ptr<QSemaphore> gate;
    const auto close = c.closeShift;
    // The gate is taken inside the close callback because the dialog needs the writer's database
    // beforehand: the shift must be looked up and shown before anyone can click. The gate variable
    // is captured by reference and outlives the run, which is awaited below.
    c.closeShift = [this, &gate, close](qint64 shiftId, double counted) {
        gate = holdWriter();
        return close(shiftId, counted);
    };
    auto run = cashregister::runZReport(std::move(c));
    CloseRegisterDialog* dialog = closeDialog(gone);
    ASSERT_TRUE(dialog);
    dialog->countedEdit()->setText(QStringLiteral("135"));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // Waits until the close has really been asked for; deleting the screen before that would test
    // an unanswered dialog. The dialog is a child of the screen, so its pointer must not be used
    // after the delete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate != nullptr; }, tarvo::test::kWaitLimitMs));
    EXPECT_TRUE(dialog->isBusy());
    delete gone;
    gate->release();
    const ZReportRunResult result = test::await(std::move(run));

    EXPECT_EQ(result.outcome, ZReportOutcome::closed);
    EXPECT_EQ(status(id), QStringLiteral("closed"));
    const QList<QVariantMap> rows = dayEnds();
    ASSERT_EQ(rows.size(), 1);
    // The count typed before the screen went still reaches the day-end row: 135 against 100 + 40
    // gives -5. The result no longer depends on the dialog that collected it.
    EXPECT_DOUBLE_EQ(rows[0].value("actual_cash").toDouble(), 135);
    EXPECT_DOUBLE_EQ(rows[0].value("difference").toDouble(), -5);
    ASSERT_EQ(facility.jobs.size(), 1);
    EXPECT_EQ(facility.jobs[0].name, QStringLiteral("TARVO_Z_Raporu_%1").arg(id));
    EXPECT_TRUE(result.printed);
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ZReportRunTest, AFailedCloseThenCancelWritesNothing)
{
    const qint64 id = openShift(1, 100, 0, 0, 0, QStringLiteral("2026-03-10T08:00:00.000"));
    cashregister::ZReportRunContext c = context();
    int closes = 0;
    // Stands in for a close that the service could not write. An empty result keeps the dialog
    // open with an error, so the user can try again or cancel.
    c.closeShift = [&closes](qint64, double) -> QCoro::Task<std::optional<cashregister::ShiftRecord>> {
        ++closes;
        co_return std::nullopt;
    };
    auto run = cashregister::runZReport(std::move(c));
    CloseRegisterDialog* dialog = closeDialog();
    ASSERT_TRUE(dialog);
    dialog->countedEdit()->setText(QStringLiteral("100"));
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // The error text appears once the failed close has come back, so waiting for it makes sure
    // that the cancel click follows the failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->errorText().isEmpty(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(dialog->errorText(), QStringLiteral("Vardiya kapatılamadı, tekrar deneyin."));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    const ZReportRunResult result = test::await(std::move(run));

    // Cancelling after the error must not try the close again, and the run ends as cancelled just
    // as if no attempt had been made.
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(result.outcome, ZReportOutcome::cancelled);
    EXPECT_EQ(status(id), QStringLiteral("open"));
    EXPECT_TRUE(dayEnds().isEmpty());
    EXPECT_TRUE(facility.jobs.isEmpty());
}
