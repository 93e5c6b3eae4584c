/*
 * Pins down what barcode_cache holds after each way of writing to it: the online lookup, the quick
 * name lookup, a manual entry, a direct write, and the creation of a product from a lookup result.
 * Fake servers stand in for the site, the API and Open Food Facts, and the rows are read back from
 * the database afterwards. The test clock stands still unless it is advanced, so updated_at can be
 * compared exactly. Database failures are provoked to show what a writer leaves behind.
 */
#include "barcode_lookup_fakes.h"

#include "catalog/barcode_cache.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tarvo::catalog::BarcodeLookupResult;
using tarvo::test::FakeAnswer;
using tarvo::test::LookupTest;

namespace {

// This is the digits-only form under which the row is stored; the rewrite test reaches the same
// row through 869-0000-000123.
const QString kCode = QStringLiteral("8690000000123");

// A missing row gives a text and not a null value, so a check that a column is NULL fails instead
// of passing because there was no row.
QVariant col(const std::optional<QVariantMap>& row, const char* name)
{
    return row ? row->value(QString::fromLatin1(name)) : QVariant(QStringLiteral("<no row>"));
}

} // namespace

// What each writer leaves in the cache: the site its category, price and VAT; the API "Genel" and its
// price; Open Food Facts only the name; the quick add's local and manual rows their category only.
TEST_F(LookupTest, CacheRowPerSource)
{
    // Each fake knows a single code and answers 404 to the rest, so a code travels down the chain
    // until it reaches the source meant for it.
    site.answer = [](const tarvo::test::SeenRequest& request) {
        const QString code = request.query.queryItemValue(QStringLiteral("search"));
        // The page writes the price with a decimal comma, and 5,25 TL must arrive in the cache as
        // 5.25.
        if (code == QLatin1String("8690000000001"))
            return FakeAnswer(200, tarvo::test::sitePage(QStringLiteral("| 8690000000001 | Çay | Temel Gıda | 1 | 5,25 TL |")));
        return FakeAnswer(404);
    };
    api.answer = [](const tarvo::test::SeenRequest& request) {
        // The reply names neither a category nor a VAT rate. The category is cached as Genel,
        // while the rate stays NULL instead of taking a default.
        if (request.query.queryItemValue(QStringLiteral("barcode")) == QLatin1String("8690000000002"))
            return FakeAnswer(200, R"({"name":"Su","price":3.5})", "application/json");
        return FakeAnswer(404);
    };
    off.answer = [](const tarvo::test::SeenRequest& request) {
        if (request.path.contains(QLatin1String("8690000000003")))
            return FakeAnswer(200, tarvo::test::offProduct(QStringLiteral("Yoğurt")), "application/json");
        return FakeAnswer(404);
    };
    // The API is asked only when a token is set; without this the second code would find nothing.
    setToken(QStringLiteral("t"));
    addProduct({ { "barcode", "8690000000004" }, { "name", " Peynir " }, { "category", "Şarküteri" } });

    ASSERT_TRUE(lookup(QStringLiteral("8690000000001")));
    ASSERT_TRUE(lookup(QStringLiteral("8690000000002")));
    ASSERT_TRUE(lookup(QStringLiteral("8690000000003")));
    // The quick lookup finds the product in the database, trims its name and copies it into the
    // cache as local_product.
    const auto local = await(nameLookup->lookupProductName(QStringLiteral("8690000000004")));
    EXPECT_TRUE(local.found && local.fromLocal);
    EXPECT_EQ(local.name, QStringLiteral("Peynir"));
    // The 12 digits are stored as 13 with a leading zero, so the row is looked for under
    // 0123456789012 below.
    await(nameLookup->cacheManualBarcode(QStringLiteral("123456789012"), QStringLiteral("Manav"), QStringLiteral(" Elma ")));

    // A QVariant without a value means that the column must be NULL in the row.
    struct Expected {
        const char* code;
        const char* name;
        QVariant category;
        const char* source;
        QVariant price;
        QVariant vat;
    };
    const Expected expected[] = {
        { "8690000000001", "Çay", QStringLiteral("Temel Gıda"), "barkod_bankasi_web", 5.25, 1 },
        { "8690000000002", "Su", QStringLiteral("Genel"), "cloud_api", 3.5, QVariant() },
        { "8690000000003", "Yoğurt", QVariant(), "openfoodfacts", QVariant(), QVariant() },
        { "8690000000004", "Peynir", QStringLiteral("Şarküteri"), "local_product", QVariant(), QVariant() },
        { "0123456789012", "Elma", QStringLiteral("Manav"), "manual", QVariant(), QVariant() },
    };
    for (const Expected& e : expected) {
        const auto row = cacheRow(QString::fromLatin1(e.code));
        SCOPED_TRACE(e.code);
        ASSERT_TRUE(row);
        EXPECT_EQ(col(row, "product_name").toString(), QString::fromUtf8(e.name));
        EXPECT_EQ(col(row, "category"), e.category);
        EXPECT_EQ(col(row, "source").toString(), QString::fromLatin1(e.source));
        EXPECT_EQ(col(row, "suggested_price").isNull(), e.price.isNull());
        if (!e.price.isNull()) {
            EXPECT_DOUBLE_EQ(col(row, "suggested_price").toDouble(), e.price.toDouble());
        }
        EXPECT_EQ(col(row, "vat_rate").isNull(), e.vat.isNull());
        if (!e.vat.isNull()) {
            EXPECT_EQ(col(row, "vat_rate").toInt(), e.vat.toInt());
        }
        EXPECT_EQ(col(row, "updated_at").toString(), QStringLiteral("2026-01-01T09:00:00.000000"));
    }

    // The next quick lookup of the Open Food Facts find is a local one.
    const auto again = await(nameLookup->lookupProductName(QStringLiteral("8690000000003")));
    EXPECT_TRUE(again.found && again.fromLocal);
    // Still the one request from the first lookup, so the repeat was answered from the cache.
    EXPECT_EQ(off.seen.size(), 1u);
}

