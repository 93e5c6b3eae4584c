/*
 * Runs complete barcode lookups against fake servers and checks which source gives the answer. The
 * local steps are products with their variants, the archive and the cache; after them come the
 * site, the API and Open Food Facts, in that order. A parameter table breaks the online sources in
 * different ways and checks that the next one takes over, while the other tests prove by request
 * counts that a local answer needs no network. Online finds are written to the cache, which is
 * what makes the second lookup of a code local.
 */
#include "barcode_lookup_fakes.h"

#include "catalog/barcode_cache.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tarvo::catalog::BarcodeLookupResult;
using tarvo::test::FakeAnswer;
using tarvo::test::LookupTest;
using tarvo::test::sitePage;

namespace {

const QString kChainCode = QStringLiteral("8690000000123");

// The first five modes are replies of the fake server. ClosedPort and NoToken are set up in the
// test body instead, through the host and the token.
enum class Mode { Hit, Status500, Garbage, NoRow, Stall, ClosedPort, NoToken };

struct ChainCase {
    const char* label;
    Mode site;
    Mode api;
    Mode off;
    QString expectedSource; // empty: nothing found
};

// The 500 reply carries the good body, so a source that ignored the status would wrongly report a
// hit. Garbage is JSON that breaks off, and NoRow is a well-formed reply without a usable entry
// for the code.
FakeAnswer answerFor(Mode mode, const QByteArray& hit, const QByteArray& noRow)
{
    switch (mode) {
    case Mode::Hit:
        return { 200, hit };
    case Mode::Status500:
        return { 500, hit };
    case Mode::Garbage:
        return { 200, "{" };
    case Mode::NoRow:
        return { 200, noRow };
    case Mode::Stall:
        return FakeAnswer(200, {}, {}, true);
    // ClosedPort and NoToken end up here. Their requests should not reach the fake, so the 404 is
    // a mere fallback.
    default:
        return { 404 };
    }
}

// A class of its own, so that LookupTest itself needs no parameter and still works with TEST_F.
class ChainTable : public LookupTest, public ::testing::WithParamInterface<ChainCase> { };

} // namespace

