/*
 * Keeps a waiter's device up to date by polling the business event feed on a timer. Each poll
 * loads the settings, stops there if the device is not paired, pulls events and hands them to the
 * feed together with a dispatcher that picks a handler by event type. The handlers store orders,
 * follow order states, record waiter calls and refresh staff data, filtering orders and calls by
 * the waiter the poll began with. The sync indicator receives the progress, the parked count and
 * the final result. A busy flag keeps polls from overlapping, and a weak pointer to the listener
 * is checked after awaits because it can be destroyed meanwhile.
 */
#include "cloud/waiter_sync_listener.h"

#include "cloud/business_sync_settings.h"
#include "cloud/cloud_edge.h"
#include "core/date_time_text.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/table_order_service.h"
#include "restaurant/waiter_calls.h"
#include "restaurant/waiter_tables.h"
#include "cloud/data_flow_status.h"
#include "cloud/sync_indicator_state.h"
#include "cloud/sync_notices.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

namespace tarvo::cloud {

namespace {

QString waiterText(const QJsonValue& value)
{
    // Missing and null fields both become empty text, so handlers need only one emptiness test.
    return value.isUndefined() || value.isNull() ? QString() : jsonValueText(value);
}

// Nobody awaits a timer tick, so an exception from it would reach no caller; it is logged here.
// The task is taken by value to keep it alive in this coroutine until it ends.
QCoro::Task<> runWaiterTickDetached(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("MobileWaiterSyncListener: "), error);
    }
}

} // namespace

// Returns a default outcome without contacting the feed or touching any data.
SyncOutcome skipMobileStartupPull() { return SyncOutcome {}; }

MobileWaiterSyncListener::MobileWaiterSyncListener(FeedListenerServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

MobileWaiterSyncListener::~MobileWaiterSyncListener() = default;

int MobileWaiterSyncListener::period() const { return m_fast ? kWaiterFastPeriodMs : kWaiterPeriodMs; }

void MobileWaiterSyncListener::startWaiterSyncListener(qint64 waiterUserId)
{
    // Set before the timer check, so a second call while running only switches the waiter; the
    // next poll picks up the new id and no second timer is made.
    m_waiterId = waiterUserId;
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setObjectName(kWaiterSyncTimerName);
    m_timer->setInterval(period());
    connect(m_timer, &QTimer::timeout, this, [this] { runWaiterTickDetached(pollWaiterEvents()); });
    m_timer->start();
    // The timer first fires after a full period, so one poll is run right away.
    runWaiterTickDetached(pollWaiterEvents());
}

void MobileWaiterSyncListener::setWaiterFastPoll(bool fast)
{
    if (m_fast == fast)
        return;
    m_fast = fast;
    // Starting a running timer again applies the new period from now on, dropping what was left of
    // the old one. Before the listener starts, only the flag is kept, and period() reads it when
    // the timer is made.
    if (m_timer && m_waiterId)
        m_timer->start(period());
}

void MobileWaiterSyncListener::stopPollingListener()
{
    // Deleting the timer ends further ticks, but a poll already past its start goes on with its
    // own copy of the waiter id. Clearing the id makes later polls return at once.
    delete m_timer;
    m_timer = nullptr;
    m_waiterId.reset();
}

QCoro::Task<> MobileWaiterSyncListener::pollWaiterEvents()
{
    // The listener may go while a pull is under way (the program or its screen closing): nothing of
    // it is touched after an await once it has gone.
    const QPointer<MobileWaiterSyncListener> self(this);
    // A tick that arrives during a slow pull is dropped, not queued; the next one tries again.
    // There is no await between this test and setting the flag, so two polls cannot both pass.
    if (m_busy || !m_waiterId)
        co_return;
    // Copied so that the whole batch is handled for one waiter, even if the id changes or is
    // cleared during an await.
    const qint64 waiterId = *m_waiterId;
    m_busy = true;
    // Stays false if loading the settings throws, so such a poll ends like one on an unpaired
    // device, with the failure logged and the busy flag released.
    bool paired = false;
    try {
        auto loading = loadBusinessSyncSettings(*m_services.preferences, *m_services.settings);
        co_await loading;
        if (!self)
            co_return;
        paired = m_services.settings->paired();
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("MobileWaiterSyncListener: "), error);
    }
    if (!self)
        co_return;
    if (!paired) {
        m_busy = false;
        co_return;
    }
    // The indicator has its own lifetime, so it is held weakly and checked beside the listener
    // after each await below.
    const QPointer<SyncIndicatorState> indicator = m_services.indicator;
    indicator->setSyncing(true);
    try {
        auto pulling = m_services.feed->pullBusinessEvents();
        BusinessEventPullResult pull = co_await pulling;
        if (!self || !indicator)
            co_return;
        if (!pull.ok) {
            indicator->setSyncError(pull.message.value_or(QString::fromUtf8(kEventsNotPulledMessage)));
        } else {
            auto coding = m_services.feed->ownDeviceCode();
            // Fetched before applying, because the sender check further down runs per event and
            // needs the code at hand; it captures a copy.
            const QString own = co_await coding;
            if (!self || !indicator)
                co_return;
            auto applying = m_services.feed->applyPulledEvents(
                std::move(pull),
                [this, waiterId](BusinessFeedEvent event) { return dispatchWaiterEvent(std::move(event), waiterId); },
                [own](const BusinessFeedEvent& event) { return isEventFromExpectedSender(event, own); });
            const FeedBatchResult batch = co_await applying;
            if (!self || !indicator)
                co_return;
            auto counting = m_services.feed->parkedEventCount();
            // Counted after the batch, so events parked or released by this very batch are already
            // in the number.
            const int parked = co_await counting;
            if (!self || !indicator)
                co_return;
            indicator->setParkedEvents(parked);
            // A batch error is reported after the parked count, so the indicator can show both.
            // Only a batch without an error marks the device as synced.
            if (batch.error) {
                platform::logFailure(QStringLiteral("MobileWaiterSyncListener: "), *batch.error);
                indicator->setSyncError(*batch.error);
            } else {
                indicator->markSynced();
            }
        }
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("MobileWaiterSyncListener: "), error);
        // The exception may have come out of an await during which the listener or indicator went
        // away, so both are checked again here.
        if (!self || !indicator)
            co_return;
        indicator->setSyncError(QString::fromUtf8(error.what()));
    }
    // Reached after success, a refused pull and a caught exception alike, so the next tick can
    // poll again.
    m_busy = false;
    indicator->setSyncing(false);
}

