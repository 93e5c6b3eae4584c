#pragma once

#include "data/sql.h"
#include "sales/sale_request.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace tarvo::sales {

// SQL of recorded sales and refunds, for use inside a job; everything throws.

// Indexes the history and refund reads rely on, and the tenders in progress; safe at every opening.
void prepareSalesSchema(data::Sql& sql);

// Adds to a shift's totals and keeps its expected cash in step. A given shift must still be open
// (a closed one is left alone, never replaced); without an id the newest open shift takes them.
// Nothing happens when all amounts are 0 or no shift qualifies.
void addShiftTotals(data::Sql& sql, std::optional<qint64> shiftId, double cash = 0, double card = 0, double returns = 0);

// One accounting_transactions row of a sale or refund, built by the register's own row builder.
qint64 insertSaleAccountingRow(data::Sql& sql, const QString& title, const QString& type, const QString& category,
    double amount, const QString& paymentMethod, const QDateTime& now, std::optional<qint64> branchId);

// The whole sale in one transaction; gives the order id, or 0 when its feed event is already stored.
// Throws on any failure, leaving nothing.
// A sale for table orders that are no longer all open (paid or closed meanwhile): nothing is stored.
class TableOrdersChangedError : public std::runtime_error {
public:
    TableOrdersChangedError();
};

qint64 commitSaleRows(data::Sql& sql, const SaleRequest& request, const QDateTime& now, qint64 activeBranchId);

struct RefundRecord {
    double amount = 0; // paid back
    qint64 quantity = 0;
    QString productName;
    bool orderFullyRefunded = false;
};

// What a refund of `quantity` units priced `unitPrice` pays back of an order whose remaining total is
// `total` and whose priced lines (unit_price above 0) are still worth `pricedValue` at their stored
// prices. Line prices are stored before the line's and the basket's discounts and the service charge,
// so a refund pays its share of what is left, and the last priced units take the rest.
double refundShare(double total, double pricedValue, qint64 quantity, double unitPrice);

// Refunds units of one order_items row in one transaction. Nothing (and nothing written) when the
// order or row is missing, the order is fully refunded, the quantity is out of range or the row is
// worth nothing; errors throw. refunderUserId picks the refunder's open shift for cash refunds.
std::optional<RefundRecord> refundOrderItemRows(data::Sql& sql, qint64 orderId, qint64 itemId, qint64 quantity,
    const QDateTime& now, std::optional<qint64> refunderUserId);

// Where a history page starts: after this (created_at, id), newest first.
struct HistoryCursor {
    QString createdAt;
    qint64 id = 0;
};

// One sale of the history list.
struct OrderHistoryRow {
    qint64 id = 0;
    double totalAmount = 0;
    QString paymentType;
    QString createdAt;
    bool isRefunded = false;
    std::optional<qint64> customerId;
    QString customerName; // "Perakende" without a customer or when the account is gone

    // The string-keyed form: sale_id and id (both the order id), total_amount, payment_type,
    // created_at, is_refunded, customer_id, customer_name.
    QVariantMap toMap() const;
};

QList<OrderHistoryRow> orderHistoryRows(data::Sql& sql, const std::optional<HistoryCursor>& after, int limit);
QList<QVariantMap> orderLineRows(data::Sql& sql, qint64 orderId);

} // namespace tarvo::sales
