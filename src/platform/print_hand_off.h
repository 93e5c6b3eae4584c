#pragma once

#include "platform/printing_facility.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tarvo::platform {

// A finished PDF document offered to the user for printing: the job name (also the proposed file
// name), the bytes, and the page format the document was laid out for.
struct PdfHandOffRequest {
    QString jobName;
    QByteArray pdf;
    PrintPageFormat format;
};

// A4 portrait with 2 cm margins, the paper of the statements and reports.
PrintPageFormat a4PrintFormat();

// Where the user sent the document.
struct PrintTarget {
    enum class Kind { cancelled, queue, file };
    Kind kind = Kind::cancelled;
    QString queueName; // the print queue, for a queue
    QString filePath; // the file, for a file
};

struct PrintHandOffResult {
    PrintTarget target;
    int jobId = 0; // the queue's job id, for a queue
};

// Hands a PDF document to the system's print dialog: the user picks a printer, or a file to save it
// to, or cancels. The same prepared bytes go out whatever the dialog's page settings say. Call it
// from the UI thread; it does not block the event loop. Throws PrintingError when the chosen printer
// or file refuses the document; a cancelled dialog is no error.
class PrintHandOff {
public:
    virtual ~PrintHandOff() = default;
    virtual QCoro::Task<PrintHandOffResult> handOffPdf(PdfHandOffRequest request) = 0;
};

// For a process that shows no print dialog: every request ends as cancelled.
class NoPrintHandOff final : public PrintHandOff {
public:
    QCoro::Task<PrintHandOffResult> handOffPdf(PdfHandOffRequest request) override;
};

// Sends the document where the user chose, blocking (run it off the UI thread): to a queue as one job
// under the job name, or into the file through a temporary file renamed into place, so a failure
// never leaves half a document behind. Throws PrintingError, in Turkish, when that fails.
PrintHandOffResult deliverPdf(const PrintTarget& target, const PdfHandOffRequest& request, PrintingFacility& printing);

} // namespace tarvo::platform
