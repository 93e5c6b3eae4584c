#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::catalog {

class OpenFoodFactsClient;
class ProductStore;

struct QuickLookupResult {
    bool found = false;
    std::optional<QString> name;
    bool fromLocal = false; // the name came from the cache or a local product
};

// The short name lookup of the quick product add: the cache, then the local products, then Open
// Food Facts; local and online finds are written to the cache. Never throws for a source failure.
class OpenFoodFactsLookup {
public:
    OpenFoodFactsLookup(data::DatabaseService& database, ProductStore& products, OpenFoodFactsClient& openFoodFacts,
        std::shared_ptr<const platform::Clock> clock);
    virtual ~OpenFoodFactsLookup() = default;

    virtual QCoro::Task<QuickLookupResult> lookupProductName(QString text);
    // Remembers a name typed in by hand with its category; failures are ignored.
    QCoro::Task<> cacheManualBarcode(QString barcode, QString category, QString name);

    OpenFoodFactsClient& client() { return m_openFoodFacts; }

private:
    data::DatabaseService& m_database;
    ProductStore& m_products;
    OpenFoodFactsClient& m_openFoodFacts;
    std::shared_ptr<const platform::Clock> m_clock;
};

} // namespace tarvo::catalog
