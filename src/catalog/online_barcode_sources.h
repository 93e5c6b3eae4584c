#pragma once

#include "catalog/barcode_source_parsers.h"
#include "cloud/cloud_client.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvo::data {
class SecureStore;
}

namespace tarvo::catalog {

using namespace std::chrono_literals;

// Where the online barcode sources live: "host" or "host:port" each; an empty host switches its
// source off.
struct OnlineBarcodeHosts {
    QString site;
    QString api;
    QString openFoodFacts = QStringLiteral("world.openfoodfacts.org");
    QString vendorAddress = QStringLiteral("https://www.tarvo.com.tr"); // in the site's User-Agent
};

// The name of the API access token in the secure store. It is kept out of app_settings so that it
// never travels in a backup.
inline constexpr const char* kBarcodeApiTokenName = "barcode_api_token";

// The steady time the site client spaces its requests by. Tests give their own, to see when requests
// go out and to end a wait late as a busy machine does.
class SiteRequestTime {
public:
    virtual ~SiteRequestTime() = default;
    virtual std::chrono::steady_clock::time_point now() const = 0;
    // Finishes on this thread's event loop, at `when` or later (a little earlier is allowed).
    virtual QCoro::Task<> waitUntil(std::chrono::steady_clock::time_point when) = 0;
};

class SystemSiteRequestTime final : public SiteRequestTime {
public:
    std::chrono::steady_clock::time_point now() const override;
    QCoro::Task<> waitUntil(std::chrono::steady_clock::time_point when) override;
};

// The client of the barcode web site; one per process. Hits are remembered for the life of the
// process, misses never. Requests are sent at least `spacing` apart, whoever makes them and whether or
// not the previous one failed. Use it from the thread it was created on.
class BarcodeSiteClient {
public:
    // `time` may be null: then the system's steady clock and timers pace the requests.
    BarcodeSiteClient(cloud::CloudClient& http, QString host, QString vendorAddress,
        std::chrono::milliseconds timeout = 14s, std::chrono::milliseconds spacing = 900ms,
        std::shared_ptr<SiteRequestTime> time = nullptr);

    QCoro::Task<std::optional<BarcodeSiteHit>> fetchBarcodeSite(QString text);

private:
    cloud::CloudClient& m_http;
    QString m_host;
    QString m_vendorAddress;
    std::chrono::milliseconds m_timeout;
    std::chrono::milliseconds m_spacing;
    std::shared_ptr<SiteRequestTime> m_time;
    QHash<QString, BarcodeSiteHit> m_memo;
    std::optional<std::chrono::steady_clock::time_point> m_nextTurn; // reserved by the last caller
    std::optional<std::chrono::steady_clock::time_point> m_lastSent;
};

// The address and headers of the barcode search API.
QUrl barcodeBankSearchUri(const QString& host, const QUrlQuery& query);
cloud::HttpHeaders barcodeBankHeaders(const QString& token);

// The client of the barcode search API; asks only when an access token is stored.
class CloudBarcodeClient {
public:
    // `secrets` may be null: then there is no token and the API is never asked.
    CloudBarcodeClient(cloud::CloudClient& http, QString host, data::SecureStore* secrets,
        std::chrono::milliseconds timeout = 12s);

    // Whether the stored token, trimmed, is not empty. A failing store counts as no token.
    QCoro::Task<bool> hasBarcodeBankToken();
    QCoro::Task<std::optional<CloudBarcodeHit>> queryCloudBarcodeApi(QString text);

private:
    QCoro::Task<QString> readToken();

    cloud::CloudClient& m_http;
    QString m_host;
    data::SecureStore* m_secrets;
    std::chrono::milliseconds m_timeout;
};

// The public Open Food Facts product database: a plain HTTPS GET, no extra headers.
class OpenFoodFactsClient {
public:
    OpenFoodFactsClient(cloud::CloudClient& http, QString host, std::chrono::milliseconds timeout = 12s);
    virtual ~OpenFoodFactsClient() = default;

    // The product name of an already normalised code, or none.
    virtual QCoro::Task<std::optional<QString>> queryOpenFoodFacts(QString code);

private:
    cloud::CloudClient& m_http;
    QString m_host;
    std::chrono::milliseconds m_timeout;
};

} // namespace tarvo::catalog
