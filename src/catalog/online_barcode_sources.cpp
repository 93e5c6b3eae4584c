#include "catalog/online_barcode_sources.h"

#include "catalog/barcode.h"
#include "data/secure_store.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace tarvo::catalog {

namespace {

QUrl hostUrl(const QString& host, const QString& path)
{
    return QUrl(QStringLiteral("https://") + host.trimmed() + path);
}

// Any failure of a source counts as "not known there"; the chain goes on without a log line.
QCoro::Task<std::optional<cloud::CloudReply>> getQuietly(cloud::CloudClient* http, QUrl url,
    std::chrono::milliseconds timeout, cloud::HttpHeaders headers)
{
    try {
        auto request = http->cloudGet(std::move(url), timeout, std::move(headers));
        cloud::CloudReply reply = co_await request;
        if (reply.status != 200)
            co_return std::nullopt;
        co_return reply;
    } catch (...) {
        co_return std::nullopt;
    }
}

// A coarse timer may fire a little early; the spacing is a lower bound, so the wait is precise and
// repeated until the slot has really come.
QCoro::Task<> waitUntil(std::chrono::steady_clock::time_point when)
{
    while (std::chrono::steady_clock::now() < when) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
        timer.start(std::max(rest, std::chrono::milliseconds(1)));
        co_await timer;
    }
}

} // namespace

BarcodeSiteClient::BarcodeSiteClient(cloud::CloudClient& http, QString host, QString vendorAddress,
    std::chrono::milliseconds timeout, std::chrono::milliseconds spacing)
    : m_http(http)
    , m_host(std::move(host))
    , m_vendorAddress(std::move(vendorAddress))
    , m_timeout(timeout)
    , m_spacing(spacing)
{
}

QCoro::Task<std::optional<BarcodeSiteHit>> BarcodeSiteClient::fetchBarcodeSite(QString text)
{
    const QString code = normalizeBarcode(text.trimmed());
    if (code.isEmpty() || m_host.trimmed().isEmpty())
        co_return std::nullopt;
    if (const auto known = m_memo.constFind(code); known != m_memo.constEnd())
        co_return *known;

    // The slot is taken before waiting, so callers that arrive together still go out one spacing apart.
    const auto now = std::chrono::steady_clock::now();
    auto slot = now;
    if (m_lastRequest && *m_lastRequest + m_spacing > now)
        slot = *m_lastRequest + m_spacing;
    m_lastRequest = slot;
    if (slot > now) {
        auto waiting = waitUntil(slot);
        co_await waiting;
    }

    QUrl url = hostUrl(m_host, QStringLiteral("/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("search"), code);
    url.setQuery(query);
    const cloud::HttpHeaders headers {
        { "Accept", "text/html,application/xhtml+xml" },
        { "Accept-Language", "tr-TR,tr;q=0.9" },
        { "User-Agent", (QStringLiteral("Tarvo/1.0 (+") + m_vendorAddress + QLatin1Char(')')).toUtf8() },
    };
    auto request = getQuietly(&m_http, url, m_timeout, headers);
    const std::optional<cloud::CloudReply> reply = co_await request;
    if (!reply)
        co_return std::nullopt;
    const auto hit = parseBarcodeBankPage(code, QString::fromUtf8(reply->body));
    if (hit)
        m_memo.insert(code, *hit);
    co_return hit;
}

QUrl barcodeBankSearchUri(const QString& host, const QUrlQuery& query)
{
    QUrl url = hostUrl(host, QStringLiteral("/v1/search"));
    url.setQuery(query);
    return url;
}

cloud::HttpHeaders barcodeBankHeaders(const QString& token)
{
    cloud::HttpHeaders headers { { "Accept", "application/json" } };
    const QString trimmed = token.trimmed();
    if (!trimmed.isEmpty())
        headers.append({ "Authorization", (QStringLiteral("Bearer ") + trimmed).toUtf8() });
    return headers;
}

CloudBarcodeClient::CloudBarcodeClient(cloud::CloudClient& http, QString host, data::SecureStore* secrets,
    std::chrono::milliseconds timeout)
    : m_http(http)
    , m_host(std::move(host))
    , m_secrets(secrets)
    , m_timeout(timeout)
{
}

QCoro::Task<QString> CloudBarcodeClient::readToken()
{
    if (!m_secrets)
        co_return QString();
    try {
        auto reading = m_secrets->secureRead(QString::fromLatin1(kBarcodeApiTokenName));
        const std::optional<QString> token = co_await reading;
        co_return token ? token->trimmed() : QString();
    } catch (...) {
        // An unreadable store switches the source off like a missing token; the token is never logged.
        co_return QString();
    }
}

QCoro::Task<bool> CloudBarcodeClient::hasBarcodeBankToken()
{
    auto reading = readToken();
    const QString token = co_await reading;
    co_return !token.isEmpty();
}

QCoro::Task<std::optional<CloudBarcodeHit>> CloudBarcodeClient::queryCloudBarcodeApi(QString text)
{
    const QString code = text.trimmed();
    if (code.isEmpty() || m_host.trimmed().isEmpty())
        co_return std::nullopt;
    auto reading = readToken();
    const QString token = co_await reading;
    if (token.isEmpty())
        co_return std::nullopt;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("barcode"), code);
    auto request = getQuietly(&m_http, barcodeBankSearchUri(m_host, query), m_timeout, barcodeBankHeaders(token));
    const std::optional<cloud::CloudReply> reply = co_await request;
    if (!reply)
        co_return std::nullopt;
    co_return parseBarcodeBankJson(code, reply->body);
}

OpenFoodFactsClient::OpenFoodFactsClient(cloud::CloudClient& http, QString host, std::chrono::milliseconds timeout)
    : m_http(http)
    , m_host(std::move(host))
    , m_timeout(timeout)
{
}

QCoro::Task<std::optional<QString>> OpenFoodFactsClient::queryOpenFoodFacts(QString code)
{
    if (code.isEmpty() || m_host.trimmed().isEmpty())
        co_return std::nullopt;
    auto request = getQuietly(&m_http, hostUrl(m_host, QStringLiteral("/api/v0/product/") + code + QStringLiteral(".json")),
        m_timeout, {});
    const std::optional<cloud::CloudReply> reply = co_await request;
    if (!reply)
        co_return std::nullopt;
    co_return parseOpenFoodFactsAnswer(reply->text());
}

} // namespace tarvo::catalog
