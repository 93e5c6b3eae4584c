#pragma once

#include "catalog/product_record.h"
#include "sales/cart_line.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::data {
class DatabaseService;
class Sql;
} // namespace tarvo::data

namespace tarvo::sales {

// One option of a modifier group as the options picker offers it, read from a modifier_options row.
struct ModifierOption {
    qint64 id = 0;
    QString name;
    double priceDelta = 0;
    std::optional<qint64> ingredientProductId;
    double deductQuantity = 1;
    bool isDefault = false; // only for the selection the picker opens with

    // None when the row's id is not an integer.
    static std::optional<ModifierOption> fromMap(const QVariantMap& row);
};

// A modifier group with its options, read from a group row carrying its option rows under "options".
struct ModifierGroup {
    qint64 id = 0;
    QString name;
    int minSelect = 0;
    int maxSelect = 1; // 0: no upper limit
    bool isRequired = false;
    QList<ModifierOption> options;

    // maxSelect 1 or negative: exactly one option can be held, and it cannot be cleared.
    bool isSingleChoice() const { return maxSelect != 0 && maxSelect < 2; }

    // None when the row's id is not an integer; option rows without an integer id are left out.
    static std::optional<ModifierGroup> fromMap(const QVariantMap& row);
};

// Rows that cannot be read (no integer id) are left out.
QList<ModifierGroup> modifierGroupsFromRows(const QList<QVariantMap>& rows);

// Group id -> the selected option ids of that group.
using ModifierSelection = QMap<qint64, QSet<qint64>>;

// The selection the picker opens with: the default options of each group; without defaults, the first
// option of a required group.
ModifierSelection firstPickerSelection(const QList<ModifierGroup>& groups);

// A tap on an option. Single choice: the option becomes the group's only one (a second tap keeps it).
// Multiple choice: a selected option goes; an unselected one comes unless the group already holds
// maxSelect (above 0) options. True when the selection changed.
bool toggleModifierOption(ModifierSelection& selection, const ModifierGroup& group, qint64 optionId);

// The first broken rule in group order (required, then minimum, then maximum), or none.
std::optional<QString> validateModifierSelection(const QList<ModifierGroup>& groups, const ModifierSelection& selection);

// Base price plus the delta of every selected option.
double modifierPickerTotal(double basePrice, const QList<ModifierGroup>& groups, const ModifierSelection& selection);

// The selected options as cart line modifiers, groups and options in list order.
QList<CartLineModifier> collectChosenModifiers(const QList<ModifierGroup>& groups, const ModifierSelection& selection);

// The price text of an option row: "" for a zero delta, "+1.50 ₺" for a positive one, "-1.50 ₺".
QString modifierPriceDeltaText(double delta);

// The product's linked active groups in link order, each with its active options under "options"
// (ingredient names joined). A database error is thrown.
QList<QVariantMap> readProductModifierGroups(data::Sql& sql, qint64 productId);
// The group's options ordered by sort order then name, each with "ingredient_name" (null without one).
QList<QVariantMap> readModifierOptionsWithIngredient(data::Sql& sql, qint64 groupId, bool activeOnly = false);

// The same on the database's read connection; a database error fails the task.
QCoro::Task<QList<QVariantMap>> getProductModifierGroups(data::DatabaseService& database, qint64 productId);
QCoro::Task<QList<QVariantMap>> getModifierOptionsWithIngredient(
    data::DatabaseService& database, qint64 groupId, bool activeOnly = false);

// The non-empty size and colour joined by " / "; "Varyant" when both are empty.
QString variantLabel(const catalog::ProductVariant& variant);

inline constexpr const char* kVariantNoStockNote = "Stokta ürün yok — yine de seçim yapabilirsiniz.";
inline constexpr const char* kProductOutOfStock = "Bu ürünün stoğu tükenmiş!";

// What the variant picker offers.
struct VariantPickerFill {
    QList<catalog::ProductVariant> variants;
    bool noStock = false; // all offered variants are out of stock; any of them may still be chosen
};

// Active variants with stock above 0; when none, every active variant with noStock set; when there is
// no active variant, none (no picker, no line).
std::optional<VariantPickerFill> variantsForPicker(const QList<catalog::ProductVariant>& variants);

// Whether a row of the picker can be chosen: stock of 1 or more, or any row with the no-stock flag.
bool variantSelectable(const catalog::ProductVariant& variant, bool noStock);

// The price a variant sells at: its override when 0 or more, else the base price.
double variantPickerPrice(const catalog::ProductVariant& variant, double basePrice);

} // namespace tarvo::sales
