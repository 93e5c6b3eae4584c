/*
 * Reads and writes product categories, and the category texts that products carry. Products point
 * to their category by name, not by id, so a rename or a removal has to touch both tables. The
 * last two functions open their own transaction; the rest run plain statements, and a caller that
 * needs several of them to stand or fall together wraps them itself.
 */
#include "catalog/category_sql.h"

#include "platform/log.h"

namespace tarvo::catalog {

namespace {

// Column names cannot be bound as parameters, so updateCategoryRow puts them into the SQL text;
// only names from this list get there.
const QStringList& categoryColumns()
{
    static const QStringList columns = { QStringLiteral("slug"), QStringLiteral("name"), QStringLiteral("subtitle"),
        QStringLiteral("sort_order"), QStringLiteral("is_active"), QStringLiteral("is_system") };
    return columns;
}

} // namespace

QList<CategoryRecord> listProductCategories(data::Sql& sql)
{
    QList<CategoryRecord> rows;
    for (const QVariantMap& row : sql.query(QStringLiteral(
             "SELECT id, slug, name, subtitle, sort_order, is_active, is_system FROM product_categories "
             "ORDER BY sort_order ASC, name ASC")))
        rows.append(CategoryRecord::fromMap(row));
    return rows;
}

qint64 countProductsInCategory(data::Sql& sql, const QString& name)
{
    return sql.scalar(QStringLiteral("SELECT COUNT(*) AS count FROM products WHERE category = ?"), { name }).toLongLong();
}

qint64 insertCategoryRow(data::Sql& sql, const CategoryRecord& category)
{
    // A category without a subtitle is stored with NULL, not with an empty text.
    return sql.insert(QStringLiteral("INSERT INTO product_categories (slug, name, subtitle, sort_order, is_active, "
                                     "is_system) VALUES (?, ?, ?, ?, ?, ?)"),
        { category.slug, category.name, category.subtitle ? QVariant(*category.subtitle) : QVariant(), category.sortOrder,
            category.active ? 1 : 0, category.system ? 1 : 0 });
}

int updateCategoryRow(data::Sql& sql, qint64 id, const QVariantMap& values)
{
    QStringList assignments;
    QVariantList args;
    QStringList dropped;
    // Assignments and arguments grow in the same pass, so the n-th placeholder gets the n-th
    // value.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!categoryColumns().contains(it.key())) {
            dropped.append(it.key());
            continue;
        }
        assignments.append(it.key() + QStringLiteral(" = ?"));
        args.append(it.value());
    }
    if (!dropped.isEmpty())
        platform::logFailure(QStringLiteral("Tanınmayan kategori alanları yok sayıldı: "), dropped.join(QStringLiteral(", ")));
    // An UPDATE with an empty SET list is not valid SQL.
    if (assignments.isEmpty())
        return 0;
    // The id comes last because its placeholder stands after the SET list.
    args.append(id);
    return sql.execute(
        QStringLiteral("UPDATE product_categories SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", "))), args);
}

int renameProductsCategory(data::Sql& sql, const QString& oldName, const QString& newName)
{
    return sql.execute(QStringLiteral("UPDATE products SET category = ? WHERE category = ?"), { newName, oldName });
}

bool moveProductsAndDeleteCategory(data::Sql& sql, qint64 id, const QString& targetName)
{
    return sql.transaction([&] {
        // The name has to be read before the row goes, as it is the only link to the products. The
        // target name is not looked up here.
        const std::optional<QVariantMap> row
            = sql.queryOne(QStringLiteral("SELECT name FROM product_categories WHERE id = ?"), { id });
        if (!row)
            return false;
        const QString name = row->value(QStringLiteral("name")).toString();
        sql.execute(QStringLiteral("UPDATE products SET category = ? WHERE category = ?"), { targetName, name });
        sql.execute(QStringLiteral("DELETE FROM product_categories WHERE id = ?"), { id });
        return true;
    });
}

void saveCategoryOrder(data::Sql& sql, const QHash<qint64, qint64>& sortOrderById)
{
    // One transaction, so a failure midway cannot leave a mix of old and new positions.
    sql.transaction([&] {
        for (auto it = sortOrderById.cbegin(); it != sortOrderById.cend(); ++it)
            sql.execute(QStringLiteral("UPDATE product_categories SET sort_order = ? WHERE id = ?"), { it.value(), it.key() });
    });
}

} // namespace tarvo::catalog
