// The event feed as a register and a phone meet it: the pull's answers, the cursor and the applied
// ids, and a batch of phone sales and a guest order through a faulty network and a restart.

#include "cloud_fixture.h"
#include "feed_device.h"
#include "stand_in_fixture.h"
#include "support/screenshots.h"

#include "app/ui/settings_screens.h"
#include "auth/staff_session.h"
#include "cloud/ui/parked_events_dialog.h"
#include "core/ui/kit_button.h"
#include "auth/staff_users.h"
#include "cloud/business_events.h"
#include "core/ordered_json.h"
#include "platform/preferences_store.h"
#include "data/app_settings.h"
#include "restaurant/order_review_actions.h"
#include "restaurant/table_order_service.h"
#include "settings/business_profile.h"
#include "cloud/waiter_sync_listener.h"

#include <QLabel>
#include <QTableWidget>

#include <atomic>

namespace tarvo::test {
namespace {

using cloud::BusinessSyncKeys;

// One bad reply and the message it must lead to. Where the text ends in detail from the parser or
// the connection, prefixOnly limits the check to the fixed start.
struct PullCase {
    const char* name;
    int status;
    QByteArray body;
    QString message; // the whole message, or its start when prefixOnly
    bool prefixOnly = false;
};

// The fixture for single replies: the test sets the server's answer and looks at what the device
// makes of it. The server is declared first because the device takes its address, and members are
// destroyed in reverse, so the device goes before the server it talks to.
class FeedPullTest : public ::testing::Test {
protected:
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    FeedDevice device { server.baseUrl(), QStringLiteral("anon"), QStringLiteral("machine-reg") };
};

// Each bad reply is taken twice, once by a direct pull and once by a whole register poll. Both
// must give the same message, and the cursor must stay where it was, so that the events are asked
// for again next time.
TEST_F(FeedPullTest, FailedRepliesGiveTheirMessagesAndMoveNothing)
{
    device.pair(QStringLiteral("biz"), cloud::kPrimaryRole);
    // A start at 12 rather than 0 lets the cursor check below tell an untouched cursor from one
    // that was reset.
    await(device.context->businessFeed().storeLastEventSeq(12));
    // Status 200 alone does not make a pull succeed: success must be true and the shape must fit.
    // Types are strict, so an event_seq sent as the text "7" fails the whole reply instead of
    // being read as 7, and one bad element spoils the list around it.
    const PullCase cases[] = {
        { "500 without a message", 500, R"({"success":false})", QStringLiteral("Çekme başarısız.") },
        { "200 refused with a message", 200, R"({"success":false,"message":"Kapalı"})", QStringLiteral("Kapalı") },
        { "a JSON list", 200, "[]", QStringLiteral("Sunucu yanıtı okunamadı.") },
        { "not JSON", 200, "<html>", QStringLiteral("Bağlantı hatası: "), true },
        { "a text event_seq", 200, R"({"success":true,"events":[{"id":"e1","event_seq":"7","event_type":"x"}]})",
            QStringLiteral("Bağlantı hatası: "), true },
        { "an element that is no object", 200, R"({"success":true,"events":[5]})", QStringLiteral("Bağlantı hatası: "), true },
        { "a text latest_event_seq", 200, R"({"success":true,"events":[],"latest_event_seq":"40"})",
            QStringLiteral("Bağlantı hatası: "), true },
    };
    for (const PullCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer has to stand for more than one request, since the direct pull and the poll
        // further down both ask for it.
        server.answerAlways({ c.status, c.body });
        const cloud::BusinessEventPullResult pulled = await(device.context->businessFeed().pullBusinessEvents());
        EXPECT_FALSE(pulled.ok);
        EXPECT_TRUE(pulled.events.isEmpty());
        // An assertion rather than an expectation, because the message is dereferenced in both
        // branches below.
        ASSERT_TRUE(pulled.message);
        if (c.prefixOnly)
            EXPECT_TRUE(pulled.message->startsWith(c.message)) << pulled.message->toStdString();
        else
            EXPECT_EQ(*pulled.message, c.message);
        // The poll makes its own request, so this also shows that the failure reaches the
        // indicator word for word, parser detail included.
        device.pollRegister();
        EXPECT_EQ(device.context->syncIndicator().error(), pulled.message);
        EXPECT_EQ(device.cursor(), 12);
    }
}

// No pair() call comes first, so there is no business to ask about. The pull answers with its own
// message, and neither it nor the poll may send a request or leave the indicator in its syncing
// state.
TEST_F(FeedPullTest, AnUnpairedDeviceAsksNothing)
{
    const cloud::BusinessEventPullResult pulled = await(device.context->businessFeed().pullBusinessEvents());
    EXPECT_EQ(pulled.message, QStringLiteral("İşletme eşleştirmesi yok."));
    device.pollRegister();
    EXPECT_TRUE(server.seen.empty());
    EXPECT_FALSE(device.context->syncIndicator().syncing());
}

// Three polls against one stored cursor: from 35 a latest_event_seq of 40 moves it to 40, a later
// 38 is ignored, and a reply without the field leaves it alone. Moving back to 38 would ask for
// events 39 and 40 again.
TEST_F(FeedPullTest, TheCursorOnlyMovesForward)
{
    device.pair(QStringLiteral("biz"), cloud::kPrimaryRole);
    await(device.context->businessFeed().storeLastEventSeq(35));
    server.answerAlways({ 200, R"({"success":true,"events":[],"latest_event_seq":40})" });
    device.pollRegister();
    // An empty event list ends the poll after one request. The assertion also guards the index on
    // the next line.
    ASSERT_EQ(server.seen.size(), 1u);
    const QJsonObject sent = jsonObjectOf(server.seen[0].body);
    // The request carries the stored cursor, not the one the reply is about to bring.
    EXPECT_EQ(sent.value(QStringLiteral("since_event_seq")).toInteger(), 35);
    EXPECT_EQ(sent.value(QStringLiteral("business_id")).toString(), QStringLiteral("biz"));
    EXPECT_EQ(sent.value(QStringLiteral("device_id")).toString(), device.code());
    EXPECT_EQ(device.cursor(), 40);
    EXPECT_TRUE(device.context->syncIndicator().lastSyncAt());

    server.answerAlways({ 200, R"({"success":true,"events":[],"latest_event_seq":38})" });
    device.pollRegister();
    EXPECT_EQ(device.cursor(), 40);
    server.answerAlways({ 200, R"({"success":true,"events":[]})" });
    device.pollRegister();
    EXPECT_EQ(device.cursor(), 40);
}

// Applied ids live in two places: a list in the preferences, cut to 500, and a lasting store that
// isEventApplied can still answer from once an id has dropped off that list.
TEST_F(FeedPullTest, TheKeptListHoldsTheNewest500AndTheStoredIdsAllOfThem)
{
    cloud::BusinessEventFeed& feed = device.context->businessFeed();
    // One id more than the list holds: the 501st pushes out the oldest, e1, which leaves e2 to
    // e501 with the newest at the end.
    for (int i = 1; i <= 501; ++i)
        await(feed.rememberAppliedEvent(QStringLiteral("e%1").arg(i)));
    const std::optional<QStringList> kept = await(device.context->preferences().loadPreferences())
                                                ->readStringList(QString::fromLatin1(BusinessSyncKeys::kAppliedEventIds));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 500);
    EXPECT_EQ(kept->first(), QStringLiteral("e2"));
    EXPECT_EQ(kept->last(), QStringLiteral("e501"));
    // The oldest id left the list but is still known: the event is not applied a second time.
    EXPECT_TRUE(await(feed.isEventApplied(QStringLiteral("e1"))));
    // An id that was never remembered must be unknown, otherwise the check before it would also
    // pass if the answer were simply yes each time.
    EXPECT_FALSE(await(feed.isEventApplied(QStringLiteral("e502"))));
}

// Gaps inside an event are milder than a wrong shape: a missing id or a payload that is text
// leaves the event in the result with that part empty. The poll then moves past such events, so
// one of them cannot stop the feed.
TEST_F(FeedPullTest, EventsWithoutIdOrPayloadAreReadAndPassedOver)
{
    device.pair(QStringLiteral("biz"), cloud::kPrimaryRole);
    server.answerAlways({ 200,
        R"({"success":true,"latest_event_seq":3,"events":[
            {"event_seq":1,"event_type":"orders_updated","payload":{"local_order_id":4}},
            {"id":"e2","event_seq":2,"event_type":"orders_updated","payload":"text"},
            {"id":"e3","event_seq":3,"event_type":"orders_updated","source_device_id":"TARVO-9999","source_role":"mobile","payload":{"local_order_id":"5"}}]})" });
    const cloud::BusinessEventPullResult pulled = await(device.context->businessFeed().pullBusinessEvents());
    ASSERT_TRUE(pulled.ok);
    ASSERT_EQ(pulled.events.size(), 3);
    EXPECT_TRUE(pulled.events[0].id.isEmpty());
    EXPECT_TRUE(pulled.events[1].payload.isEmpty());
    EXPECT_EQ(pulled.events[2].sourceDeviceId, QStringLiteral("TARVO-9999"));
    EXPECT_EQ(pulled.events[2].sourceRole, QStringLiteral("mobile"));
    // The server still gives the same answer, so the poll reads these three events anew and takes
    // the cursor to 3, beyond the event without an id.
    device.pollRegister();
    EXPECT_EQ(device.cursor(), 3);
    // The first event has no id to remember, so just the cursor keeps it from coming back. The
    // second is remembered although its payload was unusable.
    EXPECT_EQ(await(device.context->businessFeed().readAppliedEventIds()),
        (QSet<QString> { QStringLiteral("e2"), QStringLiteral("e3") }));
    EXPECT_EQ(device.context->dataFlowStatus().changedTables(),
        (QSet<QString> { QStringLiteral("orders"), QStringLiteral("order_items") }));
}