QCoro::Task<bool> MobileWaiterSyncListener::dispatchWaiterEvent(BusinessFeedEvent event, qint64 waiterId)
{
    // Copied because some branches move the event into their handler while the type is still being
    // compared and looked up.
    const QString type = event.eventType;
    if (type == QStringLiteral("table_waiter_assignments")) {
        auto applying = applyWaiterAssignmentsEvent(m_services.hooks, event.payload);
        co_return co_await applying;
    }
    if (type == QStringLiteral("qr_menu_tables_updated")) {
        auto applying = applyQrMenuTablesEvent(*m_services.database, m_services.hooks, event.payload);
        co_return co_await applying;
    }
    if (type == QStringLiteral("table_order_submitted") || type == QStringLiteral("table_order_created")) {
        auto applying = applyWaiterOrderEvent(std::move(event), waiterId);
        co_return co_await applying;
    }
    if (type == QStringLiteral("waiter_call")) {
        auto applying = applyWaiterCallEvent(std::move(event), waiterId);
        co_return co_await applying;
    }
    if (type == kCatalogRefreshRequestEvent) {
        auto applying = applyWaiterCatalogRefreshEvent(std::move(event));
        co_return co_await applying;
    }
    // These four types differ only in the status they lead to, so they share one handler;
    // "table_order_rejected" passes on the rejected status, for example.
    static const QHash<QString, QString> statusOf {
        { QStringLiteral("table_order_approved"), restaurant::TableOrderStatus::approved },
        { QStringLiteral("table_order_prepared"), restaurant::TableOrderStatus::prepared },
        { QStringLiteral("table_order_rejected"), restaurant::TableOrderStatus::rejected },
        { QStringLiteral("table_order_completed"), restaurant::TableOrderStatus::completed },
    };
    if (statusOf.contains(type)) {
        auto applying = applyWaiterOrderStatusEvent(std::move(event), statusOf.value(type), waiterId);
        co_return co_await applying;
    }
    // A type with no branch here answers true, the same answer as an event that was handled.
    co_return true;
}