// A rewrite replaces the whole row (omitted values become NULL); an empty code or name writes nothing.
TEST_F(LookupTest, CacheWritesReplaceWholeRowsAndRefuseBlanks)
{
    using tarvo::catalog::BarcodeCacheEntry;
    // The first write fills every column, so that a value surviving the rewrite would be noticed.
    EXPECT_TRUE(tarvo::test::await(tarvo::catalog::writeBarcodeCache(*db, *clock,
        BarcodeCacheEntry { kCode, QStringLiteral("Eski"), QStringLiteral("barkod_bankasi_web"), QStringLiteral("A"), 9.5, 8 })));
    clock->advanceSecs(60);
    // The dashes are dropped from the code, so this hits the row written above. A minute has
    // passed on the clock, which moves updated_at from 09:00 to 09:01.
    EXPECT_TRUE(tarvo::test::await(tarvo::catalog::writeBarcodeCache(*db, *clock,
        BarcodeCacheEntry { QStringLiteral("869-0000-000123"), QStringLiteral(" Yeni "), QStringLiteral("manual"), std::nullopt, std::nullopt, std::nullopt })));
    const auto row = cacheRow(kCode);
    ASSERT_TRUE(row);
    EXPECT_EQ(col(row, "product_name").toString(), QStringLiteral("Yeni"));
    EXPECT_EQ(col(row, "source").toString(), QStringLiteral("manual"));
    EXPECT_TRUE(col(row, "category").isNull());
    EXPECT_TRUE(col(row, "suggested_price").isNull());
    EXPECT_TRUE(col(row, "vat_rate").isNull());
    EXPECT_EQ(col(row, "updated_at").toString(), QStringLiteral("2026-01-01T09:01:00.000000"));

    // No digit is left of abc, and the name in the next write is blank once trimmed. Both writes
    // return false and the table keeps its single row.
    EXPECT_FALSE(tarvo::test::await(tarvo::catalog::writeBarcodeCache(*db, *clock,
        BarcodeCacheEntry { QStringLiteral("abc"), QStringLiteral("Ad"), QStringLiteral("manual"), {}, {}, {} })));
    EXPECT_FALSE(tarvo::test::await(tarvo::catalog::writeBarcodeCache(*db, *clock,
        BarcodeCacheEntry { QStringLiteral("8690000000999"), QStringLiteral("  "), QStringLiteral("manual"), {}, {}, {} })));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM barcode_cache")), 1);

    // A failing database is logged with the cache's own line and gives false / none.
    failOn(QStringLiteral("INSERT"), QStringLiteral("barcode_cache"));
    tarvo::test::LogCapture log;
    // The entry itself is valid, so false can come only from the failing insert.
    EXPECT_FALSE(tarvo::test::await(tarvo::catalog::writeBarcodeCache(*db, *clock,
        BarcodeCacheEntry { QStringLiteral("8690000000999"), QStringLiteral("Ad"), QStringLiteral("manual"), {}, {}, {} })));
    EXPECT_EQ(log.count(QStringLiteral("Barkod önbelleği yazılırken hata oluştu: ")), 1);
}

