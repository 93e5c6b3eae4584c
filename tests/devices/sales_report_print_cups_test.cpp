/*
 * Renders a one-row sales report, hands it to a CUPS queue that writes PDF files and looks for the
 * expected words in the file that comes out. Old output is removed before the hand-off, so the
 * file found belongs to this run.
 */
#include "platform/cups_printing_facility.h"
#include "platform/print_hand_off.h"
#include "reports/sales_report_pdf.h"

#include "pdf_tools.h"
#include "support/cups_pdf_queue.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;

// The sales report as the print dialog sends it to a real queue: the job under the document's name,
// its Latin text readable in what the print system wrote.
TEST(SalesReportPrintCups, PrintsOnTheQueueUnderTheDocumentName)
{
    ASSERT_TRUE(test::setUpCupsPdfQueue(QStringLiteral(TARVO_CUPS_SETUP_SCRIPT)));
    reports::SalesReportPdfContent content;
    content.start = QDate(2025, 3, 1);
    content.end = QDate(2025, 3, 31);
    content.companyName = QStringLiteral("Demo Market");
    reports::SalesReportRow row;
    row.saleCode = 4711;
    row.customerName = QStringLiteral("Perakende");
    row.amount = 1234.5;
    row.paymentType = QStringLiteral("Nakit");
    row.date = QStringLiteral("07.03.2025");
    row.time = QStringLiteral("14:05");
    content.rows = { row };
    const QString jobName = reports::salesReportPdfName(content.start, content.end);
    // Written out and not taken from jobName, so the test also pins how the period becomes a name:
    // 1 to 31 March 2025 gives 20250301_20250331.
    const QString stem = QStringLiteral("satis_raporu_20250301_20250331");

    platform::CupsPrintingFacility facility;
    const QString folder = test::cupsPdfOutFolder();
    test::removeCupsPdfOutput(folder, stem);
    const platform::PrintHandOffResult result = platform::deliverPdf({ platform::PrintTarget::Kind::queue, test::kCupsPdfQueue, {} },
        { jobName, reports::renderSalesReportPdf(content), platform::a4PrintFormat() }, facility);
    // CUPS numbers its jobs from 1 and uses 0 for a failed submission.
    EXPECT_GT(result.jobId, 0);
    const QString path = test::waitForCupsPdfOutput(folder, stem);
    ASSERT_FALSE(path.isEmpty());
    QString text;
    // The file can show up before it is completely written, and pdftotext then fails on it. The
    // read is repeated until one run succeeds or the 30 seconds are over, and text is set only by
    // a successful run.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess reader;
            reader.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
            // The exit code means something only after a normal exit, so the exit status is tested
            // first.
            if (!reader.waitForFinished(30000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
                return false;
            // Turns line breaks and runs of spaces into single spaces, so "Demo Market" is found
            // however the extractor spaced it.
            text = QString::fromUtf8(reader.readAllStandardOutput()).simplified();
            return true;
        },
        30000));
    // The print system drops the Turkish letters; the Latin text survives.
    EXPECT_TRUE(text.contains(QStringLiteral("RAPORU"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Demo Market")));
    EXPECT_TRUE(text.contains(QStringLiteral("#4711")));
}
