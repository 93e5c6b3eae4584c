/*
 * Polls the business event feed on a timer and turns each delivered event into local changes on
 * the paired main register. A poll pulls a batch, hands it to the feed together with a sender
 * filter and the dispatcher, then reports the outcome to the sync indicator. The dispatcher picks
 * a handler by event type; a handler answers true for handled, false for try again later, or
 * throws FeedEventRefused to have the event set aside at once. Polling and the retry of a
 * set-aside event share one busy flag, so the two never apply events at the same time.
 */
#include "cloud/business_sync_listener.h"

#include "cloud/business_sync_settings.h"
#include "cloud/cloud_edge.h"
#include "cloud/data_flow_status.h"
#include "cloud/portal_pulls.h"
#include "cloud/sync_indicator_state.h"
#include "core/money_text.h"
#include "data/app_settings.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "platform/log.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/table_order_events.h"
#include "restaurant/table_order_service.h"
#include "restaurant/table_order_store.h"
#include "sales/sale_record_service.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace tarvo::cloud {

namespace {

// These names are compared by exact equality with the type the feed delivers. An event whose type
// matches no branch of dispatchBusinessEvent counts as handled, so a changed spelling here would
// make the feed move past such events without applying them.
const QString kOrderCreated = QStringLiteral("order_created");
const QString kTableOrderSubmitted = QStringLiteral("table_order_submitted");
const QString kTableOrderCreated = QStringLiteral("table_order_created");
const QString kTableOrderApproved = QStringLiteral("table_order_approved");
const QString kTableOrderPrepared = QStringLiteral("table_order_prepared");
const QString kTableOrderRejected = QStringLiteral("table_order_rejected");
const QString kTableOrderCompleted = QStringLiteral("table_order_completed");
const QString kWaiterAssignments = QStringLiteral("table_waiter_assignments");
const QString kPortalBackupUpdated = QStringLiteral("portal_backup_updated");
const QString kMobileDataChanged = QStringLiteral("mobile_data_changed");
const QString kOrdersUpdated = QStringLiteral("orders_updated");
const QString kQrMenuTablesUpdated = QStringLiteral("qr_menu_tables_updated");

// The only tables a phone's data slice may write here: what the phone screens edit.
const QStringList& sliceTables()
{
    // Names are matched exactly and with case. Adding one here lets a phone's slice reach that
    // table through restoreBackupSlice.
    static const QStringList tables { QStringLiteral("products"), QStringLiteral("product_categories"),
        QStringLiteral("customers"), QStringLiteral("cari_accounts"), QStringLiteral("cari_transactions"),
        QStringLiteral("suppliers") };
    return tables;
}

// Missing and null both become an empty string, so callers can test isEmpty() without caring
// whether the sender left the key out or wrote null.
QString listenerText(const QJsonValue& value) { return value.isUndefined() || value.isNull() ? QString() : jsonValueText(value); }

// Keeps "not sent" apart from "sent": only a missing or null value gives nullopt, so a default
// applied with value_or does not replace a text that was sent.
std::optional<QString> optionalText(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return jsonValueText(value);
}

// True when the item carries all three keys with a non-null value. Only presence is tested, so a
// quantity of 0 or a text price still passes.
bool isItemKept(const QJsonObject& item)
{
    for (const char* key : { "product_id", "quantity", "unit_price" }) {
        const QJsonValue value = item.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return false;
    }
    return true;
}

// Accepts a JSON number or a text holding one: " 12.5 " gives 12.5. Text is read in the C locale,
// so "12,5" gives nullopt, as does anything that is neither number nor text.
std::optional<double> numberOrText(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

std::optional<qint64> wholeOrText(const QJsonValue& value)
{
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return qint64(std::trunc(value.toDouble()));
    if (value.isString())
        return core::tryParseIntLoose(value.toString());
    return std::nullopt;
}

// A value that is not an array gives an empty list. Null elements are kept as empty strings, so
// the result has one text per element.
QStringList textsOf(const QJsonValue& value)
{
    QStringList texts;
    if (!value.isArray())
        return texts;
    for (const QJsonValue& element : value.toArray())
        texts.append(listenerText(element));
    return texts;
}

// The items of an event as the sender wrote them, for the services that read them themselves.
QList<QVariantMap> rawItems(const QJsonValue& value)
{
    // toArray() on a value that is not an array yields an empty one, so this returns no items
    // rather than failing; elements that are not objects are dropped.
    QList<QVariantMap> items;
    for (const QJsonValue& element : value.toArray())
        if (element.isObject())
            items.append(element.toObject().toVariantMap());
    return items;
}

// Each field is copied only when its key is present; otherwise the line keeps the default of
// TableOrderLine. The result has one line per item, in the same order.
QList<restaurant::TableOrderLine> tableLinesOf(const QList<core::OrderedJson>& items)
{
    QList<restaurant::TableOrderLine> lines;
    for (const core::OrderedJson& item : items) {
        restaurant::TableOrderLine line;
        if (const core::OrderedJson* id = item.find(QStringLiteral("product_id")))
            line.productId = id->toInteger();
        if (const core::OrderedJson* name = item.find(QStringLiteral("product_name")))
            line.productName = name->toString();
        if (const core::OrderedJson* quantity = item.find(QStringLiteral("quantity")))
            line.quantity = quantity->toInteger();
        if (const core::OrderedJson* price = item.find(QStringLiteral("unit_price")))
            line.unitPrice = price->toDouble();
        // Modifiers arrive as ready JSON text or as a JSON value. Text is taken as it is, null
        // leaves the field untouched, and a value is written out compactly, so the array [1, 2]
        // ends up as JSON text as well.
        if (const core::OrderedJson* modifiers = item.find(QStringLiteral("modifiers_json"))) {
            if (modifiers->isString())
                line.modifiersJson = modifiers->toString();
            else if (!modifiers->isNull())
                line.modifiersJson = modifiers->toCompactJsonText();
        }
        lines.append(line);
    }
    return lines;
}

// Runs a task nobody awaits. The task is taken by value so that it lives in this coroutine's frame
// until it ends, and its errors are logged under the given prefix because no caller is left to
// receive them.
QCoro::Task<> runDetached(QCoro::Task<> task, QString what)
{
    try {
        co_await task;
    } catch (const std::exception& error) {
        platform::logFailure(what, error);
    }
}

// Takes the table list by value because the caller goes on without awaiting, and its own list may
// be gone before the request finishes. The publisher is a plain pointer and has to outlive the
// request.
QCoro::Task<> requestRefreshDetached(BusinessEventPublisher* publisher, QStringList tables)
{
    auto requesting = publisher->requestCatalogRefresh(QStringLiteral("mobile_data_merged"), std::move(tables));
    co_await requesting;
}

} // namespace

// The filter handed to the feed: an event it refuses is skipped and remembered, not tried again.
// The tests run from narrow to wide, and a type or role that none of them names is let through.
// For example, role "guest" with table_order_submitted passes, while "guest" with
// table_order_approved does not.
bool isEventFromExpectedSender(const BusinessFeedEvent& event, const QString& ownDeviceCode)
{
    // Drops the echo of this device's own events. An event without a source device cannot be
    // matched this way and goes on to the role tests.
    if (!event.sourceDeviceId.isEmpty() && event.sourceDeviceId == ownDeviceCode)
        return false;
    if (event.eventType == kOrderCreated || event.eventType == kMobileDataChanged)
        return event.sourceRole == kMobileRole;
    if (event.sourceRole == QStringLiteral("guest"))
        return event.eventType == kTableOrderSubmitted;
    if (event.eventType == kPortalBackupUpdated)
        return event.sourceRole == QStringLiteral("portal");
    return true;
}

// Finds the local order an event speaks of by the feed event id stored with it. The payload and id
// are taken by value, as a coroutine may still need them after its caller's expression has ended.
QCoro::Task<std::optional<qint64>> resolveEventTableOrderId(
    data::DatabaseService& database, QJsonObject payload, QString eventId)
{
    const QString submitted = listenerText(payload.value(QStringLiteral("submitted_event_id"))).trimmed();
    const QString own = eventId.trimmed();
    auto finding = database.run([submitted, own](data::Sql& sql) -> std::optional<qint64> {
        // The submitted event's id goes first: an approval or status event that names the guest's
        // order must find that order, and only without a match is the event's own id tried. Should
        // several rows share an id, the lowest local id wins.
        for (const QString& key : { submitted, own }) {
            if (key.isEmpty())
                continue;
            const QVariant id = sql.scalar(
                QStringLiteral("SELECT id FROM table_orders WHERE remote_event_id = ? ORDER BY id LIMIT 1"), { key });
            if (!id.isNull())
                return id.toLongLong();
        }
        return std::nullopt;
    });
    co_return co_await finding;
}

// Turns the payload into a table-to-waiter map and passes it to the save hook. A payload without
// an assignments object is counted as handled, since sending it again would bring nothing new.
QCoro::Task<bool> applyWaiterAssignmentsEvent(const SyncDataHooks& hooks, QJsonObject payload)
{
    const QJsonValue assignments = payload.value(QStringLiteral("assignments"));
    if (!assignments.isObject())
        co_return true;
    WaiterAssignmentMap map;
    const QJsonObject object = assignments.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Entries without a table key or a positive waiter id are left out: {"4": "12", "5": 0}
        // becomes a map holding only table 4 with waiter 12. The map is saved even when nothing is
        // left in it.
        const qint64 waiter = wholeOrText(it.value()).value_or(0);
        if (it.key().isEmpty() || waiter <= 0)
            continue;
        map.insert(it.key(), waiter);
    }
    // Stays nullopt when the sender gave no username object, which the hook can tell apart from an
    // object that was sent empty.
    std::optional<WaiterUsernameMap> names;
    const QJsonValue usernames = payload.value(QStringLiteral("waiter_usernames"));
    if (usernames.isObject()) {
        names = WaiterUsernameMap();
        const QJsonObject given = usernames.toObject();
        for (auto it = given.begin(); it != given.end(); ++it)
            names->insert(it.key(), listenerText(it.value()));
    }
    // Without the hook the event is reported as failed, so the feed counts a try and sets it aside
    // after repeated failures instead of losing the assignments silently.
    if (!hooks.saveWaiterAssignments) {
        platform::logInfo(QStringLiteral("Garson atamaları bu sürümde kaydedilemiyor."));
        co_return false;
    }
    auto saving = hooks.saveWaiterAssignments(std::move(map), std::move(names));
    co_return co_await saving;
}

