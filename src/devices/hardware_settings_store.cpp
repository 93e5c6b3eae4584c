/*
 * Reads and writes the single configuration row of the till. Writing refuses an unsendable
 * terminal id, then inserts or updates inside one transaction and insists on exactly one changed
 * row. Reading checks the type of each listed column before the row is mapped, so a row that does
 * not fit is rejected as a whole. The functions that take a Sql throw, and the ones that take a
 * DatabaseService go through runOr with a log text and a fallback value.
 */
#include "devices/hardware_settings_store.h"

#include "core/record_reader.h"
#include "data/database_service.h"
#include "devices/terminal/terminal_protocol.h"

#include <stdexcept>

namespace tarvo::devices {

namespace {

enum class ColumnKind { number, text };

struct KindRule {
    const char* column;
    ColumnKind kind;
};

// What each column must hold. A value of another storage class (text in a number or 0/1 column, a
// number or blob in a text column) means the row was not written by this program: rather than guess
// at part of a device configuration, the whole row is treated as unreadable.
const KindRule kKindRules[] = {
    { "paper_width_mm", ColumnKind::number },
    { "printer_name", ColumnKind::text },
    { "pos_host", ColumnKind::text },
    { "pos_port", ColumnKind::number },
    { "pos_terminal_id", ColumnKind::text },
    { "simulation_mode", ColumnKind::number },
    { "pos_timeout_seconds", ColumnKind::number },
    { "terminal_brand", ColumnKind::text },
    { "ad_media_paths", ColumnKind::text },
    { "ads_enabled", ColumnKind::number },
    { "printer_enabled", ColumnKind::number },
    { "okc_enabled", ColumnKind::number },
};

// Only words the error message; whether a type fits is decided in checkStorageClasses.
QString storageClassName(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return QStringLiteral("tam sayı");
    case QMetaType::Double:
        return QStringLiteral("ondalık sayı");
    case QMetaType::QString:
        return QStringLiteral("metin");
    case QMetaType::QByteArray:
        return QStringLiteral("ikili veri");
    default:
        return value.typeName() ? QString::fromLatin1(value.typeName()) : QStringLiteral("bilinmeyen");
    }
}

// Stops at the first mismatch. A pos_port that arrives as the text "9100" throws although it could
// be converted, while 9100.0 passes, since a number column accepts integer and real alike.
void checkStorageClasses(const QVariantMap& row)
{
    for (const KindRule& rule : kKindRules) {
        const QVariant value = row.value(QString::fromLatin1(rule.column));
        if (value.isNull()) // a missing column or value takes its default
            continue;
        const int type = value.metaType().id();
        const bool fits = rule.kind == ColumnKind::number ? (type == QMetaType::LongLong || type == QMetaType::Double)
                                                          : type == QMetaType::QString;
        if (!fits) {
            throw std::runtime_error(QStringLiteral("%1 sütununda beklenmeyen türde değer (%2)")
                                         .arg(QString::fromLatin1(rule.column), storageClassName(value))
                                         .toStdString());
        }
    }
}

// Looks at the trimmed text, as the settings form does in its own check.
void checkTerminalId(const HardwareSettings& settings)
{
    if (!terminal::isSendableTerminalField(settings.terminalId.trimmed())) {
        throw std::invalid_argument(
            "Terminal numarası '|', ';' ya da kontrol karakteri içeremez; POS'a gönderilemezdi");
    }
}

void expectOneRow(int changes)
{
    if (changes != 1) {
        throw std::runtime_error(
            QStringLiteral("donanım ayarları satırı yazılamadı (%1 satır değişti)").arg(changes).toStdString());
    }
}

// Follows the order of hardwareSettingsColumns(). Both statements build their column lists from
// the same function, so the n-th value meets the n-th "?"; an order of its own here would put
// values into the wrong columns.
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
    // One "?" per column: three columns would give "?,?,?".
    const QString placeholders = QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(','));
    const int changes = sql.execute(
        QStringLiteral("INSERT INTO hardware_settings (%1) VALUES (%2)").arg(columns.join(QLatin1Char(',')), placeholders),
        rowValues(settings));
    expectOneRow(changes);
}

// The terminal id is checked first, so a refusal comes before the table is even read. The look for
// a row and the write that depends on it share one transaction.
void writeHardwareSettings(data::Sql& sql, const HardwareSettings& settings)
{
    checkTerminalId(settings);
    sql.transaction([&] {
        const std::optional<QVariantMap> existing = readHardwareSettingsRow(sql);
        if (!existing) {
            insertHardwareSettingsRow(sql, settings);
            return;
        }
        QStringList assignments;
        for (const QString& column : hardwareSettingsColumns())
            assignments.append(column + QStringLiteral(" = ?"));
        QVariantList values = rowValues(settings);
        // The old id goes last, to match the "?" after WHERE. It need not be 1: a row with id 7 is
        // found by 7 and gets id 1 through the assignments, because the written map always carries
        // id 1.
        values.append(core::readInt(*existing, QStringLiteral("id"), 1));
        expectOneRow(sql.execute(
            QStringLiteral("UPDATE hardware_settings SET %1 WHERE id = ?").arg(assignments.join(QStringLiteral(", "))),
            values));
    });
}

HardwareSettings readHardwareSettings(data::Sql& sql)
{
    const std::optional<QVariantMap> row = readHardwareSettingsRow(sql);
    if (!row)
        return HardwareSettings();
    checkStorageClasses(*row);
    return hardwareSettingsFromMap(*row);
}

QFuture<HardwareSettings> loadHardwareSettings(data::DatabaseService& db)
{
    return db.runOr(QStringLiteral("Donanım ayarları getirilirken hata oluştu: "), HardwareSettings(),
        [](data::Sql& sql) { return readHardwareSettings(sql); });
}

QFuture<bool> saveHardwareSettings(data::DatabaseService& db, const HardwareSettings& settings)
{
    // The settings are captured by value, because the job can run after this function has
    // returned.
    return db.runOr(QStringLiteral("Donanım ayarları kaydedilirken hata oluştu: "), false, [settings](data::Sql& sql) {
        writeHardwareSettings(sql, settings);
        return true;
    });
}

// An unreadable row arrives here as the defaults, where adverts are off, and so gives an empty
// media list.
QFuture<AdvertSettings> loadAdvertSettings(data::DatabaseService& db)
{
    return loadHardwareSettings(db).then([](const HardwareSettings& settings) {
        return AdvertSettings { settings.adsEnabled, settings.adsEnabled ? settings.adMediaPaths : QStringList() };
    });
}

} // namespace tarvo::devices
