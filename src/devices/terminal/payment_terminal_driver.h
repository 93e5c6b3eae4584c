#pragma once

#include "devices/hardware_connection_status.h"
#include "devices/terminal/payment_result.h"
#include "devices/terminal/terminal_timers.h"
#include "platform/clock.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tarvo::devices::terminal {

// What every driver reads the time and waits with.
struct TerminalEnvironment {
    std::shared_ptr<const platform::Clock> clock;
    std::shared_ptr<TerminalTimers> timers;

    static TerminalEnvironment system();
};

// Where a terminal is reached.
struct TerminalAddress {
    QString host;
    int port = 0;
    QString terminalId;

    QString hostAndPort() const { return host + QLatin1Char(':') + QString::number(port); }
};

// One payment terminal family. Drivers are always owned by a shared_ptr: each operation keeps its
// driver alive until it completes, so replacing a driver in the middle of a sale is safe.
// `sale` may raise POSConnectionException; the service turns it into a result.
class PaymentTerminalDriver : public std::enable_shared_from_this<PaymentTerminalDriver> {
public:
    virtual ~PaymentTerminalDriver() = default;
    PaymentTerminalDriver(const PaymentTerminalDriver&) = delete;
    PaymentTerminalDriver& operator=(const PaymentTerminalDriver&) = delete;

    virtual HardwareConnectionStatus status() const = 0;
    virtual QCoro::Task<> connect() = 0;
    virtual QCoro::Task<PaymentResult> sale(QString reference, double amount) = 0;
    virtual QCoro::Task<> cancel() = 0;
    virtual QCoro::Task<> close() = 0;

protected:
    PaymentTerminalDriver() = default;
};

} // namespace tarvo::devices::terminal
