/*
 * Builds the display text of a sold line from its name and the options stored with it as JSON. One
 * path reads a whole order row, including its variant; the other starts from a given name and
 * decodes the options through the shared modifier parser. Both leave the name without parentheses
 * when there is nothing to add.
 */
#include "sales/order_line_label.h"

#include "core/record_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace tarvo::sales {

QString orderLineLabel(const QVariantMap& line)
{
    QString name = core::readText(line, QStringLiteral("product_name")).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Ürün");
    QStringList details;
    const QString variant = core::readText(line, QStringLiteral("variant_label")).trimmed();
    if (!variant.isEmpty())
        details.append(variant);
    // Broken or blank JSON gives a null document whose array is empty, so the label then ends with
    // the variant. An element that is no object reads as an empty one and adds no name.
    const QJsonDocument modifiers
        = QJsonDocument::fromJson(core::readText(line, QStringLiteral("modifiers_json")).toUtf8());
    for (const QJsonValue& option : modifiers.array()) {
        const QString optionName = core::readText(option.toObject(), QStringLiteral("option_name")).trimmed();
        if (!optionName.isEmpty())
            details.append(optionName);
    }
    return details.isEmpty() ? name : name + QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QList<CartLineModifier> parseLineModifiers(const QVariant& value)
{
    // A value that is neither text nor bytes skips the decoding and meets the same list check
    // below.
    QVariant decoded = value;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        const QByteArray text = value.toString().trimmed().toUtf8();
        if (text.isEmpty())
            return {};
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError)
            return {};
        decoded = document.toVariant();
    }
    // Valid JSON can still be the wrong shape: {"option_name":"Acı"} decodes to a map, not a list,
    // and gives no modifiers.
    if (decoded.typeId() != QMetaType::QVariantList)
        return {};
    QList<CartLineModifier> modifiers;
    for (const QVariant& element : decoded.toList()) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        if (const std::optional<CartLineModifier> modifier = cartLineModifierFromMap(element.toMap()))
            modifiers.append(*modifier);
    }
    return modifiers;
}

QString lineLabelWithModifiers(const QVariant& modifiersJson, const QString& name)
{
    QStringList options;
    for (const CartLineModifier& modifier : parseLineModifiers(modifiersJson)) {
        if (!modifier.option_name.isEmpty())
            options.append(modifier.option_name);
    }
    return options.isEmpty() ? name : name + QStringLiteral(" (") + options.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace tarvo::sales
