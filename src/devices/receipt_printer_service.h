#pragma once

#include "devices/hardware_connection_status.h"
#include "devices/hardware_settings.h"
#include "devices/pdf_page.h"
#include "devices/receipt_data.h"
#include "devices/z_report_page.h"
#include "platform/printing_facility.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::devices {

// Prints receipts, Z reports and sample receipts as one PDF page on the chosen system printer and
// keeps the printer's status for the chips. Never throws and never undoes what was recorded before
// it: every failure gives false and `disconnected`. Runs on the main window's thread.
class ReceiptPrinterService {
public:
    static constexpr std::chrono::milliseconds kPrintLimit { 15000 };

    ReceiptPrinterService(platform::PrintingFacility& facility, const platform::Clock& clock,
        std::function<std::optional<QString>()> logoPath = {}, QString logoFolder = {});

    // Takes the paper width, printer name and printing switch; printing off also means disconnected.
    void configureReceiptPrinter(const HardwareSettings& settings);

    HardwareConnectionStatus status() const { return m_status; }
    int paperWidthMm() const { return m_paperWidthMm; }
    const std::optional<QString>& printerName() const { return m_printerName; }
    bool enabled() const { return m_enabled; }

    QList<platform::SystemPrinter> listSystemPrinters(); // throws platform::PrintingError
    // Drops the virtual printers (PDF, XPS, fax and note writers); keeps the order.
    static QList<platform::SystemPrinter> filterRealPrinters(const QList<platform::SystemPrinter>& printers);
    // The configured name (trimmed, exact case), else the default, else the first; the list is not empty.
    platform::SystemPrinter choosePrinter(const QList<platform::SystemPrinter>& printers) const;

    void refreshPrinterStatus();
    bool isPrinterReady();

    QCoro::Task<bool> printReceipt(ReceiptData receipt);
    QCoro::Task<bool> printZReport(cashregister::ShiftRecord shift, ZReportHeader header);
    QCoro::Task<bool> printSampleReceipt(std::optional<QString> address, QString businessName,
        std::optional<QString> phone, std::optional<QString> taxNo);
    // printReceipt with any escaping exception read as not printed.
    QCoro::Task<bool> tryPrintReceipt(ReceiptData receipt);

    // How long a job may take and how often its state is asked; tests shorten them.
    void setPrintTiming(std::chrono::milliseconds limit, std::chrono::milliseconds pollInterval);

private:
    QCoro::Task<bool> printDocument(QString jobName, std::function<QByteArray(const ThermalPageFormat&)> render);

    platform::PrintingFacility& m_facility;
    const platform::Clock& m_clock;
    std::function<std::optional<QString>()> m_logoPath;
    QString m_logoFolder; // the logo is read only inside it
    HardwareConnectionStatus m_status = HardwareConnectionStatus::disconnected;
    int m_paperWidthMm = 80;
    std::optional<QString> m_printerName;
    bool m_enabled = true;
    std::chrono::milliseconds m_limit = kPrintLimit;
    std::chrono::milliseconds m_pollInterval { 200 };
};

} // namespace tarvo::devices
