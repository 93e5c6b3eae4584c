/*
 * Checks how barcode answers from several online sources are read, and how the clients ask for
 * them. The parsers are fed literal pages and JSON bodies, without any network. The client tests
 * use fake servers from the lookup fixture: a test sets the answer, fetches through the client,
 * then inspects the requests the server has seen. Counting those requests is what proves that a
 * result was remembered, or that a source was never asked.
 */
#include "barcode_lookup_fakes.h"

#include "catalog/barcode_source_parsers.h"

#include <QCoroTask>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using tarvo::catalog::BarcodeSiteHit;
using tarvo::catalog::CloudBarcodeHit;
using tarvo::catalog::parseBarcodeBankJson;
using tarvo::catalog::parseBarcodeBankPage;
using tarvo::catalog::parseOpenFoodFactsAnswer;
using tarvo::catalog::parseVatRate;
using tarvo::test::FakeAnswer;
using tarvo::test::LookupTest;
using tarvo::test::sitePage;

namespace {

// Thirteen digits with a leading zero, so that the same code written with twelve digits can be
// tried against it.
const QString kCode = QStringLiteral("0123456789012");

// The label becomes part of the test name, so it must be unique and made of letters and digits. An
// empty expected value means that the page has no usable row.
struct PageCase {
    const char* label;
    QString page;
    std::optional<BarcodeSiteHit> expected;
};

class SitePageTable : public ::testing::TestWithParam<PageCase> { };

} // namespace

TEST_P(SitePageTable, ReadsTheFirstUsableRowOfTheCode)
{
    const PageCase& c = GetParam();
    EXPECT_EQ(parseBarcodeBankPage(kCode, c.page), c.expected);
}

