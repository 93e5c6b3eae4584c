#pragma once

#include "devices/receipt_data.h"
#include "einvoice/integrator_settings.h"
#include "sales/sale_completion.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::einvoice {

// The outcome of one send.
struct InvoiceSendResult {
    bool success = false;
    QString documentKind; // "e-Arşiv Fatura", "e-Fatura", or "—" on failure
    QString invoiceNumber; // empty on failure
    QString ettn; // empty on failure
    QString status; // "Kesildi" or "Hata"
    std::optional<QString> errorMessage; // none on success
    QString integratorName;
};

inline const QString kIssuedStatus = QStringLiteral("Kesildi");
inline const QString kFailedStatus = QStringLiteral("Hata");

// The integrator's waits and the time its numbers are made from. The wait yields to the event loop;
// tests give one they release themselves.
struct EInvoiceTiming {
    std::function<QCoro::Task<>(std::chrono::milliseconds)> wait;
    std::shared_ptr<const platform::Clock> clock;
};
// The event loop's timer wait and the given clock.
EInvoiceTiming systemEInvoiceTiming(std::shared_ptr<const platform::Clock> clock);

inline constexpr std::chrono::milliseconds kSendWait { 2000 };
inline constexpr std::chrono::milliseconds kConnectionTestWait { 900 };

// The first letter of the integrator's name in upper case, the year in four digits and the document
// number padded with zeros to nine digits (a longer number keeps all of them): U2026000000042.
QString invoiceNumberFor(const QString& integratorName, int year, qint64 documentNumber);
// The time in microseconds as lower-case hex padded to twelve digits, cut after the eighth:
// "000abcde-9876-mock-ettn".
QString mockEttnFor(qint64 microsSinceEpoch);

// One integrator firm with one set of settings. No firm is reached over the network yet: a send
// waits, checks the credentials, makes the number and the ETTN here, lays out the payload and drops
// it. The timing must outlive the adapter.
class IntegratorAdapter {
public:
    IntegratorAdapter(IntegratorType type, IntegratorSettings settings, const EInvoiceTiming& timing);

    QString displayName() const { return integratorDisplayName(m_type); }
    const IntegratorSettings& settings() const { return m_settings; }

    // Corporate buyers get an e-invoice, everyone else an e-archive invoice.
    QCoro::Task<InvoiceSendResult> sendEInvoiceSimulated(devices::ReceiptData receipt, sales::InvoiceBuyer buyer);
    QCoro::Task<bool> testIntegratorConnection();
    QString mockEttn() const;

private:
    IntegratorType m_type;
    IntegratorSettings m_settings;
    const EInvoiceTiming& m_timing;
};

// Throws EInvoiceError without an integrator or without credentials.
std::unique_ptr<IntegratorAdapter> createIntegratorAdapter(const IntegratorSettings& settings, const EInvoiceTiming& timing);

// Sends documents through the adapter of the stored integrator. Both references must outlive the
// service and its tasks.
class EInvoiceService {
public:
    EInvoiceService(platform::PreferencesLoader& preferences, data::SecureStore& secureStore, EInvoiceTiming timing);
    virtual ~EInvoiceService() = default;

    IntegratorSettingsStore& settingsStore() { return m_store; }

    // Without a buyer the document goes to the final consumer. Throws EInvoiceError when no adapter
    // can be made; a failing store's error reaches the caller too.
    virtual QCoro::Task<InvoiceSendResult> issueEInvoice(devices::ReceiptData receipt, std::optional<sales::InvoiceBuyer> buyer);
    // Tries the given settings, not the stored ones; throws EInvoiceError as issueEInvoice does.
    QCoro::Task<bool> testIntegratorSettings(IntegratorSettings settings);

private:
    IntegratorSettingsStore m_store;
    EInvoiceTiming m_timing;
};

} // namespace tarvo::einvoice
