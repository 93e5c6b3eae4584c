/*
 * Assembles the lines, total, payment type and date of one receipt for display. loadReceiptDetail
 * chooses the sale or the purchase path by the reference, awaits the lines first and the header
 * row second, then passes both through the same two helpers. The sum of the lines travels from the
 * first helper to the second, where it counts only when no header row was found.
 */
#include "accounts/receipt_detail.h"

#include "accounts/cari_records.h"
#include "accounts/purchase_invoice_service.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "sales/sale_record_service.h"

#include <QCoroFuture>

#include <cmath>

namespace tarvo::accounts {

namespace {

std::optional<QString> optionalText(const QVariant& value)
{
    // SQL NULL and a missing key both become none, while an empty text stays a present, empty
    // value.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

// Sale lines carry no line total (quantity × unit price is it); purchase lines store theirs.
// Returns the sum of the line totals, the total when the header row is missing.
double appendReceiptDetailLines(ReceiptDetail& detail, const QList<QVariantMap>& rows, bool storedLineTotals)
{
    double sum = 0;
    for (const QVariantMap& row : rows) {
        ReceiptLine line;
        line.productName = optionalText(row.value(QStringLiteral("product_name")));
        line.quantity = core::parseDoubleLoose(row.value(QStringLiteral("quantity")));
        line.unitPrice = core::parseDoubleLoose(row.value(QStringLiteral("unit_price")));
        line.lineTotal = storedLineTotals ? core::parseDoubleLoose(row.value(QStringLiteral("line_total")))
                                          : line.quantity * line.unitPrice;
        sum += line.lineTotal;
        detail.lines.append(line);
    }
    return sum;
}

void applyReceiptDetailHeader(ReceiptDetail& detail, const std::optional<QVariantMap>& header, double lineSum)
{
    // Payment type stays none and the date empty here; the lines are still shown with their sum.
    if (!header) {
        detail.total = lineSum;
        return;
    }
    // The stored total wins even when it differs from the sum of the lines.
    detail.total = core::parseDoubleLoose(header->value(QStringLiteral("total_amount")));
    detail.paymentType = optionalText(header->value(QStringLiteral("payment_type")));
    detail.date = formatReceiptDate(optionalText(header->value(QStringLiteral("created_at"))));
}

} // namespace

QCoro::Task<ReceiptDetail> loadReceiptDetail(reports::ReceiptCodeRef ref, ReceiptDetailSources sources)
{
    ReceiptDetail detail;
    if (!ref.isPurchase) {
        auto lineReading = sources.sales->listOrderItemsForRefund(ref.number);
        const QList<QVariantMap> rows = co_await lineReading;
        // The job captures its own copy of the number, not a reference into this coroutine.
        const qint64 orderId = ref.number;
        auto orderReading = sources.database->readOr(QStringLiteral("Satış fişi getirilirken hata oluştu: "),
            std::optional<QVariantMap>(), [orderId](data::Sql& sql) {
                return sql.queryOne(QStringLiteral("SELECT * FROM orders WHERE id = ? LIMIT 1"), { orderId });
            });
        const std::optional<QVariantMap> order = co_await orderReading;
        // The inner call runs first as an argument, so the lines are filled and summed before the
        // header is applied.
        applyReceiptDetailHeader(detail, order, appendReceiptDetailLines(detail, rows, false));
        co_return detail;
    }

    auto lineReading = sources.purchaseInvoices->listPurchaseInvoiceItems(ref.number);
    const QList<QVariantMap> rows = co_await lineReading;
    auto invoiceReading = sources.purchaseInvoices->listPurchaseInvoices();
    const QList<QVariantMap> invoices = co_await invoiceReading;
    std::optional<QVariantMap> invoice;
    // The invoice is found by scanning the whole list; without a match the header stays none and
    // the line sum becomes the total.
    for (const QVariantMap& row : invoices) {
        if (core::parseIntLoose(row.value(QStringLiteral("id"))) == ref.number) {
            invoice = row;
            break;
        }
    }
    applyReceiptDetailHeader(detail, invoice, appendReceiptDetailLines(detail, rows, true));
    co_return detail;
}

QString receiptQuantityText(double quantity)
{
    // The 1e15 bound keeps the cast within qint64, and NaN or infinity falls through to the last
    // line. So 2.0 gives "2" and 2.5 gives "2.50", but 2.004 gives "2.00", since the third decimal
    // is rounded away.
    if (std::isfinite(quantity) && quantity == std::floor(quantity) && std::fabs(quantity) < 1e15)
        return QString::number(qint64(quantity));
    return QString::number(quantity, 'f', 2);
}

} // namespace tarvo::accounts
