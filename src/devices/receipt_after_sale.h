#pragma once

#include "devices/receipt_data.h"

#include <QCoroTask>

#include <functional>

namespace tarvo::devices {

class ReceiptPrinterService;

// What the sales screen lends the after-sale print: the customer display's "payment" state, whether
// the screen is still open, and its orange message bar.
struct AfterSaleHooks {
    std::function<void(const QString& paymentType, const QString& message)> sendDisplayPayment;
    std::function<bool()> screenOpen;
    std::function<void(const QString& text)> showWarning;
};

inline const QString kReceiptNotPrintedText = QStringLiteral("Fiş yazdırılamadı, ödeme yine de kaydedildi.");
inline const QString kPrinterNotReadyText = QStringLiteral("Termal yazıcı bağlı değil — fiş atlandı, ödeme onaylandı.");
inline const QString kPrintingReceiptDisplayText = QStringLiteral("Fiş yazdırılıyor, lütfen bekleyiniz...");

// The receipt of a recorded sale, when printing and the cart's automatic switch are on. The sale is
// never undone; a failed or skipped print only shows a warning, also after a terminal payment.
QCoro::Task<> printReceiptAfterSale(ReceiptPrinterService& printer, bool printerEnabledSetting, ReceiptData receipt,
    QString paymentType, bool throughTerminal, bool automaticPrinting, AfterSaleHooks hooks);

} // namespace tarvo::devices
