#pragma once

#include "data/sql.h"
#include "devices/hardware_settings.h"

#include <QFuture>

#include <optional>

namespace tarvo::data {
class DatabaseService;
}

namespace tarvo::devices {

// Store functions for use inside a job or transaction; they throw SqlError.
std::optional<QVariantMap> readHardwareSettingsRow(data::Sql& sql); // the table's first row, if any
void insertHardwareSettingsRow(data::Sql& sql, const HardwareSettings& settings); // plain insert, id 1
// In one transaction: inserts the row when the table is empty, else updates the row that is there;
// throws unless exactly one row was written. A terminal id that could not be sent to a terminal
// ("|", ";", control characters) is refused before anything is written.
void writeHardwareSettings(data::Sql& sql, const HardwareSettings& settings);
// The stored settings, the defaults without a row; throws for a row whose values are of the wrong
// storage class (text in a number column, for one), which is never read in part.
HardwareSettings readHardwareSettings(data::Sql& sql);

// What the customer display's messages carry: the media only while adverts are on.
struct AdvertSettings {
    bool enabled = false;
    QStringList mediaPaths;
};

// Service operations. Loading never fails: a missing row gives the defaults, a failure the defaults
// and one logged line. Saving gives false, with one logged line, when the row was not written.
QFuture<HardwareSettings> loadHardwareSettings(data::DatabaseService& db);
QFuture<bool> saveHardwareSettings(data::DatabaseService& db, const HardwareSettings& settings);
QFuture<AdvertSettings> loadAdvertSettings(data::DatabaseService& db);

} // namespace tarvo::devices
