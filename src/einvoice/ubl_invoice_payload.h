#pragma once

#include "core/ordered_json.h"
#include "devices/receipt_data.h"
#include "sales/sale_completion.h"

#include <QDateTime>
#include <QString>

namespace tarvo::einvoice {

// The final consumer, who gets every document issued without a buyer.
sales::InvoiceBuyer defaultInvoiceBuyer();

// Extended ISO-8601 local time without zone: milliseconds always, the microseconds within the
// millisecond only when they are not zero ("2026-12-14T10:06:25.250", "...25.250731").
QString ublIsoDateTimeText(const QDateTime& time, int microsWithinMillisecond = 0);

// One invoice in the UBL-TR 2.1 structure (customisation TR1.2) as an ordered map: Integrator, then
// Invoice with its twelve entries. Numbers stay numbers; PayableAmount is the document's total as it
// is, never the sum of the lines.
core::OrderedJson buildUblInvoicePayload(const sales::InvoiceBuyer& buyer, const QString& integratorName,
    const QString& invoiceNumber, const devices::ReceiptData& receipt);

} // namespace tarvo::einvoice
