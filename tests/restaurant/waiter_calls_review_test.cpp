/*
 * Tests the waiter side of the restaurant module: pending calls from tables, the waiter's cart,
 * the right to add table orders, and the review that approves or rejects submitted orders. The
 * call and review tests run on the waiter fixture and compare three views of one action: the
 * returned outcome, the database, and the recorded signals, events or log entries. The cart and
 * rights tests need no fixture and work on plain values. In the review tests a submitted order is
 * read, optionally edited, and then decided; a decision that fails must leave the order, the
 * posted events and the log alone.
 */
#include "waiter_mode_fixture.h"

#include "restaurant/waiter_cart.h"

#include <QSignalSpy>

namespace tarvo::test {
namespace {

using restaurant::ReviewOutcome;

class WaiterCalls : public WaiterModeFixture {
protected:
    // Reads the setting from storage instead of asking the notifier, so a test sees what was
    // really saved. Text that does not parse yields an empty object.
    QJsonObject stored() { return QJsonDocument::fromJson(setting(restaurant::kPendingWaiterCallsSetting).toUtf8()).object(); }
};

TEST_F(WaiterCalls, StoreReplaceRemoveAndReadAsTheSettingHoldsThem)
{
    // The spy's running total is compared after each group of steps: three adds make 3, the
    // removal that finds nothing leaves it at 3, and the real removal makes 4.
    QSignalSpy told(&calls, &restaurant::WaiterCallNotifier::changed);
    ASSERT_TRUE(await(calls.addPendingWaiterCall(QStringLiteral("b1"), QStringLiteral("Bahçe 1"), QStringLiteral("Su lütfen"))));
    // Moves the clock so that the two calls of b1 differ in time. The expected 12:31:00 is one
    // minute after the first call, which shows that the replacement does not keep the old time.
    clock->advanceSecs(60);
    // A second call of the table replaces the first, with its own time and message.
    ASSERT_TRUE(await(calls.addPendingWaiterCall(QStringLiteral("b1"), QStringLiteral(" Bahçe 1 "), QStringLiteral("  Hesap lütfen "))));
    // A message of spaces only is no message.
    ASSERT_TRUE(await(calls.addPendingWaiterCall(QStringLiteral("b2"), QStringLiteral("Bahçe 2"), QStringLiteral("   "))));
    const QJsonObject held = stored();
    EXPECT_EQ(held.size(), 2);
    // The whole object is compared, so the trimmed name and message are checked together with the
    // absence of further keys.
    EXPECT_EQ(held.value("b1").toObject(),
        QJsonObject({ { "table_name", "Bahçe 1" }, { "message", "Hesap lütfen" }, { "at", "2026-03-05T12:31:00.000000" } }));
    // The key must be missing altogether, not present with an empty text.
    EXPECT_FALSE(held.value("b2").toObject().contains("message"));
    EXPECT_TRUE(calls.hasPendingCall(QStringLiteral("b2")));
    EXPECT_EQ(told.count(), 3);

    // Removing a table without a call writes nothing and tells nobody.
    const QString before = setting(restaurant::kPendingWaiterCallsSetting);
    EXPECT_FALSE(await(calls.removePendingWaiterCall(QStringLiteral("b3"))));
    EXPECT_EQ(setting(restaurant::kPendingWaiterCallsSetting), before);
    EXPECT_EQ(told.count(), 3);
    EXPECT_TRUE(await(calls.removePendingWaiterCall(QStringLiteral("b1"))));
    EXPECT_FALSE(calls.hasPendingCall(QStringLiteral("b1")));
    EXPECT_EQ(stored().keys(), QStringList { "b2" });
    EXPECT_EQ(told.count(), 4);
}

TEST_F(WaiterCalls, UnreadableSettingsReadAsNoCalls)
{
    struct Case {
        const char* text;
        QStringList tables;
    };
    // The first three texts give no usable object and so no calls. In the last one b1 is dropped
    // because its value is a string, while b2 stays although "x" is no time: one bad entry does
    // not discard the others.
    const Case cases[] = {
        { R"([{"table_name":"Bahçe 1"}])", {} }, // a list, not an object
        { "{broken", {} },
        { "   ", {} },
        { R"({"b1":"Bahçe 1","b2":{"table_name":"Bahçe 2","at":"x"}})", { "b2" } }, // entries that are no call dropped
    };
    for (const Case& c : cases) {
        // OR REPLACE is needed because the row written for the previous case is still there under
        // the same key.
        exec(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('pending_waiter_calls', ?)"),
            { QString::fromUtf8(c.text) });
        await(calls.reloadWaiterCalls());
        EXPECT_EQ(calls.calls().keys(), c.tables) << c.text;
    }
}

TEST_F(WaiterCalls, AFailedSaveKeepsTheCallsAndTellsNobody)
{
    ASSERT_TRUE(await(calls.addPendingWaiterCall(QStringLiteral("b1"), QStringLiteral("Bahçe 1"), std::nullopt)));
    // Created after the first add, so its count starts at zero and covers only the failing saves.
    QSignalSpy told(&calls, &restaurant::WaiterCallNotifier::changed);
    // Without the table no save can succeed. The first attempt would have emptied the calls and
    // the second would have added b2; b1 must still be held after both, so memory is not changed
    // ahead of storage.
    exec(QStringLiteral("DROP TABLE app_settings"));
    EXPECT_FALSE(await(calls.savePendingWaiterCalls(QJsonObject())));
    EXPECT_FALSE(await(calls.addPendingWaiterCall(QStringLiteral("b2"), QStringLiteral("Bahçe 2"), std::nullopt)));
    EXPECT_TRUE(calls.hasPendingCall(QStringLiteral("b1")));
    EXPECT_EQ(told.count(), 0);
}

TEST(WaiterCartLines, SameProductAndOptionsMergeAndLinesGoOutAsOrderLines)
{
    // The two options differ in one more respect: cheese uses up ingredient product 40, while
    // spicy has no ingredient, which shows later in the JSON.
    const sales::CartLineModifier cheese { 11, 3, QStringLiteral("Ekstra"), QStringLiteral("Peynir"), 5, 40, 1 };
    const sales::CartLineModifier spicy { 12, 4, QStringLiteral("Sos"), QStringLiteral("Acı"), 2.5, std::nullopt, 1 };
    restaurant::WaiterCart cart;
    // Six adds end as four lines: the two plain burgers merge, cheese alone stays separate, the
    // two adds with both options merge, and product 2 has its own line. The last argument differs
    // in every add and does not prevent merging.
    cart.addWaiterCartLine(1, 100, {}, 10);
    cart.addWaiterCartLine(1, 100, {}, 11);
    cart.addWaiterCartLine(1, 100, { cheese }, 12);
    cart.addWaiterCartLine(1, 100, { spicy, cheese }, 13);
    cart.addWaiterCartLine(1, 100, { cheese, spicy }, 14);
    cart.addWaiterCartLine(2, 30, {}, 15);
    ASSERT_EQ(cart.lines().size(), 4);
    EXPECT_EQ(cart.lines().at(0).quantity, 2);
    // The key joins the product id with the number of the add that created the line. The second
    // add, with 11, raised the quantity and left the key alone.
    EXPECT_EQ(cart.lines().at(0).key, QStringLiteral("1_10"));
    EXPECT_EQ(cart.lines().at(1).quantity, 1);
    EXPECT_EQ(cart.lines().at(2).quantity, 2); // A+B in either order is one option set
    EXPECT_EQ(cart.totalQuantity(), 6);
    // Option prices are added per unit: 100 + 5 = 105 with cheese and 100 + 5 + 2.5 = 107.5 with
    // both. The total is 200 + 105 + 215 + 30 = 550.
    EXPECT_DOUBLE_EQ(cart.total(), 200 + 105 + 2 * 107.5 + 30);

    // Only product 1 is given a name here; product 2 is left out so that the fallback name "Ürün
    // #2" is exercised.
    const QList<restaurant::TableOrderLine> lines = cart.orderLines({ { 1, QStringLiteral("Burger") } });
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0).productName, QStringLiteral("Burger"));
    // A line without options carries null, not an empty JSON list.
    EXPECT_TRUE(lines.at(0).modifiersJson.isNull());
    EXPECT_DOUBLE_EQ(lines.at(2).unitPrice, 107.5);
    // The options keep the order of the add that created the line, spicy before cheese, even
    // though the merged add had them the other way round. The ingredient key is left out for
    // spicy, which has none.
    EXPECT_EQ(lines.at(2).modifiersJson.toString(),
        QStringLiteral(R"([{"option_id":12,"group_id":4,"group_name":"Sos","option_name":"Acı","price_delta":2.5,"deduct_quantity":1},)"
                       R"({"option_id":11,"group_id":3,"group_name":"Ekstra","option_name":"Peynir","price_delta":5,)"
                       R"("ingredient_product_id":40,"deduct_quantity":1}])"));
    EXPECT_EQ(lines.at(3).productName, QStringLiteral("Ürün #2"));

