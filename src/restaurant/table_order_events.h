#pragma once

#include "cloud/business_events.h"
#include "core/ordered_json.h"
#include "restaurant/table_order_records.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tarvo::restaurant {

// Posts one event to the business feed (the cloud publisher in the program, a recorder in tests):
// its type, payload and key. An empty key: the publisher makes one for this post alone; a poster that
// may post the same event again gives the same key each time (see publishBusinessEvent).
using BusinessEventPost = std::function<QCoro::Task<cloud::BusinessEventPushResult>(QString, core::OrderedJson, QString)>;

inline constexpr const char* kNoSubmittedEventMessage = "QR sipariş kimliği yok.";

// An event about an order that came through the cloud: refused without its submitted event id.
QCoro::Task<cloud::BusinessEventPushResult> postTableOrderEvent(
    BusinessEventPost post, QString eventType, core::OrderedJson payload, QString submittedEventId);

struct ApprovedEventFields {
    qint64 approvedByUserId = 0;
    QList<TableOrderLine> lines;
    qint64 localOrderId = 0;
    std::optional<QString> note;
    QString tableId;
    QString tableName;
    double total = 0;
    std::optional<QString> submittedEventId;
    // The order's stored created_at: with the sender's device and order id it names the order
    // whatever the sender's ids do later (a reset device numbers from 1 again).
    QString createdAt;
};
core::OrderedJson tableOrderApprovedPayload(const ApprovedEventFields& fields, const QDateTime& now);
core::OrderedJson tableOrderRejectedPayload(
    qint64 localOrderId, const QString& submittedEventId, const QString& tableId, const QString& tableName, const QDateTime& now);
core::OrderedJson tableOrderPreparedPayload(
    qint64 localOrderId, const QString& submittedEventId, const QVariant& tableId, const QVariant& tableName, const QDateTime& now);

// "table_order:<local id>:<created_at>": the key of a waiter order's approved event, the same for
// every post of that order.
QString waiterOrderEventKey(qint64 localOrderId, const QString& createdAt);

// "<source_device_id>:<local_table_order_id>:<created_at>": how the register knows an order a
// waiter device sent when its event names no submitted order.
QString waiterOrderOriginKey(const QString& sourceDeviceId, qint64 localOrderId, const QString& createdAt);

} // namespace tarvo::restaurant