// Stores the table list as the text it came in. A blank list is counted as handled and leaves the
// stored setting as it is; a failed save returns false so that the event comes again.
QCoro::Task<bool> applyQrMenuTablesEvent(data::DatabaseService& database, const SyncDataHooks& hooks, QJsonObject payload)
{
    const QString tables = listenerText(payload.value(QStringLiteral("tables_json")));
    if (tables.trimmed().isEmpty())
        co_return true;
    auto saving = data::saveAppSetting(database, QStringLiteral("qr_menu_tables"), tables);
    if (!co_await saving)
        co_return false;
    // Called only after the save succeeded, so listeners that read the setting find the new list.
    if (hooks.tablesChanged)
        hooks.tablesChanged();
    co_return true;
}

// preferences, settings, feed, indicator, sales, tableOrders, database and portal are used without
// a null test and must be set. kitchen, dataFlow, publisher, restaurantMode and the hooks are
// tested before use and may be left out.
BusinessSyncListener::BusinessSyncListener(FeedListenerServices services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

BusinessSyncListener::~BusinessSyncListener() = default;

bool BusinessSyncListener::isRunning() const { return m_timer != nullptr; }

// Does nothing when already running, so a second call neither adds a timer nor publishes again.
// The first poll starts at once instead of waiting a full period.
void BusinessSyncListener::startBusinessSyncListener()
{
    if (m_timer)
        return;
    m_timer = new QTimer(this);
    m_timer->setObjectName(kBusinessSyncTimerName);
    m_timer->setInterval(kBusinessSyncPeriodMs);
    connect(m_timer, &QTimer::timeout, this, [this] { runDetached(pollBusinessEvents(), QStringLiteral("BusinessSyncListener: ")); });
    m_timer->start();
    runDetached(pollBusinessEvents(), QStringLiteral("BusinessSyncListener: "));
    // The two publishes run beside the first poll and check the pairing on their own; a failure in
    // one is logged with its own prefix and does not stop the others.
    runDetached(publishWaiterAssignmentsOnStart(), QStringLiteral("Garson atamaları gönderilemedi: "));
    runDetached(publishQrMenuTablesOnStart(), QStringLiteral("QR menü masaları gönderilemedi: "));
}

// Ends future polls only; one already under way runs to its end. The pointer must go back to null,
// because isRunning() and the guard in startBusinessSyncListener() read it.
void BusinessSyncListener::stopTimer()
{
    delete m_timer;
    m_timer = nullptr;
}

// Loads the settings anew before judging, so a pairing or role changed since the last poll counts.
// The answer is also false once the listener has gone: self is tested first, which keeps
// m_services from being read after destruction.
QCoro::Task<bool> BusinessSyncListener::pairedAsPrimary()
{
    const QPointer<BusinessSyncListener> self(this);
    auto loading = loadBusinessSyncSettings(*m_services.preferences, *m_services.settings);
    co_await loading;
    co_return self && m_services.settings->paired() && m_services.settings->isPrimaryRegister();
}

QCoro::Task<> BusinessSyncListener::pollBusinessEvents()
{
    // The listener may go while a pull is under way (the program or its screen closing): nothing of
    // it is touched after an await once it has gone.
    const QPointer<BusinessSyncListener> self(this);
    // A tick that falls into a running poll or retry is dropped, not queued; the next tick pulls
    // whatever is still waiting.
    if (m_busy)
        co_return;
    // Set before the first await, so a second call cannot slip in between the test and the set.
    m_busy = true;
    bool acts = false;
    try {
        auto checking = pairedAsPrimary();
        acts = co_await checking;
        if (!self)
            co_return;
    } catch (const std::exception& error) {
        // When the settings cannot be loaded, acts stays false: the error is logged, the busy flag
        // is released below and the indicator is not touched.
        platform::logFailure(QStringLiteral("BusinessSyncListener: "), error);
    }
    if (!self)
        co_return;
    if (!acts) {
        m_busy = false;
        co_return;
    }
    // Held as a QPointer because the indicator can be destroyed separately from the listener while
    // an await is pending; both are tested after each await in the pull.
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
            // Read before the batch starts, because the filter is a plain function that cannot
            // await. The filter keeps its own copy of the code.
            auto coding = m_services.feed->ownDeviceCode();
            const QString own = co_await coding;
            if (!self || !indicator)
                co_return;
            auto applying = m_services.feed->applyPulledEvents(
                std::move(pull), [this](BusinessFeedEvent event) { return dispatchBusinessEvent(std::move(event)); },
                [own](const BusinessFeedEvent& event) { return isEventFromExpectedSender(event, own); });
            const FeedBatchResult batch = co_await applying;
            if (!self || !indicator)
                co_return;
            auto counting = m_services.feed->parkedEventCount();
            const int parked = co_await counting;
            if (!self || !indicator)
                co_return;
            // Shown before the batch error is looked at, so events set aside appear even when the
            // batch ended with an error.
            indicator->setParkedEvents(parked);
            if (batch.error) {
                platform::logFailure(QStringLiteral("BusinessSyncListener: "), *batch.error);
                indicator->setSyncError(*batch.error);
            } else {
                indicator->markSynced();
            }
        }
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("BusinessSyncListener: "), error);
        if (!self || !indicator)
            co_return;
        indicator->setSyncError(QString::fromUtf8(error.what()));
    }
    m_busy = false;
    indicator->setSyncing(false);
}