// ---- a register and a phone on the stand-in ----

class FeedStandInTest : public ::testing::Test {
protected:
    FeedStandInTest()
    {
        CloudStandIn::Options options;
        // At most six events a pull, so the longer feeds in these tests need several polls and the
        // cursor can be checked between them.
        options.pullLimit = 6;
        standIn = std::make_unique<CloudStandIn>(options);
        reg = std::make_unique<FeedDevice>(standIn->baseUrl(), standIn->anonKey(), QStringLiteral("machine-reg"));
        phone = std::make_unique<FeedDevice>(standIn->baseUrl(), standIn->anonKey(), QStringLiteral("machine-phone"));
        regCode = reg->code();
        phoneCode = phone->code();
        EXPECT_NE(regCode, phoneCode);
        standIn->onServer([this](cloudserver::CloudService& s) {
            s.addBusiness(QStringLiteral("biz"), QStringLiteral("Deneme Kafe"), {}, regCode);
            s.addMember(QStringLiteral("biz"), regCode, QStringLiteral("primary"));
            s.addMember(QStringLiteral("biz"), phoneCode, QStringLiteral("mobile"));
            // The slug, table id and token here are the ones guestOrder() sends, so a change to
            // one of them has to be made in both places.
            s.addMenuTable(QStringLiteral("biz"), QStringLiteral("deneme-kafe"), QStringLiteral("t1"), QStringLiteral("tok-1"));
        });
        reg->pair(QStringLiteral("biz"), cloud::kPrimaryRole, regCode);
        // Both devices pair with the register's code, and the role is what sets them apart.
        phone->pair(QStringLiteral("biz"), cloud::kMobileRole, regCode);
        // The second argument is the stock and the third the price: 100 in stock at 10 each. The
        // stock figures in the tests count down from this 100.
        product = reg->addProduct(QStringLiteral("Çay"), 100, 10);
        reg->setTables(QStringLiteral(R"([{"id":"t1","name":"Bahçe 1"}])"));
    }

