/*
 * Follows table orders from their arrival to approval, rejection and publishing, and checks the
 * stock, the journal and the posted events at each step. An order comes in by a waiter's send, by
 * approval of a submitted order or by an incoming event. A submitted order takes no stock;
 * approval takes it, after all lines have been checked. Repeats are recognised by the event id or
 * by the origin of the device's order, and a post that failed is retried from the stored order.
 * The fixture's rights, restaurant mode and event post are switched within a test to reach the
 * refusals.
 */
#include "restaurant_fixture.h"

#include <QJsonArray>

namespace tarvo::test {
namespace {

using restaurant::IncomingOrderOutcome;
using restaurant::IncomingTableOrder;

class TableOrderLifecycle : public RestaurantFixture { };

// Collects the keys of the outermost object in the order they are written. It walks the text once,
// tracking nesting depth and whether it is inside a string: {"a":{"b":1},"c":2} gives a and c,
// since b sits at depth 2. It expects compact JSON, where the colon follows the key's closing
// quote directly; with a space between them the key would be missed.
QStringList keysInOrder(const QByteArray& json)
{
    // QJsonObject sorts its keys; the order as written is read from the text itself.
    QStringList keys;
    int depth = 0;
    bool inString = false;
    QString current;
    bool readingKey = false;
    for (int i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            // Skips the escaped character as well, so an escaped quote does not end the string.
            // Neither the backslash nor the character after it goes into the collected text, so a
            // key with escapes would come out shortened.
            if (c == '\\') {
                ++i;
                continue;
            }
            if (c == '"') {
                inString = false;
                // Every string starts out as a possible key, and the colon behind it decides. A
                // string value is followed by a comma or a closing bracket and is dropped here.
                if (readingKey && depth == 1 && i + 1 < json.size() && json[i + 1] == ':')
                    keys.append(current);
                readingKey = false;
            } else {
                current.append(QLatin1Char(c));
            }
            // Brackets inside a string never reach the depth counting below, so a note containing
            // a brace cannot shift the depth.
            continue;
        }
        if (c == '"') {
            inString = true;
            readingKey = true;
            current.clear();
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

// A waiter's send needs no separate approval: the order is stored as approved by the waiter who
// sent it, its stock is taken, and the event goes out in the same call.
TEST_F(TableOrderLifecycle, WaiterSendStoresAnApprovedOrderTakesItsStockAndPostsItsEvent)
{
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 10, 15);
    const restaurant::WaiterSendResult sent = await(orders.sendWaiterOrderToKitchen(
        { line(ayran, 2, 15, QStringLiteral("Ayran")) }, QStringLiteral("Buzsuz"), QStringLiteral("t1"), QStringLiteral("Bahçe 1"), 7));

    ASSERT_GT(sent.orderId, 0);
    EXPECT_TRUE(sent.published);
    EXPECT_EQ(count(QStringLiteral("table_orders")), 1);
    const QVariantMap stored = order(sent.orderId);
    EXPECT_EQ(stored.value("status").toString(), QStringLiteral("approved"));
    EXPECT_EQ(stored.value("source").toString(), QStringLiteral("waiter_mobile"));
    EXPECT_EQ(stored.value("approved_by_user_id").toLongLong(), 7);
    EXPECT_EQ(stored.value("assigned_waiter_id").toLongLong(), 7);
    EXPECT_DOUBLE_EQ(stored.value("total_amount").toDouble(), 30);
    // The id of the posted event is written back to the order once the post is accepted. A
    // waiter's order without it counts as not yet published, as the test of the failed post shows.
    EXPECT_EQ(stored.value("remote_event_id").toString(), QStringLiteral("ev-1"));
    EXPECT_EQ(stockOf(ayran), 8);
    const QList<QVariantMap> moves = rows(QStringLiteral("SELECT * FROM stock_movements"));
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0].value("change_amount").toLongLong(), -2);
    EXPECT_EQ(moves[0].value("movement_type").toString(), QStringLiteral("SATIS"));
    EXPECT_EQ(moves[0].value("note").toString(), QStringLiteral("Masa sipariş #%1").arg(sent.orderId));