// Applies one set-aside event on request, through the same dispatcher as the poll. During a poll
// or another retry it answers at once with a message instead of waiting.
QCoro::Task<ParkedRetryResult> BusinessSyncListener::retryParkedEvent(QString eventId)
{
    if (m_busy)
        co_return ParkedRetryResult { false, QStringLiteral("Olaylar şu anda uygulanıyor; biraz sonra yeniden deneyin.") };
    const QPointer<BusinessSyncListener> self(this);
    m_busy = true;
    ParkedRetryResult result;
    try {
        // The main register's handlers write sales and orders: never on a phone or tablet.
        auto checking = pairedAsPrimary();
        const bool primary = co_await checking;
        if (!self)
            co_return ParkedRetryResult {};
        if (!primary) {
            // This early return has to release the flag itself; otherwise every later poll would
            // find the listener busy.
            m_busy = false;
            co_return ParkedRetryResult { false, QStringLiteral("Olaylar yalnız ana kasada yeniden denenebilir.") };
        }
        auto retrying = m_services.feed->retryParkedEvent(
            eventId, [this](BusinessFeedEvent event) { return dispatchBusinessEvent(std::move(event)); });
        result = co_await retrying;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("BusinessSyncListener: "), error);
        // applied is still false here, so the caller gets the error text as the reason.
        result.message = QString::fromUtf8(error.what());
    }
    // Once the listener has gone its flag must not be written; the result lives in this
    // coroutine's frame and can still be returned.
    if (!self)
        co_return result;
    m_busy = false;
    co_return result;
}

