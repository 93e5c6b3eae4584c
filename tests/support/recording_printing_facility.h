/*
 * Keeps submitted print jobs in a list and uses a job's place in it, counted from 1, as its id.
 * Submitting copies the chosen outcome into the new job, and later state queries and cancelling go
 * back to that entry through the id. The list must therefore only grow while ids are in use.
 */
#pragma once

#include "platform/printing_facility.h"

#include <QList>

namespace tarvo::test {

// A print system in memory: the printers it is given, every job it was sent, and a chosen outcome
// for new jobs (done at once, failed, or pending until cancelled).
class RecordingPrintingFacility final : public platform::PrintingFacility {
public:
    struct Job {
        platform::SystemPrinter printer;
        QString name;
        QByteArray pdf;
        platform::PrintPageFormat format;
        platform::PrintJobState state = platform::PrintJobState::pending;
        bool cancelled = false;
    };

    QList<platform::SystemPrinter> printers;
    bool failListing = false;
    bool failSubmit = false;
    // Read at submission only; changing it later leaves jobs already sent as they were.
    platform::PrintJobState outcome = platform::PrintJobState::completed;
    QList<Job> jobs;
    int listCount = 0;

    QList<platform::SystemPrinter> listPrinters() override
    {
        // Counted before the failure check, so failed listings count too.
        ++listCount;
        if (failListing)
            throw platform::PrintingError("listeleme başarısız");
        return printers;
    }
    int submitPdf(const platform::SystemPrinter& printer, const QString& jobName, const QByteArray& pdf,
        const platform::PrintPageFormat& format) override
    {
        if (failSubmit)
            throw platform::PrintingError("iş gönderilemedi");
        // The first job makes the list one long and gets id 1, which jobState finds at index 0.
        jobs.append({ printer, jobName, pdf, format, outcome, false });
        return int(jobs.size());
    }
    platform::PrintJobState jobState(const platform::SystemPrinter&, int jobId) override
    {
        return jobs.at(jobId - 1).state;
    }
    void cancelJob(const platform::SystemPrinter&, int jobId) override
    {
        jobs[jobId - 1].cancelled = true;
        // The state alone looks like a failed print; the cancelled flag tells the two apart.
        jobs[jobId - 1].state = platform::PrintJobState::failed;
    }

    static platform::SystemPrinter printer(const QString& name, bool isDefault = false, bool available = true)
    {
        return { QStringLiteral("ipp://localhost/printers/") + name, name, isDefault, available };
    }
};

} // namespace tarvo::test
