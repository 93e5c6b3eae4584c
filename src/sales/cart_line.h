#pragma once

#include "core/ordered_json.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::sales {

// One chosen modifier option of a cart line. The field names are those of its stored form.
struct CartLineModifier {
    qint64 option_id = 0;
    qint64 group_id = 0;
    QString group_name;
    QString option_name;
    double price_delta = 0;
    std::optional<qint64> ingredient_product_id; // a product whose stock the option consumes
    double deduct_quantity = 1; // units of that ingredient per sold unit

    bool operator==(const CartLineModifier&) const = default;
};

// The stored form, keys in this order: option_id, group_id, group_name, option_name, price_delta,
// ingredient_product_id (only when the option has one), deduct_quantity.
core::OrderedJson cartLineModifierToJson(const CartLineModifier& modifier);
// None when option_id or group_id is missing or unreadable; other fields take their defaults.
std::optional<CartLineModifier> cartLineModifierFromMap(const QVariantMap& map);
// The JSON array of order_items.modifiers_json; a null text (SQL NULL) when there are no modifiers.
// Table orders compare this text, so its key order is fixed.
QString cartLineModifiersJson(const QList<CartLineModifier>& modifiers);

// "group:option" of every modifier, sorted as texts and joined by "|": the order the options were
// picked in does not matter.
QString modifierKey(const QList<CartLineModifier>& modifiers);

struct CartLine {
    QString key; // unique within its cart
    qint64 productId = 0;
    double unitPrice = 0; // the catalogue price when the line was made
    qint64 quantity = 1;
    std::optional<double> priceOverride; // replaces unit price and modifiers
    double lineDiscountPercent = 0;
    std::optional<qint64> variantId;
    std::optional<QString> variantText;
    QList<CartLineModifier> modifiers;

    bool operator==(const CartLine&) const = default;
};

CartLine initCartLine(QString key, QList<CartLineModifier> modifiers, qint64 productId, double unitPrice,
    std::optional<qint64> variantId, std::optional<QString> variantText);

// The unit price as it was set (a weighed line's price for its weight may hold fractions of a kuruş);
// the gross and the total are kuruş amounts.
double cartLineUnitPrice(const CartLine& line);
double cartLineGross(const CartLine& line); // without the line discount
double cartLineTotal(const CartLine& line);

// The variant label and the option names, joined by ", "; shown in brackets after the product name.
QString cartLineDetailText(const CartLine& line);

} // namespace tarvo::sales