// The type is a reference into event. That holds because each branch that moves the event returns
// right after it, so the type is not read again once the event has been moved away.
QCoro::Task<bool> BusinessSyncListener::dispatchBusinessEvent(BusinessFeedEvent event)
{
    const QString& type = event.eventType;
    if (type == kOrderCreated)
        {
        auto handling = applyOrderCreatedEvent(std::move(event));
        co_return co_await handling;
    }
    // Both types store a waiting order and differ only in name.
    if (type == kTableOrderSubmitted || type == kTableOrderCreated)
        {
        auto handling = applyTableOrderSubmittedEvent(std::move(event));
        co_return co_await handling;
    }
    if (type == kTableOrderApproved)
        {
        auto handling = applyTableOrderApprovedEvent(std::move(event));
        co_return co_await handling;
    }
    if (type == kTableOrderPrepared)
        {
        auto handling = applyTableOrderStatusEvent(std::move(event), restaurant::TableOrderStatus::prepared);
        co_return co_await handling;
    }
    if (type == kTableOrderRejected)
        {
        auto handling = applyTableOrderStatusEvent(std::move(event), restaurant::TableOrderStatus::rejected);
        co_return co_await handling;
    }
    if (type == kTableOrderCompleted)
        {
        auto handling = applyTableOrderStatusEvent(std::move(event), restaurant::TableOrderStatus::completed);
        co_return co_await handling;
    }
    if (type == kWaiterAssignments)
        {
        auto handling = applyWaiterAssignmentsEvent(m_services.hooks, event.payload);
        co_return co_await handling;
    }
    // A catalogue request and a portal backup notice both end in a portal pull; the tables list in
    // the payload decides how wide it is.
    if (type == kCatalogRefreshRequestEvent || type == kPortalBackupUpdated)
        {
        auto handling = applyCatalogRefreshEvent(std::move(event));
        co_return co_await handling;
    }
    if (type == kMobileDataChanged)
        {
        auto handling = applyMobileDataChangedEvent(std::move(event));
        co_return co_await handling;
    }
    if (type == kOrdersUpdated)
        {
        auto handling = applyOrdersUpdatedEvent(std::move(event));
        co_return co_await handling;
    }
    // An unknown type counts as handled. Returning false would hold up the events behind it until
    // this one had failed often enough to be set aside.
    co_return true;
}

