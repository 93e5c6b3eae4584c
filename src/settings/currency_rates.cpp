/*
 * Stores the hand-typed exchange rates as one JSON text in the app settings and reads them back.
 * Loading does not report a problem with the text: decodeCurrencyRates gives the defaults instead.
 * Saving asks for the right first and then encodes each rate. Numbers from JSON, from text and
 * from a field pass through finiteOrZero, so 0 stands for both unset and unusable.
 */
#include "settings/currency_rates.h"

#include "data/app_settings.h"
#include "settings/settings_rights.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace tarvo::settings {

namespace {

const QString kCurrencyRatesKey = QStringLiteral("mobile_fx_rates_json");

double finiteOrZero(double value)
{
    // JSON has no form for NaN or infinity, so they must not reach the writer.
    return std::isfinite(value) ? value : 0;
}

QString jsonValueText(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    // Going through a variant turns a number into text: a code stored as the number 840 gives
    // "840", where toString on the JSON value itself would give an empty text.
    return value.toVariant().toString();
}

QList<CurrencyRate> decodeCurrencyRates(const std::optional<QString>& stored)
{
    if (!stored || stored->isEmpty())
        return defaultCurrencyRates();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return defaultCurrencyRates();
    QList<CurrencyRate> rates;
    for (const QJsonValue& element : document.array()) {
        // One element that is not an object discards the whole list, while an object without a
        // code is only skipped below.
        if (!element.isObject())
            return defaultCurrencyRates();
        CurrencyRate rate = currencyRateFromMap(element);
        if (!rate.code.isEmpty())
            rates.append(std::move(rate));
    }
    return rates.isEmpty() ? defaultCurrencyRates() : rates;
}

} // namespace

const QList<CurrencyRate>& defaultCurrencyRates()
{
    static const QList<CurrencyRate> rates {
        { QStringLiteral("USD"), QStringLiteral("Amerikan Doları"), 0, true },
        { QStringLiteral("EUR"), QStringLiteral("Euro"), 0, true },
        { QStringLiteral("GBP"), QStringLiteral("İngiliz Sterlini"), 0, true },
    };
    return rates;
}

core::OrderedJson currencyRateToMap(const CurrencyRate& rate)
{
    return core::OrderedJson::object({ { QStringLiteral("code"), rate.code }, { QStringLiteral("label"), rate.label },
        { QStringLiteral("rate"), finiteOrZero(rate.rate) }, { QStringLiteral("is_active"), rate.isActive } });
}

CurrencyRate currencyRateFromMap(const QJsonValue& value)
{
    const QJsonObject map = value.toObject();
    CurrencyRate rate;
    rate.code = jsonValueText(map.value(QStringLiteral("code")));
    rate.label = jsonValueText(map.value(QStringLiteral("label")));
    const QJsonValue stored = map.value(QStringLiteral("rate"));
    // A rate of another type, or none at all, leaves the 0 from the struct.
    if (stored.isDouble()) {
        rate.rate = finiteOrZero(stored.toDouble());
    } else if (stored.isString()) {
        bool ok = false;
        const double parsed = stored.toString().trimmed().toDouble(&ok);
        rate.rate = ok ? finiteOrZero(parsed) : 0;
    }
    const QJsonValue active = map.value(QStringLiteral("is_active"));
    // Null is not undefined, so a stored null makes the rate inactive, as do 0, 2 and the text
    // "true".
    rate.isActive = active.isUndefined() || (active.isBool() && active.toBool()) || (active.isDouble() && active.toDouble() == 1);
    return rate;
}

QCoro::Task<QList<CurrencyRate>> loadCurrencyRates(data::DatabaseService& database)
{
    QFuture<std::optional<QString>> reading = data::readAppSetting(database, kCurrencyRatesKey);
    const std::optional<QString> stored = co_await reading;
    co_return decodeCurrencyRates(stored);
}

QCoro::Task<SettingsWrite> saveCurrencyRates(
    data::DatabaseService& database, SettingsRights& rights, QList<CurrencyRate> rates)
{
    data::DatabaseService* db = &database; // the service outlives the write; the parameter may not
    auto checking = rights.mayChangeSettings();
    // Asked before anything is encoded or written, so a refusal leaves the stored list as it was.
    if (!co_await checking)
        co_return SettingsWrite::refused;
    core::OrderedJson list = core::OrderedJson::array();
    for (const CurrencyRate& rate : rates)
        list.append(currencyRateToMap(rate));
    QFuture<bool> saving = data::saveAppSetting(*db, kCurrencyRatesKey, list.toCompactJsonText());
    const bool stored = co_await saving;
    co_return stored ? SettingsWrite::saved : SettingsWrite::failed;
}

double parseCurrencyRateText(const QString& text)
{
    QString typed = text.trimmed();
    // " 34,5 " becomes 34.5, but "1.234,5" becomes "1.234.5", does not parse and gives 0.
    typed.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double rate = typed.toDouble(&ok);
    return ok ? finiteOrZero(rate) : 0;
}

QString currencyRateFieldText(double rate)
{
    // A negative or NaN rate also fails the comparison and shows as empty.
    return rate > 0 ? QString::number(rate, 'f', 4) : QString();
}

} // namespace tarvo::settings