QCoro::Task<std::optional<QString>> MobileWaiterSyncListener::waiterUsername(qint64 waiterId)
{
    auto reading = m_services.database->runOr(QStringLiteral("Garson kullanıcı adı okunamadı: "), std::optional<QString>(),
        [waiterId](data::Sql& sql) -> std::optional<QString> {
            const QVariant name = sql.scalar(QStringLiteral("SELECT username FROM users WHERE id = ?"), { waiterId });
            // A null result stays "no name" and does not become an empty string, so the check for
            // whom an order is meant can tell the two apart.
            if (name.isNull())
                return std::nullopt;
            return name.toString().trimmed();
        });
    co_return co_await reading;
}

QCoro::Task<bool> MobileWaiterSyncListener::applyWaiterOrderEvent(BusinessFeedEvent event, qint64 waiterId)
{
    const QJsonObject& payload = event.payload;
    const QJsonValue items = payload.value(QStringLiteral("items"));
    const QString tableId = waiterText(payload.value(QStringLiteral("table_id")));
    // An order without lines or a table is refused by exception, which keeps malformed input apart
    // from the false returned below when storing fails.
    if (!items.isArray() || items.toArray().isEmpty() || tableId.isEmpty())
        throw FeedEventRefused(QStringLiteral("Masa siparişinde kalem ya da masa yok."));

    bool ownTable = false;
    std::optional<qint64> assigned;
    // The device's own table assignments are asked first; the payload's waiter id is read only if
    // they name nobody.
    if (m_services.waiterTables) {
        auto listing = m_services.waiterTables->tablesAssignedToWaiter(waiterId);
        const auto waiterTableIds = co_await listing;
        ownTable = waiterTableIds.contains(tableId);
        auto finding = m_services.waiterTables->waiterIdForTable(tableId);
        assigned = co_await finding;
    }
    if (!assigned)
        assigned = readAssignedWaiterId(payload);
    // Zero and negative ids count as no assignment, whichever source they came from.
    if (assigned && *assigned <= 0)
        assigned.reset();
    // A table of this waiter needs no further check. Otherwise ids and user names are compared,
    // and an order meant for someone else is skipped with true, so it does not count as a failure.
    if (!ownTable) {
        auto naming = waiterUsername(waiterId);
        const std::optional<QString> ownName = co_await naming;
        const QJsonValue given = payload.value(QStringLiteral("assigned_waiter_username"));
        const std::optional<QString> assignedName
            = given.isString() ? std::optional<QString>(given.toString().trimmed()) : std::nullopt;
        if (!isOrderForWaiter(assigned, ownName, assignedName, waiterId))
            co_return true;
    }
    restaurant::IncomingTableOrder order;
    order.eventId = event.id;
    order.status = restaurant::TableOrderStatus::submitted;
    order.source = waiterText(payload.value(QStringLiteral("source")));
    if (order.source.isEmpty())
        order.source = restaurant::kQrCloudSource;
    order.tableId = tableId;
    // Elements that are not objects are left out: an array of one object and one number gives a
    // single order line.
    for (const QJsonValue& element : items.toArray())
        if (element.isObject())
            order.items.append(element.toObject().toVariantMap());
    order.note = waiterText(payload.value(QStringLiteral("note")));
    // For waiter 7 an order on an own table gets 7. On another table, once past the check above,
    // it gets the assigned id, say 4, or 7 when none is known.
    order.assignedWaiterId = ownTable ? waiterId : assigned.value_or(waiterId);
    auto storing = m_services.tableOrders->storeIncomingTableOrder(std::move(order));
    const restaurant::IncomingOrderResult stored = co_await storing;
    if (stored.outcome == restaurant::IncomingOrderOutcome::failed)
        co_return false;
    // The alert is for a newly stored order only. Other outcomes that did not fail still refresh
    // the counts, but raise no alert.
    if (stored.outcome == restaurant::IncomingOrderOutcome::stored)
        m_services.tableOrders->requestWaiterAlert();
    auto refreshing = m_services.tableOrders->refreshTableOrderCounts(waiterId);
    co_await refreshing;
    co_return true;
}