    ASSERT_EQ(events.posted.size(), 1);
    EXPECT_EQ(events.posted[0].type, QStringLiteral("table_order_approved"));
    // The payload is compared as text because the order of its keys is part of what is checked,
    // and a parsed QJsonObject would have lost it.
    EXPECT_EQ(keysInOrder(events.posted[0].payload),
        QStringList({ "local_table_order_id", "submitted_event_id", "table_id", "table_name", "items", "total_amount",
            "approved_by_user_id", "note", "approved_at", "created_at" }));
    const QJsonObject payload = events.posted[0].object();
    // The key is present but null: this order began at the waiter and no submitted event brought
    // it.
    EXPECT_TRUE(payload.value("submitted_event_id").isNull());
    EXPECT_EQ(payload.value("local_table_order_id").toInteger(), sent.orderId);
    EXPECT_EQ(payload.value("created_at").toString(), stored.value("created_at").toString());
    EXPECT_EQ(payload.value("items").toArray().at(0).toObject().value("quantity").toInt(), 2);
    EXPECT_EQ(orders.activeCount(), 1);
    EXPECT_EQ(kitchen.orders().size(), 1);
}

// Every way an approved order comes about checks all lines before anything is written.
TEST_F(TableOrderLifecycle, AShortLineLeavesNothingBehindWhereverTheOrderComesFrom)
{
    // An incoming order for a table that is not in this list is refused outright, so without it
    // the last part of each case would never reach the stock check.
    setTables(QStringLiteral(R"([{"id":"t1","name":"Bahçe 1","sort_order":1}])"));
    // Each case puts a cola line with ample stock before the short one. If the stock were taken
    // line by line while checking, the cola would drop below 50 before the shortage was found.
    const qint64 cola = addProduct(QStringLiteral("Kola"), 50);
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 2);
    const qint64 milk = addProduct(QStringLiteral("Süt"), 1);
    const qint64 latte = addProduct(QStringLiteral("Latte"), 0);
    addRecipe(latte, milk, 1);
    const qint64 syrup = addProduct(QStringLiteral("Şurup"), 1);
    const qint64 meat = addProduct(QStringLiteral("Kıyma"), 0);
    // The meat is kept by weight, so its need is compared without rounding to whole pieces: 2 ×
    // 0.2 = 0.4 against 0.3 in stock. The message writes both with a decimal comma.
    exec(QStringLiteral("UPDATE products SET unit_type = 'Kg', stock = 0.3 WHERE id = ?"), { meat });
    const qint64 burger = addProduct(QStringLiteral("Köfte"), 0);
    addRecipe(burger, meat, 0.2);
    const qint64 tea = addProduct(QStringLiteral("Çay"), 50);
    // The tea itself is plentiful. The shortage comes from its option, which takes 1 syrup for
    // each tea: two teas need 2 and there is 1.
    const qint64 extra = addOption(tea, QStringLiteral("Şuruplu"), 2, syrup, 1);
    const QVariant group = scalar(QStringLiteral("SELECT group_id FROM modifier_options WHERE id = ?"), { extra });
    // The options carry the ids the database gave out, because the incoming order looks them up in
    // the catalogue and drops an option it does not find there, and the shortage would go with it.
    const QString teaOptions = QStringLiteral(
        R"([{"option_id":%1,"group_id":%2,"group_name":"Ekstra","option_name":"Şuruplu","price_delta":2,)"
        R"("ingredient_product_id":%3,"deduct_quantity":1}])")
                                   .arg(extra)
                                   .arg(group.toLongLong())
                                   .arg(syrup);

