#pragma once

#include "catalog/category_record.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvo::catalog {

struct ProductRecord;

// The ten categories a new database starts with, in their order (the position is the stored
// sort_order); also the grocery sector's category preset. Active, system, without id.
const QList<CategoryRecord>& defaultCategories();

inline const QString kFallbackCategoryName = QStringLiteral("Muhtelif / Diğer");

// Turns a free category text (older data, imports, other devices) into a category name: an allowed
// name as it is, else a known alias (exact, then ignoring case one-to-one), else the fallback when
// names are restricted, else the text itself. Never empty.
QString inferCategory(const QString& text, const QStringList& allowedNames = {});

// A Material Symbols icon by name, outlined or filled.
struct CategoryIcon {
    QString name;
    bool outlined = false;
    bool operator==(const CategoryIcon&) const = default;
};

CategoryIcon categoryIconForName(const QString& categoryText); // through inferCategory
CategoryIcon categoryIconOf(const ProductRecord& product);
CategoryIcon categoryIconExtended(const QString& categoryName); // the name itself, with clothing names

} // namespace tarvo::catalog