    // Publishes a sale from the phone straight to the feed. It touches no tables of the phone
    // itself, so the effects to check are on the register. Fields in extra are added to the
    // payload or replace its defaults.
    void phoneSale(double unitPrice, qint64 quantity = 1, QJsonObject extra = {})
    {
        // The counter is raised here and read again for created_at. Entries of a braced list are
        // evaluated from left to right, so the third sale gets the number 3 and the time 09:03.
        // The number fills the minutes, so a test should stay below 60 sales.
        QJsonObject payload { { QStringLiteral("local_order_id"), ++phoneOrders },
            { QStringLiteral("total_amount"), unitPrice * double(quantity) },
            { QStringLiteral("items"), QJsonArray { saleItem(product, quantity, unitPrice) } },
            { QStringLiteral("created_at"), QStringLiteral("2026-03-05T09:%1:00").arg(phoneOrders, 2, 10, QLatin1Char('0')) } };
        for (auto it = extra.begin(); it != extra.end(); ++it)
            payload.insert(it.key(), it.value());
        const cloud::BusinessEventPushResult pushed = await(phone->context->businessEvents().publishBusinessEvent(
            QStringLiteral("order_created"), core::OrderedJson::fromJsonValue(payload)));
        // A failed assertion leaves just this helper. The test that called it is marked as failed
        // but runs on.
        ASSERT_TRUE(pushed.ok) << pushed.message.value_or(QString()).toStdString();
    }

    // Orders two units as a guest at the table, through the web order function and not through a
    // paired device. The event id in the answer is kept, so that a test can match it with the row
    // the register stores.
    void guestOrder()
    {
        StandInCaller guest(*standIn);
        const StandInReply reply = guest.call({ QStringLiteral("qr-order-submit"),
            QJsonObject { { QStringLiteral("slug"), QStringLiteral("deneme-kafe") }, { QStringLiteral("table_id"), QStringLiteral("t1") },
                { QStringLiteral("table_token"), QStringLiteral("tok-1") }, { QStringLiteral("table_name"), QStringLiteral("Bahçe 1") },
                { QStringLiteral("items"), QJsonArray { saleItem(product, 2, 10) } } },
            {}, {}, false });
        ASSERT_EQ(reply.status, 200) << reply.raw.toStdString();
        // The server gives the id as a number, while the tests compare it with the stored
        // remote_event_id as text.
        guestEventId = QString::number(reply.body.value(QStringLiteral("event_id")).toInteger());
    }

    // Ticks until the register's cursor reaches the feed's end.
    void catchUp(qint64 lastSeq)
    {
        // The limit of 60 polls makes a feed that is stuck fail at the check below instead of
        // looping forever.
        for (int tick = 0; tick < 60 && reg->cursor() < lastSeq; ++tick)
            reg->pollRegister();
        EXPECT_EQ(reg->cursor(), lastSeq);
    }

    // Declared before the devices and so destroyed after them: neither device outlives the server
    // it is connected to.
    std::unique_ptr<CloudStandIn> standIn;
    std::unique_ptr<FeedDevice> reg;
    std::unique_ptr<FeedDevice> phone;
    QString regCode;
    QString phoneCode;
    qint64 product = 0;
    qint64 phoneOrders = 0;
    QString guestEventId;
};

// The phone sends no payment type, and the register books the sale as cash: two units at 10 give a
// total and a cash amount of 20, and the stock falls from 100 to 98.
TEST_F(FeedStandInTest, APhoneSaleBecomesOneCashSaleOfTheRegisterOnceEvenWhenDeliveredAgain)
{
    phoneSale(10, 2);
    reg->pollRegister();
    const QList<QVariantMap> orders = reg->rows(QStringLiteral("SELECT * FROM orders"));
    ASSERT_EQ(orders.size(), 1);
    EXPECT_EQ(orders[0].value(QStringLiteral("payment_type")).toString(), QStringLiteral("Nakit"));
    EXPECT_DOUBLE_EQ(orders[0].value(QStringLiteral("cash_amount")).toDouble(), 20);
    EXPECT_DOUBLE_EQ(orders[0].value(QStringLiteral("total_amount")).toDouble(), 20);
    EXPECT_EQ(reg->stockOf(product), 98);

    // A pairing reset sends the register back to the start of the feed with an empty kept list.
    reg->pair(QStringLiteral("other"), cloud::kPrimaryRole, regCode);
    reg->pair(QStringLiteral("biz"), cloud::kPrimaryRole, regCode);
    EXPECT_EQ(reg->cursor(), 0);
    // The cursor is 0 again, so the same sale is delivered a second time. With the kept list
    // empty, what stops a second booking must be something the register holds outside that list.
    reg->pollRegister();
    EXPECT_EQ(reg->count(QStringLiteral("orders")), 1);
    EXPECT_EQ(reg->stockOf(product), 98);
}