// Books a sale made on a phone. A payload without usable items is refused by throwing, since
// another try would read the same payload; a commit that merely failed returns false and is tried
// again.
QCoro::Task<bool> BusinessSyncListener::applyOrderCreatedEvent(BusinessFeedEvent event)
{
    const QJsonObject& payload = event.payload;
    const QJsonValue items = payload.value(QStringLiteral("items"));
    if (!items.isArray() || items.toArray().isEmpty())
        throw FeedEventRefused(QStringLiteral("Satışta kalem yok."));
    const QList<core::OrderedJson> lines = readEventOrderItems(items);
    if (lines.isEmpty())
        throw FeedEventRefused(QStringLiteral("Satışta geçerli kalem yok."));

    sales::SaleRequest request;
    // The phone's variant goes with its line, so that stock falls on the variant sold.
    QList<QJsonObject> kept;
    // Collects the raw items in the order they were sent, so that kept[i] belongs to lines[i].
    // This holds only while isItemKept keeps the same items as readEventOrderItems; if the two
    // rules drift apart, a variant lands on the wrong line.
    for (const QJsonValue& element : items.toArray())
        if (element.isObject() && isItemKept(element.toObject()))
            kept.append(element.toObject());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const core::OrderedJson& line = lines[i];
        sales::SaleItem item;
        const core::OrderedJson* productId = line.find(QStringLiteral("product_id"));
        item.productId = productId && !productId->isNull() ? productId->toInteger() : 0;
        // quantity and unit_price are read without a null test, so every line from
        // readEventOrderItems must carry both. Only the product id and the modifiers may be
        // absent.
        item.quantity = line.find(QStringLiteral("quantity"))->toInteger();
        item.unitPrice = line.find(QStringLiteral("unit_price"))->toDouble();
        const core::OrderedJson* modifiers = line.find(QStringLiteral("modifiers_json"));
        if (modifiers && modifiers->isString())
            item.modifiersJson = modifiers->toString();
        else if (modifiers && !modifiers->isNull())
            item.modifiersJson = modifiers->toCompactJsonText();
        if (i < kept.size()) {
            const QJsonObject& raw = kept[i];
            // A variant id of 0 or below means no variant and leaves the field unset.
            if (const std::optional<qint64> variant = wholeOrText(raw.value(QStringLiteral("variant_id"))); variant && *variant > 0)
                item.variantId = variant;
            if (const std::optional<QString> label = optionalText(raw.value(QStringLiteral("variant_label"))))
                item.variantLabel = *label;
        }
        request.items.append(item);
    }
    // The total may come as a number or as text, and 0 stands in when neither can be read. The
    // cash and card parts below are taken only from JSON numbers; as text they stay unset.
    request.totalAmount = numberOrText(payload.value(QStringLiteral("total_amount"))).value_or(0);
    // Cash is assumed only when the payment type is missing or null.
    request.paymentType = optionalText(payload.value(QStringLiteral("payment_type"))).value_or(sales::kPaymentCash);
    const QJsonValue cash = payload.value(QStringLiteral("cash_amount"));
    if (cash.isDouble())
        request.cashAmount = cash.toDouble();
    const QJsonValue card = payload.value(QStringLiteral("card_amount"));
    if (card.isDouble())
        request.cardAmount = card.toDouble();
    request.feedEventId = event.id;
    // The customer paid on the phone: the sale is booked whatever this register's stock says.
    request.paidElsewhere = true;
    const QString localOrderId = listenerText(payload.value(QStringLiteral("local_order_id"))).trimmed();
    const QString createdAt = listenerText(payload.value(QStringLiteral("created_at"))).trimmed();
    // Ties the sale to the phone's own order, apart from the feed event id: device "p1" and local
    // order 42 give "p1:42:" followed by the creation time. All three parts are required, as a key
    // with a gap could be the same for different orders.
    if (!event.sourceDeviceId.isEmpty() && !localOrderId.isEmpty() && !createdAt.isEmpty())
        request.originKey = event.sourceDeviceId + QLatin1Char(':') + localOrderId + QLatin1Char(':') + createdAt;

    auto committing = m_services.sales->commitSaleOutcome(std::move(request));
    const sales::SaleCommitOutcome outcome = co_await committing;
    // A refusal is a decision on this sale, so it is set aside with its reason; a negative order
    // id without a refusal is a failure worth another try.
    if (outcome.refusal)
        throw FeedEventRefused(QStringLiteral("Satış kaydedilemedi: ") + *outcome.refusal);
    if (outcome.orderId < 0)
        co_return false;
    // The sale took stock too: the product list follows as well as the order lists.
    if (m_services.dataFlow)
        m_services.dataFlow->markTablesChanged(
            { QStringLiteral("orders"), QStringLiteral("order_items"), QStringLiteral("products") });
    co_return true;
}

