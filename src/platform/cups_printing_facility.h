#pragma once

#include "platform/printing_facility.h"

namespace tarvo::platform {

// Printing through the local CUPS scheduler: queues are listed with their state, PDF bytes are sent as
// one document under the job name (the title), with the page size as custom media.
class CupsPrintingFacility final : public PrintingFacility {
public:
    QList<SystemPrinter> listPrinters() override;
    int submitPdf(const SystemPrinter& printer, const QString& jobName, const QByteArray& pdf,
        const PrintPageFormat& format) override;
    PrintJobState jobState(const SystemPrinter& printer, int jobId) override;
    void cancelJob(const SystemPrinter& printer, int jobId) override;
};

// "Custom.<width>x<height>pt" with the sizes to two decimals.
QString cupsCustomMedia(const QSizeF& sizePoints);

} // namespace tarvo::platform
