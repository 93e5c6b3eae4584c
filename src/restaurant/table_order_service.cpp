/*
 * Carries table orders from arrival to payment: it stores incoming ones, approves or rejects
 * waiting ones, sends waiter orders to the kitchen and on to the event feed, changes lines and
 * closes paid orders. Operations are coroutines that hand the database worker a job with copied
 * values and turn its answer into a result with a message. Approvals, waiter orders, line changes
 * and completions then refresh the counts, reload the kitchen queue and emit changed(). Many hold
 * a QPointer to the service and test it after a wait, because the service can be destroyed
 * meanwhile. m_publishing and the stored remote_event_id decide whether a waiter order still has
 * to be posted.
 */
#include "restaurant/table_order_service.h"

#include "auth/right_keys.h"
#include "core/date_time_text.h"
#include "core/money_text.h"
#include "core/refusals.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/table_checkout_store.h"
#include "restaurant/table_order_store.h"
#include "restaurant/waiter_tables.h"
#include "sales/cart_line.h"
#include "sales/sale_stock.h"

#include <QCoroFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cmath>

namespace tarvo::restaurant {

namespace {

using auth::kRestaurantModule;
const QString& kApproveRight = auth::kApproveOrdersRight;
const QString& kWaiterRight = auth::kWaiterModuleRight;
const QString& kAddOrderRight = auth::kAddTableOrderRight;

// What a job that may refuse gives back; thrown errors never cross the worker.
struct JobAnswer {
    bool ok = false;
    qint64 id = 0;
    // Can be filled on success as well: a held order carries its shortage text here with ok set.
    QString message;
    // Separates a decision against the order, whose message is passed on, from a failure, which
    // leaves both ok and refused false.
    bool refused = false;
    bool already = false; // the order was stored before
    bool held = false; // stored to wait for a decision
};

// The event that brought an order counts as applied in the transaction that stored it.
void markFeedEventApplied(data::Sql& sql, const QDateTime& now, const QString& eventId)
{
    if (eventId.isEmpty())
        return;
    // A repeated event hits the conflict clause and changes nothing, so the first applied_at
    // stays.
    sql.execute(QStringLiteral("INSERT INTO feed_applied_events (event_id, applied_at) VALUES (?, ?) "
                               "ON CONFLICT (event_id) DO NOTHING"),
        { eventId, core::isoLocalText(now) });
}

// --- incoming orders ---

std::optional<qint64> wholeUnits(const QVariant& value)
{
    // A double is taken only when it is whole: 2.0 gives 2, while 2.5, infinity and NaN give none
    // instead of being cut down. Other types go through the loose integer parser.
    if (value.typeId() == QMetaType::Double) {
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::floor(number) != number)
            return std::nullopt;
        return qint64(number);
    }
    return core::tryParseIntLoose(value);
}

// Takes the modifiers either as JSON text or as an already decoded list. Unreadable JSON gives an
// empty list, and repeats are dropped so that an option is priced once: option ids 7, 7, 0, 9 give
// 7 and 9, in the order sent.
QList<qint64> incomingOptionIds(const QVariant& modifiers)
{
    QVariant decoded = modifiers;
    if (modifiers.typeId() == QMetaType::QString || modifiers.typeId() == QMetaType::QByteArray) {
        const QByteArray text = modifiers.toString().trimmed().toUtf8();
        if (text.isEmpty())
            return {};
        decoded = QJsonDocument::fromJson(text).toVariant();
    }
    QList<qint64> ids;
    for (const QVariant& element : decoded.toList()) {
        const qint64 id = core::parseIntLoose(element.toMap().value(QStringLiteral("option_id")));
        if (id > 0 && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

// The line as this catalogue sells it, or none when it cannot be sold here. Names, prices and the
// options' stock come from the catalogue: a guest's page may send anything.
std::optional<TableOrderLine> pricedIncomingLine(data::Sql& sql, const QVariantMap& raw)
{
    const std::optional<qint64> productId = core::tryParseIntLoose(raw.value(QStringLiteral("product_id")));
    const std::optional<qint64> quantity = wholeUnits(raw.value(QStringLiteral("quantity")));
    // A quantity outside 1 to kMaxIncomingUnits drops the line; it is not pulled back into the
    // range. The caller then goes on with the remaining lines.
    if (!productId || *productId < 1 || !quantity || *quantity < 1 || *quantity > kMaxIncomingUnits)
        return std::nullopt;
    const std::optional<QVariantMap> product
        = sql.queryOne(QStringLiteral("SELECT id, name, price FROM products WHERE id = ?"), { *productId });
    if (!product)
        return std::nullopt;
    TableOrderLine line;
    line.productId = *productId;
    line.productName = product->value(QStringLiteral("name")).toString().trimmed();
    line.quantity = *quantity;
    double price = core::parseDoubleLoose(product->value(QStringLiteral("price")));
    QList<sales::CartLineModifier> modifiers;
    for (const qint64 optionId : incomingOptionIds(raw.value(QStringLiteral("modifiers_json")))) {
        // The joins accept an option only when it is active, its group is active and the group is
        // linked to this very product. Other options are skipped, and the line is sold without
        // them and without their price difference.
        const std::optional<QVariantMap> option = sql.queryOne(
            QStringLiteral("SELECT o.id, o.group_id, g.name AS group_name, o.name, o.price_delta, o.ingredient_product_id, "
                           "o.deduct_quantity FROM modifier_options o JOIN modifier_groups g ON g.id = o.group_id "
                           "JOIN product_modifier_groups pg ON pg.group_id = o.group_id AND pg.product_id = ? "
                           "WHERE o.id = ? AND o.is_active = 1 AND g.is_active = 1"),
            { *productId, optionId });
        if (!option)
            continue;
        sales::CartLineModifier modifier;
        modifier.option_id = optionId;
        modifier.group_id = core::parseIntLoose(option->value(QStringLiteral("group_id")));
        modifier.group_name = option->value(QStringLiteral("group_name")).toString();
        modifier.option_name = option->value(QStringLiteral("name")).toString();
        modifier.price_delta = core::parseDoubleLoose(option->value(QStringLiteral("price_delta")));
        // Options that use up no ingredient leave ingredient_product_id unset instead of pointing
        // at product 0.
        const qint64 ingredient = core::parseIntLoose(option->value(QStringLiteral("ingredient_product_id")));
        if (ingredient > 0)
            modifier.ingredient_product_id = ingredient;
        modifier.deduct_quantity = core::parseDoubleLoose(option->value(QStringLiteral("deduct_quantity")));
        price += modifier.price_delta;
        modifiers.append(modifier);
    }
    // Rounded after the option differences are added: a price of 100 with options of 15 and 7.50
    // gives 122.50.
    line.unitPrice = core::roundToKurus(price);
    // Empty text leaves modifiersJson null, the form in which a line says it has no modifiers.
    const QString json = sales::cartLineModifiersJson(modifiers);
    if (!json.isEmpty())
        line.modifiersJson = json;
    return line;
}

// Looks for an earlier copy first and checks the content afterwards, so a repeated delivery is
// answered as already stored even when its table or products have since gone. The lookups, the
// insert and the event mark share one transaction, so no other write can slip between the
// duplicate check and the insert.
JobAnswer storeIncomingRows(data::Sql& sql, const QDateTime& now, const IncomingTableOrder& order)
{
    JobAnswer answer;
    // Hands the refusal back as an ordinary answer instead of throwing, so the caller can tell it
    // from a database error. Refusals return before the event is marked as applied.
    const auto refuse = [&answer](const QString& message) {
        answer.refused = true;
        answer.message = message;
        return answer;
    };
    return sql.transaction([&] {
        if (!order.eventId.isEmpty()) {
            const QVariant known = sql.scalar(
                QStringLiteral("SELECT id FROM table_orders WHERE remote_event_id = ? LIMIT 1"), { order.eventId });
            if (!known.isNull()) {
                answer.ok = true;
                answer.id = known.toLongLong();
                answer.already = true;
                return answer;
            }
        }
        if (!order.originKey.isEmpty()) {
            // Without the sender's creation time a device that was set up again may number an order
            // like an old one: only an order still open is the same order, and a closed one frees
            // the key.
            if (order.originKey.endsWith(QLatin1Char(':')))
                sql.execute(QStringLiteral("UPDATE table_orders SET origin_key = origin_key || id WHERE origin_key = ? "
                                           "AND status IN ('completed', 'rejected')"),
                    { order.originKey });
            // A closed order with a key ending in a colon no longer matches, because its id was
            // just appended: "a:12:" on order 40 became "a:12:40". A key with a creation time
            // matches in whatever status its order is.
            const QVariant known = sql.scalar(
                QStringLiteral("SELECT id FROM table_orders WHERE origin_key = ? LIMIT 1"), { order.originKey });
            if (!known.isNull()) {
                // This delivery can bear another event id than the one that stored the order, so
                // it is marked as applied too.
                markFeedEventApplied(sql, now, order.eventId);
                answer.ok = true;
                answer.id = known.toLongLong();
                answer.already = true;
                return answer;
            }
        }
        // An order can enter only as waiting or as approved; the later states are reached by
        // operations on the stored row.
        if (order.status != TableOrderStatus::submitted && order.status != TableOrderStatus::approved)
            return refuse(QStringLiteral("Sipariş durumu geçersiz."));
        // The table must exist here. Its id and name are then taken from the stored table, so the
        // name the sender uses has no effect.
        std::optional<StoredTable> table;
        for (const StoredTable& stored : readStoredTables(sql)) {
            if (stored.id == order.tableId.trimmed())
                table = stored;
        }
        if (!table)
            return refuse(QStringLiteral("Masa bulunamadı."));
        // Checked before pricing, so an oversized order costs no catalogue queries.
        if (order.items.size() > kMaxIncomingLines)
            return refuse(QStringLiteral("Siparişte çok fazla kalem var."));
        NewTableOrder row;
        // Lines that cannot be sold are left out one by one, and the order stands as long as one
        // remains: of three lines with one unknown product, two are stored.
        for (const QVariantMap& raw : order.items) {
            if (const std::optional<TableOrderLine> line = pricedIncomingLine(sql, raw))
                row.lines.append(*line);
        }
        if (row.lines.isEmpty())
            return refuse(QStringLiteral("Siparişte geçerli kalem yok."));
        row.assignedWaiterId = order.assignedWaiterId;
        // Trimmed before it is cut, so surrounding blanks do not use up the allowed length.
        row.note = order.note.trimmed().left(kMaxOrderNoteLength);
        row.source = order.source.trimmed().isEmpty() ? kQrCloudSource : order.source.trimmed();
        row.status = order.status;
        row.tableId = table->id;
        row.tableName = table->name.isEmpty() ? table->id : table->name;
        row.approvedByUserId = order.approvedByUserId;
        row.remoteEventId = order.eventId;
        row.originKey = order.originKey;
        try {
            answer.id = insertTableOrder(sql, now, row);
        } catch (const sales::SaleStockError& shortage) {
            // A submitted order that is short of stock is refused with the shortage as its
            // message; an approved one goes on to be held.
            if (row.status != TableOrderStatus::approved)
                return refuse(QString::fromStdString(shortage.what()));
            // Another device already sent it to the kitchen: it waits here for a decision, with the
            // shortage named, instead of being dropped. Approving checks the stock again; rejecting
            // tells the sender.
            row.status = TableOrderStatus::submitted;
            // The row now waits for a decision, so it must not name an approver.
            row.approvedByUserId.reset();
            row.holdReason = QString::fromStdString(shortage.what());
            // A second shortage raised here is not caught by this block. It leaves the transaction
            // as an exception, and storeIncomingTableOrder reports the order as failed.
            answer.id = insertTableOrder(sql, now, row);
            answer.held = true;
            answer.message = row.holdReason;
        }
        markFeedEventApplied(sql, now, order.eventId);
        answer.ok = true;
        return answer;
    });
}

// --- own orders ---

struct OwnOrder {
    // Also false when the read fails, since publishWaiterOrder gives a default OwnOrder as its
    // fallback.
    bool found = false;
    QVariantMap order;
    QList<TableOrderLine> lines;
};

OwnOrder readOwnOrder(data::Sql& sql, qint64 orderId)
{
    OwnOrder own;
    const std::optional<QVariantMap> order
        = sql.queryOne(QStringLiteral("SELECT * FROM table_orders WHERE id = ?"), { orderId });
    if (!order)
        return own;
    own.found = true;
    own.order = *order;
    // Cancelled lines are left out, and ordering by id gives the same sequence of lines on each
    // read.
    for (const QVariantMap& item : sql.query(QStringLiteral("SELECT * FROM table_order_items WHERE table_order_id = ? "
                                                            "AND is_cancelled = 0 ORDER BY id"),
             { orderId })) {
        TableOrderLine line = TableOrderLine::fromMap(item);
        // Cleared so that toJson leaves kitchen_status out of these lines.
        line.kitchenStatus.reset();
        own.lines.append(line);
    }
    return own;
}

// Null and empty text come out alike, so callers need a single isEmpty test for "not set".
QString storedText(const QVariantMap& row, const char* key)
{
    const QVariant value = row.value(QLatin1String(key));
    return value.isNull() ? QString() : value.toString();
}

} // namespace

TableOrderService::TableOrderService(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

// The flag is shared with publishWaiterOrder calls that are still suspended. Once it is false,
// their guards leave m_publishing alone, which is destroyed along with the service.
TableOrderService::~TableOrderService() { *m_alive = false; }

// The event applier passes without a check. A signed-in user needs restaurant mode and at least
// one of the given rights, not all of them; without a session check or a mode check the answer is
// no.
QCoro::Task<bool> TableOrderService::mayAct(TableOrderActor actor, QStringList rightKeys)
{
    if (actor == TableOrderActor::eventApplier)
        co_return true;
    if (!m_services.sessionRight || !m_services.restaurantMode || !m_services.restaurantMode())
        co_return false;
    // Copied into the coroutine, so the loop reads no member after a wait and can finish even if
    // the service is gone. The keys are held by value for the same reason.
    RightCheck check = m_services.sessionRight;
    for (const QString& key : rightKeys) {
        auto checking = check(kRestaurantModule, key);
        if (co_await checking)
            co_return true;
    }
    co_return false;
}

QCoro::Task<> TableOrderService::refreshTableOrderCounts(std::optional<qint64> waiterId)
{
    QPointer self(this);
    QStringList tables;
    // Without a valid waiter the table list stays empty, and waiterId is passed on as it came.
    if (waiterId && *waiterId >= 1 && m_services.waiterTables) {
        auto listing = m_services.waiterTables->tablesAssignedToWaiter(*waiterId);
        tables = co_await listing;
        if (!self)
            co_return;
    }
    auto counting = m_services.database->runOr(QStringLiteral("Masa siparişleri sayılırken hata: "),
        std::optional<TableOrderCounts>(), [waiterId, tables](data::Sql& sql) -> std::optional<TableOrderCounts> {
            return countTableOrders(sql, waiterId, tables);
        });
    const std::optional<TableOrderCounts> counts = co_await counting;
    if (!self)
        co_return;
    // When counting fails, the previous counts stay in place instead of dropping to zero;
    // changed() is emitted either way.
    if (counts) {
        m_activeCount = counts->active;
        m_submittedCount = counts->submitted;
    }
    emit changed();
}

QCoro::Task<QList<QVariantMap>> TableOrderService::listSubmittedOrdersForWaiter(qint64 waiterId)
{
    QPointer self(this);
    QStringList tables;
    // The assigned tables have to be known before the job is built, because it captures them by
    // value.
    if (m_services.waiterTables) {
        auto listing = m_services.waiterTables->tablesAssignedToWaiter(waiterId);
        tables = co_await listing;
        if (!self)
            co_return {};
    }
    auto reading = m_services.database->runOr(QStringLiteral("Onay bekleyen siparişler okunurken hata: "),
        QList<QVariantMap>(),
        [waiterId, tables](data::Sql& sql) { return listSubmittedTableOrders(sql, waiterId, tables); });
    // No member is used after this wait, so the pointer needs no further test.
    co_return co_await reading;
}

// Shared tail of the operations that alter orders: counts first, then the kitchen queue. The
// waiter id only narrows the counts. The service is tested in between, as it can vanish while the
// counting runs.
QCoro::Task<> TableOrderService::afterOrdersChanged(std::optional<qint64> waiterId)
{
    QPointer self(this);
    auto refreshing = refreshTableOrderCounts(waiterId);
    co_await refreshing;
    if (self && m_services.kitchen) {
        auto reloading = m_services.kitchen->reloadKitchenQueue();
        co_await reloading;
    }
}

QCoro::Task<TableOrderResult> TableOrderService::approveTableOrder(qint64 approverUserId, QList<TableOrderLine> lines,
    std::optional<QString> note, qint64 orderId, TableOrderActor actor)
{
    // Taken before the first wait; made later, it could be built from a service that no longer
    // exists.
    QPointer self(this);
    auto asking = mayAct(actor, { kApproveRight, kWaiterRight });
    if (!co_await asking)
        co_return TableOrderResult { false, core::kNoRightText };
    if (lines.isEmpty())
        co_return TableOrderResult { false, QStringLiteral("Onaylanacak kalem yok.") };
    if (!self)
        co_return TableOrderResult { false, QStringLiteral("Onay kaydedilemedi.") };
    const QDateTime now = m_services.clock->now();
    // The job captures values only, never the service, because it runs on the database worker and
    // can outlast this object. Its errors are turned into a JobAnswer there.
    auto approving = m_services.database->run([now, approverUserId, lines, note, orderId](data::Sql& sql) {
        JobAnswer answer;
        try {
            approveTableOrderRows(sql, now, approverUserId, lines, note, orderId);
            answer.ok = true;
        } catch (const NotAwaitingApprovalError& stale) {
            // An order decided by someone else in the meantime is an expected outcome: its text is
            // shown and nothing is logged. The same holds for a stock shortage below.
            answer.message = QString::fromUtf8(stale.what());
        } catch (const sales::SaleStockError& shortage) {
            answer.message = QString::fromStdString(shortage.what());
        } catch (const std::exception& error) {
            platform::logFailure(QStringLiteral("Masa siparişi onaylanırken hata: "), error);
            answer.message = QStringLiteral("Onay kaydedilemedi: ") + QString::fromUtf8(error.what());
        }
        return answer;
    });
    // Errors raised inside the job have already become an answer, so this second try covers those
    // raised outside it.
    JobAnswer answer;
    try {
        answer = co_await approving;
    } catch (const std::exception& error) {
        // The database could not even be opened.
        answer.message = QStringLiteral("Onay kaydedilemedi: ") + QString::fromUtf8(error.what());
    }
    if (!answer.ok)
        co_return TableOrderResult { false, answer.message };
    // The approval is already stored, so the result stays a success even when the service has gone
    // and nothing is refreshed.
    if (self) {
        auto settling = afterOrdersChanged(approverUserId);
        co_await settling;
        // The refresh emitted changed() before the kitchen queue was reloaded; this one tells
        // listeners after the reload.
        if (self)
            emit changed();
    }
    co_return TableOrderResult { true, std::nullopt };
}

QCoro::Task<TableOrderResult> TableOrderService::rejectTableOrder(qint64 orderId, TableOrderActor actor)
{
    QPointer self(this);
    auto asking = mayAct(actor, { kApproveRight, kWaiterRight });
    if (!co_await asking)
        co_return TableOrderResult { false, core::kNoRightText };
    if (!self)
        co_return TableOrderResult { false, QStringLiteral("Sipariş reddedilemedi.") };
    // Only a waiting order: one approved meanwhile has its stock taken and stands on the kitchen display.
    const QDateTime now = m_services.clock->now();
    // The answer has three states: true for rejected, false for an order that exists but no longer
    // waits, and none for an unknown order or a failed write. The last two get different messages
    // below.
    auto rejecting = m_services.database->runOr(QStringLiteral("Masa siparişi reddedilirken hata: "), std::optional<bool>(),
        [now, orderId](data::Sql& sql) -> std::optional<bool> {
            // Testing the status inside the UPDATE makes check and change one step, so an approval
            // arriving in between cannot be overwritten.
            if (sql.execute(QStringLiteral("UPDATE table_orders SET status = 'rejected', updated_at = ? WHERE id = ? AND status = 'submitted'"),
                    { core::isoLocalText(now), orderId })
                > 0)
                return true;
            return sql.queryOne(QStringLiteral("SELECT id FROM table_orders WHERE id = ?"), { orderId }).has_value() ? false
                                                                                                                   : std::optional<bool>();
        });
    const std::optional<bool> rejected = co_await rejecting;
    if (!rejected)
        co_return TableOrderResult { false, QStringLiteral("Sipariş reddedilemedi.") };
    if (!*rejected)
        co_return TableOrderResult { false, QString::fromUtf8(kNotAwaitingApprovalMessage) };
    if (self) {
        // Only the counts are refreshed, over no particular waiter; the kitchen queue is not
        // reloaded, since only a waiting order can be rejected.
        auto refreshing = refreshTableOrderCounts();
        co_await refreshing;
    }
    co_return TableOrderResult { true, std::nullopt };
}

// The bare write: it asks for no right, refreshes no counts and emits nothing, so a caller that
// needs any of this must do it itself.
QCoro::Task<bool> TableOrderService::setTableOrderStatus(qint64 orderId, QString status)
{
    const QDateTime now = m_services.clock->now();
    auto writing = m_services.database->runOr(QStringLiteral("Masa siparişi durumu yazılırken hata: "), false,
        [now, orderId, status](data::Sql& sql) { return setTableOrderStatusRow(sql, now, orderId, status); });
    co_return co_await writing;
}

// Gives a waiting order a new hold reason, replacing an earlier one. False means that the order is
// not waiting, does not exist or could not be written; changed() is emitted only on true.
QCoro::Task<bool> TableOrderService::holdForDecision(qint64 orderId, QString reason)
{
    const QDateTime now = m_services.clock->now();
    auto writing = m_services.database->runOr(QStringLiteral("Masa siparişi bekletilirken hata: "), false,
        [now, orderId, reason](data::Sql& sql) {
            return sql.execute(QStringLiteral("UPDATE table_orders SET hold_reason = ?, updated_at = ? WHERE id = ? "
                                              "AND status = 'submitted'"),
                       { reason, core::isoLocalText(now), orderId })
                > 0;
        });
    const bool held = co_await writing;
    if (held)
        emit changed();
    co_return held;
}

QCoro::Task<WaiterSendResult> TableOrderService::sendWaiterOrderToKitchen(
    QList<TableOrderLine> lines, QString note, QString tableId, QString tableName, qint64 waiterId)
{
    QPointer self(this);
    WaiterSendResult result;
    auto asking = mayAct(TableOrderActor::signedInUser, { kAddOrderRight, kWaiterRight });
    if (!co_await asking) {
        result.message = core::kNoRightText;
        co_return result;
    }
    if (lines.isEmpty() || !self) {
        result.message = QStringLiteral("Gönderilecek kalem yok.");
        co_return result;
    }
    // Stored as approved with the waiter as approver, so the order skips the waiting state and no
    // separate approval follows.
    NewTableOrder row;
    row.assignedWaiterId = waiterId;
    row.lines = lines;
    row.note = note;
    row.source = kWaiterMobileSource;
    row.status = TableOrderStatus::approved;
    row.tableId = tableId;
    row.tableName = tableName;
    row.approvedByUserId = waiterId;
    const QDateTime now = m_services.clock->now();
    // A shortage reaches the waiter in its own words, as it says what is missing. Other errors
    // give a general text, with the details left to the log.
    auto inserting = m_services.database->run([now, row](data::Sql& sql) {
        JobAnswer answer;
        try {
            answer.id = insertTableOrder(sql, now, row);
            answer.ok = true;
        } catch (const sales::SaleStockError& shortage) {
            answer.message = QString::fromStdString(shortage.what());
            platform::logFailure(QStringLiteral("Masa siparişi eklenirken hata: "), shortage);
        } catch (const std::exception& error) {
            platform::logFailure(QStringLiteral("Masa siparişi eklenirken hata: "), error);
            answer.message = QStringLiteral("Sipariş kaydedilemedi.");
        }
        return answer;
    });
    JobAnswer answer;
    try {
        answer = co_await inserting;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Masa siparişi eklenirken hata: "), error);
        answer.message = QStringLiteral("Sipariş kaydedilemedi.");
    }
    if (!answer.ok) {
        result.message = answer.message;
        co_return result;
    }
    // From here on the order is stored, and the id says so even if posting fails. Calling again
    // with the same lines would insert a second order, because nothing here looks for an earlier
    // copy.
    result.orderId = answer.id;
    if (!self)
        co_return result;
    // Done before posting, so the kitchen display does not have to wait for the network.
    auto settling = afterOrdersChanged(waiterId);
    co_await settling;
    if (!self)
        co_return result;
    auto publishing = publishWaiterOrder(result.orderId);
    result.published = co_await publishing;
    // Not an error: the row keeps its blank remote_event_id, and publishPendingWaiterOrders picks
    // it up later.
    if (!result.published)
        result.message = QStringLiteral("Sipariş kaydedildi; kasaya daha sonra gönderilecek.");
    co_return result;
}

// Returns true when the order is delivered, now or by an earlier call. False covers an invalid id,
// a post already under way, no publisher, an order that cannot be read and a failed post.
QCoro::Task<bool> TableOrderService::publishWaiterOrder(qint64 orderId)
{
    if (orderId < 1 || m_publishing.contains(orderId) || !m_services.publish)
        co_return false;
    QPointer self(this);
    // Must happen before the first wait: a second call for the same order can start during a wait,
    // and it is turned away by this entry.
    m_publishing.insert(orderId);
    // Whatever happens below, the order may be posted again later.
    const std::shared_ptr<bool> alive = m_alive;
    // Its destructor runs however the coroutine ends, by an early return or an exception too, so
    // no exit needs its own clean-up.
    struct Release {
        std::shared_ptr<bool> alive;
        // Points into the service and is valid only while the shared flag is true; hence the flag
        // is tested before the set is touched.
        QSet<qint64>* publishing;
        qint64 id;
        ~Release()
        {
            if (*alive)
                publishing->remove(id);
        }
    } release { alive, &m_publishing, orderId };

    auto reading = m_services.database->runOr(
        QStringLiteral("Garson siparişi okunurken hata: "), OwnOrder(), [orderId](data::Sql& sql) { return readOwnOrder(sql, orderId); });
    const OwnOrder own = co_await reading;
    if (!self || !own.found)
        co_return false;
    // A stored event id means an earlier post was accepted, so nothing is sent and the order
    // counts as delivered.
    if (!storedText(own.order, "remote_event_id").isEmpty())
        co_return true;
    ApprovedEventFields fields;
    // The content is taken from the stored row, not from the caller, so a resend after a restart
    // works from the same data as the first attempt. The total is the stored one and is not added
    // up again from the lines.
    fields.approvedByUserId = core::parseIntLoose(own.order.value(QStringLiteral("approved_by_user_id")));
    fields.lines = own.lines;
    fields.localOrderId = orderId;
    const QVariant note = own.order.value(QStringLiteral("note"));
    if (!note.isNull())
        fields.note = note.toString();
    fields.tableId = storedText(own.order, "table_id");
    fields.tableName = storedText(own.order, "table_name");
    fields.total = core::parseDoubleLoose(own.order.value(QStringLiteral("total_amount")));
    fields.createdAt = storedText(own.order, "created_at");
    BusinessEventPost post = m_services.publish;
    // The key is built from the order id and the stored creation time, neither of which changes
    // between attempts, so a retry carries the same key.
    auto posting = post(QStringLiteral("table_order_approved"), tableOrderApprovedPayload(fields, m_services.clock->now()),
        waiterOrderEventKey(orderId, fields.createdAt));
    const cloud::BusinessEventPushResult pushed = co_await posting;
    // The failure is only logged. With remote_event_id still blank, the order remains in the list
    // of pending ones.
    if (!pushed.ok) {
        platform::logFailure(QStringLiteral("Garson siparişi gönderilemedi: "), pushed.message.value_or(QString()));
        co_return false;
    }
    // The post was accepted, so the answer is true although the event id can no longer be written.
    if (!self)
        co_return true;
    // The accepted event's id marks the order as delivered, so it is not posted again.
    const QString eventId = pushed.eventId.value_or(QString());
    // An accepted post without an event id leaves the order unmarked, and it will be listed as
    // pending again.
    if (!eventId.isEmpty()) {
        auto marking = m_services.database->runOr(
            QStringLiteral("Garson siparişinin olay kimliği yazılırken hata: "), false, [orderId, eventId](data::Sql& sql) {
                // Writes only over a blank value, so an id stored in the meantime is kept.
                return sql.execute(QStringLiteral("UPDATE table_orders SET remote_event_id = ? WHERE id = ? "
                                                  "AND COALESCE(remote_event_id, '') = ''"),
                           { eventId, orderId })
                    > 0;
            });
        // The outcome is ignored, since the order is delivered whether or not the mark could be
        // written.
        co_await marking;
    }
    co_return true;
}

QCoro::Task<int> TableOrderService::publishPendingWaiterOrders()
{
    QPointer self(this);
    auto listing = m_services.database->runOr(
        QStringLiteral("Gönderilmemiş garson siparişleri okunurken hata: "), QList<qint64>(), [](data::Sql& sql) {
            QList<qint64> ids;
            // Selects waiter orders that were entered here (no origin_key), have no event id yet
            // and are still at the table; completed and rejected ones are not sent late. The
            // status list is a fixed constant joined into the text, while the source is bound as a
            // value.
            for (const QVariantMap& row : sql.query(
                     QStringLiteral("SELECT id FROM table_orders WHERE source = ? AND origin_key IS NULL "
                                    "AND COALESCE(remote_event_id, '') = '' AND status IN ")
                         + QString::fromLatin1(kActiveStatusSql) + QStringLiteral(" ORDER BY id"),
                     { kWaiterMobileSource }))
                ids.append(row.value(QStringLiteral("id")).toLongLong());
            return ids;
        });
    const QList<qint64> ids = co_await listing;
    int sent = 0;
    // Posted one after another, in id order, and a failed one does not stop the rest: of three
    // orders with the second failing, the result is 2. If the service goes away, the count so far
    // is returned.
    for (const qint64 id : ids) {
        if (!self)
            co_return sent;
        auto publishing = publishWaiterOrder(id);
        if (co_await publishing)
            ++sent;
    }
    co_return sent;
}

QCoro::Task<IncomingOrderResult> TableOrderService::storeIncomingTableOrder(IncomingTableOrder order)
{
    QPointer self(this);
    // A waiter named by the sender is kept; otherwise the table's assigned waiter is looked up
    // before the job starts, as the job sees only its own copy of the order.
    if (!order.assignedWaiterId && m_services.waiterTables) {
        auto finding = m_services.waiterTables->waiterIdForTable(order.tableId);
        order.assignedWaiterId = co_await finding;
        if (!self)
            co_return IncomingOrderResult { IncomingOrderOutcome::failed, 0, QStringLiteral("Sipariş kaydedilemedi.") };
    }
    const QDateTime now = m_services.clock->now();
    auto storing = m_services.database->run([now, order](data::Sql& sql) {
        try {
            return storeIncomingRows(sql, now, order);
        } catch (const std::exception& error) {
            // The empty answer has neither ok nor refused set, which is reported below as failed.
            platform::logFailure(QStringLiteral("Masa siparişi eklenirken hata: "), error);
            return JobAnswer {};
        }
    });
    JobAnswer answer;
    try {
        answer = co_await storing;
    } catch (const std::exception& error) {
        platform::logFailure(QStringLiteral("Masa siparişi eklenirken hata: "), error);
    }
    IncomingOrderResult result;
    result.orderId = answer.id;
    result.message = answer.message;
    // Must be tested before ok, because a refusal has ok false as well and would otherwise be
    // reported as a failure with its message replaced.
    if (answer.refused) {
        result.outcome = IncomingOrderOutcome::refused;
        platform::logInfo(QStringLiteral("Gelen masa siparişi alınmadı: ") + answer.message);
        co_return result;
    }
    if (!answer.ok) {
        result.outcome = IncomingOrderOutcome::failed;
        result.message = QStringLiteral("Sipariş kaydedilemedi.");
        co_return result;
    }
    // Nothing new was written, so the kitchen queue needs no reload.
    if (answer.already) {
        result.outcome = IncomingOrderOutcome::alreadyStored;
        co_return result;
    }
    result.outcome = answer.held ? IncomingOrderOutcome::held : IncomingOrderOutcome::stored;
    if (answer.held)
        platform::logInfo(QStringLiteral("Gelen masa siparişi onay bekliyor: ") + answer.message);
    // Goes by the status as sent, so an order that was held also triggers a reload. The counts are
    // not refreshed here.
    if (self && order.status == TableOrderStatus::approved && m_services.kitchen) {
        auto reloading = m_services.kitchen->reloadKitchenQueue();
        co_await reloading;
    }
    co_return result;
}

// The request stays set until clearWaiterAlertRequest is called. Both emit changed() even when the
// flag already had that value.
void TableOrderService::requestWaiterAlert()
{
    m_waiterAlertRequest = true;
    emit changed();
}

void TableOrderService::clearWaiterAlertRequest()
{
    m_waiterAlertRequest = false;
    emit changed();
}

// --- the tables overview and the table checkout ---

QCoro::Task<std::optional<QList<TableOverview>>> TableOrderService::readOverviews(bool withSubmitted)
{
    // None means that the read failed, while an empty list means that no table has open orders;
    // callers can tell the two apart.
    auto reading = m_services.database->readOr(QStringLiteral("Masa özetleri okunurken hata: "),
        std::optional<QList<TableOverview>>(), [withSubmitted](data::Sql& sql) -> std::optional<QList<TableOverview>> {
            return listTableOverviewRows(sql, withSubmitted);
        });
    co_return co_await reading;
}

QCoro::Task<std::optional<QList<TableOverview>>> TableOrderService::listOpenTableOverviews()
{
    // With true, orders still waiting for approval are included; listActiveTableOverviews leaves
    // them out.
    auto reading = readOverviews(true);
    co_return co_await reading;
}

QCoro::Task<std::optional<QList<TableOverview>>> TableOrderService::listActiveTableOverviews()
{
    auto reading = readOverviews(false);
    co_return co_await reading;
}

QCoro::Task<std::optional<QList<TableOrderLine>>> TableOrderService::listTableOrderLines(QList<qint64> orderIds)
{
    auto reading = m_services.database->readOr(QStringLiteral("Masa kalemleri okunurken hata: "),
        std::optional<QList<TableOrderLine>>(), [orderIds](data::Sql& sql) -> std::optional<QList<TableOrderLine>> {
            return listTableOrderLineRows(sql, orderIds);
        });
    co_return co_await reading;
}

// Refreshes the counts for no particular waiter and emits changed() once more after the kitchen
// queue is reloaded.
QCoro::Task<> TableOrderService::afterLinesChanged()
{
    QPointer self(this);
    auto settling = afterOrdersChanged(std::nullopt);
    co_await settling;
    if (self)
        emit changed();
}

// Decides in steps: the right to add orders is required first, then a user who may take payments
// can change lines at every table, and others only at a table of their own. Unreadable rows and a
// missing user id mean no.
QCoro::Task<bool> TableOrderService::mayChangeTableLine(qint64 itemId)
{
    QPointer self(this);
    auto asking = mayAct(TableOrderActor::signedInUser, { kAddOrderRight });
    if (!co_await asking || !self)
        co_return false;
    // Without a payment check to ask, the right to add orders is enough.
    if (!m_services.sessionMayTakePayment)
        co_return true;
    auto paying = m_services.sessionMayTakePayment();
    if (co_await paying)
        co_return true;
    if (!self)
        co_return false;
    // A waiter: only a table assigned to them, as the assignments tell or the order itself does.
    const std::optional<qint64> user = m_services.sessionUserId ? m_services.sessionUserId() : std::nullopt;
    if (!user)
        co_return false;
    struct LineTable {
        QString tableId;
        qint64 assignedWaiterId = 0;
    };
    auto reading = m_services.database->readOr(QStringLiteral("Masa kalemi okunurken hata: "), std::optional<LineTable>(),
        [itemId](data::Sql& sql) -> std::optional<LineTable> {
            // The line only knows its order, so the table and the order's own waiter come from the
            // join.
            const std::optional<QVariantMap> row = sql.queryOne(
                QStringLiteral("SELECT o.table_id, o.assigned_waiter_id FROM table_order_items i "
                               "JOIN table_orders o ON o.id = i.table_order_id WHERE i.id = ?"),
                { itemId });
            if (!row)
                return std::nullopt;
            return LineTable { row->value(QStringLiteral("table_id")).toString(),
                core::parseIntLoose(row->value(QStringLiteral("assigned_waiter_id"))) };
        });
    const std::optional<LineTable> table = co_await reading;
    if (!self || !table)
        co_return false;
    // A current table assignment outranks the waiter stored on the order. With the table assigned
    // to 5 and the order to 3, user 5 may change the line and user 3 may not. The order's waiter
    // counts only when the table has none.
    if (m_services.waiterTables) {
        auto finding = m_services.waiterTables->waiterIdForTable(table->tableId);
        const std::optional<qint64> waiter = co_await finding;
        if (waiter && *waiter >= 1)
            co_return *waiter == *user;
    }
    co_return table->assignedWaiterId == *user;
}

QCoro::Task<TableOrderResult> TableOrderService::cancelTableLine(qint64 itemId)
{
    QPointer self(this);
    auto permitting = mayChangeTableLine(itemId);
    if (!co_await permitting)
        co_return TableOrderResult { false, QString::fromUtf8(kNoLineChangeRightMessage) };
    // The service has gone and nothing was written, so the result fails without a text.
    if (!self)
        co_return TableOrderResult { false, std::nullopt };
    const QDateTime now = m_services.clock->now();
    auto cancelling = m_services.database->runOr(QStringLiteral("Masa sipariş kalemi iptal edilirken hata: "), false,
        [itemId, now](data::Sql& sql) { return cancelTableLineRows(sql, itemId, now); });
    // False covers both a line that was not cancelled and a failed write. Neither gets a message,
    // and the screens are refreshed only after a real change.
    const bool cancelled = co_await cancelling;
    if (cancelled && self) {
        auto settling = afterLinesChanged();
        co_await settling;
    }
    co_return TableOrderResult { cancelled, std::nullopt };
}

namespace {

// Runs one line change on the worker: a refusal's own text, any other error behind the prefix.
template <typename Job>
QFuture<TableOrderResult> runLineChange(data::DatabaseService& database, QString failurePrefix, Job job)
{
    // The specific catches stand before std::exception, so a refusal or a shortage is shown in its
    // own words and is not logged as a failure.
    return database.run([failurePrefix, job](data::Sql& sql) {
        try {
            job(sql);
            return TableOrderResult { true, std::nullopt };
        } catch (const TableLineRefusal& refusal) {
            return TableOrderResult { false, QString::fromUtf8(refusal.what()) };
        } catch (const sales::SaleStockError& shortage) {
            return TableOrderResult { false, QString::fromStdString(shortage.what()) };
        } catch (const std::exception& error) {
            platform::logFailure(failurePrefix, error);
            return TableOrderResult { false, failurePrefix + QString::fromUtf8(error.what()) };
        }
    });
}

// Covers errors that reach the future from outside the job. Both parameters are taken by value,
// because the coroutine is still using them after the caller's expression has ended.
QCoro::Task<TableOrderResult> awaitLineChange(QFuture<TableOrderResult> change, QString failurePrefix)
{
    try {
        co_return co_await change;
    } catch (const std::exception& error) {
        co_return TableOrderResult { false, failurePrefix + QString::fromUtf8(error.what()) };
    }
}

} // namespace

QCoro::Task<TableOrderResult> TableOrderService::increaseTableLine(qint64 itemId)
{
    QPointer self(this);
    const QDateTime now = m_services.clock->now();
    // Given to both helpers, so an error inside the job and one outside it read the same to the
    // user.
    const QString prefix = QStringLiteral("Miktar artırılamadı: ");
    auto increasing = awaitLineChange(
        runLineChange(*m_services.database, prefix, [itemId, now](data::Sql& sql) { increaseTableLineRows(sql, itemId, now); }),
        prefix);
    const TableOrderResult result = co_await increasing;
    if (result.ok && self) {
        auto settling = afterLinesChanged();
        co_await settling;
    }
    co_return result;
}

QCoro::Task<TableOrderResult> TableOrderService::addProductToTableOrder(
    QList<qint64> orderIds, qint64 productId, QString productName, double unitPrice, std::optional<QString> modifiersJson)
{
    QPointer self(this);
    const QDateTime now = m_services.clock->now();
    const QString prefix = QStringLiteral("Ürün eklenemedi: ");
    // A missing option text becomes a null string, so the job does not have to deal with an
    // optional.
    const QString modifiers = modifiersJson.value_or(QString());
    auto adding = awaitLineChange(runLineChange(*m_services.database, prefix,
                                      [orderIds, productId, productName, unitPrice, modifiers, now](data::Sql& sql) {
                                          addProductToTableOrderRows(sql, orderIds, productId, productName, unitPrice, modifiers, now);
                                      }),
        prefix);
    const TableOrderResult result = co_await adding;
    // A refused or failed change leaves the orders as they were, so there is nothing to refresh.
    if (result.ok && self) {
        auto settling = afterLinesChanged();
        co_await settling;
    }
    co_return result;
}

QCoro::Task<bool> TableOrderService::completeAfterPayment(QList<qint64> orderIds)
{
    QPointer self(this);
    if (orderIds.isEmpty())
        co_return false;
    const QDateTime now = m_services.clock->now();
    // The fallback of 0 makes a failed write look like one that changed no rows: both return
    // false, and no completion events are posted.
    auto completing = m_services.database->runOr(QStringLiteral("Masa siparişleri kapatılırken hata: "), 0,
        [orderIds, now](data::Sql& sql) { return completeActiveTableOrders(sql, orderIds, now); });
    const int changedRows = co_await completing;
    if (changedRows == 0)
        co_return false;
    // The orders are closed by now, so the answer stays true even if the service has gone and the
    // events are not sent.
    if (self) {
        auto settling = afterTableOrdersCompleted(orderIds);
        co_await settling;
    }
    co_return true;
}

// Posts a completion event for each order with a remote event id, then refreshes counts, queue and
// listeners once for the whole batch.
QCoro::Task<> TableOrderService::afterTableOrdersCompleted(QList<qint64> orderIds)
{
    QPointer self(this);
    // Read by id: an order of any age gets its event.
    auto reading = m_services.database->readOr(QStringLiteral("Kapatılan masa siparişleri okunurken hata: "),
        QList<QVariantMap>(), [orderIds](data::Sql& sql) { return listTableOrdersByIds(sql, orderIds); });
    const QList<QVariantMap> rows = co_await reading;
    if (!self)
        co_return;
    // Read once before the loop, so the orders of one payment carry the same completion time.
    const QString completedAt = core::isoLocalText(m_services.clock->now());
    for (const QVariantMap& row : rows) {
        const QString remoteId = storedText(row, "remote_event_id");
        const qint64 id = core::parseIntLoose(row.value(QStringLiteral("id")));
        // The rows are checked again because the id list can include orders that were not closed.
        // Orders without a remote event id are passed over, as the payload refers to the order by
        // that id.
        if (remoteId.isEmpty() || id <= 0 || row.value(QStringLiteral("status")).toString() != TableOrderStatus::completed
            || !m_services.publish)
            continue;
        // An order without a stored table name is sent as "Masa", so the name in the payload is
        // not empty.
        const QString tableName = storedText(row, "table_name");
        core::OrderedJson payload = core::OrderedJson::object({ { QStringLiteral("local_table_order_id"), id },
            { QStringLiteral("submitted_event_id"), remoteId }, { QStringLiteral("table_id"), storedText(row, "table_id") },
            { QStringLiteral("table_name"), tableName.isEmpty() ? QStringLiteral("Masa") : tableName },
            { QStringLiteral("completed_at"), completedAt } });
        // Detached: a failed post is not reported.
        postTableOrderEvent(m_services.publish, QStringLiteral("table_order_completed"), std::move(payload), remoteId);
    }
    // Reached even when no event was posted or the rows could not be read, so the screens still
    // show the closed tables.
    auto settling = afterLinesChanged();
    co_await settling;
}

} // namespace tarvo::restaurant
