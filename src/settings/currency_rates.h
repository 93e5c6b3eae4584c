#pragma once

#include "core/ordered_json.h"
#include "settings/settings_write.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::settings {

class SettingsRights;

// A hand-typed foreign currency rate: how many lira one unit is worth; 0 means not set.
struct CurrencyRate {
    QString code;
    QString label;
    double rate = 0;
    bool isActive = true;
    bool operator==(const CurrencyRate&) const = default;
};

// USD, EUR and GBP, unset and active: what a missing, unreadable or empty stored list gives.
const QList<CurrencyRate>& defaultCurrencyRates();

// {code, label, rate, is_active} in that order.
core::OrderedJson currencyRateToMap(const CurrencyRate& rate);
// Lenient: texts default to "", a rate given as text is parsed (0 when it is not a finite number), and
// is_active is true when missing, 1 or true.
CurrencyRate currencyRateFromMap(const QJsonValue& value);

// The stored list (mobile_fx_rates_json) without entries that have no code; the defaults on any problem.
QCoro::Task<QList<CurrencyRate>> loadCurrencyRates(data::DatabaseService& database);
// Stores the list as one JSON array in order; needs the settings right.
QCoro::Task<SettingsWrite> saveCurrencyRates(
    data::DatabaseService& database, SettingsRights& rights, QList<CurrencyRate> rates);

// The rate typed into a field: trimmed, "," read as ".", 0 when it is not a finite number.
double parseCurrencyRateText(const QString& text);
// A rate as a field shows it: four decimals with "." (34.5 gives 34.5000), empty when not set.
QString currencyRateFieldText(double rate);

} // namespace tarvo::settings
