// The stand-in's push messages, which take the place of the platform's push service here: a waiter
// order or call queued for every other device of the business, handed out once, and a waiter device
// whose push layer they feed.

#include "cloud_fixture.h"
#include "feed_device.h"
#include "stand_in_fixture.h"

#include "cloud/cloud_edge.h"
#include "cloud/push_status_service.h"
#include "core/ordered_json.h"

namespace tarvo::test {
namespace {

using Storage = CloudStandIn::Storage;

// A push layer fed by what the stand-in queued for this device.
class StandInPushMessaging final : public platform::PushMessaging {
public:
    // Keeps a reference only, so the device that owns the edge must outlive this object.
    explicit StandInPushMessaging(cloud::CloudEdge& edge)
        : m_edge(edge)
    {
    }
    bool isSupported() const override { return true; }

    // Fetches the queued messages and hands each to the listeners; how many came.
    int fetch()
    {
        // The shared request fields come from the edge itself, so the pull is made as this very
        // device; only the business is added.
        core::OrderedJson body = await(m_edge.cloudRequestBase());
        body.insert(QStringLiteral("business_id"), QStringLiteral("biz"));
        const cloud::EdgeCallResult reply = await(m_edge.postEdgeFunction(QStringLiteral("push-messages-pull"), body,
            std::chrono::seconds(30), { QStringLiteral("yok"), QStringLiteral("olmadı") }));
        // ASSERT cannot be used in a function that returns a value. After a failure the method
        // goes on and counts whatever messages the reply has.
        EXPECT_TRUE(reply.ok) << reply.message.toStdString();
        const QJsonArray messages = reply.reply.value(QStringLiteral("messages")).toArray();
        // The messages are emitted in the order they came and before fetch() returns, so a
        // directly connected listener has seen them all by then.
        for (const QJsonValue& message : messages)
            emit messageReceived(message.toObject().toVariantMap());
        return int(messages.size());
    }

private:
    cloud::CloudEdge& m_edge;
};

// One business with two phones: the phone publishes and the waiter receives.
class PushRouteTest : public ::testing::TestWithParam<Storage> {
protected:
    PushRouteTest()
    {
        CloudStandIn::Options options;
        options.storage = GetParam();
        standIn = std::make_unique<CloudStandIn>(options);
        waiter = std::make_unique<FeedDevice>(standIn->baseUrl(), standIn->anonKey(), QStringLiteral("machine-waiter"));
        phone = std::make_unique<FeedDevice>(standIn->baseUrl(), standIn->anonKey(), QStringLiteral("machine-phone"));
        // The codes are read here, on the test's side, so that the lambda for the server needs
        // nothing but finished strings.
        const QString waiterCode = waiter->code();
        const QString phoneCode = phone->code();
        standIn->onServer([&](cloudserver::CloudService& s) {
            s.addBusiness(QStringLiteral("biz"), QStringLiteral("Deneme Kafe"), {}, QStringLiteral("TARVO-0000"));
            s.addMember(QStringLiteral("biz"), waiterCode, QStringLiteral("mobile"));
            s.addMember(QStringLiteral("biz"), phoneCode, QStringLiteral("mobile"));
        });
        waiter->pair(QStringLiteral("biz"), cloud::kMobileRole);
        phone->pair(QStringLiteral("biz"), cloud::kMobileRole);
    }
    void publish(const QString& type, const QJsonObject& payload)
    {
        // Published by the phone, which makes it the sender. A failed ASSERT leaves only this
        // helper, not the test that called it.
        const cloud::BusinessEventPushResult pushed
            = await(phone->context->businessEvents().publishBusinessEvent(type, core::OrderedJson::fromJsonValue(payload)));
        ASSERT_TRUE(pushed.ok) << pushed.message.value_or(QString()).toStdString();
    }

    // Declared first and so destroyed last: the server is still there while the two devices go.
    std::unique_ptr<CloudStandIn> standIn;
    std::unique_ptr<FeedDevice> waiter;
    std::unique_ptr<FeedDevice> phone;
};

TEST_P(PushRouteTest, WaiterOrdersAndCallsReachTheOtherDevicesOnceAndTurnTheWaiterToFastPolling)
{
    StandInPushMessaging waiterPush(waiter->context->cloudEdge());
    StandInPushMessaging phonePush(phone->context->cloudEdge());
    cloud::MobileWaiterSyncListener& listener = waiter->context->waiterSyncListener();
    cloud::PushStatusService push(waiterPush, &listener);
    // Both listeners are connected before the first fetch, since a message is emitted once and not
    // kept for later ones.
    QStringList types;
    int signals_ = 0;
    QObject::connect(&waiterPush, &platform::PushMessaging::messageReceived,
        [&types](const QVariantMap& data) { types.append(data.value(QStringLiteral("type")).toString()); });
    QObject::connect(&push, &cloud::PushStatusService::pushSignal, [&signals_] { ++signals_; });

    publish(QStringLiteral("table_order_submitted"),
        QJsonObject { { QStringLiteral("table_id"), QStringLiteral("7") }, { QStringLiteral("items"), QJsonArray { saleItem(1, 1, 10) } } });
    publish(QStringLiteral("waiter_call"), QJsonObject { { QStringLiteral("table_id"), QStringLiteral("7") } });
    // An ordinary order is published too but queues no push message, so three events give two
    // messages.
    publish(QStringLiteral("order_created"), QJsonObject { { QStringLiteral("items"), QJsonArray { saleItem(1, 1, 10) } } });

    EXPECT_EQ(waiterPush.fetch(), 2);
    // table_order_submitted arrives under the type waiter_order, while waiter_call keeps its name.
    EXPECT_EQ(types, (QStringList { QStringLiteral("waiter_order"), QStringLiteral("waiter_call") }));
    EXPECT_EQ(signals_, 2);
    // The first fetch emptied the queue.
    EXPECT_EQ(waiterPush.fetch(), 0);
    EXPECT_EQ(phonePush.fetch(), 0); // nothing for the sender itself

    // The waiter shell's start on a platform with push.
    listener.startWaiterSyncListener(5);
    push.switchToSyncFallback(5);
    EXPECT_EQ(push.mode(), cloud::PushNotificationMode::syncFallback);
    // The interval is in milliseconds, so 2000 is the 2 seconds the banner text names; the two
    // must be changed together.
    EXPECT_EQ(namedTimer(&listener, cloud::kWaiterSyncTimerName)->interval(), 2000);
    EXPECT_EQ(cloud::pushModeBannerText(push.mode()), QStringLiteral("Push kapalı — siparişler 2 sn aralıkla kontrol ediliyor"));
    // A poll may still be under way; it is allowed to end before the listener is stopped and the
    // local push objects go.
    ASSERT_TRUE(waitFor([&listener] { return !listener.isBusy(); }));
    listener.stopPollingListener();
}

TEST_P(PushRouteTest, AStrangerGetsNoMessages)
{
    StandInCaller stranger(*standIn);
    // This device code was never added as a member of the business, so its pull is refused with
    // 403 and not answered with an empty list.
    const StandInReply reply = stranger.call({ QStringLiteral("push-messages-pull"),
        QJsonObject { { QStringLiteral("device_id"), QStringLiteral("TARVO-0009") }, { QStringLiteral("business_id"), QStringLiteral("biz") } },
        "k9" });
    EXPECT_EQ(reply.status, 403);
}

INSTANTIATE_TEST_SUITE_P(Storages, PushRouteTest, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

} // namespace
} // namespace tarvo::test
