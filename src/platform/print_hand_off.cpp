/*
 * Delivers a finished PDF to the target the user chose: nowhere when cancelled, a file through
 * QSaveFile, or a print queue through the given PrintingFacility. The result repeats the target
 * and carries a job id only for a queue.
 */
#include "platform/print_hand_off.h"

#include <QSaveFile>

namespace tarvo::platform {

// An A4 sheet is 210 by 297 mm: 210 / 25.4 * 72 = 595.28 pt and 297 / 25.4 * 72 = 841.89 pt.
PrintPageFormat a4PrintFormat()
{
    // 2 cm is 56.69 pt.
    return { QSizeF(595.28, 841.89), 56.69 };
}

QCoro::Task<PrintHandOffResult> NoPrintHandOff::handOffPdf(PdfHandOffRequest)
{
    co_return PrintHandOffResult {};
}

PrintHandOffResult deliverPdf(const PrintTarget& target, const PdfHandOffRequest& request, PrintingFacility& printing)
{
    PrintHandOffResult result { target, 0 };
    switch (target.kind) {
    case PrintTarget::Kind::cancelled:
        return result;
    case PrintTarget::Kind::file: {
        if (target.filePath.isEmpty())
            throw PrintingError("Kaydedilecek dosya seçilmedi");
        QSaveFile file(target.filePath);
        if (!file.open(QIODevice::WriteOnly))
            throw PrintingError(QStringLiteral("Dosya açılamadı: %1").arg(file.errorString()).toStdString());
        // Until commit succeeds the bytes are only in a temporary file, so a throw here leaves an
        // existing document at that path as it was.
        if (file.write(request.pdf) != request.pdf.size() || !file.commit())
            throw PrintingError(QStringLiteral("Dosya yazılamadı: %1").arg(file.errorString()).toStdString());
        return result;
    }
    case PrintTarget::Kind::queue:
        for (const SystemPrinter& printer : printing.listPrinters()) {
            // The queue name may hold either the url or the display name. The first listed printer
            // that matches takes the job, and returning at once keeps it to a single submission.
            if (printer.url == target.queueName || printer.name == target.queueName) {
                result.jobId = printing.submitPdf(printer, request.jobName, request.pdf, request.format);
                return result;
            }
        }
        throw PrintingError(QStringLiteral("Yazıcı bulunamadı: %1").arg(target.queueName).toStdString());
    }
    return result;
}

} // namespace tarvo::platform