// A cell with twelve digits matches the code with its leading zero, and the hit carries the full
// thirteen. An empty category becomes "Genel". A row with a blank name or a price like "1.234,50"
// is passed over, so the second row with 12.5 is taken instead. A not-found notice does not rule
// out a hit: when the code still stands in a table row of its own, that row is read.
INSTANTIATE_TEST_SUITE_P(Pages, SitePageTable,
    ::testing::Values(
        PageCase { "plainRow", QStringLiteral("| 0123456789012 | Çay 500 g | Temel Gıda | 1 | 89,90 TL |"),
            BarcodeSiteHit { kCode, QStringLiteral("Çay 500 g"), 89.9, QStringLiteral("Temel Gıda"), 1 } },
        PageCase { "twelveDigitCell", QStringLiteral("|123456789012|Çay|Temel Gıda|8|10TL|"),
            BarcodeSiteHit { kCode, QStringLiteral("Çay"), 10, QStringLiteral("Temel Gıda"), 8 } },
        PageCase { "notFoundPage", QStringLiteral("Ürün bulunamadı |  0123456789012  |x| |8|10 TL|"), std::nullopt },
        PageCase { "notFoundButFramedCode",
            QStringLiteral("Benzer ürün bulunamadı\n| 0123456789012 | Çay | | 18 | 10 TL |"),
            BarcodeSiteHit { kCode, QStringLiteral("Çay"), 10, QStringLiteral("Genel"), 18 } },
        PageCase { "thousandsPriceSkipped",
            QStringLiteral("| 0123456789012 | Pahalı | A | 8 | 1.234,50 TL |\n| 0123456789012 | Ucuz | B | 8 | 12.5 TL |"),
            BarcodeSiteHit { kCode, QStringLiteral("Ucuz"), 12.5, QStringLiteral("B"), 8 } },
        PageCase { "otherCodeOnly", QStringLiteral("| 8690000000001 | Başka | A | 8 | 5 TL |"), std::nullopt },
        PageCase { "blankNameSkipped", QStringLiteral("| 0123456789012 |   | A | 8 | 5 TL |"), std::nullopt },
        PageCase { "noTable", QStringLiteral("<html>arama sonucu yok</html>"), std::nullopt }),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BarcodeApiJson, NameAndPriceFromTheirFirstPlaces)
{
    struct Case {
        const char* body;
        std::optional<CloudBarcodeHit> expected;
    };
    // Both a name and a price are needed. A filled "product_name" beats "name", and a price at the
    // top beats the one inside "product", so the second case gives 3 and not 9. A blank name
    // counts as missing, which lets the fourth case fall through to the nested one. Prices may be
    // numbers or texts with comma or point; 0 is accepted, a negative one is not. An array or
    // broken JSON gives nothing.
    const Case cases[] = {
        { R"({"product":{"name":"Süt"},"sale_price":"12,50"})", CloudBarcodeHit { kCode, QStringLiteral("Süt"), 12.5 } },
        { R"({"product_name":" Ayran ","name":"Yok","price":3,"product":{"price":9}})", CloudBarcodeHit { kCode, QStringLiteral("Ayran"), 3 } },
        { R"({"data":{"product_name":"Kola","price":"7.25"}})", CloudBarcodeHit { kCode, QStringLiteral("Kola"), 7.25 } },
        { R"({"product_name":"  ","product":{"name":"İç"},"price":0})", CloudBarcodeHit { kCode, QStringLiteral("İç"), 0 } },
        { R"({"product":{"name":"Fiyatsız"}})", std::nullopt },
        { R"({"product":{"name":"Eksi"},"price":"-1"})", std::nullopt },
        { R"({"price":5})", std::nullopt },
        { R"([{"name":"Dizi","price":1}])", std::nullopt },
        { "{", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseBarcodeBankJson(kCode, c.body), c.expected) << c.body;
}

TEST(OpenFoodFactsAnswer, StatusAndNames)
{
    struct Case {
        const char* body;
        std::optional<QString> expected;
    };
    // The status must be 1, as a number or as text; with 0 even a present name is ignored. The
    // Turkish name goes before the general one, and blank names are skipped until a filled one is
    // found, so an empty "product_name" leads to "generic_name". A product that is missing or is
    // not an object gives nothing.
    const Case cases[] = {
        { R"({"status":1,"product":{"product_name_tr":" Süzme Yoğurt ","product_name":"Yogurt"}})", QStringLiteral("Süzme Yoğurt") },
        { R"({"status":"1","product":{"product_name":"","generic_name":"Peynir"}})", QStringLiteral("Peynir") },
        { R"({"status":1,"product":{"abbreviated_product_name":"Kısa"}})", QStringLiteral("Kısa") },
        { R"({"status":0,"product":{"product_name":"Var"}})", std::nullopt },
        { R"({"status":"0","product":{"product_name":"Var"}})", std::nullopt },
        { R"({"status":1,"product":{"product_name_tr":" ","product_name":"","generic_name_tr":"  ","generic_name":"","abbreviated_product_name":" "}})", std::nullopt },
        { R"({"status":1,"product":"metin"})", std::nullopt },
        { R"({"status":1})", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseOpenFoodFactsAnswer(QString::fromUtf8(c.body)), c.expected) << c.body;
}

// A text must be a whole number to count: "%18" falls back to 10, as does a missing value. "08" is
// read as decimal 8, not as a bad octal number.
TEST(VatRate, IntegersAsTheyAreTextsParsedElseTen)
{
    EXPECT_EQ(parseVatRate(QStringLiteral("8")), 8);
    EXPECT_EQ(parseVatRate(18), 18);
    EXPECT_EQ(parseVatRate(QVariant()), 10);
    EXPECT_EQ(parseVatRate(QStringLiteral("%18")), 10);
    EXPECT_EQ(parseVatRate(QStringLiteral("08")), 8);
}

// The site is asked at its root with the code and the three headers; a hit is remembered, a miss is
// asked again.
TEST_F(LookupTest, SiteRequestAndMemo)
{
    // The fake knows only the thirteen-digit code, so a request with the code as typed would get
    // the not-found page.
    site.answer = [](const tarvo::test::SeenRequest& request) {
        if (request.query.queryItemValue(QStringLiteral("search")) == kCode)
            return FakeAnswer(200, sitePage(QStringLiteral("| %1 | Çay | Temel Gıda | 1 | 5 TL |").arg(kCode)));
        return FakeAnswer(200, "<p>Ürün bulunamadı</p>");
    };
    build({ 14s, 12s, 12s, 0ms });

    // Spaces are trimmed and the twelve digits get a leading zero before the request is sent.
    ASSERT_TRUE(await(siteClient->fetchBarcodeSite(QStringLiteral(" 123456789012 "))));
    ASSERT_EQ(site.seen.size(), 1u);
    // The reference points into the list of seen requests, which later fetches extend, so it is
    // used only before the next fetch.
    const auto& request = site.seen.front();
    EXPECT_EQ(request.path, QStringLiteral("/"));
    EXPECT_EQ(request.query.toString(), QStringLiteral("search=") + kCode);
    EXPECT_EQ(request.header("Accept"), "text/html,application/xhtml+xml");
    EXPECT_EQ(request.header("Accept-Language"), "tr-TR,tr;q=0.9");
    EXPECT_EQ(request.header("User-Agent"), "Tarvo/1.0 (+https://www.tarvo.com.tr)");

    // Asked this time with the full code and still answered from memory, so hits are stored under
    // the thirteen-digit form.
    EXPECT_EQ(await(siteClient->fetchBarcodeSite(kCode))->name, QStringLiteral("Çay"));
    EXPECT_EQ(site.seen.size(), 1u);

    EXPECT_FALSE(await(siteClient->fetchBarcodeSite(QStringLiteral("8690000000001"))));
    EXPECT_FALSE(await(siteClient->fetchBarcodeSite(QStringLiteral("8690000000001"))));
    // Both misses reached the server: one earlier request plus two makes 3.
    EXPECT_EQ(site.seen.size(), 3u);
}

namespace {

// The code and the counter are taken by value, so they live in the coroutine while it is
// suspended; the client is a plain pointer and must outlive the task. The counter goes up only
// after the fetch has ended, with or without a hit.
QCoro::Task<> fetchSiteAndCount(tarvo::catalog::BarcodeSiteClient* client, QString code, std::shared_ptr<size_t> finished)
{
    auto fetching = client->fetchBarcodeSite(std::move(code));
    co_await fetching;
    ++*finished;
}

} // namespace

// Site requests are sent at least the spacing apart: after a hit, after a failure, and for callers
// that arrive together; a wait that ends late pushes the next request back instead of crowding it.
TEST_F(LookupTest, SiteRequestsAreSpacedFromTheirSends)
{
    // Handed to the fixture before build(), so that the client is built on this time and moves on
    // only when the test ends a wait.
    auto time = std::make_shared<tarvo::test::SteppedSiteTime>();
    siteTime = time;
    build();
    std::vector<qint64> sentAt; // on the stepped time, which stands still while a request travels
    site.answer = [&](const tarvo::test::SeenRequest& request) {
        sentAt.push_back(time->elapsedMs());
        if (request.query.queryItemValue(QStringLiteral("search")) == QLatin1String("8690000000001"))
            return FakeAnswer(200, sitePage(QStringLiteral("| 8690000000001 | Çay | A | 1 | 5 TL |")));
        return FakeAnswer(500);
    };
    // Every other wait ends 250 ms late. A wait is ended only while every unfinished caller waits, so
    // no request is on its way while the time moves.
    int waitsEnded = 0;
    // Starts a fetch for each code at once and keeps the tasks in a vector so that they stay
    // alive. It then ends one wait at a time until all have finished. An assertion in here leaves
    // only the lambda, not the test.
    const auto fetchTogether = [&](const QStringList& codes) {
        auto finished = std::make_shared<size_t>(0);
        std::vector<QCoro::Task<>> callers;
        for (const QString& code : codes)
            callers.push_back(fetchSiteAndCount(siteClient.get(), code, finished));
        while (*finished < callers.size()) {
            // Goes on when everyone is done or when each unfinished caller is waiting: with three
            // callers and one finished, two waits must be open. The limit is real time and only
            // stops a hung test.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return *finished == callers.size() || time->waits.size() == callers.size() - *finished; },
                30000));
            // The counter lives outside the lambda, so late and punctual endings alternate across
            // all the calls, beginning with a late one.
            if (*finished < callers.size())
                time->endEarliestWait(waitsEnded++ % 2 == 0 ? 250ms : 0ms);
        }
    };

    fetchTogether({ QStringLiteral("8690000000001") }); // hit
    fetchTogether({ QStringLiteral("8690000000002") }); // 500
    fetchTogether({ QStringLiteral("8690000000003") }); // after the 500
    fetchTogether({ QStringLiteral("8690000000004"), QStringLiteral("8690000000005"), QStringLiteral("8690000000006") });

    ASSERT_EQ(sentAt.size(), 6u);
    EXPECT_EQ(sentAt[0], 0); // the first request does not wait
    // Measured between real sends. If a wait due at 900 ends at 1150, the next request may go at
    // 2050 at the earliest; keeping to a fixed grid would send it at 1800, only 650 later.
    for (size_t i = 1; i < sentAt.size(); ++i)
        EXPECT_GE(sentAt[i] - sentAt[i - 1], 900) << i;
}