    struct Case {
        const char* name;
        QList<restaurant::TableOrderLine> lines;
        QString message;
    };
    const QList<Case> cases = {
        { "product", { line(cola, 1), line(ayran, 3, 10, QStringLiteral("Ayran")) },
            QStringLiteral("Yetersiz stok: Ayran (gerekli: 3, mevcut: 2)") },
        { "recipe ingredient", { line(cola, 1), line(latte, 2) }, QStringLiteral("Yetersiz stok: Süt (gerekli: 2, mevcut: 1)") },
        { "weighed recipe ingredient", { line(cola, 1), line(burger, 2) },
            QStringLiteral("Yetersiz stok: Kıyma (gerekli: 0,4, mevcut: 0,3)") },
        { "option ingredient", { line(cola, 1), line(tea, 2, 12, QStringLiteral("Çay"), teaOptions) },
            QStringLiteral("Yetersiz stok (modifier malzemesi #%1)").arg(syrup) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew for each case. The comparisons further down hold because every case removes
        // the orders it has created before it ends.
        const qint64 ordersBefore = count(QStringLiteral("table_orders"));
        const qint64 itemsBefore = count(QStringLiteral("table_order_items"));

        const restaurant::WaiterSendResult sent
            = await(orders.sendWaiterOrderToKitchen(c.lines, {}, QStringLiteral("t1"), QStringLiteral("Bahçe 1"), 7));
        EXPECT_EQ(sent.orderId, 0);
        EXPECT_FALSE(sent.published);
        EXPECT_EQ(sent.message, c.message);

        // The submitted order is stored although its lines cannot be covered, since a submitted
        // order is not checked against the stock. The shortage appears at approval, and the order
        // must then still be waiting as submitted.
        const qint64 pending = submitted(c.lines);
        const restaurant::TableOrderResult approval = await(orders.approveTableOrder(1, c.lines, std::nullopt, pending));
        EXPECT_FALSE(approval.ok);
        EXPECT_EQ(approval.message, c.message);
        EXPECT_EQ(order(pending).value("status").toString(), QStringLiteral("submitted"));
        // Removes the waiting order so that the incoming one is the only order this case adds to
        // the count below.
        exec(QStringLiteral("DELETE FROM table_order_items WHERE table_order_id = ?"), { pending });
        exec(QStringLiteral("DELETE FROM table_orders WHERE id = ?"), { pending });

        IncomingTableOrder incoming;
        // The event id differs per case; with a shared id the second case would be answered as
        // already stored and never be checked for stock.
        incoming.eventId = QStringLiteral("ev-%1").arg(c.name);
        incoming.status = QStringLiteral("approved");
        incoming.tableId = QStringLiteral("t1");
        for (const restaurant::TableOrderLine& l : c.lines) {
            incoming.items.append({ { "product_id", l.productId }, { "quantity", l.quantity },
                { "modifiers_json", l.modifiersJson } });
        }
        // Another device already sent it to the kitchen: it waits here for a decision, the
        // shortage named, with no stock taken.
        const restaurant::IncomingOrderResult fed = await(orders.storeIncomingTableOrder(incoming));
        EXPECT_EQ(fed.outcome, IncomingOrderOutcome::held);
        EXPECT_EQ(fed.message, c.message);
        const QVariantMap held = order(fed.orderId);
        EXPECT_EQ(held.value("status").toString(), QStringLiteral("submitted"));
        EXPECT_EQ(held.value("hold_reason").toString(), c.message);
        EXPECT_TRUE(held.value("approved_at").isNull());
        // One order more than at the start, the held one. The waiter's send left no row and the
        // submitted order has been deleted.
        EXPECT_EQ(count(QStringLiteral("table_orders")), ordersBefore + 1);
        EXPECT_EQ(count(QStringLiteral("stock_movements")), 0);
        EXPECT_EQ(stockOf(cola), 50);
        exec(QStringLiteral("DELETE FROM table_order_items WHERE table_order_id = ?"), { fed.orderId });
        exec(QStringLiteral("DELETE FROM table_orders WHERE id = ?"), { fed.orderId });
        EXPECT_EQ(count(QStringLiteral("table_order_items")), itemsBefore);
    }
    // Neither the failed send, the refused approval nor the held order announces anything to the
    // cloud.
    EXPECT_TRUE(events.posted.isEmpty());
}

TEST_F(TableOrderLifecycle, StockIsTakenOnlyForRealLinesAndRecipeAmountsRound)
{
    const qint64 flour = addProduct(QStringLiteral("Un"), 10);
    const qint64 salt = addProduct(QStringLiteral("Tuz"), 10);
    const qint64 bread = addProduct(QStringLiteral("Pide"), 0);
    addRecipe(bread, flour, 0.25);
    addRecipe(bread, salt, 0.2);
    const qint64 water = addProduct(QStringLiteral("Su"), 5);

    // Three lines of which one touches the stock: bread through its recipe, a free line with
    // product id 0, and water with quantity 0. All three are stored with the order. The bread has
    // no stock of its own, which does not matter because its recipe is what gets checked and
    // taken.
    const restaurant::WaiterSendResult sent = await(orders.sendWaiterOrderToKitchen(
        { line(bread, 2), line(0, 3, 5, QStringLiteral("Serbest")), line(water, 0) }, {}, QStringLiteral("t1"),
        QStringLiteral("Bahçe 1"), 7));
    ASSERT_GT(sent.orderId, 0);
    EXPECT_EQ(itemsOf(sent.orderId).size(), 3);
    EXPECT_EQ(stockOf(flour), 9); // 0.25 × 2 = 0.5 rounds to 1
    EXPECT_EQ(stockOf(salt), 10); // 0.2 × 2 = 0.4 rounds to nothing
    EXPECT_EQ(stockOf(water), 5);
    // The one movement is the flour. An amount that rounds to nothing writes no journal row, so
    // the salt leaves no entry of zero.
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 1);

