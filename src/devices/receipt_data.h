#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::devices {

struct ReceiptLine {
    QString name; // as printed, option text and gift mark included
    int quantity = 1;
    double unitPrice = 0;
};

// One tender of a split payment: method "Nakit" or "Kredi Kartı".
struct PaymentPart {
    QString method;
    double amount = 0;
};

// One sale receipt as printed: built by the sales flow after the sale is recorded, by the sample
// prints and by e-invoicing.
struct ReceiptData {
    qint64 receiptNo = 0; // the order id; 0 for previews and samples
    QString paymentType; // "Nakit", "Kredi Kartı", "Veresiye", "Parçalı", "Önizleme", "Test", "E-Fatura"
    double total = 0;
    double change = 0; // never negative
    double discount = 0; // basket discount plus campaign savings
    std::optional<QString> customerName;
    QString businessName = QStringLiteral("Tarvo");
    std::optional<QString> branchName;
    std::optional<QString> address;
    std::optional<QString> phone;
    std::optional<QString> taxNo;
    QDateTime date;
    QList<ReceiptLine> lines; // cart order, gifts last
    QList<PaymentPart> payments; // empty for a single tender
};

// Printed pages write amounts as "1250.00 TL" / "-12.50 TL" and times as "05.03.2024 09:07".
QString formatReceiptAmount(double amount);
QString formatReceiptDateTime(const QDateTime& dateTime);

// One printed row of the tenders: label and amount text.
struct ReceiptPaymentRow {
    QString label;
    std::optional<double> amount; // none: the text is shown instead
    QString text;
};

// "Ödeme" with the payment type for a single tender; otherwise one row per method in the order each
// first occurs, "Nakit Alınan" for cash, " (<n> İşlem)" for two or more tenders, amounts summed.
QList<ReceiptPaymentRow> receiptPaymentRows(const ReceiptData& receipt);

} // namespace tarvo::devices
