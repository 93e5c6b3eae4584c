/*
 * Resets, searches and sums up a cart held as a plain value. Lines are found by key for edits, or
 * by product, variant and modifier choice when an addition may raise one already there. The
 * pointers handed out point into the cart's own list, so they hold until the lines change.
 */
#include "sales/cart.h"

namespace tarvo::sales {

void resetCart(Cart& cart)
{
    cart = Cart {};
}

QHash<qint64, qint64> cartProductQuantities(const Cart& cart)
{
    QHash<qint64, qint64> quantities;
    quantities.reserve(cart.lines.size());
    // A product not met before starts at 0, so two lines of 2 and 3 units of one product give 5.
    for (const CartLine& line : cart.lines)
        quantities[line.productId] += line.quantity;
    return quantities;
}

const CartLine* findLineByKey(const Cart& cart, const std::optional<QString>& key)
{
    if (!key)
        return nullptr;
    for (const CartLine& line : cart.lines)
        if (line.key == *key)
            return &line;
    return nullptr;
}

CartLine* findLineByKey(Cart& cart, const std::optional<QString>& key)
{
    // Non-const iteration detaches the shared list first, so a change through the pointer never
    // reaches a copy of the cart.
    if (!key)
        return nullptr;
    for (CartLine& line : cart.lines)
        if (line.key == *key)
            return &line;
    return nullptr;
}

// Price override and discount are not compared, so a raised line keeps its own.
const CartLine* findMergeableLine(
    const Cart& cart, const QList<CartLineModifier>& modifiers, qint64 productId, std::optional<qint64> variantId)
{
    const QString wanted = modifierKey(modifiers);
    for (const CartLine& line : cart.lines)
        if (line.productId == productId && line.variantId == variantId && modifierKey(line.modifiers) == wanted)
            return &line;
    return nullptr;
}

void storeCartNoteFields(Cart& cart, const QString& saleNoteText, const QString& phoneText)
{
    cart.saleNote = saleNoteText.trimmed();
    cart.phone = phoneText.trimmed();
}

} // namespace tarvo::sales
