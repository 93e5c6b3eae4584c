#pragma once

#include <QDateTime>
#include <QFuture>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
class Sql;
} // namespace tarvo::data

namespace tarvo::platform {
class Clock;
}

namespace tarvo::catalog {

// Cache sources besides the lookup chain's own tags.
namespace cache_source {
inline const QString kLocalProduct = QStringLiteral("local_product");
inline const QString kManual = QStringLiteral("manual");
} // namespace cache_source

// One barcode_cache row; a missing optional column is none.
struct BarcodeCacheRow {
    QString barcode;
    QString productName;
    std::optional<QString> category;
    QString source;
    std::optional<double> suggestedPrice; // none also when the stored value is no number
    std::optional<int> vatRate;
    QVariant rawVatRate; // as stored
    QString updatedAt;
};

struct BarcodeCacheEntry {
    QString barcode;
    QString name;
    QString source;
    std::optional<QString> category;
    std::optional<double> suggestedPrice;
    std::optional<int> vatRate;
};

// Store functions (they throw SqlError). The write replaces a row of the same code whole; false, with
// nothing written, when the normalised code or the trimmed name is empty.
bool writeBarcodeCacheRow(data::Sql& sql, const QDateTime& now, const BarcodeCacheEntry& entry);
std::optional<BarcodeCacheRow> readBarcodeCacheRow(data::Sql& sql, const QString& code);

// The cache operations: a database failure is logged and gives false / none.
QFuture<bool> writeBarcodeCache(data::DatabaseService& database, const platform::Clock& clock, BarcodeCacheEntry entry);
QFuture<std::optional<BarcodeCacheRow>> readBarcodeCache(data::DatabaseService& database, QString code);

} // namespace tarvo::catalog
