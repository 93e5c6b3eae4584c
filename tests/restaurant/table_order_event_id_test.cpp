#include "waiter_mode_fixture.h"

namespace tarvo::test {
namespace {

using restaurant::IncomingOrderOutcome;
using restaurant::IncomingTableOrder;

// One guest order followed from the cloud's submit to its completion. Every event the register
// posts about it names the event that brought it, and that event delivered again at any step (the
// cloud repeats what it is not sure arrived, another device relays it as approved, a retry carries
// other lines) is never applied a second time.
class TableOrderEventId : public WaiterModeFixture {
protected:
    static IncomingTableOrder guestOrder(qint64 product, qint64 quantity)
    {
        IncomingTableOrder o;
        o.eventId = QStringLiteral("sub-42");
        o.tableId = QStringLiteral("b2");
        o.items = { { { "product_id", product }, { "quantity", quantity } } };
        return o;
    }

    // What a repeat must leave as it was: the orders, their lines, the stock and its journal.
    QString snapshot()
    {
        QStringList lines;
        for (const QString& query : { QStringLiteral("SELECT * FROM table_orders ORDER BY id"),
                 QStringLiteral("SELECT * FROM table_order_items ORDER BY id"),
                 QStringLiteral("SELECT id, stock FROM products ORDER BY id"),
                 QStringLiteral("SELECT * FROM stock_movements ORDER BY id"),
                 QStringLiteral("SELECT * FROM feed_applied_events ORDER BY event_id") }) {
            for (const QVariantMap& row : rows(query)) {
                QStringList cells;
                for (auto it = row.cbegin(); it != row.cend(); ++it)
                    cells.append(it.key() + QLatin1Char('=') + it.value().toString());
                lines.append(cells.join(QLatin1Char(',')));
            }
        }
        return lines.join(QLatin1Char('\n'));
    }

    // The last posted event of the type, as an object; empty when none was posted.
    QJsonObject lastPosted(const QString& type) const
    {
        for (qsizetype i = events.posted.size() - 1; i >= 0; --i)
            if (events.posted.at(i).type == type)
                return events.posted.at(i).object();
        return {};
    }
};

TEST_F(TableOrderEventId, EveryStepNamesTheSubmittedEventAndARepeatIsNeverAppliedAgain)
{
    const qint64 soup = addProduct(QStringLiteral("Çorba"), 10, 50);
    const qint64 bread = addProduct(QStringLiteral("Pide"), 10, 30);
    const IncomingTableOrder guest = guestOrder(soup, 2);
    const restaurant::IncomingOrderResult first = await(orders.storeIncomingTableOrder(guest));
    ASSERT_EQ(first.outcome, IncomingOrderOutcome::stored) << first.message.toStdString();
    const qint64 id = first.orderId;
    EXPECT_EQ(order(id).value("remote_event_id").toString(), QStringLiteral("sub-42"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM feed_applied_events WHERE event_id = 'sub-42'")).toLongLong(), 1);

    IncomingTableOrder relayedApproved = guest;
    relayedApproved.status = QStringLiteral("approved");
    relayedApproved.approvedByUserId = 9;
    IncomingTableOrder otherLines = guestOrder(bread, 5);
    otherLines.note = QStringLiteral("ikinci deneme");
    const auto repeatsChangeNothing = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(drainDatabase(*db));
        const QString before = snapshot();
        const qsizetype postedBefore = events.posted.size();
        for (const IncomingTableOrder& again : { guest, relayedApproved, otherLines }) {
            const restaurant::IncomingOrderResult repeated = await(orders.storeIncomingTableOrder(again));
            EXPECT_EQ(repeated.outcome, IncomingOrderOutcome::alreadyStored);
            EXPECT_EQ(repeated.orderId, id);
        }
        ASSERT_TRUE(drainDatabase(*db));
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(events.posted.size(), postedBefore) << "a repeat posted something";
    };
    repeatsChangeNothing("submitted");
    EXPECT_EQ(stockOf(soup), 10);

    // Approved at the register: the stock is taken once and the approval names the event.
    const restaurant::ReviewOutcome approved
        = await(reviewActions.approveFromReview(7, order(id), restaurant::tableOrderLinesFromMaps(itemsOf(id)), {}));
    ASSERT_EQ(approved.kind, restaurant::ReviewOutcome::Kind::decided) << approved.message.toStdString();
    EXPECT_EQ(stockOf(soup), 8);
    const QJsonObject approval = lastPosted(QStringLiteral("table_order_approved"));
    EXPECT_EQ(approval.value("submitted_event_id").toString(), QStringLiteral("sub-42"));
    EXPECT_EQ(approval.value("local_table_order_id").toInteger(), id);
    repeatsChangeNothing("approved");
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("approved"));

    // Ready in the kitchen.
    ASSERT_TRUE(await(kitchen.reloadKitchenQueue()));
    ASSERT_EQ(kitchen.orders().size(), 1);
    await(kitchen.markKitchenOrderReady(kitchen.orders().first()));
    ASSERT_TRUE(waitFor([&] { return !lastPosted(QStringLiteral("table_order_prepared")).isEmpty(); }));
    const QJsonObject prepared = lastPosted(QStringLiteral("table_order_prepared"));
    EXPECT_EQ(prepared.value("submitted_event_id").toString(), QStringLiteral("sub-42"));
    EXPECT_EQ(prepared.value("local_table_order_id").toInteger(), id);
    repeatsChangeNothing("prepared");
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("prepared"));

    // Paid and closed.
    ASSERT_TRUE(await(orders.completeAfterPayment({ id })));
    ASSERT_TRUE(waitFor([&] { return !lastPosted(QStringLiteral("table_order_completed")).isEmpty(); }));
    const QJsonObject completed = lastPosted(QStringLiteral("table_order_completed"));
    EXPECT_EQ(completed.value("submitted_event_id").toString(), QStringLiteral("sub-42"));
    EXPECT_EQ(completed.value("local_table_order_id").toInteger(), id);
    repeatsChangeNothing("completed");
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("completed"));

    // One order, one stock take, one applied event, from first to last.
    EXPECT_EQ(count(QStringLiteral("table_orders")), 1);
    EXPECT_EQ(itemsOf(id).size(), 1);
    EXPECT_EQ(stockOf(soup), 8);
    EXPECT_EQ(stockOf(bread), 10);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 1);
    EXPECT_EQ(count(QStringLiteral("feed_applied_events")), 1);
    QStringList types;
    for (const RecordingEventPost::Posted& posted : events.posted)
        types.append(posted.type);
    EXPECT_EQ(types, QStringList({ "table_order_approved", "table_order_prepared", "table_order_completed" }));
}

} // namespace
} // namespace tarvo::test