    // An order without lines is never written.
    EXPECT_ANY_THROW(run([this](data::Sql& sql) {
        restaurant::NewTableOrder empty;
        empty.status = QStringLiteral("approved");
        empty.tableId = QStringLiteral("t1");
        empty.tableName = QStringLiteral("Bahçe 1");
        return restaurant::insertTableOrder(sql, clock->now(), empty);
    }));
    EXPECT_EQ(count(QStringLiteral("table_orders")), 1);
}

// The approver's lines replace the submitted ones completely. The order asked for 5 and is
// approved with 2 at 12, which gives a total of 24 and a stock of 10 − 2 = 8; the 5 were never
// taken from the stock. A second approval must then find nothing left to decide.
TEST_F(TableOrderLifecycle, ApprovalReplacesTheLinesOnceAndAnApprovedOrderStaysAsItIs)
{
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 10);
    const qint64 pending = submitted({ line(ayran, 5) });
    // Gives the order a note so that the approval without one can be seen to clear it instead of
    // keeping the old text.
    exec(QStringLiteral("UPDATE table_orders SET note = 'eski' WHERE id = ?"), { pending });

    const restaurant::TableOrderResult first
        = await(orders.approveTableOrder(3, { line(ayran, 2, 12, QStringLiteral("Ayran")) }, std::nullopt, pending));
    ASSERT_TRUE(first.ok) << first.message.value_or(QString()).toStdString();
    QVariantMap stored = order(pending);
    EXPECT_EQ(stored.value("status").toString(), QStringLiteral("approved"));
    EXPECT_EQ(stored.value("approved_by_user_id").toLongLong(), 3);
    EXPECT_TRUE(stored.value("note").isNull());
    EXPECT_DOUBLE_EQ(stored.value("total_amount").toDouble(), 24);
    ASSERT_EQ(itemsOf(pending).size(), 1);
    EXPECT_EQ(stockOf(ayran), 8);

    // The kitchen prepares the line; then the same approval arrives again from another device.
    exec(QStringLiteral("UPDATE table_order_items SET kitchen_status = 'prepared' WHERE table_order_id = ?"), { pending });
    // Sent as the event applier, so the refusal comes from the order's status and not from missing
    // rights. The prepared mark, the empty note and the unchanged stock show that the second
    // approval replaced nothing.
    const restaurant::TableOrderResult again = await(orders.approveTableOrder(
        3, { line(ayran, 2, 12) }, QStringLiteral("yeni"), pending, restaurant::TableOrderActor::eventApplier));
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, QStringLiteral("Sipariş artık onay beklemiyor."));
    EXPECT_EQ(stockOf(ayran), 8);
    EXPECT_EQ(itemsOf(pending).value(0).value("kitchen_status").toString(), QStringLiteral("prepared"));
    EXPECT_TRUE(order(pending).value("note").isNull());

    // The order is already approved, yet the answer is about the missing lines: an empty list is
    // refused before the status is looked at.
    EXPECT_EQ(await(orders.approveTableOrder(3, {}, std::nullopt, pending)).message, QStringLiteral("Onaylanacak kalem yok."));
}

