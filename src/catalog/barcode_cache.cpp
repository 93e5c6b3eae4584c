/*
 * Keeps product details by barcode in the barcode_cache table. The row functions do the SQL on a
 * connection they are given, and the two future-returning functions run them through the database
 * service with a fallback result for failures. Writing and reading normalise the code in the same
 * way, so a row is found again however its code was punctuated.
 */
#include "catalog/barcode_cache.h"

#include "catalog/barcode.h"
#include "core/date_time_text.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/clock.h"

namespace tarvo::catalog {

namespace {

// An unset optional becomes a null QVariant and so a NULL column, which the reader turns back into
// none.
QVariant optionalValue(const auto& value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

bool writeBarcodeCacheRow(data::Sql& sql, const QDateTime& now, const BarcodeCacheEntry& entry)
{
    const QString code = normalizeBarcode(entry.barcode.trimmed());
    const QString name = entry.name.trimmed();
    // Checked after normalising, so a code without digits, such as "ABC", is refused too.
    if (code.isEmpty() || name.isEmpty())
        return false;
    sql.execute(QStringLiteral("INSERT OR REPLACE INTO barcode_cache "
                               "(barcode, product_name, category, source, suggested_price, vat_rate, updated_at) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        { code, name, optionalValue(entry.category), entry.source, optionalValue(entry.suggestedPrice),
            optionalValue(entry.vatRate), core::isoLocalText(now) });
    return true;
}

std::optional<BarcodeCacheRow> readBarcodeCacheRow(data::Sql& sql, const QString& code)
{
    const QString key = normalizeBarcode(code.trimmed());
    if (key.isEmpty())
        return std::nullopt;
    const auto row = sql.queryOne(QStringLiteral("SELECT barcode, product_name, category, source, suggested_price, "
                                                 "vat_rate, updated_at FROM barcode_cache WHERE barcode = ?"),
        { key });
    if (!row)
        return std::nullopt;
    BarcodeCacheRow result;
    result.barcode = row->value(QStringLiteral("barcode")).toString();
    result.productName = row->value(QStringLiteral("product_name")).toString();
    const QVariant category = row->value(QStringLiteral("category"));
    if (!category.isNull())
        result.category = category.toString();
    result.source = row->value(QStringLiteral("source")).toString();
    const QVariant price = row->value(QStringLiteral("suggested_price"));
    if (!price.isNull()) {
        bool ok = false;
        // Accepts a decimal comma: "12,50" gives 12.5. "1.234,50" turns into "1.234.50", which
        // fails to parse and leaves the price none.
        const double value = price.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok)
            result.suggestedPrice = value;
    }
    // The raw value is kept beside the parsed one because text such as "10.0" fails toInt and
    // leaves vatRate none; the lookup service parses the raw value itself.
    result.rawVatRate = row->value(QStringLiteral("vat_rate"));
    if (!result.rawVatRate.isNull()) {
        bool ok = false;
        const int vat = result.rawVatRate.toString().trimmed().toInt(&ok);
        if (ok)
            result.vatRate = vat;
    }
    result.updatedAt = row->value(QStringLiteral("updated_at")).toString();
    return result;
}

QFuture<bool> writeBarcodeCache(data::DatabaseService& database, const platform::Clock& clock, BarcodeCacheEntry entry)
{
    // Taken before the work is handed over, so updated_at is the time of the request. The lambda
    // copies the entry and the time and needs nothing from this call's stack.
    const QDateTime now = clock.now();
    return database.runOr<bool>(QStringLiteral("Barkod önbelleği yazılırken hata oluştu: "), false,
        [entry, now](data::Sql& sql) { return writeBarcodeCacheRow(sql, now, entry); });
}

QFuture<std::optional<BarcodeCacheRow>> readBarcodeCache(data::DatabaseService& database, QString code)
{
    return database.runOr<std::optional<BarcodeCacheRow>>(QStringLiteral("Barkod önbelleği okunurken hata oluştu: "),
        std::nullopt, [code](data::Sql& sql) { return readBarcodeCacheRow(sql, code); });
}

} // namespace tarvo::catalog
