/*
 * Runs the SQL behind modifier groups, their options and the product_modifier_groups links that
 * join products to groups. Callers pass in the open Sql, and nothing is kept between calls.
 * Single-row writes are one statement each, while deleting a group and replacing a product's links
 * span several statements and so run in a transaction. No value is checked here: selection limits,
 * prices and ids are stored as given.
 */
#include "catalog/modifier_store.h"

namespace tarvo::catalog {

qint64 insertModifierGroup(data::Sql& sql, const ModifierGroupValues& values)
{
    // The arguments bind by position, so their order must follow the column list. Flags are stored
    // as 1 or 0.
    return sql.insert(QStringLiteral("INSERT INTO modifier_groups (name, min_select, max_select, is_required, sort_order, "
                                     "is_active) VALUES (?, ?, ?, ?, ?, ?)"),
        { values.name, values.minSelect, values.maxSelect, values.required ? 1 : 0, values.sortOrder,
            values.active ? 1 : 0 });
}

int updateModifierGroup(data::Sql& sql, qint64 id, const ModifierGroupValues& values)
{
    return sql.execute(QStringLiteral("UPDATE modifier_groups SET name = ?, min_select = ?, max_select = ?, is_required = ?, "
                                      "is_active = ? WHERE id = ?"),
        { values.name, values.minSelect, values.maxSelect, values.required ? 1 : 0, values.active ? 1 : 0, id });
}

int deleteModifierGroup(data::Sql& sql, qint64 id)
{
    return sql.transaction([&] {
        // Options and links are found by group_id, so they go together with their group. Only the
        // last statement's count is returned: a group with 3 options and 2 links gives 1, an
        // unknown id gives 0.
        sql.execute(QStringLiteral("DELETE FROM modifier_options WHERE group_id = ?"), { id });
        sql.execute(QStringLiteral("DELETE FROM product_modifier_groups WHERE group_id = ?"), { id });
        return sql.execute(QStringLiteral("DELETE FROM modifier_groups WHERE id = ?"), { id });
    });
}

qint64 countProductsUsingGroup(data::Sql& sql, qint64 groupId)
{
    return sql.scalar(QStringLiteral("SELECT COUNT(*) AS cnt FROM product_modifier_groups WHERE group_id = ?"), { groupId })
        .toLongLong();
}

namespace {

QVariantList optionArguments(const ModifierOptionValues& values)
{
    // Insert and update share this list, so both statements must name their columns in this order.
    // Without an ingredient a null QVariant is bound, which stores NULL rather than product id 0.
    return { values.groupId, values.name, values.priceDelta,
        values.ingredientProductId ? QVariant(*values.ingredientProductId) : QVariant(), values.deductQuantity,
        values.isDefault ? 1 : 0, values.sortOrder, values.active ? 1 : 0 };
}

} // namespace

qint64 insertModifierOption(data::Sql& sql, const ModifierOptionValues& values)
{
    return sql.insert(QStringLiteral("INSERT INTO modifier_options (group_id, name, price_delta, ingredient_product_id, "
                                     "deduct_quantity, is_default, sort_order, is_active) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        optionArguments(values));
}

int updateModifierOption(data::Sql& sql, qint64 id, const ModifierOptionValues& values)
{
    QVariantList arguments = optionArguments(values);
    // The id comes ninth, for the placeholder in the WHERE clause after the eight columns.
    arguments.append(id);
    return sql.execute(QStringLiteral("UPDATE modifier_options SET group_id = ?, name = ?, price_delta = ?, "
                                      "ingredient_product_id = ?, deduct_quantity = ?, is_default = ?, sort_order = ?, "
                                      "is_active = ? WHERE id = ?"),
        arguments);
}

int deleteModifierOption(data::Sql& sql, qint64 id)
{
    return sql.execute(QStringLiteral("DELETE FROM modifier_options WHERE id = ?"), { id });
}

QList<qint64> readProductModifierGroupIds(data::Sql& sql, qint64 productId)
{
    QList<qint64> ids;
    data::Statement statement = sql.prepare(
        QStringLiteral("SELECT group_id FROM product_modifier_groups WHERE product_id = ? ORDER BY sort_order ASC"));
    // Parameters count from 1 here, but result columns count from 0 below. A product without links
    // gives an empty list.
    statement.bind(1, productId);
    while (statement.step())
        ids.append(statement.columnInt64(0));
    return ids;
}

void replaceProductModifierGroups(data::Sql& sql, qint64 productId, const QList<qint64>& groupIds)
{
    sql.transaction([&] {
        // Old links go first, so groups missing from the new list are dropped and an empty list
        // leaves the product with none. For the ids 7, 3 the loop stores 7 with sort_order 0 and 3
        // with sort_order 1, which is the order readProductModifierGroupIds gives back.
        sql.execute(QStringLiteral("DELETE FROM product_modifier_groups WHERE product_id = ?"), { productId });
        for (qsizetype i = 0; i < groupIds.size(); ++i)
            sql.execute(QStringLiteral("INSERT INTO product_modifier_groups (product_id, group_id, sort_order) VALUES (?, ?, ?)"),
                { productId, groupIds[i], qint64(i) });
    });
}

} // namespace tarvo::catalog
