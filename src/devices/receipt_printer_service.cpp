/*
 * Sends receipts and Z reports to a system printer and tracks whether that printer can be reached.
 * The public print methods gather their data and pass printDocument a job name and a render
 * function; printDocument picks the printer, renders for the configured paper, submits the PDF and
 * polls the job until it completes, fails or runs out of time. Each result also updates the shared
 * status, which refreshPrinterStatus can set without printing. The coroutines use members again
 * after a wait, so the service has to outlive a running print.
 */
#include "devices/receipt_printer_service.h"

#include "devices/receipt_page.h"
#include "platform/clock.h"
#include "platform/log.h"

#include <QCoroTimer>
#include <QElapsedTimer>

namespace tarvo::devices {

using platform::PrintJobState;
using platform::SystemPrinter;

ReceiptPrinterService::ReceiptPrinterService(platform::PrintingFacility& facility, const platform::Clock& clock,
    std::function<std::optional<QString>()> logoPath, QString logoFolder)
    : m_facility(facility)
    , m_clock(clock)
    , m_logoPath(std::move(logoPath))
    , m_logoFolder(std::move(logoFolder))
{
}

// Switching printing on leaves the status as it was; it changes with the next refresh or print.
// The new paper width and printer name apply from the next print, since printDocument reads both
// when it starts.
void ReceiptPrinterService::configureReceiptPrinter(const HardwareSettings& settings)
{
    m_paperWidthMm = settings.paperWidthMm;
    m_printerName = settings.printerName;
    m_enabled = settings.printerEnabled;
    if (!m_enabled)
        m_status = HardwareConnectionStatus::disconnected;
}

QList<SystemPrinter> ReceiptPrinterService::listSystemPrinters()
{
    return m_facility.listPrinters();
}

QList<SystemPrinter> ReceiptPrinterService::filterRealPrinters(const QList<SystemPrinter>& printers)
{
    static const QStringList virtualMarks = { QStringLiteral("microsoft print to pdf"),
        QStringLiteral("microsoft xps document writer"), QStringLiteral("onenote"), QStringLiteral("fax"),
        QStringLiteral("pdf"), QStringLiteral("xps") };
    QList<SystemPrinter> real;
    for (const SystemPrinter& printer : printers) {
        const QString name = printer.name.toLower();
        // A mark may occur anywhere in the lower-cased name, so "Ofis PDF" is dropped through
        // "pdf" although it equals no mark.
        if (std::none_of(virtualMarks.begin(), virtualMarks.end(), [&](const QString& mark) { return name.contains(mark); }))
            real.append(printer);
    }
    return real;
}

SystemPrinter ReceiptPrinterService::choosePrinter(const QList<SystemPrinter>& printers) const
{
    // An unset name and a blank one both mean no preference. A configured printer that is no
    // longer in the list is passed over without an error, and the default takes its place.
    const QString wanted = m_printerName.value_or(QString()).trimmed();
    if (!wanted.isEmpty()) {
        for (const SystemPrinter& printer : printers) {
            if (printer.name == wanted)
                return printer;
        }
    }
    for (const SystemPrinter& printer : printers) {
        if (printer.isDefault)
            return printer;
    }
    // Reached when no printer is marked default. first() needs a non-empty list, which is why both
    // callers test isEmpty before calling.
    return printers.first();
}

void ReceiptPrinterService::refreshPrinterStatus()
{
    if (!m_enabled) {
        m_status = HardwareConnectionStatus::disconnected;
        return;
    }
    try {
        const QList<SystemPrinter> printers = filterRealPrinters(listSystemPrinters());
        // The emptiness test has to come first because choosePrinter may not be given an empty
        // list. A printer that is listed but not available counts as disconnected.
        m_status = !printers.isEmpty() && choosePrinter(printers).available ? HardwareConnectionStatus::connected
                                                                            : HardwareConnectionStatus::disconnected;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Yazıcı durumu okunamadı: "));
        m_status = HardwareConnectionStatus::disconnected;
    }
}

bool ReceiptPrinterService::isPrinterReady()
{
    if (!m_enabled)
        return false;
    // Asks the system again on each call, so the answer does not rest on the status left by an
    // earlier print.
    refreshPrinterStatus();
    return m_status == HardwareConnectionStatus::connected;
}

void ReceiptPrinterService::setPrintTiming(std::chrono::milliseconds limit, std::chrono::milliseconds pollInterval)
{
    m_limit = limit;
    m_pollInterval = pollInterval;
}

// The job name and render function are taken by value because the coroutine suspends between polls
// and still needs the name for its log text afterwards. Rendering is left to a callback so that it
// runs only once an available printer is found, and inside the try, where a layout error becomes
// an ordinary false.
QCoro::Task<bool> ReceiptPrinterService::printDocument(QString jobName,
    std::function<QByteArray(const ThermalPageFormat&)> render)
{
    if (!m_enabled)
        co_return false;
    const ThermalPageFormat format = receiptPageFormat(m_paperWidthMm);
    // Both are declared outside the try so the clean-up at the end can tell how far the print got:
    // without a job id nothing was submitted and there is nothing to cancel.
    std::optional<SystemPrinter> chosen;
    std::optional<int> jobId;
    try {
        const QList<SystemPrinter> printers = filterRealPrinters(listSystemPrinters());
        if (printers.isEmpty()) {
            m_status = HardwareConnectionStatus::disconnected;
            co_return false;
        }
        chosen = choosePrinter(printers);
        if (!chosen->available) {
            m_status = HardwareConnectionStatus::disconnected;
            co_return false;
        }
        m_status = HardwareConnectionStatus::connecting;
        const QByteArray pdf = render(format);
        platform::PrintPageFormat page;
        // The page is as tall as its content, so the media is the rendered page's own size.
        page.sizePoints = pdfPageSizePoints(pdf);
        page.marginPoints = format.marginPoints;
        jobId = m_facility.submitPdf(*chosen, jobName, pdf, page);
        // The limit starts after submission, so the time for listing printers and rendering is not
        // counted.
        QElapsedTimer elapsed;
        elapsed.start();
        while (true) {
            // The state is asked before the time is checked, so a job that completed during the
            // last wait still counts as printed. With the default 15000 ms limit and 200 ms
            // interval that is about 75 polls, and the end can come up to one interval late.
            const PrintJobState state = m_facility.jobState(*chosen, *jobId);
            if (state == PrintJobState::completed)
                break;
            if (state == PrintJobState::failed)
                throw platform::PrintingError("Yazdırma işi yazıcıda başarısız oldu");
            if (elapsed.elapsed() >= m_limit.count())
                throw platform::PrintingError("Yazdırma işi zamanında tamamlanmadı");
            auto waiting = QCoro::sleepFor(m_pollInterval);
            co_await waiting;
        }
        m_status = HardwareConnectionStatus::connected;
        co_return true;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Yazdırılamadı (%1): ").arg(jobName));
    }
    // Reached only through the catch above, since success and the early refusals return inside the
    // try.
    m_status = HardwareConnectionStatus::disconnected;
    if (chosen && jobId) {
        // A job reported as not printed must never come out later.
        try {
            m_facility.cancelJob(*chosen, *jobId);
        } catch (...) {
            platform::logCurrentException(QStringLiteral("Yazdırma işi iptal edilemedi: "));
        }
    }
    co_return false;
}

QCoro::Task<bool> ReceiptPrinterService::printReceipt(ReceiptData receipt)
{
    // The path is asked for at each print, so a changed logo shows on the next receipt. With no
    // callback set the receipt has no logo.
    const std::optional<QString> logo = m_logoPath ? m_logoPath() : std::nullopt;
    auto printing = printDocument(QStringLiteral("TARVO_Fis_%1").arg(receipt.receiptNo),
        [receipt, logo, folder = m_logoFolder](const ThermalPageFormat& format) {
            // The lambda owns copies of the receipt, logo path and folder, so it does not depend
            // on this object or the caller's data.
            return buildReceiptDocument(receipt, format, logo, folder);
        });
    co_return co_await printing;
}

QCoro::Task<bool> ReceiptPrinterService::printZReport(cashregister::ShiftRecord shift, ZReportHeader header)
{
    // Read once before printing, so the report bears the time it was requested, however long the
    // print takes.
    const QDateTime printedAt = m_clock.now();
    auto printing = printDocument(QStringLiteral("TARVO_Z_Raporu_%1").arg(shift.id),
        [shift, header, printedAt](const ThermalPageFormat& format) {
            return buildZReportDocument(shift, format, header, printedAt);
        });
    co_return co_await printing;
}

// Goes through printReceipt, so the sample tests the same printer choice, paper width and logo as
// a real sale. Its single line of 1 × 1.0 agrees with the total of 1, and number 0 gives the job
// name TARVO_Fis_0.
QCoro::Task<bool> ReceiptPrinterService::printSampleReceipt(std::optional<QString> address, QString businessName,
    std::optional<QString> phone, std::optional<QString> taxNo)
{
    ReceiptData sample;
    sample.receiptNo = 0;
    sample.paymentType = QStringLiteral("Test");
    sample.total = 1;
    sample.businessName = businessName;
    sample.address = address;
    sample.phone = phone;
    sample.taxNo = taxNo;
    sample.date = m_clock.now();
    sample.lines = { { QStringLiteral("Test Ürün"), 1, 1.0 } };
    auto printing = printReceipt(sample);
    co_return co_await printing;
}

QCoro::Task<bool> ReceiptPrinterService::tryPrintReceipt(ReceiptData receipt)
{
    // Covers what lies outside printDocument's own catch, such as an exception from the logo path
    // callback, so a caller that has already recorded its sale gets a plain false.
    try {
        auto printing = printReceipt(std::move(receipt));
        co_return co_await printing;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Fiş yazdırılamadı: "));
    }
    co_return false;
}

} // namespace tarvo::devices
