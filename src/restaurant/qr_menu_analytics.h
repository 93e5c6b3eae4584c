#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tarvo::cloud {
class CloudClient;
class CloudEdge;
}

namespace tarvo::restaurant {

class QrMenuSettings;

// What the analytics report request works with; the pointers outlive every request.
struct QrMenuAnalyticsServices {
    cloud::CloudClient* client = nullptr;
    // The device's code and key, which the cloud asks for: it shows a business's figures only to its
    // own devices. None: the request goes with the default headers alone.
    cloud::CloudEdge* edge = nullptr;
    QrMenuSettings* settings = nullptr;
    // The pairing reloaded: whether this device is paired with a cloud business.
    std::function<QCoro::Task<bool>()> loadPaired;
    std::function<QCoro::Task<std::optional<QString>>()> businessId;
    std::chrono::milliseconds timeout = std::chrono::seconds(20);
};

// One report request: the reply object on success, else the text the card shows.
struct QrMenuAnalyticsResult {
    bool ok = false;
    QString error;
    QJsonObject report;
};

inline constexpr const char* kBadStatePrefix = "Bad state: ";

// GET qr-menu-analytics-report?slug=…&business_id=…&days=… for the period. Never throws: refusals
// come back as "Bad state: " + the reason, transport and decoding failures as their own text.
QCoro::Task<QrMenuAnalyticsResult> fetchQrMenuAnalyticsReport(QrMenuAnalyticsServices services, int days);

// The event totals of the card, in its order: key and label.
struct QrAnalyticsMetric {
    QString key;
    QString label;
    QString icon;
};
const QList<QrAnalyticsMetric>& qrAnalyticsMetrics();

// A count of the report as a whole number (cut, not rounded); 0 when missing or not a number.
qint64 analyticsCount(const QJsonValue& value);
qint64 analyticsTotal(const QJsonObject& report, const QString& key);
// The elements of a list of the report that are objects; empty when it is no list.
QList<QJsonObject> analyticsList(const QJsonObject& report, const QString& key);
// A day of the chart: from its sixth character on when it is longer than nine ("2026-03-14" → "03-14").
QString analyticsDayLabel(const QString& date);

} // namespace tarvo::restaurant