// One long feed goes through a failing insert, a cut connection, a restart with stale bookkeeping
// and a full replay. The counts at the end must be those of a run in which nothing went wrong,
// apart from the one sale that can never be stored.
TEST_F(FeedStandInTest, FaultsRestartsAndAReplayLeaveEverySaleAndOrderOnce)
{
    // The totals to refuse sit in a table, so the test can let one sale through by deleting its
    // row while the trigger stays in place.
    reg->exec(QStringLiteral("CREATE TABLE test_fault (total REAL)"));
    reg->exec(QStringLiteral("INSERT INTO test_fault (total) VALUES (7), (999)"));
    reg->exec(QStringLiteral("CREATE TRIGGER test_fail_sale BEFORE INSERT ON orders "
                             "WHEN NEW.total_amount IN (SELECT total FROM test_fault) "
                             "BEGIN SELECT RAISE(ABORT, 'yapay arıza'); END"));
    // Sale i has the total i, which makes each sale recognisable by its amount. The guest's order
    // follows sale 10 and takes sequence 11, so sale 11 has sequence 12.
    for (int i = 1; i <= 20; ++i) {
        phoneSale(i);
        if (i == 10)
            guestOrder();
        if (i == 15)
            phoneSale(999); // never stored: set aside after its third try
    }
    // Twenty sales, the guest's order and the sale of 999 make 22 events. The sale of 999 has
    // sequence 17, and sales 16 to 20 take 18 to 22.
    const qint64 lastSeq = 22;
    // Every pull while set is cut before its answer (the client tries a closed connection again).
    std::atomic<bool> cutting { false };
    // Just the pull is cut. Other functions get no fault and answer as usual.
    standIn->setFault([&cutting](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        if (function == QStringLiteral("business-sync-pull") && cutting)
            return cloudserver::CloudFault { .kind = cloudserver::CloudFault::Kind::Cut, .body = {} };
        return std::nullopt;
    });

    reg->pollRegister(); // sales 1 to 6 stand: 7 fails
    EXPECT_EQ(reg->count(QStringLiteral("orders")), 6);
    EXPECT_EQ(reg->cursor(), 6);
    // Sale 7 can be stored from here on. The row for 999 stays, so that sale goes on failing.
    reg->exec(QStringLiteral("DELETE FROM test_fault WHERE total = 7"));
    cutting = true;
    reg->pollRegister();
    cutting = false;
    // The cut must show on the indicator as a connection error and leave the cursor at 6, so the
    // next poll asks for the same events again.
    EXPECT_TRUE(reg->context->syncIndicator().error()->startsWith(QStringLiteral("Bağlantı hatası: ")));
    EXPECT_EQ(reg->cursor(), 6);
    reg->pollRegister(); // sales 7 to 10, the guest's order and sale 11
    // Six sales from before plus sales 7 to 11 make 11. The guest's order is counted in
    // table_orders and adds nothing here.
    EXPECT_EQ(reg->count(QStringLiteral("orders")), 11);
    EXPECT_EQ(reg->count(QStringLiteral("table_orders")), 1);

    // The register stops after it stored sales but before their cursor and ids were written.
    {
        std::shared_ptr<platform::PreferencesStore> store = await(reg->context->preferences().loadPreferences());
        // The cursor really stood at 12. Setting it to 9 and dropping the last three ids makes
        // sequences 10 to 12, which are sale 10, the guest's order and sale 11, look as if they
        // had not been handled.
        store->writeInt(QString::fromLatin1(BusinessSyncKeys::kLastEventSeq), 9);
        QStringList kept = store->readStringList(QString::fromLatin1(BusinessSyncKeys::kAppliedEventIds)).value_or(QStringList());
        store->writeStringList(QString::fromLatin1(BusinessSyncKeys::kAppliedEventIds), kept.mid(0, kept.size() - 3));
    }
    // After the restart the register asks from 9 and gets those three again, although their rows
    // are already stored.
    reg->restart();
    catchUp(lastSeq);

    // The whole feed once more from its start, with an empty kept list.
    reg->pair(QStringLiteral("other"), cloud::kPrimaryRole, regCode);
    reg->pair(QStringLiteral("biz"), cloud::kPrimaryRole, regCode);
    catchUp(lastSeq);

    // Twenty and not 21, since the sale of 999 never got a row. One item line per order shows that
    // no repeat added lines to an existing order either.
    EXPECT_EQ(reg->count(QStringLiteral("orders")), 20);
    EXPECT_EQ(reg->count(QStringLiteral("order_items")), 20);
    // 1 + 2 + ... + 20 = 210. A sale booked twice or lost would change the sum even if the count
    // happened to fit.
    EXPECT_DOUBLE_EQ(reg->scalar(QStringLiteral("SELECT SUM(total_amount) FROM orders")).toDouble(), 210);
    // One unit for each of the 20 sales leaves 80. The guest's two units are not taken off while
    // that order is still waiting as submitted.
    EXPECT_EQ(reg->stockOf(product), 80);
    EXPECT_EQ(reg->count(QStringLiteral("stock_movements")), 20);
    EXPECT_EQ(reg->count(QStringLiteral("accounting_transactions")), 20);
    const QList<QVariantMap> tableOrders = reg->rows(QStringLiteral("SELECT * FROM table_orders"));
    ASSERT_EQ(tableOrders.size(), 1);
    EXPECT_EQ(tableOrders[0].value(QStringLiteral("status")).toString(), QStringLiteral("submitted"));
    EXPECT_EQ(tableOrders[0].value(QStringLiteral("source")).toString(), QStringLiteral("qr_cloud"));
    EXPECT_EQ(tableOrders[0].value(QStringLiteral("remote_event_id")).toString(), guestEventId);
    const QList<QVariantMap> parked = reg->rows(QStringLiteral("SELECT * FROM feed_parked_events"));
    // After the replay there is still a single row, with three tries: going through the feed again
    // neither parks the sale twice nor counts a fourth try.
    ASSERT_EQ(parked.size(), 1);
    EXPECT_EQ(parked[0].value(QStringLiteral("event_type")).toString(), QStringLiteral("order_created"));
    EXPECT_EQ(parked[0].value(QStringLiteral("tries")).toInt(), 3);
    EXPECT_EQ(reg->context->syncIndicator().parkedEvents(), 1);
}

