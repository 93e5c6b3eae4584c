/*
 * Owns the device services and pushes one set of hardware settings into them. Settings come from
 * the storage functions, land in m_settings, and configure() passes them to the printer and
 * terminal before either is refreshed or connected. Start-up and a later settings change both
 * follow that order, but a change is applied only after it has been saved.
 */
#include "devices/hardware_manager.h"

#include "devices/hardware_settings_store.h"
#include "platform/log.h"

#include <QCoroFuture>

namespace tarvo::devices {

// Both functions capture the database by reference, so it must outlive the returned storage and
// any manager holding it.
HardwareSettingsStorage databaseSettingsStorage(data::DatabaseService& db)
{
    return { [&db] { return loadHardwareSettings(db); },
        [&db](HardwareSettings settings) { return saveHardwareSettings(db, settings); } };
}

HardwareManager::HardwareManager(HardwareSettingsStorage storage, platform::PrintingFacility& printing,
    const platform::Clock& clock, terminal::TerminalEnvironment terminalEnvironment,
    std::function<std::optional<QString>()> logoPath, QString logoFolder)
    : m_storage(std::move(storage))
    , m_scanner(clock)
    , m_printer(printing, clock, std::move(logoPath), std::move(logoFolder))
    , m_terminal(std::move(terminalEnvironment))
{
}

// The scanner is absent here because it takes nothing from the settings.
void HardwareManager::configure(const HardwareSettings& settings)
{
    m_printer.configureReceiptPrinter(settings);
    m_terminal.configurePaymentTerminal(settings);
}

QCoro::Task<> HardwareManager::initHardwareServices()
{
    if (m_initialised)
        co_return;
    auto loading = loadAndApplyHardwareSettings();
    co_await loading;
    m_scanner.startBarcodeScanner();
    if (m_settings.okcEnabled) {
        auto connecting = m_terminal.connectPaymentTerminal();
        co_await connecting;
    }
    m_printer.refreshPrinterStatus();
    // Set last: if loading throws, the flag stays false and a later call can run the start-up
    // again.
    m_initialised = true;
}

QCoro::Task<> HardwareManager::loadAndApplyHardwareSettings()
{
    // A load that throws leaves m_settings and the devices as they were.
    auto loading = m_storage.load();
    m_settings = co_await loading;
    configure(m_settings);
}

QCoro::Task<bool> HardwareManager::applyHardwareSettings(HardwareSettings settings)
{
    // A save that throws and one that reports false end the same way: nothing below runs and the
    // old settings stay in force.
    bool saved = false;
    try {
        auto saving = m_storage.save(settings);
        saved = co_await saving;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Donanım ayarları kaydedilemedi: "));
    }
    if (!saved)
        co_return false;
    m_settings = settings;
    // Must precede the connect below, so that the terminal service already has the new settings.
    configure(m_settings);
    m_printer.refreshPrinterStatus();
    if (m_settings.okcEnabled) {
        auto connecting = m_terminal.connectPaymentTerminal();
        co_await connecting;
    } else {
        // Switching the terminal off also ends a connection made under the previous settings.
        auto closing = m_terminal.disconnectPaymentTerminal();
        co_await closing;
    }
    co_return true;
}

QCoro::Task<> HardwareManager::refreshDevices()
{
    m_printer.refreshPrinterStatus();
    if (m_settings.okcEnabled && m_terminal.paymentTerminalStatus() == HardwareConnectionStatus::disconnected) {
        auto connecting = m_terminal.connectPaymentTerminal();
        co_await connecting;
    }
}

QCoro::Task<> HardwareManager::reconnectPaymentTerminal()
{
    auto connecting = m_terminal.connectPaymentTerminal();
    co_await connecting;
}

// Takes the storage by value, so its load function stays alive in the coroutine frame across the
// wait. The flags come from a fresh load, independent of any manager's m_settings.
QCoro::Task<TestModeFlags> loadTestModeFlags(HardwareSettingsStorage storage)
{
    auto loading = storage.load();
    const HardwareSettings settings = co_await loading;
    co_return TestModeFlags { settings.simulationMode, settings.okcEnabled };
}

} // namespace tarvo::devices
