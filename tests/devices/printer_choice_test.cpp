/*
 * Checks how the receipt printer service picks a printer, names and sizes its jobs, and reports
 * status. A recording facility stands in for the system's printers: tests fill its list, set the
 * outcome of a job and then look at the jobs it received. The tests share a fixture that gives
 * each of them a fresh facility, clock and service. Printing is asynchronous, so results are
 * awaited, and configure() has to come before a print that depends on it.
 */
#include "devices/receipt_printer_service.h"

#include "support/await.h"
#include "platform/clock.h"
#include "support/recording_printing_facility.h"
#include "support/sqlite_file.h"

#include <QTimer>

#include <gtest/gtest.h>

using namespace tarvo::devices;
using tarvo::platform::PrintJobState;
using tarvo::platform::SystemPrinter;
using tarvo::test::RecordingPrintingFacility;

namespace {

// The member order matters: printer is built from facility and clock, so both must be declared
// before it.
struct PrinterFixture : ::testing::Test {
    RecordingPrintingFacility facility;
    tarvo::platform::ManualClock clock { QDateTime(QDate(2024, 3, 5), QTime(9, 7)) };
    ReceiptPrinterService printer { facility, clock };

    // A name of nullopt means that no printer was chosen in the settings. The defaults leave
    // printing on with 80 mm paper.
    void configure(std::optional<QString> name, bool enabled = true, int paper = 80)
    {
        HardwareSettings settings;
        settings.printerName = std::move(name);
        settings.printerEnabled = enabled;
        settings.paperWidthMm = paper;
        printer.configureReceiptPrinter(settings);
    }
    ReceiptData receipt(qint64 no = 12)
    {
        ReceiptData r;
        r.receiptNo = no;
        r.paymentType = QStringLiteral("Nakit");
        r.total = 10;
        r.date = clock.now();
        r.lines = { { QStringLiteral("Su"), 1, 10 } };
        return r;
    }
};

QStringList names(const QList<SystemPrinter>& printers)
{
    QStringList result;
    for (const SystemPrinter& p : printers)
        result << p.name;
    return result;
}

} // namespace

TEST_F(PrinterFixture, VirtualPrintersAreDropped)
{
    // Five of the seven names must go. The two that stay keep their order.
    const QList<SystemPrinter> all = { RecordingPrintingFacility::printer(QStringLiteral("Microsoft Print to PDF")),
        RecordingPrintingFacility::printer(QStringLiteral("Fax")), RecordingPrintingFacility::printer(QStringLiteral("Kasa_Termal")),
        RecordingPrintingFacility::printer(QStringLiteral("Microsoft XPS Document Writer")),
        RecordingPrintingFacility::printer(QStringLiteral("OneNote (Desktop)")),
        RecordingPrintingFacility::printer(QStringLiteral("cups-PDF")), RecordingPrintingFacility::printer(QStringLiteral("Mutfak")) };
    EXPECT_EQ(names(ReceiptPrinterService::filterRealPrinters(all)), (QStringList { QStringLiteral("Kasa_Termal"), QStringLiteral("Mutfak") }));

    // With nothing but virtual printers left, the service behaves as if there were no printer: it
    // is disconnected, and no job is sent.
    facility.printers = { all[0], all[1] };
    printer.refreshPrinterStatus();
    EXPECT_EQ(printer.status(), HardwareConnectionStatus::disconnected);
    EXPECT_FALSE(tarvo::test::await(printer.printReceipt(receipt())));
    EXPECT_TRUE(facility.jobs.isEmpty());
}

