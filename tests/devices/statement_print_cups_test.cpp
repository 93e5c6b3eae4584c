/*
 * Renders one account statement to PDF and hands it to deliverPdf through a real CUPS facility,
 * once to a print queue and once to a file path. On the queue the document goes full circle: the
 * job is sent, the output file is awaited, and its text is read back with pdftotext. The file
 * target is compared byte for byte instead, since nothing converts the PDF on that way. In both
 * cases a target that cannot be reached has to end in PrintingError.
 */
#include "accounts/cari_records.h"
#include "accounts/cari_statement.h"
#include "platform/cups_printing_facility.h"
#include "platform/print_hand_off.h"

#include "pdf_tools.h"
#include "support/cups_pdf_queue.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The id 7 and the statement day 2025-03-14 come back as the number EKSTRE-7-20250314 that the
// queue test looks for, so a change to either has to be made there too.
QByteArray statementOf(const QString& name)
{
    accounts::CariAccount account;
    account.id = 7;
    account.name = name;
    account.balance = 60;
    accounts::CariMovement debt;
    debt.type = accounts::kDebtMovement;
    debt.amount = 100;
    debt.date = QStringLiteral("2025-03-10T16:45:00");
    debt.description = QStringLiteral("Fatura 12");
    return accounts::renderCariStatementPdf(
        accounts::makeCariStatement(QStringLiteral("Demo Market"), QDateTime(QDate(2025, 3, 14), QTime(10, 5)), account, { debt }));
}

} // namespace

// The statement handed over as the print dialog would: to a real queue under its job name, and into a
// file that is either whole or not there.
TEST(StatementHandOffCups, PrintsOnTheQueueUnderTheJobName)
{
    ASSERT_TRUE(test::setUpCupsPdfQueue(QStringLiteral(TARVO_CUPS_SETUP_SCRIPT)));
    platform::CupsPrintingFacility facility;
    const QString folder = test::cupsPdfOutFolder();
    const QString jobName = QStringLiteral("cari_ekstre_Yilmaz.pdf");
    // Output left by an earlier run has the same name and would satisfy the wait below at once,
    // even if this job never printed. The name is the job name without its ".pdf".
    test::removeCupsPdfOutput(folder, QStringLiteral("cari_ekstre_Yilmaz"));
    const platform::PrintHandOffResult result = platform::deliverPdf({ platform::PrintTarget::Kind::queue, test::kCupsPdfQueue, {} },
        { jobName, statementOf(QStringLiteral("Yilmaz")), platform::a4PrintFormat() }, facility);
    // CUPS gives 0 as the job id when it did not accept a job.
    EXPECT_GT(result.jobId, 0);
    const QString path = test::waitForCupsPdfOutput(folder, QStringLiteral("cari_ekstre_Yilmaz"));
    ASSERT_FALSE(path.isEmpty());
    // cups-pdf may still be writing the file when it appears: read it once it is a whole PDF.
    QString text;
    // Each poll starts a new pdftotext. A half-written PDF makes it exit with an error, which
    // counts as "not yet", and text is set only after a run that ended well.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QProcess reader;
            reader.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
            if (!reader.waitForFinished(30000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
                return false;
            // Line breaks and runs of spaces become single spaces, so a phrase of two words is
            // found however the page laid it out.
            text = QString::fromUtf8(reader.readAllStandardOutput()).simplified();
            return true;
        },
        30000));
    // Only the Latin text survives the print system's conversion.
    EXPECT_TRUE(text.contains(QStringLiteral("EKSTRE-7-20250314"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Demo Market")));
    EXPECT_TRUE(text.contains(QStringLiteral("Teslim Eden")));

    // An unknown queue has to surface as an exception, not as a result the caller might take for a
    // sent job.
    EXPECT_THROW(platform::deliverPdf({ platform::PrintTarget::Kind::queue, QStringLiteral("YokBoyleYazici"), {} },
                     { jobName, QByteArray("%PDF"), platform::a4PrintFormat() }, facility),
        platform::PrintingError);
}

TEST(StatementHandOffFile, WritesTheWholeFileOrLeavesNothing)
{
    platform::CupsPrintingFacility facility;
    // Declared before the QFile below, so the file is closed before the folder is removed.
    QTemporaryDir dir;
    const QByteArray pdf = statementOf(QStringLiteral("Ayşe"));
    const QString path = dir.filePath(QStringLiteral("ekstre.pdf"));
    platform::deliverPdf({ platform::PrintTarget::Kind::file, {}, path }, { QStringLiteral("x.pdf"), pdf, platform::a4PrintFormat() }, facility);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), pdf);

    // The parent folders do not exist in the fresh temporary folder, so the file cannot be created
    // there, and deliverPdf is expected not to make them.
    const QString blocked = dir.filePath(QStringLiteral("yok/klasor/ekstre.pdf"));
    EXPECT_THROW(platform::deliverPdf({ platform::PrintTarget::Kind::file, {}, blocked }, { QStringLiteral("x.pdf"), pdf, platform::a4PrintFormat() },
                     facility),
        platform::PrintingError);
    EXPECT_FALSE(QFile::exists(blocked));
    // A cancelled dialog sends nothing anywhere.
    EXPECT_EQ(platform::deliverPdf({}, { QStringLiteral("x.pdf"), pdf, platform::a4PrintFormat() }, facility).target.kind,
        platform::PrintTarget::Kind::cancelled);
}
