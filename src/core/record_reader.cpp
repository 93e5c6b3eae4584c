/*
 * Reads single fields out of database rows and JSON objects whose values may arrive in several
 * types. Each public reader looks up its key and hands a QVariant to one of the shared helpers, so
 * both kinds of source follow the same conversion rules. The helpers first rule out missing and
 * null values, then check the kind of the value, and give no value or the fallback when it does
 * not fit.
 */
#include "core/record_reader.h"

#include "core/money_text.h"

namespace tarvo::core {

namespace {

// Both a missing key (invalid) and a stored null (SQL NULL, JSON null) count as no value.
bool hasValue(const QVariant& value)
{
    return value.isValid() && !value.isNull();
}

bool isNumber(const QVariant& value) { return isIntegerVariant(value) || isFloatingVariant(value); }

bool isTextLike(const QVariant& value)
{
    // Byte arrays count as text because a text column can arrive as raw bytes.
    const int id = value.metaType().id();
    return id == QMetaType::QString || id == QMetaType::QByteArray;
}

std::optional<qint64> intValue(const QVariant& value)
{
    // Other kinds are turned away before parsing, so a map or list under the key reads as no
    // value.
    if (!hasValue(value) || !(isNumber(value) || isTextLike(value)))
        return std::nullopt;
    return tryParseIntLoose(value);
}

std::optional<double> doubleValue(const QVariant& value)
{
    if (!hasValue(value) || !(isNumber(value) || isTextLike(value)))
        return std::nullopt;
    return tryParseDoubleLoose(value);
}

bool boolValue(const QVariant& value, bool fallback)
{
    if (!hasValue(value))
        return fallback;
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool();
    // Just 1 and 0 are flags here: a stored 2 or 0.5 gives the fallback instead of counting as
    // true.
    if (isNumber(value)) {
        const double number = value.toDouble();
        if (number == 1)
            return true;
        if (number == 0)
            return false;
        return fallback;
    }
    // A text outside the four accepted words, such as "yes" or an empty one, falls through to the
    // fallback.
    if (isTextLike(value)) {
        const QString text = value.toString().trimmed();
        if (text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return fallback;
}

QString textValue(const QVariant& value, const QString& fallback)
{
    if (!hasValue(value))
        return fallback;
    if (isTextLike(value) || isNumber(value) || value.metaType().id() == QMetaType::Bool)
        return value.toString();
    return fallback; // lists and maps have no text of their own
}

} // namespace

qint64 readInt(const QVariantMap& map, const QString& key, qint64 fallback)
{
    return intValue(map.value(key)).value_or(fallback);
}

std::optional<qint64> readOptionalInt(const QVariantMap& map, const QString& key)
{
    return intValue(map.value(key));
}

double readDouble(const QVariantMap& map, const QString& key, double fallback)
{
    return doubleValue(map.value(key)).value_or(fallback);
}

bool readBool(const QVariantMap& map, const QString& key, bool fallback)
{
    return boolValue(map.value(key), fallback);
}

QString readText(const QVariantMap& map, const QString& key, const QString& fallback)
{
    return textValue(map.value(key), fallback);
}

qint64 readInt(const QJsonObject& object, const QString& key, qint64 fallback)
{
    // An absent JSON key becomes an invalid variant and a JSON null becomes a null one, so both
    // end at hasValue() just as map values do.
    return intValue(object.value(key).toVariant()).value_or(fallback);
}

std::optional<qint64> readOptionalInt(const QJsonObject& object, const QString& key)
{
    return intValue(object.value(key).toVariant());
}

double readDouble(const QJsonObject& object, const QString& key, double fallback)
{
    return doubleValue(object.value(key).toVariant()).value_or(fallback);
}

bool readBool(const QJsonObject& object, const QString& key, bool fallback)
{
    return boolValue(object.value(key).toVariant(), fallback);
}

QString readText(const QJsonObject& object, const QString& key, const QString& fallback)
{
    return textValue(object.value(key).toVariant(), fallback);
}

bool parseFlagText(const QString& text)
{
    // Stricter than boolValue(): nothing is trimmed and case counts, so "True" and " 1" are false.
    return text == QLatin1String("true") || text == QLatin1String("1");
}

} // namespace tarvo::core
