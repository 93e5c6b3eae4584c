#pragma once

#include <QDate>
#include <QFuture>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
class DataChangeNotifier;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::accounts {

// Purchase invoices ("Alış Faturası"): goods received from a supplier. Saving one brings the goods
// into stock and sets the buy prices; one bought on account ("CARI") also raises the supplier's debt
// and its mirror account. Every operation catches its failure, logs one Turkish line and gives its
// neutral value. After every committed write the notifier is told, on the database worker thread.
class PurchaseInvoiceService {
public:
    PurchaseInvoiceService(data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::shared_ptr<const platform::Clock> clock);

    // Invoices of listed suppliers with supplier_name and total_quantity (the quantities of all its
    // lines added up, each in its product's unit), newest first.
    QFuture<QList<QVariantMap>> listPurchaseInvoices();
    // id, product_id, product_name, unit_type, quantity (in that unit), unit_price, line_total of lines
    // whose product exists, by product name.
    QFuture<QList<QVariantMap>> listPurchaseInvoiceItems(qint64 invoiceId);

    // Lines are maps of product_id, quantity, buy_price, discount_rate and tax_rate; the payment type
    // is "CARI", "KASA" or "BANKA"; null texts mean none. The new invoice id, or -1 with nothing
    // written (the refusals of bad input do not touch the database and log nothing).
    QFuture<qint64> createPurchaseInvoice(qint64 supplierId, QDate invoiceDate, QString invoiceNumber,
        QString waybillNumber, QString paymentType, QList<QVariantMap> lines);

    // None when the invoice was deleted, else the text to show.
    QFuture<std::optional<QString>> deletePurchaseInvoice(qint64 invoiceId);

private:
    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
    std::shared_ptr<const platform::Clock> m_clock;
};

} // namespace tarvo::accounts
