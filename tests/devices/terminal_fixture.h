#pragma once

#include "devices/hardware_settings.h"
#include "devices/terminal/payment_terminal_service.h"
#include "platform/clock.h"
#include "support/await.h"
#include "support/fake_payment_terminal.h"
#include "support/waits.h"

#include <QTest>

#include <memory>

namespace tarvo::test {

// A payment terminal service on injected time and quick timers, and a fake terminal on loopback.
struct TerminalFixture {
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 7), QTime(14, 30, 5)));
    std::shared_ptr<QuickTerminalTimers> timers = std::make_shared<QuickTerminalTimers>();
    FakePaymentTerminal terminal;
    devices::terminal::PaymentTerminalService service { { clock, timers } };

    // Live (not simulated) settings pointing at the fake terminal; the reply limit of 300 s runs in 300 ms.
    devices::HardwareSettings live(devices::PaymentTerminalBrand brand = devices::PaymentTerminalBrand::generic,
        int timeoutSeconds = 300) const
    {
        devices::HardwareSettings settings;
        settings.simulationMode = false;
        settings.terminalBrand = brand;
        settings.posPort = terminal.port();
        settings.timeoutSeconds = timeoutSeconds;
        return settings;
    }

    void configure(const devices::HardwareSettings& settings) { service.configurePaymentTerminal(settings); }

    devices::terminal::PaymentResult sale(const QString& reference = QStringLiteral("R"), double amount = 125.5)
    {
        return await(service.paymentTerminalSale(reference, amount));
    }

    QString hostAndPort() const { return QStringLiteral("127.0.0.1:") + QString::number(terminal.port()); }
};

} // namespace tarvo::test