// Grants one right at a time to show that each action asks for its own, and that a decision
// arriving as an event is applied whatever the session may do.
TEST_F(TableOrderLifecycle, ChecksTheSessionRightsExceptForAppliers)
{
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 10);
    const qint64 pending = submitted({ line(ayran, 1) });
    const QString noRight = QStringLiteral("Bu işlem için yetkiniz yok.");

    // The right that adds to table orders decides nothing about waiting ones: both approval and
    // rejection are refused. The next step is the reverse, with a right that is not enough for a
    // waiter's send.
    granted = { QStringLiteral("masa_siparis_ekleyebilir") };
    EXPECT_EQ(await(orders.approveTableOrder(1, { line(ayran, 1) }, std::nullopt, pending)).message, noRight);
    EXPECT_EQ(await(orders.rejectTableOrder(pending)).message, noRight);
    granted = { QStringLiteral("siparis_onaylayabilir") };
    EXPECT_EQ(await(orders.sendWaiterOrderToKitchen({ line(ayran, 1) }, {}, "t1", "Bahçe 1", 7)).message, noRight);
    granted = { QStringLiteral("garson_modulu_gorebilir") };
    // The right granted here is the one that lets the rejection at the end of the test through.
    // With restaurant mode off it does not help, so the mode is checked as well as the right.
    restaurantMode = false;
    EXPECT_EQ(await(orders.rejectTableOrder(pending)).message, noRight);
    EXPECT_EQ(order(pending).value("status").toString(), QStringLiteral("submitted"));
    EXPECT_EQ(count(QStringLiteral("table_orders")), 1);
    // None of the refused calls may have taken stock or added an order, the waiter's send
    // included.
    EXPECT_EQ(stockOf(ayran), 10);

    // Restaurant mode is still off and no approval right has been granted. The approval passes
    // because the event applier is exempt from the session checks.
    EXPECT_TRUE(await(orders.approveTableOrder(1, { line(ayran, 1) }, std::nullopt, pending,
                          restaurant::TableOrderActor::eventApplier))
                    .ok);
    restaurantMode = true;
    const qint64 other = submitted({ line(ayran, 1) });
    EXPECT_TRUE(await(orders.rejectTableOrder(other)).ok); // the waiter-module right is enough
    EXPECT_EQ(order(other).value("status").toString(), QStringLiteral("rejected"));
}

// Storing an order and posting its event are separate outcomes. When the post fails the order and
// its stock take stay, and the retry works from the stored row, so it sends the event again
// without writing a second order.
TEST_F(TableOrderLifecycle, AFailedPostIsRepeatedLaterWithoutASecondOrderOrStockTake)
{
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 10);
    events.accept = false;
    const restaurant::WaiterSendResult sent
        = await(orders.sendWaiterOrderToKitchen({ line(ayran, 2) }, {}, "t1", "Bahçe 1", 7));
    ASSERT_GT(sent.orderId, 0);
    EXPECT_FALSE(sent.published);
    EXPECT_TRUE(order(sent.orderId).value("remote_event_id").isNull());

    events.accept = true;
    // Returns how many orders were published. The second call finds none, because the first has
    // stored the event id on the order.
    EXPECT_EQ(await(orders.publishPendingWaiterOrders()), 1);
    EXPECT_EQ(await(orders.publishPendingWaiterOrders()), 0);
    EXPECT_TRUE(await(orders.publishWaiterOrder(sent.orderId))); // already delivered: nothing posted

    EXPECT_EQ(count(QStringLiteral("table_orders")), 1);
    EXPECT_EQ(stockOf(ayran), 8);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), 1);
    // The recorder also keeps the post it refused, so there are two entries for one order: the
    // failed attempt and the retry.
    ASSERT_EQ(events.posted.size(), 2);
    // The retry sends the same bytes, times included, so a receiver gets the order exactly as it
    // was first announced.
    EXPECT_EQ(events.posted[0].payload, events.posted[1].payload);
    EXPECT_EQ(order(sent.orderId).value("remote_event_id").toString(), QStringLiteral("ev-1"));
}

