/*
 * Builds the payloads and keys of table order events and posts those that concern an order with a
 * submitted event id. The payload builders only turn their arguments into JSON, and the caller
 * passes the result to the posting coroutine, which either refuses with a message or awaits the
 * given poster.
 */
#include "restaurant/table_order_events.h"

#include "core/date_time_text.h"

namespace tarvo::restaurant {

// The parameters are taken by value so they live in the coroutine's frame; the poster in
// particular stays alive while its task is awaited.
QCoro::Task<cloud::BusinessEventPushResult> postTableOrderEvent(
    BusinessEventPost post, QString eventType, core::OrderedJson payload, QString submittedEventId)
{
    if (submittedEventId.trimmed().isEmpty() || !post) {
        cloud::BusinessEventPushResult refused;
        refused.message = QString::fromUtf8(kNoSubmittedEventMessage);
        // The missing id takes precedence: the message about the cloud appears only when the id is
        // present and the poster is not.
        if (!post && !submittedEventId.trimmed().isEmpty())
            refused.message = QString::fromUtf8(cloud::kCloudNotConfiguredMessage);
        co_return refused;
    }
    auto posting = post(std::move(eventType), std::move(payload), QString());
    co_return co_await posting;
}

// Optional fields keep their keys when they have no value, so the payload has the same set of keys
// for every order.
core::OrderedJson tableOrderApprovedPayload(const ApprovedEventFields& fields, const QDateTime& now)
{
    core::OrderedJson items = core::OrderedJson::array();
    for (const TableOrderLine& line : fields.lines)
        items.append(line.toJson());
    return core::OrderedJson::object({
        { QStringLiteral("local_table_order_id"), fields.localOrderId },
        { QStringLiteral("submitted_event_id"),
            fields.submittedEventId ? core::OrderedJson(*fields.submittedEventId) : core::OrderedJson() },
        { QStringLiteral("table_id"), fields.tableId },
        { QStringLiteral("table_name"), fields.tableName },
        { QStringLiteral("items"), items },
        { QStringLiteral("total_amount"), fields.total },
        { QStringLiteral("approved_by_user_id"), fields.approvedByUserId },
        { QStringLiteral("note"), fields.note ? core::OrderedJson(*fields.note) : core::OrderedJson() },
        { QStringLiteral("approved_at"), core::isoLocalText(now) },
        { QStringLiteral("created_at"), fields.createdAt },
    });
}

core::OrderedJson tableOrderRejectedPayload(
    qint64 localOrderId, const QString& submittedEventId, const QString& tableId, const QString& tableName, const QDateTime& now)
{
    return core::OrderedJson::object({
        { QStringLiteral("local_table_order_id"), localOrderId },
        { QStringLiteral("submitted_event_id"), submittedEventId },
        { QStringLiteral("table_id"), tableId },
        { QStringLiteral("table_name"), tableName },
        { QStringLiteral("rejected_at"), core::isoLocalText(now) },
    });
}

// The table's id and name may be NULL here: the id then becomes empty text and the name "Masa". A
// name that is empty but not NULL is sent as it is.
core::OrderedJson tableOrderPreparedPayload(
    qint64 localOrderId, const QString& submittedEventId, const QVariant& tableId, const QVariant& tableName, const QDateTime& now)
{
    return core::OrderedJson::object({
        { QStringLiteral("local_table_order_id"), localOrderId },
        { QStringLiteral("submitted_event_id"), submittedEventId },
        { QStringLiteral("table_id"), tableId.isNull() ? QString() : tableId.toString() },
        { QStringLiteral("table_name"), tableName.isNull() ? QStringLiteral("Masa") : tableName.toString() },
        { QStringLiteral("prepared_at"), core::isoLocalText(now) },
    });
}

// Order 17 created at T gives "table_order:17:T". The creation time goes in unchanged, so it must
// be the stored text; the same moment written differently would make another key.
QString waiterOrderEventKey(qint64 localOrderId, const QString& createdAt)
{
    return QStringLiteral("table_order:") + QString::number(localOrderId) + QLatin1Char(':') + createdAt;
}

// Device "d1" with order 5 created at T gives "d1:5:T". The device part keeps equal order numbers
// from two devices apart, and the time does so when one device uses a number again.
QString waiterOrderOriginKey(const QString& sourceDeviceId, qint64 localOrderId, const QString& createdAt)
{
    return sourceDeviceId + QLatin1Char(':') + QString::number(localOrderId) + QLatin1Char(':') + createdAt;
}

} // namespace tarvo::restaurant
