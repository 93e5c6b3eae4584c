/*
 * Lists print queues, sends PDF jobs and follows them through the CUPS client library on its
 * default connection. A printer's url carries the queue name, which ties the calls together:
 * listPrinters fills it in, and the other methods address the queue by it. submitPdf returns the
 * job id that jobState and cancelJob take. Failures become PrintingError.
 */
#include "platform/cups_printing_facility.h"

#include <cups/cups.h>

#include <optional>

namespace tarvo::platform {

namespace {

QString lastCupsError()
{
    const char* text = cupsLastErrorString();
    return text && *text ? QString::fromUtf8(text) : QStringLiteral("bilinmeyen CUPS hatası");
}

// Reads CUPS's last error, so it belongs after the CUPS call that failed.
[[noreturn]] void fail(const QString& what)
{
    throw PrintingError((what + QStringLiteral(": ") + lastCupsError()).toStdString());
}

} // namespace

// A page of 204 by 600.5 points gives "Custom.204.00x600.50pt". QString::number writes a decimal
// point in any locale, as the media name requires.
QString cupsCustomMedia(const QSizeF& sizePoints)
{
    return QStringLiteral("Custom.%1x%2pt")
        .arg(QString::number(sizePoints.width(), 'f', 2), QString::number(sizePoints.height(), 'f', 2));
}

QList<SystemPrinter> CupsPrintingFacility::listPrinters()
{
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // No queues is a valid answer and gives an empty list; only a status beyond the successful
    // range makes it an error.
    if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
        fail(QStringLiteral("Yazıcılar listelenemedi"));
    QList<SystemPrinter> printers;
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& dest = dests[i];
        if (dest.instance) // instances are option sets of a queue, not printers of their own
            continue;
        const char* accepting = cupsGetOption("printer-is-accepting-jobs", dest.num_options, dest.options);
        const char* state = cupsGetOption("printer-state", dest.num_options, dest.options);
        SystemPrinter printer;
        printer.url = QString::fromUtf8(dest.name);
        printer.name = QString::fromUtf8(dest.name);
        printer.isDefault = dest.is_default != 0;
        // A queue that does not report this option counts as accepting; likewise, one without a
        // state counts as not stopped.
        const bool acceptsJobs = !accepting || QByteArray(accepting) == "true";
        const bool stopped = state && QByteArray(state).toInt() == IPP_PSTATE_STOPPED;
        printer.available = acceptsJobs && !stopped;
        printers.append(printer);
    }
    cupsFreeDests(count, dests);
    return printers;
}

// Creates the job, opens its one document, sends the bytes and closes it. Once the job exists,
// each failing step cancels it, so that no half-sent job stays in the queue.
int CupsPrintingFacility::submitPdf(const SystemPrinter& printer, const QString& jobName, const QByteArray& pdf,
    const PrintPageFormat& format)
{
    const QByteArray queue = printer.url.toUtf8();
    const QByteArray title = jobName.toUtf8();
    const QByteArray media = cupsCustomMedia(format.sizePoints).toUtf8();
    cups_option_t* options = nullptr;
    int optionCount = cupsAddOption("media", media.constData(), 0, &options);
    optionCount = cupsAddOption("fit-to-page", "false", optionCount, &options);
    const int jobId = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), title.constData(), optionCount, options);
    // CUPS has used the options by now; freeing them before the check covers the failing path too.
    cupsFreeOptions(optionCount, options);
    if (jobId <= 0)
        fail(QStringLiteral("Yazdırma işi oluşturulamadı"));
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), jobId, title.constData(), CUPS_FORMAT_PDF, 1)
        != HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), jobId, 0);
        fail(QStringLiteral("Yazdırma belgesi başlatılamadı"));
    }
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf.constData(), size_t(pdf.size())) != HTTP_STATUS_CONTINUE) {
        // The open document request is ended first, so the connection is free for the cancel
        // request.
        cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData());
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), jobId, 0);
        fail(QStringLiteral("Yazdırma verisi gönderilemedi"));
    }
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) != IPP_STATUS_OK) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), jobId, 0);
        fail(QStringLiteral("Yazdırma işi tamamlanamadı"));
    }
    return jobId;
}

PrintJobState CupsPrintingFacility::jobState(const SystemPrinter& printer, int jobId)
{
    const QByteArray queue = printer.url.toUtf8();
    cups_job_t* jobs = nullptr;
    // All jobs are asked for, from every user and including finished ones; with active jobs alone,
    // a completed print would look like a missing job.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.constData(), 0, CUPS_WHICHJOBS_ALL);
    if (count < 0)
        fail(QStringLiteral("Yazdırma işinin durumu okunamadı"));
    std::optional<ipp_jstate_t> state;
    for (int i = 0; i < count; ++i) {
        if (jobs[i].id == jobId)
            state = jobs[i].state;
    }
    // The state was copied out above, since the job array is gone after this.
    cupsFreeJobs(count, jobs);
    if (!state)
        throw PrintingError(QStringLiteral("Yazdırma işi bulunamadı: #%1").arg(jobId).toStdString());
    // A stopped job counts as failed although CUPS could resume it. Waiting, held and processing
    // jobs fall to the default and stay pending.
    switch (*state) {
    case IPP_JSTATE_COMPLETED:
        return PrintJobState::completed;
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
    case IPP_JSTATE_STOPPED:
        return PrintJobState::failed;
    default:
        return PrintJobState::pending;
    }
}

void CupsPrintingFacility::cancelJob(const SystemPrinter& printer, int jobId)
{
    const QByteArray queue = printer.url.toUtf8();
    // Purge, so a job given up on never comes out of the printer later.
    if (cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), jobId, 1) != IPP_STATUS_OK)
        fail(QStringLiteral("Yazdırma işi iptal edilemedi"));
}

} // namespace tarvo::platform
