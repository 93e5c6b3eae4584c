#pragma once

#include "devices/barcode_scanner_service.h"
#include "devices/hardware_settings.h"
#include "devices/receipt_printer_service.h"
#include "devices/terminal/payment_terminal_service.h"

#include <QCoroTask>
#include <QFuture>

#include <functional>
#include <memory>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::devices {

// Where the manager loads and saves the settings row; the database store in the program.
struct HardwareSettingsStorage {
    std::function<QFuture<HardwareSettings>()> load;
    std::function<QFuture<bool>(HardwareSettings)> save;
};
HardwareSettingsStorage databaseSettingsStorage(data::DatabaseService& db);

// The one holder of the till's devices (scanner, receipt printer, payment terminal) and of the
// current hardware settings. Every other part reaches the devices through it. Main window thread.
class HardwareManager {
public:
    HardwareManager(HardwareSettingsStorage storage, platform::PrintingFacility& printing, const platform::Clock& clock,
        terminal::TerminalEnvironment terminalEnvironment = terminal::TerminalEnvironment::system(),
        std::function<std::optional<QString>()> logoPath = {}, QString logoFolder = {});

    BarcodeScannerService& scanner() { return m_scanner; }
    ReceiptPrinterService& printer() { return m_printer; }
    terminal::PaymentTerminalService& terminal() { return m_terminal; }
    const HardwareSettings& settings() const { return m_settings; }
    bool initialised() const { return m_initialised; }
    bool isPaymentTerminalEnabled() const { return m_settings.okcEnabled; }
    bool isPrinterEnabled() const { return m_settings.printerEnabled; }

    // Start-up: settings, scanner, terminal connect (when on) and printer status; once per process.
    QCoro::Task<> initHardwareServices();
    QCoro::Task<> loadAndApplyHardwareSettings();
    // Saves, then applies: true when saved. A failed save changes nothing, so the settings page can
    // report it.
    QCoro::Task<bool> applyHardwareSettings(HardwareSettings settings);
    // The printer's status brought up to date; a dropped terminal reconnected (a connecting or
    // connected one, such as a sale waiting for its reply, is left alone).
    QCoro::Task<> refreshDevices();
    // Always reconnects (the "POS" chip's tap).
    QCoro::Task<> reconnectPaymentTerminal();

private:
    void configure(const HardwareSettings& settings);

    HardwareSettingsStorage m_storage;
    BarcodeScannerService m_scanner;
    ReceiptPrinterService m_printer;
    terminal::PaymentTerminalService m_terminal;
    HardwareSettings m_settings;
    bool m_initialised = false;
};

// The test-mode banner's flags: simulation and terminal switches of the stored settings.
struct TestModeFlags {
    bool simulationMode = false;
    bool okcEnabled = false;
    bool active() const { return simulationMode && okcEnabled; }
};
QCoro::Task<TestModeFlags> loadTestModeFlags(HardwareSettingsStorage storage);

} // namespace tarvo::devices
