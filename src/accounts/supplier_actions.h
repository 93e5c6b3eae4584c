#pragma once

#include "auth/right_keys.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::accounts {

class PurchaseInvoiceService;
class SupplierService;

using auth::kSuppliersModule;
using auth::kAddSupplierRight;
using auth::kEditSupplierRight;
using auth::kPaySupplierRight;
using auth::kPurchaseInvoiceRight;

// Whether the signed-in session still holds the right (module, key); asked afresh by every write.
using SupplierRightCheck = std::function<QCoro::Task<bool>(QString module, QString key)>;

// The supplier writes of the desktop and phone screens, each behind the signed-in session's right:
// adding needs tedarikci_ekleyebilir; editing and deleting tedarikci_duzenleyebilir; payments
// odeme_yapabilir; making and deleting purchase invoices alis_faturasi_olusturabilir. A refusal gives
// none and writes nothing; otherwise the service's result. The services must outlive the tasks.
class SupplierActions {
public:
    SupplierActions(SupplierService& suppliers, PurchaseInvoiceService* purchases, SupplierRightCheck checkRight);

    QCoro::Task<std::optional<qint64>> addSupplier(QString companyName, QString contactName, QString phone, QString address);
    QCoro::Task<std::optional<int>> updateSupplier(qint64 supplierId, QVariantMap values);
    QCoro::Task<std::optional<int>> deleteSupplier(qint64 supplierId);
    QCoro::Task<std::optional<bool>> paySupplier(qint64 supplierId, double amount, QString note);
    // Needs the purchase service.
    QCoro::Task<std::optional<qint64>> createPurchaseInvoice(qint64 supplierId, QDate invoiceDate, QString invoiceNumber,
        QString waybillNumber, QString paymentType, QList<QVariantMap> lines);
    // Needs the purchase service. Once allowed: none when the invoice was deleted, else the text to show.
    QCoro::Task<std::optional<std::optional<QString>>> deletePurchaseInvoice(qint64 invoiceId);

private:
    QCoro::Task<bool> allowed(QString key);

    SupplierService* m_suppliers;
    PurchaseInvoiceService* m_purchases;
    SupplierRightCheck m_checkRight;
};

} // namespace tarvo::accounts