// Stores an order that waits for approval. The parsed lines serve only to check that something
// usable was sent; the order itself gets the raw items, which the table order service reads on its
// own.
QCoro::Task<bool> BusinessSyncListener::applyTableOrderSubmittedEvent(BusinessFeedEvent event)
{
    const QJsonObject& payload = event.payload;
    const QList<core::OrderedJson> lines = readEventOrderItems(payload.value(QStringLiteral("items")));
    const QString tableId = listenerText(payload.value(QStringLiteral("table_id")));
    if (lines.isEmpty() || tableId.isEmpty())
        throw FeedEventRefused(QStringLiteral("Masa siparişinde kalem ya da masa yok."));
    restaurant::IncomingTableOrder order;
    order.eventId = event.id;
    order.status = restaurant::TableOrderStatus::submitted;
    // The cloud QR source is used only when the sender named none.
    order.source = optionalText(payload.value(QStringLiteral("source"))).value_or(restaurant::kQrCloudSource);
    order.tableId = tableId;
    order.items = rawItems(payload.value(QStringLiteral("items")));
    order.note = listenerText(payload.value(QStringLiteral("note")));
    auto storing = m_services.tableOrders->storeIncomingTableOrder(std::move(order));
    const restaurant::IncomingOrderResult stored = co_await storing;
    // A refused order stays refused however often it arrives: it is set aside for the owner to see.
    if (stored.outcome == restaurant::IncomingOrderOutcome::refused)
        throw FeedEventRefused(QStringLiteral("Masa siparişi alınmadı: ") + stored.message);
    if (stored.outcome == restaurant::IncomingOrderOutcome::failed)
        co_return false;
    // The stored order changes the counts, so they are refreshed before the event is reported as
    // handled.
    auto refreshing = m_services.tableOrders->refreshTableOrderCounts();
    co_await refreshing;
    co_return true;
}

// Handles an approval made on another device. If the order is known here it is approved with the
// lines from the event; otherwise the event is taken as a new order that arrives already approved.
QCoro::Task<bool> BusinessSyncListener::applyTableOrderApprovedEvent(BusinessFeedEvent event)
{
    const QJsonObject& payload = event.payload;
    const QList<core::OrderedJson> lines = readEventOrderItems(payload.value(QStringLiteral("items")));
    const QString tableId = listenerText(payload.value(QStringLiteral("table_id")));
    if (lines.isEmpty() || tableId.isEmpty())
        throw FeedEventRefused(QStringLiteral("Onaylanan siparişte kalem ya da masa yok."));
    const QString submittedEventId = listenerText(payload.value(QStringLiteral("submitted_event_id"))).trimmed();
    const qint64 approver = wholeOrText(payload.value(QStringLiteral("approved_by_user_id"))).value_or(0);
    const std::optional<QString> note = optionalText(payload.value(QStringLiteral("note")));

    auto resolving = resolveEventTableOrderId(*m_services.database, payload, event.id);
    std::optional<qint64> orderId = co_await resolving;
    // Only an event that names the guest's order may fall back to the table's oldest waiting one:
    // a waiter's own order must never take a guest's place.
    if (!orderId && !submittedEventId.isEmpty()) {
        // Takes the first row for this table, so picking the oldest rests on the order in which
        // listSubmittedTableOrders returns its rows.
        auto oldest = m_services.database->run([tableId](data::Sql& sql) -> std::optional<qint64> {
            for (const QVariantMap& row : restaurant::listSubmittedTableOrders(sql, std::nullopt, {}))
                if (row.value(QStringLiteral("table_id")).toString() == tableId)
                    return row.value(QStringLiteral("id")).toLongLong();
            return std::nullopt;
        });
        orderId = co_await oldest;
    }
    if (orderId) {
        // The approval uses the event's lines, not the stored ones, so changes made while
        // approving take effect here. An approver that was not sent is passed as 0.
        auto approving = m_services.tableOrders->approveTableOrder(
            approver, tableLinesOf(lines), note, *orderId, restaurant::TableOrderActor::eventApplier);
        const restaurant::TableOrderResult approved = co_await approving;
        if (!approved.ok) {
            // The order stays waiting here, with the reason, for the register to decide.
            const QString reason = approved.message.value_or(QStringLiteral("Onay uygulanamadı."));
            // A declined approval does not fail the event: it goes on to return true, so the feed
            // moves on while the order waits for a decision at the register.
            platform::logInfo(QStringLiteral("Uzak onay uygulanmadı: ") + reason);
            auto holding = m_services.tableOrders->holdForDecision(*orderId, reason);
            co_await holding;
        }
    } else {
        restaurant::IncomingTableOrder order;
        order.eventId = event.id;
        order.status = restaurant::TableOrderStatus::approved;
        order.source = restaurant::kWaiterMobileSource;
        order.tableId = tableId;
        order.items = rawItems(payload.value(QStringLiteral("items")));
        order.note = note.value_or(QString());
        if (approver > 0)
            order.approvedByUserId = approver;
        const qint64 localId = wholeOrText(payload.value(QStringLiteral("local_table_order_id"))).value_or(0);
        const QString createdAt = listenerText(payload.value(QStringLiteral("created_at")));
        // Only a waiter's own order gets this key. One that names a submitted event began as a
        // guest's order and must not be keyed as a waiter's; a missing device or local id also
        // leaves the key unset.
        if (submittedEventId.isEmpty() && !event.sourceDeviceId.isEmpty() && localId > 0)
            order.originKey = restaurant::waiterOrderOriginKey(event.sourceDeviceId, localId, createdAt);
        auto storing = m_services.tableOrders->storeIncomingTableOrder(std::move(order));
        const restaurant::IncomingOrderResult stored = co_await storing;
        if (stored.outcome == restaurant::IncomingOrderOutcome::refused)
            throw FeedEventRefused(QStringLiteral("Garson siparişi alınmadı: ") + stored.message);
        if (stored.outcome == restaurant::IncomingOrderOutcome::failed)
            co_return false;
        auto refreshing = m_services.tableOrders->refreshTableOrderCounts();
        co_await refreshing;
    }
    // Runs after both branches, as an approved existing order and a newly stored one can each
    // change what the kitchen has to show.
    if (m_services.kitchen) {
        auto reloading = m_services.kitchen->reloadKitchenQueue();
        co_await reloading;
    }
    // An approved order took stock here.
    if (m_services.dataFlow)
        m_services.dataFlow->markTablesChanged({ QStringLiteral("table_orders"), QStringLiteral("products") });
    co_return true;
}