QCoro::Task<bool> MobileWaiterSyncListener::applyWaiterOrderStatusEvent(BusinessFeedEvent event, QString status, qint64 waiterId)
{
    auto resolving = resolveEventTableOrderId(*m_services.database, event.payload, event.id);
    const std::optional<qint64> orderId = co_await resolving;
    // No local order matches the event, so there is nothing to update, and the event counts as
    // handled.
    if (!orderId)
        co_return true;
    // Prepared goes through the kitchen service when there is one; without it, prepared is set as
    // a plain status like the rest.
    if (status == restaurant::TableOrderStatus::prepared && m_services.kitchen) {
        auto marking = m_services.kitchen->markTableOrderPrepared(*orderId);
        co_await marking;
    } else {
        // Another device decided; here only the status follows, lines and stock stay as they are.
        auto setting = m_services.tableOrders->setTableOrderStatus(*orderId, status);
        co_await setting;
    }
    // Refreshed after the status change is awaited, so the counts and the kitchen queue are read
    // from the new state.
    auto refreshing = m_services.tableOrders->refreshTableOrderCounts(waiterId);
    co_await refreshing;
    if (m_services.kitchen) {
        auto reloading = m_services.kitchen->reloadKitchenQueue();
        co_await reloading;
    }
    co_return true;
}

QCoro::Task<bool> MobileWaiterSyncListener::applyWaiterCallEvent(BusinessFeedEvent event, qint64 waiterId)
{
    const QJsonObject& payload = event.payload;
    const QString tableId = waiterText(payload.value(QStringLiteral("table_id")));
    if (tableId.isEmpty() || !m_services.waiterTables)
        co_return true;
    auto listing = m_services.waiterTables->tablesAssignedToWaiter(waiterId);
    const auto waiterTableIds = co_await listing;
    // Calls from tables of other waiters are passed over with true; they are not this device's
    // concern.
    if (!waiterTableIds.contains(tableId))
        co_return true;
    const QJsonValue name = payload.value(QStringLiteral("table_name"));
    // Only a missing or null name falls back to the table id; a name given as empty text stays
    // empty.
    const QString tableName = name.isUndefined() || name.isNull() ? tableId : waiterText(name).trimmed();
    const QJsonValue message = payload.value(QStringLiteral("message"));
    auto adding = addPendingWaiterCall(
        message.isUndefined() || message.isNull() ? std::nullopt : std::optional<QString>(waiterText(message)), tableId,
        tableName);
    co_return co_await adding;
}

QCoro::Task<bool> MobileWaiterSyncListener::applyWaiterCatalogRefreshEvent(BusinessFeedEvent event)
{
    const QJsonValue tables = event.payload.value(QStringLiteral("tables"));
    bool users = false;
    // One "users" entry is enough, so a list of "products" and "users" triggers the restore. A
    // missing or malformed list counts as having none.
    if (tables.isArray())
        for (const QJsonValue& element : tables.toArray())
            users = users || waiterText(element) == QStringLiteral("users");
    if (!users)
        co_return true;
    // The hook is optional. Without it the request is logged and answered with true, since this
    // device has no means to carry it out.
    if (!m_services.hooks.restoreFromCloudBackup) {
        platform::logInfo(QStringLiteral("Personel bulut yedeğinden bu sürümde alınamıyor."));
        co_return true;
    }
    auto restoring = m_services.hooks.restoreFromCloudBackup(false, true);
    const SyncOutcome restored = co_await restoring;
    // The refresh tick moves only after a successful restore, so a failed one does not set off a
    // reload.
    if (restored.ok && m_services.refreshTick)
        m_services.refreshTick->bumpDataRefreshTick();
    co_return true;
}

QCoro::Task<bool> MobileWaiterSyncListener::addPendingWaiterCall(
    std::optional<QString> message, QString tableId, QString tableName)
{
    if (tableId.isEmpty())
        co_return false;
    // The time is taken before the database work is queued, so the stored text is the moment of
    // handling, not of writing.
    const QString at = core::isoLocalText(m_services.clock->now());
    auto writing = m_services.database->runOr(QStringLiteral("Garson çağrısı kaydedilemedi: "), std::optional<QJsonObject>(),
        [message, tableId, tableName, at](data::Sql& sql) -> std::optional<QJsonObject> {
            return restaurant::storePendingWaiterCall(sql, tableId, tableName, message, at);
        });
    // An empty result stands for a write that gave nothing back; the handler then returns false
    // and the hook is not called.
    const std::optional<QJsonObject> calls = co_await writing;
    if (!calls)
        co_return false;
    // Called after the write has finished, with the list that the write returned, so listeners see
    // the stored calls including the new one.
    if (m_services.hooks.waiterCallsChanged)
        m_services.hooks.waiterCallsChanged(*calls);
    co_return true;
}

} // namespace tarvo::cloud
