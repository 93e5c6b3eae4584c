/*
 * Prints a receipt without letting a failure reach the sale: a printer that is not ready or a
 * print that reports false ends in a warning, if the screen is still open.
 */
#include "devices/receipt_after_sale.h"

#include "devices/receipt_printer_service.h"

namespace tarvo::devices {

QCoro::Task<> printReceiptAfterSale(ReceiptPrinterService& printer, bool printerEnabledSetting, ReceiptData receipt,
    QString paymentType, bool throughTerminal, bool automaticPrinting, AfterSaleHooks hooks)
{
    if (!printerEnabledSetting || !automaticPrinting)
        co_return;
    // The reference stays valid across the co_await, since hooks is held by value in the coroutine
    // frame.
    auto warn = [&hooks](const QString& text) {
        if (hooks.showWarning && (!hooks.screenOpen || hooks.screenOpen()))
            hooks.showWarning(text);
    };
    if (!printer.isPrinterReady()) {
        warn(kPrinterNotReadyText);
        co_return;
    }
    if (throughTerminal && hooks.sendDisplayPayment)
        hooks.sendDisplayPayment(paymentType, kPrintingReceiptDisplayText);
    auto printing = printer.tryPrintReceipt(std::move(receipt));
    const bool printed = co_await printing;
    if (!printed)
        warn(kReceiptNotPrintedText);
}

} // namespace tarvo::devices
