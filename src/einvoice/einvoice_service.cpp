/*
 * Simulates issuing an e-invoice: the service loads the stored settings, makes an adapter for the
 * chosen integrator, and the adapter waits and then composes a result locally. Missing settings
 * throw while the adapter is being made, whereas the adapter itself reports missing credentials in
 * its result. Waiting and time both come from the timing object, which the service owns and its
 * adapters only refer to.
 */
#include "einvoice/einvoice_service.h"

#include "core/turkish_text.h"
#include "einvoice/ubl_invoice_payload.h"
#include "platform/clock.h"

#include <QCoroTimer>

namespace tarvo::einvoice {

namespace {

QCoro::Task<> eInvoiceTimerWait(std::chrono::milliseconds duration)
{
    auto waiting = QCoro::sleepFor(duration);
    co_await waiting;
}

} // namespace

EInvoiceTiming systemEInvoiceTiming(std::shared_ptr<const platform::Clock> clock)
{
    return { eInvoiceTimerWait, std::move(clock) };
}

QString invoiceNumberFor(const QString& integratorName, int year, qint64 documentNumber)
{
    // The width of nine is a minimum, so a longer document number is not cut. An empty name adds
    // no letter, and the result then begins with the year.
    return core::turkishUpper(integratorName.left(1)) + QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(documentNumber, 9, 10, QLatin1Char('0'));
}

QString mockEttnFor(qint64 microsSinceEpoch)
{
    // Twelve digits are a minimum too: 16^12 microseconds is about 8.9 years, so times from 1979
    // on need thirteen digits and leave five after the dash.
    const QString hex = QStringLiteral("%1").arg(quint64(microsSinceEpoch), 12, 16, QLatin1Char('0'));
    return hex.left(8) + QLatin1Char('-') + hex.mid(8) + QStringLiteral("-mock-ettn");
}

IntegratorAdapter::IntegratorAdapter(IntegratorType type, IntegratorSettings settings, const EInvoiceTiming& timing)
    : m_type(type)
    , m_settings(std::move(settings))
    , m_timing(timing)
{
}

QString IntegratorAdapter::mockEttn() const
{
    // The clock gives milliseconds, so the value is a multiple of 1000 and two calls within one
    // millisecond return the same ETTN.
    return mockEttnFor(m_timing.clock->nowMsecsSinceEpoch() * 1000);
}

// The receipt and the buyer are taken by value because they are used only after the wait, when a
// caller's own objects might be gone.
QCoro::Task<InvoiceSendResult> IntegratorAdapter::sendEInvoiceSimulated(devices::ReceiptData receipt, sales::InvoiceBuyer buyer)
{
    auto waiting = m_timing.wait(kSendWait);
    co_await waiting;
    InvoiceSendResult result;
    result.integratorName = displayName();
    // An adapter from createIntegratorAdapter has passed this check already; the branch serves one
    // constructed directly. The number and the ETTN stay unset in the result.
    if (!hasIntegratorCredentials(m_settings)) {
        result.documentKind = QStringLiteral("—");
        result.status = kFailedStatus;
        result.errorMessage = QStringLiteral("Entegratör API bilgileri eksik.");
        co_return result;
    }
    const QString number = invoiceNumberFor(displayName(), m_timing.clock->now().date().year(), receipt.receiptNo);
    const QString ettn = mockEttn();
    // Laid out as an integrator would receive it; there is no integrator to hand it to yet.
    const core::OrderedJson payload = buildUblInvoicePayload(buyer, displayName(), number, receipt);
    Q_UNUSED(payload);
    result.success = true;
    result.documentKind = buyer.corporate ? QStringLiteral("e-Fatura") : QStringLiteral("e-Arşiv Fatura");
    result.invoiceNumber = number;
    result.ettn = ettn;
    result.status = kIssuedStatus;
    co_return result;
}

QCoro::Task<bool> IntegratorAdapter::testIntegratorConnection()
{
    auto waiting = m_timing.wait(kConnectionTestWait);
    co_await waiting;
    co_return hasIntegratorCredentials(m_settings);
}

std::unique_ptr<IntegratorAdapter> createIntegratorAdapter(const IntegratorSettings& settings, const EInvoiceTiming& timing)
{
    // This test comes first because hasIntegratorCredentials is also false without an integrator
    // and would lead to the other message.
    if (!settings.integrator)
        throw EInvoiceError(kNoIntegratorText);
    if (!hasIntegratorCredentials(settings))
        throw EInvoiceError(kMissingCredentialsText);
    return std::make_unique<IntegratorAdapter>(*settings.integrator, settings, timing);
}

EInvoiceService::EInvoiceService(platform::PreferencesLoader& preferences, data::SecureStore& secureStore, EInvoiceTiming timing)
    : m_store(preferences, secureStore)
    , m_timing(std::move(timing))
{
}

QCoro::Task<InvoiceSendResult> EInvoiceService::issueEInvoice(devices::ReceiptData receipt, std::optional<sales::InvoiceBuyer> buyer)
{
    auto loading = m_store.loadIntegratorSettings();
    const IntegratorSettings settings = co_await loading;
    // The adapter lives in this coroutine's frame until the send has finished, which the send
    // needs because it reads the adapter's members after its wait.
    const std::unique_ptr<IntegratorAdapter> adapter = createIntegratorAdapter(settings, m_timing);
    auto sending = adapter->sendEInvoiceSimulated(std::move(receipt), buyer.value_or(defaultInvoiceBuyer()));
    co_return co_await sending;
}

QCoro::Task<bool> EInvoiceService::testIntegratorSettings(IntegratorSettings settings)
{
    const std::unique_ptr<IntegratorAdapter> adapter = createIntegratorAdapter(settings, m_timing);
    auto testing = adapter->testIntegratorConnection();
    co_return co_await testing;
}

} // namespace tarvo::einvoice
