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
    const QJsonDocument modifiers
        = QJsonDocument::fromJson(core::readText(line, QStringLiteral("modifiers_json")).toUtf8());
    for (const QJsonValue& option : modifiers.array()) {
        const QString optionName = core::readText(option.toObject(), QStringLiteral("option_name")).trimmed();
        if (!optionName.isEmpty())
            details.append(optionName);
    }
    return details.isEmpty() ? name : name + QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace tarvo::sales
