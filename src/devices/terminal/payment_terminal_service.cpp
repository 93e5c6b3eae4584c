/*
 * Sends a card payment either to a simulated approval or to the driver chosen by the settings, and
 * turns what a driver's sale throws into a declined result. The amount is rounded and checked
 * once, ahead of both paths. Coroutines that use a driver hold their own pointer to it, because
 * configurePaymentTerminal can replace m_driver while they are suspended.
 */
#include "devices/terminal/payment_terminal_service.h"

#include "core/money_text.h"

#include "devices/terminal/adapter_terminal_drivers.h"
#include "devices/terminal/generic_terminal_driver.h"
#include "platform/log.h"

#include <QCoroFuture>

#include <cmath>

namespace tarvo::devices::terminal {

namespace {

TerminalAddress addressOf(const HardwareSettings& settings)
{
    return { settings.posHost, settings.posPort, settings.terminalId };
}

} // namespace

std::shared_ptr<PaymentTerminalDriver> createTerminalDriver(const HardwareSettings& settings,
    const TerminalEnvironment& environment)
{
    const TerminalAddress address = addressOf(settings);
    // There is no default: generic, and a value outside the listed brands, falls through to the
    // generic driver after the switch.
    switch (settings.terminalBrand) {
    case PaymentTerminalBrand::generic:
        break;
    case PaymentTerminalBrand::ingenico:
        return std::make_shared<IngenicoTerminalDriver>(address, environment);
    case PaymentTerminalBrand::beko:
        return std::make_shared<BekoTerminalDriver>(address, environment);
    case PaymentTerminalBrand::inpos:
        return std::make_shared<InposTerminalDriver>(address, environment);
    case PaymentTerminalBrand::odeal:
        return std::make_shared<OdealTerminalDriver>(address, environment);
    case PaymentTerminalBrand::pavo:
        return std::make_shared<PavoTerminalDriver>(address, environment);
    }
    return std::make_shared<GenericTerminalDriver>(address, settings.timeoutSeconds, environment);
}

// The parameter is moved from first, so the driver must be built from m_environment. That works
// because m_environment is declared before m_driver and is therefore already initialised.
PaymentTerminalService::PaymentTerminalService(TerminalEnvironment environment)
    : m_environment(std::move(environment))
    , m_driver(createTerminalDriver(HardwareSettings(), m_environment))
{
}

PaymentTerminalService::~PaymentTerminalService() = default;

QCoro::Task<PaymentResult> PaymentTerminalService::paymentTerminalSale(QString reference, double requested)
{
    // The terminal is asked for kuruş, and its reply is judged against that same amount.
    const double amount = core::roundToKurus(requested);
    // Tested after rounding, so a positive amount that rounds to 0 is refused too. isfinite is
    // needed because NaN and positive infinity both get past the comparison with 0.
    if (!std::isfinite(amount) || amount <= 0)
        co_return PaymentResult::declined(QStringLiteral("Geçersiz tutar"));

    if (m_simulationMode) {
        // Only values are used after the wait: the service may be gone by then.
        const std::shared_ptr<const platform::Clock> clock = m_environment.clock;
        auto waiting = terminalDelay(*m_environment.timers, TerminalWait::simulatedApproval, kSimulatedApprovalDelay,
            &m_life);
        co_await waiting;
        PaymentResult result;
        result.success = true;
        result.message = QStringLiteral("Simülasyon: Ödeme onaylandı");
        result.authCode = QStringLiteral("SIM-") + QString::number(clock->nowMsecsSinceEpoch());
        // The reference was taken by value, so it lives in the coroutine's frame and is still
        // valid after the wait.
        result.rrn = reference;
        result.amount = amount;
        co_return result;
    }

    // From here on no member is read. This copy keeps the driver alive through the wait even if
    // m_driver is replaced or the service is destroyed meanwhile.
    const std::shared_ptr<PaymentTerminalDriver> driver = m_driver;
    try {
        // The call and the await both belong inside the try: a driver's coroutine rethrows at the
        // await, while a plain function would throw at the call.
        auto selling = driver->sale(reference, amount);
        const PaymentResult result = co_await selling;
        co_return result;
    } catch (const POSConnectionException& error) {
        co_return PaymentResult::declined(error.message(), error_code::kConnectionFailed);
    } catch (const TerminalSocketError& error) {
        co_return PaymentResult::declined(QStringLiteral("POS cihazına bağlanılamadı: ") + error.message(),
            error_code::kConnectionFailed);
    } catch (const TerminalTimeoutError&) {
        co_return PaymentResult::declined(QStringLiteral("POS cihazından yanıt alınamadı (zaman aşımı)."),
            error_code::kTimeout);
    } catch (...) {
        // The handlers above must stay ahead of this one, which takes whatever they did not match
        // and keeps it from reaching the caller.
        co_return PaymentResult::declined(QStringLiteral("POS iletişim hatası: ") + platform::currentExceptionText(),
            error_code::kUnknownError);
    }
}

HardwareConnectionStatus PaymentTerminalService::paymentTerminalStatus() const
{
    return m_driver->status();
}

QCoro::Task<> PaymentTerminalService::connectPaymentTerminal()
{
    const std::shared_ptr<PaymentTerminalDriver> driver = m_driver;
    auto connecting = driver->connect();
    co_await connecting;
}

QCoro::Task<> PaymentTerminalService::cancelPaymentTerminalSale()
{
    // Reaches the current driver only. A sale begun before a reconfiguration runs on the replaced
    // driver, which configurePaymentTerminal has already closed.
    const std::shared_ptr<PaymentTerminalDriver> driver = m_driver;
    auto cancelling = driver->cancel();
    co_await cancelling;
}

QCoro::Task<> PaymentTerminalService::disconnectPaymentTerminal()
{
    const std::shared_ptr<PaymentTerminalDriver> driver = m_driver;
    auto closing = driver->close();
    co_await closing;
}

void PaymentTerminalService::configurePaymentTerminal(const HardwareSettings& settings)
{
    // Affects sales started later; one that is already past the simulation check finishes on the
    // path it took.
    m_simulationMode = settings.simulationMode;
    // The new driver is in place before the old one closes, so code that runs during the close and
    // reads m_driver gets the new one. The close is not awaited, as this is no coroutine; a QCoro
    // task starts running when it is called.
    const std::shared_ptr<PaymentTerminalDriver> replaced
        = std::exchange(m_driver, createTerminalDriver(settings, m_environment));
    // The drivers close without waiting on anything; a pending sale keeps its driver alive until it ends.
    auto closing = replaced->close();
}

} // namespace tarvo::devices::terminal
