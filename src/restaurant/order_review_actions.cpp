/*
 * Carries out the two decisions on an order awaiting approval. Both paths run in the same order:
 * the local store decides first, then the cloud event is posted, then the log row is written. A
 * refusal by the store ends the action before anything is posted or logged, whereas a failed post
 * never undoes a local decision. The caller reads the result from the outcome's kind, its message
 * and, for approvals only, a sync warning.
 */
#include "restaurant/order_review_actions.h"

#include "core/money_text.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "restaurant/table_order_service.h"
#include "restaurant/table_order_store.h"

#include <QCoroFuture>

namespace tarvo::restaurant {

namespace {

QString orderText(const QVariantMap& order, const char* key)
{
    const QVariant value = order.value(QString::fromLatin1(key));
    return value.isNull() ? QString() : value.toString();
}

auth::AuditTable auditTableOf(const QVariantMap& order)
{
    return auth::AuditTable { tableLabelForLog(order.value(QStringLiteral("table_id")), reviewTableName(order)), std::nullopt };
}

// The function and the entry are taken by value so that they live in the coroutine's own frame for
// as long as the write is pending.
QCoro::Task<> writeLogRow(std::function<QFuture<qint64>(auth::AuditEntry)> writeLog, auth::AuditEntry entry)
{
    if (!writeLog)
        co_return;
    auto writing = writeLog(std::move(entry));
    co_await writing;
}

} // namespace

QString reviewTableName(const QVariantMap& order)
{
    const QVariant name = order.value(QStringLiteral("table_name"));
    // A missing key and a null value both give "Masa"; an empty name is not null and is returned
    // empty.
    return name.isNull() ? QStringLiteral("Masa") : name.toString();
}

TableOrderReviewActions::TableOrderReviewActions(Services services)
    : m_services(std::move(services))
{
}

QCoro::Task<ReviewOutcome> TableOrderReviewActions::approveFromReview(
    qint64 userId, QVariantMap order, QList<TableOrderLine> lines, QString note)
{
    // The services are copied into the coroutine so that nothing after a wait has to go through
    // this object, which may be gone by then.
    const Services services = m_services;
    const qint64 orderId = core::parseIntLoose(order.value(QStringLiteral("id")));
    // Item ids and kitchen states brought along by the caller are cleared here, before the lines
    // are used twice: for the store and for the approved event.
    for (TableOrderLine& line : lines) {
        line.itemId = 0;
        line.kitchenStatus.reset();
    }
    // A note of blanks only is stored as no note at all, and " az tuzlu " is stored as "az tuzlu".
    // The event carries the same value as the store.
    const QString trimmedNote = note.trimmed();
    const std::optional<QString> storedNote = trimmedNote.isEmpty() ? std::nullopt : std::optional<QString>(trimmedNote);
    auto approving = services.orders->approveTableOrder(userId, lines, storedNote, orderId);
    const TableOrderResult approved = co_await approving;
    ReviewOutcome outcome;
    if (!approved.ok) {
        // The case is recognised by its exact text, so the store must return this very constant;
        // any rewording would turn the outcome into an ordinary failure. A missing message does
        // not match and takes the fallback text.
        if (approved.message == QString::fromUtf8(kNotAwaitingApprovalMessage)) {
            outcome.kind = ReviewOutcome::Kind::noLongerAwaiting;
            outcome.message = *approved.message;
        } else {
            outcome.message = approved.message.value_or(QStringLiteral("Onay kaydedilemedi."));
        }
        co_return outcome;
    }
    // The approval is stored from here on, so later trouble can only add a warning and the kind
    // stays decided.
    outcome.kind = ReviewOutcome::Kind::decided;
    const double total = tableOrderTotal(lines);

    ApprovedEventFields fields;
    fields.approvedByUserId = userId;
    fields.lines = lines;
    fields.localOrderId = orderId;
    fields.note = storedNote;
    fields.tableId = orderText(order, "table_id");
    fields.tableName = reviewTableName(order);
    fields.total = total;
    // The link to the submitted event is set only when the trimmed id has text; otherwise the
    // field keeps its initial state.
    const QString remoteId = orderText(order, "remote_event_id").trimmed();
    if (!remoteId.isEmpty())
        fields.submittedEventId = remoteId;
    fields.createdAt = orderText(order, "created_at");
    cloud::BusinessEventPushResult pushed;
    if (services.publish) {
        auto posting = services.publish(
            QStringLiteral("table_order_approved"), tableOrderApprovedPayload(fields, services.clock->now()), QString());
        pushed = co_await posting;
    } else {
        pushed.message = QStringLiteral("Bulut bağlantısı yok.");
    }
    if (!pushed.ok) {
        const QString reason = pushed.message.value_or(QString());
        platform::logFailure(QStringLiteral("Masa siparişi onay bildirimi gönderilemedi: "), reason);
        // The caller gets the reason to show, because the order is approved on this device while
        // the event has not gone through.
        outcome.syncWarning = QStringLiteral("Yerel onaylandı; kasa senkronu başarısız: ") + reason;
    }

    // The log write is awaited, so the outcome is returned only after it has finished, even when
    // the post failed.
    auto logging = writeLogRow(services.writeLog, auth::audit::tableOrderApproved(QString::number(orderId), auditTableOf(order), total));
    co_await logging;
    co_return outcome;
}

QCoro::Task<ReviewOutcome> TableOrderReviewActions::rejectFromReview(QVariantMap order)
{
    const Services services = m_services;
    const qint64 orderId = core::parseIntLoose(order.value(QStringLiteral("id")));
    const QString remoteId = orderText(order, "remote_event_id").trimmed();
    auto rejecting = services.orders->rejectTableOrder(orderId);
    const TableOrderResult rejected = co_await rejecting;
    ReviewOutcome outcome;
    if (!rejected.ok) {
        // Nothing changed, so nothing is posted or logged.
        outcome.message = rejected.message.value_or(QStringLiteral("Sipariş reddedilemedi."));
        if (outcome.message == QString::fromUtf8(kNotAwaitingApprovalMessage))
            outcome.kind = ReviewOutcome::Kind::noLongerAwaiting;
        co_return outcome;
    }
    outcome.kind = ReviewOutcome::Kind::decided;
    // Without a remote id or a publish function the post is skipped silently. A failed post is
    // only logged and, unlike in an approval, leaves no warning in the outcome.
    if (!remoteId.isEmpty() && services.publish) {
        auto posting = postTableOrderEvent(services.publish, QStringLiteral("table_order_rejected"),
            tableOrderRejectedPayload(orderId, remoteId, orderText(order, "table_id"), reviewTableName(order), services.clock->now()),
            remoteId);
        const cloud::BusinessEventPushResult pushed = co_await posting;
        if (!pushed.ok)
            platform::logFailure(QStringLiteral("Masa siparişi red bildirimi gönderilemedi: "), pushed.message.value_or(QString()));
    }
    auto logging = writeLogRow(services.writeLog, auth::audit::tableOrderRejected(QString::number(orderId), auditTableOf(order)));
    co_await logging;
    co_return outcome;
}

} // namespace tarvo::restaurant
