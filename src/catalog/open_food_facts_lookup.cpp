/*
 * Finds a product name for a barcode by trying the cheapest source first and stopping at the first
 * usable name. Names from a local product or from Open Food Facts are written to the cache, so a
 * later lookup can end at the first step. Names typed by hand enter the same cache through
 * cacheManualBarcode, under the same normalised code.
 */
#include "catalog/open_food_facts_lookup.h"

#include "catalog/barcode.h"
#include "catalog/barcode_cache.h"
#include "catalog/barcode_lookup_result.h"
#include "catalog/online_barcode_sources.h"
#include "catalog/product_store.h"
#include "platform/clock.h"

#include <QCoroFuture>

namespace tarvo::catalog {

OpenFoodFactsLookup::OpenFoodFactsLookup(data::DatabaseService& database, ProductStore& products,
    OpenFoodFactsClient& openFoodFacts, std::shared_ptr<const platform::Clock> clock)
    : m_database(database)
    , m_products(products)
    , m_openFoodFacts(openFoodFacts)
    , m_clock(std::move(clock))
{
}

QCoro::Task<QuickLookupResult> OpenFoodFactsLookup::lookupProductName(QString text)
{
    const QString code = normalizeBarcode(text.trimmed());
    if (code.isEmpty())
        co_return QuickLookupResult {};
    try {
        auto readingCache = readBarcodeCache(m_database, code);
        const std::optional<BarcodeCacheRow> cached = co_await readingCache;
        // A cached row with a blank name does not end the search; the local products are still
        // tried.
        if (cached && !cached->productName.trimmed().isEmpty())
            co_return QuickLookupResult { true, cached->productName.trimmed(), true };

        auto findingProduct = m_products.findProductByBarcode(code);
        const std::optional<ProductRecord> product = co_await findingProduct;
        // A local product with a blank name is passed over too, and the online source is asked.
        if (product && !product->name.trimmed().isEmpty()) {
            const QString name = product->name.trimmed();
            // A null category is stored as none, while an empty one is passed on as text.
            auto writing = writeBarcodeCache(m_database, *m_clock,
                { code, name, cache_source::kLocalProduct,
                    product->category.isNull() ? std::nullopt : std::optional<QString>(product->category), {}, {} });
            co_await writing;
            co_return QuickLookupResult { true, name, true };
        }

        auto asking = m_openFoodFacts.queryOpenFoodFacts(code);
        const std::optional<QString> name = co_await asking;
        if (!name)
            co_return QuickLookupResult {};
        auto writing = writeBarcodeCache(m_database, *m_clock, { code, *name, lookup_source::kOpenFoodFacts, {}, {}, {} });
        co_await writing;
        // Reported as not local although it was just cached; the next lookup that finds it in the
        // cache reports true.
        co_return QuickLookupResult { true, *name, false };
    } catch (...) {
        // Catches failures of the cache writes as well as of the reads, so a name whose write
        // throws is also reported as not found.
        co_return QuickLookupResult {};
    }
}

QCoro::Task<> OpenFoodFactsLookup::cacheManualBarcode(QString barcode, QString category, QString name)
{
    // Must be normalised the way lookupProductName does it, or the lookup would search under
    // another key.
    const QString code = normalizeBarcode(barcode.trimmed());
    const QString trimmed = name.trimmed();
    if (code.isEmpty() || trimmed.isEmpty())
        co_return;
    try {
        auto writing = writeBarcodeCache(m_database, *m_clock, { code, trimmed, cache_source::kManual, category, {}, {} });
        co_await writing;
    } catch (...) {
    }
}

} // namespace tarvo::catalog
