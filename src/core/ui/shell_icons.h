#pragma once

#include "core/ui/kit_icon.h"

#include <QColor>
#include <QString>

namespace tarvo::core {

// The symbols of the shell (section menu, footer, banner) in one colour: the kit's own where it has
// one, else the shell's drawings ("dashboard", "assessment", "restaurant", "people", "wallet",
// "business", "shipping", "mail", "badge", "support_agent", "logout", "science"). Unknown names give a
// null icon.
KitIcon shellIcon(const QString& name, int size, const QColor& color);

} // namespace tarvo::core
