/*
 * Prepares a product's modifier and variant choices and checks what was picked. Group and option
 * rows come from the database, modifierGroupsFromRows turns them into typed groups, and a
 * ModifierSelection starts in firstPickerSelection and changes through toggleModifierOption.
 * Validation, total and collected cart modifiers match by group id and option id, so they need the
 * same groups the selection was made from. Variants take a separate path: variantsForPicker
 * filters them, and its noStock flag has to be passed on to variantSelectable.
 */
#include "sales/product_options.h"

#include "core/modifier_selection.h"
#include "core/money_text.h"
#include "core/record_reader.h"
#include "data/database_service.h"
#include "data/sql.h"

#include <QCoroFuture>

namespace tarvo::sales {

namespace {

// The type is checked before the conversion because toLongLong returns 0 for a value it cannot
// convert, and that 0 would pass for a real id.
std::optional<qint64> integerId(const QVariantMap& row)
{
    const QVariant id = row.value(QStringLiteral("id"));
    if (!core::isIntegerVariant(id))
        return std::nullopt;
    return id.toLongLong();
}

// Drops the fraction toward zero, so 2.7 is read as 2. A null, missing or unparsable value gives
// the fallback, which keeps a stored max_select of 0 (no limit) apart from one that was not given
// (1).
int truncatedInt(const QVariantMap& row, const QString& key, int fallback)
{
    const QVariant value = row.value(key);
    if (value.isNull())
        return fallback;
    const std::optional<double> number = core::tryParseDoubleLoose(value);
    return number ? static_cast<int>(*number) : fallback;
}

// A group without an entry and a group with an empty set both count as 0; toggleModifierOption
// leaves such an empty set when the last option is cleared.
int selectedCount(const ModifierSelection& selection, qint64 groupId)
{
    const auto found = selection.constFind(groupId);
    return found == selection.constEnd() ? 0 : int(found->size());
}

bool isSelected(const ModifierSelection& selection, qint64 groupId, qint64 optionId)
{
    const auto found = selection.constFind(groupId);
    return found != selection.constEnd() && found->contains(optionId);
}

} // namespace

std::optional<ModifierOption> ModifierOption::fromMap(const QVariantMap& row)
{
    const std::optional<qint64> id = integerId(row);
    if (!id)
        return std::nullopt;
    ModifierOption option;
    option.id = *id;
    option.name = core::readText(row, QStringLiteral("name"));
    option.priceDelta = core::readDouble(row, QStringLiteral("price_delta"), 0);
    option.ingredientProductId = core::readOptionalInt(row, QStringLiteral("ingredient_product_id"));
    option.deductQuantity = core::readDouble(row, QStringLiteral("deduct_quantity"), 1);
    option.isDefault = core::readInt(row, QStringLiteral("is_default"), 0) == 1;
    return option;
}

std::optional<ModifierGroup> ModifierGroup::fromMap(const QVariantMap& row)
{
    const std::optional<qint64> id = integerId(row);
    if (!id)
        return std::nullopt;
    ModifierGroup group;
    group.id = *id;
    group.name = core::readText(row, QStringLiteral("name"));
    group.minSelect = truncatedInt(row, QStringLiteral("min_select"), 0);
    group.maxSelect = truncatedInt(row, QStringLiteral("max_select"), 1);
    group.isRequired = core::readInt(row, QStringLiteral("is_required"), 0) == 1;
    const QVariantList options = row.value(QStringLiteral("options")).toList();
    for (const QVariant& optionRow : options) {
        if (std::optional<ModifierOption> option = ModifierOption::fromMap(optionRow.toMap()))
            group.options.append(std::move(*option));
    }
    return group;
}

QList<ModifierGroup> modifierGroupsFromRows(const QList<QVariantMap>& rows)
{
    QList<ModifierGroup> groups;
    for (const QVariantMap& row : rows) {
        if (std::optional<ModifierGroup> group = ModifierGroup::fromMap(row))
            groups.append(std::move(*group));
    }
    return groups;
}

// Works in two steps: core::firstModifierSelection proposes a selection from a reduced copy of the
// groups, then single-choice groups are cut to one option. The copy carries no maxSelect, so the
// single-choice rule has to be applied here.
ModifierSelection firstPickerSelection(const QList<ModifierGroup>& groups)
{
    QList<core::ModifierGroupChoice> choices;
    for (const ModifierGroup& group : groups) {
        core::ModifierGroupChoice choice;
        choice.id = group.id;
        choice.required = group.isRequired;
        for (const ModifierOption& option : group.options)
            choice.options.append({ option.id, option.isDefault });
        choices.append(std::move(choice));
    }
    ModifierSelection selection = core::firstModifierSelection(choices);
    // A single-choice group shows one radio button checked: of several defaults the first one stays.
    for (const ModifierGroup& group : groups) {
        if (!group.isSingleChoice() || selectedCount(selection, group.id) < 2)
            continue;
        // The selected set has no order of its own, so the option list decides which one is first.
        // With options 4, 7, 9 and a selected set of 7 and 9, the group ends with 7 alone.
        for (const ModifierOption& option : group.options) {
            if (isSelected(selection, group.id, option.id)) {
                selection[group.id] = { option.id };
                break;
            }
        }
    }
    return selection;
}

// With maxSelect 2 and options 4 and 7 held, tapping 9 changes nothing and gives false, tapping 4
// leaves 7, and tapping 9 after that gives 7 and 9.
bool toggleModifierOption(ModifierSelection& selection, const ModifierGroup& group, qint64 optionId)
{
    QSet<qint64>& chosen = selection[group.id];
    if (group.isSingleChoice()) {
        // The size is checked as well as membership, so a set holding several options is still
        // reduced to the tapped one.
        if (chosen.size() == 1 && chosen.contains(optionId))
            return false;
        chosen = { optionId };
        return true;
    }
    // Removal comes before the limit check; otherwise a full group could not give up an option.
    if (chosen.remove(optionId))
        return true;
    if (group.maxSelect > 0 && chosen.size() >= group.maxSelect)
        return false;
    chosen.insert(optionId);
    return true;
}

// The minimum holds for groups that are not required too: with minSelect 2 and nothing picked,
// such a group still fails. A minSelect or maxSelect of 0 or less turns its own check off.
std::optional<QString> validateModifierSelection(const QList<ModifierGroup>& groups, const ModifierSelection& selection)
{
    for (const ModifierGroup& group : groups) {
        const int count = selectedCount(selection, group.id);
        if (group.isRequired && count == 0)
            return group.name + QStringLiteral(" seçimi zorunludur");
        if (group.minSelect > 0 && count < group.minSelect)
            return group.name + QStringLiteral(": en az ") + QString::number(group.minSelect) + QStringLiteral(" seçim yapın");
        if (group.maxSelect > 0 && count > group.maxSelect)
            return group.name + QStringLiteral(": en fazla ") + QString::number(group.maxSelect)
                + QStringLiteral(" seçim yapılabilir");
    }
    return std::nullopt;
}

// Walks the groups rather than the selection, so selected ids that no group lists add nothing.
// Base 100 with deltas of 15 and -5 selected gives 110.
double modifierPickerTotal(double basePrice, const QList<ModifierGroup>& groups, const ModifierSelection& selection)
{
    double total = basePrice;
    for (const ModifierGroup& group : groups) {
        for (const ModifierOption& option : group.options) {
            if (isSelected(selection, group.id, option.id))
                total += option.priceDelta;
        }
    }
    return total;
}

QList<CartLineModifier> collectChosenModifiers(const QList<ModifierGroup>& groups, const ModifierSelection& selection)
{
    QList<CartLineModifier> chosen;
    for (const ModifierGroup& group : groups) {
        for (const ModifierOption& option : group.options) {
            if (!isSelected(selection, group.id, option.id))
                continue;
            CartLineModifier modifier;
            modifier.option_id = option.id;
            modifier.group_id = group.id;
            modifier.group_name = group.name;
            modifier.option_name = option.name;
            modifier.price_delta = option.priceDelta;
            modifier.ingredient_product_id = option.ingredientProductId;
            modifier.deduct_quantity = option.deductQuantity;
            chosen.append(std::move(modifier));
        }
    }
    return chosen;
}

QString modifierPriceDeltaText(double delta)
{
    if (delta == 0)
        return {};
    // The minus of a negative delta comes with the number.
    return (delta > 0 ? QStringLiteral("+") : QString()) + core::formatLiraPlain(delta);
}

// The LEFT JOIN keeps options that have no ingredient product, and the alias keeps the product's
// name from clashing with the option's own name in the row.
QList<QVariantMap> readModifierOptionsWithIngredient(data::Sql& sql, qint64 groupId, bool activeOnly)
{
    QString text = QStringLiteral("SELECT mo.*, p.name AS ingredient_name FROM modifier_options mo "
                                  "LEFT JOIN products p ON p.id = mo.ingredient_product_id WHERE mo.group_id = ?");
    if (activeOnly)
        text += QStringLiteral(" AND mo.is_active = 1");
    text += QStringLiteral(" ORDER BY mo.sort_order ASC, mo.name ASC");
    return sql.query(text, { groupId });
}

// Runs one query for the links, then one for each linked group and one more for the options of
// each active group. The nested option list is the shape ModifierGroup::fromMap reads. A group
// without active options stays in the result with an empty list.
QList<QVariantMap> readProductModifierGroups(data::Sql& sql, qint64 productId)
{
    QList<QVariantMap> groups;
    const QList<QVariantMap> links = sql.query(
        QStringLiteral("SELECT group_id FROM product_modifier_groups WHERE product_id = ? ORDER BY sort_order ASC"),
        { productId });
    for (const QVariantMap& link : links) {
        const qint64 groupId = core::readInt(link, QStringLiteral("group_id"));
        std::optional<QVariantMap> group = sql.queryOne(
            QStringLiteral("SELECT * FROM modifier_groups WHERE id = ? AND is_active = 1"), { groupId });
        if (!group)
            continue; // a deleted or inactive group
        QVariantList options;
        for (const QVariantMap& option : readModifierOptionsWithIngredient(sql, groupId, true))
            options.append(option);
        group->insert(QStringLiteral("options"), options);
        groups.append(std::move(*group));
    }
    return groups;
}

// The id is captured by value, so the job handed to the database does not refer to this
// coroutine's parameters.
QCoro::Task<QList<QVariantMap>> getProductModifierGroups(data::DatabaseService& database, qint64 productId)
{
    auto reading = database.read([productId](data::Sql& sql) { return readProductModifierGroups(sql, productId); });
    co_return co_await reading;
}

QCoro::Task<QList<QVariantMap>> getModifierOptionsWithIngredient(
    data::DatabaseService& database, qint64 groupId, bool activeOnly)
{
    auto reading = database.read(
        [groupId, activeOnly](data::Sql& sql) { return readModifierOptionsWithIngredient(sql, groupId, activeOnly); });
    co_return co_await reading;
}

// Both parts are trimmed first, so one made only of spaces counts as empty and leaves no stray
// separator.
QString variantLabel(const catalog::ProductVariant& variant)
{
    QStringList parts;
    for (const QString& part : { variant.size.trimmed(), variant.color.trimmed() }) {
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.isEmpty() ? QStringLiteral("Varyant") : parts.join(QStringLiteral(" / "));
}

// One pass fills both the stocked list and the fallback list of active variants. Active stocks of
// 0, 3 and 5 offer the last two with noStock false; stocks of 0 and 0 offer both with noStock
// true.
std::optional<VariantPickerFill> variantsForPicker(const QList<catalog::ProductVariant>& variants)
{
    VariantPickerFill fill;
    QList<catalog::ProductVariant> active;
    for (const catalog::ProductVariant& variant : variants) {
        if (!variant.active)
            continue;
        active.append(variant);
        if (variant.stock > 0)
            fill.variants.append(variant);
    }
    if (!fill.variants.isEmpty())
        return fill;
    if (active.isEmpty())
        return std::nullopt;
    fill.variants = std::move(active);
    fill.noStock = true;
    return fill;
}

bool variantSelectable(const catalog::ProductVariant& variant, bool noStock)
{
    return noStock || variant.stock >= 1;
}

// An override of 0 is a real price, while a negative one counts as not set: with base 100,
// overrides of 0 and -1 give 0 and 100.
double variantPickerPrice(const catalog::ProductVariant& variant, double basePrice)
{
    return variant.priceOverride && *variant.priceOverride >= 0 ? *variant.priceOverride : basePrice;
}

} // namespace tarvo::sales
