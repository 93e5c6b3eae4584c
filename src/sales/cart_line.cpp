/*
 * Prices and describes a cart line, and converts its modifiers to and from their stored form. A
 * line starts in initCartLine with quantity 1, no override and no discount; its unit price then
 * feeds both the gross and the total, which round to kuruş as their last step. Modifiers have two
 * texts: the JSON for storage, and a short key that tells whether two choices are the same.
 */
#include "sales/cart_line.h"

#include "core/money_text.h"
#include "core/record_reader.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tarvo::sales {

namespace {

// Ids arrive as numbers of any kind or as texts; a real is read through its value.
std::optional<qint64> idValue(const QVariantMap& map, const QString& key)
{
    if (const std::optional<qint64> exact = core::readOptionalInt(map, key))
        return exact;
    const double value = core::readDouble(map, key, std::nan(""));
    // The NaN default makes a missing value fail this test. Within 9e15 a double still holds whole
    // numbers exactly and the cast below is defined; 12.9 becomes 12.
    if (!std::isfinite(value) || std::fabs(value) > 9e15)
        return std::nullopt;
    return qint64(std::trunc(value));
}

} // namespace

core::OrderedJson cartLineModifierToJson(const CartLineModifier& modifier)
{
    core::OrderedJson json = core::OrderedJson::object({
        { QStringLiteral("option_id"), modifier.option_id },
        { QStringLiteral("group_id"), modifier.group_id },
        { QStringLiteral("group_name"), modifier.group_name },
        { QStringLiteral("option_name"), modifier.option_name },
        { QStringLiteral("price_delta"), modifier.price_delta },
    });
    // Inserted before deduct_quantity, because the place in the text follows the order of
    // insertion.
    if (modifier.ingredient_product_id)
        json.insert(QStringLiteral("ingredient_product_id"), *modifier.ingredient_product_id);
    json.insert(QStringLiteral("deduct_quantity"), modifier.deduct_quantity);
    return json;
}

std::optional<CartLineModifier> cartLineModifierFromMap(const QVariantMap& map)
{
    const std::optional<qint64> optionId = idValue(map, QStringLiteral("option_id"));
    const std::optional<qint64> groupId = idValue(map, QStringLiteral("group_id"));
    if (!optionId || !groupId)
        return std::nullopt;
    CartLineModifier modifier;
    modifier.option_id = *optionId;
    modifier.group_id = *groupId;
    modifier.group_name = core::readText(map, QStringLiteral("group_name"));
    modifier.option_name = core::readText(map, QStringLiteral("option_name"));
    modifier.price_delta = core::readDouble(map, QStringLiteral("price_delta"), 0);
    // An unreadable ingredient id does not reject the modifier: it is kept without an ingredient,
    // and the stock test then skips it.
    modifier.ingredient_product_id = idValue(map, QStringLiteral("ingredient_product_id"));
    modifier.deduct_quantity = core::readDouble(map, QStringLiteral("deduct_quantity"), 1);
    return modifier;
}

QString cartLineModifiersJson(const QList<CartLineModifier>& modifiers)
{
    if (modifiers.isEmpty())
        return {};
    core::OrderedJson array = core::OrderedJson::array();
    for (const CartLineModifier& modifier : modifiers)
        array.append(cartLineModifierToJson(modifier));
    return array.toCompactJsonText();
}

QString modifierKey(const QList<CartLineModifier>& modifiers)
{
    QStringList parts;
    parts.reserve(modifiers.size());
    for (const CartLineModifier& modifier : modifiers)
        parts.append(QString::number(modifier.group_id) + QLatin1Char(':') + QString::number(modifier.option_id));
    // Group 2 option 5 and group 10 option 3 give "10:3|2:5" whichever was picked first. The order
    // is textual, not numeric, which is enough for comparing keys.
    std::sort(parts.begin(), parts.end());
    return parts.join(QLatin1Char('|'));
}

CartLine initCartLine(QString key, QList<CartLineModifier> modifiers, qint64 productId, double unitPrice,
    std::optional<qint64> variantId, std::optional<QString> variantText)
{
    CartLine line;
    line.key = std::move(key);
    line.productId = productId;
    line.unitPrice = unitPrice;
    line.variantId = variantId;
    line.variantText = std::move(variantText);
    line.modifiers = std::move(modifiers);
    return line;
}

double cartLineUnitPrice(const CartLine& line)
{
    // An override ends the calculation here, so the modifiers' price deltas are not added to it.
    if (line.priceOverride)
        return *line.priceOverride;
    double price = line.unitPrice;
    for (const CartLineModifier& modifier : line.modifiers)
        price += modifier.price_delta;
    return price;
}

double cartLineGross(const CartLine& line)
{
    // Rounded after multiplying: 12.344 times 2 is 24.688 and gives 24.69, where rounding the unit
    // price first would give 24.68.
    return core::roundToKurus(cartLineUnitPrice(line) * double(line.quantity));
}

double cartLineTotal(const CartLine& line)
{
    // Starts from the unrounded product rather than cartLineGross, so a discounted line is rounded
    // once. Two units at 45.50 with 10 percent off give 91 * 0.9 = 81.90.
    const double gross = cartLineUnitPrice(line) * double(line.quantity);
    if (line.lineDiscountPercent > 0)
        return core::roundToKurus(gross * (1 - line.lineDiscountPercent / 100));
    return core::roundToKurus(gross);
}

QString cartLineDetailText(const CartLine& line)
{
    QStringList parts;
    if (line.variantText) {
        const QString variant = line.variantText->trimmed();
        if (!variant.isEmpty())
            parts.append(variant);
    }
    for (const CartLineModifier& modifier : line.modifiers)
        if (!modifier.option_name.isEmpty())
            parts.append(modifier.option_name);
    return parts.join(QStringLiteral(", "));
}

} // namespace tarvo::sales
