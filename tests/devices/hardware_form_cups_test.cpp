/*
 * Takes the hardware form through a whole round with a real CUPS queue: the queue shows up in the
 * printer list, is saved and applied under its exact name, and receives a test receipt whose PDF
 * is read back as text. The queue has to exist before the form loads.
 */
#include "devices/hardware_settings_form.h"
#include "platform/cups_printing_facility.h"

#include "hardware_form_fixture.h"
#include "pdf_tools.h"
#include "support/cups_pdf_queue.h"

using namespace tarvo;

namespace {

// The hardware form over the real print system with the cups-pdf queue.
struct PrinterCupsHardwareForm : test::HardwareFormFixture {
    platform::CupsPrintingFacility cups;

    void SetUp() override
    {
        // A failed assertion in SetUp makes the test framework skip the test body.
        ASSERT_TRUE(test::setUpCupsPdfQueue(QStringLiteral(TARVO_CUPS_SETUP_SCRIPT)));
        // This must happen before the first hardware() call, which binds the manager to whatever
        // printing points to.
        printing = &cups;
    }
};

} // namespace

TEST_F(PrinterCupsHardwareForm, OffersTheQueueStoresItExactlyAndPrintsTheTestReceipt)
{
    auto form = loadedForm();
    ASSERT_TRUE(form->values().printerNames.contains(test::kCupsPdfQueue)) << form->values().printerNames.join(", ").toStdString();
    form->edit([](devices::HardwareFormValues& v) { v.printerName = test::kCupsPdfQueue; });
    test::await(form->saveHardwareSettingsFromForm());
    ASSERT_EQ(notices.last().text, QStringLiteral("Donanım ayarları kaydedildi."));
    EXPECT_EQ(storedRow().value("printer_name").toString(), test::kCupsPdfQueue);
    EXPECT_EQ(hardware().printer().printerName(), test::kCupsPdfQueue);

    const QString outFolder = test::cupsPdfOutFolder();
    const QString jobName = QStringLiteral("TARVO_Fis_0");
    // The job name is the same on each run, so an older PDF would satisfy the wait below without
    // anything being printed.
    test::removeCupsPdfOutput(outFolder, jobName);
    test::await(form->printTestReceipt());
    EXPECT_EQ(notices.last().text, QStringLiteral("Test fişi yazıcıya gönderildi."));
    const QString path = test::waitForCupsPdfOutput(outFolder, jobName);
    ASSERT_FALSE(path.isEmpty()) << outFolder.toStdString();
    // cups-pdf keeps only Latin-1 letters ("Ürün" is checked on the bytes sent, elsewhere).
    const QString text = test::PdfTools::run(QStringLiteral("pdftotext"), { path, QStringLiteral("-") });
    EXPECT_TRUE(text.contains(QStringLiteral("Test"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Tarvo"))) << text.toStdString();
}
