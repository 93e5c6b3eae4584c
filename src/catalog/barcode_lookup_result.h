#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::catalog {

// Where a lookup found its product.
namespace lookup_source {
inline const QString kLocalDb = QStringLiteral("local_db");
inline const QString kMasterCatalog = QStringLiteral("master_catalog");
inline const QString kBarcodeCache = QStringLiteral("barcode_cache");
inline const QString kSite = QStringLiteral("barkod_bankasi_web");
inline const QString kCloudApi = QStringLiteral("cloud_api");
inline const QString kOpenFoodFacts = QStringLiteral("openfoodfacts");
} // namespace lookup_source

// One product found by the barcode lookup chain.
struct BarcodeLookupResult {
    QString barcode;
    QString name;
    double price = 0; // 0 when the source gives none
    QString source;
    QString category = QStringLiteral("Genel");
    int vatRate = 10;
    std::optional<QVariantMap> row; // the products row, only for a local find

    bool isLocalProduct() const { return source == lookup_source::kLocalDb && row.has_value(); }
    bool operator==(const BarcodeLookupResult&) const = default;
};

inline BarcodeLookupResult lookupResultWithPrice(BarcodeLookupResult result, double price)
{
    result.price = price;
    return result;
}

} // namespace tarvo::catalog
