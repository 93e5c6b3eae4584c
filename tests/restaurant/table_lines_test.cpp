/*
 * Checks what happens to orders, stock and totals when the lines of a table's orders are
 * cancelled, increased or added to, and how open orders are summed up per table. Some tests call
 * the order service directly. Others open the checkout and drive its controller, with a scripted
 * ui that supplies picks and confirmations and records messages. Approving an order takes its
 * stock, so a test reads the stock after placing the order and compares it with the value after
 * the change. Many states are written straight into the database, because the test needs them
 * without the steps that normally lead there.
 */
#include "table_checkout_fixture.h"

#include "restaurant/table_checkout_store.h"

namespace tarvo::test {
namespace {

using restaurant::CheckoutTone;

class TableLines : public TableCheckoutFixture { };

// Each case spoils one condition of an otherwise cancellable line: the order's status, the
// cancelled flag or the quantity. The refusal must come without any stock being given back.
TEST_F(TableLines, OnlyAnOpenLineOfAnOpenOrderCanBeCancelled)
{
    struct Case {
        const char* name;
        QString orderStatus;
        int cancelled;
        qint64 quantity;
    };
    const QList<Case> cases = {
        { "completed order", "completed", 0, 2 },
        { "rejected order", "rejected", 0, 2 },
        { "cancelled line", "approved", 1, 2 },
        { "quantity 0", "approved", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = approvedOrder({ line(kofte, 2, 25) });
        const qint64 item = itemsOf(id).value(0).value("id").toLongLong();
        // The order is placed as a normal approved one and bent into the case's state afterwards
        // by SQL, which moves no stock. The stock read two lines below is therefore the exact
        // value a refused cancel has to leave.
        exec(QStringLiteral("UPDATE table_orders SET status = ? WHERE id = ?"), { c.orderStatus, id });
        exec(QStringLiteral("UPDATE table_order_items SET is_cancelled = ?, quantity = ? WHERE id = ?"), { c.cancelled, c.quantity, item });
        const qint64 stock = stockOf(kofte);
        EXPECT_FALSE(await(orders.cancelTableLine(item)).ok);
        EXPECT_EQ(stockOf(kofte), stock);
    }
}

// Cancels the first of two lines through the checkout. The first order holds 2 pieces of kofte, so
// the stock goes from 18 back to 20 and the order's total falls to 0, while the other order's 30
// stays on the table.
TEST_F(TableLines, CancellingGivesTheStockBackAndShrinksTheTotal)
{
    openTable();
    const QList<restaurant::TableOrderLine> lines = controller->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(stockOf(kofte), 18);
    await(controller->cancelLine(lines[0].itemId));
    EXPECT_EQ(stockOf(kofte), 20);
    // The return is journalled as its own movement with a positive amount. Its note carries both
    // the order id and the line id, so the entry can be traced back to the cancelled line.
    const QVariantMap back = rows(QStringLiteral("SELECT * FROM stock_movements WHERE movement_type = 'IADE'")).value(0);
    EXPECT_EQ(back.value("change_amount").toLongLong(), 2);
    EXPECT_EQ(back.value("note").toString(), QStringLiteral("Masa iptal #%1 kalem #%2").arg(firstOrder).arg(lines[0].itemId));
    EXPECT_DOUBLE_EQ(order(firstOrder).value("total_amount").toDouble(), 0);
    EXPECT_EQ(controller->lines().size(), 1);
    EXPECT_DOUBLE_EQ(controller->total(), 30);
    // One open line is left, so the checkout must stay open; only the cancel of the last line
    // closes it, as TheLastCancelClosesTheTable checks.
    EXPECT_FALSE(ui.closedWith);

    // A refused confirmation changes nothing.
    ui.confirmCancel = false;
    await(controller->cancelLine(controller->lines()[0].itemId));
    EXPECT_EQ(controller->lines().size(), 1);
}

// Taking a line off a table needs the right to add to and take from table orders; a waiter, who may
// not take payments, may do it only on a table assigned to them. A refusal gives nothing back.
TEST_F(TableLines, CancellingALineNeedsTheRightAndAWaitersOwnTable)
{
    // The cashier cases sign in with this same user id. What makes a case a waiter's or a
    // cashier's is sessionMayTakePayment, not the id.
    const qint64 waiter = 7;
    // The table assignment outranks the waiter named on the order: with the table given to 9 and
    // the order naming 7, waiter 7 is refused. The order's own waiter counts when the table has no
    // assignment, and with neither of them a waiter is refused too.
    const struct {
        const char* name;
        bool right;
        bool takesPayment;
        std::optional<qint64> assignedTo; // by the table assignments
        std::optional<qint64> orderWaiter; // on the order itself
        bool cancels;
    } cases[] = {
        { "a cashier without the right", false, true, std::nullopt, std::nullopt, false },
        { "a cashier with the right", true, true, std::nullopt, std::nullopt, true },
        { "a waiter on another waiter's table", true, false, 9, waiter, false },
        { "a waiter on his own table", true, false, waiter, std::nullopt, true },
        { "a waiter on a table his order names", true, false, std::nullopt, waiter, true },
        { "a waiter on an unassigned table", true, false, std::nullopt, std::nullopt, false },
        { "a waiter without the right", false, false, waiter, waiter, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rights and table assignments live in the fixture and outlast a pass of the loop, so each
        // case sets or clears both. Otherwise a case that expects a refusal could pass the check
        // on what the case before it had left.
        if (c.right)
            granted.insert(QStringLiteral("masa_siparis_ekleyebilir"));
        else
            granted.remove(QStringLiteral("masa_siparis_ekleyebilir"));
        sessionUser = waiter;
        sessionMayTakePayment = c.takesPayment;
        waiterTables.waiterOfTable.clear();
        if (c.assignedTo)
            waiterTables.waiterOfTable.insert(QStringLiteral("b1"), *c.assignedTo);
        const qint64 id = approvedOrder({ line(kofte, 1, 25) }, c.orderWaiter);
        const qint64 item = itemsOf(id).value(0).value("id").toLongLong();
        // Read after the order took its one piece, so a successful cancel shows as exactly one
        // more and a refusal as no change.
        const qint64 stock = stockOf(kofte);
        const restaurant::TableOrderResult result = await(orders.cancelTableLine(item));
        EXPECT_EQ(result.ok, c.cancels);
        EXPECT_EQ(stockOf(kofte), c.cancels ? stock + 1 : stock);
        EXPECT_EQ(itemsOf(id).value(0).value("is_cancelled").toInt(), c.cancels ? 1 : 0);
        if (!c.cancels) {
            EXPECT_EQ(result.message.value_or(QString()), QStringLiteral("Bu masadan ürün çıkarma yetkiniz yok."));
        }
    }
}

// One more piece on a prepared line is new work for the kitchen. The order goes back from prepared
// to approved and the line back to pending with its preparation time cleared, while the quantity
// grows from 2 to 3 and the total to 3 × 25 = 75.
TEST_F(TableLines, IncreasingReopensAPreparedOrderForTheKitchen)
{
    const qint64 id = approvedOrder({ line(kofte, 2, 25) });
    const qint64 item = itemsOf(id).value(0).value("id").toLongLong();
    exec(QStringLiteral("UPDATE table_order_items SET kitchen_status = 'prepared', prepared_at = '2026-03-05T12:00:00'"));
    exec(QStringLiteral("UPDATE table_orders SET status = 'prepared' WHERE id = ?"), { id });

    const restaurant::TableOrderResult result = await(orders.increaseTableLine(item));
    ASSERT_TRUE(result.ok) << result.message.value_or(QString()).toStdString();
    EXPECT_EQ(statusOf(id), QStringLiteral("approved"));
    const QVariantMap grown = itemsOf(id).value(0);
    EXPECT_EQ(grown.value("quantity").toLongLong(), 3);
    EXPECT_EQ(grown.value("kitchen_status").toString(), QStringLiteral("pending"));
    EXPECT_TRUE(grown.value("prepared_at").isNull());
    EXPECT_DOUBLE_EQ(order(id).value("total_amount").toDouble(), 75);
    EXPECT_EQ(stockOf(kofte), 17);

    struct Refusal {
        const char* name;
        qint64 itemId;
        QString message;
    };
    // The order that was just increased is now marked completed, so the last refusal below comes
    // from the order's status and not from the line, which exists and was accepted a moment ago.
    exec(QStringLiteral("UPDATE table_orders SET status = 'completed' WHERE id = ?"), { id });
    const QList<Refusal> refusals = {
        { "no id", 0, QStringLiteral("Geçersiz miktar.") },
        { "unknown line", 999, QStringLiteral("Kalem bulunamadı.") },
        { "order paid", item, QStringLiteral("Sipariş ödeme için uygun değil.") },
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(await(orders.increaseTableLine(r.itemId)).message, r.message);
    }
}

// The ids are passed oldest first, and additions go to the last of them. Plain kofte joins the
// existing plain line, spicy kofte gets a line of its own because its options differ, and ayran
// becomes a new line although the older order already has one.
TEST_F(TableLines, AddingMergesOnlyIntoTheNewestOrdersLineWithTheSameOptions)
{
    const qint64 older = approvedOrder({ line(ayran, 1, 30, QStringLiteral("Ayran")) });
    const qint64 newest = approvedOrder({ line(kofte, 1, 25, QStringLiteral("Köfte")) });
    const QList<qint64> ids { older, newest };
    const QString spicy = QStringLiteral(R"([{"option_id":1,"group_id":1,"group_name":"Sos","option_name":"Acı","price_delta":0,"deduct_quantity":0}])");

    ASSERT_TRUE(await(orders.addProductToTableOrder(ids, kofte, QStringLiteral("Köfte"), 25, std::nullopt)).ok);
    ASSERT_TRUE(await(orders.addProductToTableOrder(ids, kofte, QStringLiteral("Köfte"), 25, spicy)).ok);
    ASSERT_TRUE(await(orders.addProductToTableOrder(ids, ayran, QStringLiteral("Ayran"), 30, std::nullopt)).ok);

    const QList<QVariantMap> lines = itemsOf(newest);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].value("quantity").toLongLong(), 2);
    EXPECT_EQ(lines[1].value("modifiers_json").toString(), spicy);
    EXPECT_EQ(lines[2].value("product_id").toLongLong(), ayran);
    EXPECT_EQ(itemsOf(older).size(), 1);
    // Two plain kofte at 25, one spicy at 25 and one ayran at 30 make 105. The older order's ayran
    // is not part of this total.
    EXPECT_DOUBLE_EQ(order(newest).value("total_amount").toDouble(), 105);
    EXPECT_EQ(stockOf(kofte), 17);

    // The older order is still approved, yet adding is refused: a newest order that can no longer
    // change does not make the addition fall back to an older one.
    exec(QStringLiteral("UPDATE table_orders SET status = 'completed' WHERE id = ?"), { newest });
    EXPECT_EQ(await(orders.addProductToTableOrder(ids, ayran, QStringLiteral("Ayran"), 30, std::nullopt)).message,
        QStringLiteral("Sipariş ödeme için uygun değil."));
    EXPECT_EQ(await(orders.addProductToTableOrder({}, ayran, QStringLiteral("Ayran"), 30, std::nullopt)).message,
        QStringLiteral("Aktif sipariş bulunamadı."));
}

// The latte is made from milk, and there is none. The message names the milk, not the latte, and
// the line, the total and the stock journal must all be as they were before the attempt.
TEST_F(TableLines, AShortRecipeIngredientChangesNothing)
{
    const qint64 milk = addProduct(QStringLiteral("Süt"), 0);
    const qint64 latte = addProduct(QStringLiteral("Latte"), 0, 40);
    addRecipe(latte, milk, 1);
    const qint64 id = approvedOrder({ line(kofte, 1, 25) });
    // The kofte order has already written to the journal, so the test compares with this count and
    // not with zero.
    const qint64 movements = count(QStringLiteral("stock_movements"));

    const restaurant::TableOrderResult result
        = await(orders.addProductToTableOrder({ id }, latte, QStringLiteral("Latte"), 40, std::nullopt));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Yetersiz stok: Süt (gerekli: 1, mevcut: 0)"));
    EXPECT_EQ(itemsOf(id).size(), 1);
    EXPECT_DOUBLE_EQ(order(id).value("total_amount").toDouble(), 25);
    EXPECT_EQ(count(QStringLiteral("stock_movements")), movements);
}

TEST_F(TableLines, AddingFromTheCheckoutSaysWhatWasAdded)
{
    openTable();
    // One pick is queued for two calls of addProduct. The first call uses it and the item count
    // rises from 3 to 4; the second finds no pick, as when the picker is closed.
    ui.picks.push_back(restaurant::PickedProduct { ayran, QStringLiteral("Ayran"), 30, std::nullopt });
    await(controller->addProduct());
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Ayran eklendi."));
    EXPECT_EQ(controller->itemCount(), 4);
    // A closed picker adds nothing.
    await(controller->addProduct());
    EXPECT_EQ(controller->itemCount(), 4);
}

// The last cancel closes the table without a sale and posts completion only for orders that came
// through the cloud, however old they are.
TEST_F(TableLines, TheLastCancelClosesTheTable)
{
    // This order carries the id of the event that brought it and the next one has none. That
    // difference decides which of the two posts a completion.
    const qint64 remote = approvedOrder({ line(kofte, 1, 25) }, {}, 3, QStringLiteral("sub-1"));
    const qint64 local = approvedOrder({ line(ayran, 1, 30) });
    // 600 newer orders of other tables push the table's orders out of any "most recent" window.
    run([this](data::Sql& sql) {
        sql.transaction([&] {
            for (int i = 0; i < 600; ++i)
                sql.execute(QStringLiteral("INSERT INTO table_orders (table_id, table_name, status, total_amount, source, "
                                           "created_at, updated_at) VALUES ('x', 'X', 'completed', 1, 'qr_cloud', "
                                           "'2026-03-06T10:00:00', '2026-03-06T10:00:00')"));
        });
    });
    // The checkout starts after the 600 newer rows are in place, so loading the table's lines has
    // to find its orders by table, not among the latest ones.
    signIn(cashierId);
    startCheckout();
    // Drops whatever was posted during the setup, so the single event expected below can only come
    // from the cancels.
    events.posted.clear();
    // A copy: each cancel reloads the controller's lines.
    const QList<restaurant::TableOrderLine> shown = controller->lines();
    for (const restaurant::TableOrderLine& line : shown)
        await(controller->cancelLine(line.itemId));

    EXPECT_EQ(statusOf(remote), QStringLiteral("completed"));
    EXPECT_EQ(statusOf(local), QStringLiteral("completed"));
    EXPECT_EQ(ui.lastMessage(), QStringLiteral("Tüm kalemler iptal edildi; masa kapatıldı."));
    EXPECT_EQ(ui.lastTone(), CheckoutTone::warning);
    EXPECT_EQ(ui.closedWith, true);
    EXPECT_TRUE(saleRows().isEmpty());
    // The completion may be posted after the last cancel has returned, so the test waits for it.
    ASSERT_TRUE(waitFor([&] { return events.posted.size() == 1; }));
    EXPECT_EQ(events.posted[0].type, QStringLiteral("table_order_completed"));
    const QJsonObject payload = events.posted[0].object();
    EXPECT_EQ(payload.value("local_table_order_id").toInteger(), remote);
    EXPECT_EQ(payload.value("submitted_event_id").toString(), QStringLiteral("sub-1"));
    EXPECT_EQ(payload.value("table_id").toString(), QStringLiteral("b1"));
    EXPECT_EQ(payload.value("table_name").toString(), QStringLiteral("Bahçe 1"));
}

// Open overviews cover submitted orders as well as approved or prepared ones; active overviews
// leave the submitted ones out. Table b1 has one of each, so its two results differ in count and
// in awaitingApproval.
TEST_F(TableLines, OverviewsGroupOpenOrdersByTable)
{
    setTables(QStringLiteral(R"([{"id":"b1","name":"Bahçe 1"},{"id":"T1","name":"Masa 10"},{"id":"T2","name":"Masa 2"}])"));
    const qint64 prepared = approvedOrder({ line(kofte, 2, 25), line(ayran, 3, 30) });
    exec(QStringLiteral("UPDATE table_orders SET status = 'prepared' WHERE id = ?"), { prepared });
    submitted({ line(ayran, 1, 30) }, QStringLiteral("b1"));
    // T1: the first order has no name; a second one does.
    run([this](data::Sql& sql) {
        // The empty name belongs to the first order, and the overview then shows the table id T1.
        // Neither the second order's name nor the name in the table list replaces it.
        for (const QString& name : { QStringLiteral(""), QStringLiteral("Masa 10") }) {
            restaurant::NewTableOrder o;
            o.lines = { line(kofte, 1, 25) };
            o.source = QStringLiteral("qr_cloud");
            o.status = QStringLiteral("submitted");
            o.tableId = QStringLiteral("T1");
            o.tableName = name;
            restaurant::insertTableOrder(sql, clock->now(), o);
        }
    });
    // T2's only order has no open line; an order without a table is never shown.
    const qint64 empty = submitted({ line(kofte, 1, 25) }, QStringLiteral("T2"));
    exec(QStringLiteral("UPDATE table_order_items SET is_cancelled = 1 WHERE table_order_id = ?"), { empty });
    submitted({ line(kofte, 1, 25) }, QStringLiteral(""));

    const QList<restaurant::TableOverview> open = *await(orders.listOpenTableOverviews());
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].name, QStringLiteral("Bahçe 1"));
    EXPECT_TRUE(open[0].awaitingApproval);
    // lineCount adds up quantities, not rows: 2 + 3 from the prepared order and 1 from the
    // submitted one make 6 out of three rows.
    EXPECT_EQ(open[0].lineCount(), 6);
    EXPECT_EQ(open[1].name, QStringLiteral("T1"));
    EXPECT_TRUE(open[1].awaitingApproval);

    const QList<restaurant::TableOverview> active = *await(orders.listActiveTableOverviews());
    ASSERT_EQ(active.size(), 1);
    EXPECT_FALSE(active[0].awaitingApproval);
    EXPECT_EQ(active[0].lineCount(), 5);
    // Only the prepared order counts here: 2 × 25 + 3 × 30 = 140. The submitted ayran adds neither
    // to this total nor to the 5 pieces.
    EXPECT_DOUBLE_EQ(active[0].total, 140);
    EXPECT_EQ(active[0].orderIds(), QList<qint64>({ prepared }));
}

} // namespace
} // namespace tarvo::test