TEST_F(PrinterFixture, ChoosesByTrimmedExactNameThenDefaultThenFirst)
{
    const auto a = RecordingPrintingFacility::printer(QStringLiteral("Kasa"));
    // The default printer is second in the list on purpose of the cases below: choosing the
    // default gives Termal, choosing the first gives Kasa, so the two rules cannot be confused.
    const auto b = RecordingPrintingFacility::printer(QStringLiteral("Termal"), true);
    const auto c = RecordingPrintingFacility::printer(QStringLiteral("Mutfak"));
    // The configured name is trimmed, but its case counts: "  Mutfak " finds Mutfak, while
    // "mutfak" finds nothing and falls to the default. A name of blanks is treated like no name.
    // The last list has no default printer, so its first entry is taken.
    const struct {
        std::optional<QString> configured;
        QList<SystemPrinter> printers;
        QString chosen;
    } cases[] = {
        { QStringLiteral("  Mutfak "), { a, b, c }, QStringLiteral("Mutfak") },
        { QStringLiteral("mutfak"), { a, b, c }, QStringLiteral("Termal") },
        { QStringLiteral("Eski Yazıcı"), { a, b, c }, QStringLiteral("Termal") },
        { std::nullopt, { a, b, c }, QStringLiteral("Termal") },
        { QStringLiteral("   "), { a, b, c }, QStringLiteral("Termal") },
        { QStringLiteral("Eski Yazıcı"), { a, c }, QStringLiteral("Kasa") },
    };
    for (const auto& c_ : cases) {
        SCOPED_TRACE(c_.configured.value_or(QStringLiteral("<none>")).toStdString());
        configure(c_.configured);
        EXPECT_EQ(printer.choosePrinter(c_.printers).name, c_.chosen);
        facility.printers = c_.printers;
        // The facility is shared by all cases, so old jobs are cleared to make jobs[0] the one of
        // this round.
        facility.jobs.clear();
        // Printing for real shows that printReceipt follows the same choice as choosePrinter.
        EXPECT_TRUE(tarvo::test::await(printer.printReceipt(receipt())));
        ASSERT_EQ(facility.jobs.size(), 1);
        EXPECT_EQ(facility.jobs[0].printer.name, c_.chosen);
    }
}

TEST_F(PrinterFixture, PrintsUnderTheJobNameWithThePageAsMedia)
{
    configure(std::nullopt, true, 58);
    facility.printers = { RecordingPrintingFacility::printer(QStringLiteral("Kasa")) };
    EXPECT_TRUE(tarvo::test::await(printer.printReceipt(receipt(12))));
    tarvo::cashregister::ShiftRecord shift;
    shift.id = 7;
    shift.startTime = clock.now();
    EXPECT_TRUE(tarvo::test::await(printer.printZReport(shift, ZReportHeader {})));
    EXPECT_TRUE(tarvo::test::await(printer.printSampleReceipt(std::nullopt, QStringLiteral("Deniz"), std::nullopt, std::nullopt)));
    // ASSERT stops the test here if a job is missing, before the list is indexed.
    ASSERT_EQ(facility.jobs.size(), 3);
    EXPECT_EQ(facility.jobs[0].name, QStringLiteral("TARVO_Fis_12"));
    EXPECT_EQ(facility.jobs[1].name, QStringLiteral("TARVO_Z_Raporu_7"));
    // The sample receipt has no number of its own and is printed under 0.
    EXPECT_EQ(facility.jobs[2].name, QStringLiteral("TARVO_Fis_0"));
    // The paper width in points: 58 mm / 25.4 * 72 = 164.409. The margin checked below is 2 mm, or
    // 5.669 points.
    EXPECT_NEAR(facility.jobs[0].format.sizePoints.width(), 164.40944881889766, 1e-6);
    // The height follows the content of the receipt, so just a lower bound is checked.
    EXPECT_GT(facility.jobs[0].format.sizePoints.height(), 100);
    EXPECT_NEAR(facility.jobs[0].format.marginPoints, 5.669291338582678, 1e-9);
    EXPECT_TRUE(facility.jobs[0].pdf.startsWith("%PDF"));
    EXPECT_EQ(printer.status(), HardwareConnectionStatus::connected);
}

