/*
 * Keeps the kitchen queue in memory and carries out the ready actions on it. Database work runs as
 * jobs whose lambdas capture plain copies, and each coroutine that touches the service after a
 * wait checks a QPointer to it first. A ready action marks items, checks whether the order still
 * has open ones, sends the event and log row if it has none, and ends by reloading the queue,
 * which is what makes listeners redraw.
 */
#include "restaurant/kitchen_service.h"

#include "catalog/product_dialog_model.h"
#include "core/money_text.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "restaurant/table_order_store.h"

#include <QCoroFuture>
#include <QPointer>

namespace tarvo::restaurant {

namespace {

// The flag tells a failed read from an empty queue; both would otherwise look like an empty list.
struct KitchenQueueRead {
    bool ok = false;
    QList<QVariantMap> orders;
};

auth::AuditTable auditTableOf(const QVariantMap& order)
{
    return auth::AuditTable { tableLabelForLog(order.value(QStringLiteral("table_id")), order.value(QStringLiteral("table_name"))),
        std::nullopt };
}

// The arguments are taken by value because the caller drops the task and returns while this may
// still be waiting; references would dangle. With nobody left to hear of a failure, it is only
// logged.
QCoro::Task<> sendPreparedEvent(BusinessEventPost post, core::OrderedJson payload, QString submittedEventId)
{
    auto posting = postTableOrderEvent(std::move(post), QStringLiteral("table_order_prepared"), std::move(payload),
        std::move(submittedEventId));
    const cloud::BusinessEventPushResult result = co_await posting;
    if (!result.ok)
        platform::logFailure(QStringLiteral("Mutfak hazır bildirimi gönderilemedi: "), result.message.value_or(QString()));
}

} // namespace

KitchenService::KitchenService(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

void KitchenService::setKitchenStationFilter(const QString& value)
{
    // kAllStations skips the normaliser so that it stays distinct from a real station, which
    // markKitchenOrderReady relies on. The comparison uses the normalised value, so another
    // spelling of the current station emits nothing.
    const QString next = value == kAllStations ? kAllStations : catalog::normalizeKitchenStation(value);
    if (next == m_stationFilter)
        return;
    m_stationFilter = next;
    emit changed();
}

bool KitchenService::hasOpenItemForStation(const QList<QVariantMap>& items) const
{
    return restaurant::hasOpenItemForStation(items, m_stationFilter);
}

QList<QVariantMap> KitchenService::visibleKitchenTickets(const KitchenItemsByOrder& items) const
{
    return restaurant::visibleKitchenTickets(m_orders, items, m_stationFilter);
}

QCoro::Task<bool> KitchenService::reloadKitchenQueue()
{
    QPointer self(this);
    const QDateTime now = m_services.clock->now();
    auto reading = m_services.database->runOr(
        QStringLiteral("Mutfak kuyruğu okunurken hata: "), KitchenQueueRead(), [now](data::Sql& sql) {
            // The sweep comes before the read in the same job, so the list is taken after finished
            // orders have been moved on.
            restaurant::sweepPreparedOrders(sql, now);
            return KitchenQueueRead { true, restaurant::listKitchenOrders(sql) };
        });
    const KitchenQueueRead read = co_await reading;
    if (!self || !read.ok)
        co_return false;
    m_orders = read.orders;
    emit changed();
    co_return true;
}

QCoro::Task<std::optional<KitchenItemsByOrder>> KitchenService::loadKitchenItems()
{
    // The ids are copied out first so that the job never reads m_orders, which a reload may
    // replace meanwhile. Rows whose id does not parse are skipped, and each remaining id gets an
    // entry even when it has no items.
    QList<qint64> ids;
    for (const QVariantMap& order : m_orders) {
        const std::optional<qint64> id = core::tryParseIntLoose(order.value(QStringLiteral("id")));
        if (id)
            ids.append(*id);
    }
    auto reading = m_services.database->readOr(QStringLiteral("Mutfak kalemleri okunurken hata: "),
        std::optional<KitchenItemsByOrder>(), [ids](data::Sql& sql) -> std::optional<KitchenItemsByOrder> {
            KitchenItemsByOrder items;
            items.reserve(ids.size());
            for (const qint64 id : ids)
                items.insert(id, listTableOrderItems(sql, id));
            return items;
        });
    co_return co_await reading;
}

QCoro::Task<bool> KitchenService::orderHasNoOpenItems(qint64 orderId)
{
    auto reading = m_services.database->runOr(QStringLiteral("Mutfak siparişi okunurken hata: "), false,
        [orderId](data::Sql& sql) { return restaurant::orderHasNoOpenItems(sql, orderId); });
    co_return co_await reading;
}

QCoro::Task<int> KitchenService::sweepPreparedOrders()
{
    const QDateTime now = m_services.clock->now();
    auto sweeping = m_services.database->runOr(QStringLiteral("Hazır siparişler kapatılırken hata: "), 0,
        [now](data::Sql& sql) { return restaurant::sweepPreparedOrders(sql, now); });
    co_return co_await sweeping;
}

QCoro::Task<bool> KitchenService::markTableOrderPrepared(qint64 orderId)
{
    if (orderId < 1)
        co_return false;
    const QDateTime now = m_services.clock->now();
    auto marking = m_services.database->runOr(QStringLiteral("Mutfak siparişi hazır işaretlenirken hata: "), false,
        [orderId, now](data::Sql& sql) { return restaurant::markTableOrderPrepared(sql, orderId, now); });
    co_return co_await marking;
}

QCoro::Task<> KitchenService::markKitchenOrderReady(QVariantMap orderRow)
{
    const qint64 id = core::parseIntLoose(orderRow.value(QStringLiteral("id")));
    if (id < 1)
        co_return;
    QPointer self(this);
    // The filter is copied before the first wait, so switching station while the job runs cannot
    // change which items this action marks.
    const QString station = m_stationFilter;
    const QDateTime now = m_services.clock->now();
    auto marking = m_services.database->runOr(QStringLiteral("Mutfak siparişi hazır işaretlenirken hata: "),
        std::optional<bool>(), [id, station, now](data::Sql& sql) -> std::optional<bool> {
            return station == kAllStations ? restaurant::markTableOrderPrepared(sql, id, now)
                                           : restaurant::markKitchenStationReady(sql, id, station, now);
        });
    // This tests whether the optional holds a value, not the bool inside it: an empty one means
    // the job failed and ends the action, while a stored false still goes on to the sweep and the
    // reload.
    if (!(co_await marking) || !self)
        co_return;
    auto sweeping = sweepPreparedOrders();
    co_await sweeping;
    if (!self)
        co_return;
    auto checking = orderHasNoOpenItems(id);
    // The wait is evaluated first and self after it, so the pointer is tested as it stands once
    // the check is back. With a station filter set, other stations may still have open items; the
    // order is then not announced until a later action finds none.
    if (co_await checking && self)
        notifyTableOrderReady(orderRow, id);
    if (!self)
        co_return;
    auto reloading = reloadKitchenQueue();
    co_await reloading;
}

QCoro::Task<> KitchenService::markKitchenItemReady(QVariantMap itemRow, QVariantMap orderRow)
{
    const qint64 itemId = core::parseIntLoose(itemRow.value(QStringLiteral("id")));
    if (itemId < 1)
        co_return;
    QPointer self(this);
    const QDateTime now = m_services.clock->now();
    auto marking = m_services.database->runOr(QStringLiteral("Mutfak kalemi hazır işaretlenirken hata: "),
        std::optional<bool>(), [itemId, now](data::Sql& sql) -> std::optional<bool> {
            return restaurant::markTableOrderItemPrepared(sql, itemId, now);
        });
    const std::optional<bool> marked = co_await marking;
    if (!marked || !self)
        co_return;
    // True leads to the order check and the item's log row; false leads only to a sweep, with no
    // event or log. The true branch needs no sweep of its own because the reload below starts with
    // one.
    if (*marked) {
        const qint64 orderId = core::parseIntLoose(orderRow.value(QStringLiteral("id")));
        // Without a usable order id the order check is skipped, but the item is still logged.
        if (orderId >= 1) {
            auto checking = orderHasNoOpenItems(orderId);
            if (co_await checking && self)
                notifyTableOrderReady(orderRow, orderId);
            if (!self)
                co_return;
        }
        if (m_services.writeLog) {
            m_services.writeLog(auth::audit::kitchenItemReady(QString::number(itemId),
                itemRow.value(QStringLiteral("product_name")).toString(), auditTableOf(orderRow)));
        }
    } else {
        auto sweeping = sweepPreparedOrders();
        co_await sweeping;
        if (!self)
            co_return;
    }
    auto reloading = reloadKitchenQueue();
    co_await reloading;
}

// Does not check the order itself: callers must first have established that no open item is left,
// as both ready actions do through orderHasNoOpenItems.
void KitchenService::notifyTableOrderReady(QVariantMap orderRow, qint64 orderId)
{
    const QVariant remote = orderRow.value(QStringLiteral("remote_event_id"));
    const QString remoteId = remote.isNull() ? QString() : remote.toString();
    // An order without a remote event id gets no cloud event, but its log row is still written.
    if (!remoteId.isEmpty()) {
        // The returned task is dropped on purpose and the coroutine runs on by itself, holding its
        // own copy of the publish function rather than a reference into this service.
        sendPreparedEvent(m_services.publish,
            tableOrderPreparedPayload(orderId, remoteId, orderRow.value(QStringLiteral("table_id")),
                orderRow.value(QStringLiteral("table_name")), m_services.clock->now()),
            remoteId);
    }
    if (m_services.writeLog)
        m_services.writeLog(auth::audit::kitchenOrderReady(QString::number(orderId), auditTableOf(orderRow)));
}

} // namespace tarvo::restaurant
