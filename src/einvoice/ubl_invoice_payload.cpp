/*
 * Builds the JSON document of one invoice from a buyer and a receipt. The issue date and time come
 * from a single timestamp text cut in two. Each line's price is rounded before it is multiplied.
 * The functions share no state, so the result depends only on the arguments.
 */
#include "einvoice/ubl_invoice_payload.h"

#include "core/money_text.h"

#include <QLocale>

namespace tarvo::einvoice {

// Sets only the name. A buyer whose tax id stays unset gets the final consumer's number in
// buildUblInvoicePayload.
sales::InvoiceBuyer defaultInvoiceBuyer()
{
    sales::InvoiceBuyer buyer;
    buyer.name = QStringLiteral("Nihai Tüketici");
    return buyer;
}

// The C locale keeps the digits and separators the same whatever language the till runs in.
QString ublIsoDateTimeText(const QDateTime& time, int microsWithinMillisecond)
{
    QString text = QLocale::c().toString(time, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    // Padded to three digits so that the fraction stays a true decimal: 7 microseconds after .250
    // give .250007, not .2507.
    if (microsWithinMillisecond > 0)
        text += QStringLiteral("%1").arg(microsWithinMillisecond % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

core::OrderedJson buildUblInvoicePayload(const sales::InvoiceBuyer& buyer, const QString& integratorName,
    const QString& invoiceNumber, const devices::ReceiptData& receipt)
{
    // The pattern holds one T, so a valid time gives exactly two pieces, such as 2026-12-14 and
    // 10:06:25.250.
    const QStringList isoPieces = ublIsoDateTimeText(receipt.date).split(QLatin1Char('T'));

    core::OrderedJson lines = core::OrderedJson::array();
    for (const devices::ReceiptLine& line : receipt.lines) {
        // Amounts go out as the kuruş amounts an invoice carries, never as a float's long tail, and a
        // line's amount is its shown price times its quantity.
        const double price = core::roundToKurus(line.unitPrice);
        // With a unit price of 10.004 and a quantity of 3 the line carries 10.00 and 30.00.
        // Multiplying first would give 30.01, which does not match the shown price.
        lines.append(core::OrderedJson::object({
            { QStringLiteral("ItemName"), line.name },
            { QStringLiteral("Quantity"), line.quantity },
            { QStringLiteral("PriceAmount"), price },
            { QStringLiteral("LineExtensionAmount"), core::roundToKurus(price * line.quantity) },
        }));
    }

    // The buyer's corporate flag picks the profile and nothing else. Missing optional texts go out
    // as empty strings, so their keys are present in every document.
    core::OrderedJson invoice = core::OrderedJson::object({
        { QStringLiteral("UBLVersionID"), QStringLiteral("2.1") },
        { QStringLiteral("CustomizationID"), QStringLiteral("TR1.2") },
        { QStringLiteral("ProfileID"), buyer.corporate ? QStringLiteral("TICARIFATURA") : QStringLiteral("EARSIVFATURA") },
        { QStringLiteral("ID"), invoiceNumber },
        { QStringLiteral("IssueDate"), isoPieces.first() },
        { QStringLiteral("IssueTime"), isoPieces.last() },
        { QStringLiteral("InvoiceTypeCode"), QStringLiteral("SATIS") },
        { QStringLiteral("DocumentCurrencyCode"), QStringLiteral("TRY") },
        { QStringLiteral("AccountingSupplierParty"),
            core::OrderedJson::object({
                { QStringLiteral("PartyName"), receipt.businessName },
                { QStringLiteral("PostalAddress"), receipt.address.value_or(QString()) },
                { QStringLiteral("Telephone"), receipt.phone.value_or(QString()) },
            }) },
        { QStringLiteral("AccountingCustomerParty"),
            core::OrderedJson::object({
                { QStringLiteral("PartyName"), buyer.name },
                // An empty tax id stays empty; only a buyer without one gets the final consumer's.
                { QStringLiteral("PartyIdentification"), buyer.taxId.value_or(QStringLiteral("11111111111")) },
                { QStringLiteral("PartyTaxScheme"),
                    core::OrderedJson::object({ { QStringLiteral("TaxOffice"), buyer.taxOffice.value_or(QString()) } }) },
            }) },
        { QStringLiteral("InvoiceLines"), std::move(lines) },
        { QStringLiteral("LegalMonetaryTotal"),
            core::OrderedJson::object({ { QStringLiteral("PayableAmount"), core::roundToKurus(receipt.total) } }) },
    });
    return core::OrderedJson::object({
        { QStringLiteral("Integrator"), integratorName },
        { QStringLiteral("Invoice"), std::move(invoice) },
    });
}

} // namespace tarvo::einvoice
