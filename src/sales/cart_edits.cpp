/*
 * Turns the texts of the price, percent and quantity dialogs into values, picks the line an edit
 * applies to and words percents for display; nothing here changes the cart.
 */
#include "sales/cart_edits.h"

#include "core/money_text.h"

#include <QtGlobal>

#include <algorithm>

namespace tarvo::sales {

std::optional<double> readEditPrice(const QString& text)
{
    const auto value = core::readDecimalText(text);
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

double readEditPercent(const QString& text)
{
    return std::clamp(core::readDecimalText(text).value_or(0.0), 0.0, 100.0);
}

QString percentInitialText(double percent)
{
    return percent > 0 ? QString::number(percent, 'f', 0) : QString();
}

const CartLine* addressedLine(const Cart& cart)
{
    if (cart.lines.isEmpty())
        return nullptr;
    if (!cart.selectedLineKey)
        return &cart.lines.first();
    // A stale selection gives none rather than the first line, so an edit cannot land on a line
    // nobody picked.
    return findLineByKey(cart, cart.selectedLineKey);
}

// No range is applied here; setCartLineQuantity takes 0 or less as a removal.
std::optional<qint64> readEditQuantity(const QString& text)
{
    return core::readWholeNumberText(text);
}

QString basketDiscountLogText(double percent)
{
    return QStringLiteral("Sepete %") + QString::number(percent, 'f', 0) + QStringLiteral(" iskonto uygulandı");
}

} // namespace tarvo::sales
