/*
 * Approved orders are written straight into the database, the kitchen service loads them with a
 * queue reload, and its ready, sweep and filter calls are then checked from outside. The checks
 * read the stored order and item rows, the service's own queue, the posted business events and the
 * user_logs table. A reload has to come before the queue is used, because inserting an order does
 * not by itself tell the service about it. Events and log rows may land after the awaited call
 * returns, so tests that expect them wait, and tests that expect none first drain the database.
 */
#include "restaurant_fixture.h"

namespace tarvo::test {
namespace {

class KitchenServiceTest : public RestaurantFixture {
protected:
    // An approved order (nothing taken from stock: the products are untracked) with one line per
    // product, as the register stores one that came through the cloud.
    qint64 approvedOrder(QList<qint64> products, const QString& remoteEventId = {})
    {
        // The lines are built before the database job and copied into it. Each takes its name from
        // its product id, so product 3 becomes "Ürün 3", which the log texts later rely on.
        QList<restaurant::TableOrderLine> lines;
        for (const qint64 id : products)
            lines.append(line(id, 1, 10, QStringLiteral("Ürün %1").arg(id)));
        return run([=, this](data::Sql& sql) {
            restaurant::NewTableOrder o;
            o.lines = lines;
            o.source = QStringLiteral("qr_cloud");
            o.status = QStringLiteral("approved");
            o.tableId = QStringLiteral("t1");
            o.tableName = QStringLiteral("Bahçe 1");
            o.remoteEventId = remoteEventId;
            return restaurant::insertTableOrder(sql, clock->now(), o);
        });
    }
    QVariantMap orderRow(qint64 id)
    {
        // Prefers the row as the kitchen queue holds it, which is what a screen would pass on.
        // Once the order has left the queue the stored row is used instead, so a test can still
        // press ready on a finished order.
        for (const QVariantMap& row : kitchen.orders())
            if (row.value("id").toLongLong() == id)
                return row;
        return order(id);
    }
    QList<QVariantMap> logRows()
    {
        // Draining first lets writes that are still under way reach the table, so an empty result
        // says more than that the log was read too early.
        drainDatabaseWrites();
        return rows(QStringLiteral("SELECT * FROM user_logs ORDER BY id"));
    }
    void drainDatabaseWrites()
    {
        // An empty job takes a turn at the database, then the event loop lets finished work
        // continue, which may start another write. Three rounds cover a short chain of such
        // follow-ups; a longer chain would need more.
        for (int i = 0; i < 3; ++i) {
            run([](data::Sql&) {});
            QCoreApplication::processEvents();
        }
    }
};

// With two grill items and one bar item, the grill's ready press prepares two rows and leaves the
// order approved, without event or log. The bar's press prepares the third, and that one moves the
// order, posts the event and writes the log.
TEST_F(KitchenServiceTest, StationReadyMovesTheOrderOnlyWhenTheLastStationIsDone)
{
    const qint64 kebab = addProduct(QStringLiteral("Adana"), 0, 200, QStringLiteral("grill"), false);
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 0, 20, QStringLiteral("bar"), false);
    // Puts the autoincrement counter at 6 so that the inserted order gets id 7, the number spelled
    // out in the expected payload and log text below.
    exec(QStringLiteral("UPDATE sqlite_sequence SET seq = 6 WHERE name = 'table_orders'"));
    exec(QStringLiteral("INSERT OR IGNORE INTO sqlite_sequence (name, seq) VALUES ('table_orders', 6)"));
    const qint64 id = approvedOrder({ kebab, kebab, ayran }, QStringLiteral("sub-7"));
    ASSERT_EQ(id, 7);
    ASSERT_TRUE(await(kitchen.reloadKitchenQueue()));

    kitchen.setKitchenStationFilter(QStringLiteral("grill"));
    await(kitchen.markKitchenOrderReady(orderRow(id)));
    QList<QVariantMap> items = itemsOf(id);
    EXPECT_EQ(items[0].value("kitchen_status").toString(), QStringLiteral("prepared"));
    EXPECT_EQ(items[1].value("kitchen_status").toString(), QStringLiteral("prepared"));
    EXPECT_EQ(items[2].value("kitchen_status").toString(), QStringLiteral("pending"));
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("approved"));
    EXPECT_TRUE(events.posted.isEmpty());
    EXPECT_TRUE(logRows().isEmpty());
    // The order stays in the queue although the chosen station has nothing open: orders() is not
    // narrowed by the station filter.
    ASSERT_EQ(kitchen.orders().size(), 1);

