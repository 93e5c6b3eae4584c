#pragma once

#include "sales/cart_line.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace tarvo::sales {

// The name a stored order line is shown and logged under: the product name ("Ürün" when it has
// none), followed by its variant and option names in parentheses, e.g. "Kahve (Büyük, Sütlü)".
QString orderLineLabel(const QVariantMap& line);

// The options of a stored line: a JSON text (or an already decoded list) of option maps. Nothing for
// a missing, blank or broken text; elements that are no option map are skipped.
QList<CartLineModifier> parseLineModifiers(const QVariant& value);

// The name followed by the line's option names in parentheses ("Burger (Peynir, Acı)"); the name
// alone when no option has a name.
QString lineLabelWithModifiers(const QVariant& modifiersJson, const QString& name);

} // namespace tarvo::sales