// Each source answers only when every earlier one gave nothing, whatever way it failed; later
// sources are never asked, and nothing is logged along the way.
TEST_P(ChainTable, FirstSourceThatKnowsTheCodeAnswers)
{
    const ChainCase c = GetParam();
    // The page for NoRow does hold a product, but under another code; taking the first row without
    // comparing codes would return Başka.
    site.answerAlways(answerFor(c.site, sitePage(QStringLiteral("| %1 | Ayran 200 ml | Süt Ürünleri | 8 | 12,50 TL |").arg(kChainCode)),
        sitePage(QStringLiteral("| 8690000000777 | Başka | Genel | 8 | 5 TL |"))));
    // The price comes as text with a decimal comma and must become 13.75. The reply for NoRow has
    // a name but no price, which for the API counts as nothing found.
    api.answerAlways(answerFor(c.api, R"({"product":{"name":"Ayran API"},"price":"13,75"})", R"({"product":{"name":"Fiyatsız"}})"));
    off.answerAlways(answerFor(c.off, tarvo::test::offProduct(QStringLiteral("Ayran OFF")), R"({"status":0})"));
    if (c.api != Mode::NoToken)
        setToken(QStringLiteral("gizli"));
    // The short timeouts keep the stalled cases quick. A closed port replaces the host of the
    // affected source alone, so the others still reach their fakes.
    build({ 400ms, 400ms, 400ms, 900ms }, c.site == Mode::ClosedPort ? tarvo::test::closedPortHost() : QString(),
        c.api == Mode::ClosedPort ? tarvo::test::closedPortHost() : QString(),
        c.off == Mode::ClosedPort ? tarvo::test::closedPortHost() : QString());

    // Created after the setup, so it holds only what the lookup itself logs.
    tarvo::test::LogCapture log;
    const auto result = lookup(kChainCode);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();

    // A miss leaves no cache row, so the same code can still be found online later.
    if (c.expectedSource.isEmpty()) {
        EXPECT_FALSE(result);
        EXPECT_FALSE(cacheRow(kChainCode));
        return;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->source, c.expectedSource);
    EXPECT_EQ(result->barcode, kChainCode);
    // The row is filled for finds in the local database only.
    EXPECT_FALSE(result->row);
    ASSERT_TRUE(cacheRow(kChainCode));
    EXPECT_EQ(cacheRow(kChainCode)->value(QStringLiteral("source")).toString(), c.expectedSource);

    if (c.expectedSource == QLatin1String("barkod_bankasi_web")) {
        EXPECT_EQ(result->name, QStringLiteral("Ayran 200 ml"));
        EXPECT_DOUBLE_EQ(result->price, 12.5);
        EXPECT_EQ(result->category, QStringLiteral("Süt Ürünleri"));
        EXPECT_EQ(result->vatRate, 8);
        // The fakes record what they are asked, so an empty list proves that the later sources
        // were left alone and not merely overruled.
        EXPECT_TRUE(api.seen.empty());
        EXPECT_TRUE(off.seen.empty());
    } else if (c.expectedSource == QLatin1String("cloud_api")) {
        EXPECT_EQ(result->name, QStringLiteral("Ayran API"));
        EXPECT_DOUBLE_EQ(result->price, 13.75);
        // The API's reply has no category or VAT rate, so the result falls back to Genel and 10.
        EXPECT_EQ(result->category, QStringLiteral("Genel"));
        EXPECT_EQ(result->vatRate, 10);
        EXPECT_TRUE(off.seen.empty());
    } else {
        EXPECT_EQ(result->name, QStringLiteral("Ayran OFF"));
        EXPECT_EQ(result->price, 0);
        EXPECT_EQ(result->category, QStringLiteral("Genel"));
        EXPECT_EQ(result->vatRate, 10);
    }
    // Without a token the API is skipped outright; no request goes out that it would have to
    // refuse.
    if (c.api == Mode::NoToken) {
        EXPECT_TRUE(api.seen.empty());
    }
}

// The labels become part of the test names, so they must be unique and made of letters, digits or
// underscores. The rows first break the site, then the site and the API, and in the last five all
// three sources, where nothing may be found.
INSTANTIATE_TEST_SUITE_P(Sources, ChainTable,
    ::testing::Values(ChainCase { "siteHit", Mode::Hit, Mode::Hit, Mode::Hit, QStringLiteral("barkod_bankasi_web") },
        ChainCase { "site500ApiHit", Mode::Status500, Mode::Hit, Mode::Hit, QStringLiteral("cloud_api") },
        ChainCase { "siteGarbageApiHit", Mode::Garbage, Mode::Hit, Mode::Hit, QStringLiteral("cloud_api") },
        ChainCase { "siteNoRowApiHit", Mode::NoRow, Mode::Hit, Mode::Hit, QStringLiteral("cloud_api") },
        ChainCase { "siteStallApiHit", Mode::Stall, Mode::Hit, Mode::Hit, QStringLiteral("cloud_api") },
        ChainCase { "siteClosedApiHit", Mode::ClosedPort, Mode::Hit, Mode::Hit, QStringLiteral("cloud_api") },
        ChainCase { "noTokenGoesToOff", Mode::NoRow, Mode::NoToken, Mode::Hit, QStringLiteral("openfoodfacts") },
        ChainCase { "api500OffHit", Mode::NoRow, Mode::Status500, Mode::Hit, QStringLiteral("openfoodfacts") },
        ChainCase { "apiGarbageOffHit", Mode::Garbage, Mode::Garbage, Mode::Hit, QStringLiteral("openfoodfacts") },
        ChainCase { "apiNoPriceOffHit", Mode::NoRow, Mode::NoRow, Mode::Hit, QStringLiteral("openfoodfacts") },
        ChainCase { "apiStallOffHit", Mode::NoRow, Mode::Stall, Mode::Hit, QStringLiteral("openfoodfacts") },
        ChainCase { "apiClosedOffHit", Mode::NoRow, Mode::ClosedPort, Mode::Hit, QStringLiteral("openfoodfacts") },
        ChainCase { "off500", Mode::NoRow, Mode::NoRow, Mode::Status500, QString() },
        ChainCase { "offGarbage", Mode::NoRow, Mode::NoRow, Mode::Garbage, QString() },
        ChainCase { "offStatus0", Mode::NoRow, Mode::NoRow, Mode::NoRow, QString() },
        ChainCase { "offStall", Mode::Stall, Mode::Stall, Mode::Stall, QString() },
        ChainCase { "offClosed", Mode::ClosedPort, Mode::ClosedPort, Mode::ClosedPort, QString() }),
    [](const auto& info) { return std::string(info.param.label); });

