/*
 * Covers what follows a finished sale: the result message, the e-invoice offer and the notice to
 * other devices. saleResultMessage picks its wording by payment type and draws on
 * paymentBreakdownText and printerNote. The e-invoice functions work on an InvoiceBuyer made from
 * a customer row. announceSale sends the payload of ordersUpdatedPayload and keeps its own
 * failures away from the caller.
 */
#include "sales/sale_completion.h"

#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/record_reader.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "sales/sale_request.h"

namespace tarvo::sales {

namespace {

QString receiptRef(qint64 orderId)
{
    return QStringLiteral(" (Fiş #") + QString::number(orderId) + QStringLiteral(").");
}

// Only a null or missing value becomes none; an empty text stays a value, which is why
// InvoiceBuyer::hasTaxId also checks for blank text.
std::optional<QString> optionalText(const QVariantMap& map, const char* key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

QString paymentBreakdownText(const QList<devices::PaymentPart>& parts)
{
    struct Entry {
        QString method;
        int count = 0;
        double sum = 0;
    };
    // A list with a linear search keeps the methods in order of first appearance, which a hash
    // would lose. Nakit 20, Kredi Kartı 50, Nakit 30 become Nakit with count 2 and sum 50, then
    // Kredi Kartı with count 1 and sum 50.
    QList<Entry> entries;
    for (const devices::PaymentPart& part : parts) {
        auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.method == part.method; });
        if (found == entries.end()) {
            entries.append({ part.method, 1, part.amount });
        } else {
            ++found->count;
            found->sum += part.amount;
        }
    }
    QStringList texts;
    for (const Entry& entry : entries) {
        QString text = entry.method;
        if (entry.count >= 2)
            text += QStringLiteral(" (%1 İşlem)").arg(entry.count);
        texts.append(text + QStringLiteral(": ") + core::formatLiraPlain(entry.sum));
    }
    return texts.join(QStringLiteral(", "));
}

QString printerNote(bool terminalUsed, bool printingEnabled)
{
    if (terminalUsed || printingEnabled)
        return {};
    return QStringLiteral("\n(Termal yazıcı kapalı — fiş yazdırılmadı.)");
}

// The down-payment case must be tested before the plain on-account case, which would otherwise
// take it. A total of 100 with 30 paid down reports 30 collected and 70 on account; a down payment
// of 0 or none reports the whole total on account.
QString saleResultMessage(const SaleResult& sale, bool terminalUsed, bool printingEnabled)
{
    const QString total = core::formatLiraPlain(sale.total);
    QString text;
    if (sale.paymentType == kPaymentOnAccount && sale.downPayment && *sale.downPayment > 0) {
        text = QStringLiteral("Peşin ") + core::formatLiraPlain(*sale.downPayment) + QStringLiteral(" tahsil edildi, kalan ")
            + core::formatLiraPlain(sale.total - *sale.downPayment) + QStringLiteral(" veresiye kaydedildi")
            + receiptRef(sale.orderId);
    } else if (sale.paymentType == kPaymentOnAccount) {
        text = QStringLiteral("Toplam ") + total + QStringLiteral(" veresiye olarak kaydedildi") + receiptRef(sale.orderId);
    } else if (sale.paymentType == kPaymentCard) {
        text = QStringLiteral("Kartlı ödeme onaylandı. Toplam ") + total + receiptRef(sale.orderId);
    } else if (sale.paymentType == kPaymentSplit) {
        text = QStringLiteral("Parçalı ödeme tamamlandı (") + paymentBreakdownText(sale.parts) + QStringLiteral("). Toplam ")
            + total + receiptRef(sale.orderId);
    } else {
        // Payment types not named above also end here, so the change line checks for cash again.
        text = QStringLiteral("Toplam ") + total + QStringLiteral(" tahsil edildi") + receiptRef(sale.orderId);
        if (sale.paymentType == kPaymentCash && sale.change > 0)
            text += QStringLiteral("\nPara üstü: ") + core::formatLiraPlain(sale.change);
    }
    return text + printerNote(terminalUsed, printingEnabled);
}

InvoiceBuyer invoiceBuyerFromCustomer(const QVariantMap& customer)
{
    InvoiceBuyer buyer;
    buyer.name = customer.value(QStringLiteral("name")).toString();
    buyer.phone = optionalText(customer, "phone");
    buyer.taxId = optionalText(customer, "tckn_vkn");
    buyer.taxOffice = optionalText(customer, "tax_office");
    buyer.corporate = core::readInt(customer, QStringLiteral("is_corporate")) == 1;
    return buyer;
}

bool shouldOfferEInvoice(const std::optional<InvoiceBuyer>& buyer, double total)
{
    return (buyer && buyer->hasTaxId()) || total >= kEInvoiceOfferThreshold;
}

// Meant for a sale that shouldOfferEInvoice accepted: without a tax id the text says the limit is
// passed, and the total is not at hand here to check that.
QString eInvoiceHintText(const std::optional<InvoiceBuyer>& buyer)
{
    if (buyer && buyer->hasTaxId())
        return buyer->name + QStringLiteral(" için e-Fatura/e-Arşiv kesebilirsiniz.");
    return QStringLiteral("Tutar e-Arşiv sınırını (") + QString::number(kEInvoiceOfferThreshold, 'f', 0)
        + QStringLiteral(" TL) geçiyor; isterseniz fatura kesebilirsiniz.");
}

core::OrderedJson ordersUpdatedPayload(qint64 orderId, double total, const QString& paymentType, const QDateTime& now)
{
    return core::OrderedJson::object({
        { QStringLiteral("local_order_id"), orderId },
        { QStringLiteral("total_amount"), total },
        { QStringLiteral("payment_type"), paymentType },
        { QStringLiteral("source"), QStringLiteral("primary_pos") },
        { QStringLiteral("updated_at"), core::isoLocalText(now) },
    });
}

// The payment type is taken by value because it is used after the first suspension, when a
// caller's string could be gone.
QCoro::Task<> announceSale(SaleEventPublisher* publisher, const platform::Clock& clock, qint64 orderId,
    QString paymentType, double total)
{
    if (!publisher)
        co_return;
    // The block spans both awaits, so a failed role lookup and a failed posting are each logged
    // and the task still ends normally. The sale itself is not affected by either.
    try {
        auto reading = publisher->deviceRole();
        const std::optional<QString> role = co_await reading;
        if (!role || *role != QStringLiteral("primary"))
            co_return;
        // The clock is read after the role has arrived, so updated_at is the time of posting.
        auto posting = publisher->publishBusinessEvent(
            kOrdersUpdatedEvent, ordersUpdatedPayload(orderId, total, paymentType, clock.now()));
        co_await posting;
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Satış bildirimi gönderilemedi: "));
    }
}

} // namespace tarvo::sales