    kitchen.setKitchenStationFilter(QStringLiteral("bar"));
    await(kitchen.markKitchenOrderReady(orderRow(id)));
    const QVariantMap done = order(id);
    EXPECT_EQ(done.value("status").toString(), QStringLiteral("prepared"));
    // The time comes from the fixture's clock, written with six fractional digits; the event
    // payload must carry the same text.
    EXPECT_EQ(done.value("prepared_at").toString(), QStringLiteral("2026-03-05T12:30:00.000000"));
    EXPECT_TRUE(kitchen.orders().isEmpty());
    ASSERT_TRUE(waitFor([&] { return events.posted.size() == 1; }));
    EXPECT_EQ(events.posted[0].type, QStringLiteral("table_order_prepared"));
    // Compared byte for byte, so the order of the keys and the unescaped UTF-8 are part of what is
    // checked, not just the values.
    EXPECT_EQ(events.posted[0].payload,
        QByteArray(R"({"local_table_order_id":7,"submitted_event_id":"sub-7","table_id":"t1","table_name":"Bahçe 1",)"
                   R"("prepared_at":"2026-03-05T12:30:00.000000"})"));
    ASSERT_TRUE(waitFor([&] { return logRows().size() == 1; }));
    const QVariantMap log = logRows().value(0);
    EXPECT_EQ(log.value("action").toString(), QStringLiteral("Masa_Siparis_Hazir"));
    EXPECT_EQ(log.value("description").toString(), QStringLiteral("Mutfak siparişi hazır (#7) | Masa: Bahçe 1"));
    EXPECT_TRUE(log.value("user_id").isNull());
}

// Two items of one order are marked one at a time, the first of them twice. The order has an empty
// remote event id, so its completion is logged but posts no event.
TEST_F(KitchenServiceTest, ItemReadyLogsTheItemAndAnOrderWithoutEventIdPostsNothing)
{
    const qint64 soup = addProduct(QStringLiteral("Çorba"), 0, 50, QStringLiteral("general"), false);
    const qint64 id = approvedOrder({ soup, soup });
    ASSERT_TRUE(await(kitchen.reloadKitchenQueue()));
    const QList<QVariantMap> items = itemsOf(id);

    await(kitchen.markKitchenItemReady(items[0], orderRow(id)));
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("approved"));
    // Prepared on another device meanwhile: nothing changes, the order still has an open item.
    await(kitchen.markKitchenItemReady(items[0], orderRow(id)));
    EXPECT_EQ(itemsOf(id)[1].value("kitchen_status").toString(), QStringLiteral("pending"));
    await(kitchen.markKitchenItemReady(items[1], orderRow(id)));
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("prepared"));

    // Three presses give four rows: one for each press, the repeated one included, and one for the
    // order that the last press completes.
    ASSERT_TRUE(waitFor([&] { return logRows().size() == 4; }));
    QStringList descriptions;
    for (const QVariantMap& row : logRows())
        descriptions.append(row.value("description").toString());
    const QString first = QStringLiteral("Mutfak kalemi hazır (#%1 — Ürün %2) | Masa: Bahçe 1").arg(items[0].value("id").toLongLong()).arg(soup);
    const QString second = QStringLiteral("Mutfak kalemi hazır (#%1 — Ürün %2) | Masa: Bahçe 1").arg(items[1].value("id").toLongLong()).arg(soup);
    // The order's own entry stands before the entry of the item that completed it, so the sequence
    // is item, item again, order, second item.
    EXPECT_EQ(descriptions, QStringList({ first, first, QStringLiteral("Mutfak siparişi hazır (#%1) | Masa: Bahçe 1").arg(id), second }));
    EXPECT_TRUE(events.posted.isEmpty());

    // A missing item id does nothing at all.
    await(kitchen.markKitchenItemReady({}, orderRow(id)));
    EXPECT_EQ(logRows().size(), 4);
}

