/*
 * Runs the purchase invoice operations on the database service and hands their results back as
 * futures. The two listings are plain queries; creating and deleting pass to the row functions of
 * the invoice store, which do their work in one transaction, and the notifier is called once those
 * have returned success. Jobs capture their arguments, the clock and the notifier by value, not
 * the service itself.
 */
#include "accounts/purchase_invoice_service.h"

#include "accounts/purchase_invoice_store.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"

namespace tarvo::accounts {

// The database and the notifier are borrowed, and queued jobs hold the bare notifier pointer, so
// it must outlive them; the clock is shared.
PurchaseInvoiceService::PurchaseInvoiceService(
    data::DatabaseService& database, data::DataChangeNotifier& notifier, std::shared_ptr<const platform::Clock> clock)
    : m_database(database)
    , m_notifier(&notifier)
    , m_clock(std::move(clock))
{
}

QFuture<QList<QVariantMap>> PurchaseInvoiceService::listPurchaseInvoices()
{
    // An invoice without lines stays in the list with a total quantity of 0, thanks to the LEFT
    // JOIN and COALESCE. The id settles the order of invoices created at the same moment.
    return m_database.readOr<QList<QVariantMap>>(QStringLiteral("Alış faturaları getirilirken hata oluştu: "), {},
        [](data::Sql& sql) {
            // The line units are summed in one pass over the lines, not once per invoice.
            return sql.query(QStringLiteral("SELECT pi.*, s.company_name AS supplier_name, "
                                            "COALESCE(q.total_quantity, 0) AS total_quantity FROM purchase_invoices pi "
                                            "INNER JOIN suppliers s ON pi.supplier_id = s.id "
                                            "LEFT JOIN (SELECT invoice_id, SUM(quantity) AS total_quantity "
                                            "FROM purchase_invoice_items GROUP BY invoice_id) q ON q.invoice_id = pi.id "
                                            "ORDER BY pi.created_at DESC, pi.id DESC"));
        });
}

QFuture<QList<QVariantMap>> PurchaseInvoiceService::listPurchaseInvoiceItems(qint64 invoiceId)
{
    return m_database.readOr<QList<QVariantMap>>(QStringLiteral("Alış faturası detayları getirilirken hata oluştu: "),
        {}, [invoiceId](data::Sql& sql) {
            // The inner join leaves out lines whose product row is gone, so the line totals shown
            // can add up to less than the invoice's stored total.
            return sql.query(QStringLiteral("SELECT i.id, i.product_id, p.name AS product_name, p.unit_type, i.quantity, "
                                            "i.buy_price AS unit_price, i.total_price AS line_total "
                                            "FROM purchase_invoice_items i INNER JOIN products p ON i.product_id = p.id "
                                            "WHERE i.invoice_id = ? ORDER BY p.name ASC, i.id ASC"),
                { invoiceId });
        });
}

QFuture<qint64> PurchaseInvoiceService::createPurchaseInvoice(qint64 supplierId, QDate invoiceDate,
    QString invoiceNumber, QString waybillNumber, QString paymentType, QList<QVariantMap> lines)
{
    // The draft is built only to test the lines and is then dropped; insertPurchaseInvoiceRows
    // builds its own from the same maps.
    if (!isPurchasePaymentType(paymentType) || !invoiceDate.isValid() || !draftPurchaseInvoice(lines))
        return QtFuture::makeReadyFuture<qint64>(-1);
    return m_database.runOr<qint64>(QStringLiteral("Alış faturası oluşturulurken hata oluştu: "), -1,
        [supplierId, invoiceDate, invoiceNumber, waybillNumber, paymentType, lines, clock = m_clock,
            notifier = m_notifier](data::Sql& sql) {
            // The clock is read when the job runs, so created_at is the time of writing and not of
            // the request.
            const qint64 id = insertPurchaseInvoiceRows(
                sql, clock->now(), supplierId, invoiceDate, invoiceNumber, waybillNumber, paymentType, lines);
            if (id > 0)
                notifier->notifyDataChanged();
            return id;
        });
}

QFuture<std::optional<QString>> PurchaseInvoiceService::deletePurchaseInvoice(qint64 invoiceId)
{
    return m_database.runOr<std::optional<QString>>(QStringLiteral("Alış faturası silinirken hata oluştu: "),
        kInvoiceDeleteFailed, [invoiceId, clock = m_clock, notifier = m_notifier](data::Sql& sql) {
            // An empty result means the invoice is gone; a text is a refusal, and then nobody is
            // notified.
            const std::optional<QString> refusal = deletePurchaseInvoiceRows(sql, clock->now(), invoiceId);
            if (!refusal)
                notifier->notifyDataChanged();
            return refusal;
        });
}

} // namespace tarvo::accounts
