#pragma once

#include "catalog/product_record.h"
#include "sales/cart.h"
#include "sales/cart_catalog.h"

#include <QString>

#include <optional>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::sales {

// The refusal every failed stock test shows, in orange.
QString insufficientStockMessage();

// Units sold by weight or volume: kg, gr, lt and ml, in any case.
bool isWeighedUnit(const PosProduct& product);
// The price factor of a weighed line from the scale field: the typed number ("," or "." as decimal
// point), divided by 1000 for grams only. None for counted units, an empty, unreadable or
// non-finite text, or a number of 0 or less.
std::optional<double> weighedQuantityFactor(const PosProduct& product, const QString& weightText);

// A new line key: product id, "_", variant id or 0, "_", the time in microseconds. When a line of the
// cart already bears it (two additions within the clock's resolution) the time part is moved on.
QString newCartLineKey(const Cart& cart, qint64 productId, std::optional<qint64> variantId, const platform::Clock& clock);

// Whether the line may hold newQuantity units: its own product or variant stock, then every product's
// total with the campaign gifts it would bring (the line's current quantity replaced by the new one),
// then each modifier ingredient. Never throws; any doubt answers no.
bool checkCartLineStock(const Cart& cart, const CartCatalog& catalog, const CartLine& line, qint64 newQuantity);

enum class QuantityChange {
    Changed,
    Removed, // a quantity of 0 or less takes the line out
    Refused, // the stock test said no; nothing changed
    NoSuchLine,
};

// Removing the selected line also clears the selection.
QuantityChange setCartLineQuantity(Cart& cart, const CartCatalog& catalog, const QString& lineKey, qint64 newQuantity);
QuantityChange incrementCartLine(Cart& cart, const CartCatalog& catalog, const QString& lineKey);

// A product as the add flow hands it to the cart.
struct CartAddition {
    QList<CartLineModifier> modifiers;
    std::optional<catalog::ProductVariant> variant;
    QString variantText; // the variant's label; ignored without a variant
    QString weightText; // the scale field
};

struct CartAddOutcome {
    enum class Result { Merged, Added, Refused };
    Result result = Result::Refused;
    QString lineKey; // the line raised or appended
    bool weightUsed = false; // a weighed line was built from the scale field: the screen clears it
};

// Counted products raise a matching line by one; weighed products and unmatched choices append a
// new line priced by the variant's override (when 0 or more) or the product's price, a weighed line
// at that price times its factor. A refused addition leaves the cart as it was.
CartAddOutcome addCartProduct(Cart& cart, const CartCatalog& catalog, const PosProduct& product,
    const CartAddition& addition, const platform::Clock& clock);

} // namespace tarvo::sales
