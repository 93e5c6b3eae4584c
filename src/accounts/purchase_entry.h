#pragma once

#include "catalog/stock_quantity.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace tarvo::accounts {

// What the purchase forms read from a line's fields: the quantity in the product's unit (whole pieces,
// or up to three decimals for a measured unit: "12,5" kg) and the buy price, discount and VAT percents
// as decimals ("," or "."); a text that does not read counts as 0.
double readPurchaseQuantityText(const QString& text, bool wholeUnits);
double readPurchaseDecimalText(const QString& text);

// The quantity typed on a line as it is saved: above 0 in the product's unit, else refused. A blank,
// unreadable or non-positive text gets screenMessage; a decimal for a piece product, a fourth decimal
// or an ambiguous text gets the reader's own refusal.
catalog::StockQuantityReading readPurchaseLineQuantity(const QString& text, bool wholeUnits, const QString& screenMessage);

// The "+1" of a line: one more unit on what its field reads now ("12,5" kg becomes "13,5").
QString purchaseQuantityPlusOne(const QString& text, bool wholeUnits);

// The money of one purchase line, each part to the kuruş as the invoice books it: gross = quantity ×
// price (a measured quantity with its decimals), the discount taken from it, VAT charged on what is left.
struct PurchaseLineMoney {
    double gross = 0;
    double discount = 0;
    double net = 0;
    double vat = 0;
    double total = 0;
};
PurchaseLineMoney purchaseLineMoney(double quantity, double buyPrice, double discountRate, double taxRate);

// One line's figures as the forms read them; its money is purchaseLineMoney's.
struct PurchaseLineFigures {
    double quantity = 0; // in the product's unit
    double buyPrice = 0;
    double discountRate = 0; // percent
    double taxRate = 0; // percent

    PurchaseLineMoney money() const { return purchaseLineMoney(quantity, buyPrice, discountRate, taxRate); }
    double gross() const { return money().gross; }
    double discount() const { return money().discount; }
    double net() const { return money().net; }
    double vat() const { return money().vat; }
    double total() const { return money().total; }
};

PurchaseLineFigures readPurchaseLineTexts(const QString& quantity, const QString& buyPrice, const QString& discountRate,
    const QString& taxRate, bool wholeUnits);

// The invoice summary: plain sums over the lines, as the invoice stores them.
struct PurchaseSummary {
    double gross = 0;
    double discount = 0;
    double vat = 0;
    double total = 0;

    double subtotal() const { return gross - discount; }
    void add(const PurchaseLineFigures& line);
};

// The line map createPurchaseInvoice takes; the quantity as stockValue gives it.
QVariantMap purchaseLineMap(qint64 productId, const PurchaseLineFigures& line);

// A stored line's quantity (a listPurchaseInvoiceItems row) in its product's unit: "3" for pieces, or
// "3 adet" with pieceWord, and "12,5 Kg" for a measured unit.
QString purchaseItemQuantityText(const QVariantMap& item, bool pieceWord);

// The start texts of a new line: the product's buy price with two decimals ("12.50") and its VAT
// rate without decimals ("18"), each read leniently from the stored value.
QString purchaseStartPriceText(const QVariant& buyPrice);
QString purchaseStartVatText(const QVariant& vatRate);
double purchaseVatRateOf(const QVariant& vatRate);

// The products a purchase search shows: the indexes of the keys holding the query (already trimmed
// and lower-cased with turkishLower), in list order, at most limit of them (below 1: all). Keys are
// the lower-cased "name\nbarcode" of each product, made once when the products are loaded.
QString purchaseProductKey(const QString& name, const QString& barcode);
QList<int> filterPurchaseProducts(const QList<QString>& keys, const QString& query, int limit = 0);

// Payment type texts: the desktop's "Cari (Veresiye)" / "Kasa" / "Banka", the phone's "Cari" /
// "Kasa" / "Banka"; anything but KASA and BANKA (a missing type included) is on account.
QString purchasePaymentLabel(const QVariant& paymentType);
QString compactPurchasePaymentLabel(const QVariant& paymentType);

// Supplier movement texts. A purchase type ("FATURA_ALIMI", "ALIM") raises the debt ("+", red);
// every other type is shown as a payment.
bool isSupplierPurchaseType(const QVariant& type);
QString supplierMovementTitle(const QVariant& type); // the detail dialog: "Fatura Alımı", "Mal Alımı", "Ödeme"
QString supplierMovementKind(const QVariant& type); // the movements table: "Fatura Alımı", "Alım", "Ödeme"
QString compactSupplierMovementKind(const QVariant& type); // the phone: "Alış Faturası", "Alım", "Ödeme", "Hareket" or the text
// "dd.MM.yyyy HH:mm" of a stored local time as written, "-" when blank, the text itself when no time.
QString supplierMovementTime(const QVariant& createdAt);

// The supplier behind an account id the phone pages are opened with, and the mirror of a supplier id.
qint64 supplierIdFromCariId(qint64 accountId);
qint64 cariIdFromSupplierId(qint64 supplierId);

} // namespace tarvo::accounts