// Builds a sale without sending it, for tests that seed events directly on the server. The number
// identifies the sale, so the same number stands for the same sale sent again.
QJsonObject phoneSalePayload(qint64 product, int number, double price = 10)
{
    return QJsonObject { { QStringLiteral("local_order_id"), number }, { QStringLiteral("total_amount"), price },
        { QStringLiteral("payment_type"), QStringLiteral("Nakit") }, { QStringLiteral("items"), QJsonArray { saleItem(product, 1, price) } },
        { QStringLiteral("created_at"), QStringLiteral("2026-03-05T09:00:%1").arg(number % 60, 2, 10, QLatin1Char('0')) + QString::number(number) } };
}

// Phones sold 300 units while the register's figures held 2, behind a sale the register refuses as
// sent: every paid sale is booked, the shortages wait for review, and the refusal is set aside at
// once with its reason instead of holding the events behind it.
TEST_F(FeedStandInTest, PaidSalesAreBookedWhateverTheStockAndARefusalNeverHoldsTheFeed)
{
    reg->exec(QStringLiteral("UPDATE products SET stock = 2 WHERE id = ?"), { product });
    // A sale on account that names no customer. It goes first in the feed, at sequence 1, so the
    // 300 paid sales behind it show whether it holds them up.
    QJsonObject onAccount = phoneSalePayload(product, 1000, 50);
    onAccount.insert(QStringLiteral("payment_type"), QStringLiteral("Veresiye"));
    QList<QJsonObject> sales { onAccount };
    for (int i = 1; i <= 300; ++i)
        sales.append(phoneSalePayload(product, i));
    // Seeded on the server in one step with the phone as the source, which spares 301 separate
    // pushes.
    standIn->onServer([&](cloudserver::CloudService& s) { s.seedEvents(QStringLiteral("biz"), phoneCode, QStringLiteral("order_created"), sales); });

    // At six events a pull, 301 events take at least 51 polls. The limit of 120 leaves room beyond
    // that and still ends a feed that is stuck.
    for (int tick = 0; tick < 120 && reg->cursor() < 301; ++tick)
        reg->pollRegister();
    ASSERT_EQ(reg->cursor(), 301);
    EXPECT_EQ(reg->count(QStringLiteral("orders")), 300);
    EXPECT_DOUBLE_EQ(reg->scalar(QStringLiteral("SELECT SUM(total_amount) FROM orders")).toDouble(), 3000);
    // The stock may go below zero for goods already paid for: 2 - 300 = -298. The first two sales
    // were covered, so 298 of the 300 need a review.
    EXPECT_EQ(reg->stockOf(product), -298);
    EXPECT_EQ(reg->count(QStringLiteral("sale_stock_reviews")), 298);
    // The lowest order id under review belongs to the third paid sale, which found the stock at 0
    // after the first two had used it up.
    EXPECT_EQ(reg->scalar(QStringLiteral("SELECT notes FROM sale_stock_reviews ORDER BY order_id LIMIT 1")).toString(),
        QStringLiteral("Çay: 1 satıldı, stokta 0 vardı"));

    const std::optional<QList<cloud::ParkedFeedEvent>> parked = await(reg->context->businessFeed().listParkedEvents());
    ASSERT_TRUE(parked);
    ASSERT_EQ(parked->size(), 1);
    // One try is enough here, because the sale itself is refused and would be refused again. An
    // insert that fails in the database gets further tries before it is set aside.
    EXPECT_EQ(parked->at(0).tries, 1);
    EXPECT_EQ(parked->at(0).reason, QStringLiteral("Satış kaydedilemedi: veresiye satış için müşteri seçilmedi"));
    // The whole payload is kept with the parked event, which is what lets it be shown and tried
    // again later.
    EXPECT_DOUBLE_EQ(parked->at(0).event.payload.value(QStringLiteral("total_amount")).toDouble(), 50);
    EXPECT_EQ(reg->context->syncIndicator().parkedEvents(), 1);

    // Trying again gives the same answer and keeps it listed; dismissed, it never comes back.
    const cloud::ParkedRetryResult retried = await(reg->context->businessSyncListener().retryParkedEvent(parked->at(0).event.id));
    EXPECT_FALSE(retried.applied);
    EXPECT_EQ(retried.message, parked->at(0).reason);
    // A retry by hand counts as a try too, so the figure goes from 1 to 2.
    EXPECT_EQ(reg->scalar(QStringLiteral("SELECT tries FROM feed_parked_events")).toInt(), 2);
    EXPECT_TRUE(await(reg->context->businessFeed().dismissParkedEvent(parked->at(0).event.id)));
    EXPECT_EQ(reg->count(QStringLiteral("feed_parked_events")), 0);
    EXPECT_EQ(reg->context->syncIndicator().parkedEvents(), 0);
    // Replays the feed from its start. The dismissed event is delivered again and must be known as
    // dealt with, or it would be parked a second time.
    reg->pair(QStringLiteral("other"), cloud::kPrimaryRole, regCode);
    reg->pair(QStringLiteral("biz"), cloud::kPrimaryRole, regCode);
    for (int tick = 0; tick < 120 && reg->cursor() < 301; ++tick)
        reg->pollRegister();
    EXPECT_EQ(reg->count(QStringLiteral("orders")), 300);
    EXPECT_EQ(reg->count(QStringLiteral("feed_parked_events")), 0);
}

