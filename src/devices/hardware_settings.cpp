/*
 * Converts hardware settings to and from a database row, and answers questions about terminal
 * brands from one table. Writing trims the host and terminal id, stores switches as 0 or 1 and
 * packs the ad paths into JSON text. Reading is tolerant: missing or unusable values become
 * defaults, so a damaged row still gives complete settings.
 */
#include "devices/hardware_settings.h"

#include "core/ordered_json.h"
#include "core/record_reader.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo::devices {

namespace {

// An empty text binds as NULL when it is a null QString; these columns are NOT NULL and store "" then.
QString notNullText(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

struct BrandRow {
    PaymentTerminalBrand brand;
    const char* name;
    const char* displayName;
    int defaultPort;
};

// The brand functions below all read this table. Row order is the order of
// paymentTerminalBrands(), and the first row is the fallback for an unknown brand. The name column
// is what gets stored, so renaming an entry makes existing rows read back as generic.
const BrandRow kBrands[] = {
    { PaymentTerminalBrand::generic, "generic", "Genel (TARVO)", 9100 },
    { PaymentTerminalBrand::ingenico, "ingenico", "Ingenico", 20007 },
    { PaymentTerminalBrand::beko, "beko", "Beko ÖKC", 10001 },
    { PaymentTerminalBrand::inpos, "inpos", "inPOS", 8080 },
    { PaymentTerminalBrand::odeal, "odeal", "Ödeal", 443 },
    { PaymentTerminalBrand::pavo, "pavo", "Pavo", 5000 },
};

const BrandRow& brandRow(PaymentTerminalBrand brand)
{
    for (const BrandRow& row : kBrands) {
        if (row.brand == brand)
            return row;
    }
    return kBrands[0];
}

// "The number's integer part", kept inside int so an absurd stored value cannot overflow.
int integerPart(const QVariantMap& row, const QString& column, int fallback)
{
    const double value = core::readDouble(row, column, fallback);
    // Needed before the clamp, which would let NaN through to the cast.
    if (!std::isfinite(value))
        return fallback;
    // Converting a double outside int's range is undefined behaviour, so the limit is applied
    // first: 9100.7 becomes 9100, and 3000000000 becomes 2147483647.
    const double clamped = std::clamp(std::trunc(value), double(std::numeric_limits<int>::min()),
        double(std::numeric_limits<int>::max()));
    return static_cast<int>(clamped);
}

// A 0/1 column: true exactly when the value is 1.
bool isOne(const QVariantMap& row, const QString& column, bool fallback)
{
    // The fallback applies only when no value can be read; a stored 2 is false even where the
    // default is true.
    const std::optional<qint64> value = core::readOptionalInt(row, column);
    return value ? *value == 1 : fallback;
}

int flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace

const QList<PaymentTerminalBrand>& paymentTerminalBrands()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QList<PaymentTerminalBrand> brands = [] {
        QList<PaymentTerminalBrand> list;
        for (const BrandRow& row : kBrands)
            list.append(row.brand);
        return list;
    }();
    return brands;
}

QString terminalBrandName(PaymentTerminalBrand brand)
{
    return QString::fromLatin1(brandRow(brand).name);
}

// The match is exact and case-sensitive: "ingenico" is found, while "Ingenico" or an empty text
// gives generic.
PaymentTerminalBrand terminalBrandFromName(const QString& name)
{
    for (const BrandRow& row : kBrands) {
        if (name == QLatin1String(row.name))
            return row.brand;
    }
    return PaymentTerminalBrand::generic;
}

QString brandDisplayName(PaymentTerminalBrand brand)
{
    // Display names hold letters such as Ö, so they are read as UTF-8, unlike the plain ASCII
    // stored names.
    return QString::fromUtf8(brandRow(brand).displayName);
}

int brandDefaultPort(PaymentTerminalBrand brand)
{
    return brandRow(brand).defaultPort;
}

const QStringList& hardwareSettingsColumns()
{
    // These are the same 13 names that hardwareSettingsToMap() writes, so a new column has to be
    // added in both places. The list keeps its written order, whereas a QVariantMap sorts by key.
    static const QStringList columns { QStringLiteral("id"), QStringLiteral("paper_width_mm"),
        QStringLiteral("printer_name"), QStringLiteral("pos_host"), QStringLiteral("pos_port"),
        QStringLiteral("pos_terminal_id"), QStringLiteral("simulation_mode"), QStringLiteral("pos_timeout_seconds"),
        QStringLiteral("terminal_brand"), QStringLiteral("ad_media_paths"), QStringLiteral("ads_enabled"),
        QStringLiteral("printer_enabled"), QStringLiteral("okc_enabled") };
    return columns;
}

QVariantMap hardwareSettingsToMap(const HardwareSettings& settings)
{
    core::OrderedJson paths = core::OrderedJson::array();
    for (const QString& path : settings.adMediaPaths)
        paths.append(path);
    // The id is fixed at 1, so each save addresses the same single row. An unset printer name
    // becomes an invalid QVariant, while the host and terminal id are kept from being null.
    return {
        { QStringLiteral("id"), 1 },
        { QStringLiteral("paper_width_mm"), settings.paperWidthMm },
        { QStringLiteral("printer_name"), settings.printerName ? QVariant(*settings.printerName) : QVariant() },
        { QStringLiteral("pos_host"), notNullText(settings.posHost.trimmed()) },
        { QStringLiteral("pos_port"), settings.posPort },
        { QStringLiteral("pos_terminal_id"), notNullText(settings.terminalId.trimmed()) },
        { QStringLiteral("simulation_mode"), flag(settings.simulationMode) },
        { QStringLiteral("pos_timeout_seconds"), settings.timeoutSeconds },
        { QStringLiteral("terminal_brand"), terminalBrandName(settings.terminalBrand) },
        { QStringLiteral("ad_media_paths"), paths.toCompactJsonText() },
        { QStringLiteral("ads_enabled"), flag(settings.adsEnabled) },
        { QStringLiteral("printer_enabled"), flag(settings.printerEnabled) },
        { QStringLiteral("okc_enabled"), flag(settings.okcEnabled) },
    };
}

HardwareSettings hardwareSettingsFromMap(const QVariantMap& row)
{
    // A default-constructed object supplies the fallbacks, so the default values are declared in
    // one place only.
    const HardwareSettings defaults;
    HardwareSettings settings;
    // Only two widths can come out: 58 stays 58, and anything else, such as 57 or 0, becomes 80.
    settings.paperWidthMm = integerPart(row, QStringLiteral("paper_width_mm"), 80) == 58 ? 58 : 80;
    const QString printer = core::readText(row, QStringLiteral("printer_name"));
    // A blank name means no printer, so printerName stays unset; any other name is kept exactly,
    // including outer spaces.
    if (!printer.trimmed().isEmpty())
        settings.printerName = printer;
    settings.posHost = core::readText(row, QStringLiteral("pos_host"), defaults.posHost);
    settings.posPort = integerPart(row, QStringLiteral("pos_port"), defaults.posPort);
    settings.terminalId = core::readText(row, QStringLiteral("pos_terminal_id"), defaults.terminalId);
    settings.simulationMode = isOne(row, QStringLiteral("simulation_mode"), defaults.simulationMode);
    settings.timeoutSeconds = integerPart(row, QStringLiteral("pos_timeout_seconds"), defaults.timeoutSeconds);
    settings.terminalBrand = terminalBrandFromName(core::readText(row, QStringLiteral("terminal_brand")));
    // Uses the raw value, since parseAdMediaPaths() does its own type check.
    settings.adMediaPaths = parseAdMediaPaths(row.value(QStringLiteral("ad_media_paths")));
    settings.adsEnabled = isOne(row, QStringLiteral("ads_enabled"), defaults.adsEnabled);
    settings.printerEnabled = isOne(row, QStringLiteral("printer_enabled"), defaults.printerEnabled);
    settings.okcEnabled = isOne(row, QStringLiteral("okc_enabled"), defaults.okcEnabled);
    return settings;
}

QStringList parseAdMediaPaths(const QVariant& text)
{
    if (text.isNull() || text.metaType().id() != QMetaType::QString)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8());
    // Invalid JSON gives a null document, which is not an array either, so broken text and a JSON
    // object both end in an empty list.
    if (!document.isArray())
        return {};
    QStringList paths;
    // An element that is not text is kept as its compact JSON text instead of being dropped, so
    // the result has as many entries as the array.
    for (const QJsonValue& element : document.array())
        paths.append(element.isString() ? element.toString()
                                        : core::OrderedJson::fromJsonValue(element).toCompactJsonText());
    return paths;
}

} // namespace tarvo::devices
