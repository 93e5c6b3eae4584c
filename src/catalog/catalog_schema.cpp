/*
 * Prepares the catalogue tables when the database opens: it creates the barcode index and then,
 * unless the setting says it was done, rewrites stored barcodes. The rewrite walks products before
 * variants, filters out codes that are not plain numbers, and asks both tables whether the new
 * form is free before each update. Rewrites and flag share one transaction, so a failed run leaves
 * the flag unset and is tried again at the next opening.
 */
#include "catalog/catalog_schema.h"

#include "catalog/barcode.h"
#include "data/app_settings.h"
#include "platform/log.h"

namespace tarvo::catalog {

namespace {

// Only codes that are plainly a number typed with separators are rewritten; anything else may be an
// internal code whose letters or punctuation matter.
bool isDigitsWithSeparators(const QString& code)
{
    bool digit = false;
    for (const QChar c : code) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digit = true;
        else if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('\t'))
            return false;
    }
    // Separators alone are not a number: "869-12" passes, "--" and an empty code do not.
    return digit;
}

struct StoredCode {
    qint64 id;
    QString code;
};

QList<StoredCode> storedCodes(data::Sql& sql, const QString& table)
{
    // The rows are collected before the caller updates the same table, so no update runs while
    // this query is still stepping through it.
    QList<StoredCode> codes;
    data::Statement s = sql.prepare(
        QStringLiteral("SELECT id, barcode FROM %1 WHERE barcode IS NOT NULL ORDER BY id").arg(table));
    while (s.step())
        codes.append({ s.columnInt64(0), s.columnText(1) });
    return codes;
}

bool codeTaken(data::Sql& sql, const QString& code, const QString& table, qint64 id)
{
    // Products and variants number their rows separately, so the row's own id is left out only in
    // its own table. For product 5 the variants are compared with -1, and variant 5 still counts
    // as a holder.
    const qint64 otherProduct = table == QLatin1String("products") ? id : -1;
    const qint64 otherVariant = table == QLatin1String("product_variants") ? id : -1;
    return sql.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM products WHERE barcode = ? AND id != ?) "
                                     "OR EXISTS (SELECT 1 FROM product_variants WHERE barcode = ? AND barcode IS NOT NULL "
                                     "AND TRIM(barcode) != '' AND id != ?)"),
               { code, otherProduct, code, otherVariant })
               .toInt()
        != 0;
}

} // namespace

int normalizeStoredBarcodes(data::Sql& sql)
{
    return sql.transaction([&] {
        int rewritten = 0;
        // Table names come from this list only.
        for (const QString& table : { QStringLiteral("products"), QStringLiteral("product_variants") }) {
            for (const StoredCode& stored : storedCodes(sql, table)) {
                if (!isDigitsWithSeparators(stored.code))
                    continue;
                const QString normal = normalizeBarcode(stored.code);
                if (normal == stored.code)
                    continue;
                // Earlier updates in this transaction are visible here. When two codes share one
                // normal form, the first one visited takes it and the second stays as it was.
                if (codeTaken(sql, normal, table, stored.id)) {
                    platform::logFailure(QStringLiteral("Barkod normal biçime getirilmedi, kod kullanımda: "),
                        QStringLiteral("%1 → %2").arg(stored.code, normal));
                    continue;
                }
                sql.execute(QStringLiteral("UPDATE %1 SET barcode = ? WHERE id = ?").arg(table), { normal, stored.id });
                ++rewritten;
            }
        }
        // Set even when some codes were skipped as taken, so those are not tried again at later
        // openings.
        data::writeAppSetting(sql, QString::fromLatin1(kBarcodesNormalizedKey), QStringLiteral("1"));
        return rewritten;
    });
}

void prepareCatalogSchema(data::Sql& sql)
{
    try {
        sql.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode)"));
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Ürün barkod dizini oluşturulurken hata oluştu: "));
    }
    // A separate try block, so a failed index does not hold back the rewrite; a failure to read
    // the flag ends here as well.
    try {
        if (data::readAppSettingValue(sql, QString::fromLatin1(kBarcodesNormalizedKey)) != QStringLiteral("1"))
            normalizeStoredBarcodes(sql);
    } catch (...) {
        platform::logCurrentException(QStringLiteral("Barkodlar normal biçime getirilirken hata oluştu: "));
    }
}

} // namespace tarvo::catalog
