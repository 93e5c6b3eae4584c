#pragma once

#include "sales/cart_line.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tarvo::sales {

// One of the sales screen's parallel carts. The values here are those of a fresh or reset cart.
struct Cart {
    QList<CartLine> lines;
    std::optional<QString> selectedLineKey; // the line that price and discount edits address
    std::optional<qint64> customerId; // the on-account customer
    double basketDiscountPercent = 0;
    double serviceChargePercent = 0;
    QString saleNote;
    QString phone;
    bool autoPrintReceipt = true;
    bool returnMode = false; // refuses cash, card, split payment and split bill while on

    bool operator==(const Cart&) const = default;
};

void resetCart(Cart& cart);

// Product id -> the sum of its lines' quantities, variants and modifier choices together.
QHash<qint64, qint64> cartProductQuantities(const Cart& cart);

// None for a missing key or a key no line bears.
const CartLine* findLineByKey(const Cart& cart, const std::optional<QString>& key);
CartLine* findLineByKey(Cart& cart, const std::optional<QString>& key);

// The first line of the same product, the same variant (none equals none) and the same modifier key.
const CartLine* findMergeableLine(
    const Cart& cart, const QList<CartLineModifier>& modifiers, qint64 productId, std::optional<qint64> variantId);

// Checkout keeps what the cashier typed in the note and phone fields, trimmed.
void storeCartNoteFields(Cart& cart, const QString& saleNoteText, const QString& phoneText);

} // namespace tarvo::sales