// The local steps answer before any request is made.
TEST_F(LookupTest, LocalStepsAnswerWithoutNetwork)
{
    // Site and Open Food Facts are ready to answer, so a lookup that went online by mistake would
    // succeed and show the wrong source.
    site.answerAlways({ 200, sitePage(QStringLiteral("| %1 | Site | Genel | 8 | 1 TL |").arg(kArchiveCode)) });
    off.answerAlways({ 200, tarvo::test::offProduct(QStringLiteral("OFF")) });

    const qint64 id = addProduct({ { "barcode", kChainCode }, { "name", "Süt" }, { "category", "Temel Gıda" },
        { "price", 24.5 }, { "vat_rate", 1 }, { "stock", 3 } });
    // Blanks and dashes are removed before the search, so this finds the product stored under the
    // plain digits.
    auto local = lookup(QStringLiteral(" 869-0000-000123 "));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->source, QStringLiteral("local_db"));
    EXPECT_EQ(local->name, QStringLiteral("Süt"));
    EXPECT_DOUBLE_EQ(local->price, 24.5);
    EXPECT_EQ(local->vatRate, 1);
    ASSERT_TRUE(local->row);
    EXPECT_EQ(local->row->value(QStringLiteral("id")).toLongLong(), id);

    // The archive supplies a name, category and VAT rate but no price, which the result reports as
    // 0.
    auto archived = lookup(kArchiveCode);
    ASSERT_TRUE(archived);
    EXPECT_EQ(archived->source, QStringLiteral("master_catalog"));
    EXPECT_EQ(archived->name, QStringLiteral("Arşiv Gazoz"));
    EXPECT_EQ(archived->category, QStringLiteral("İçecekler"));
    EXPECT_EQ(archived->vatRate, 8);
    EXPECT_EQ(archived->price, 0);

    // The row is odd on purpose: the name has blanks around it, the category is NULL, the price
    // abc is not a number and the VAT rate is text. The result has Kola, Genel, 0 and 18.
    exec(QStringLiteral("INSERT INTO barcode_cache (barcode, product_name, category, source, suggested_price, vat_rate, "
                        "updated_at) VALUES ('8690000000444', ' Kola ', NULL, 'manual', 'abc', '18', 'x')"));
    auto cached = lookup(QStringLiteral("8690000000444"));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->source, QStringLiteral("barcode_cache"));
    EXPECT_EQ(cached->name, QStringLiteral("Kola"));
    EXPECT_EQ(cached->price, 0);
    EXPECT_EQ(cached->category, QStringLiteral("Genel"));
    EXPECT_EQ(cached->vatRate, 18);

    EXPECT_EQ(requestCount(), 0u);
}

