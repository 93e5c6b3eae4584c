#include "cloud/business_feed.h"
#include "restaurant_fixture.h"

#include "cloud/stand_in_fixture.h"
#include "data/app_settings.h"

#include <QJsonArray>

#include <atomic>

namespace tarvo::test {
namespace {

using namespace std::chrono_literals;

// The business and the register's device id must be the same when the account is set up and when
// the feed is pulled.
const QString kBusiness = QStringLiteral("biz-1");
const QString kRegister = QStringLiteral("TARVO-0001");
const QByteArray kRegisterKey = "register-key-0001";

// The register's side as the feed client does it: every approved event of a waiter device,
// named by its origin so that a repeated post is one order.
restaurant::IncomingTableOrder incomingFromFeed(const QJsonObject& event)
{
    // The two posts arrive as separate events, so the event id cannot tell a repeat. The key made
    // below from the sending device, its local order id and the creation time can, provided that a
    // repost carries the same three values.
    const QJsonObject payload = event.value(QStringLiteral("payload")).toObject();
    restaurant::IncomingTableOrder order;
    order.eventId = event.value(QStringLiteral("id")).toString();
    order.status = QStringLiteral("approved");
    order.source = QStringLiteral("waiter_mobile");
    order.tableId = payload.value(QStringLiteral("table_id")).toString();
    for (const QJsonValue& item : payload.value(QStringLiteral("items")).toArray())
        order.items.append(item.toObject().toVariantMap());
    order.approvedByUserId = payload.value(QStringLiteral("approved_by_user_id")).toInteger();
    // The waiter who approved the order on the phone also becomes its assigned waiter on the
    // register.
    order.assignedWaiterId = order.approvedByUserId;
    order.originKey = restaurant::waiterOrderOriginKey(event.value(QStringLiteral("source_device_id")).toString(),
        payload.value(QStringLiteral("local_table_order_id")).toInteger(), payload.value(QStringLiteral("created_at")).toString());
    return order;
}

class WaiterOrderFeed : public RestaurantFixture { };

// The phone's first post reaches the feed but its reply never comes back; the phone posts again
// and the register still ends with one order and one stock take.
TEST_F(WaiterOrderFeed, ALostReplyAndTheRepostGiveTheRegisterOneOrder)
{
    CloudStandIn standIn;
    standIn.onServer([](cloudserver::CloudService& s) {
        s.addAccount({ QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre") });
        s.addBusiness(kBusiness, QStringLiteral("Deneme Kafe"), QStringLiteral("patron@kafe.test"), kRegister);
    });
    // Atomic because the fault callback may be asked from another thread than the test's.
    std::atomic<int> pushes { 0 };
    standIn.setFault([&pushes](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        // The counter moves only for the push function, since the comparison before it
        // short-circuits: the first push sees 0 and is delayed, the second sees 1 and passes, and
        // other calls leave the one fault unspent.
        if (function != QStringLiteral("business-sync-push") || pushes++ > 0)
            return std::nullopt;
        cloudserver::CloudFault late;
        late.kind = cloudserver::CloudFault::Kind::Delay;
        late.delayMs = 120000; // far beyond the phone's first wait: the reply is as good as lost
        return late;
    });

    // The last argument gives this device a wait of one second, so the delayed reply makes the
    // first post fail quickly.
    CloudDevice phone(standIn.baseUrl(), standIn.anonKey(), { testCaCertificate() }, {}, QStringLiteral("phone-machine"), 1s);
    const QString phoneCode = await(phone.codes.deviceCode());
    // The phone's code has to be a member of the business before the phone pairs with it.
    standIn.onServer([&](cloudserver::CloudService& s) { s.addMember(kBusiness, phoneCode, QStringLiteral("mobile")); });
    phone.pair(kBusiness, cloud::kMobileRole);
    // The repost goes through a publisher with a 60 second wait, so a slow machine does not turn
    // the second attempt into another lost reply.
    cloud::BusinessEventPublisher patient(phone.edge, phone.loader, phone.clock, 60s);
    int attempts = 0;
    restaurant::TableOrderService phoneOrders { restaurant::TableOrderService::Services {
        .database = db.get(),
        .clock = clock,
        .waiterTables = &waiterTables,
        .publish = [&](QString type, core::OrderedJson payload, QString) {
            // Attempt 0 takes the short wait; later attempts take the long one.
            cloud::BusinessEventPublisher& publisher = attempts++ == 0 ? phone.events : patient;
            return publisher.publishBusinessEvent(std::move(type), std::move(payload));
        },
        .sessionRight = [this](QString module, QString key) { return right(module, key); },
        .sessionUserId = {},
        .sessionMayTakePayment = {},
        .restaurantMode = [] { return true; },
        .kitchen = nullptr,
    } };

    const qint64 ayran = addProduct(QStringLiteral("Ayran"), 10, 15);
    const restaurant::WaiterSendResult sent = await(phoneOrders.sendWaiterOrderToKitchen(
        { line(ayran, 2, 15, QStringLiteral("Ayran")) }, {}, QStringLiteral("t1"), QStringLiteral("Bahçe 1"), 7));
    // The order is stored locally although its post counts as failed, which is what leaves
    // something to publish again.
    ASSERT_GT(sent.orderId, 0);
    EXPECT_FALSE(sent.published);
    // One pending order is published and gets its remote event id; the next run then finds none,
    // so a successful post is not repeated.
    EXPECT_EQ(await(phoneOrders.publishPendingWaiterOrders()), 1);
    EXPECT_FALSE(order(sent.orderId).value("remote_event_id").toString().isEmpty());
    EXPECT_EQ(await(phoneOrders.publishPendingWaiterOrders()), 0);

    // The register: its own database and catalogue with the same product and table.
    TempFolders registerFolders;
    std::unique_ptr<data::DatabaseService> registerDb = makeDatabase(registerFolders.dataFolder());
    // The schemas come first because the product and table rows are written into them.
    await(registerDb->run([](data::Sql& sql) {
        restaurant::prepareRestaurantSchema(sql);
        cloud::prepareFeedSchema(sql);
        sql.insert(QStringLiteral("INSERT INTO products (id, name, stock, price) VALUES (1, 'Ayran', 10, 15)"));
        data::writeAppSetting(sql, QStringLiteral("qr_menu_tables"), QStringLiteral(R"([{"id":"t1","name":"Bahçe 1"}])"));
    }));
    // The register's product was inserted with the fixed id 1, so the phone's product must have
    // the same id for the order line to mean the same article.
    ASSERT_EQ(ayran, 1);
    restaurant::TableOrderService registerOrders { restaurant::TableOrderService::Services {
        .database = registerDb.get(), .clock = clock, .waiterTables = nullptr, .publish = {}, .sessionRight = {},
        .sessionUserId = {}, .sessionMayTakePayment = {}, .restaurantMode = {}, .kitchen = nullptr } };

    StandInCaller caller(standIn);
    // Sequence 0 asks for the feed from its beginning, so both posts are included.
    const StandInReply pulled = caller.call({ QStringLiteral("business-sync-pull"),
        QJsonObject { { QStringLiteral("device_id"), kRegister }, { QStringLiteral("business_id"), kBusiness },
            { QStringLiteral("since_event_seq"), 0 } },
        kRegisterKey });
    ASSERT_EQ(pulled.status, 200) << pulled.raw.toStdString();
    const QJsonArray feed = pulled.body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(feed.size(), 2); // both posts reached the feed
    QList<restaurant::IncomingOrderOutcome> outcomes;
    // Stored one after the other in feed order, so the first event creates the order and the
    // second meets it already there.
    for (const QJsonValue& event : feed)
        outcomes.append(await(registerOrders.storeIncomingTableOrder(incomingFromFeed(event.toObject()))).outcome);
    EXPECT_EQ(outcomes,
        QList<restaurant::IncomingOrderOutcome>(
            { restaurant::IncomingOrderOutcome::stored, restaurant::IncomingOrderOutcome::alreadyStored }));
    // Two of ten are sold, so the register holds 8 after both events; a second take would leave 6.
    // The phone's own stock is also 8, as its repost took nothing more.
    EXPECT_EQ(await(registerDb->run([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM table_orders")); })).toInt(), 1);
    EXPECT_EQ(await(registerDb->run([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT stock FROM products WHERE id = 1")); })).toInt(), 8);
    EXPECT_EQ(stockOf(ayran), 8);
}

} // namespace
} // namespace tarvo::test
