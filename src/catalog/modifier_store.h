#pragma once

#include "data/sql.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo::catalog {

// The modifier SQL, for use inside a job. Everything here throws; the service catches.

// The columns of a modifier_groups row that the management page writes.
struct ModifierGroupValues {
    QString name;
    qint64 minSelect = 0;
    qint64 maxSelect = 1; // 0: no limit
    bool required = false;
    bool active = true;
    qint64 sortOrder = 0; // written on insert only: an edited group keeps its place
};

// The columns of a modifier_options row that the options editor writes.
struct ModifierOptionValues {
    qint64 groupId = 0;
    QString name;
    double priceDelta = 0;
    std::optional<qint64> ingredientProductId;
    double deductQuantity = 1; // stored also without an ingredient
    bool isDefault = false;
    bool active = true;
    qint64 sortOrder = 0;
};

qint64 insertModifierGroup(data::Sql& sql, const ModifierGroupValues& values); // the new id
int updateModifierGroup(data::Sql& sql, qint64 id, const ModifierGroupValues& values); // rows changed
// Removes the group with its options and its product links in one transaction (foreign keys are not
// enforced, so nothing cascades by itself); the groups rows deleted.
int deleteModifierGroup(data::Sql& sql, qint64 id);
qint64 countProductsUsingGroup(data::Sql& sql, qint64 groupId);

qint64 insertModifierOption(data::Sql& sql, const ModifierOptionValues& values);
int updateModifierOption(data::Sql& sql, qint64 id, const ModifierOptionValues& values);
int deleteModifierOption(data::Sql& sql, qint64 id);

// The product's group ids in their link order.
QList<qint64> readProductModifierGroupIds(data::Sql& sql, qint64 productId);
// Rebuilds the product's links in one transaction: the ids in the given order, sort_order from 0.
void replaceProductModifierGroups(data::Sql& sql, qint64 productId, const QList<qint64>& groupIds);

} // namespace tarvo::catalog
