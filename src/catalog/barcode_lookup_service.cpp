/*
 * Finds a product for a barcode by asking one source after another and stopping at the first hit:
 * the product table, the sample archive, the barcode cache, the barcode site, the cloud API and
 * last the Open Food Facts name lookup. Hits from the site and the API are written to the cache,
 * so a later lookup can end there before going online. A result can then be turned into a product,
 * which also refreshes the cache with the values used.
 */
#include "catalog/barcode_lookup_service.h"

#include "catalog/barcode.h"
#include "catalog/barcode_cache.h"
#include "catalog/barcode_source_parsers.h"
#include "catalog/online_barcode_sources.h"
#include "catalog/open_food_facts_lookup.h"
#include "catalog/product_store.h"
#include "platform/clock.h"

#include <QCoroFuture>

namespace tarvo::catalog {

namespace {

// Null, empty and whitespace-only values all give the fallback; other text comes back trimmed.
QString textOr(const QVariant& value, const QString& fallback)
{
    const QString text = value.toString().trimmed();
    return value.isNull() || text.isEmpty() ? fallback : text;
}

// Reads "12,50" as 12.5; null or unreadable text gives 0, which a lookup result uses for "no
// price".
double priceOf(const QVariant& value)
{
    if (value.isNull())
        return 0;
    bool ok = false;
    const double price = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? price : 0;
}

} // namespace

// The clock must not be null, since each cache write dereferences it. The archive may be empty,
// and its step is then skipped.
BarcodeLookupService::BarcodeLookupService(data::DatabaseService& database, ProductStore& products,
    std::shared_ptr<const platform::Clock> clock, SampleArchiveLookup archive, BarcodeSiteClient& site,
    CloudBarcodeClient& api, OpenFoodFactsLookup& openFoodFacts)
    : m_database(database)
    , m_products(products)
    , m_clock(std::move(clock))
    , m_archive(std::move(archive))
    , m_site(site)
    , m_api(api)
    , m_openFoodFacts(openFoodFacts)
{
}

QCoro::Task<std::optional<BarcodeLookupResult>> BarcodeLookupService::lookupBarcode(QString text)
{
    // All sources are asked with this normalised code; input without digits ends here before any
    // of them is reached.
    const QString code = normalizeBarcode(text.trimmed());
    if (code.isEmpty())
        co_return std::nullopt;

    // An exception in this step counts as a miss, so a failing product store does not stop the
    // remaining sources from being asked.
    try {
        auto findingProduct = m_products.findProductByBarcode(code);
        const std::optional<ProductRecord> product = co_await findingProduct;
        if (product) {
            // The whole row goes into the result; together with the local_db source it makes
            // isLocalProduct() true, which later keeps the product out of the cache.
            const QVariantMap row = product->toMap();
            co_return BarcodeLookupResult { code, textOr(row.value(QStringLiteral("name")), QStringLiteral("Ürün")),
                priceOf(row.value(QStringLiteral("price"))), lookup_source::kLocalDb,
                textOr(row.value(QStringLiteral("category")), QStringLiteral("Genel")),
                parseVatRate(row.value(QStringLiteral("vat_rate"))), row };
        }
    } catch (...) {
    }

    if (m_archive) {
        // As with the product table, an exception here only moves the lookup on to the cache.
        try {
            if (const auto entry = m_archive(code)) {
                co_return BarcodeLookupResult { code, textOr(entry->name, QStringLiteral("Ürün")), 0,
                    lookup_source::kMasterCatalog, textOr(entry->category, QStringLiteral("Genel")),
                    parseVatRate(entry->taxRate), std::nullopt };
            }
        } catch (...) {
        }
    }

    auto readingCache = readBarcodeCache(m_database, code);
    const std::optional<BarcodeCacheRow> cached = co_await readingCache;
    // A cached row with a blank name is passed over, and the online sources get their turn.
    if (cached && !cached->productName.trimmed().isEmpty()) {
        // The stored VAT value goes through the same parser as the other local sources, not
        // through the row's own vatRate, which is none for text that is not a whole number.
        co_return BarcodeLookupResult { code, cached->productName.trimmed(), cached->suggestedPrice.value_or(0),
            lookup_source::kBarcodeCache, textOr(cached->category.value_or(QString()), QStringLiteral("Genel")),
            parseVatRate(cached->rawVatRate), std::nullopt };
    }

    auto askingSite = m_site.fetchBarcodeSite(code);
    const std::optional<BarcodeSiteHit> siteHit = co_await askingSite;
    if (siteHit) {
        // Stored under the barcode the site returned, not the one asked for. The outcome of the
        // write is ignored: a failed write gives false and the hit is still returned.
        auto writing = writeBarcodeCache(m_database, *m_clock,
            { siteHit->barcode, siteHit->name, lookup_source::kSite, siteHit->category, siteHit->price, siteHit->vatRate });
        co_await writing;
        co_return BarcodeLookupResult { siteHit->barcode, siteHit->name, siteHit->price, lookup_source::kSite,
            siteHit->category, siteHit->vatRate, std::nullopt };
    }

    auto askingApi = m_api.queryCloudBarcodeApi(code);
    const std::optional<CloudBarcodeHit> apiHit = co_await askingApi;
    if (apiHit) {
        // The VAT rate is left empty in the cache, because the 10 in the result below is a default
        // and not something the API reported.
        auto writing = writeBarcodeCache(m_database, *m_clock,
            { apiHit->barcode, apiHit->name, lookup_source::kCloudApi, QStringLiteral("Genel"), apiHit->price, {} });
        co_await writing;
        co_return BarcodeLookupResult { apiHit->barcode, apiHit->name, apiHit->price, lookup_source::kCloudApi,
            QStringLiteral("Genel"), 10, std::nullopt };
    }

    auto askingOpenFoodFacts = m_openFoodFacts.lookupProductName(code);
    const QuickLookupResult named = co_await askingOpenFoodFacts;
    if (named.found && named.name && !named.name->trimmed().isEmpty()) {
        const QString name = named.name->trimmed();
        // An online find has been cached by the name lookup already.
        if (named.fromLocal) {
            // Only the name is known at this point, so category, price and VAT rate are stored as
            // none instead of the defaults returned below.
            auto writing = writeBarcodeCache(m_database, *m_clock, { code, name, lookup_source::kOpenFoodFacts, {}, {}, {} });
            co_await writing;
        }
        co_return BarcodeLookupResult { code, name, 0, lookup_source::kOpenFoodFacts, QStringLiteral("Genel"), 10,
            std::nullopt };
    }
    co_return std::nullopt;
}

// Inserts the find as a stock-tracked product with an opening stock of 100, a critical level of 10
// and a buying price of 0, then returns the new id.
QCoro::Task<qint64> BarcodeLookupService::createProductFromLookup(BarcodeLookupResult result)
{
    QVariantMap values {
        { QStringLiteral("barcode"), result.barcode },
        { QStringLiteral("name"), result.name },
        { QStringLiteral("category"), result.category },
        { QStringLiteral("stock"), 100 },
        { QStringLiteral("price"), result.price },
        { QStringLiteral("buy_price"), 0.0 },
        { QStringLiteral("vat_rate"), result.vatRate },
        { QStringLiteral("critical_stock"), 10 },
        { QStringLiteral("unit_type"), QStringLiteral("Adet") },
        { QStringLiteral("is_stock_tracked"), 1 },
    };
    auto inserting = m_products.insertProduct(values);
    const qint64 id = co_await inserting;
    // Nothing is cached unless the insert gave a positive id. A local find is left out because the
    // product table is asked before the cache anyway.
    if (id > 0 && !result.isLocalProduct()) {
        // Replaces the row the lookup may have written for this code. A price of 0 is stored as
        // none, so "unknown" does not become a suggested price; 12.5 is stored as it is.
        auto writing = writeBarcodeCache(m_database, *m_clock,
            { result.barcode, result.name, result.source, result.category,
                result.price > 0 ? std::optional<double>(result.price) : std::nullopt, result.vatRate });
        co_await writing;
    }
    co_return id;
}

} // namespace tarvo::catalog
