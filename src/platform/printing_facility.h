#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

#include <stdexcept>

namespace tarvo::platform {

// One printer of the operating system as the print queue reports it.
struct SystemPrinter {
    QString url; // identity handed back to print on it (the queue name for CUPS)
    QString name; // display name
    bool isDefault = false;
    bool available = false; // accepts jobs and is not stopped
};

// The paper of one job, in points: the PDF already carries these pages, the size is sent as media.
struct PrintPageFormat {
    QSizeF sizePoints;
    double marginPoints = 0;
};

enum class PrintJobState { pending, completed, failed };

class PrintingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The system's printing: list the printers, send PDF bytes to one of them without a dialog, follow
// and cancel the job. Every operation throws PrintingError when the print system refuses or fails.
class PrintingFacility {
public:
    virtual ~PrintingFacility() = default;
    virtual QList<SystemPrinter> listPrinters() = 0;
    // Gives the job id of the submitted job.
    virtual int submitPdf(const SystemPrinter& printer, const QString& jobName, const QByteArray& pdf,
        const PrintPageFormat& format) = 0;
    virtual PrintJobState jobState(const SystemPrinter& printer, int jobId) = 0;
    virtual void cancelJob(const SystemPrinter& printer, int jobId) = 0;
};

} // namespace tarvo::platform
