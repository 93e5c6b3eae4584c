/*
 * Turns the raw answers of three online barcode sources into small hit records, keeping no state
 * between calls. Each parser takes the text or bytes of one answer and gives none as soon as a
 * required part is missing, so a caller sees the same outcome for an unknown code, broken JSON and
 * an unusable row. Two helpers even out the number and text forms for the parsers. The Open Food
 * Facts parser checks the envelope first and then hands the product object to the name picker.
 */
#include "catalog/barcode_source_parsers.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

namespace tarvo::catalog {

namespace {

std::optional<double> nonNegativeDecimal(QString text)
{
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A comma was taken as the decimal sign, so " 12,50 " arrives here as 12.5. The negated
    // comparison also refuses NaN, which a test for value < 0 would let through.
    if (!ok || !(value >= 0))
        return std::nullopt;
    return value;
}

QString jsonText(const QJsonValue& value)
{
    // Going through QVariant lets a number serve as text, 5 as "5", while null, missing and object
    // values come out empty and so count as blank.
    return value.toVariant().toString().trimmed();
}

} // namespace

std::optional<BarcodeSiteHit> parseBarcodeBankPage(const QString& code, const QString& page)
{
    // The not-found word alone does not end the search, since it may stand elsewhere on a page
    // that does list the code in a cell.
    if (page.contains(QStringLiteral("bulunamadı"))
        && !page.contains(QLatin1Char('|') + code + QLatin1Char('|'))
        && !page.contains(QStringLiteral("| ") + code + QStringLiteral(" |")))
        return std::nullopt;

    static const QRegularExpression row(
        QStringLiteral(R"(\|\s*(\d{4,14})\s*\|\s*([^|]+?)\s*\|\s*([^|]*)\s*\|\s*(\d{1,2})\s*\|\s*([\d.,]+)\s*TL)"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression nonDigits(QStringLiteral("[^0-9]"));
    static const QRegularExpression blanks(QStringLiteral("\\s"));

    auto matches = row.globalMatch(page);
    while (matches.hasNext()) {
        const auto match = matches.next();
        QString digits = match.captured(1).remove(nonDigits);
        // A 12-digit code gets a leading zero, 036000291452 becoming 0036000291452, so the caller
        // must pass such a code in its 13-digit form to match.
        if (digits.size() == 12)
            digits.prepend(QLatin1Char('0'));
        if (digits != code)
            continue;
        const QString name = match.captured(2).trimmed();
        // The pattern accepts a cell of blanks as a name; that row is passed over and a later one
        // may still answer.
        if (name.isEmpty())
            continue;
        const QString category = match.captured(3).trimmed();
        bool vatOk = false;
        const int vat = match.captured(4).toInt(&vatOk);
        const auto price = nonNegativeDecimal(match.captured(5).remove(blanks));
        if (!price)
            continue;
        return BarcodeSiteHit { digits, name, *price, category.isEmpty() ? QStringLiteral("Genel") : category,
            vatOk ? vat : 10 };
    }
    return std::nullopt;
}

std::optional<CloudBarcodeHit> parseBarcodeBankJson(const QString& code, const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    QJsonObject inner;
    if (top.value(QLatin1String("product")).isObject())
        inner = top.value(QLatin1String("product")).toObject();
    else if (top.value(QLatin1String("data")).isObject())
        inner = top.value(QLatin1String("data")).toObject();

    const auto present = [](const QJsonValue& value) { return !value.isUndefined() && !value.isNull(); };

    QString name;
    for (const QJsonValue& candidate : { top.value(QLatin1String("product_name")), top.value(QLatin1String("name")),
             inner.value(QLatin1String("product_name")), inner.value(QLatin1String("name")) }) {
        // A name that is present but blank does not stop the search, so an empty top-level name
        // still gives way to one in the inner object.
        if (present(candidate)) {
            name = jsonText(candidate);
            if (!name.isEmpty())
                break;
        }
    }
    if (name.isEmpty())
        return std::nullopt;

    std::optional<double> price;
    for (const QJsonValue& candidate : { top.value(QLatin1String("price")), inner.value(QLatin1String("price")),
             top.value(QLatin1String("sale_price")) }) {
        if (!present(candidate))
            continue;
        // Unlike the names, the first price present decides: when its text cannot be read, the
        // later fields are not tried and the answer counts as none.
        price = candidate.isDouble() ? std::optional<double>(candidate.toDouble()) : nonNegativeDecimal(jsonText(candidate));
        break;
    }
    if (!price)
        return std::nullopt;
    return CloudBarcodeHit { code, name, *price };
}

std::optional<QString> pickOpenFoodFactsName(const QJsonObject& product)
{
    for (const char* key : { "product_name_tr", "product_name", "generic_name_tr", "generic_name",
             "abbreviated_product_name" }) {
        const QString name = jsonText(product.value(QLatin1String(key)));
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

std::optional<QString> parseOpenFoodFactsAnswer(const QString& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    const QJsonValue status = top.value(QLatin1String("status"));
    const bool found = (status.isDouble() && status.toDouble() == 1) || (status.isString() && status.toString() == QLatin1String("1"));
    if (!found || !top.value(QLatin1String("product")).isObject())
        return std::nullopt;
    return pickOpenFoodFactsName(top.value(QLatin1String("product")).toObject());
}

int parseVatRate(const QVariant& value)
{
    const auto type = value.typeId();
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt || type == QMetaType::ULongLong)
        return value.toInt();
    // Reals come this way too: 20.0 becomes "20" and gives 20, while 18.5 is no integer text and
    // gives 10.
    bool ok = false;
    const int parsed = value.toString().trimmed().toInt(&ok, 10);
    return ok ? parsed : 10;
}

} // namespace tarvo::catalog