// The register's side: an order arrives once per event, and a waiter device's order once per origin.
TEST_F(TableOrderLifecycle, IncomingOrdersAreStoredOnce)
{
    setTables(QStringLiteral(R"([{"id":"t1","name":"Bahçe 1"}])"));
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 10, 15);
    // The event names no waiter. The stored order takes waiter 4 from this table assignment.
    waiterTables.waiterOfTable.insert(QStringLiteral("t1"), 4);
    IncomingTableOrder guest;
    guest.eventId = QStringLiteral("sub-1");
    guest.tableId = QStringLiteral("t1");
    guest.items = { { { "product_id", ayran }, { "quantity", 1 } } };

    const restaurant::IncomingOrderResult first = await(orders.storeIncomingTableOrder(guest));
    EXPECT_EQ(first.outcome, IncomingOrderOutcome::stored);
    const restaurant::IncomingOrderResult second = await(orders.storeIncomingTableOrder(guest));
    EXPECT_EQ(second.outcome, IncomingOrderOutcome::alreadyStored);
    EXPECT_EQ(second.orderId, first.orderId);
    const QVariantMap stored = order(first.orderId);
    EXPECT_EQ(stored.value("status").toString(), QStringLiteral("submitted"));
    EXPECT_EQ(stored.value("source").toString(), QStringLiteral("qr_cloud"));
    EXPECT_EQ(stored.value("assigned_waiter_id").toLongLong(), 4);
    EXPECT_EQ(stored.value("remote_event_id").toString(), QStringLiteral("sub-1"));
    // A guest's order waits for a decision, so it holds no stock yet, and the repeat has changed
    // nothing either.
    EXPECT_EQ(stockOf(ayran), 10);

    // A waiter device's approved order, posted twice (its first reply was lost), then the same local
    // id again from a reset device.
    const auto fromPhone = [&](const QString& eventId, const QString& createdAt) {
        IncomingTableOrder o;
        o.eventId = eventId;
        o.status = QStringLiteral("approved");
        o.source = QStringLiteral("waiter_mobile");
        o.tableId = QStringLiteral("t1");
        o.approvedByUserId = 7;
        o.assignedWaiterId = 7;
        o.items = { { { "product_id", ayran }, { "quantity", 2 } } };
        o.originKey = restaurant::waiterOrderOriginKey(QStringLiteral("TARVO-PH01"), 1, createdAt);
        return await(orders.storeIncomingTableOrder(o));
    };
    const restaurant::IncomingOrderResult sent = fromPhone("ap-1", "2026-03-05T12:00:00.000000");
    EXPECT_EQ(sent.outcome, IncomingOrderOutcome::stored);
    // The event id is new but the origin is the same, so the answer is already stored and the
    // stock stays at 8.
    EXPECT_EQ(fromPhone("ap-2", "2026-03-05T12:00:00.000000").outcome, IncomingOrderOutcome::alreadyStored);
    EXPECT_EQ(stockOf(ayran), 8);
    EXPECT_EQ(order(sent.orderId).value("approved_by_user_id").toLongLong(), 7);
    // The guest's submitted order does not show in the kitchen; the one entry is the waiter's
    // approved order.
    EXPECT_EQ(kitchen.orders().size(), 1);

    // Device and local number match the earlier order and only the creation time differs. That is
    // enough to make it a new order, which takes 2 more and leaves 6.
    const restaurant::IncomingOrderResult reset = fromPhone("ap-3", "2026-03-06T09:00:00.000000");
    EXPECT_EQ(reset.outcome, IncomingOrderOutcome::stored);
    EXPECT_NE(reset.orderId, sent.orderId);
    EXPECT_EQ(stockOf(ayran), 6);
    // The guest's order and the phone's two distinct ones; neither repeat added a row.
    EXPECT_EQ(count(QStringLiteral("table_orders")), 3);
}

