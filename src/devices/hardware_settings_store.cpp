#include "devices/hardware_settings_store.h"

#include "core/record_reader.h"
#include "data/database_service.h"

namespace tarvo::devices {

namespace {

QVariantList rowValues(const HardwareSettings& settings)
{
    const QVariantMap row = hardwareSettingsToMap(settings);
    QVariantList values;
    for (const QString& column : hardwareSettingsColumns())
        values.append(row.value(column));
    return values;
}

} // namespace

std::optional<QVariantMap> readHardwareSettingsRow(data::Sql& sql)
{
    return sql.queryOne(QStringLiteral("SELECT * FROM hardware_settings LIMIT 1"));
}

void insertHardwareSettingsRow(data::Sql& sql, const HardwareSettings& settings)
{
    const QStringList& columns = hardwareSettingsColumns();
    const QString placeholders = QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
    sql.execute(
        QStringLiteral("INSERT INTO hardware_settings (%1) VALUES (%2)").arg(columns.join(QLatin1Char(',')), placeholders),
        rowValues(settings));
}

void writeHardwareSettings(data::Sql& sql, const HardwareSettings& settings)
{
    const std::optional<QVariantMap> existing = readHardwareSettingsRow(sql);
    if (!existing) {
        insertHardwareSettingsRow(sql, settings);
        return;
    }
    QStringList assignments;
    for (const QString& column : hardwareSettingsColumns())
        assignments.append(column + QStringLiteral(" = ?"));
    QVariantList values = rowValues(settings);
    values.append(core::readInt(*existing, QStringLiteral("id"), 1));
    sql.execute(QStringLiteral("UPDATE hardware_settings SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", "))),
        values);
}

QFuture<HardwareSettings> loadHardwareSettings(data::DatabaseService& db)
{
    return db.runOr(QStringLiteral("Donanım ayarları getirilirken hata oluştu: "), HardwareSettings(), [](data::Sql& sql) {
        const std::optional<QVariantMap> row = readHardwareSettingsRow(sql);
        return row ? hardwareSettingsFromMap(*row) : HardwareSettings();
    });
}

QFuture<bool> saveHardwareSettings(data::DatabaseService& db, const HardwareSettings& settings)
{
    return db.runOr(QStringLiteral("Donanım ayarları kaydedilirken hata oluştu: "), false, [settings](data::Sql& sql) {
        writeHardwareSettings(sql, settings);
        return true;
    });
}

QFuture<AdvertSettings> loadAdvertSettings(data::DatabaseService& db)
{
    return loadHardwareSettings(db).then([](const HardwareSettings& settings) {
        return AdvertSettings { settings.adsEnabled, settings.adsEnabled ? settings.adMediaPaths : QStringList() };
    });
}

} // namespace tarvo::devices
