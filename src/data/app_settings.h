#pragma once

#include "data/sql.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace tarvo::data {

class DatabaseService;

// Store functions for use inside a job or transaction; they throw SqlError.
void writeAppSetting(Sql& sql, const QString& key, const QString& value); // insert or replace
std::optional<QString> readAppSettingValue(Sql& sql, const QString& key);

// Service operations: false or nullopt on failure, with one logged line. A null QString value is
// refused by the table, so saving it gives false and leaves the old value in place.
QFuture<bool> saveAppSetting(DatabaseService& db, const QString& key, const QString& value);
QFuture<std::optional<QString>> readAppSetting(DatabaseService& db, const QString& key);

} // namespace tarvo::data
