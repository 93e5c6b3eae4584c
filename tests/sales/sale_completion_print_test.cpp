#include "checkout_fixture.h"

#include "platform/cups_printing_facility.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <cups/cups.h>
#include <pwd.h>

namespace tarvo::test {
namespace {

const QString kQueue = QStringLiteral("TarvoTermal");

QString cupsPdfOutFolder()
{
    const passwd* user = getpwnam(cupsUser());
    const QString home = user ? QString::fromLocal8Bit(user->pw_dir) : QDir::homePath();
    QString out = QStringLiteral("${HOME}/PDF");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : conf.readAll().split('\n'))
            if (line.startsWith("Out "))
                out = QString::fromUtf8(line.mid(4)).trimmed();
    }
    return out.replace(QStringLiteral("${HOME}"), home).replace(QStringLiteral("${USER}"), QString::fromLocal8Bit(cupsUser()));
}

// A cash sale prints its receipt on a real print queue (cups-pdf) before the completed dialog.
class SaleCompletionPrint : public CheckoutTest {
protected:
    void SetUp() override
    {
        CheckoutTest::SetUp();
        const QString script = QStringLiteral(TARVO_CUPS_SETUP_SCRIPT);
        ASSERT_EQ(std::system(("sh '" + script + "' " + kQueue).toLocal8Bit().constData()), 0);
        devices::HardwareSettings settings;
        settings.printerName = kQueue;
        cupsPrinter.configureReceiptPrinter(settings);
        realPrinter = &cupsPrinter;
    }
    platform::CupsPrintingFacility facility;
    devices::ReceiptPrinterService cupsPrinter { facility, *clock };
};

TEST_F(SaleCompletionPrint, CashSaleReceiptReachesThePrinter)
{
    // An order number of its own, so the job name meets no earlier file.
    const qint64 base = 500000 + QRandomGenerator::global()->bounded(400000);
    exec(QStringLiteral("INSERT INTO orders (id, total_amount, payment_type, created_at, is_refunded) "
                        "VALUES (?, 0, 'Nakit', '2026-01-01T00:00:00.000', 0)"),
        { base });
    exec(QStringLiteral("DELETE FROM orders"));
    const QString jobName = QStringLiteral("TARVO_Fis_%1").arg(base + 1);
    const QString outFolder = cupsPdfOutFolder();
    for (const QString& file : QDir(outFolder).entryList({ QStringLiteral("*") + jobName + QStringLiteral("*.pdf") }))
        QFile::remove(QDir(outFolder).filePath(file));

    startCheckout();
    add(tea, 2);
    QString dialogMessage;
    checkoutUi.onCompleted = [&](const sales::SaleCompletedView& view) { dialogMessage = view.message; };
    await(controller->payCash());
    ASSERT_EQ(orders().size(), 1);
    ASSERT_EQ(orders()[0].value("id").toLongLong(), base + 1);
    EXPECT_EQ(dialogMessage, QStringLiteral("Toplam 20.00 ₺ tahsil edildi (Fiş #%1).").arg(base + 1));

    QString path;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QStringList files
                = QDir(outFolder).entryList({ QStringLiteral("*") + jobName + QStringLiteral("*.pdf") }, QDir::Files);
            if (files.isEmpty() || QFileInfo(QDir(outFolder).filePath(files.first())).size() == 0)
                return false;
            path = QDir(outFolder).filePath(files.first());
            return true;
        },
        20000));
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Çay"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(base + 1))) << text.toStdString();
}

} // namespace
} // namespace tarvo::test
