/*
 * Reads and writes text settings by key in the app_settings table, with plain functions for code
 * that already holds an Sql and future-returning ones that run the same functions as database
 * jobs.
 */
#include "data/app_settings.h"

#include "data/database_service.h"

namespace tarvo::data {

void writeAppSetting(Sql& sql, const QString& key, const QString& value)
{
    sql.execute(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES (?, ?)"), { key, value });
}

std::optional<QString> readAppSettingValue(Sql& sql, const QString& key)
{
    Statement stmt = sql.prepare(QStringLiteral("SELECT value FROM app_settings WHERE key = ? LIMIT 1"));
    stmt.bind(1, key);
    if (!stmt.step())
        return std::nullopt;
    return stmt.columnText(0);
}

QFuture<bool> saveAppSetting(DatabaseService& db, const QString& key, const QString& value)
{
    return db.runOr(QStringLiteral("Uygulama ayarı kaydedilirken hata oluştu: "), false, [key, value](Sql& sql) {
        writeAppSetting(sql, key, value);
        return true;
    });
}

// nullopt stands for a missing key as well as for a failed read, so callers cannot tell the two
// apart here.
QFuture<std::optional<QString>> readAppSetting(DatabaseService& db, const QString& key)
{
    return db.runOr(QStringLiteral("Uygulama ayarı okunurken hata oluştu: "), std::optional<QString>(),
        [key](Sql& sql) { return readAppSettingValue(sql, key); });
}

} // namespace tarvo::data
