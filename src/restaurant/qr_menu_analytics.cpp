/*
 * Fetches the visitor report of the QR menu from a cloud edge function and gives readers that turn
 * the raw JSON into numbers, lists and labels. The request runs as one chain of checks: cloud set
 * up, device paired, slug stored, business id known, endpoint known, and the first that fails ends
 * it with a refusal before anything is sent. The reply object is handed on unchanged, so the
 * helpers below take it as untyped JSON and turn missing or mistyped parts into 0 or an empty
 * list.
 */
#include "restaurant/qr_menu_analytics.h"

#include "cloud/cloud_client.h"
#include "cloud/cloud_edge.h"
#include "restaurant/qr_menu_settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPointer>

#include <cmath>
#include <exception>

namespace tarvo::restaurant {

namespace {

// Gives a failed result with an empty report. Parse errors and caught exceptions do not pass
// through here, so their texts carry no prefix.
QrMenuAnalyticsResult refusal(const QString& message)
{
    return QrMenuAnalyticsResult { false, QString::fromUtf8(kBadStatePrefix) + message, {} };
}

} // namespace

QCoro::Task<QrMenuAnalyticsResult> fetchQrMenuAnalyticsReport(QrMenuAnalyticsServices services, int days)
{
    if (!services.client->isCloudConfigured())
        co_return refusal(QStringLiteral("Supabase yapılandırılmamış."));
    auto pairing = services.loadPaired();
    if (!co_await pairing)
        co_return refusal(QStringLiteral("İşletme eşleştirmesi yok."));
    // The settings object may be destroyed while its load is awaited. The guarded pointer turns
    // null in that case, and the request then ends as if no slug were stored.
    QPointer<QrMenuSettings> settings(services.settings);
    auto loading = services.settings->loadQrMenuSettings();
    co_await loading;
    if (!settings)
        co_return refusal(QStringLiteral("Menü slug tanımlı değil."));
    // The slug is copied out before the next await, and the settings are not touched after this
    // point.
    const QString slug = settings->slug().trimmed();
    if (slug.isEmpty())
        co_return refusal(QStringLiteral("Menü slug tanımlı değil."));
    auto reading = services.businessId();
    const std::optional<QString> businessId = co_await reading;
    if (!businessId || businessId->isEmpty())
        co_return refusal(QStringLiteral("İşletme kimliği bulunamadı."));
    std::optional<QUrl> url = services.client->edgeFunctionUrl(QStringLiteral("qr-menu-analytics-report"));
    if (!url)
        co_return refusal(QStringLiteral("Analytics endpoint yapılandırılmamış."));
    // Both values are percent-encoded so that a reserved character cannot split the query: a slug
    // "a&b" goes out as "a%26b". The encoded bytes are plain ASCII, so reading them as Latin-1
    // loses nothing.
    QString query = QStringLiteral("slug=") + QString::fromLatin1(QUrl::toPercentEncoding(slug)) + QStringLiteral("&business_id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(*businessId)) + QStringLiteral("&days=") + QString::number(days);

    try {
        cloud::HttpHeaders headers = services.client->cloudDefaultHeaders();
        // With an edge the request also names the device, and the edge headers replace the default
        // ones entirely; the two sets are not merged.
        if (services.edge) {
            auto claiming = services.edge->claimedDeviceCode();
            const QString device = co_await claiming;
            query += QStringLiteral("&device_id=") + QString::fromLatin1(QUrl::toPercentEncoding(device));
            auto heading = services.edge->edgeHeaders();
            headers = co_await heading;
        }
        url->setQuery(query);
        auto asking = services.client->httpGetOnce(*url, std::move(headers), services.timeout);
        const cloud::CloudReply reply = co_await asking;
        // The body is parsed before the status is looked at, so an HTML error page ends as a parse
        // error and its status is not reported.
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(reply.text().toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            co_return QrMenuAnalyticsResult { false, parseError.errorString(), {} };
        if (!document.isObject())
            co_return refusal(QString::fromUtf8(cloud::kUnreadableReplyMessage));
        const QJsonObject object = document.object();
        const QJsonValue success = object.value(QStringLiteral("success"));
        // Both conditions must hold: a 403 whose body says success true is still a refusal, and so
        // is a 200 with success given as 1 or "true".
        if (reply.status < 400 && success.isBool() && success.toBool())
            co_return QrMenuAnalyticsResult { true, {}, object };
        const QJsonValue message = object.value(QStringLiteral("message"));
        co_return refusal(message.isUndefined() || message.isNull() ? QStringLiteral("Rapor alınamadı.") : cloud::jsonValueText(message));
    } catch (const std::exception& error) {
        co_return QrMenuAnalyticsResult { false, QString::fromUtf8(error.what()), {} };
    }
}

const QList<QrAnalyticsMetric>& qrAnalyticsMetrics()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid for
    // callers that keep it.
    static const QList<QrAnalyticsMetric> metrics {
        { QStringLiteral("menu_view"), QStringLiteral("Menü görüntüleme"), QStringLiteral("visibility") },
        { QStringLiteral("product_view"), QStringLiteral("Ürün görüntüleme"), QStringLiteral("restaurant") },
        { QStringLiteral("add_to_cart"), QStringLiteral("Sepete ekleme"), QStringLiteral("add_shopping_cart") },
        { QStringLiteral("order_submit"), QStringLiteral("Sipariş"), QStringLiteral("receipt_long") },
        { QStringLiteral("call_waiter"), QStringLiteral("Garson çağrısı"), QStringLiteral("notifications_active") },
    };
    return metrics;
}

qint64 analyticsCount(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    // Cuts toward zero: 12.9 gives 12 and -3.7 gives -3. The limit lies just under 2^53, below
    // which a double holds each whole number exactly, and it keeps the cast within the range of
    // qint64.
    const double number = std::trunc(value.toDouble());
    return std::isfinite(number) && std::abs(number) < 9e15 ? qint64(number) : 0;
}

qint64 analyticsTotal(const QJsonObject& report, const QString& key)
{
    // A report without totals, or with totals that are no object, yields an empty object here and
    // so a count of 0.
    return analyticsCount(report.value(QStringLiteral("totals")).toObject().value(key));
}

QList<QJsonObject> analyticsList(const QJsonObject& report, const QString& key)
{
    QList<QJsonObject> list;
    const QJsonValue value = report.value(key);
    if (!value.isArray())
        return list;
    // An element that is no object comes through as an empty object, so the list keeps the length
    // and positions of the array.
    for (const QJsonValue& element : value.toArray())
        list.append(element.toObject());
    return list;
}

// A text of exactly nine characters, such as "2026-3-14", stays whole. Anything after the day is
// kept: "2026-03-14T10" gives "03-14T10".
QString analyticsDayLabel(const QString& date) { return date.size() > 9 ? date.mid(5) : date; }

} // namespace tarvo::restaurant
