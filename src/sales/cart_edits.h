#pragma once

#include "sales/cart.h"
#include "sales/cart_catalog.h"

#include <QString>

#include <optional>

namespace tarvo::sales {

// The rules of the numbers typed into the line and basket edit dialogs: "," counts as ".".

// A price of 0 or more; none for letters, an empty text, a negative or non-finite number.
std::optional<double> readEditPrice(const QString& text);
// A percent clamped to 0..100; unreadable text counts 0.
double readEditPercent(const QString& text);
// The percent as the dialogs show it: without decimals when above 0, else empty.
QString percentInitialText(double percent);

// The line the price and discount edits address: the selected line, else the first; none on an
// empty cart or a selection no line bears.
const CartLine* addressedLine(const Cart& cart);

// The quantity dialog's text: none when empty or unreadable (nothing changes), else the whole number.
std::optional<qint64> readEditQuantity(const QString& text);

// The user-log description of a basket discount: "Sepete %10 iskonto uygulandı".
QString basketDiscountLogText(double percent);

} // namespace tarvo::sales
