/*
 * Turns the loosely typed JSON of the business feed into checked values, and posts this device's
 * own events to that feed. The free functions read what other code has pulled: a wrong event
 * number throws, while incomplete order lines are left out and odd optional fields fall back to
 * defaults. The publisher gathers the pairing, the cloud configuration and the request base in
 * that order, and stops at the first one that is not there, before anything is posted. Sale
 * announcements wrap the publisher and reduce its result to a flag, with the reason going to the
 * log.
 */
#include "cloud/business_events.h"

#include "cloud/business_sync_settings.h"
#include "cloud/cloud_edge.h"
#include "core/date_time_text.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/preferences_store.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QUuid>

#include <cmath>

namespace tarvo::cloud {

// The text is stored as UTF-8, so a catcher has to read what() with QString::fromUtf8 to keep the
// Turkish letters; the feed's pull does this.
FeedEventError::FeedEventError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

BusinessFeedEvent readFeedEvent(const QJsonObject& element)
{
    // An absent event_seq is accepted and leaves the number unset. An explicit null is present but
    // not a number, so it throws like a text such as "12" does.
    const QJsonValue seq = element.value(QStringLiteral("event_seq"));
    if (!seq.isUndefined() && !seq.isDouble())
        throw FeedEventError(QStringLiteral("Olay sıra numarası sayı değil."));
    BusinessFeedEvent event;
    const QJsonValue id = element.value(QStringLiteral("id"));
    if (!id.isUndefined())
        event.id = jsonValueText(id);
    const QJsonValue type = element.value(QStringLiteral("event_type"));
    if (!type.isUndefined())
        event.eventType = jsonValueText(type);
    // A payload that is not an object leaves the event with an empty one, so appliers can look up
    // keys without checking its type first.
    const QJsonValue payload = element.value(QStringLiteral("payload"));
    if (payload.isObject())
        event.payload = payload.toObject();
    // The cast drops a fraction: 12.9 becomes 12.
    if (seq.isDouble())
        event.eventSeq = qint64(std::trunc(seq.toDouble()));
    const QJsonValue source = element.value(QStringLiteral("source_device_id"));
    if (source.isString())
        event.sourceDeviceId = source.toString();
    const QJsonValue role = element.value(QStringLiteral("source_role"));
    if (role.isString())
        event.sourceRole = role.toString();
    return event;
}

namespace {

// The bound of 9e15 lies just under 2^53 (about 9.007e15), where a double still holds each whole
// number exactly, so callers may cast to qint64 without loss. 3.0 passes, 2.5 does not.
bool isWholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    return std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9e15;
}

// Takes decimal digits with an optional sign and outer spaces: " 42 " gives 42, while "4.5" and an
// empty text give none.
std::optional<qint64> parseInteger(const QString& text)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> parseReal(const QString& text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace

// A value that is not an array gives an empty list, and a bad element is passed over without
// failing the rest. The result can therefore be shorter than the input, and positions in the two
// need not match.
QList<core::OrderedJson> readEventOrderItems(const QJsonValue& value)
{
    QList<core::OrderedJson> items;
    if (!value.isArray())
        return items;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject item = element.toObject();
        const QJsonValue productId = item.value(QStringLiteral("product_id"));
        const QJsonValue quantity = item.value(QStringLiteral("quantity"));
        const QJsonValue unitPrice = item.value(QStringLiteral("unit_price"));
        // A line needs all three values. One that is absent or null drops the line here, while one
        // that is present but unreadable is kept with a fallback below.
        if (productId.isUndefined() || productId.isNull() || quantity.isUndefined() || quantity.isNull()
            || unitPrice.isUndefined() || unitPrice.isNull())
            continue;

        // Stays without a value when the id is neither a whole number nor a text that parses as
        // one; the line itself is still returned.
        core::OrderedJson product;
        if (isWholeNumber(productId))
            product = qint64(productId.toDouble());
        else if (const auto parsed = parseInteger(jsonValueText(productId)))
            product = *parsed;

        const QJsonValue name = item.value(QStringLiteral("product_name"));
        const QString productName = name.isUndefined() ? QStringLiteral("Ürün") : jsonValueText(name);

        // A quantity sent as a number or as text ends up as an integer; what does not read as a
        // whole number counts as 0.
        qint64 count = 0;
        if (isWholeNumber(quantity))
            count = qint64(quantity.toDouble());
        else
            count = parseInteger(jsonValueText(quantity)).value_or(0);

        double price = 0;
        if (unitPrice.isDouble())
            price = unitPrice.toDouble();
        else
            price = parseReal(jsonValueText(unitPrice)).value_or(0);

        const QJsonValue modifiers = item.value(QStringLiteral("modifiers_json"));
        items.append(core::OrderedJson::object({
            { QStringLiteral("product_id"), product },
            { QStringLiteral("product_name"), productName },
            { QStringLiteral("quantity"), count },
            { QStringLiteral("unit_price"), price },
            { QStringLiteral("modifiers_json"),
                modifiers.isUndefined() ? core::OrderedJson() : core::OrderedJson::fromJsonValue(modifiers) },
        }));
    }
    return items;
}

// None means that no waiter is assigned. A numeric 0 or a negative number is treated the same way
// as an absent or null field.
std::optional<qint64> readAssignedWaiterId(const QJsonObject& payload)
{
    const QJsonValue value = payload.value(QStringLiteral("assigned_waiter_id"));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (isWholeNumber(value)) {
        const qint64 id = qint64(value.toDouble());
        return id > 0 ? std::optional<qint64>(id) : std::nullopt;
    }
    return parseInteger(jsonValueText(value));
}

// The id decides first, and the user name is the second chance when the ids differ or none was
// sent. With assigned id 7 and waiter 9, the order still matches if both user names are equal. The
// comparison is case-sensitive, and an empty assigned name matches nobody.
bool isOrderForWaiter(std::optional<qint64> assignedWaiterId, const std::optional<QString>& ownUsername,
    const std::optional<QString>& assignedUsername, qint64 waiterId)
{
    if (assignedWaiterId && *assignedWaiterId == waiterId)
        return true;
    return assignedUsername && !assignedUsername->isEmpty() && ownUsername && *ownUsername == *assignedUsername;
}

BusinessEventPublisher::BusinessEventPublisher(CloudEdge& edge, platform::PreferencesLoader& preferences,
    const platform::Clock& clock, std::chrono::milliseconds timeout)
    : m_edge(edge)
    , m_preferences(preferences)
    , m_clock(clock)
    , m_timeout(timeout)
{
}

// The parameters are taken by value because the coroutine suspends several times and the caller's
// own objects may be gone by then.
QCoro::Task<BusinessEventPushResult> BusinessEventPublisher::publishBusinessEvent(
    QString eventType, core::OrderedJson payload, QString eventKey)
{
    BusinessEventPushResult result;
    std::optional<QString> businessId;
    try {
        auto reading = readSyncBusinessId(m_preferences);
        businessId = co_await reading;
    } catch (const std::exception& error) {
        result.message = QString::fromUtf8(kConnectionErrorPrefix) + QString::fromUtf8(error.what());
        co_return result;
    }
    if (!businessId || businessId->isEmpty()) {
        result.message = QString::fromUtf8(kNotPairedMessage);
        co_return result;
    }
    if (!m_edge.client().isCloudConfigured()) {
        result.message = QString::fromUtf8(kCloudNotConfiguredMessage);
        co_return result;
    }
    core::OrderedJson body;
    try {
        auto basing = m_edge.cloudRequestBase();
        body = co_await basing;
    } catch (const std::exception& error) {
        result.message = QString::fromUtf8(kConnectionErrorPrefix) + QString::fromUtf8(error.what());
        co_return result;
    }
    body.insert(QStringLiteral("business_id"), *businessId);
    body.insert(QStringLiteral("event_type"), eventType);
    // A payload that is not an object is replaced by an empty one, so the request has an object
    // under "payload" in either case.
    body.insert(QStringLiteral("payload"), payload.isObject() ? std::move(payload) : core::OrderedJson::object());
    // The prefix comes from the body itself, so the key names the same device as the request's
    // device_id. With device code "K1" and the key "sale-17" the result is "K1:sale-17".
    const core::OrderedJson* device = body.find(QStringLiteral("device_id"));
    const QString deviceCode = device ? device->toString() : QString();
    body.insert(QStringLiteral("event_key"),
        deviceCode + QLatin1Char(':') + (eventKey.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : eventKey));

    auto posting = m_edge.postEdgeFunction(kBusinessSyncPush, std::move(body), m_timeout,
        { QString::fromUtf8(kCloudNotConfiguredMessage), QString::fromUtf8(kPushFailedMessage) });
    const EdgeCallResult reply = co_await posting;
    if (!reply.ok) {
        result.message = reply.message;
        co_return result;
    }
    // The post counts as done from here on. The event's id and number are extras: a reply without
    // them still gives ok, with those fields unset.
    result.ok = true;
    const QJsonValue id = reply.reply.value(QStringLiteral("event_id"));
    if (!id.isUndefined() && !id.isNull())
        result.eventId = jsonValueText(id);
    const QJsonValue seq = reply.reply.value(QStringLiteral("event_seq"));
    if (seq.isDouble())
        result.eventSeq = qint64(std::trunc(seq.toDouble()));
    co_return result;
}

// Passes no event key, so each request gets a random one and two requests with the same tables
// stay two events.
QCoro::Task<BusinessEventPushResult> BusinessEventPublisher::requestCatalogRefresh(QString reason, QStringList tables)
{
    core::OrderedJson list = core::OrderedJson::array();
    for (const QString& table : tables)
        list.append(table);
    auto posting = publishBusinessEvent(kCatalogRefreshRequestEvent,
        core::OrderedJson::object({
            { QStringLiteral("tables"), list },
            { QStringLiteral("reason"), reason },
            { QStringLiteral("source"), QStringLiteral("client") },
            { QStringLiteral("requested_at"), core::isoLocalText(m_clock.now()) },
        }));
    co_return co_await posting;
}

// The business id is checked before the role is read, so a role left in the preferences without a
// pairing is not reported.
QCoro::Task<std::optional<QString>> BusinessEventPublisher::pairedRole()
{
    auto loading = m_preferences.loadPreferences();
    const std::shared_ptr<platform::PreferencesStore> store = co_await loading;
    const std::optional<QString> businessId = store->readText(QString::fromLatin1(BusinessSyncKeys::kBusinessId));
    if (!businessId || businessId->trimmed().isEmpty())
        co_return std::nullopt;
    co_return store->readText(QString::fromLatin1(BusinessSyncKeys::kRole));
}

QCoro::Task<std::optional<QString>> SaleAnnouncements::deviceRole()
{
    auto reading = m_publisher.pairedRole();
    co_return co_await reading;
}

// The sales side learns only whether the post succeeded; the message is logged here because the
// returned flag cannot carry it.
QCoro::Task<bool> SaleAnnouncements::publishBusinessEvent(QString event, core::OrderedJson payload)
{
    auto posting = m_publisher.publishBusinessEvent(std::move(event), std::move(payload));
    const BusinessEventPushResult result = co_await posting;
    if (!result.ok)
        platform::logFailure(QStringLiteral("İşletme olayı gönderilemedi: "), result.message.value_or(QString()));
    co_return result.ok;
}

} // namespace tarvo::cloud
