#pragma once

#include "catalog/barcode_lookup_result.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::catalog {

class BarcodeSiteClient;
class CloudBarcodeClient;
class OpenFoodFactsLookup;
class ProductStore;

// One entry of the built-in sample archive.
struct SampleArchiveEntry {
    QString barcode;
    QString name;
    QString category;
    QVariant taxRate;
};

// Looks a normalised code up in the sample archive; none when it has no entry.
using SampleArchiveLookup = std::function<std::optional<SampleArchiveEntry>(const QString& code)>;

// The lookup chain for barcodes missing from the catalogue: local products, the sample archive, the
// cache, then the barcode web site, its search API and Open Food Facts. The first source that knows
// the code answers; online finds are cached so the next lookup stays local. A failing source counts
// as one that does not know the code: nothing here throws. Each screen that scans makes its own; the
// clients are shared and must outlive it.
class BarcodeLookupService {
public:
    BarcodeLookupService(data::DatabaseService& database, ProductStore& products,
        std::shared_ptr<const platform::Clock> clock, SampleArchiveLookup archive, BarcodeSiteClient& site,
        CloudBarcodeClient& api, OpenFoodFactsLookup& openFoodFacts);

    QCoro::Task<std::optional<BarcodeLookupResult>> lookupBarcode(QString text);

    // Stores the found product with an opening stock of 100 (journaled) and remembers an online find
    // in the cache. The new id, or 0 or less when the insert failed (then nothing is written).
    QCoro::Task<qint64> createProductFromLookup(BarcodeLookupResult result);

private:
    data::DatabaseService& m_database;
    ProductStore& m_products;
    std::shared_ptr<const platform::Clock> m_clock;
    SampleArchiveLookup m_archive;
    BarcodeSiteClient& m_site;
    CloudBarcodeClient& m_api;
    OpenFoodFactsLookup& m_openFoodFacts;
};

} // namespace tarvo::catalog
