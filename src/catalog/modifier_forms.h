#pragma once

#include "catalog/modifier_store.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::catalog {

// The texts and form readings of the modifier group screens.

// "Min: 0 · Max: ∞ · Zorunlu" of a modifier_groups row (max 0 is "∞").
QString modifierGroupSubtitle(const QVariantMap& group);
// The same without the minimum, as the assignment dialog shows it.
QString modifierGroupMaxSubtitle(const QVariantMap& group);
// "+2.50 ₺ · Stok: Süt" of an option row read with its ingredient_name; no "+" for a negative delta.
QString modifierOptionLine(const QVariantMap& option);

// What the group form holds when "Kaydet" is pressed.
struct ModifierGroupForm {
    QString name;
    QString minText;
    QString maxText;
    bool required = false;
    bool active = true;
};
// None for a blank name; min unreadable 0, max unreadable 1 (whole numbers from 0 only).
std::optional<ModifierGroupValues> readModifierGroupForm(const ModifierGroupForm& form);

struct ModifierOptionForm {
    QString name;
    QString priceText;
    QString deductText;
    std::optional<qint64> ingredientProductId;
    bool isDefault = false;
};
// None for a blank name. The price accepts "," or "." and a sign, unreadable 0; the amount to deduct
// takes no sign (a negative one would add stock at every sale), unreadable 1. The option is active.
std::optional<ModifierOptionValues> readModifierOptionForm(const ModifierOptionForm& form, qint64 groupId, qint64 sortOrder);

// The selected ids among the shown groups, in the shown order.
QList<qint64> selectedGroupIdsInShownOrder(const QList<QVariantMap>& shownGroups, const QSet<qint64>& selected);

} // namespace tarvo::catalog