    // This line has a quantity of 1, so decreasing it removes the line instead of leaving it at 0.
    cart.decrease(cart.lines().at(1).key);
    EXPECT_EQ(cart.lines().size(), 3);
}

TEST(WaiterRights, AddingTableOrdersFollowsModeRoleAndRights)
{
    // Builds a user record with at most one right, nested under "restoran". With an empty right
    // the permissions key is missing entirely, so that shape is covered too.
    const auto user = [](const QString& role, const QString& right) {
        QVariantMap record { { "id", 5 }, { "role", role } };
        if (!right.isEmpty())
            record.insert("permissions", QVariantMap { { "restoran", QVariantMap { { right, true } } } });
        return record;
    };
    struct Case {
        QVariantMap record;
        bool restaurant;
        bool allowed;
    };
    // Restaurant mode comes first: with it off even an administrator is turned down. With it on,
    // the administrator role or either of two rights suffices, but the right to approve orders
    // does not include adding them.
    const Case cases[] = {
        { user("ADMIN", {}), true, true },
        { user("USER", "garson_modulu_gorebilir"), true, true },
        { user("USER", "masa_siparis_ekleyebilir"), true, true },
        { user("USER", "siparis_onaylayabilir"), true, false },
        { user("USER", {}), true, false },
        { user("ADMIN", {}), false, false },
        { user("USER", "garson_modulu_gorebilir"), false, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(restaurant::canAddTableOrders(c.record, c.restaurant), c.allowed) << c.record.value("permissions").toString().toStdString();
}

class OrderReview : public WaiterModeFixture {
protected:
    // Starts with a stock of 20 at a price of 80, the figures behind the stock and total checks
    // below. The initializer runs once the base fixture has been constructed, so its helper can be
    // called here.
    qint64 product = addProduct(QStringLiteral("Köfte"), 20, 80);
    QVariantMap orderRow(qint64 id) { return order(id); }
    // Turns the stored items into the line type the review works with, so a test can edit them as
    // the page would before approving.
    QList<restaurant::TableOrderLine> openLines(qint64 id) { return restaurant::tableOrderLinesFromMaps(itemsOf(id)); }
};

TEST_F(OrderReview, ApprovalPostsWithTheSubmittedEventAndLogsTheEditedTotal)
{
    const qint64 withEvent = submittedOn(QStringLiteral("b3"), QStringLiteral("Bahçe 3"), { line(product, 2, 80, "Köfte") }, "ev-qr-1");
    // Gives the order a fixed id so that the log text can be written out in full. The items have
    // to be moved to the same id, or order 12 would have no lines to review.
    exec(QStringLiteral("UPDATE table_orders SET id = 12 WHERE id = ?"), { withEvent });
    exec(QStringLiteral("UPDATE table_order_items SET table_order_id = 12 WHERE table_order_id = ?"), { withEvent });
    QList<restaurant::TableOrderLine> edited = openLines(12);
    edited[0].quantity = 3; // 3 × 80 = 240

    const ReviewOutcome outcome = await(reviewActions.approveFromReview(7, orderRow(12), edited, QStringLiteral("  az pişmiş ")));
    EXPECT_EQ(outcome.kind, ReviewOutcome::Kind::decided);
    EXPECT_FALSE(outcome.syncWarning);
    EXPECT_EQ(order(12).value("status").toString(), QStringLiteral("approved"));
    EXPECT_EQ(order(12).value("note").toString(), QStringLiteral("az pişmiş"));
    // 20 - 3 = 17: the edited quantity is what leaves the stock, not the 2 that were submitted.
    EXPECT_EQ(stockOf(product), 17);
    ASSERT_EQ(events.posted.size(), 1);
    const QJsonObject posted = events.posted.at(0).object();
    EXPECT_EQ(events.posted.at(0).type, QStringLiteral("table_order_approved"));
    EXPECT_EQ(posted.value("submitted_event_id").toString(), QStringLiteral("ev-qr-1"));
    // The event carries the edited total of 240, not the submitted 2 × 80 = 160.
    EXPECT_EQ(posted.value("total_amount").toDouble(), 240);
    EXPECT_FALSE(posted.value("items").toArray().at(0).toObject().contains("kitchen_status"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged.at(0).action, QStringLiteral("Masa_Siparis_Onay"));
    EXPECT_EQ(logged.at(0).description, QStringLiteral("Masa siparişi onaylandı (#12) | Masa: Bahçe 3 | Tutar: 240.00 ₺"));
    EXPECT_EQ(logged.at(0).actor, auth::AuditActor::SessionUser);
}

TEST_F(OrderReview, WithoutARemoteIdTheApprovalPostsNullAndTheRejectionPostsNothing)
{
    const qint64 first = submittedOn(QStringLiteral("b1"), QStringLiteral("Bahçe 1"), { line(product, 1, 80) });
    const qint64 second = submittedOn(QStringLiteral("b2"), QStringLiteral(""), { line(product, 1, 80) });
    // Makes the event post fail. The approval must stand locally all the same, with the failure
    // reported as a warning beside a decided outcome.
    events.accept = false;
    const ReviewOutcome approved = await(reviewActions.approveFromReview(7, orderRow(first), openLines(first), {}));
    EXPECT_EQ(approved.kind, ReviewOutcome::Kind::decided);
    EXPECT_EQ(approved.syncWarning, QStringLiteral("Yerel onaylandı; kasa senkronu başarısız: Bağlantı hatası: kapalı"));
    // A missing key would read as undefined, for which isNull is false, so this also proves that
    // the field is sent explicitly as null.
    EXPECT_TRUE(events.posted.at(0).object().value("submitted_event_id").isNull());
    EXPECT_TRUE(order(first).value("note").isNull());

    const ReviewOutcome rejected = await(reviewActions.rejectFromReview(orderRow(second)));
    EXPECT_EQ(rejected.kind, ReviewOutcome::Kind::decided);
    EXPECT_EQ(order(second).value("status").toString(), QStringLiteral("rejected"));
    // The single event is the one from the approval above; the rejection added none.
    EXPECT_EQ(events.posted.size(), 1);
    // An empty table name logs the table's id.
    EXPECT_EQ(logged.last().action, QStringLiteral("Masa_Siparis_Red"));
    EXPECT_EQ(logged.last().description, QStringLiteral("Masa siparişi reddedildi (#%1) | Masa: b2").arg(second));
}

TEST_F(OrderReview, DecisionsThatChangeNothingPostAndLogNothing)
{
    const qint64 id = submittedOn(QStringLiteral("b1"), QStringLiteral("Bahçe 1"), { line(product, 1, 80) }, "ev-qr-2");
    // Keeps the row as it was before any decision, like a page left open. The later calls reuse
    // it, so the refusals must come from the status in the database and not from the row passed
    // in.
    const QVariantMap asOpened = orderRow(id);
    ASSERT_EQ(await(reviewActions.approveFromReview(7, asOpened, openLines(id), {})).kind, ReviewOutcome::Kind::decided);
    // The first approval rightly posted and logged. Clearing both records lets the checks at the
    // end cover only the decisions that must change nothing.
    events.posted.clear();
    logged.clear();

    // Approved meanwhile (here by the first approval): the page closes with the notice.
    const ReviewOutcome again = await(reviewActions.approveFromReview(7, asOpened, openLines(id), {}));
    EXPECT_EQ(again.kind, ReviewOutcome::Kind::noLongerAwaiting);
    EXPECT_EQ(again.message, QStringLiteral("Sipariş artık onay beklemiyor."));
    // Rejecting it now would drop an order whose stock is taken: it stays approved.
    const ReviewOutcome rejected = await(reviewActions.rejectFromReview(asOpened));
    EXPECT_EQ(rejected.kind, ReviewOutcome::Kind::noLongerAwaiting);
    EXPECT_EQ(order(id).value("status").toString(), QStringLiteral("approved"));
    // A missing order cannot be rejected either.
    QVariantMap gone = asOpened;
    gone.insert("id", 999);
    EXPECT_EQ(await(reviewActions.rejectFromReview(gone)).message, QStringLiteral("Sipariş reddedilemedi."));
    // Without the right the service refuses whatever the screen showed.
    const qint64 other = submittedOn(QStringLiteral("b2"), QStringLiteral("Bahçe 2"), { line(product, 1, 80) }, "ev-qr-3");
    // Withdrawn after the order has been submitted, so only the approval itself is affected. The
    // order must remain submitted, still open for someone who has the right.
    granted.clear();
    const ReviewOutcome refused = await(reviewActions.approveFromReview(7, orderRow(other), openLines(other), {}));
    EXPECT_EQ(refused.kind, ReviewOutcome::Kind::refused);
    EXPECT_EQ(refused.message, QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(order(other).value("status").toString(), QStringLiteral("submitted"));
    EXPECT_TRUE(events.posted.isEmpty());
    EXPECT_TRUE(logged.isEmpty());
}

} // namespace
} // namespace tarvo::test
