/*
 * Gives barcode lookup tests a complete lookup chain that runs against loopback HTTPS fakes.
 * LookupTest builds three clients on one shared CloudClient, points each at its own
 * FakeHttpsSource, and joins them with a one-entry archive function in a BarcodeLookupService. A
 * test prepares the answers, calls lookup(), then reads the requests each fake has seen or the row
 * left in barcode_cache. When the spacing between site requests matters, a SteppedSiteTime put in
 * siteTime before build() replaces the system's clock, and the test ends the waits itself.
 */
#pragma once

#include "catalog/barcode_lookup_service.h"
#include "catalog/online_barcode_sources.h"
#include "catalog/open_food_facts_lookup.h"
#include "cloud/cloud_client.h"
#include "data/secure_store.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "catalog_fixture.h"
#include "support/fake_https_server.h"
#include "support/tls_test_certificates.h"

#include <QCoroFuture>
#include <QFuture>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace tarvo::test {

using namespace std::chrono_literals;


// What a fake answers to one request.
struct FakeAnswer {
    // Each parameter has a default, so FakeAnswer { 404 } is a complete answer: status 404, an
    // empty body, the HTML content type and no stall.
    FakeAnswer(int status_ = 200, QByteArray body_ = {}, QByteArray contentType_ = "text/html; charset=utf-8",
        bool stall_ = false)
        : status(status_)
        , body(std::move(body_))
        , contentType(std::move(contentType_))
        , stall(stall_)
    {
    }
    int status;
    QByteArray body;
    QByteArray contentType;
    bool stall; // keep the request open and never answer
};

using SeenRequest = FakeHttpsSeen;

// An outside HTTPS service on 127.0.0.1, answering every path with `answer`.
class FakeHttpsSource : public FakeHttpsServer<FakeAnswer> {
public:
    FakeHttpsSource()
        : FakeHttpsServer(testServerCertificate(), testServerKey(), FakeAnswer { 404 })
    {
    }
};

// Steady time that moves only when the test ends a wait: the earliest wait ends, `late` after its
// time if the test says so, as timers do on a busy machine.
class SteppedSiteTime final : public catalog::SiteRequestTime {
public:
    struct Wait {
        std::chrono::steady_clock::time_point when;
        std::shared_ptr<QFutureInterface<void>> done;
    };

    std::chrono::steady_clock::time_point now() const override { return m_now; }
    // Queues the wait and suspends until endEarliestWait() finishes its future. A time that has
    // already passed is queued too, so the caller never continues without a step from the test.
    QCoro::Task<> waitUntil(std::chrono::steady_clock::time_point when) override
    {
        auto done = std::make_shared<QFutureInterface<void>>();
        done->reportStarted();
        waits.push_back({ when, done });
        auto ending = done->future();
        co_await ending;
    }

    // At least one wait must be queued, because the earliest entry is dereferenced without a
    // check.
    void endEarliestWait(std::chrono::milliseconds late)
    {
        const auto earliest = std::min_element(
            waits.begin(), waits.end(), [](const Wait& a, const Wait& b) { return a.when < b.when; });
        // Copied before the erase, which invalidates the iterator; the copy also shares ownership
        // of the promise that is finished below.
        const Wait wait = *earliest;
        waits.erase(earliest);
        // Time must not run backwards. At 1000 ms, ending a wait for 900 ms with 50 ms lateness
        // leaves the clock at 1000; a wait for 1900 ms moves it to 1950.
        m_now = std::max(m_now, wait.when + late);
        // Finished last, so that the resumed caller reads the new time and can queue its next wait
        // in a list that is already up to date.
        wait.done->reportFinished();
    }
    qint64 elapsedMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_now.time_since_epoch()).count();
    }

    std::vector<Wait> waits;

private:
    std::chrono::steady_clock::time_point m_now {};
};

