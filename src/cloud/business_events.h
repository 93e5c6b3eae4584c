#pragma once

#include "core/ordered_json.h"
#include "sales/sale_completion.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace tarvo::platform {
class Clock;
class PreferencesLoader;
} // namespace tarvo::platform

namespace tarvo::cloud {

class CloudEdge;

inline constexpr const char* kNotPairedMessage = "İşletme eşleştirmesi yok.";
inline constexpr const char* kCloudNotConfiguredMessage = "Supabase yapılandırılmamış.";
inline constexpr const char* kPushFailedMessage = "Gönderim başarısız.";
inline const QString kBusinessSyncPush = QStringLiteral("business-sync-push");
inline const QString kBusinessSyncPull = QStringLiteral("business-sync-pull");
inline const QString kCatalogRefreshRequestEvent = QStringLiteral("catalog_refresh_request");

struct BusinessEventPushResult {
    bool ok = false;
    std::optional<QString> message;
    std::optional<QString> eventId;
    std::optional<qint64> eventSeq;
};

// One event of the business feed as the pullers keep it.
struct BusinessFeedEvent {
    QString id;
    QString eventType;
    QJsonObject payload;
    std::optional<qint64> eventSeq;
    QString sourceDeviceId; // empty when the feed names none
    QString sourceRole; // "primary", "mobile", "guest", "portal"; empty when the feed names none
};

// A feed element that cannot be read; it fails the whole pull.
class FeedEventError : public std::runtime_error {
public:
    explicit FeedEventError(const QString& message);
};

// Throws FeedEventError when event_seq is present and not a number.
BusinessFeedEvent readFeedEvent(const QJsonObject& element);

// The items of a table-order event: objects with product_id, quantity and unit_price, each as
// {product_id, product_name, quantity, unit_price, modifiers_json} in this order.
QList<core::OrderedJson> readEventOrderItems(const QJsonValue& value);

std::optional<qint64> readAssignedWaiterId(const QJsonObject& payload);

bool isOrderForWaiter(std::optional<qint64> assignedWaiterId, const std::optional<QString>& ownUsername,
    const std::optional<QString>& assignedUsername, qint64 waiterId);

// Posts events of this device to its business feed. Nothing is retried or queued: each poster decides
// what a failure means. Everything it is given must outlive it.
class BusinessEventPublisher {
public:
    BusinessEventPublisher(CloudEdge& edge, platform::PreferencesLoader& preferences, const platform::Clock& clock,
        std::chrono::milliseconds timeout = std::chrono::seconds(15));

    // Never throws; every failure is a result with its message. Every post carries a key of this
    // device ("event_key": the device code, ":", then the given key or a random UUID), and the cloud
    // keeps one event per key: a poster that may post the same event again (its answer lost) gives
    // the same key each time and gets the first event back.
    QCoro::Task<BusinessEventPushResult> publishBusinessEvent(QString eventType, core::OrderedJson payload, QString eventKey = {});
    QCoro::Task<BusinessEventPushResult> requestCatalogRefresh(QString reason, QStringList tables);

    // This device's role, read anew; none while it is not paired.
    QCoro::Task<std::optional<QString>> pairedRole();

private:
    CloudEdge& m_edge;
    platform::PreferencesLoader& m_preferences;
    const platform::Clock& m_clock;
    std::chrono::milliseconds m_timeout;
};

// The counter's sale announcements go out through the business feed.
class SaleAnnouncements final : public sales::SaleEventPublisher {
public:
    explicit SaleAnnouncements(BusinessEventPublisher& publisher)
        : m_publisher(publisher)
    {
    }
    QCoro::Task<std::optional<QString>> deviceRole() override;
    QCoro::Task<bool> publishBusinessEvent(QString event, core::OrderedJson payload) override;

private:
    BusinessEventPublisher& m_publisher;
};

} // namespace tarvo::cloud
