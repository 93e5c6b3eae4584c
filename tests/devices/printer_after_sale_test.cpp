/*
 * Checks what follows a finished sale: whether the receipt goes to the printer, which warning the
 * cashier sees and what the customer display shows. The first test runs the full set of
 * combinations of five yes/no conditions and works out the expected outcome for each from a few
 * rules. The second covers a screen that was closed in the meantime. The hooks write into local
 * lists, which are read after printReceiptAfterSale has been awaited.
 */
#include "devices/receipt_after_sale.h"
#include "devices/receipt_printer_service.h"

#include "platform/clock.h"
#include "support/await.h"
#include "support/recording_printing_facility.h"

#include <gtest/gtest.h>

using namespace tarvo::devices;
using tarvo::platform::PrintJobState;
using tarvo::test::RecordingPrintingFacility;

TEST(PrinterAfterSale, MessageMatrix)
{
    struct Case {
        bool printing;
        bool automatic;
        bool ready;
        bool printed;
        bool terminal;
    };
    QList<Case> cases;
    // Each of the five low bits sets one flag, so 0 to 31 covers all combinations. For example, 7
    // is 1+2+4: printing, automatic and ready are on, printed and terminal off, which gives one
    // job and the "not printed" warning.
    for (int bits = 0; bits < 32; ++bits)
        cases.append({ bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8), bool(bits & 16) });
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "printing=" << c.printing << " auto=" << c.automatic << " ready=" << c.ready
                                        << " printed=" << c.printed << " terminal=" << c.terminal);
        RecordingPrintingFacility facility;
        tarvo::platform::ManualClock clock;
        ReceiptPrinterService printer(facility, clock);
        // Short times keep the 32 rounds quick.
        printer.setPrintTiming(std::chrono::milliseconds(50), std::chrono::milliseconds(5));
        HardwareSettings settings;
        settings.printerEnabled = c.printing;
        printer.configureReceiptPrinter(settings);
        facility.printers = { RecordingPrintingFacility::printer(QStringLiteral("Kasa"), true, c.ready) };
        facility.outcome = c.printed ? PrintJobState::completed : PrintJobState::failed;

        QStringList warnings;
        QStringList display;
        AfterSaleHooks hooks;
        // The hooks capture the lists by reference, which holds because the call is awaited before
        // the lists go out of scope.
        hooks.sendDisplayPayment = [&](const QString& type, const QString& message) { display << type + "|" + message; };
        hooks.screenOpen = [] { return true; };
        hooks.showWarning = [&](const QString& text) { warnings << text; };
        ReceiptData receipt;
        receipt.receiptNo = 5;
        receipt.paymentType = QStringLiteral("Kredi Kartı");
        tarvo::test::await(printReceiptAfterSale(printer, c.printing, receipt, QStringLiteral("Kredi Kartı"), c.terminal,
            c.automatic, hooks));

        QStringList expected;
        // With either switch off nothing is tried, so there is no job and no warning, whatever the
        // state of the printer.
        const bool attempted = c.printing && c.automatic;
        if (attempted && !c.ready)
            expected << kPrinterNotReadyText;
        else if (attempted && !c.printed)
            expected << kReceiptNotPrintedText;
        EXPECT_EQ(warnings, expected);
        // A job that fails still counts as sent; a printer that is not ready gets none.
        EXPECT_EQ(facility.jobs.size(), attempted && c.ready ? 1 : 0);
        // The display message depends on a terminal payment and a ready printer but not on
        // c.printed: it announces the printing and so appears even if the job then fails.
        EXPECT_EQ(display, attempted && c.ready && c.terminal
                ? QStringList { QStringLiteral("Kredi Kartı|Fiş yazdırılıyor, lütfen bekleyiniz...") }
                : QStringList());
    }
}

TEST(PrinterAfterSale, ClosedScreenShowsNothing)
{
    RecordingPrintingFacility facility;
    tarvo::platform::ManualClock clock;
    ReceiptPrinterService printer(facility, clock);
    QStringList warnings;
    AfterSaleHooks hooks;
    // In the matrix above, a printer that is not ready gives a warning under the same switches, so
    // the closed screen is what silences it here.
    hooks.screenOpen = [] { return false; };
    hooks.showWarning = [&](const QString& text) { warnings << text; };
    // The terminal flag is false, so the display hook that was left unset is not needed.
    tarvo::test::await(printReceiptAfterSale(printer, true, ReceiptData {}, QStringLiteral("Nakit"), false, true, hooks));
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(facility.listCount, 1); // no printer at all: checked, skipped, nothing shown
}