// A loopback port nobody listens on.
inline QString closedPortHost()
{
    // Listening on port 0 lets the system pick a free port. After close() a connection there is
    // refused, as long as no other process takes the port meanwhile.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

inline QByteArray sitePage(const QString& rows)
{
    return (QStringLiteral("<html><body><pre>\n| Barkod | Ürün | Kategori | KDV | Fiyat |\n") + rows
        + QStringLiteral("\n</pre></body></html>")).toUtf8();
}

inline QByteArray offProduct(const QString& name)
{
    // The name goes into the JSON unescaped, so it must not contain quotes or backslashes.
    return QStringLiteral(R"({"status":1,"product":{"product_name":"%1"}})").arg(name).toUtf8();
}

// The whole chain against three loopback fakes, a real database file and an in-memory secure store.
// The archive knows one code.
class LookupTest : public CatalogTest {
protected:
    static inline const QString kArchiveCode = QStringLiteral("8690000000999");

    struct Limits {
        std::chrono::milliseconds site = 14s;
        std::chrono::milliseconds api = 12s;
        std::chrono::milliseconds openFoodFacts = 12s;
        std::chrono::milliseconds spacing = 900ms;
    };

    void build() { build(Limits()); }
    // A null host selects the matching fake, while an empty but non-null string is passed on as it
    // is. Call this again after changing siteTime, since the site client receives it only at
    // construction.
    void build(Limits limits, QString siteHost = {}, QString apiHost = {}, QString offHost = {})
    {
        siteClient = std::make_unique<catalog::BarcodeSiteClient>(http, siteHost.isNull() ? site.host() : siteHost,
            QStringLiteral("https://www.tarvo.com.tr"), limits.site, limits.spacing, siteTime);
        apiClient = std::make_unique<catalog::CloudBarcodeClient>(http, apiHost.isNull() ? api.host() : apiHost,
            &secrets, limits.api);
        offClient = std::make_unique<catalog::OpenFoodFactsClient>(http, offHost.isNull() ? off.host() : offHost,
            limits.openFoodFacts);
        nameLookup = std::make_unique<catalog::OpenFoodFactsLookup>(*db, products, *offClient, clock);
        service = std::make_unique<catalog::BarcodeLookupService>(*db, products, clock,
            [](const QString& code) -> std::optional<catalog::SampleArchiveEntry> {
                if (code != kArchiveCode)
                    return std::nullopt;
                return catalog::SampleArchiveEntry { code, QStringLiteral("Arşiv Gazoz"), QStringLiteral("İçecekler"), 8 };
            },
            *siteClient, *apiClient, *nameLookup);
    }
    void SetUp() override { build(); }

    void setToken(const QString& token) { storage.set(QStringLiteral("tarvo_sec_barcode_api_token"), token); }
    std::optional<catalog::BarcodeLookupResult> lookup(const QString& code)
    {
        return await(service->lookupBarcode(code));
    }
    std::optional<QVariantMap> cacheRow(const QString& code)
    {
        return onDb([code](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT * FROM barcode_cache WHERE barcode = ?"), { code });
        });
    }
    size_t requestCount() const { return site.seen.size() + api.seen.size() + off.seen.size(); }

    // Members are declared in order of dependency: secrets needs storage and loader, and the
    // clients need http. Destruction runs in reverse, so the service goes first and the servers
    // last.
    FakeHttpsSource site;
    FakeHttpsSource api;
    FakeHttpsSource off;
    cloud::CloudClient http { QString(), QString(), { testCaCertificate() } };
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader loader { folders.dataFolder() + QStringLiteral("/prefs.json") };
    data::SecureStore secrets { storage, loader };
    std::shared_ptr<catalog::SiteRequestTime> siteTime; // null: the system's
    std::unique_ptr<catalog::BarcodeSiteClient> siteClient;
    std::unique_ptr<catalog::CloudBarcodeClient> apiClient;
    std::unique_ptr<catalog::OpenFoodFactsClient> offClient;
    std::unique_ptr<catalog::OpenFoodFactsLookup> nameLookup;
    std::unique_ptr<catalog::BarcodeLookupService> service;
};

} // namespace tarvo::test
