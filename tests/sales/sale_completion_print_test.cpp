/*
 * Sends one cash sale through the checkout to a cups-pdf queue and reads the PDF back as text to
 * see that the receipt came out. SetUp swaps the checkout's printer for one bound to that queue;
 * the test then fixes the next order number, pays, waits for the file named after that order and
 * looks for the product and the number in it.
 */
#include "checkout_fixture.h"

#include "platform/cups_printing_facility.h"
#include "support/cups_pdf_queue.h"

#include <QProcess>
#include <QRandomGenerator>

namespace tarvo::test {
namespace {

// A cash sale prints its receipt on a real print queue (cups-pdf) before the completed dialog.
class SaleCompletionPrint : public CheckoutTest {
protected:
    void SetUp() override
    {
        CheckoutTest::SetUp();
        ASSERT_TRUE(setUpCupsPdfQueue(QStringLiteral(TARVO_CUPS_SETUP_SCRIPT)));
        devices::HardwareSettings settings;
        settings.printerName = kCupsPdfQueue;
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
    // The row is added only to move the id counter: once it is deleted the next sale still gets
    // base + 1, which relies on the counter surviving the delete. That number is in the job name,
    // so the file's name is known before the sale exists.
    exec(QStringLiteral("INSERT INTO orders (id, total_amount, payment_type, created_at, is_refunded) "
                        "VALUES (?, 0, 'Nakit', '2026-01-01T00:00:00.000', 0)"),
        { base });
    exec(QStringLiteral("DELETE FROM orders"));
    const QString jobName = QStringLiteral("TARVO_Fis_%1").arg(base + 1);
    const QString outFolder = cupsPdfOutFolder();
    // A file left from an earlier run with the same random number would otherwise be taken for
    // this receipt.
    removeCupsPdfOutput(outFolder, jobName);

    startCheckout();
    add(tea, 2);
    QString dialogMessage;
    checkoutUi.onCompleted = [&](const sales::SaleCompletedView& view) { dialogMessage = view.message; };
    await(controller->payCash());
    ASSERT_EQ(orders().size(), 1);
    ASSERT_EQ(orders()[0].value("id").toLongLong(), base + 1);
    EXPECT_EQ(dialogMessage, QStringLiteral("Toplam 20.00 ₺ tahsil edildi (Fiş #%1).").arg(base + 1));

    const QString path = waitForCupsPdfOutput(outFolder, jobName);
    ASSERT_FALSE(path.isEmpty()) << outFolder.toStdString();
    QProcess reader;
    reader.start(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    ASSERT_TRUE(reader.waitForFinished(30000));
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Çay"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::number(base + 1))) << text.toStdString();
}

} // namespace
} // namespace tarvo::test