// A variant's code leads to its product (active or not); a row without a name or a readable price
// still gives a usable result.
TEST_F(LookupTest, VariantCodesAndOddLocalRows)
{
    const qint64 id = addProduct({ { "barcode", "111" }, { "name", "Tişört" }, { "price", 100 } });
    // The variant is inactive and holds the code, while the product has 111. The lookup must still
    // return the product's name and id.
    exec(QStringLiteral("INSERT INTO product_variants (product_id, size, color, barcode, stock, is_active, sort_order) "
                        "VALUES (%1, 'M', 'Mavi', '%2', 1, 0, 0)")
             .arg(id)
             .arg(kChainCode));
    auto variant = lookup(kChainCode);
    ASSERT_TRUE(variant);
    EXPECT_EQ(variant->source, QStringLiteral("local_db"));
    EXPECT_EQ(variant->name, QStringLiteral("Tişört"));
    EXPECT_EQ(variant->row->value(QStringLiteral("id")).toLongLong(), id);

    exec(QStringLiteral("INSERT INTO products (barcode, name, category, price, stock) "
                        "VALUES ('8690000000555', NULL, NULL, 'bedava', 0)"));
    auto odd = lookup(QStringLiteral("8690000000555"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->name, QStringLiteral("Ürün"));
    EXPECT_EQ(odd->price, 0);
    EXPECT_EQ(odd->category, QStringLiteral("Genel"));
    EXPECT_EQ(requestCount(), 0u);
}

// A cache row with a blank name does not end the chain.
TEST_F(LookupTest, BlankCachedNameIsPassedOver)
{
    exec(QStringLiteral("INSERT INTO barcode_cache (barcode, product_name, source, updated_at) VALUES ('%1', '  ', 'api', 'x')")
             .arg(kChainCode));
    // The category column is empty on the page and must come out as Genel.
    site.answerAlways({ 200, sitePage(QStringLiteral("| %1 | Ayran | | 8 | 7 TL |").arg(kChainCode)) });
    auto result = lookup(kChainCode);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->source, QStringLiteral("barkod_bankasi_web"));
    EXPECT_EQ(result->category, QStringLiteral("Genel"));
    // The one request shows that the blank row was passed over and the site was asked.
    EXPECT_EQ(site.seen.size(), 1u);
}

// A code without digits touches neither the database nor the network.
TEST_F(LookupTest, CodeWithoutDigitsAsksNobody)
{
    // With both tables renamed, a query on them would fail and be logged. The empty log below thus
    // shows that no query was tried.
    exec(QStringLiteral("ALTER TABLE products RENAME TO products_gone"));
    exec(QStringLiteral("ALTER TABLE barcode_cache RENAME TO barcode_cache_gone"));
    tarvo::test::LogCapture log;
    EXPECT_FALSE(lookup(QString()));
    EXPECT_FALSE(lookup(QStringLiteral("  abc-/ ")));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(requestCount(), 0u);

    // The same broken database with a real code: the failing steps are logged and the chain goes on.
    off.answerAlways({ 200, tarvo::test::offProduct(QStringLiteral("Bulundu")) });
    // The cache table is gone for writing as well, yet the find is still returned: a result does
    // not depend on being stored.
    auto result = lookup(kChainCode);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->source, QStringLiteral("openfoodfacts"));
    // At least one line, since the test fixes that the failed read is reported but not how many
    // times.
    EXPECT_GE(log.count(QStringLiteral("Barkod önbelleği okunurken hata oluştu: ")), 1);
}

// A code found online is answered from the cache the next time, without any request.
TEST_F(LookupTest, OnlineFindIsAnsweredLocallyNextTime)
{
    site.answerAlways({ 200, sitePage(QStringLiteral("| %1 | Ayran | İçecek | 8 | 7 TL |").arg(kChainCode)) });
    ASSERT_EQ(lookup(kChainCode)->source, QStringLiteral("barkod_bankasi_web"));
    // The second answer names the cache as its source, not the site the row came from, but keeps
    // the name, price, VAT rate and category found online.
    auto again = lookup(kChainCode);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->source, QStringLiteral("barcode_cache"));
    EXPECT_EQ(again->name, QStringLiteral("Ayran"));
    EXPECT_DOUBLE_EQ(again->price, 7);
    EXPECT_EQ(again->vatRate, 8);
    EXPECT_EQ(again->category, QStringLiteral("İçecek"));
    EXPECT_EQ(site.seen.size(), 1u);
}