// An incoming line contributes the product, the quantity and the chosen options. Names and prices
// are taken from the catalogue, whatever the event says about them.
TEST_F(TableOrderLifecycle, GuestLinesArePricedFromTheCatalogueAndBadOnesDropped)
{
    // The name has spaces around it, which the stored order must not have. The second table has a
    // numeric id and an empty name for the last part of the test.
    setTables(QStringLiteral(R"([{"id":"t1","name":" Bahçe 1 "},{"id":2,"name":""}])"));
    const qint64 burger = addProduct(QStringLiteral("Burger"), 10, 120);
    const qint64 cheese = addOption(burger, QStringLiteral("Peynir"), 15);
    const qint64 cola = addProduct(QStringLiteral("Kola"), 10, 40);
    // This option exists but belongs to the cola. On the burger line it must be dropped just like
    // the unknown option 999.
    const qint64 otherOption = addOption(cola, QStringLiteral("Buzlu"), 1);

    IncomingTableOrder guest;
    guest.eventId = QStringLiteral("sub-9");
    guest.tableId = QStringLiteral("t1");
    guest.note = QString(600, QLatin1Char('n'));
    // Six lines, of which two survive. The first keeps only the cheese option; the unknown product
    // and the quantities 0, 100 and 2.5 are dropped one by one without refusing the order. The
    // last line shows that a whole number sent as text is accepted.
    guest.items = {
        { { "product_id", burger }, { "quantity", 2 }, { "unit_price", 0.01 }, { "product_name", "Bedava" },
            { "modifiers_json", QStringLiteral(R"([{"option_id":%1,"price_delta":-100},{"option_id":999},{"option_id":%2}])")
                                    .arg(cheese)
                                    .arg(otherOption) } },
        { { "product_id", 9999 }, { "quantity", 1 } },
        { { "product_id", cola }, { "quantity", 0 } },
        { { "product_id", cola }, { "quantity", 100 } },
        { { "product_id", cola }, { "quantity", 2.5 } },
        { { "product_id", cola }, { "quantity", "2" }, { "unit_price", 0.01 } },
    };
    const restaurant::IncomingOrderResult stored = await(orders.storeIncomingTableOrder(guest));
    ASSERT_EQ(stored.outcome, IncomingOrderOutcome::stored) << stored.message.toStdString();
    const QList<QVariantMap> items = itemsOf(stored.orderId);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].value("product_name").toString(), QStringLiteral("Burger"));
    // The catalogue price of 120 plus 15 for the cheese. Neither the 0.01 sent as the unit price
    // nor the price change of -100 sent with the option has any effect.
    EXPECT_DOUBLE_EQ(items[0].value("unit_price").toDouble(), 135);
    const QJsonArray options = QJsonDocument::fromJson(items[0].value("modifiers_json").toString().toUtf8()).array();
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(options[0].toObject().value("option_name").toString(), QStringLiteral("Peynir"));
    EXPECT_EQ(options[0].toObject().value("price_delta").toDouble(), 15);
    EXPECT_EQ(items[1].value("quantity").toLongLong(), 2);
    EXPECT_DOUBLE_EQ(items[1].value("unit_price").toDouble(), 40);
    EXPECT_TRUE(items[1].value("modifiers_json").isNull());
    const QVariantMap row = order(stored.orderId);
    // Two burgers at 135 and two colas at 40 make 350. The dropped lines add nothing.
    EXPECT_DOUBLE_EQ(row.value("total_amount").toDouble(), 350);
    EXPECT_EQ(row.value("table_name").toString(), QStringLiteral("Bahçe 1"));
    // The note arrives with 600 characters and is cut to 500; a long note does not get the order
    // refused.
    EXPECT_EQ(row.value("note").toString().size(), 500);

    struct Refusal {
        const char* name;
        QString table;
        QList<QVariantMap> items;
    };
    QList<QVariantMap> tooMany;
    // Every one of the 101 lines would be accepted on its own, so the number of lines is the only
    // reason for the refusal.
    for (int i = 0; i < 101; ++i)
        tooMany.append({ { "product_id", cola }, { "quantity", 1 } });
    // Dropping bad lines has a limit: when none is left the order is refused, because an order
    // without lines is never written.
    const QList<Refusal> refusals = {
        { "unlisted table", QStringLiteral("t9"), { { { "product_id", cola }, { "quantity", 1 } } } },
        { "no line left", QStringLiteral("t1"), { { { "product_id", 9999 }, { "quantity", 1 } } } },
        { "more than 100 lines", QStringLiteral("t1"), tooMany },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        IncomingTableOrder bad;
        bad.eventId = QStringLiteral("bad-%1").arg(r.name);
        bad.tableId = r.table;
        bad.items = r.items;
        EXPECT_EQ(await(orders.storeIncomingTableOrder(bad)).outcome, IncomingOrderOutcome::refused);
    }
    EXPECT_EQ(count(QStringLiteral("table_orders")), 1);

    // A numeric table id of the list matches its text, and an empty name falls back to the id.
    IncomingTableOrder numbered;
    numbered.eventId = QStringLiteral("sub-10");
    numbered.tableId = QStringLiteral("2");
    numbered.items = { { { "product_id", cola }, { "quantity", 1 } } };
    const restaurant::IncomingOrderResult second = await(orders.storeIncomingTableOrder(numbered));
    ASSERT_EQ(second.outcome, IncomingOrderOutcome::stored);
    EXPECT_EQ(order(second.orderId).value("table_name").toString(), QStringLiteral("2"));
}