// Without a stored token the API is never asked; with one it gets the code and the bearer header.
TEST_F(LookupTest, ApiNeedsTheStoredToken)
{
    api.answerAlways(FakeAnswer(200, R"({"product":{"name":"Su"},"price":2})", "application/json"));
    EXPECT_FALSE(await(apiClient->hasBarcodeBankToken()));
    EXPECT_FALSE(await(apiClient->queryCloudBarcodeApi(kCode)));
    // A token made of spaces counts as no token, so the request list must still be empty.
    setToken(QStringLiteral("   "));
    EXPECT_FALSE(await(apiClient->queryCloudBarcodeApi(kCode)));
    EXPECT_TRUE(api.seen.empty());

    // The stored token is trimmed before use, otherwise the line break would end up in the header
    // checked below.
    setToken(QStringLiteral(" abc123 \n"));
    EXPECT_TRUE(await(apiClient->hasBarcodeBankToken()));
    const auto hit = await(apiClient->queryCloudBarcodeApi(QStringLiteral(" 8690000000001 ")));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->barcode, QStringLiteral("8690000000001"));
    ASSERT_EQ(api.seen.size(), 1u);
    EXPECT_EQ(api.seen[0].path, QStringLiteral("/v1/search"));
    EXPECT_EQ(api.seen[0].query.toString(), QStringLiteral("barcode=8690000000001"));
    EXPECT_EQ(api.seen[0].header("Authorization"), "Bearer abc123");
    EXPECT_EQ(api.seen[0].header("Accept"), "application/json");

    // A failing secure store switches the source off without a request.
    storage.failNext(tarvo::platform::MemorySecureStorage::Operation::Read);
    EXPECT_FALSE(await(apiClient->queryCloudBarcodeApi(kCode)));
    EXPECT_EQ(api.seen.size(), 1u);
}