// A set-aside event that can be applied now leaves the list once applied, and counts as applied.
TEST_F(FeedStandInTest, ARetriedEventIsAppliedOnceAndLeavesTheList)
{
    // Fails each insert into orders with a database error, so the sale is good and the storing of
    // it is what goes wrong.
    reg->exec(QStringLiteral("CREATE TRIGGER test_fail_sale BEFORE INSERT ON orders BEGIN SELECT RAISE(ABORT, 'disk dolu'); END"));
    phoneSale(25);
    // Five polls are enough to reach the limit of tries. That tries then equals the limit shows
    // that the remaining polls left the parked event alone.
    for (int tick = 0; tick < 5; ++tick)
        reg->pollRegister();
    ASSERT_EQ(reg->count(QStringLiteral("feed_parked_events")), 1);
    EXPECT_EQ(reg->scalar(QStringLiteral("SELECT tries FROM feed_parked_events")).toInt(), cloud::kEventTriesBeforeParking);
    // phoneSale() does not hand back the event's id, so it is read from the parked row.
    const QString id = reg->scalar(QStringLiteral("SELECT event_id FROM feed_parked_events")).toString();

    reg->exec(QStringLiteral("DROP TRIGGER test_fail_sale"));
    // Only the main register applies what it set aside.
    reg->pair(QStringLiteral("biz"), cloud::kMobileRole, regCode);
    // The role is checked before anything is applied: the answer is a message, no order is stored,
    // and the parked row stays for the retry that follows.
    EXPECT_EQ(await(reg->context->businessSyncListener().retryParkedEvent(id)).message,
        QStringLiteral("Olaylar yalnız ana kasada yeniden denenebilir."));
    EXPECT_EQ(reg->count(QStringLiteral("orders")), 0);
    reg->pair(QStringLiteral("biz"), cloud::kPrimaryRole, regCode);
    EXPECT_TRUE(await(reg->context->businessSyncListener().retryParkedEvent(id)).applied);
    EXPECT_EQ(reg->count(QStringLiteral("orders")), 1);
    EXPECT_EQ(reg->count(QStringLiteral("feed_parked_events")), 0);
    // The event has left the list, so a second retry reports that nothing was applied and the
    // order count stays at 1.
    EXPECT_FALSE(await(reg->context->businessSyncListener().retryParkedEvent(id)).applied);
    EXPECT_EQ(reg->count(QStringLiteral("orders")), 1);
}

// The same sale or waiter order sent again under a new event (the phone lost the first answer) is
// booked once; a waiter order this register cannot stock waits for a decision with the shortage.
TEST_F(FeedStandInTest, ResentSalesAndOrdersAreKeptOnceAndAShortOrderWaitsForADecision)
{
    // Two in stock against the five the waiter orders below, which makes the order short.
    const qint64 kunefe = reg->addProduct(QStringLiteral("Künefe"), 2, 120);
    // The same payload is seeded twice, and each copy becomes an event of its own. The event id
    // therefore cannot reveal the repeat, and the register has to recognise the sale by what it
    // contains.
    const QJsonObject sale = phoneSalePayload(product, 41);
    const QJsonObject waiterOrder { { QStringLiteral("local_table_order_id"), 7 }, { QStringLiteral("submitted_event_id"), QJsonValue() },
        { QStringLiteral("table_id"), QStringLiteral("t1") }, { QStringLiteral("table_name"), QStringLiteral("Bahçe 1") },
        { QStringLiteral("items"), QJsonArray { saleItem(kunefe, 5, 120) } }, { QStringLiteral("total_amount"), 600 },
        { QStringLiteral("approved_by_user_id"), 3 }, { QStringLiteral("note"), QJsonValue() },
        { QStringLiteral("approved_at"), QStringLiteral("2026-03-05T09:10:00") } };
    standIn->onServer([&](cloudserver::CloudService& s) {
        s.seedEvents(QStringLiteral("biz"), phoneCode, QStringLiteral("order_created"), { sale, sale });
        s.seedEvents(QStringLiteral("biz"), phoneCode, QStringLiteral("table_order_approved"), { waiterOrder, waiterOrder });
    });
    catchUp(4);

    EXPECT_EQ(reg->count(QStringLiteral("orders")), 1);
    // One unit off 100, not two: the repeated sale took no stock.
    EXPECT_EQ(reg->stockOf(product), 99);
    const QList<QVariantMap> held = reg->rows(QStringLiteral("SELECT * FROM table_orders"));
    ASSERT_EQ(held.size(), 1);
    // A waiter's order is treated differently from a paid sale: when the stock is short it is held
    // as submitted with the reason, and nothing is deducted, not even the two units that are
    // there.
    EXPECT_EQ(held[0].value(QStringLiteral("status")).toString(), QStringLiteral("submitted"));
    EXPECT_EQ(held[0].value(QStringLiteral("hold_reason")).toString(), QStringLiteral("Yetersiz stok: Künefe (gerekli: 5, mevcut: 2)"));
    EXPECT_EQ(reg->stockOf(kunefe), 2);
    EXPECT_EQ(reg->count(QStringLiteral("feed_parked_events")), 0);
    EXPECT_EQ(reg->context->tableOrders().submittedCount(), 1);
    // Every event counts as applied in the transaction that stored its effect, the repeats included.
    EXPECT_EQ(reg->count(QStringLiteral("feed_applied_events")), 4);
}

