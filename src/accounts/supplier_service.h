#pragma once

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

// Suppliers, their own small ledger (suppliers.balance = what the business owes, supplier_transactions)
// and their mirror current accounts, kept at minus the supplier balance. Every operation catches its
// failure, logs one Turkish line and gives its neutral value; a null text argument means "none".
// After every committed write the notifier is told, on the database worker thread.
class SupplierService {
public:
    SupplierService(data::DatabaseService& database, data::DataChangeNotifier& notifier,
        std::shared_ptr<const platform::Clock> clock);

    QFuture<QList<QVariantMap>> listSuppliers(); // by company name
    QFuture<std::optional<QVariantMap>> getSupplier(qint64 supplierId);
    // The supplier and its mirror account in one transaction (texts trimmed); the new id, or -1. When
    // another kind of account already holds the mirror id the supplier is added without a mirror.
    QFuture<qint64> addSupplier(QString companyName, QString contactName = {}, QString phone = {}, QString address = {});
    // Only company_name, contact_name, phone and address are written; other keys are dropped. Rows
    // changed (0 when nothing is left to write), or -1. The mirror keeps its name and phone.
    QFuture<int> updateSupplier(qint64 supplierId, QVariantMap values);
    // Deletes the supplier row alone; its movements, invoices and mirror stay. Rows deleted, or -1.
    QFuture<int> deleteSupplier(qint64 supplierId);
    QFuture<QList<QVariantMap>> listSupplierTransactions(qint64 supplierId); // newest first
    // The newest movements of all listed suppliers with supplier_name; a limit below 1 means 200.
    QFuture<QList<QVariantMap>> listAllSupplierTransactions(int limit = 200);

    // Lowers the supplier balance, writes its "ODEME" movement (note, or "Ödeme") and books the payment
    // on the mirror, in one transaction. False, with nothing written, for an amount that is not finite
    // or not above 0.009, one above the balance by more than 0.009, a missing supplier, or a failure.
    QFuture<bool> paySupplier(qint64 supplierId, double amount, QString note = {});

    // Raises the supplier's debt by a purchase without an invoice: the balance, an "ALIM" movement (note,
    // or "Alış / Borç") and the same debt on the mirror, in one transaction. False, with nothing
    // written, for an amount that is not finite or not above 0.009, a missing supplier, or a failure.
    QFuture<bool> addSupplierPurchaseDebt(qint64 supplierId, double amount, QString note = {});

private:
    data::DatabaseService& m_database;
    data::DataChangeNotifier* m_notifier;
    std::shared_ptr<const platform::Clock> m_clock;
};

} // namespace tarvo::accounts
