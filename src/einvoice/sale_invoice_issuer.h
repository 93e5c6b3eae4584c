#pragma once

#include "einvoice/einvoice_service.h"
#include "sales/sale_completion.h"

#include <QCoroTask>

#include <functional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::einvoice {

// Stores the invoice number (or the failed send's empty ETTN) and the status on the order; true when a
// row changed. A failure is logged and gives false.
QCoro::Task<bool> saveOrderInvoiceInfo(data::DatabaseService& database, QString status, QString invoiceUuid, qint64 orderId);

inline const QString kOrderInvoiceNotSavedText = QStringLiteral("Fatura bilgisi siparişe kaydedilemedi.");

// Issues the e-invoice of a completed sale for the sale-completed dialog and writes the outcome to the
// order, also when the dialog has closed meanwhile. It outlives every dialog: everything it needs is
// held by value or by the context. A failing settings store's error reaches the dialog.
class SaleInvoiceIssuer final : public sales::EInvoiceIssuer {
public:
    // verifySession: the signed-in staff session is still the one that was signed, asked before each issue.
    SaleInvoiceIssuer(EInvoiceService& service, data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::function<QCoro::Task<bool>()> verifySession);

    QCoro::Task<sales::EInvoiceOutcome> issueEInvoiceForSale(devices::ReceiptData receipt,
        std::optional<sales::InvoiceBuyer> buyer) override;
    QString sendingNotice() const override { return kSimulationNotice; }

private:
    EInvoiceService& m_service;
    data::DatabaseService& m_database;
    data::DataChangeNotifier& m_notifier;
    std::function<QCoro::Task<bool>()> m_verifySession;
};

} // namespace tarvo::einvoice