// The submitted count can be narrowed to one waiter. An order is his if the table is assigned to
// him or if the order itself names him, so waiter 7 sees the ones at t7 and t2 but not those at t3
// and t4.
TEST_F(TableOrderLifecycle, CountsFollowTheWaiterScopeAndTheOlderActiveStatuses)
{
    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 100);
    waiterTables.waiterOfTable.insert(QStringLiteral("t7"), 7);
    submitted({ line(ayran, 1) }, QStringLiteral("t7")); // his table
    submitted({ line(ayran, 1) }, QStringLiteral("t2"), 7); // assigned to him
    submitted({ line(ayran, 1) }, QStringLiteral("t3"), 8);
    submitted({ line(ayran, 1) }, QStringLiteral("t4"));
    const qint64 old = submitted({ line(ayran, 1) }, QStringLiteral("t5"));
    // Turns the fifth order into one with the older status open. It counts as active from here on
    // and no longer as submitted.
    exec(QStringLiteral("UPDATE table_orders SET status = 'open' WHERE id = ?"), { old });

    // The two getters below return what the last refresh counted, so each change of scope needs a
    // refresh before they are read.
    await(orders.refreshTableOrderCounts(7));
    EXPECT_EQ(orders.submittedCount(), 2);
    // The active order is at t5, which has no tie to waiter 7, and it is counted all the same: the
    // scope narrows the submitted count only.
    EXPECT_EQ(orders.activeCount(), 1);
    EXPECT_EQ(await(orders.listSubmittedOrdersForWaiter(7)).size(), 2);
    await(orders.refreshTableOrderCounts(8));
    EXPECT_EQ(orders.submittedCount(), 1);
    await(orders.refreshTableOrderCounts());
    // Without a waiter all submitted orders count, including the one at t4 that belongs to nobody.
    // Five were created and one is now open, which leaves 4.
    EXPECT_EQ(orders.submittedCount(), 4);
}

} // namespace
} // namespace tarvo::test