// An order whose items are all prepared or cancelled has no press left that could finish it.
// Reloading the queue closes it quietly, while an order with an open item stays.
TEST_F(KitchenServiceTest, SweepClosesOrdersWithNothingLeftWithoutEventOrLog)
{
    const qint64 soup = addProduct(QStringLiteral("Çorba"), 0, 50, QStringLiteral("general"), false);
    const qint64 cancelledRest = approvedOrder({ soup, soup }, QStringLiteral("sub-1"));
    const qint64 open = approvedOrder({ soup }, QStringLiteral("sub-2"));
    const QList<QVariantMap> items = itemsOf(cancelledRest);
    // The rows are changed by SQL, past the service, so one item is prepared and the other
    // cancelled while the order itself still says approved.
    exec(QStringLiteral("UPDATE table_order_items SET kitchen_status = 'prepared' WHERE id = ?"), { items[0].value("id") });
    exec(QStringLiteral("UPDATE table_order_items SET is_cancelled = 1 WHERE id = ?"), { items[1].value("id") });

    ASSERT_TRUE(await(kitchen.reloadKitchenQueue()));
    EXPECT_EQ(order(cancelledRest).value("status").toString(), QStringLiteral("prepared"));
    ASSERT_EQ(kitchen.orders().size(), 1);
    EXPECT_EQ(kitchen.orders()[0].value("id").toLongLong(), open);
    // The reload has already closed the order, so a sweep of its own finds nothing more and
    // reports 0.
    EXPECT_EQ(await(kitchen.sweepPreparedOrders()), 0);
    drainDatabaseWrites();
    EXPECT_TRUE(events.posted.isEmpty());
    EXPECT_TRUE(logRows().isEmpty());

    // The applier of another device's "prepared".
    EXPECT_TRUE(await(kitchen.markTableOrderPrepared(open)));
    EXPECT_EQ(order(open).value("status").toString(), QStringLiteral("prepared"));
    // An order id of 0 is answered with false rather than treated as an order.
    EXPECT_FALSE(await(kitchen.markTableOrderPrepared(0)));
}

TEST_F(KitchenServiceTest, EventsOfCloudOrdersNeedTheirSubmittedEventId)
{
    int calls = 0;
    // Stands in for the sender and counts its calls. The lambda is a coroutine whose captures live
    // in the closure, not in the coroutine frame, so it is kept in a local that outlasts the
    // awaits below.
    restaurant::BusinessEventPost counting = [&calls](QString, core::OrderedJson, QString) -> QCoro::Task<cloud::BusinessEventPushResult> {
        ++calls;
        co_return cloud::BusinessEventPushResult { true, std::nullopt, QStringLiteral("x"), std::nullopt };
    };
    // An id of two spaces counts as missing: the refusal is returned without the sender being
    // called, which the count of 0 proves.
    const cloud::BusinessEventPushResult refused
        = await(restaurant::postTableOrderEvent(counting, QStringLiteral("table_order_rejected"), core::OrderedJson::object(), QStringLiteral("  ")));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("QR sipariş kimliği yok."));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(await(restaurant::postTableOrderEvent(counting, QStringLiteral("table_order_rejected"), core::OrderedJson::object(), QStringLiteral("sub-1"))).ok);
    EXPECT_EQ(calls, 1);
}

// " Grill " is stored as "grill" and notifies; "grill" again changes nothing and stays silent; the
// unknown " Pizza " becomes "general" and notifies; "all" notifies. Four calls therefore give
// three notices.
TEST_F(KitchenServiceTest, StationFilterNormalisesAndNotifiesOnlyOnChange)
{
    int notices = 0;
    QObject::connect(&kitchen, &restaurant::KitchenService::changed, [&notices] { ++notices; });
    kitchen.setKitchenStationFilter(QStringLiteral(" Grill "));
    EXPECT_EQ(kitchen.stationFilter(), QStringLiteral("grill"));
    kitchen.setKitchenStationFilter(QStringLiteral("grill"));
    kitchen.setKitchenStationFilter(QStringLiteral(" Pizza "));
    EXPECT_EQ(kitchen.stationFilter(), QStringLiteral("general"));
    kitchen.setKitchenStationFilter(QStringLiteral("all"));
    EXPECT_EQ(notices, 3);
}

} // namespace
} // namespace tarvo::test
