#include "feed_device.h"
#include "stand_in_fixture.h"

#include "auth/staff_session.h"
#include "core/business_profile_source.h"
#include "data/app_settings.h"
#include "mobile/mobile_sale_service.h"
#include "restaurant/table_order_service.h"
#include "sales/cart_line.h"
#include "sales/sale_request.h"

#include <QUuid>

#include <atomic>

namespace tarvo::test {
namespace {

// The key of each post: the device code, then the poster's own key or a random UUID made for that
// post alone.
TEST(BusinessEventKeys, EveryPostCarriesAKeyOfTheDevice)
{
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    CloudDevice device { server.baseUrl(), QStringLiteral("anahtar"), { testCaCertificate() } };
    device.pair(QStringLiteral("biz-1"));
    server.answerAlways({ 200, R"({"success":true,"event_id":1,"event_seq":1})" });
    // This is the prefix that all keys of the device are expected to carry, followed by a colon.
    const QString code = cloud::deviceCodeFor(QStringLiteral("machine-1"));
    const QString given = QStringLiteral("table_order:5:2026-03-04T10:20:30.000");
    // Two rounds of two posts put the given key at positions 0 and 2 and the generated ones at 1
    // and 3.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(await(device.events.publishBusinessEvent(QStringLiteral("table_order_approved"), core::OrderedJson::object(), given)).ok);
        ASSERT_TRUE(await(device.events.publishBusinessEvent(QStringLiteral("stock_adjusted"), core::OrderedJson::object())).ok);
    }
    ASSERT_EQ(server.seen.size(), 4u);
    QStringList keys;
    for (const EdgeSeen& seen : server.seen)
        keys.append(jsonObjectOf(seen.body).value(QStringLiteral("event_key")).toString());

    EXPECT_EQ(keys[0], code + QLatin1Char(':') + given);
    // A key handed in by the poster is not made unique per post; this sameness is what lets the
    // server recognise a repeat.
    EXPECT_EQ(keys[2], keys[0]);
    for (const QString& generated : { keys[1], keys[3] }) {
        SCOPED_TRACE(generated.toStdString());
        ASSERT_TRUE(generated.startsWith(code + QLatin1Char(':')));
        // The offset skips the code and its colon. Text that is no UUID would give a null one,
        // which the next check catches.
        const QUuid uuid = QUuid::fromString(generated.mid(code.size() + 1));
        EXPECT_FALSE(uuid.isNull());
        EXPECT_EQ(uuid.version(), QUuid::Random);
    }
    // Two posts without a key of their own count as two events, even with the same type and
    // payload.
    EXPECT_NE(keys[1], keys[3]);
}

const QString kBusiness = QStringLiteral("biz-1");
const QString kRegister = QStringLiteral("TARVO-0001");
const QByteArray kRegisterKey = "register-key-0001";

// A phone of a restaurant, its owner signed in, paired with a business on the stand-in.
class ResendingPosters : public ::testing::Test {
protected:
    ResendingPosters()
        : phone(standIn.baseUrl(), standIn.anonKey(), QStringLiteral("machine-phone"))
        , caller(standIn)
    {
        code = phone.code();
        // The business and both memberships are entered before the phone pairs with them. The
        // phone's device code is read first because its membership is stored under it.
        standIn.onServer([this](cloudserver::CloudService& s) {
            s.addBusiness(kBusiness, QStringLiteral("Deneme Kafe"), {}, kRegister);
            s.addMember(kBusiness, kRegister, QStringLiteral("primary"), kRegisterKey);
            s.addMember(kBusiness, code, QStringLiteral("mobile"));
        });
        phone.pair(kBusiness, cloud::kMobileRole, kRegister);
        // Both tests sell two of this product at 15, well within the stock of 10.
        phone.exec(QStringLiteral("INSERT INTO products (id, name, stock, price, is_stock_tracked) VALUES (1, 'Ayran', 10, 15, 1)"));
        owner = phone.signInOwner(true);
        // While losing, every push is stored and its answer lost, the client's own resends included.
        standIn.setFault([this](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
            // Only pushes are hit, so the pull in phoneEvents() gets its answer even while answers
            // are being lost.
            if (function != QStringLiteral("business-sync-push") || !losing)
                return std::nullopt;
            cloudserver::CloudFault fault;
            fault.kind = cloudserver::CloudFault::Kind::Lost;
            return fault;
        });
    }

