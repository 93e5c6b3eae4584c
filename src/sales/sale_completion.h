#pragma once

#include "core/ordered_json.h"
#include "devices/receipt_data.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::sales {

inline constexpr double kEInvoiceOfferThreshold = 5000;

// "Nakit (2 İşlem): 50.00 ₺, Kredi Kartı: 50.00 ₺": per method in the order of its first part.
QString paymentBreakdownText(const QList<devices::PaymentPart>& parts);

// "\n(Termal yazıcı kapalı — fiş yazdırılmadı.)" unless the terminal took part or printing is on.
QString printerNote(bool terminalUsed, bool printingEnabled);

struct SaleResult {
    qint64 orderId = 0;
    QString paymentType;
    double total = 0;
    double change = 0; // "Nakit" only
    std::optional<double> downPayment; // "Veresiye" only
    QList<devices::PaymentPart> parts; // "Parçalı" only
};
// The sale-completed dialog's message, printer note included.
QString saleResultMessage(const SaleResult& sale, bool terminalUsed, bool printingEnabled);

// Who an e-invoice would be issued to.
struct InvoiceBuyer {
    QString name;
    std::optional<QString> phone;
    std::optional<QString> taxId;
    std::optional<QString> taxOffice;
    bool corporate = false;

    bool hasTaxId() const { return taxId && !taxId->trimmed().isEmpty(); }
};
InvoiceBuyer invoiceBuyerFromCustomer(const QVariantMap& customer);
// A buyer with a tax id, or a total of 5000 or more.
bool shouldOfferEInvoice(const std::optional<InvoiceBuyer>& buyer, double total);
// The grey hint over the e-invoice button.
QString eInvoiceHintText(const std::optional<InvoiceBuyer>& buyer);

// The outcome of one e-invoice attempt.
struct EInvoiceOutcome {
    bool success = false;
    QString invoiceNumber;
    QString documentKind;
    QString status;
    QString integratorName;
    QString ettn;
    QString error; // shown in red; beside a success it says what went wrong after the issue
};

// Issues the e-invoice of a completed sale. The program has none until e-invoicing is set up; the
// sale-completed dialog then offers nothing.
class EInvoiceIssuer {
public:
    virtual ~EInvoiceIssuer() = default;
    virtual QCoro::Task<EInvoiceOutcome> issueEInvoiceForSale(devices::ReceiptData receipt,
        std::optional<InvoiceBuyer> buyer)
        = 0;
    // A grey line under the offer about where the invoice goes; none when there is nothing to say.
    virtual QString sendingNotice() const { return {}; }
};

// What the sale-completed dialog shows.
struct SaleCompletedView {
    QString message;
    devices::ReceiptData receipt;
    std::optional<InvoiceBuyer> buyer;
    bool offerEInvoice = false;
    // Prints the receipt again; none when printing is off.
    std::function<QCoro::Task<bool>()> reprint;
};

// The other devices of the business learn about each sale from this device when it is the primary
// register. The program has no business pairing yet; then nothing is sent.
class SaleEventPublisher {
public:
    virtual ~SaleEventPublisher() = default;
    // This device's role in its business ("primary", "mobile", ...), read anew; none when not paired.
    virtual QCoro::Task<std::optional<QString>> deviceRole() = 0;
    virtual QCoro::Task<bool> publishBusinessEvent(QString event, core::OrderedJson payload) = 0;
};

inline const QString kOrdersUpdatedEvent = QStringLiteral("orders_updated");

// local_order_id, total_amount, payment_type, source, updated_at, in this order.
core::OrderedJson ordersUpdatedPayload(qint64 orderId, double total, const QString& paymentType, const QDateTime& now);

// Posts orders_updated when this device is the primary register; the outcome is not looked at.
// The publisher and the clock must outlive the task.
QCoro::Task<> announceSale(SaleEventPublisher* publisher, const platform::Clock& clock, qint64 orderId,
    QString paymentType, double total);

} // namespace tarvo::sales
