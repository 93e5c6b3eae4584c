#pragma once

#include "restaurant/table_order_events.h"
#include "restaurant/table_order_records.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace tarvo::data {
class DatabaseService;
}
namespace tarvo::platform {
class Clock;
}

namespace tarvo::restaurant {

class KitchenService;
class WaiterTables;

inline constexpr char kNoLineChangeRightMessage[] = "Bu masadan ürün çıkarma yetkiniz yok.";

struct TableOrderResult {
    bool ok = false;
    std::optional<QString> message;
};

// Who acts: a signed-in user (whose session must hold the right) or the applier of an event that
// another device already decided.
enum class TableOrderActor { signedInUser, eventApplier };

struct WaiterSendResult {
    qint64 orderId = 0; // 0: nothing was stored
    bool published = false; // the cloud accepted its event
    std::optional<QString> message;
};

// An order that arrived through the business feed, as the feed client read it.
struct IncomingTableOrder {
    QString eventId; // the event that carries it
    QString status = TableOrderStatus::submitted; // "submitted" or "approved"
    QString source; // empty: "qr_cloud"
    QString tableId;
    QList<QVariantMap> items; // as the sender wrote them
    QString note;
    std::optional<qint64> assignedWaiterId; // none: the table's waiter
    std::optional<qint64> approvedByUserId;
    // Set for an approved event that names no submitted order: the sender's order, so that a
    // repeated post is stored once (see waiterOrderOriginKey).
    QString originKey;
};

enum class IncomingOrderOutcome {
    stored,
    alreadyStored,
    held, // sent as approved but short of stock here: stored as submitted, the shortage in message
    refused, // invalid or impossible as sent; sending it again gives the same answer
    failed, // the database failed; worth trying again
};

struct IncomingOrderResult {
    IncomingOrderOutcome outcome = IncomingOrderOutcome::failed;
    qint64 orderId = 0;
    QString message;
};

// Limits on what an incoming order may carry.
inline constexpr int kMaxIncomingLines = 100;
inline constexpr qint64 kMaxIncomingUnits = 99;
inline constexpr int kMaxOrderNoteLength = 500;

// The table orders of this device: their counts, which it notifies about, and the operations that
// store, approve, reject and send them. Lives as long as the program; use it from the UI thread.
class TableOrderService : public QObject {
    Q_OBJECT
public:
    using RightCheck = std::function<QCoro::Task<bool>(QString module, QString key)>;

    struct Services {
        data::DatabaseService* database = nullptr;
        std::shared_ptr<platform::Clock> clock;
        WaiterTables* waiterTables = nullptr; // none: no waiter has tables
        BusinessEventPost publish; // empty: nothing reaches the cloud
        // The signed-in session's right; empty refuses every checked operation.
        RightCheck sessionRight;
        // The signed-in user's id, and whether that user may take table payments; a user who may not
        // (a waiter) changes lines only on the tables assigned to them. Empty: no such limit.
        std::function<std::optional<qint64>()> sessionUserId;
        std::function<QCoro::Task<bool>()> sessionMayTakePayment;
        std::function<bool()> restaurantMode; // empty: not in restaurant mode
        KitchenService* kitchen = nullptr;
    };

    explicit TableOrderService(Services services, QObject* parent = nullptr);
    ~TableOrderService() override;

    int activeCount() const { return m_activeCount; }
    int submittedCount() const { return m_submittedCount; }
    bool hasWaiterAlertRequest() const { return m_waiterAlertRequest; }

    QCoro::Task<> refreshTableOrderCounts(std::optional<qint64> waiterId = std::nullopt);
    QCoro::Task<QList<QVariantMap>> listSubmittedOrdersForWaiter(qint64 waiterId);

    // A submitted order becomes approved with these lines and their stock is taken, all or nothing.
    QCoro::Task<TableOrderResult> approveTableOrder(qint64 approverUserId, QList<TableOrderLine> lines,
        std::optional<QString> note, qint64 orderId, TableOrderActor actor = TableOrderActor::signedInUser);
    QCoro::Task<TableOrderResult> rejectTableOrder(qint64 orderId, TableOrderActor actor = TableOrderActor::signedInUser);
    // For the appliers of other devices' decisions; false when nothing changed or the write failed.
    QCoro::Task<bool> setTableOrderStatus(qint64 orderId, QString status);
    // A submitted order another device approved but this register could not: it keeps waiting,
    // with the reason shown, for a decision here.
    QCoro::Task<bool> holdForDecision(qint64 orderId, QString reason);

    // Stores the waiter's order as approved (stock taken) and posts its event; a failed post leaves
    // the order for publishPendingWaiterOrders.
    QCoro::Task<WaiterSendResult> sendWaiterOrderToKitchen(QList<TableOrderLine> lines, QString note, QString tableId,
        QString tableName, qint64 waiterId);
    // Posts a stored own order again (nothing inserted, no stock); true once its event is accepted.
    QCoro::Task<bool> publishWaiterOrder(qint64 orderId);
    // Posts every open own order whose event was never accepted; gives how many went out.
    QCoro::Task<int> publishPendingWaiterOrders();

    // Checks, prices from the catalogue and stores an order of the feed in one transaction.
    QCoro::Task<IncomingOrderResult> storeIncomingTableOrder(IncomingTableOrder order);

    void requestWaiterAlert();
    void clearWaiterAlertRequest();

    // --- the tables overview and the table checkout ---

    // The tables' open orders with their lines; none when the read failed (logged).
    QCoro::Task<std::optional<QList<TableOverview>>> listOpenTableOverviews();
    QCoro::Task<std::optional<QList<TableOverview>>> listActiveTableOverviews();
    // The open lines of the orders, in order; none when the read failed (logged).
    QCoro::Task<std::optional<QList<TableOrderLine>>> listTableOrderLines(QList<qint64> orderIds);
    // Each change is one transaction; a refusal or failure leaves lines, totals and stock as they were.
    // After a change the counts and the kitchen queue are refreshed and the listeners told.
    // Needs the right to add to and take from table orders (see Services for a waiter's tables).
    QCoro::Task<TableOrderResult> cancelTableLine(qint64 itemId);
    QCoro::Task<TableOrderResult> increaseTableLine(qint64 itemId);
    QCoro::Task<TableOrderResult> addProductToTableOrder(
        QList<qint64> orderIds, qint64 productId, QString productName, double unitPrice, std::optional<QString> modifiersJson);
    // Closes the still-active orders of a table without a sale; true when at least one changed.
    QCoro::Task<bool> completeAfterPayment(QList<qint64> orderIds);
    // After orders were completed elsewhere (a table sale's own transaction): their completion events
    // for the orders that came through the cloud, then the counts and the kitchen queue.
    QCoro::Task<> afterTableOrdersCompleted(QList<qint64> orderIds);

signals:
    void changed();

private:
    // The signed-in user may take a line off the order the item belongs to.
    QCoro::Task<bool> mayChangeTableLine(qint64 itemId);
    QCoro::Task<bool> mayAct(TableOrderActor actor, QStringList rightKeys);
    QCoro::Task<> afterOrdersChanged(std::optional<qint64> waiterId);
    QCoro::Task<std::optional<QList<TableOverview>>> readOverviews(bool withSubmitted);
    QCoro::Task<> afterLinesChanged();

    Services m_services;
    int m_activeCount = 0;
    int m_submittedCount = 0;
    bool m_waiterAlertRequest = false;
    QSet<qint64> m_publishing; // own orders whose post is under way
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarvo::restaurant