TEST_F(PrinterFixture, FailuresGiveFalseAndDisconnected)
{
    const struct {
        const char* name;
        std::function<void(RecordingPrintingFacility&)> setUp;
        // Tells whether the facility should have recorded a job. A refused job leaves none,
        // whereas one that fails or never ends was accepted first.
        bool jobSent;
    } cases[] = {
        { "unavailable printer", [](RecordingPrintingFacility& f) { f.printers[0].available = false; }, false },
        { "listing fails", [](RecordingPrintingFacility& f) { f.failListing = true; }, false },
        { "no printers", [](RecordingPrintingFacility& f) { f.printers.clear(); }, false },
        { "job refused", [](RecordingPrintingFacility& f) { f.failSubmit = true; }, false },
        { "job fails", [](RecordingPrintingFacility& f) { f.outcome = PrintJobState::failed; }, true },
        { "job never done", [](RecordingPrintingFacility& f) { f.outcome = PrintJobState::pending; }, true },
    };
    tarvo::test::LogCapture logs;
    // The limit is cut to 150 ms so that the job that never finishes ends its case quickly.
    printer.setPrintTiming(std::chrono::milliseconds(150), std::chrono::milliseconds(10));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Assigning a new facility clears what the last case set. The object stays the same one,
        // so the service goes on using it.
        facility = RecordingPrintingFacility();
        facility.printers = { RecordingPrintingFacility::printer(QStringLiteral("Kasa"), true) };
        // Runs after the printer list is filled, because the first case changes printers[0].
        c.setUp(facility);
        // For the cases where the printer itself is fine, this makes the status connected first,
        // so that disconnected below is the work of the failed print.
        printer.refreshPrinterStatus();
        EXPECT_FALSE(tarvo::test::await(printer.printReceipt(receipt())));
        EXPECT_EQ(printer.status(), HardwareConnectionStatus::disconnected);
        EXPECT_EQ(facility.jobs.size(), c.jobSent ? 1 : 0);
        // A job given up on is cancelled, so it never comes out after "not printed".
        if (c.jobSent) {
            EXPECT_TRUE(facility.jobs[0].cancelled);
        }
    }
    // The test shortened the limit for itself, so the normal value of 15 seconds is checked
    // separately.
    EXPECT_EQ(ReceiptPrinterService::kPrintLimit, std::chrono::milliseconds(15000));
}

TEST_F(PrinterFixture, WaitsForAJobThatFinishesWithinTheLimit)
{
    facility.printers = { RecordingPrintingFacility::printer(QStringLiteral("Kasa")) };
    facility.outcome = PrintJobState::pending;
    printer.setPrintTiming(std::chrono::milliseconds(2000), std::chrono::milliseconds(10));
    // The timer fires while await() runs the event loop. At 100 ms the job has already been
    // submitted, so jobs[0] exists, and the limit of 2000 ms is still far off.
    QTimer::singleShot(100, [this] { facility.jobs[0].state = PrintJobState::completed; });
    auto printing = printer.printReceipt(receipt());
    // Read before awaiting: the status has to change to connecting by the time printReceipt
    // returns, not once the job is done.
    EXPECT_EQ(printer.status(), HardwareConnectionStatus::connecting);
    EXPECT_TRUE(tarvo::test::await(std::move(printing)));
    // Cancelling is for jobs that are given up on; one that finishes in time must be left alone.
    EXPECT_FALSE(facility.jobs[0].cancelled);
    EXPECT_EQ(printer.status(), HardwareConnectionStatus::connected);
}

TEST_F(PrinterFixture, PrintingOffListsNothing)
{
    facility.printers = { RecordingPrintingFacility::printer(QStringLiteral("Kasa")) };
    printer.refreshPrinterStatus();
    // Connected first, so that the disconnected status after printing is switched off is a real
    // change.
    ASSERT_EQ(printer.status(), HardwareConnectionStatus::connected);
    configure(std::nullopt, false);
    EXPECT_EQ(printer.status(), HardwareConnectionStatus::disconnected);
    // The refresh above has already listed the printers, so the count is reset to watch just the
    // calls below.
    facility.listCount = 0;
    EXPECT_FALSE(printer.isPrinterReady());
    EXPECT_FALSE(tarvo::test::await(printer.printReceipt(receipt())));
    EXPECT_FALSE(tarvo::test::await(printer.tryPrintReceipt(receipt())));
    EXPECT_FALSE(tarvo::test::await(printer.printZReport(tarvo::cashregister::ShiftRecord {}, ZReportHeader {})));
    EXPECT_FALSE(tarvo::test::await(printer.printSampleReceipt(std::nullopt, QStringLiteral("X"), std::nullopt, std::nullopt)));
    // Zero proves that the calls above check the switch before they ask the system for its
    // printers.
    EXPECT_EQ(facility.listCount, 0);
    EXPECT_TRUE(facility.jobs.isEmpty());
}
