#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace tarvo::devices {

// The payment terminal families, stored by name; this is also their order in every list on screen.
enum class PaymentTerminalBrand { generic, ingenico, beko, inpos, odeal, pavo };

const QList<PaymentTerminalBrand>& paymentTerminalBrands();
QString terminalBrandName(PaymentTerminalBrand brand); // the stored name, e.g. "generic"
PaymentTerminalBrand terminalBrandFromName(const QString& name); // exact name, else generic
QString brandDisplayName(PaymentTerminalBrand brand);
int brandDefaultPort(PaymentTerminalBrand brand); // offered on the settings page, never applied by itself

// The device configuration of this till: one row (id 1) of hardware_settings. A plain value,
// replaced as a whole. Only the paper width is clamped here; the settings form checks the port and
// the time limit before a save.
struct HardwareSettings {
    int paperWidthMm = 80; // 58 or 80
    std::optional<QString> printerName; // none: the system's default printer
    QString posHost = QStringLiteral("127.0.0.1");
    int posPort = 9100;
    QString terminalId = QStringLiteral("TERM01");
    bool simulationMode = true;
    int timeoutSeconds = 60;
    PaymentTerminalBrand terminalBrand = PaymentTerminalBrand::generic;
    QStringList adMediaPaths;
    bool adsEnabled = false;
    bool printerEnabled = true;
    bool okcEnabled = true;

    friend bool operator==(const HardwareSettings&, const HardwareSettings&) = default;
};

// The row as written: every column of the table, id always 1, texts trimmed where the column wants
// it, flags as 1/0, the advert paths as a JSON array text.
QVariantMap hardwareSettingsToMap(const HardwareSettings& settings);
// Maps a row leniently: a missing or unreadable value takes its default. The store checks the storage
// classes of a database row before it maps it (readHardwareSettings).
HardwareSettings hardwareSettingsFromMap(const QVariantMap& row);

// The media paths of an ad_media_paths text: each element of a JSON array as text, in order; anything
// else gives an empty list.
QStringList parseAdMediaPaths(const QVariant& text);

// The columns of hardware_settings in table order; the only column names the store writes.
const QStringList& hardwareSettingsColumns();

} // namespace tarvo::devices
