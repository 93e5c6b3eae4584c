/*
 * Asks three online sources about a barcode: a web site whose page is parsed, a search API that
 * needs a token, and Open Food Facts. Each client builds its own address and headers, sends the
 * request through getQuietly and hands a successful body to its parser. A blank host, a failed
 * request and an unknown code all come back as none. Only the site client keeps state between
 * calls: its remembered hits and the times that pace its requests.
 */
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
    // The scheme is fixed to https and only the host is trimmed; the path must bring its own
    // leading slash.
    return QUrl(QStringLiteral("https://") + host.trimmed() + path);
}

// Any failure of a source counts as "not known there"; the chain goes on without a log line.
QCoro::Task<std::optional<cloud::CloudReply>> getQuietly(cloud::CloudClient* http, QUrl url,
    std::chrono::milliseconds timeout, cloud::HttpHeaders headers)
{
    try {
        auto request = http->cloudGet(std::move(url), timeout, std::move(headers));
        cloud::CloudReply reply = co_await request;
        // Only status 200 counts as an answer; a 404 or even a 204 ends as none, just like a
        // thrown network error.
        if (reply.status != 200)
            co_return std::nullopt;
        co_return reply;
    } catch (...) {
        co_return std::nullopt;
    }
}

} // namespace

std::chrono::steady_clock::time_point SystemSiteRequestTime::now() const { return std::chrono::steady_clock::now(); }

QCoro::Task<> SystemSiteRequestTime::waitUntil(std::chrono::steady_clock::time_point when)
{
    // Rounds up, because the timer counts whole milliseconds: with 0.4 ms left, cutting down would
    // give 0 and finish before the time asked for.
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
    if (rest <= std::chrono::milliseconds(0))
        co_return;
    // The timer lives in the coroutine's frame, so it stays alive while the coroutine is suspended
    // on it.
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(rest);
    co_await timer;
}

BarcodeSiteClient::BarcodeSiteClient(cloud::CloudClient& http, QString host, QString vendorAddress,
    std::chrono::milliseconds timeout, std::chrono::milliseconds spacing, std::shared_ptr<SiteRequestTime> time)
    : m_http(http)
    , m_host(std::move(host))
    , m_vendorAddress(std::move(vendorAddress))
    , m_timeout(timeout)
    , m_spacing(spacing)
    , m_time(time ? std::move(time) : std::make_shared<SystemSiteRequestTime>())
{
}

QCoro::Task<std::optional<BarcodeSiteHit>> BarcodeSiteClient::fetchBarcodeSite(QString text)
{
    // The normalised code is both the memo key and the search text, so spellings that normalise
    // alike share one remembered hit.
    const QString code = normalizeBarcode(text.trimmed());
    if (code.isEmpty() || m_host.trimmed().isEmpty())
        co_return std::nullopt;
    // Answered before a turn is reserved, so a remembered code neither waits nor delays other
    // callers.
    if (const auto known = m_memo.constFind(code); known != m_memo.constEnd())
        co_return *known;

    // Callers that arrive together take turns one spacing apart, reserved before they wait. The site
    // counts the requests it receives, so a turn also waits one spacing from the request last really
    // sent: a wait that ended late (a busy machine, a coarse timer) pushes the turns behind it back.
    auto turn = m_time->now();
    if (m_nextTurn && *m_nextTurn > turn)
        turn = *m_nextTurn;
    // Reserved before the first co_await, so the next caller already sees it. With 900 ms spacing,
    // three callers arriving at 0 get the turns 0, 900 and 1800.
    m_nextTurn = turn + m_spacing;
    // Checks again after each wait, since a wait may end slightly early and another caller may
    // have sent meanwhile. If the turn at 900 really went out at 1000, the one due at 1800 now
    // waits until 1900.
    for (;;) {
        auto due = turn;
        if (m_lastSent && *m_lastSent + m_spacing > due)
            due = *m_lastSent + m_spacing;
        if (m_time->now() >= due)
            break;
        auto waiting = m_time->waitUntil(due);
        co_await waiting;
    }
    // Nothing suspends between the last check and this line, so no other caller on this thread can
    // slip in. It is set before the outcome is known, so a failed request counts for the spacing
    // too.
    m_lastSent = m_time->now();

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
    // Only a hit is stored; a page without one leaves the memo alone, and the next call for this
    // code asks the site again.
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
    // A blank token adds no Authorization header at all, rather than an empty Bearer value.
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
    // No store, no stored token and a failed read all give an empty string, the one sign of "no
    // token" that both callers test for.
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
    // Trimmed only: unlike the site client, this one does not pass the text through
    // normalizeBarcode.
    const QString code = text.trimmed();
    if (code.isEmpty() || m_host.trimmed().isEmpty())
        co_return std::nullopt;
    // Read from the secure store for each query and not kept in a member, so no copy of the token
    // outlives the call.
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
    // The code becomes part of the path as it stands, which is why the caller must pass it already
    // normalised.
    auto request = getQuietly(&m_http, hostUrl(m_host, QStringLiteral("/api/v0/product/") + code + QStringLiteral(".json")),
        m_timeout, {});
    const std::optional<cloud::CloudReply> reply = co_await request;
    if (!reply)
        co_return std::nullopt;
    // A 200 reply alone does not mean the product is known; the parser decides whether it holds a
    // name.
    co_return parseOpenFoodFactsAnswer(reply->text());
}

} // namespace tarvo::catalog
