#include "accounts/supplier_actions.h"

#include "accounts/purchase_invoice_service.h"
#include "accounts/supplier_service.h"

#include <QCoroFuture>

namespace tarvo::accounts {

SupplierActions::SupplierActions(SupplierService& suppliers, PurchaseInvoiceService* purchases, SupplierRightCheck checkRight)
    : m_suppliers(&suppliers)
    , m_purchases(purchases)
    , m_checkRight(std::move(checkRight))
{
}

QCoro::Task<bool> SupplierActions::allowed(QString key)
{
    if (!m_checkRight)
        co_return false;
    const SupplierRightCheck check = m_checkRight;
    auto checking = check(kSuppliersModule, key);
    co_return co_await checking;
}

QCoro::Task<std::optional<qint64>> SupplierActions::addSupplier(
    QString companyName, QString contactName, QString phone, QString address)
{
    SupplierService* suppliers = m_suppliers;
    auto checking = allowed(kAddSupplierRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto adding = suppliers->addSupplier(companyName, contactName, phone, address);
    co_return co_await adding;
}

QCoro::Task<std::optional<int>> SupplierActions::updateSupplier(qint64 supplierId, QVariantMap values)
{
    SupplierService* suppliers = m_suppliers;
    auto checking = allowed(kEditSupplierRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto updating = suppliers->updateSupplier(supplierId, values);
    co_return co_await updating;
}

QCoro::Task<std::optional<int>> SupplierActions::deleteSupplier(qint64 supplierId)
{
    SupplierService* suppliers = m_suppliers;
    auto checking = allowed(kEditSupplierRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto deleting = suppliers->deleteSupplier(supplierId);
    co_return co_await deleting;
}

QCoro::Task<std::optional<bool>> SupplierActions::paySupplier(qint64 supplierId, double amount, QString note)
{
    SupplierService* suppliers = m_suppliers;
    auto checking = allowed(kPaySupplierRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto paying = suppliers->paySupplier(supplierId, amount, note);
    co_return co_await paying;
}

QCoro::Task<std::optional<qint64>> SupplierActions::createPurchaseInvoice(qint64 supplierId, QDate invoiceDate,
    QString invoiceNumber, QString waybillNumber, QString paymentType, QList<QVariantMap> lines)
{
    PurchaseInvoiceService* purchases = m_purchases;
    auto checking = allowed(kPurchaseInvoiceRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto creating = purchases->createPurchaseInvoice(supplierId, invoiceDate, invoiceNumber, waybillNumber, paymentType, lines);
    co_return co_await creating;
}

QCoro::Task<std::optional<std::optional<QString>>> SupplierActions::deletePurchaseInvoice(qint64 invoiceId)
{
    PurchaseInvoiceService* purchases = m_purchases;
    auto checking = allowed(kPurchaseInvoiceRight);
    if (!co_await checking)
        co_return std::nullopt;
    auto deleting = purchases->deletePurchaseInvoice(invoiceId);
    co_return co_await deleting;
}

} // namespace tarvo::accounts