// Moves a known order to prepared, rejected or completed. An order that cannot be found here
// counts as handled, since there is nothing to change.
QCoro::Task<bool> BusinessSyncListener::applyTableOrderStatusEvent(BusinessFeedEvent event, QString status)
{
    auto resolving = resolveEventTableOrderId(*m_services.database, event.payload, event.id);
    const std::optional<qint64> orderId = co_await resolving;
    if (!orderId)
        co_return true;
    // Prepared goes through the kitchen service when there is one; without it, and for the other
    // two states, the status is set directly on the order.
    if (status == restaurant::TableOrderStatus::prepared && m_services.kitchen) {
        auto marking = m_services.kitchen->markTableOrderPrepared(*orderId);
        co_await marking;
    } else {
        auto setting = m_services.tableOrders->setTableOrderStatus(*orderId, status);
        co_await setting;
    }
    auto refreshing = m_services.tableOrders->refreshTableOrderCounts();
    co_await refreshing;
    if (m_services.kitchen) {
        auto reloading = m_services.kitchen->reloadKitchenQueue();
        co_await reloading;
    }
    co_return true;
}

// Widens or narrows the pull by the tables named: none named runs the full portal sync, only
// unknown names run a sync pass, and known names pull just those tables. Every path returns true,
// so a failed pull is shown as the last error and the event is not delivered again for it.
QCoro::Task<bool> BusinessSyncListener::applyCatalogRefreshEvent(BusinessFeedEvent event)
{
    const SyncDataHooks& hooks = m_services.hooks;
    const QJsonValue tables = event.payload.value(QStringLiteral("tables"));
    if (!tables.isArray() || tables.toArray().isEmpty()) {
        if (hooks.runPortalSync) {
            auto running = hooks.runPortalSync();
            co_await running;
        }
        co_return true;
    }
    const QSet<QString> known = knownPortalTables(textsOf(tables));
    if (known.isEmpty()) {
        if (hooks.portalSyncPass) {
            auto passing = hooks.portalSyncPass();
            co_await passing;
        }
        co_return true;
    }
    if (hooks.cloudBackupStatus) {
        auto asking = hooks.cloudBackupStatus();
        const BackupStatusOutcome status = co_await asking;
        // The pull is skipped only when the status call succeeded and reports no change. If the
        // status could not be read, the pull goes ahead.
        if (status.ok && !status.changed)
            co_return true;
    }
    auto pulling = m_services.portal->pullPortalTableGroup(known);
    const SyncOutcome pulled = co_await pulling;
    if (pulled.ok) {
        if (hooks.reloadBranches) {
            auto reloading = hooks.reloadBranches();
            co_await reloading;
        }
        // Recorded after the branches were reloaded, and only for the known tables that were
        // pulled, not for every name in the event.
        if (m_services.dataFlow)
            m_services.dataFlow->recordApplied(QStringList(known.cbegin(), known.cend()));
    } else if (m_services.dataFlow && pulled.message) {
        m_services.dataFlow->setLastError(*pulled.message);
    }
    co_return true;
}

