/*
 * Puts a right check in front of each supplier and purchase invoice write. Every public method
 * pairs the task from allowed() with a lambda that performs the write, and leaves it to
 * writeOnceAllowed to join the two. The lambdas hold the service pointer and copies of the
 * arguments instead of this object, because the write comes after an asynchronous answer.
 */
#include "accounts/supplier_actions.h"

#include "accounts/checked_write.h"
#include "accounts/purchase_invoice_service.h"
#include "accounts/supplier_service.h"

#include <QCoroFuture>

namespace tarvo::accounts {

// Only the two invoice methods use the purchases pointer, so the other actions work when it is
// null.
SupplierActions::SupplierActions(SupplierService& suppliers, PurchaseInvoiceService* purchases, SupplierRightCheck checkRight)
    : m_suppliers(&suppliers)
    , m_purchases(purchases)
    , m_checkRight(std::move(checkRight))
{
}

QCoro::Task<bool> SupplierActions::allowed(QString key)
{
    // Without a check function every right counts as refused.
    if (!m_checkRight)
        co_return false;
    // The local copy lives in the coroutine frame, so the callable and its captures stay alive
    // until the awaited check finishes, whatever happens to the member.
    const SupplierRightCheck check = m_checkRight;
    auto checking = check(kSuppliersModule, key);
    co_return co_await checking;
}

QCoro::Task<std::optional<qint64>> SupplierActions::addSupplier(
    QString companyName, QString contactName, QString phone, QString address)
{
    SupplierService* suppliers = m_suppliers;
    return writeOnceAllowed(allowed(kAddSupplierRight), [suppliers, companyName, contactName, phone, address] {
        return suppliers->addSupplier(companyName, contactName, phone, address);
    });
}

QCoro::Task<std::optional<int>> SupplierActions::updateSupplier(qint64 supplierId, QVariantMap values)
{
    SupplierService* suppliers = m_suppliers;
    // An allowed write can still report -1 for a failure or 0 for no row; only the outer none
    // means refusal.
    return writeOnceAllowed(allowed(kEditSupplierRight), [suppliers, supplierId, values] {
        return suppliers->updateSupplier(supplierId, values);
    });
}

QCoro::Task<std::optional<int>> SupplierActions::deleteSupplier(qint64 supplierId)
{
    SupplierService* suppliers = m_suppliers;
    return writeOnceAllowed(allowed(kEditSupplierRight), [suppliers, supplierId] {
        return suppliers->deleteSupplier(supplierId);
    });
}

QCoro::Task<std::optional<bool>> SupplierActions::paySupplier(qint64 supplierId, double amount, QString note)
{
    SupplierService* suppliers = m_suppliers;
    // Three outcomes: none when refused, false when the payment was not booked, true when it was.
    return writeOnceAllowed(allowed(kPaySupplierRight), [suppliers, supplierId, amount, note] {
        return suppliers->paySupplier(supplierId, amount, note);
    });
}

QCoro::Task<std::optional<qint64>> SupplierActions::createPurchaseInvoice(qint64 supplierId, QDate invoiceDate,
    QString invoiceNumber, QString waybillNumber, QString paymentType, QList<QVariantMap> lines)
{
    PurchaseInvoiceService* purchases = m_purchases;
    return writeOnceAllowed(allowed(kPurchaseInvoiceRight), [purchases, supplierId, invoiceDate, invoiceNumber, waybillNumber, paymentType, lines] {
        return purchases->createPurchaseInvoice(supplierId, invoiceDate, invoiceNumber, waybillNumber, paymentType, lines);
    });
}

QCoro::Task<std::optional<std::optional<QString>>> SupplierActions::deletePurchaseInvoice(qint64 invoiceId)
{
    PurchaseInvoiceService* purchases = m_purchases;
    // Test the outer optional first: outer none means refused, while an inner none means the
    // invoice was deleted.
    return writeOnceAllowed(allowed(kPurchaseInvoiceRight), [purchases, invoiceId] {
        return purchases->deletePurchaseInvoice(invoiceId);
    });
}

} // namespace tarvo::accounts
