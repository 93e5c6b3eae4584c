/*
 * Prints through a real CUPS queue that writes PDF files, then reads the text back out of the file
 * to judge the result. The fixture sets the queue up and points the printer service at it before a
 * test body runs. The receipt and report tests delete earlier output of their job name, print,
 * wait for a file of that name and run pdftotext on it; the deletion has to come first, or a file
 * left by an earlier run could satisfy the wait. The stopped-queue test looks for the opposite
 * outcome: a failed print and no active job.
 */
#include "devices/receipt_printer_service.h"
#include "platform/clock.h"
#include "platform/cups_printing_facility.h"

#include "pdf_tools.h"
#include "support/await.h"
#include "support/cups_pdf_queue.h"

#include <QRegularExpression>

#include <cups/cups.h>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

const QString& kQueue = test::kCupsPdfQueue;

struct PrinterCups : ::testing::Test {
    platform::CupsPrintingFacility facility;
    // The facility and the clock are declared ahead of the service because it is constructed from
    // them, and members are built in declaration order.
    platform::ManualClock clock { QDateTime(QDate(2024, 3, 5), QTime(9, 7)) };
    devices::ReceiptPrinterService printer { facility, clock };
    QString outFolder = test::cupsPdfOutFolder();

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is printed when
        // the queue could not be set up.
        ASSERT_TRUE(test::setUpCupsPdfQueue(QStringLiteral(TARVO_CUPS_SETUP_SCRIPT)));
        devices::HardwareSettings settings;
        // The spaces around the name are deliberate: the tests that print to this queue pass only
        // if the padded name still leads to it.
        settings.printerName = QStringLiteral(" ") + kQueue + QStringLiteral(" ");
        printer.configureReceiptPrinter(settings);
    }
    void removeOld(const QString& jobName) { test::removeCupsPdfOutput(outFolder, jobName); }
};

} // namespace

TEST_F(PrinterCups, ListsTheQueueAsAvailable)
{
    const QList<platform::SystemPrinter> printers = devices::ReceiptPrinterService::filterRealPrinters(facility.listPrinters());
    const auto it = std::find_if(printers.begin(), printers.end(), [](const platform::SystemPrinter& p) { return p.name == kQueue; });
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(it, printers.end());
    EXPECT_TRUE(it->available);
    EXPECT_TRUE(printer.isPrinterReady());
}

TEST_F(PrinterCups, PrintsAReceiptUnderItsJobName)
{
    removeOld(QStringLiteral("TARVO_Fis_12"));
    devices::ReceiptData receipt;
    receipt.receiptNo = 12;
    receipt.paymentType = QStringLiteral("Nakit");
    // Agrees with the single line below, 2 x 625 = 1250, and is the figure looked for as "1250.00
    // TL".
    receipt.total = 1250;
    receipt.businessName = QStringLiteral("Çağlar Büfe");
    receipt.date = clock.now();
    receipt.lines = { { QStringLiteral("Türk Kahvesi"), 2, 625 } };
    EXPECT_TRUE(test::await(printer.printReceipt(receipt)));
    EXPECT_EQ(printer.status(), devices::HardwareConnectionStatus::connected);
    const QString path = test::waitForCupsPdfOutput(outFolder, QStringLiteral("TARVO_Fis_12"));
    ASSERT_FALSE(path.isEmpty()) << outFolder.toStdString();
    const QString text = test::PdfTools::run(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    // What the PostScript step of the cups-pdf queue keeps of the page: letters outside Latin-1
    // ("ş", "ğ", "ı") do not come through it, so the Turkish text itself is checked on the PDF we send.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(Fi.? #12)")).match(text).hasMatch()) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1250.00 TL"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("TOPLAM"))) << text.toStdString();
}

TEST_F(PrinterCups, PrintsAZReportUnderItsJobName)
{
    removeOld(QStringLiteral("TARVO_Z_Raporu_31"));
    cashregister::ShiftRecord shift;
    shift.id = 31;
    shift.userId = 2;
    // One hour before the fixed clock, so the shift runs from 08:07 to 09:07.
    shift.startTime = clock.now().addSecs(-3600);
    EXPECT_TRUE(test::await(printer.printZReport(shift, devices::ZReportHeader {})));
    const QString path = test::waitForCupsPdfOutput(outFolder, QStringLiteral("TARVO_Z_Raporu_31"));
    ASSERT_FALSE(path.isEmpty()) << outFolder.toStdString();
    const QString text = test::PdfTools::run(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    EXPECT_TRUE(text.contains(QStringLiteral("Vardiya No"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("#31"))) << text.toStdString();
}

TEST_F(PrinterCups, AStoppedQueueGetsNoJob)
{
    // A queue of its own, so stopping it never disturbs the other printing tests running alongside.
    const QString stopped = QStringLiteral("TarvoDurdurulan");
    const QString script = QStringLiteral(TARVO_CUPS_SETUP_SCRIPT);
    // The && runs cupsdisable only after the script has succeeded, so a result of 0 vouches for
    // both steps.
    ASSERT_EQ(std::system(("sh '" + script + "' " + stopped + " && cupsdisable " + stopped).toLocal8Bit().constData()), 0);
    devices::HardwareSettings settings;
    settings.printerName = stopped;
    // Replaces the queue that SetUp configured.
    printer.configureReceiptPrinter(settings);
    printer.refreshPrinterStatus();
    EXPECT_EQ(printer.status(), devices::HardwareConnectionStatus::disconnected);
    devices::ReceiptData receipt;
    receipt.receiptNo = 99;
    EXPECT_FALSE(test::await(printer.printReceipt(receipt)));
    // The failed print must not turn the status back to connected.
    EXPECT_EQ(printer.status(), devices::HardwareConnectionStatus::disconnected);
    cups_job_t* jobs = nullptr;
    // The 0 asks for the jobs of all users, and a job waiting on a stopped queue would count as
    // active. CUPS reports an error as -1, so the check for 0 fails on that too.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, stopped.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    EXPECT_EQ(count, 0);
}
