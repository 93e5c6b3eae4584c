#pragma once

#include "data/sql.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::accounts {

inline const QString kPurchaseOnAccount = QStringLiteral("CARI");
inline const QString kPurchaseCash = QStringLiteral("KASA");
inline const QString kPurchaseBank = QStringLiteral("BANKA");

// One line of a purchase invoice as the screens hand it over (product_id, quantity, buy_price,
// discount_rate, tax_rate), read leniently; the quantity is in the product's unit, to the thousandth.
struct PurchaseLine {
    qint64 productId = 0;
    double quantity = 0;
    double buyPrice = 0;
    double discountRate = 0; // percent
    double taxRate = 0; // percent, VAT

    double netTotal() const; // after discount, before VAT
    double lineTotal() const; // after discount, VAT included
};

struct PurchaseInvoiceDraft {
    QList<PurchaseLine> lines;
    double grossTotal = 0;
    double discountTotal = 0;
    double taxTotal = 0;
    double totalAmount = 0;
};

// The checked lines and totals, or none when the invoice must be refused: no lines, or a line with a
// quantity below a thousandth, a negative price, a discount outside 0..100, a negative VAT rate, or
// any figure that is not finite.
std::optional<PurchaseInvoiceDraft> draftPurchaseInvoice(const QList<QVariantMap>& lines);

bool isPurchasePaymentType(const QString& paymentType);

// The invoice, its lines, buy prices, stock and stock journal and, on account, the supplier debt with
// its movement and the mirror's debt, in one savepoint. A line raises the stock by its quantity in the
// product's unit. The new id, or -1 (nothing written) for a missing supplier, a bad payment type, date
// or line, a piece product ("Adet") given a quantity with decimals among them. Errors reach the caller.
qint64 insertPurchaseInvoiceRows(data::Sql& sql, const QDateTime& now, qint64 supplierId, const QDate& invoiceDate,
    const QString& invoiceNumber, const QString& waybillNumber, const QString& paymentType,
    const QList<QVariantMap>& lines);

// Texts a failed deletion gives.
inline const QString kInvoiceNotFound = QStringLiteral("Fatura bulunamadı.");
inline const QString kInvoiceStockGone
    = QStringLiteral("Bu faturadaki ürünlerden bir kısmı satıldığı veya stoktan düşüldüğü için fatura silinemiyor.");
inline const QString kInvoiceNotDeleted = QStringLiteral("Fatura silinemedi.");
inline const QString kInvoiceDeleteFailed = QStringLiteral("Fatura silinirken bir hata oluştu.");

// Reverses an invoice while every stock-tracked product still holds what it brought in: the stock and
// journal (each line's quantity taken back exactly, decimals included), and on account the supplier
// debt, the invoice's own supplier movement and the mirror (by a payment). None when deleted, else the
// reason; every refusal leaves everything as it was. Errors reach the caller.
std::optional<QString> deletePurchaseInvoiceRows(data::Sql& sql, const QDateTime& now, qint64 invoiceId);

// The mirror payment a deletion writes, "Alış Faturası #<id> iptal": it only takes back the debt the
// invoice booked, so no money was paid out and payment figures leave it out.
QString purchaseDeletionReversalNote(qint64 invoiceId);
bool isPurchaseDeletionReversal(const QString& movementType, const QString& description);
bool isPurchaseDeletionReversal(const QVariantMap& cariTransactionRow);
// The same description rule as an SQLite GLOB pattern, for a bound "description GLOB ?" parameter.
QString purchaseDeletionReversalGlobPattern();

} // namespace tarvo::accounts