// A looked-up product is stored with an opening stock of 100 (journaled) and remembered in the cache
// under its source; a local find writes no cache row, and a failed insert writes nothing at all.
TEST_F(LookupTest, CreateProductFromLookup)
{
    struct Case {
        // The initialisers below run in this order: barcode, name, price, source, category, VAT
        // rate, local row.
        BarcodeLookupResult result;
        bool cached;
    };
    // Only the local_db case carries a row, and it is the one that must not be written to the
    // cache.
    const QVariantMap localRow { { QStringLiteral("id"), 1 } };
    const Case cases[] = {
        { { QStringLiteral("8690000000001"), QStringLiteral("Çay"), 5.25, QStringLiteral("barkod_bankasi_web"), QStringLiteral("Temel Gıda"), 1, std::nullopt }, true },
        { { QStringLiteral("8690000000002"), QStringLiteral("Su"), 3.5, QStringLiteral("cloud_api"), QStringLiteral("Genel"), 10, std::nullopt }, true },
        { { QStringLiteral("8690000000003"), QStringLiteral("Yoğurt"), 0, QStringLiteral("openfoodfacts"), QStringLiteral("Genel"), 10, std::nullopt }, true },
        { { QStringLiteral("8690000000004"), QStringLiteral("Gazoz"), 0, QStringLiteral("master_catalog"), QStringLiteral("İçecekler"), 8, std::nullopt }, true },
        { { QStringLiteral("8690000000005"), QStringLiteral("Yerel"), 7, QStringLiteral("local_db"), QStringLiteral("Genel"), 18, localRow }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.source.toStdString());
        const qint64 id = await(service->createProductFromLookup(c.result));
        ASSERT_GT(id, 0);
        const auto product = onDb([id](tarvo::data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM products WHERE id = ?"), { id });
        });
        ASSERT_TRUE(product);
        EXPECT_EQ(col(product, "barcode").toString(), c.result.barcode);
        EXPECT_EQ(col(product, "name").toString(), c.result.name);
        EXPECT_EQ(col(product, "category").toString(), c.result.category);
        // Stock, purchase price, critical stock and unit are the same for all sources; the rest
        // comes from the lookup result.
        EXPECT_EQ(col(product, "stock").toInt(), 100);
        EXPECT_DOUBLE_EQ(col(product, "price").toDouble(), c.result.price);
        EXPECT_EQ(col(product, "buy_price").toDouble(), 0);
        EXPECT_EQ(col(product, "vat_rate").toInt(), c.result.vatRate);
        EXPECT_EQ(col(product, "critical_stock").toInt(), 10);
        EXPECT_EQ(col(product, "unit_type").toString(), QStringLiteral("Adet"));
        EXPECT_EQ(col(product, "is_stock_tracked").toInt(), 1);
        const auto journal = onDb([id](tarvo::data::Sql& sql) {
            return sql.query(QStringLiteral("SELECT change_amount, movement_type, note FROM stock_movements WHERE product_id = ?"), { id });
        });
        // The opening stock of 100 has a movement of 100 behind it, so the journal adds up to the
        // stock from the start.
        ASSERT_EQ(journal.size(), 1);
        EXPECT_EQ(journal[0].value(QStringLiteral("change_amount")).toInt(), 100);
        EXPECT_EQ(journal[0].value(QStringLiteral("movement_type")).toString(), QStringLiteral("MANUEL_EKLEME"));
        EXPECT_EQ(journal[0].value(QStringLiteral("note")).toString(), QStringLiteral("Yeni ürün başlangıç stoğu"));

        const auto row = cacheRow(c.result.barcode);
        ASSERT_EQ(row.has_value(), c.cached);
        if (!row)
            continue;
        EXPECT_EQ(col(row, "source").toString(), c.result.source);
        EXPECT_EQ(col(row, "category").toString(), c.result.category);
        EXPECT_EQ(col(row, "vat_rate").toInt(), c.result.vatRate);
        // A price of 0 means that none is known and is cached as NULL, as for Yoğurt and Gazoz;
        // 5.25 is kept as it is.
        EXPECT_EQ(col(row, "suggested_price").isNull(), c.result.price == 0);
    }

    // Set only after the loop, because the cases above need their inserts to work.
    failOn(QStringLiteral("INSERT"), QStringLiteral("products"));
    const qint64 before = count(QStringLiteral("SELECT COUNT(*) FROM stock_movements"));
    // A failure is reported through an id that is not positive, not through an exception. Neither
    // a cache row nor a movement may remain for a product that does not exist.
    EXPECT_LE(await(service->createProductFromLookup(
                  { QStringLiteral("8690000000006"), QStringLiteral("Yok"), 1, QStringLiteral("cloud_api"), QStringLiteral("Genel"), 10, std::nullopt })),
        0);
    EXPECT_FALSE(cacheRow(QStringLiteral("8690000000006")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements")), before);
}
