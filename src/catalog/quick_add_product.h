#pragma once

#include <QString>
#include <QVariantMap>

namespace tarvo::catalog {

// True when the category, trimmed and lower-cased, is "içecekler".
bool isDrinksCategory(const QString& category);

// The products row of a product entered on the quick add page: no opening stock, fixed defaults, "Lt"
// for drinks. An empty code is stored as none.
QVariantMap quickAddProductRow(const QString& code, const QString& name, const QString& category, double price);

} // namespace tarvo::catalog