// A staff change on the main register asks the business's other devices to take the staff list
// again; a phone's own staff edit does not ask the register for a portal pass.
TEST_F(FeedStandInTest, StaffChangesOnTheMainRegisterAreAnnouncedToTheBusiness)
{
    // What one device posted, as the other one reads it from the feed.
    const auto refreshRequests = [this](const QString& device) {
        // The feed is read through the other device, as a device that has to react to the request
        // would see it.
        FeedDevice& reader = device == regCode ? *phone : *reg;
        // A plain pull instead of a poll. The count is taken several times below and needs the
        // same events each time, so it relies on the pull leaving the reader's cursor where it is.
        const cloud::BusinessEventPullResult pulled = await(reader.context->businessFeed().pullBusinessEvents());
        EXPECT_TRUE(pulled.ok);
        qsizetype count = 0;
        for (const cloud::BusinessFeedEvent& event : pulled.events) {
            if (event.sourceDeviceId == device && event.eventType == cloud::kCatalogRefreshRequestEvent) {
                EXPECT_EQ(event.payload.value(QStringLiteral("tables")).toArray(), QJsonArray { QStringLiteral("users") });
                ++count;
            }
        }
        return count;
    };
    // Both devices make the same two changes, one save and one removal. The register should
    // announce two requests and the phone none.
    for (FeedDevice* device : { reg.get(), phone.get() }) {
        device->signInOwner();
        auth::StaffUserInput input;
        input.fullName = QStringLiteral("Ayşe Garson");
        input.code = QStringLiteral("ayse");
        input.password = QStringLiteral("Garson-2026!");
        input.role = QStringLiteral("USER");
        input.permissions = core::OrderedJson::object();
        // No id is passed, so a new staff member is created. The id that comes back is needed for
        // the removal.
        const auth::StaffSaveResult saved = await(device->context->staffUsers().saveStaffMember(std::nullopt, input, true));
        ASSERT_EQ(saved.kind, auth::StaffSaveResult::Kind::saved);
        EXPECT_TRUE(await(device->context->staffUsers().removeStaffMember(saved.userId, input.fullName)).ok);
    }
    // The requests may reach the feed after the staff calls have returned, hence the wait. The
    // count is repeated after the event queue is drained, to catch a third request that arrives
    // late.
    EXPECT_TRUE(waitFor([&] { return refreshRequests(regCode) == 2; }));
    drainEvents();
    EXPECT_EQ(refreshRequests(regCode), 2);
    EXPECT_EQ(refreshRequests(phoneCode), 0);
}

// The owner sees what waits, with its reason, and decides; every decision needs the manager's right
// and leaves a user log row.
TEST_F(FeedStandInTest, TheParkedListShowsWhatWaitsAndItsDecisionsAreLogged)
{
    // With no stock, the paid sale of 30 is booked and leaves a stock review, while the sale of 20
    // on account is refused and parked. One poll therefore gives each list exactly one row.
    reg->exec(QStringLiteral("UPDATE products SET stock = 0 WHERE id = ?"), { product });
    phoneSale(30);
    phoneSale(20, 1, QJsonObject { { QStringLiteral("payment_type"), QStringLiteral("Veresiye") } });
    reg->pollRegister();
    ASSERT_EQ(reg->count(QStringLiteral("feed_parked_events")), 1);

    // The settings page says what waits and opens the list.
    {
        std::unique_ptr<QWidget> settings(app::makeSettingsPage(*reg->context, QVariantMap {}, nullptr));
        settings->resize(1366, 768);
        settings->show();
        auto* card = settings->findChild<cloud::ui::ParkedEventsCard*>();
        ASSERT_NE(card, nullptr);
        // The summary may be filled in after the page is shown, so the test waits for the text
        // instead of reading it at once.
        EXPECT_TRUE(waitFor([&] {
            return card->summaryLabel()->text() == QStringLiteral("Uygulanamayan olay: 1 · Stok incelemesi bekleyen satış: 1");
        }));
        keepScreenshot(settings.get(), QStringLiteral("settings-parked-card"));
        // A QPointer turns null if the dialog is deleted elsewhere. The wait then fails cleanly,
        // and the delete below does nothing on a null pointer.
        QPointer<cloud::ui::ParkedEventsDialog> opened(card->openList());
        ASSERT_TRUE(waitFor([&] { return opened && opened->eventsTable()->rowCount() == 1; }));
        delete opened.data();
    }

    QWidget window;
    window.resize(1024, 700);
    window.show();
    // The window is the parent and owns the dialog, so no delete is needed at the end of the test.
    auto* dialog = new cloud::ui::ParkedEventsDialog(app::parkedEventsServices(*reg->context), &window);
    dialog->show();
    ASSERT_TRUE(waitFor([&] { return dialog->eventsTable()->rowCount() == 1 && dialog->reviewsTable()->rowCount() == 1; }));
    EXPECT_EQ(dialog->eventsTable()->item(0, 1)->text(), QStringLiteral("Telefon satışı — 1 kalem, ₺20,00 (Veresiye)"));
    EXPECT_EQ(dialog->eventsTable()->item(0, 3)->text(), QStringLiteral("Satış kaydedilemedi: veresiye satış için müşteri seçilmedi"));
    EXPECT_EQ(dialog->reviewsTable()->item(0, 3)->text(), QStringLiteral("Çay: 1 satıldı, stokta 0 vardı"));
    // A wide window and one as narrow as a phone. The event queue is drained after each resize so
    // that the screenshot shows the new layout.
    for (const QSize& size : { QSize(1024, 700), QSize(400, 860) }) {
        window.resize(size);
        drainEvents();
        keepScreenshot(dialog, QStringLiteral("parked-events-%1").arg(size.width()));
    }

    // Decides on the first row the way a user does: the row has to be selected before the button
    // is enabled. Afterwards the event queue and the database work are drained, so the checks see
    // the result. A failed assertion leaves just this lambda.
    const auto decide = [&](QTableWidget* table, core::KitButton* button) {
        table->selectRow(0);
        ASSERT_TRUE(button->isEnabled());
        button->click();
        drainEvents();
        drainDatabase(reg->context->database());
    };
    // Nobody has signed in on the register yet, so the decision is turned down with a message and
    // the row must still be there.
    decide(dialog->eventsTable(), dialog->dismissButton());
    EXPECT_TRUE(waitFor([&] { return dialog->messageLabel()->text() == QStringLiteral("Bu işlem için yönetici yetkisi gerekli."); }));
    EXPECT_EQ(reg->count(QStringLiteral("feed_parked_events")), 1);

    reg->signInOwner();
    decide(dialog->eventsTable(), dialog->dismissButton());
    EXPECT_TRUE(waitFor([&] { return dialog->eventsTable()->rowCount() == 0; }));
    decide(dialog->reviewsTable(), dialog->reviewedButton());
    EXPECT_TRUE(waitFor([&] { return dialog->reviewsTable()->rowCount() == 0; }));
    // The text goes in where the table name belongs, so a condition can follow it. Two rows, one
    // for each decision that went through: the attempt before the sign-in left none with these
    // actions and a user.
    EXPECT_TRUE(waitFor([&] { return reg->count(QStringLiteral("user_logs WHERE user_id IS NOT NULL AND action IN ('Olay_Yoksay', 'Stok_Inceleme')")) == 2; }));
    // The log keeps the sale's description and the reason together, since the parked row they came
    // from is gone after the dismissal.
    EXPECT_EQ(reg->scalar(QStringLiteral("SELECT description FROM user_logs WHERE action = 'Olay_Yoksay'")).toString(),
        QStringLiteral("Telefon satışı — 1 kalem, ₺20,00 (Veresiye) | Neden: Satış kaydedilemedi: veresiye satış için müşteri seçilmedi"));
    EXPECT_EQ(reg->count(QStringLiteral("feed_parked_events")), 0);
    // A review is closed by giving it a time and keeps its row, whereas a dismissed event is
    // removed from its table.
    EXPECT_EQ(reg->count(QStringLiteral("sale_stock_reviews WHERE reviewed_at IS NOT NULL")), 1);
}