    // The events of the phone on the feed, and the key each was stored under.
    QList<std::pair<QJsonObject, QString>> phoneEvents()
    {
        const StandInReply pulled = caller.call({ QStringLiteral("business-sync-pull"),
            QJsonObject { { QStringLiteral("device_id"), kRegister }, { QStringLiteral("business_id"), kBusiness },
                { QStringLiteral("since_event_seq"), 0 } },
            kRegisterKey });
        EXPECT_EQ(pulled.status, 200) << pulled.raw.toStdString();
        QList<std::pair<QJsonObject, QString>> events;
        standIn.onServer([&](cloudserver::CloudService& s) {
            // The lookup runs inside the server call on a connection of its own.
            const std::unique_ptr<cloudserver::CloudSql> sql = s.openAnotherConnection();
            for (const QJsonValue& value : pulled.body.value(QStringLiteral("events")).toArray()) {
                const QJsonObject event = value.toObject();
                // The feed gives the id as a string, so it is turned into a number for the query.
                const cloudserver::SqlRows key = sql->query(
                    QStringLiteral("SELECT event_key FROM events WHERE id = ?"), { event.value(QStringLiteral("id")).toString().toLongLong() });
                events.append({ event, key.value(0).value(0).toString() });
            }
        });
        return events;
    }

    CloudStandIn standIn;
    FeedDevice phone;
    StandInCaller caller;
    QString code;
    QVariantMap owner;
    // Starts as true so that the first post of each test loses its answer; a test clears it before
    // sending again.
    std::atomic<bool> losing { true };
};

// A waiter order whose answer was lost is posted again by the pending round under the same key: the
// feed keeps the first event, and the order is marked with its id.
TEST_F(ResendingPosters, AWaiterOrderIsOneEventHoweverOftenItIsPosted)
{
    restaurant::TableOrderLine line;
    line.productId = 1;
    line.productName = QStringLiteral("Ayran");
    line.quantity = 2;
    line.unitPrice = 15;
    restaurant::TableOrderService& orders = phone.context->tableOrders();
    const restaurant::WaiterSendResult sent = await(
        orders.sendWaiterOrderToKitchen({ line }, {}, QStringLiteral("t1"), QStringLiteral("Bahçe 1"), owner.value("id").toLongLong()));
    // The order is kept on the phone although the post seems to have failed, and this local id is
    // what the later round and the key build on.
    ASSERT_GT(sent.orderId, 0) << sent.message.value_or(QString()).toStdString();
    EXPECT_FALSE(sent.published);
    EXPECT_EQ(phoneEvents().size(), 1) << "stored, though its answer was lost";

    losing = false;
    // The return value counts the orders that got through, here the one left pending.
    EXPECT_EQ(await(orders.publishPendingWaiterOrders()), 1);
    const QList<std::pair<QJsonObject, QString>> events = phoneEvents();
    ASSERT_EQ(events.size(), 1);
    const QJsonObject& event = events[0].first;
    EXPECT_EQ(event.value(QStringLiteral("event_type")).toString(), QStringLiteral("table_order_approved"));
    const QString createdAt = event.value(QStringLiteral("payload")).toObject().value(QStringLiteral("created_at")).toString();
    EXPECT_FALSE(createdAt.isEmpty());
    // The key joins the device code, the order id and the creation time, as in
    // code:table_order:5:time. The time must be the one saved with the order; taking the time of
    // the resend would make a second event.
    EXPECT_EQ(events[0].second, code + QStringLiteral(":table_order:%1:").arg(sent.orderId) + createdAt);
    // The phone learns the event id only from the second answer, and it has to be the id of the
    // event stored the first time.
    EXPECT_EQ(phone.scalar(QStringLiteral("SELECT remote_event_id FROM table_orders WHERE id = ?"), { sent.orderId }).toString(),
        event.value(QStringLiteral("id")).toString());
}

// A quick sale whose answer was lost waits in the outbox and goes out again under the same key.
TEST_F(ResendingPosters, AQuickSaleIsOneEventHoweverOftenItIsSent)
{
    sales::CartLine line = sales::initCartLine(QStringLiteral("1"), {}, 1, 15, std::nullopt, std::nullopt);
    line.quantity = 2;
    // The amount of 30 is the line's total, two at 15.
    const mobile::MobileSaleOutcome sold = await(phone.context->mobileSales().completeMobileSale({ line }, sales::kPaymentCash, 0, 30));
    // The sale counts as recorded even though publishing it failed, so a lost answer does not undo
    // it.
    ASSERT_EQ(sold.kind, mobile::MobileSaleOutcome::Kind::recorded);
    EXPECT_FALSE(sold.publish.ok);
    EXPECT_EQ(await(phone.context->mobileSales().outbox()).size(), 1);

    losing = false;
    // Here 0 is the good result although one sale was waiting, unlike the pending round for waiter
    // orders, which gives 1 for its success.
    EXPECT_EQ(await(phone.context->mobileSales().resendOutbox()), 0);
    const QList<std::pair<QJsonObject, QString>> events = phoneEvents();
    ASSERT_EQ(events.size(), 1);
    const QJsonObject payload = events[0].first.value(QStringLiteral("payload")).toObject();
    EXPECT_EQ(payload.value(QStringLiteral("local_order_id")).toInteger(), sold.orderId);
    // The key is built from the sale's local id and the creation time in the payload, so both must
    // survive the wait in the outbox unchanged.
    EXPECT_EQ(events[0].second,
        code + QStringLiteral(":order:%1:").arg(sold.orderId) + payload.value(QStringLiteral("created_at")).toString());
}

} // namespace
} // namespace tarvo::test