// Merges rows edited on a phone into the local data. Both a slice object and a list of table names
// are needed; without them, or with no permitted table left, the event counts as handled.
QCoro::Task<bool> BusinessSyncListener::applyMobileDataChangedEvent(BusinessFeedEvent event)
{
    const QJsonValue slice = event.payload.value(QStringLiteral("slice"));
    const QJsonValue tables = event.payload.value(QStringLiteral("tables"));
    if (!slice.isObject() || !tables.isArray() || tables.toArray().isEmpty())
        co_return true;
    QStringList allowed;
    for (const QString& name : textsOf(tables)) {
        const QString trimmed = name.trimmed();
        // Names are trimmed and repeats dropped without a log line. For example, " products ",
        // "orders" and "products" leave just products, and orders is logged as not permitted.
        if (sliceTables().contains(trimmed) && !allowed.contains(trimmed))
            allowed.append(trimmed);
        else if (!sliceTables().contains(trimmed))
            platform::logInfo(QStringLiteral("Mobil veri diliminde izin verilmeyen tablo atlandı: ") + trimmed);
    }
    if (allowed.isEmpty())
        co_return true;
    // The slice is rebuilt from permitted names alone, so a table that is in the slice but not in
    // the allowed list never reaches the restore. A permitted name without data stays in allowed
    // but adds nothing here.
    QJsonObject kept;
    const QJsonObject given = slice.toObject();
    for (const QString& name : allowed)
        if (given.contains(name))
            kept.insert(name, given.value(name));
    const SyncDataHooks& hooks = m_services.hooks;
    if (!hooks.restoreBackupSlice) {
        platform::logInfo(QStringLiteral("Mobil veri dilimi bu sürümde uygulanamıyor."));
        co_return false;
    }
    auto restoring = hooks.restoreBackupSlice(kept, allowed);
    const SyncOutcome restored = co_await restoring;
    // A failed restore ends here, before anything is reloaded, backed up or announced, and the
    // feed tries the event again.
    if (!restored.ok)
        co_return false;
    if (hooks.reloadBranches) {
        auto reloading = hooks.reloadBranches();
        co_await reloading;
    }
    if (m_services.dataFlow)
        m_services.dataFlow->recordApplied(allowed);
    // The backup and the refresh request come after the restore, so both start from the merged
    // data. The request is not awaited, so a slow network does not hold up the next event.
    if (hooks.scheduleBackupAfterChange)
        hooks.scheduleBackupAfterChange();
    if (m_services.publisher)
        requestRefreshDetached(m_services.publisher, allowed);
    co_return true;
}

// Writes nothing: it only marks the orders as changed so that views can reload. Without a positive
// local order id even that is left out, and the event still counts as handled.
QCoro::Task<bool> BusinessSyncListener::applyOrdersUpdatedEvent(BusinessFeedEvent event)
{
    const qint64 localOrderId = wholeOrText(event.payload.value(QStringLiteral("local_order_id"))).value_or(0);
    if (localOrderId > 0 && m_services.dataFlow)
        m_services.dataFlow->markOrdersChanged();
    co_return true;
}

// Sends this register's waiter assignments once when the listener starts. The local conditions are
// tested first, so outside restaurant mode no settings are loaded.
QCoro::Task<> BusinessSyncListener::publishWaiterAssignmentsOnStart()
{
    if (!m_services.restaurantMode || !m_services.restaurantMode() || !m_services.hooks.republishWaiterAssignments)
        co_return;
    auto checking = pairedAsPrimary();
    // False also when the listener has gone meanwhile, so the hook below is not read from a
    // destroyed object.
    if (!co_await checking)
        co_return;
    auto publishing = m_services.hooks.republishWaiterAssignments();
    co_await publishing;
}

// Sends the stored QR menu tables once when the listener starts, under the same conditions as the
// waiter assignments. An unset or blank setting sends nothing, so other devices do not receive an
// empty list.
QCoro::Task<> BusinessSyncListener::publishQrMenuTablesOnStart()
{
    if (!m_services.restaurantMode || !m_services.restaurantMode() || !m_services.publisher)
        co_return;
    auto checking = pairedAsPrimary();
    if (!co_await checking)
        co_return;
    auto reading = data::readAppSetting(*m_services.database, QStringLiteral("qr_menu_tables"));
    const std::optional<QString> tables = co_await reading;
    if (!tables || tables->trimmed().isEmpty())
        co_return;
    auto posting = m_services.publisher->publishBusinessEvent(
        kQrMenuTablesUpdated, core::OrderedJson::object({ { QStringLiteral("tables_json"), *tables } }));
    const BusinessEventPushResult posted = co_await posting;
    // A failed post comes back as a result, not as an exception, so it has to be logged here;
    // runDetached would not see it. It is not repeated until the listener is started again.
    if (!posted.ok)
        platform::logFailure(QStringLiteral("QR menü masaları gönderilemedi: "), posted.message.value_or(QString()));
}

} // namespace tarvo::cloud
