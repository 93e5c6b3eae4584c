/*
 * Turns modifier rows into the one-line texts of the screens, and typed form fields into values
 * ready to store. It reads its arguments alone and keeps no state between calls. Both group
 * subtitles take their maximum and required parts from the same helpers, so they differ only in
 * the minimum. The form readers reject nothing but a blank name; a number they cannot use is
 * silently replaced by a default.
 */
#include "catalog/modifier_forms.h"

#include "core/money_text.h"
#include "core/record_reader.h"

namespace tarvo::catalog {

namespace {

QString maxText(const QVariantMap& group)
{
    // A row without a maximum counts as 1, so "∞" needs a stored 0.
    const qint64 max = core::readInt(group, QStringLiteral("max_select"), 1);
    return max == 0 ? QStringLiteral("∞") : QString::number(max);
}

QString requiredSuffix(const QVariantMap& group)
{
    return core::readInt(group, QStringLiteral("is_required"), 0) == 1 ? QStringLiteral(" · Zorunlu") : QString();
}

qint64 wholeFromZero(const QString& text, qint64 fallback)
{
    // A negative number is treated like unreadable text, not raised to 0: "-2" as the maximum
    // gives 1, while "0" stays 0 and is later shown as "∞".
    const std::optional<qint64> value = core::readWholeNumberText(text);
    return value && *value >= 0 ? *value : fallback;
}

} // namespace

QString modifierGroupSubtitle(const QVariantMap& group)
{
    return QStringLiteral("Min: ") + QString::number(core::readInt(group, QStringLiteral("min_select"), 0))
        + QStringLiteral(" · Max: ") + maxText(group) + requiredSuffix(group);
}

QString modifierGroupMaxSubtitle(const QVariantMap& group)
{
    return QStringLiteral("Max: ") + maxText(group) + requiredSuffix(group);
}

QString modifierOptionLine(const QVariantMap& option)
{
    const double delta = core::readDouble(option, QStringLiteral("price_delta"), 0);
    // A negative number brings its own minus, so just the plus is added here: 0 gives "+0.00 ₺",
    // -1.5 gives "-1.50 ₺".
    QString line = (delta >= 0 ? QStringLiteral("+") : QString()) + QString::number(delta, 'f', 2) + QStringLiteral(" ₺");
    if (core::readOptionalInt(option, QStringLiteral("ingredient_product_id")))
        line += QStringLiteral(" · Stok: ") + core::readText(option, QStringLiteral("ingredient_name"));
    return line;
}

std::optional<ModifierGroupValues> readModifierGroupForm(const ModifierGroupForm& form)
{
    ModifierGroupValues values;
    values.name = form.name.trimmed();
    if (values.name.isEmpty())
        return std::nullopt;
    values.minSelect = wholeFromZero(form.minText, 0);
    values.maxSelect = wholeFromZero(form.maxText, 1);
    values.required = form.required;
    values.active = form.active;
    return values;
}

std::optional<ModifierOptionValues> readModifierOptionForm(const ModifierOptionForm& form, qint64 groupId, qint64 sortOrder)
{
    ModifierOptionValues values;
    values.name = form.name.trimmed();
    if (values.name.isEmpty())
        return std::nullopt;
    values.groupId = groupId;
    values.priceDelta = core::readDecimalText(form.priceText).value_or(0);
    const std::optional<double> deduct = core::readDecimalText(form.deductText);
    // A typed 0 is kept and deducts nothing; blank or "-2" becomes 1.
    values.deductQuantity = deduct && *deduct >= 0 ? *deduct : 1;
    values.ingredientProductId = form.ingredientProductId;
    values.isDefault = form.isDefault;
    values.active = true;
    values.sortOrder = sortOrder;
    return values;
}

QList<qint64> selectedGroupIdsInShownOrder(const QList<QVariantMap>& shownGroups, const QSet<qint64>& selected)
{
    // Walks the list because a QSet has no dependable order: shown 7, 3, 9 with 9 and 7 selected
    // gives 7, 9.
    QList<qint64> ids;
    for (const QVariantMap& group : shownGroups) {
        const qint64 id = core::readInt(group, QStringLiteral("id"), 0);
        if (selected.contains(id))
            ids.append(id);
    }
    return ids;
}

} // namespace tarvo::catalog