// A waiter's phone sends an order the register cannot stock: the register holds it, the owner
// rejects it, and the waiter's phone hears of it.
TEST_F(FeedStandInTest, ARejectedHeldOrderIsToldToTheWaitersPhone)
{
    // Both sides need someone signed in: the register for the rejection, the phone for the waiter
    // whose id goes with the order.
    reg->signInOwner(true);
    const qint64 waiter = phone->signInOwner(true).value(QStringLiteral("id")).toLongLong();
    // Added before Künefe so that Künefe gets the same product id on the phone as on the register,
    // which already has Çay. The order refers to products by id, and the assertion below stops the
    // test if the ids differ.
    phone->addProduct(QStringLiteral("Çay"), 100, 10);
    const qint64 kunefe = phone->addProduct(QStringLiteral("Künefe"), 10, 120);
    ASSERT_EQ(reg->addProduct(QStringLiteral("Künefe"), 2, 120), kunefe);
    phone->setTables(QStringLiteral(R"([{"id":"t1","name":"Bahçe 1"}])"));

    restaurant::TableOrderLine line;
    line.productId = kunefe;
    line.productName = QStringLiteral("Künefe");
    line.quantity = 5;
    line.unitPrice = 120;
    const restaurant::WaiterSendResult sent = await(phone->context->tableOrders().sendWaiterOrderToKitchen(
        { line }, {}, QStringLiteral("t1"), QStringLiteral("Bahçe 1"), waiter));
    ASSERT_TRUE(sent.published) << sent.message.value_or(QString()).toStdString();
    // The phone has 10 and accepts the order, which leaves 5 in its own figures. The register has
    // just 2, so the shortage comes to light there.
    EXPECT_EQ(phone->stockOf(kunefe), 5);

    reg->pollRegister();
    // value(0) gives an empty map when no row was stored, so the checks below fail instead of
    // reading past the end of the list.
    const QVariantMap held = reg->rows(QStringLiteral("SELECT * FROM table_orders")).value(0);
    EXPECT_EQ(held.value(QStringLiteral("status")).toString(), QStringLiteral("submitted"));
    EXPECT_EQ(held.value(QStringLiteral("hold_reason")).toString(), QStringLiteral("Yetersiz stok: Künefe (gerekli: 5, mevcut: 2)"));
    EXPECT_EQ(reg->stockOf(kunefe), 2);

    // The row is passed on as it was read from the database. Its decision has to travel back
    // through the feed to reach the phone.
    EXPECT_EQ(await(reg->context->orderReviewActions().rejectFromReview(held)).kind, restaurant::ReviewOutcome::Kind::decided);
    phone->context->waiterSyncListener().startWaiterSyncListener(waiter);
    // The phone's own row is watched, found by the order id it got when sending. It changes once
    // the listener has fetched the rejection and stored it.
    EXPECT_TRUE(waitFor([&] {
        return phone->scalar(QStringLiteral("SELECT status FROM table_orders WHERE id = ?"), { sent.orderId }).toString()
            == QStringLiteral("rejected");
    }));
    phone->context->waiterSyncListener().stopPollingListener();
    // The poll that brought it ends before the phone's program does.
    EXPECT_TRUE(waitFor([&] { return !phone->context->waiterSyncListener().isBusy(); }));
    drainDatabase(phone->context->database());
}

} // namespace
} // namespace tarvo::test
