/*
 * Issues the e-invoice for a finished sale and records the outcome on its order. The session is
 * verified first, then the credentials, and only then does the service send; the order is updated
 * after that, and listeners are notified if the update took effect. Refusals come back as an
 * outcome with an error text, while failures of the settings stores are not caught here.
 */
#include "einvoice/sale_invoice_issuer.h"

#include "core/refusals.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "settings/settings_write.h"

#include <QCoroFuture>

namespace tarvo::einvoice {

namespace {

sales::EInvoiceOutcome saleInvoiceRefusal(const QString& text)
{
    sales::EInvoiceOutcome outcome;
    outcome.error = text;
    return outcome;
}

} // namespace

QCoro::Task<bool> saveOrderInvoiceInfo(data::DatabaseService& database, QString status, QString invoiceUuid, qint64 orderId)
{
    auto writing = database.runOr<bool>(QStringLiteral("Fatura bilgisi kaydedilirken hata oluştu: "), false,
        [status, invoiceUuid, orderId](data::Sql& sql) {
            // An id that matches no order changes no row, and the result is then false, as for a
            // failed write.
            return sql.execute(QStringLiteral("UPDATE orders SET invoice_uuid = ?, invoice_status = ? WHERE id = ?"),
                       { invoiceUuid, status, orderId })
                > 0;
        });
    co_return co_await writing;
}

SaleInvoiceIssuer::SaleInvoiceIssuer(EInvoiceService& service, data::DatabaseService& database,
    data::DataChangeNotifier& notifier, std::function<QCoro::Task<bool>()> verifySession)
    : m_service(service)
    , m_database(database)
    , m_notifier(notifier)
    , m_verifySession(std::move(verifySession))
{
}

QCoro::Task<sales::EInvoiceOutcome> SaleInvoiceIssuer::issueEInvoiceForSale(devices::ReceiptData receipt,
    std::optional<sales::InvoiceBuyer> buyer)
{
    auto verifying = m_verifySession();
    if (!co_await verifying)
        co_return saleInvoiceRefusal(core::kNoRightText);

    // Checking here gives the user a refusal before anything is sent. The service loads the
    // settings again, but that second load is answered from the cache.
    auto loading = m_service.settingsStore().loadIntegratorSettings();
    const IntegratorSettings settings = co_await loading;
    if (!hasIntegratorCredentials(settings))
        co_return saleInvoiceRefusal(kNoIntegratorText);

    // The receipt number serves as the order's id. It is read now because the receipt is moved
    // into the send below.
    const qint64 orderId = receipt.receiptNo;
    InvoiceSendResult result;
    try {
        auto issuing = m_service.issueEInvoice(std::move(receipt), std::move(buyer));
        result = co_await issuing;
    } catch (const EInvoiceError& error) {
        co_return saleInvoiceRefusal(error.message());
    }

    // A failed send stores its ETTN, which is empty: an empty text, not NULL, so the attempt shows.
    QString uuid = result.success ? result.invoiceNumber : result.ettn;
    if (uuid.isNull())
        uuid = QStringLiteral("");
    // A failed send is recorded as well, with its own status; only the refusals above leave the
    // order untouched.
    auto saving = saveOrderInvoiceInfo(m_database, result.status, uuid, orderId);
    const bool saved = co_await saving;
    if (saved)
        m_notifier.notifyDataChanged();

    // An invoice that was issued but not recorded has success true and an error text too, so an
    // error alone does not mean that the send failed.
    sales::EInvoiceOutcome outcome;
    outcome.success = result.success;
    outcome.invoiceNumber = result.invoiceNumber;
    outcome.documentKind = result.documentKind;
    outcome.status = result.status;
    outcome.integratorName = result.integratorName;
    outcome.ettn = result.ettn;
    if (!result.success)
        outcome.error = result.errorMessage.value_or(QStringLiteral("Fatura kesilemedi."));
    else if (!saved)
        outcome.error = kOrderInvoiceNotSavedText;
    co_return outcome;
}

} // namespace tarvo::einvoice
