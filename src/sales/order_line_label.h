#pragma once

#include <QString>
#include <QVariantMap>

namespace tarvo::sales {

// The name a stored order line is shown and logged under: the product name ("Ürün" when it has
// none), followed by its variant and option names in parentheses, e.g. "Kahve (Büyük, Sütlü)".
QString orderLineLabel(const QVariantMap& line);

} // namespace tarvo::sales
