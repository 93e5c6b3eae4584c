/*
 * Checks how the exchange rates, kept as JSON text under one settings key, are read, cleaned up
 * and written back. The reading tests put raw text into the store and compare the whole list that
 * loading returns. The saving test goes the other way: it compares the stored text, loads it
 * again, and then makes a save be refused and another fail.
 */
#include "settings/currency_rates.h"

#include "settings_fixture.h"

#include <QJsonDocument>

using namespace tarvo;
using namespace tarvo::settings;
using test::await;

namespace {

class CurrencyRatesTest : public test::SettingsFixture {
protected:
    QList<CurrencyRate> load() { return await(loadCurrencyRates(*db)); }
};

} // namespace

TEST_F(CurrencyRatesTest, AnythingUnusableInTheStoreGivesTheDefaults)
{
    const QList<CurrencyRate> defaults {
        { QStringLiteral("USD"), QStringLiteral("Amerikan Doları"), 0, true },
        { QStringLiteral("EUR"), QStringLiteral("Euro"), 0, true },
        { QStringLiteral("GBP"), QStringLiteral("İngiliz Sterlini"), 0, true },
    };
    EXPECT_EQ(load(), defaults); // missing
    // Each text is unusable in its own way: no JSON, an object instead of a list, an empty list,
    // or entries without a code. In the last one a single element that is not an object discards
    // the USD entry beside it too.
    for (const char* text : { "", "kur", "{\"code\":\"USD\",\"rate\":30}", "[]", "[{\"code\":\"\"},{\"label\":\"Yen\"}]",
             "[{\"code\":\"USD\"},5]" }) {
        store(QStringLiteral("mobile_fx_rates_json"), QString::fromUtf8(text));
        EXPECT_EQ(load(), defaults) << text;
    }
}

TEST_F(CurrencyRatesTest, EntriesAreReadLeniently)
{
    store(QStringLiteral("mobile_fx_rates_json"),
        QStringLiteral(R"([{"code":"USD","label":"Dolar","rate":"34.5","is_active":false},)"
                       R"({"code":"EUR","rate":37.25,"is_active":0},)"
                       R"({"code":"GBP","label":"Sterlin","rate":"yok"},)"
                       R"({"code":"CHF","rate":"inf","is_active":1},)"
                       R"({"code":"JPY","rate":true,"is_active":"true"},)"
                       R"({"code":"","rate":9}])"));
    const QList<CurrencyRate> rates = load();
    // A missing is_active means active, as for GBP, while 0 and the text "true" mean inactive.
    // Rates that are unreadable, infinite or boolean become 0, and the entry with an empty code is
    // dropped alone.
    const QList<CurrencyRate> want {
        { QStringLiteral("USD"), QStringLiteral("Dolar"), 34.5, false },
        { QStringLiteral("EUR"), QString(), 37.25, false },
        { QStringLiteral("GBP"), QStringLiteral("Sterlin"), 0, true },
        { QStringLiteral("CHF"), QString(), 0, true },
        { QStringLiteral("JPY"), QString(), 0, false },
    };
    EXPECT_EQ(rates, want);
}

TEST_F(CurrencyRatesTest, SavingKeepsOrderKeysAndFlags)
{
    QList<CurrencyRate> rates = defaultCurrencyRates();
    // Blanks are ignored and a comma serves as the decimal mark, giving 34.5; "abc" below gives 0.
    rates[0].rate = parseCurrencyRateText(QStringLiteral(" 34,5 "));
    rates[1].isActive = false;
    rates[2].rate = parseCurrencyRateText(QStringLiteral("abc"));
    EXPECT_EQ(await(saveCurrencyRates(*db, rights, rates)), SettingsWrite::saved);
    EXPECT_EQ(stored(QStringLiteral("mobile_fx_rates_json")),
        QStringLiteral(R"([{"code":"USD","label":"Amerikan Doları","rate":34.5,"is_active":true},)"
                       R"({"code":"EUR","label":"Euro","rate":0,"is_active":false},)"
                       R"({"code":"GBP","label":"İngiliz Sterlini","rate":0,"is_active":true}])"));
    EXPECT_EQ(load(), rates);
    EXPECT_EQ(currencyRateFieldText(load().first().rate), QStringLiteral("34.5000"));
    EXPECT_EQ(currencyRateFieldText(load().last().rate), QString());

    rights.settingsAllowed = false;
    // The 40 must not reach the store, neither by the refused save nor by the failed one, so the
    // last load still finds 34.5.
    rates[0].rate = 40;
    EXPECT_EQ(await(saveCurrencyRates(*db, rights, rates)), SettingsWrite::refused);
    rights.settingsAllowed = true;
    failSettingWrites(QStringLiteral("mobile_fx_rates_json"));
    EXPECT_EQ(await(saveCurrencyRates(*db, rights, rates)), SettingsWrite::failed);
    EXPECT_EQ(load().first().rate, 34.5);
}
