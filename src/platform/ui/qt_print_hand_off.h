#pragma once

#include "platform/print_hand_off.h"

namespace tarvo::platform {

// The print hand-off over Qt's print dialog, modal to the active window. The dialog offers the
// system's printers and printing into a file; the document then goes out through deliverPdf on a
// worker thread, so a slow print system never freezes the window.
class QtPrintHandOff final : public PrintHandOff {
public:
    // The facility must outlive every hand-off.
    explicit QtPrintHandOff(PrintingFacility& printing);
    QCoro::Task<PrintHandOffResult> handOffPdf(PdfHandOffRequest request) override;

private:
    PrintingFacility& m_printing;
};

} // namespace tarvo::platform