// Open Food Facts: its path, its declared charset, and the failures that give nothing.
TEST_F(LookupTest, OpenFoodFactsRequestAndCharset)
{
    // In Latin-1 the letters Ç and ö are single bytes that do not form valid UTF-8, so the name
    // comes out right only if the declared charset is followed.
    const QByteArray latin = QStringLiteral(R"({"status":1,"product":{"product_name":"Çökelek"}})").toLatin1();
    off.answerAlways(FakeAnswer(200, latin, "application/json; charset=ISO-8859-1"));
    EXPECT_EQ(await(offClient->queryOpenFoodFacts(kCode)), QStringLiteral("Çökelek"));
    ASSERT_EQ(off.seen.size(), 1u);
    EXPECT_EQ(off.seen[0].path, QStringLiteral("/api/v0/product/") + kCode + QStringLiteral(".json"));
    EXPECT_TRUE(off.seen[0].query.isEmpty());
    // This source is asked without credentials.
    EXPECT_TRUE(off.seen[0].header("Authorization").isEmpty());
}

// A body over 2 MB counts as no answer; an untrusted certificate is refused, never ignored; a
// missing host switches its source off.
TEST_F(LookupTest, OversizedUntrustedAndSwitchedOff)
{
    // The name alone fills 2 MB, so the JSON around it takes the body over the limit.
    const QByteArray huge = tarvo::test::offProduct(QString(2 * 1024 * 1024, QLatin1Char('a')));
    off.answerAlways(FakeAnswer(200, huge, "application/json"));
    tarvo::test::LogCapture log;
    EXPECT_FALSE(await(offClient->queryOpenFoodFacts(kCode)));

    tarvo::cloud::CloudClient untrusting { QString(), QString() };
    off.answerAlways(FakeAnswer(200, tarvo::test::offProduct(QStringLiteral("Var")), "application/json"));
    // Same server and same answer as for the fixture's client, which succeeds just below; the only
    // difference is the client that checks the certificate.
    tarvo::catalog::OpenFoodFactsClient strict { untrusting, off.host() };
    EXPECT_FALSE(await(strict.queryOpenFoodFacts(kCode)));
    EXPECT_EQ(off.seen.size(), 1u); // the refused handshake never reached the server's handler
    EXPECT_EQ(await(offClient->queryOpenFoodFacts(kCode)), QStringLiteral("Var"));

    tarvo::catalog::OpenFoodFactsClient switchedOff { http, QString() };
    EXPECT_FALSE(await(switchedOff.queryOpenFoodFacts(kCode)));
    // Two requests in all: the oversized answer and the successful one. The client without a host
    // added none.
    EXPECT_EQ(off.seen.size(), 2u);
    // The capture has been running since the first failure, so none of these cases may write to
    // the log.
    EXPECT_TRUE(log.lines().isEmpty());
}

// The shared client refuses anything but https before any network access, and bounds a stalled
// request by its time-out even while the connection stays open.
TEST_F(LookupTest, SharedClientRules)
{
    off.answerAlways(FakeAnswer(200, {}, {}, true));
    // The failure after the call is needed because a request that went through would throw nothing
    // and the test would pass unnoticed.
    try {
        await(http.cloudGet(QUrl(QStringLiteral("http://") + off.host() + QStringLiteral("/x")), 1s));
        ADD_FAILURE() << "http accepted";
    } catch (const tarvo::cloud::InsecureUrlError& error) {
        EXPECT_STREQ(error.what(), "Release modunda yalnızca HTTPS isteklerine izin verilir.");
    }
    EXPECT_TRUE(off.seen.empty());

    // Only the time-out can end it: the fake keeps the connection open and never answers.
    try {
        await(http.cloudGet(QUrl(QStringLiteral("https://") + off.host() + QStringLiteral("/x")), 300ms));
        ADD_FAILURE() << "a stalled request was answered";
    } catch (const tarvo::cloud::CloudRequestError& error) {
        EXPECT_STREQ(error.what(), "İstek zaman aşımına uğradı");
    }
    // The request did arrive at the server, so the error came from waiting for an answer and not
    // from a failed connection.
    EXPECT_EQ(off.seen.size(), 1u);
}
