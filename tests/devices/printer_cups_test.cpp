#include "devices/receipt_printer_service.h"
#include "platform/clock.h"
#include "platform/cups_printing_facility.h"

#include "pdf_tools.h"
#include "support/await.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <cups/cups.h>
#include <pwd.h>

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

const QString kQueue = QStringLiteral("TarvoTermal");

// Where cups-pdf writes the job user's files: the Out line of its configuration, with the user's
// home from the password database (the tests' HOME is a temporary folder).
QString cupsPdfOutFolder()
{
    const passwd* user = getpwnam(cupsUser());
    const QString home = user ? QString::fromLocal8Bit(user->pw_dir) : QDir::homePath();
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : conf.readAll().split('\n')) {
            if (line.startsWith("Out "))
                out = QString::fromUtf8(line.mid(4)).trimmed();
        }
    }
    return out.replace(QStringLiteral("${HOME}"), home).replace(QStringLiteral("${USER}"), QString::fromLocal8Bit(cupsUser()));
}

QString waitForOutput(const QString& folder, const QString& jobName)
{
    for (int i = 0; i < 200; ++i) {
        const QStringList files = QDir(folder).entryList({ QStringLiteral("*") + jobName + QStringLiteral("*.pdf") }, QDir::Files);
        if (!files.isEmpty()) {
            const QString path = QDir(folder).filePath(files.first());
            if (QFileInfo(path).size() > 0)
                return path;
        }
        QTest::qWait(100);
    }
    return {};
}

struct PrinterCups : ::testing::Test {
    platform::CupsPrintingFacility facility;
    platform::ManualClock clock { QDateTime(QDate(2024, 3, 5), QTime(9, 7)) };
    devices::ReceiptPrinterService printer { facility, clock };
    QString outFolder = cupsPdfOutFolder();

    void SetUp() override
    {
        // The real print system is part of these tests: without it they fail, they never skip.
        const QString script = QStringLiteral(TARVO_CUPS_SETUP_SCRIPT);
        ASSERT_EQ(std::system(("sh '" + script + "' " + kQueue).toLocal8Bit().constData()), 0);
        devices::HardwareSettings settings;
        settings.printerName = QStringLiteral(" ") + kQueue + QStringLiteral(" ");
        printer.configureReceiptPrinter(settings);
    }
    void removeOld(const QString& jobName)
    {
        for (const QString& file : QDir(outFolder).entryList({ QStringLiteral("*") + jobName + QStringLiteral("*.pdf") }, QDir::Files))
            QFile::remove(QDir(outFolder).filePath(file));
    }
};

} // namespace

TEST_F(PrinterCups, ListsTheQueueAsAvailable)
{
    const QList<platform::SystemPrinter> printers = devices::ReceiptPrinterService::filterRealPrinters(facility.listPrinters());
    const auto it = std::find_if(printers.begin(), printers.end(), [](const platform::SystemPrinter& p) { return p.name == kQueue; });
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
    receipt.total = 1250;
    receipt.businessName = QStringLiteral("Çağlar Büfe");
    receipt.date = clock.now();
    receipt.lines = { { QStringLiteral("Türk Kahvesi"), 2, 625 } };
    EXPECT_TRUE(test::await(printer.printReceipt(receipt)));
    EXPECT_EQ(printer.status(), devices::HardwareConnectionStatus::connected);
    const QString path = waitForOutput(outFolder, QStringLiteral("TARVO_Fis_12"));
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
    shift.startTime = clock.now().addSecs(-3600);
    EXPECT_TRUE(test::await(printer.printZReport(shift, devices::ZReportHeader {})));
    const QString path = waitForOutput(outFolder, QStringLiteral("TARVO_Z_Raporu_31"));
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
    ASSERT_EQ(std::system(("sh '" + script + "' " + stopped + " && cupsdisable " + stopped).toLocal8Bit().constData()), 0);
    devices::HardwareSettings settings;
    settings.printerName = stopped;
    printer.configureReceiptPrinter(settings);
    printer.refreshPrinterStatus();
    EXPECT_EQ(printer.status(), devices::HardwareConnectionStatus::disconnected);
    devices::ReceiptData receipt;
    receipt.receiptNo = 99;
    EXPECT_FALSE(test::await(printer.printReceipt(receipt)));
    EXPECT_EQ(printer.status(), devices::HardwareConnectionStatus::disconnected);
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, stopped.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count, jobs);
    EXPECT_EQ(count, 0);
}
