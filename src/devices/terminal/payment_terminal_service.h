#pragma once

#include "devices/hardware_settings.h"
#include "devices/terminal/payment_terminal_driver.h"

#include <QObject>

#include <memory>

namespace tarvo::devices::terminal {

// The driver of the brand in the settings: generic gets the reply time limit as well.
std::shared_ptr<PaymentTerminalDriver> createTerminalDriver(const HardwareSettings& settings,
    const TerminalEnvironment& environment);

// Takes card payments to the configured terminal, or simulates them. Never throws: every failure is a
// declined PaymentResult with a Turkish message. Runs on the thread that made it (the main window's).
class PaymentTerminalService {
public:
    static constexpr std::chrono::milliseconds kSimulatedApprovalDelay { 3000 };

    // Starts in simulation with the generic driver of the default settings.
    explicit PaymentTerminalService(TerminalEnvironment environment = TerminalEnvironment::system());
    ~PaymentTerminalService();
    PaymentTerminalService(const PaymentTerminalService&) = delete;
    PaymentTerminalService& operator=(const PaymentTerminalService&) = delete;

    // An amount of zero or less (or not a number) is refused without the driver, in simulation too.
    QCoro::Task<PaymentResult> paymentTerminalSale(QString reference, double amount);
    HardwareConnectionStatus paymentTerminalStatus() const;
    QCoro::Task<> connectPaymentTerminal();
    QCoro::Task<> cancelPaymentTerminalSale();
    QCoro::Task<> disconnectPaymentTerminal();

    // Takes the simulation flag and a new driver from the settings. The replaced driver is closed, so it
    // holds no connection nobody can reach any more and a sale pending on it ends ("Bağlantı
    // kapatıldı"). The new driver starts disconnected; the caller connects it.
    void configurePaymentTerminal(const HardwareSettings& settings);

    bool simulationMode() const { return m_simulationMode; }
    std::shared_ptr<PaymentTerminalDriver> driver() const { return m_driver; }

private:
    TerminalEnvironment m_environment;
    bool m_simulationMode = true;
    std::shared_ptr<PaymentTerminalDriver> m_driver;
    QObject m_life; // context of the simulated wait
};

} // namespace tarvo::devices::terminal
