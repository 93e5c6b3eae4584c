#pragma once

#include "catalog/category_record.h"
#include "data/sql.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

namespace tarvo::catalog {

// The category SQL, for use inside a job or a caller's transaction. Everything here throws.

QList<CategoryRecord> listProductCategories(data::Sql& sql); // sort_order, name
qint64 countProductsInCategory(data::Sql& sql, const QString& name);
qint64 insertCategoryRow(data::Sql& sql, const CategoryRecord& category);
// Updates the columns the map names among slug, name, subtitle, sort_order, is_active and is_system;
// other keys are dropped with one logged line. Returns the rows changed.
int updateCategoryRow(data::Sql& sql, qint64 id, const QVariantMap& values);
int renameProductsCategory(data::Sql& sql, const QString& oldName, const QString& newName);
// In one savepoint: the category's products move to the target name and the row goes. A row that no
// longer exists makes this a no-op (false).
bool moveProductsAndDeleteCategory(data::Sql& sql, qint64 id, const QString& targetName);
void saveCategoryOrder(data::Sql& sql, const QHash<qint64, qint64>& sortOrderById); // one savepoint

} // namespace tarvo::catalog
