/*
 * Turns receipt values into printable text and merges the parts of a split payment into one row
 * per method.
 */
#include "devices/receipt_data.h"

#include <cmath>

namespace tarvo::devices {

QString formatReceiptAmount(double amount)
{
    // NaN and infinity print as "0.00 TL".
    if (!std::isfinite(amount))
        amount = 0;
    // Round half away from zero at the cent, and never print "-0.00".
    double cents = std::round(amount * 100.0);
    // -0.004 rounds to -0 cents, which compares equal to 0 and is replaced by a plain 0.
    if (cents == 0)
        cents = 0;
    return QString::number(cents / 100.0, 'f', 2) + QStringLiteral(" TL");
}

QString formatReceiptDateTime(const QDateTime& dateTime)
{
    return dateTime.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QList<ReceiptPaymentRow> receiptPaymentRows(const ReceiptData& receipt)
{
    if (receipt.payments.isEmpty())
        return { { QStringLiteral("Ödeme"), std::nullopt, receipt.paymentType } };
    struct Group {
        QString method;
        int count = 0;
        double sum = 0;
    };
    // A list keeps the methods in order of first appearance: Nakit 50, Kart 30, Nakit 20 gives
    // "Nakit Alınan (2 İşlem)" with 70, then "Kart" with 30.
    QList<Group> groups;
    for (const PaymentPart& part : receipt.payments) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.method == part.method; });
        if (it == groups.end()) {
            groups.append({ part.method, 0, 0 });
            it = groups.end() - 1;
        }
        it->count += 1;
        it->sum += part.amount;
    }
    QList<ReceiptPaymentRow> rows;
    for (const Group& group : groups) {
        QString label = group.method == QStringLiteral("Nakit") ? QStringLiteral("Nakit Alınan") : group.method;
        if (group.count >= 2)
            label += QStringLiteral(" (%1 İşlem)").arg(group.count);
        rows.append({ label, group.sum, QString() });
    }
    return rows;
}

} // namespace tarvo::devices
