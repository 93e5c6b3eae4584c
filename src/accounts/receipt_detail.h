#pragma once

#include "reports/receipt_code.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::sales {
class SaleRecordService;
}

namespace tarvo::accounts {

class PurchaseInvoiceService;

// One product line of a receipt as the receipt detail shows it.
struct ReceiptLine {
    std::optional<QString> productName;
    double quantity = 0;
    double unitPrice = 0;
    double lineTotal = 0;
};

// What the receipt detail shows of a sale or a purchase invoice.
struct ReceiptDetail {
    QList<ReceiptLine> lines;
    std::optional<double> total;
    std::optional<QString> paymentType;
    QString date; // dd.MM.yyyy HH:mm, empty when the receipt row is gone or has no time
};

// Where a receipt is read from. The services read through the same database as `database`.
struct ReceiptDetailSources {
    data::DatabaseService* database = nullptr; // the orders row of a sale
    sales::SaleRecordService* sales = nullptr; // a sale's lines
    PurchaseInvoiceService* purchaseInvoices = nullptr; // an invoice and its lines
};

// The lines, total, payment type and time of the receipt. A sale shows each line's quantity times
// its unit price and the order's stored total (the sum of the lines when the order row is gone); a
// purchase invoice its stored line totals and total (their sum when the invoice is no longer
// listed, its supplier deleted). Lines of deleted products are left out. Read failures arrive as
// empty parts; anything else reaches the caller.
QCoro::Task<ReceiptDetail> loadReceiptDetail(reports::ReceiptCodeRef ref, ReceiptDetailSources sources);

// A quantity as the detail writes it: "2" for a whole number, "2.50" otherwise.
QString receiptQuantityText(double quantity);

} // namespace tarvo::accounts
