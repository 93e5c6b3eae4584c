/*
 * Runs a cloud server in the test process and checks its sign-in, device keys, event feed,
 * pairing, guest orders, backups and support access, on SQLite and on PostgreSQL. Tests prepare
 * data inside onServer, which hands them the service, then speak HTTP through a StandInCaller and
 * compare statuses and bodies. Where it matters which posts share a commit, calls go straight to
 * the service as a batch. Later suites run many device coroutines at once and hold their answers
 * against the stored feed. The common measure is event_seq: it counts from 1 in a business, and a
 * refused or repeated post must not use a number up.
 */
#include "stand_in_fixture.h"
#include "support/waits.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>

namespace tarvo::test {
namespace {

using cloudserver::CloudService;
using Storage = CloudStandIn::Storage;

// The fixture adds both devices to this business without a key. The first accepted call a device
// makes with its key binds the key to its code, so tests that depend on a bound key make such a
// call first.
const QString kBusiness = QStringLiteral("biz-1");
const QString kPrimary = QStringLiteral("TARVO-0001");
const QString kPhone = QStringLiteral("TARVO-0002");
const QByteArray kPrimaryKey = "primary-key-0001";
const QByteArray kPhoneKey = "phone-key-0002";

// gtest builds a new fixture for each test and each storage, so a test starts with its own server,
// an empty feed and the clock back at its first value. The two accounts, one business and two
// members set up here are shared ground; tests add what else they need through onServer.
class StandIn : public ::testing::TestWithParam<Storage> {
protected:
    // options() runs while the fixture is still being built and hands the server a lambda that
    // reads now. That works because now is declared before standIn and so is already initialised.
    // The caller comes last because it takes its address and key from the running server.
    StandIn()
        : standIn(options())
        , caller(standIn)
    {
        standIn.onServer([](CloudService& s) {
            // The second account differs by its last argument, false: its password is right, yet
            // sign-in must refuse it as not confirmed. The business belongs to the first account
            // and has the primary register as its main device.
            s.addAccount({ QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre") });
            s.addAccount({ QStringLiteral("yeni@kafe.test"), QStringLiteral("gizli-şifre"), false });
            s.addBusiness(kBusiness, QStringLiteral("Deneme Kafe"), QStringLiteral("patron@kafe.test"), kPrimary);
            s.addMember(kBusiness, kPhone, QStringLiteral("mobile"));
        });
    }

    CloudStandIn::Options options()
    {
        CloudStandIn::Options o;
        o.storage = GetParam();
        // The server asks this function for the time, so a test moves tokens, pairing codes and
        // rate limits forward by adding seconds to now instead of waiting. The value is atomic
        // because the server may read it from another thread than the test's.
        o.nowSecs = [this] { return now.load(); };
        // A page this small lets a handful of events show how a pull is cut into pages: six
        // waiting events come as four and then two.
        o.pullLimit = 4;
        return o;
    }

    // Posts one event and blocks until it is answered. No event key is sent, so apart from a sale
    // that the server recognises by its content, a second identical post is a second event. An
    // empty device key leaves the key header out altogether.
    StandInReply push(const QString& device, const QByteArray& key, const QString& type, QJsonObject payload,
        const QString& business = kBusiness)
    {
        return caller.call({ QStringLiteral("business-sync-push"),
            QJsonObject { { QStringLiteral("device_id"), device }, { QStringLiteral("business_id"), business },
                { QStringLiteral("event_type"), type }, { QStringLiteral("payload"), payload } },
            key });
    }
    // Asks for the events numbered above since, in the fixture's business. The answer leaves out
    // the asking device's own events, so which device pulls decides what a test can see.
    StandInReply pull(const QString& device, const QByteArray& key, qint64 since)
    {
        return caller.call({ QStringLiteral("business-sync-pull"),
            QJsonObject { { QStringLiteral("device_id"), device }, { QStringLiteral("business_id"), kBusiness },
                { QStringLiteral("since_event_seq"), since } },
            key });
    }
    // Sign-in is the one kind of call here whose function name is not enough: the caller also puts
    // the last argument into the address as the grant type. No device key or bearer token is sent,
    // only the public key.
    StandInReply signIn(const QString& email, const QString& password)
    {
        return caller.call({ QStringLiteral("auth/token"),
            QJsonObject { { QStringLiteral("email"), email }, { QStringLiteral("password"), password } }, {}, {}, true,
            QStringLiteral("password") });
    }
    StandInReply join(const QString& device, const QByteArray& key, const QString& code)
    {
        return caller.call({ QStringLiteral("business-pairing-join"),
            QJsonObject { { QStringLiteral("device_id"), device }, { QStringLiteral("pairing_code"), code },
                { QStringLiteral("device_label"), QStringLiteral("Mobil") } },
            key });
    }

    std::atomic<qint64> now { 1'800'000'000 };
    CloudStandIn standIn;
    StandInCaller caller;
};

// Gives an empty text when the body carries no message, so a comparison with the expected wording
// fails plainly.
QString messageOf(const StandInReply& reply) { return reply.body.value(QStringLiteral("message")).toString(); }

// Goes from refused sign-ins to a good one, then spends its refresh token and checks that the pair
// of tokens is replaced, that the spent token is refused and that its successor still works.
TEST_P(StandIn, PasswordSignInAndSingleUseRefreshTokens)
{
    const struct {
        QString email;
        QString password;
        QString description;
    } refusals[] = {
        { QStringLiteral("patron@kafe.test"), QStringLiteral("yanlış"), QStringLiteral("Invalid login credentials") },
        { QStringLiteral("kimse@kafe.test"), QStringLiteral("gizli-şifre"), QStringLiteral("Invalid login credentials") },
        { QStringLiteral("yeni@kafe.test"), QStringLiteral("gizli-şifre"), QStringLiteral("Email not confirmed") },
    };
    // A wrong password and an unknown address must get the same wording, so the answer does not
    // tell whether an account exists. The unconfirmed account is tried with its right password,
    // which shows that the confirmation is what stops it. None of the refusals may carry a token.
    for (const auto& r : refusals) {
        const StandInReply reply = signIn(r.email, r.password);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.body.value(QStringLiteral("error_description")).toString(), r.description);
        EXPECT_FALSE(reply.body.contains(QStringLiteral("access_token")));
    }

    const StandInReply signedIn = signIn(QStringLiteral("  Patron@Kafe.test "), QStringLiteral("gizli-şifre"));
    ASSERT_EQ(signedIn.status, 200);
    EXPECT_EQ(signedIn.body.value(QStringLiteral("expires_in")).toInt(), 3600);
    const QString refresh = signedIn.body.value(QStringLiteral("refresh_token")).toString();
    ASSERT_FALSE(refresh.isEmpty());

    // Refreshing uses the same path as signing in; the grant type in the query tells the two
    // apart, and the refresh token is the body's one field.
    const auto refreshWith = [&](const QString& token) {
        return caller.call({ QStringLiteral("auth/token"), QJsonObject { { QStringLiteral("refresh_token"), token } }, {}, {},
            true, QStringLiteral("refresh_token") });
    };
    const StandInReply rotated = refreshWith(refresh);
    ASSERT_EQ(rotated.status, 200);
    // A refresh hands out a new pair: neither the refresh token nor the access token may be the
    // one from the sign-in. Using the old token again is refused, and that refusal must leave the
    // new token usable, which is why the new one is tried last.
    const QString next = rotated.body.value(QStringLiteral("refresh_token")).toString();
    EXPECT_NE(next, refresh);
    EXPECT_NE(rotated.body.value(QStringLiteral("access_token")), signedIn.body.value(QStringLiteral("access_token")));
    EXPECT_EQ(refreshWith(refresh).status, 400) << "a refresh token is good once";
    EXPECT_EQ(refreshWith(next).status, 200);

    // Without the public key nothing is answered but a refusal.
    StandInReply keyless = caller.call({ QStringLiteral("auth/token"),
        QJsonObject { { QStringLiteral("email"), QStringLiteral("patron@kafe.test") }, { QStringLiteral("password"), QStringLiteral("gizli-şifre") } },
        {}, {}, false, QStringLiteral("password") });
    EXPECT_EQ(keyless.status, 401);
}

// Walks a tablet that belongs to no business through its refusals, then attaches it with the
// owner's access token and lets that token run out. The refusals come first because the successful
// attach makes the tablet a member.
TEST_P(StandIn, AccessTokensExpireAndAttachNeedsOne)
{
    const StandInReply signedIn = signIn(QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre"));
    const QByteArray token = signedIn.body.value(QStringLiteral("access_token")).toString().toUtf8();
    const QString tablet = QStringLiteral("TARVO-0003");
    // Sends the same tablet and the same device key each time, so the outcomes below differ only
    // through the bearer token, the mode, the named main register and the time.
    const auto attach = [&](const QByteArray& bearer, const QString& mode, const QString& primary) {
        return caller.call({ QStringLiteral("account-business-sync"),
            QJsonObject { { QStringLiteral("device_id"), tablet }, { QStringLiteral("mode"), mode },
                { QStringLiteral("primary_device_id"), primary }, { QStringLiteral("device_label"), QStringLiteral("Yönetici") } },
            "tablet-key", bearer });
    };
    // Three different reasons are told apart: no bearer token is 401, a main register that does
    // not exist is 404, and asking to become the main register of a business that has one is 409.
    EXPECT_EQ(attach({}, QStringLiteral("mobile"), kPrimary).status, 401);
    EXPECT_EQ(attach(token, QStringLiteral("mobile"), QStringLiteral("TARVO-9999")).status, 404);
    // The business already has its main register.
    EXPECT_EQ(attach(token, QStringLiteral("primary"), tablet).status, 409);

    // Both lines prepare what the attach must report. The backup of the main register supplies the
    // catalog with its one product, and the pushed event raises the feed to number 1, which comes
    // back as latest_event_seq.
    standIn.onServer([](CloudService& s) { s.storeBackup(kPrimary, kBusiness, QJsonObject { { QStringLiteral("products"), QJsonArray { 1 } } }); });
    push(kPrimary, kPrimaryKey, QStringLiteral("x"), {});
    const StandInReply attached = attach(token, QStringLiteral("mobile"), kPrimary);
    ASSERT_EQ(attached.status, 200) << attached.raw.toStdString();
    EXPECT_EQ(attached.body.value(QStringLiteral("success")), true);
    EXPECT_EQ(attached.body.value(QStringLiteral("business_id")).toString(), kBusiness);
    EXPECT_EQ(attached.body.value(QStringLiteral("company_name")).toString(), QStringLiteral("Deneme Kafe"));
    EXPECT_EQ(attached.body.value(QStringLiteral("role")).toString(), QStringLiteral("mobile"));
    EXPECT_EQ(attached.body.value(QStringLiteral("primary_device_id")).toString(), kPrimary);
    EXPECT_EQ(attached.body.value(QStringLiteral("latest_event_seq")).toInt(), 1);
    EXPECT_EQ(attached.body.value(QStringLiteral("catalog")).toObject().value(QStringLiteral("products")).toArray().size(), 1);
    // The tablet was never added with addMember, so this pull succeeds only if the attach made it
    // a member and accepted its key.
    EXPECT_EQ(pull(tablet, "tablet-key", 0).status, 200) << "the attached device is a member";

    // The sign-in happened at the fixture's first time and the token lasts 3600 seconds, so 3601
    // seconds later it is past its end. The same request that succeeded above now gets 401.
    now += 3601;
    EXPECT_EQ(attach(token, QStringLiteral("mobile"), kPrimary).status, 401) << "the access token lasts an hour";
}

// A device code belongs to the key that used it first. The test binds the phone's code, tries each
// way another installation could take it over, and then checks that the first key still works and
// the other still does not.
TEST_P(StandIn, ADeviceCodeStaysWithTheInstallationThatHoldsIt)
{
    // This accepted push binds the phone's code to its key. Without it the code would still be
    // free and the next call would bind the other key instead of being refused.
    ASSERT_EQ(push(kPhone, kPhoneKey, QStringLiteral("x"), {}).status, 200);
    const StandInReply stranger = push(kPhone, "another-key", QStringLiteral("x"), {});
    EXPECT_EQ(stranger.status, 401);
    EXPECT_EQ(messageOf(stranger), QStringLiteral("Cihaz doğrulanamadı."));
    EXPECT_EQ(pull(kPhone, "another-key", 0).status, 401);
    EXPECT_EQ(push(kPhone, {}, QStringLiteral("x"), {}).status, 401);

    // Claims a code outside any business. Claiming again with the same key must succeed too, so a
    // device that did not hear the first answer can simply repeat the call.
    const auto claim = [&](const QString& device, const QByteArray& key) {
        return caller.call({ QStringLiteral("device-claim"), QJsonObject { { QStringLiteral("device_id"), device } }, key });
    };
    // A free code is taken by the first key that claims it, and stays its.
    EXPECT_EQ(claim(QStringLiteral("TARVO-00C1"), "new-key").status, 200);
    EXPECT_EQ(claim(QStringLiteral("TARVO-00C1"), "new-key").status, 200);
    // The answer is 403 and not 401: the key fits the claimed code, but no business lists the
    // device as a member.
    EXPECT_EQ(push(QStringLiteral("TARVO-00C1"), "new-key", QStringLiteral("x"), {}).status, 403) << "a claim makes no member";

    // Held codes are refused with a reason the newcomer can act on, by a claim, a pairing code or an
    // attach from the account: the holder keeps working.
    QString code;
    // This one code serves two joins, the refused one in the list below and the holder's own at
    // the end, so a refused join must not use it up.
    standIn.onServer([&](CloudService& s) { code = s.addPairingCode(kBusiness); });
    const QString signedInToken = signIn(QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre"))
                                      .body.value(QStringLiteral("access_token")).toString();
    // The requests are made while this list is built. Apart from the device key they are in order:
    // the pairing code is a real one, merely in lower case, and the account token belongs to the
    // business's owner. The held device code is therefore the one thing left to refuse, and the
    // three routes must say so in the same way.
    const QList<std::pair<const char*, StandInReply>> refusals {
        { "claim", claim(kPhone, "another-key") },
        { "pairing", join(kPhone, "another-key", code.toLower()) },
        { "attach", caller.call({ QStringLiteral("account-business-sync"),
                        QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("mode"), QStringLiteral("mobile") },
                            { QStringLiteral("primary_device_id"), kPrimary } },
                        "another-key", signedInToken.toUtf8() }) },
    };
    for (const auto& [name, reply] : refusals) {
        SCOPED_TRACE(name);
        EXPECT_EQ(reply.status, 409);
        EXPECT_EQ(messageOf(reply), QStringLiteral("Cihaz kodu başka bir kurulumda kayıtlı."));
        // This flag lets a program recognise the case without comparing the message text.
        EXPECT_EQ(reply.body.value(QStringLiteral("device_code_taken")), true);
    }
    // A refusal must not rebind the code: after the three attempts the holder's key still pushes
    // and the other key is still unknown to it.
    EXPECT_EQ(push(kPhone, kPhoneKey, QStringLiteral("x"), {}).status, 200);
    EXPECT_EQ(push(kPhone, "another-key", QStringLiteral("x"), {}).status, 401);
    // The holder itself may pair again under its own key.
    EXPECT_EQ(join(kPhone, kPhoneKey, code).status, 200);
}

// Two devices post in turn, so the main register's events get the odd numbers and the phone's the
// even ones. Each device then pulls and must see the other's events alone, in order, with the page
// limit applied and with the sender's role taken from its membership.
TEST_P(StandIn, FeedCarriesOtherDevicesEventsWithTheirSourceInSequence)
{
    for (int i = 1; i <= 3; ++i) {
        const StandInReply pushed = push(kPrimary, kPrimaryKey, QStringLiteral("orders_updated"),
            QJsonObject { { QStringLiteral("local_order_id"), i }, { QStringLiteral("source_role"), QStringLiteral("guest") } });
        ASSERT_EQ(pushed.status, 200);
        // The phone posts after each of these, so the register's three events are numbered 1, 3
        // and 5, and the phone's 2, 4 and 6.
        EXPECT_EQ(pushed.body.value(QStringLiteral("event_seq")).toInt(), 2 * i - 1);
        push(kPhone, kPhoneKey, QStringLiteral("waiter_call"), QJsonObject { { QStringLiteral("table_id"), QString::number(i) } });
    }
    // Four at a time (the stand-in's limit here), the device's own events left out.
    StandInReply page = pull(kPhone, kPhoneKey, 0);
    ASSERT_EQ(page.status, 200);
    // Three events wait for the phone, fewer than the limit of four. Its own event 6 is the newest
    // in the feed, yet the cursor answered is 5, the last event handed out.
    QJsonArray events = page.body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 3);
    EXPECT_EQ(page.body.value(QStringLiteral("latest_event_seq")).toInt(), 5);
    EXPECT_EQ(page.body.value(QStringLiteral("company_name")).toString(), QStringLiteral("Deneme Kafe"));
    // The payload claimed the role "guest", but the feed must say "primary". The role beside an
    // event comes from what the server knows about the sender, not from what the sender wrote.
    const QJsonObject first = events[0].toObject();
    EXPECT_EQ(first.value(QStringLiteral("event_seq")).toInt(), 1);
    EXPECT_EQ(first.value(QStringLiteral("source_device_id")).toString(), kPrimary);
    EXPECT_EQ(first.value(QStringLiteral("source_role")).toString(), QStringLiteral("primary"));
    EXPECT_EQ(first.value(QStringLiteral("event_type")).toString(), QStringLiteral("orders_updated"));
    EXPECT_TRUE(first.value(QStringLiteral("id")).isString());
    // The program's own reader is run on the raw feed entry, so a change in the answer's shape
    // that would break the real client shows up here.
    EXPECT_EQ(cloud::readFeedEvent(first).payload.value(QStringLiteral("local_order_id")).toInt(), 1);

    // These six events are numbered 7 to 12. A pull from 5 gives four of them, 7 to 10, and the
    // cursor 10; the next pull from there gives the remaining two, 11 and 12.
    for (int i = 4; i <= 9; ++i)
        push(kPrimary, kPrimaryKey, QStringLiteral("orders_updated"), QJsonObject { { QStringLiteral("local_order_id"), i } });
    page = pull(kPhone, kPhoneKey, 5);
    events = page.body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 4);
    // The cursor of a full page must be the number of its last event. If it were the newest number
    // of the feed, the next pull would skip the events that did not fit.
    EXPECT_EQ(page.body.value(QStringLiteral("latest_event_seq")).toInt(), events.last().toObject().value(QStringLiteral("event_seq")).toInt());
    page = pull(kPhone, kPhoneKey, page.body.value(QStringLiteral("latest_event_seq")).toInt());
    EXPECT_EQ(page.body.value(QStringLiteral("events")).toArray().size(), 2);

    // The primary sees the phone's calls as from a mobile device.
    const QJsonArray phoneEvents = pull(kPrimary, kPrimaryKey, 0).body.value(QStringLiteral("events")).toArray();
    ASSERT_FALSE(phoneEvents.isEmpty());
    EXPECT_EQ(phoneEvents[0].toObject().value(QStringLiteral("source_role")).toString(), QStringLiteral("mobile"));

    // Neither a stranger nor a device of another business reads or writes the feed.
    EXPECT_EQ(push(QStringLiteral("TARVO-0009"), "k9", QStringLiteral("x"), {}).status, 403);
    EXPECT_EQ(pull(QStringLiteral("TARVO-0009"), "k9", 0).status, 403);
    // The key is good and the device is a member, but of another business than the one named in
    // the body, so membership is checked against that business.
    EXPECT_EQ(push(kPrimary, kPrimaryKey, QStringLiteral("x"), {}, QStringLiteral("biz-other")).status, 403);
}

// Whatever a device puts in its event, the devices that pull it read the same texts and the same
// payload back, in an answer that is valid JSON.
TEST_P(StandIn, FeedHandsBackTextsAndPayloadsAsTheyWereSent)
{
    // Holds what JSON has to escape: quotes, a backslash, tab, newline and two further control
    // characters. The last sign lies outside the 16-bit range, so Qt stores it as two units that
    // must stay together.
    const QString odd = QStringLiteral("Çay \"özel\" \\ sekme\tsatır\nson\u0001\u001f € 𝄞");
    const QString business = QStringLiteral("biz-odd");
    // The company name needs escaping as well, because it is written into each pull answer beside
    // the events. Both devices also stay members of the fixture's business, which lets the test
    // check that the two feeds are kept apart.
    standIn.onServer([&](CloudService& s) {
        s.addBusiness(business, QStringLiteral("Kafe \"Köşe\"\n\\Şube"), {});
        s.addMember(business, kPrimary, QStringLiteral("primary"));
        s.addMember(business, kPhone, QStringLiteral("mobile"));
    });
    // Each value has its own way of going wrong. 9007199254740991 is 2^53 - 1, the end of the
    // range in which a double holds whole numbers exactly. The text made of brackets would mislead
    // code that finds the end of a payload by counting brackets instead of parsing strings.
    const QJsonObject payload {
        { QStringLiteral("note"), odd },
        { QStringLiteral("empty"), QString() },
        { QStringLiteral("total"), 1234.5678 },
        { QStringLiteral("big"), qint64(9007199254740991) },
        { QStringLiteral("negative"), -0.25 },
        { QStringLiteral("flags"), QJsonArray { true, false, QJsonValue::Null } },
        { QStringLiteral("items"), QJsonArray { QJsonObject { { QStringLiteral("name"), odd }, { QStringLiteral("qty"), 2 } } } },
        { QStringLiteral("nested"), QJsonObject { { QStringLiteral("deep"), QJsonObject { { QStringLiteral("x"), QStringLiteral("}{][") } } } } },
    };
    // The odd text is the event type here as well as part of the payload, so it passes through two
    // different fields on its way back.
    const StandInReply pushed = push(kPrimary, kPrimaryKey, odd, payload, business);
    ASSERT_EQ(pushed.status, 200);
    ASSERT_EQ(push(kPrimary, kPrimaryKey, QStringLiteral("plain"), {}, business).status, 200);

    const StandInReply page = pull(kPhone, kPhoneKey, 0);
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body.value(QStringLiteral("events")).toArray().size(), 0); // another business's feed
    const StandInReply oddPage = caller.call({ QStringLiteral("business-sync-pull"),
        QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("business_id"), business },
            { QStringLiteral("since_event_seq"), 0 } },
        kPhoneKey });
    ASSERT_EQ(oddPage.status, 200);
    QJsonParseError error;
    // The raw bytes are parsed again because the caller's own parsing turns invalid JSON into an
    // empty object without saying so. Here the parse error itself is checked, and the bytes are
    // printed if there is one.
    const QJsonObject answer = QJsonDocument::fromJson(oddPage.raw, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << oddPage.raw.constData();
    EXPECT_EQ(answer.value(QStringLiteral("success")), QJsonValue(true));
    EXPECT_EQ(answer.value(QStringLiteral("company_name")).toString(), QStringLiteral("Kafe \"Köşe\"\n\\Şube"));
    // The new business counts for itself: its two events are 1 and 2, whatever other feeds hold.
    EXPECT_EQ(answer.value(QStringLiteral("latest_event_seq")).toDouble(), 2);
    const QJsonArray events = answer.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 2);
    const QJsonObject first = events[0].toObject();
    // A push answers the event's id as a number while the feed gives it as text, so one of them
    // has to be converted before they can be compared.
    EXPECT_EQ(first.value(QStringLiteral("id")).toString(), QString::number(pushed.body.value(QStringLiteral("event_id")).toInteger()));
    EXPECT_EQ(first.value(QStringLiteral("event_seq")).toDouble(), 1);
    EXPECT_EQ(first.value(QStringLiteral("event_type")).toString(), odd);
    EXPECT_EQ(first.value(QStringLiteral("source_device_id")).toString(), kPrimary);
    EXPECT_EQ(first.value(QStringLiteral("source_role")).toString(), QStringLiteral("primary"));
    EXPECT_FALSE(first.value(QStringLiteral("created_at")).toString().isEmpty());
    // Objects are compared by content, so the order in which the fields come back does not matter,
    // but a lost field, a changed number or a null turned into something else does.
    EXPECT_EQ(first.value(QStringLiteral("payload")).toObject(), payload);
    EXPECT_EQ(events[1].toObject().value(QStringLiteral("payload")).toObject(), QJsonObject());
    EXPECT_EQ(events[1].toObject().value(QStringLiteral("event_type")).toString(), QStringLiteral("plain"));
}

// A sale posted without an event key is recognised by its sender, its local order number and its
// creation time. The same three give the first event back; changing the time alone makes another
// sale.
TEST_P(StandIn, RepeatedSaleOfADeviceGivesTheFirstEventBack)
{
    const auto sale = [&](qint64 localId, const QString& createdAt) {
        return push(kPhone, kPhoneKey, QStringLiteral("order_created"),
            QJsonObject { { QStringLiteral("local_order_id"), localId }, { QStringLiteral("total_amount"), 30 },
                { QStringLiteral("items"), QJsonArray {} }, { QStringLiteral("created_at"), createdAt } });
    };
    // The second post repeats the first exactly and must be answered with the same id and number.
    // The third keeps the order number 7 but is an hour later, so it is stored. Its number is 2,
    // which shows that the repeat used none.
    const StandInReply first = sale(7, QStringLiteral("2026-03-04T10:00:00"));
    const StandInReply again = sale(7, QStringLiteral("2026-03-04T10:00:00"));
    EXPECT_EQ(again.body.value(QStringLiteral("event_id")), first.body.value(QStringLiteral("event_id")));
    EXPECT_EQ(again.body.value(QStringLiteral("event_seq")), first.body.value(QStringLiteral("event_seq")));
    const StandInReply later = sale(7, QStringLiteral("2026-03-04T11:00:00"));
    EXPECT_NE(later.body.value(QStringLiteral("event_id")), first.body.value(QStringLiteral("event_id")));
    EXPECT_EQ(later.body.value(QStringLiteral("event_seq")).toInt(), 2);
    // The phone sent the sales, so the register pulls to see them; three posts left two events.
    EXPECT_EQ(pull(kPrimary, kPrimaryKey, 0).body.value(QStringLiteral("events")).toArray().size(), 2);
}

// Follows one pairing code through use and expiry, then checks the lock after repeated wrong
// codes. The clock is moved between the parts so that the tries of one part do not count in the
// next.
TEST_P(StandIn, PairingCodesExpireAndTriesAreLimited)
{
    QString code;
    standIn.onServer([&](CloudService& s) {
        // The backup is what a joining device receives as its catalog. The code is given ten
        // minutes, and it is handed back so that the test can use the form in which the server
        // keeps it.
        s.storeBackup(kPrimary, kBusiness, QJsonObject { { QStringLiteral("users"), QJsonArray { QJsonObject {} } } });
        code = s.addPairingCode(kBusiness, QStringLiteral("kafe2026"), 10);
    });
    const QString tablet = QStringLiteral("TARVO-00A1");
    const StandInReply unknown = join(tablet, "tablet", QStringLiteral("YOKBÖYLE"));
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(messageOf(unknown), QStringLiteral("Eşleştirme kodu geçersiz veya süresi dolmuş."));

    // The code is typed with spaces around it and in lower case, as a person might enter it, and
    // must still be found.
    const StandInReply joined = join(tablet, "tablet", QStringLiteral(" kafe2026 "));
    ASSERT_EQ(joined.status, 200);
    EXPECT_EQ(joined.body.value(QStringLiteral("business_id")).toString(), kBusiness);
    EXPECT_EQ(joined.body.value(QStringLiteral("company_name")).toString(), QStringLiteral("Deneme Kafe"));
    EXPECT_EQ(joined.body.value(QStringLiteral("primary_device_id")).toString(), kPrimary);
    // Nothing has been posted yet, so the new device starts at 0 and will pull the feed from its
    // beginning. The catalog's one user comes from the stored backup.
    EXPECT_EQ(joined.body.value(QStringLiteral("latest_event_seq")).toInt(), 0);
    EXPECT_EQ(joined.body.value(QStringLiteral("catalog")).toObject().value(QStringLiteral("users")).toArray().size(), 1);

    // Eleven minutes are past the code's ten. The wording is the same as for a code that never
    // existed, so the answer does not give away that this one was once good.
    now += 11 * 60;
    EXPECT_EQ(messageOf(join(QStringLiteral("TARVO-00A2"), "other", code)), QStringLiteral("Eşleştirme kodu geçersiz veya süresi dolmuş."));

    // Five wrong codes lock the caller out for a while, the right code included, whatever device code
    // it asks with; once the lock time passes the right code joins.
    now += 16 * 60;
    QString fresh;
    // Two tries have failed by now, the unknown code and the expired one. The sixteen minutes just
    // added put them behind, otherwise the five wrong codes below would reach the lock early and
    // get 429 instead of 400. The new code lasts sixty minutes, so it is still good after the lock
    // has passed.
    standIn.onServer([&](CloudService& s) { fresh = s.addPairingCode(kBusiness, {}, 60); });
    // Both the guessed code and the device code change with each try, from TARVO-00A3 to
    // TARVO-04A3, so what adds up is the caller's tries and not those of one device.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(join(QStringLiteral("TARVO-0%1A3").arg(i), "g", QStringLiteral("TAHMIN%1").arg(i)).status, 400) << i;
    EXPECT_EQ(join(QStringLiteral("TARVO-00A3"), "g", fresh).status, 429);
    EXPECT_EQ(join(QStringLiteral("TARVO-00A4"), "h", fresh).status, 429) << "another device code is locked too";
    // One second more than fifteen minutes ends the lock. The code that was refused twice during
    // the lock now works, so those refusals did not spend it.
    now += 15 * 60 + 1;
    EXPECT_EQ(join(QStringLiteral("TARVO-00A4"), "h", fresh).status, 200);
}

// Covers a guest's order from the menu page: the table's token is needed, the accepted order
// reaches the feed without that token, a table may send a limited number a minute, and the report
// counts what was accepted.
TEST_P(StandIn, GuestOrdersNeedTheTableTokenAndArePaced)
{
    standIn.onServer([](CloudService& s) { s.addMenuTable(kBusiness, QStringLiteral("deneme-kafe"), QStringLiteral("t1"), QStringLiteral("masa-jetonu")); });
    // A guest has no device key, no account and not even the public key, so the last argument
    // leaves the apikey header out. The table token in the body is what the order is judged by;
    // withToken false drops the field entirely instead of sending it empty.
    const auto order = [&](const QString& token, bool withToken = true) {
        QJsonObject body { { QStringLiteral("slug"), QStringLiteral("deneme-kafe") }, { QStringLiteral("table_id"), QStringLiteral("t1") },
            { QStringLiteral("table_name"), QStringLiteral("Bahçe 1") },
            { QStringLiteral("items"), QJsonArray { QJsonObject { { QStringLiteral("product_id"), 5 }, { QStringLiteral("product_name"), QStringLiteral("Çay") },
                                       { QStringLiteral("quantity"), 2 }, { QStringLiteral("unit_price"), 12.5 } } } } };
        if (withToken)
            body.insert(QStringLiteral("table_token"), token);
        return caller.call({ QStringLiteral("qr-order-submit"), body, {}, {}, false });
    };
    // No token and a token wrong in its last letter are both refused. Neither may count towards
    // the table's limit, since the test later needs thirty accepted orders within the same minute.
    EXPECT_EQ(order({}, false).status, 403);
    EXPECT_EQ(order(QStringLiteral("masa-jetonx")).status, 403);
    const StandInReply accepted = order(QStringLiteral("masa-jetonu"));
    ASSERT_EQ(accepted.status, 200) << accepted.raw.toStdString();
    // A browser lets a page served from another address read the answer only when this header
    // permits it.
    EXPECT_EQ(accepted.header("Access-Control-Allow-Origin"), "*");

    const QJsonArray events = pull(kPrimary, kPrimaryKey, 0).body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 1);
    const QJsonObject event = events[0].toObject();
    EXPECT_EQ(event.value(QStringLiteral("event_type")).toString(), QStringLiteral("table_order_submitted"));
    // No member device sent the order, so the feed marks its role as "guest", and the payload
    // names its source.
    EXPECT_EQ(event.value(QStringLiteral("source_role")).toString(), QStringLiteral("guest"));
    const QJsonObject payload = event.value(QStringLiteral("payload")).toObject();
    EXPECT_EQ(payload.value(QStringLiteral("source")).toString(), QStringLiteral("qr_cloud"));
    // The token must not travel on: the stored payload is handed to the devices that pull the
    // feed.
    EXPECT_FALSE(payload.contains(QStringLiteral("table_token")));
    EXPECT_EQ(cloud::readEventOrderItems(payload.value(QStringLiteral("items"))).size(), 1);

    // One order has been accepted already and the loop adds 29, which makes 30 in the same minute
    // as the clock stands still. The next one is refused, and sixty seconds later the table may
    // order again.
    for (int i = 1; i < 30; ++i)
        ASSERT_EQ(order(QStringLiteral("masa-jetonu")).status, 200) << i;
    EXPECT_EQ(order(QStringLiteral("masa-jetonu")).status, 429);
    now += 60;
    EXPECT_EQ(order(QStringLiteral("masa-jetonu")).status, 200);

    // The report counts the orders the stand-in carried.
    const auto report = [&](const QString& slug) {
        // The report is read with GET and a query, which StandInCaller does not offer, so the
        // client is used directly. The device key has to be added by hand to the client's default
        // headers.
        QUrl url(standIn.baseUrl() + QStringLiteral("/functions/v1/qr-menu-analytics-report"));
        url.setQuery(QStringLiteral("slug=%1&business_id=%2&days=7&device_id=%3").arg(slug, kBusiness, kPrimary));
        cloud::HttpHeaders headers = caller.client().cloudDefaultHeaders();
        headers.append({ cloud::kDeviceKeyHeader, kPrimaryKey });
        const cloud::CloudReply reply = await(caller.client().httpGetOnce(url, headers, std::chrono::seconds(60)));
        return std::pair { reply.status, QJsonDocument::fromJson(reply.body).object() };
    };
    const auto [status, body] = report(QStringLiteral("deneme-kafe"));
    ASSERT_EQ(status, 200);
    // Accepted orders are counted: 1 + 29 before the limit and 1 after it make 31, while the three
    // refused ones are left out. They lie a minute apart at most, so they fall into one daily
    // entry. With two teas in each order the product's count is 31 x 2 = 62, a sum of quantities
    // and not of orders.
    EXPECT_EQ(body.value(QStringLiteral("totals")).toObject().value(QStringLiteral("order_submit")).toInt(), 31);
    EXPECT_EQ(body.value(QStringLiteral("daily")).toArray().size(), 1);
    const QJsonObject top = body.value(QStringLiteral("top_cart_products")).toArray().first().toObject();
    EXPECT_EQ(top.value(QStringLiteral("product_name")).toString(), QStringLiteral("Çay"));
    EXPECT_EQ(top.value(QStringLiteral("count")).toInt(), 62);
    // An address that was never set up is 404, even for a device that may read its own business's
    // report.
    EXPECT_EQ(report(QStringLiteral("baska-kafe")).first, 404);
}

// A menu address goes to the business that reserves it first. The test then publishes under that
// address and checks that the server makes a token for the table.
TEST_P(StandIn, MenuAddressBelongsToOneBusiness)
{
    standIn.onServer([](CloudService& s) {
        s.addBusiness(QStringLiteral("biz-2"), QStringLiteral("Lokanta"), {}, QStringLiteral("TARVO-0B01"));
    });
    const auto reserve = [&](const QString& device, const QByteArray& key, const QString& business, const QString& slug) {
        return caller.call({ QStringLiteral("qr-menu-register"),
            QJsonObject { { QStringLiteral("device_id"), device }, { QStringLiteral("business_id"), business }, { QStringLiteral("slug"), slug } },
            key });
    };
    // Reserving again for the same business succeeds, so the call can be repeated. Another
    // business gets 409 for the taken address. The phone asks for a free one and still gets 403,
    // which shows that its role as a mobile device is the reason.
    EXPECT_EQ(reserve(kPrimary, kPrimaryKey, kBusiness, QStringLiteral("deneme-kafe")).status, 200);
    EXPECT_EQ(reserve(kPrimary, kPrimaryKey, kBusiness, QStringLiteral("deneme-kafe")).status, 200);
    EXPECT_EQ(reserve(QStringLiteral("TARVO-0B01"), "b2", QStringLiteral("biz-2"), QStringLiteral("deneme-kafe")).status, 409);
    EXPECT_EQ(reserve(kPhone, kPhoneKey, kBusiness, QStringLiteral("baska")).status, 403);

    // The table is published with an id and a name but no token; the answer has to bring the token
    // the server made, 32 characters long.
    const StandInReply published = caller.call({ QStringLiteral("qr-menu-publish"),
        QJsonObject { { QStringLiteral("device_id"), kPrimary }, { QStringLiteral("business_id"), kBusiness },
            { QStringLiteral("slug"), QStringLiteral("deneme-kafe") },
            { QStringLiteral("tables"), QJsonArray { QJsonObject { { QStringLiteral("id"), QStringLiteral("t1") }, { QStringLiteral("name"), QStringLiteral("Masa 1") } } } } },
        kPrimaryKey });
    ASSERT_EQ(published.status, 200);
    const QString token = published.body.value(QStringLiteral("tables")).toArray()[0].toObject().value(QStringLiteral("table_token")).toString();
    EXPECT_EQ(token.size(), 32);
}

// Sends what a well-behaved client would not: broken JSON, JSON that is no object, a body that is
// too large and the name of a function that does not exist.
TEST_P(StandIn, BadBodiesAndUnknownFunctions)
{
    // StandInCaller can only send a JSON object, so these raw bodies go through the client itself
    // with headers put together here.
    const QUrl url(standIn.baseUrl() + QStringLiteral("/functions/v1/business-sync-push"));
    const cloud::HttpHeaders headers { { "apikey", standIn.anonKey().toUtf8() }, { cloud::kDeviceKeyHeader, kPrimaryKey } };
    // The three megabytes of spaces would be invalid JSON as well. Expecting 413 and not 400
    // therefore also requires that the size is judged before the content.
    const std::pair<QByteArray, int> cases[] { { "{not json", 400 }, { "[1,2]", 400 }, { QByteArray(3 * 1024 * 1024, ' '), 413 } };
    for (const auto& [body, status] : cases) {
        const cloud::CloudReply reply = await(caller.client().httpPostOnce(url, body, headers, std::chrono::seconds(60)));
        EXPECT_EQ(reply.status, status) << body.left(16).constData();
    }
    const StandInReply missing = caller.call({ QStringLiteral("no-such-function"), {}, kPrimaryKey });
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body.value(QStringLiteral("code")).toString(), QStringLiteral("NOT_FOUND"));

    // The log names calls, statuses and devices; never keys or bodies.
    for (const cloudserver::CloudLogEntry& entry : standIn.requestLog()) {
        // The primary's key was sent as a header in the calls above, so it had its chance to end
        // up in an entry.
        EXPECT_FALSE(entry.function.contains(QString::fromLatin1(kPrimaryKey)));
        EXPECT_FALSE(entry.deviceId.contains(QString::fromLatin1(kPrimaryKey)));
    }
}

// Storing a backup moves the one it replaces into the archive. The test fills the archive past its
// limit, then repeats the same content and checks that nothing is moved.
TEST_P(StandIn, BackupStoreKeepsTheLatestAndFiveArchives)
{
    standIn.onServer([](CloudService& s) {
        // Eight different backups are stored. The last stays as the latest and seven are replaced,
        // of which five may remain in the archive.
        for (int i = 0; i < 8; ++i)
            s.storeBackup(kPrimary, kBusiness, QJsonObject { { QStringLiteral("n"), i }, { QStringLiteral("backup_date"), QString::number(i) } });
        EXPECT_EQ(s.backupArchiveCount(kPrimary), 5);
        // Only the date changed: the same content, no archive.
        s.storeBackup(kPrimary, kBusiness, QJsonObject { { QStringLiteral("n"), 7 }, { QStringLiteral("backup_date"), QStringLiteral("x") } });
        EXPECT_EQ(s.backupArchiveCount(kPrimary), 5);
        EXPECT_EQ(s.latestBackup(kPrimary)->value(QStringLiteral("n")).toInt(), 7);
        // A device that never stored a backup gives no value, which is different from an empty
        // backup.
        EXPECT_FALSE(s.latestBackup(kPhone));
    });
}

// Support staff sign in with an account of their own and reach just the registers granted to them.
// The test tries a lookup, a read and a write, with a refusal for the wrong account and one for a
// register without a grant.
TEST_P(StandIn, SupportConsoleReachesOnlyGrantedRegistersAndIsAudited)
{
    standIn.onServer([](CloudService& s) {
        // The last argument makes this a support account; the owner's account was added without
        // it. The extra member and the phone belong to the same business but get no grant, so they
        // must stay out of the lookup.
        s.addAccount({ QStringLiteral("destek@tarvo.test"), QStringLiteral("destek-şifre"), true, true });
        s.addMember(kBusiness, QStringLiteral("TARVO-0005"), QStringLiteral("mobile"));
        s.grantSupport(QStringLiteral("destek@tarvo.test"), kPrimary);
        s.storeBackup(kPrimary, kBusiness, QJsonObject { { QStringLiteral("products"), QJsonArray { 1, 2 } }, { QStringLiteral("backup_date"), QStringLiteral("2026-03-01T09:00:00") } });
    });
    const QByteArray supportToken = signIn(QStringLiteral("destek@tarvo.test"), QStringLiteral("destek-şifre")).body.value(QStringLiteral("access_token")).toString().toUtf8();
    const QByteArray ownerToken = signIn(QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre")).body.value(QStringLiteral("access_token")).toString().toUtf8();
    // The bearer token alone says who is asking, as no device key is sent.
    const auto support = [&](const QByteArray& bearer, QJsonObject body) {
        return caller.call({ QStringLiteral("vendor-support-sync"), body, {}, bearer });
    };
    // The owner asks about their own address with a valid token and is still refused: the function
    // is for support accounts.
    EXPECT_EQ(support(ownerToken, { { QStringLiteral("action"), QStringLiteral("lookup_by_email") }, { QStringLiteral("customer_email"), QStringLiteral("patron@kafe.test") } }).status, 403);

    // The customer's address is sent with spaces and capitals and must still match. The business
    // has three devices, and one of them was granted.
    const StandInReply found = support(supportToken,
        { { QStringLiteral("action"), QStringLiteral("lookup_by_email") }, { QStringLiteral("customer_email"), QStringLiteral(" Patron@Kafe.test ") } });
    ASSERT_EQ(found.status, 200);
    const QJsonArray devices = found.body.value(QStringLiteral("devices")).toArray();
    ASSERT_EQ(devices.size(), 1) << "only the granted register";
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("device_id")).toString(), kPrimary);
    EXPECT_EQ(devices[0].toObject().value(QStringLiteral("has_latest_backup")), true);

    // The device code is given in lower case here. The phone, asked for afterwards, shares the
    // business with the granted register, but a grant covers one device and not its business.
    const StandInReply pulled = support(supportToken, { { QStringLiteral("action"), QStringLiteral("pull_backup") }, { QStringLiteral("target_device_id"), kPrimary.toLower() } });
    ASSERT_EQ(pulled.status, 200);
    EXPECT_EQ(pulled.body.value(QStringLiteral("data")).toObject().value(QStringLiteral("products")).toArray().size(), 2);
    EXPECT_EQ(pulled.body.value(QStringLiteral("backup_date")).toString(), QStringLiteral("2026-03-01T09:00:00"));
    EXPECT_EQ(support(supportToken, { { QStringLiteral("action"), QStringLiteral("pull_backup") }, { QStringLiteral("target_device_id"), kPhone } }).status, 403);

    // Writing replaces the register's latest backup. The two products from before give way to one,
    // and the replaced backup moves into the archive, as the count of 1 below shows.
    ASSERT_EQ(support(supportToken, { { QStringLiteral("action"), QStringLiteral("push_backup") }, { QStringLiteral("target_device_id"), kPrimary },
                          { QStringLiteral("backup"), QJsonObject { { QStringLiteral("products"), QJsonArray { 3 } } } } })
                  .status,
        200);
    standIn.onServer([](CloudService& s) {
        EXPECT_EQ(s.latestBackup(kPrimary)->value(QStringLiteral("products")).toArray().size(), 1);
        EXPECT_EQ(s.backupArchiveCount(kPrimary), 1);
        // Five calls reached the support function, three served and two refused. Four entries are
        // expected, so the audit is more than a list of the calls that were served.
        EXPECT_EQ(s.supportAuditCount(), 4);
    });
}

// The program's own publisher against the stand-in, device key and all.
cloudserver::CloudCall directPush(const QString& device, const QString& business, int n)
{
    // Builds a push that is handed straight to the service, without HTTP. The apikey has to equal
    // the server's public key. The device key is derived from the code, so two posts of one device
    // carry the same key and the first of them binds it.
    cloudserver::CloudCall call;
    call.function = QStringLiteral("business-sync-push");
    call.apikey = "stand-in-anon-key";
    call.deviceKey = "direct-key-" + device.toUtf8();
    call.body = QJsonObject { { QStringLiteral("device_id"), device }, { QStringLiteral("business_id"), business },
        { QStringLiteral("event_type"), QStringLiteral("direct") }, { QStringLiteral("payload"), QJsonObject { { QStringLiteral("n"), n } } } };
    return call;
}

// Calls that arrive together share one commit; one whose storage work fails is undone alone, and
// takes no sequence number with it.
TEST_P(StandIn, ACallFailingInABatchIsUndoneAlone)
{
    QList<int> statuses;
    QList<qint64> seqs;
    standIn.onServer([&](CloudService& s) {
        // A member of a business that is missing: its push fails in the storage.
        s.addMember(QStringLiteral("biz-ghost"), QStringLiteral("TARVO-0007"), QStringLiteral("mobile"));
        // The answers come back in the order of the calls, which is what lets the statuses below
        // be compared by position.
        const QList<cloudserver::CloudAnswer> answers = s.handleTogether(
            { directPush(kPhone, kBusiness, 1), directPush(QStringLiteral("TARVO-0007"), QStringLiteral("biz-ghost"), 2),
                directPush(kPhone, kBusiness, 3) });
        for (const cloudserver::CloudAnswer& answer : answers) {
            statuses.append(answer.status);
            // A failed call has no event_seq, and reading the absent value gives 0.
            seqs.append(qint64(answer.body.value(QStringLiteral("event_seq")).toDouble()));
        }
    });
    EXPECT_EQ(statuses, (QList<int> { 200, 500, 200 }));
    // The failing post stands in the middle. The post after it gets number 2, so the failed one
    // gave back whatever it had taken, and the post before it kept its number 1.
    EXPECT_EQ(seqs, (QList<qint64> { 1, 0, 2 }));
    const StandInReply pulled = pull(kPrimary, kPrimaryKey, 0);
    ASSERT_EQ(pulled.status, 200) << pulled.raw.toStdString();
    const QJsonArray events = pulled.body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 2);
    // The second event in the feed is the batch's third post, recognisable by its payload.
    EXPECT_EQ(events[1].toObject().value(QStringLiteral("payload")).toObject().value(QStringLiteral("n")).toInt(), 3);
}

// Like directPush, but with the device key, event key and payload chosen by the test. The payload
// is any JSON value, because one post below sends an array to be refused.
cloudserver::CloudCall keyedPost(const QString& device, const QByteArray& key, const QString& eventKey, const QJsonValue& payload,
    const QString& business = kBusiness)
{
    cloudserver::CloudCall call;
    call.function = QStringLiteral("business-sync-push");
    call.apikey = "stand-in-anon-key";
    call.deviceKey = key;
    call.body = QJsonObject { { QStringLiteral("device_id"), device }, { QStringLiteral("business_id"), business },
        { QStringLiteral("event_type"), QStringLiteral("orders_updated") }, { QStringLiteral("payload"), payload },
        { QStringLiteral("event_key"), eventKey } };
    return call;
}

// Batches of plain posts from bound devices, each batch with posts that turn out not to be stored
// (a wrong key, no membership, a business that is gone, a body refused before the storage) or that
// name an event stored before or beside them: every post gets the answer it would get alone, the
// others lose nothing, and each event is stored once, numbered in the batch's order without a gap.
TEST_P(StandIn, PostsOfABatchAreStoredOnceWhateverBecomesOfTheOthers)
{
    const QString till = QStringLiteral("TARVO-0003");
    const QString runner = QStringLiteral("TARVO-0004");
    const QString ghost = QStringLiteral("TARVO-0007");
    const QString stranger = QStringLiteral("TARVO-0008");
    const QByteArray tillKey = "till-key-0003";
    const QByteArray runnerKey = "runner-key-0004";
    const auto n = [](int value) { return QJsonObject { { QStringLiteral("n"), value } }; };
    // What one post must be answered with. For a post that repeats a key, n is the value of the
    // event stored first and not the repeat's own: the post of "k-1" with 95 expects number 2 and
    // the value 1.
    struct Expected {
        int status;
        qint64 seq; // 0 for a refusal
        int n; // the stored event's, for the posts that store one
    };
    // The expectation at a position belongs to the call at the same position. The numbers run on
    // from batch to batch, so the order of the batches matters: the second starts at 2 because the
    // first stored one event, and the nine together store twenty.
    struct Batch {
        QList<cloudserver::CloudCall> calls;
        QList<Expected> expected;
    };
    // One number makes both the event key and the payload, so k = 7 posts "k-7" with the value 7.
    // Values from 90 upwards mark posts whose own payload must not appear in the feed.
    const auto good = [&](const QString& device, const QByteArray& key, int k) {
        return keyedPost(device, key, QStringLiteral("k-%1").arg(k), n(k));
    };
    // One kind of trouble a batch, beside posts that are fine.
    const std::vector<Batch> batches {
        { { keyedPost(till, tillKey, QStringLiteral("pre"), n(0)) }, { { 200, 1, 0 } } },
        { { good(till, tillKey, 1), good(till, "wrong-key", 90), good(runner, runnerKey, 2) }, { { 200, 2, 1 }, { 401, 0, 0 }, { 200, 3, 2 } } },
        { { good(till, tillKey, 3), keyedPost(ghost, "ghost-key", QStringLiteral("k-91"), n(91), QStringLiteral("biz-ghost")),
              good(runner, runnerKey, 4) },
            { { 200, 4, 3 }, { 500, 0, 0 }, { 200, 5, 4 } } },
        { { good(runner, runnerKey, 5), good(stranger, "stranger-key", 92), good(till, tillKey, 6) },
            { { 200, 6, 5 }, { 403, 0, 0 }, { 200, 7, 6 } } },
        { { good(till, tillKey, 7), keyedPost(till, tillKey, QStringLiteral("pre"), n(93)), good(runner, runnerKey, 8) },
            { { 200, 8, 7 }, { 200, 1, 0 }, { 200, 9, 8 } } },
        // A member's first post binds its key.
        { { good(runner, runnerKey, 9), good(kPhone, kPhoneKey, 10), good(till, tillKey, 11) },
            { { 200, 10, 9 }, { 200, 11, 10 }, { 200, 12, 11 } } },
        { { good(till, tillKey, 12), good(runner, runnerKey, 13), good(kPhone, kPhoneKey, 14) },
            { { 200, 13, 12 }, { 200, 14, 13 }, { 200, 15, 14 } } },
        { { good(till, tillKey, 15), keyedPost(runner, runnerKey, QStringLiteral("k-94"), QJsonArray {}),
              keyedPost(till, tillKey, QStringLiteral("k-1"), n(95)), good(runner, runnerKey, 16) },
            { { 200, 16, 15 }, { 400, 0, 0 }, { 200, 2, 1 }, { 200, 17, 16 } } },
        { { good(till, tillKey, 17), good(runner, runnerKey, 18), keyedPost(till, tillKey, QStringLiteral("k-17"), n(96)),
              good(runner, runnerKey, 19) },
            { { 200, 18, 17 }, { 200, 19, 18 }, { 200, 18, 17 }, { 200, 20, 19 } } },
    };
    std::map<qint64, int> stored; // seq → n, from the answers
    std::map<qint64, qint64> ids; // seq → event id, from the answers
    cloudserver::SqlRows rows;
    qint64 lastSeq = -1;
    standIn.onServer([&](CloudService& s) {
        // These two are bound to their keys in advance, while the phone from the fixture is not,
        // so its first post, in the sixth batch, has to bind it beside the others.
        s.addMember(kBusiness, till, QStringLiteral("mobile"), tillKey);
        s.addMember(kBusiness, runner, QStringLiteral("mobile"), runnerKey);
        // Two kinds of trouble are prepared here. The ghost is a member of a business that was
        // never added, which fails in the storage with 500. The stranger is a proper member, but
        // of another business, which is refused with 403.
        s.addMember(QStringLiteral("biz-ghost"), ghost, QStringLiteral("mobile"), "ghost-key");
        s.addBusiness(QStringLiteral("biz-2"), QStringLiteral("Öteki Kafe"), {});
        s.addMember(QStringLiteral("biz-2"), stranger, QStringLiteral("mobile"), "stranger-key");
        for (size_t b = 0; b < batches.size(); ++b) {
            const QList<cloudserver::CloudAnswer> answers = s.handleTogether(batches[b].calls);
            // A failed assertion leaves just this lambda. The rows are then never read, and the
            // size check after it stops the test.
            ASSERT_EQ(answers.size(), batches[b].expected.size());
            for (qsizetype i = 0; i < answers.size(); ++i) {
                const Expected& want = batches[b].expected[i];
                const std::string where = "batch " + std::to_string(b) + " post " + std::to_string(i) + ": "
                    + QJsonDocument(answers[i].body).toJson(QJsonDocument::Compact).toStdString();
                EXPECT_EQ(answers[i].status, want.status) << where;
                EXPECT_EQ(answers[i].body.value(QStringLiteral("event_seq")).toInteger(), want.seq) << where;
                // A refusal names no event, so there is nothing to remember; the absent number has
                // been read as 0 and compared above.
                if (want.seq == 0)
                    continue;
                // emplace keeps the id first seen under a number and returns that entry either
                // way. For a new number the comparison is with the id just put in; for a repeat it
                // is with the id the first post was given.
                const qint64 id = answers[i].body.value(QStringLiteral("event_id")).toInteger();
                // A post naming an event stored before is answered with that event's id.
                EXPECT_TRUE(ids.emplace(want.seq, id).first->second == id) << where;
                stored[want.seq] = want.n;
            }
        }
        // Reading over another connection shows what was committed, not what the service's own
        // connection may still have open.
        const std::unique_ptr<cloudserver::CloudSql> sql = s.openAnotherConnection();
        rows = sql->query(QStringLiteral("SELECT seq, payload, id FROM events WHERE business_id = ? ORDER BY seq"), { kBusiness });
        // This is the counter from which the business's numbers are taken. It must stand at 20
        // like the last event; a higher value would mean that a refused or repeated post had used
        // a number.
        lastSeq = sql->query(QStringLiteral("SELECT event_seq FROM businesses WHERE id = ?"), { kBusiness }).value(0).value(0).toLongLong();
    });
    EXPECT_EQ(lastSeq, 20) << "a number was taken and not given back";
    ASSERT_EQ(rows.size(), 20);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const qint64 seq = rows[r][0].toLongLong();
        // The rows are sorted by number, so row r must hold r + 1. This catches gaps and, together
        // with the answers collected above, an event stored under another number, payload or id
        // than its post was told.
        EXPECT_EQ(seq, r + 1);
        EXPECT_EQ(QJsonDocument::fromJson(rows[r][1].toString().toUtf8()).object().value(QStringLiteral("n")).toInt(), stored[seq]) << seq;
        EXPECT_EQ(rows[r][2].toLongLong(), ids[seq]) << seq;
    }
}

// An event whose commit is not on the disk yet is held back from pulls, and the cursor stops before
// it, so the event is handed out once it is safe.
TEST_P(StandIn, PullsStopBeforeEventsNotYetOnTheDisk)
{
    QJsonObject held;
    QJsonObject released;
    standIn.onServer([&](CloudService& s) {
        // Seeds three events from the main register, so the phone may see them all.
        s.seedEvents(kBusiness, kPrimary, QStringLiteral("seed"), { QJsonObject {}, QJsonObject {}, QJsonObject {} });
        // The newest event has the id lastEventId(). Holding from one below it leaves the first
        // two visible and keeps back the third.
        const qint64 heldAfter = s.lastEventId() - 1;
        s.pullCeiling().hold(heldAfter);
        cloudserver::CloudCall call;
        call.function = QStringLiteral("business-sync-pull");
        call.apikey = "stand-in-anon-key";
        call.deviceKey = kPhoneKey;
        call.body = QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("business_id"), kBusiness },
            { QStringLiteral("since_event_seq"), 0 } };
        // The pull's answer is its JSON text.
        const auto bodyOf = [](const cloudserver::CloudAnswer& answer) { return QJsonDocument::fromJson(answer.text).object(); };
        // The first pull runs under the hold and must end at number 2. The second starts from the
        // cursor that pull answered and runs after the release, so it gets exactly the third
        // event. Had the first cursor been 3, that event would never have been delivered.
        held = bodyOf(s.handle(call));
        s.pullCeiling().release(heldAfter);
        call.body.insert(QStringLiteral("since_event_seq"), held.value(QStringLiteral("latest_event_seq")));
        released = bodyOf(s.handle(call));
    });
    EXPECT_EQ(held.value(QStringLiteral("events")).toArray().size(), 2);
    EXPECT_EQ(held.value(QStringLiteral("latest_event_seq")).toDouble(), 2);
    EXPECT_EQ(released.value(QStringLiteral("events")).toArray().size(), 1);
    EXPECT_EQ(released.value(QStringLiteral("latest_event_seq")).toDouble(), 3);
}

// Starts a call without waiting for it. A QCoro task begins to run as soon as it is made, so the
// request is on its way when this returns, and the reply stays empty until the answer has come.
// The pointers must stay valid until the task has finished; the call itself is taken by value and
// lives in the coroutine.
QCoro::Task<> sendInto(StandInCaller* caller, StandInCaller::Call call, std::optional<StandInReply>* reply)
{
    auto sending = caller->send(std::move(call));
    *reply = co_await sending;
}

// A batch whose commit has to wait holds no other call up: a pull is answered meanwhile from what is
// stored, and the push only once its event is stored, in sequence after the ones before it.
TEST_P(StandIn, CallsAreAnsweredWhileABatchWaitsForItsCommit)
{
    // The first calls bind both devices' keys.
    ASSERT_EQ(pull(kPrimary, kPrimaryKey, 0).status, 200);
    // Stores event 1, the one the pull below must see. Binding both keys now also means that the
    // later pull has no key left to write while the storage is locked.
    ASSERT_EQ(push(kPhone, kPhoneKey, QStringLiteral("before"), {}).status, 200);

    // Another connection holds what the push's commit needs.
    std::unique_ptr<cloudserver::CloudSql> other;
    standIn.onServer([&](CloudService& s) { other = s.openAnotherConnection(); });
    if (GetParam() == Storage::Sqlite) {
        // In SQLite this takes the database's one write lock, so the push cannot commit. Readers
        // carry on, as the storage writes to a log beside the file.
        other->query(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        other->query(QStringLiteral("BEGIN"));
        // In PostgreSQL locking the business's row is enough: a push has to change the feed
        // counter in it and waits, while plain reads do not.
        other->query(QStringLiteral("SELECT event_seq FROM businesses WHERE id = ? FOR UPDATE"), { kBusiness });
    }
    std::atomic<bool> pushArrived { false };
    // Used as a listener, not to cause a fault: returning nothing lets the call go on as usual,
    // and the flag records that the push has reached the server.
    standIn.setFault([&pushArrived](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        if (function == QStringLiteral("business-sync-push"))
            pushArrived = true;
        return std::nullopt;
    });
    // The push gets a client of its own, so that the pull made through the fixture's caller does
    // not depend on the one still waiting for its answer.
    StandInCaller phone(standIn);
    std::optional<StandInReply> pushed;
    QCoro::Task<> pushing = sendInto(&phone,
        { QStringLiteral("business-sync-push"),
            QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("business_id"), kBusiness },
                { QStringLiteral("event_type"), QStringLiteral("held") }, { QStringLiteral("payload"), QJsonObject {} } },
            kPhoneKey },
        &pushed);
    // Without this wait the pull could be answered before the push had even arrived, and the test
    // would show nothing about waiting.
    ASSERT_TRUE(waitFor([&] { return pushArrived.load(); }));

    const StandInReply during = pull(kPrimary, kPrimaryKey, 0);
    EXPECT_EQ(during.status, 200) << during.raw.toStdString();
    const QJsonArray seen = during.body.value(QStringLiteral("events")).toArray();
    // The waiting event must not show yet. One event, posted before the lock, is what the feed
    // holds at this moment.
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].toObject().value(QStringLiteral("event_type")).toString(), QStringLiteral("before"));
    EXPECT_FALSE(pushed.has_value()) << "the push was answered before its commit";

    // Ends the other connection's transaction and with it the lock. That transaction changed
    // nothing, so the push can now commit as number 2.
    other->query(QStringLiteral("ROLLBACK"));
    ASSERT_TRUE(waitFor([&] { return pushed.has_value(); }));
    // Lets the coroutine end before the caller and the reply it points to go out of scope.
    QCoro::waitFor(std::move(pushing));
    EXPECT_EQ(pushed->status, 200) << pushed->raw.toStdString();
    EXPECT_EQ(pushed->body.value(QStringLiteral("event_seq")).toDouble(), 2);
    const QJsonArray after = pull(kPrimary, kPrimaryKey, 1).body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].toObject().value(QStringLiteral("event_type")).toString(), QStringLiteral("held"));
}

// Uses the program's own device setup instead of hand-made requests: its device code, its pairing
// state and its event publisher. This covers what the other tests leave out, that the real
// client's requests fit the server.
TEST_P(StandIn, ProgramPublisherPostsToTheFeed)
{
    CloudDevice register_(standIn.baseUrl(), standIn.anonKey(), { testCaCertificate() });
    // The device's code must be known before the server can list it as a member, so it is asked
    // for first. The underscore in the variable's name avoids the reserved word.
    const QString code = await(register_.codes.deviceCode());
    standIn.onServer([&](CloudService& s) { s.addMember(kBusiness, code, QStringLiteral("mobile")); });
    register_.pair(kBusiness, cloud::kMobileRole);
    const cloud::BusinessEventPushResult first = await(register_.events.publishBusinessEvent(
        QStringLiteral("waiter_call"), core::OrderedJson::object({ { QStringLiteral("table_id"), QStringLiteral("3") } })));
    ASSERT_TRUE(first.ok) << first.message.value_or(QString()).toStdString();
    EXPECT_EQ(first.eventSeq, 1);
    // A catalog refresh is an ordinary event in the same feed, so it takes the next number.
    EXPECT_EQ(await(register_.events.requestCatalogRefresh(QStringLiteral("personnel_updated"), { QStringLiteral("users") })).eventSeq, 2);

    // Another installation claiming the same code is refused.
    CloudDevice impostor(standIn.baseUrl(), standIn.anonKey(), { testCaCertificate() });
    impostor.pair(kBusiness, cloud::kMobileRole);
    EXPECT_EQ(await(impostor.events.publishBusinessEvent(QStringLiteral("x"), core::OrderedJson::object())).message,
        QStringLiteral("Cihaz doğrulanamadı."));
}

// Loses the answers of the posts of a function whose "attempt" is one of the given: each is carried
// out and stored, then its connection dropped unanswered. The client's network layer may send such a
// post again by itself; its answers are lost as well.
void loseAnswers(CloudStandIn& standIn, const QString& function, std::set<int> lost)
{
    // The handler is kept by the server after this function has returned, so it holds copies of
    // the name and the set. A body without an "attempt" is read as -1, which is not in the set as
    // the tests fill it with positions from 0 up.
    standIn.setFault([=](const QString& called, const QJsonObject& body) -> std::optional<cloudserver::CloudFault> {
        if (called != function || !lost.contains(body.value(QStringLiteral("attempt")).toInt(-1)))
            return std::nullopt;
        cloudserver::CloudFault fault;
        // Lost lets the server do the work and then drops the connection, so the sender cannot
        // tell whether its post was stored. That is the case in which a device must be able to
        // post again.
        fault.kind = cloudserver::CloudFault::Kind::Lost;
        return fault;
    });
}

// The answer, or none when the connection ended without one.
std::optional<StandInReply> answerOf(StandInCaller& caller, StandInCaller::Call call)
{
    // The client throws when the connection ends without an answer. Turning this into an empty
    // value lets a list of answers keep one entry per post, lost or not.
    try {
        return caller.call(std::move(call));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A pull leaves out the asking device's own events. Tests that need the whole feed therefore pull
// as this device and let others do the posting.
const QString kWatcher = QStringLiteral("TARVO-0003");
const QByteArray kWatcherKey = "watcher-key-0003";

// Every post of a case, in order, against a feed of its own; then what the feed holds. Per post the
// feed event its answer must name (-1: its answer was lost).
void expectFeedOfPosts(StandInCaller& caller, const QString& business, const QList<std::optional<StandInReply>>& answers,
    int stored, const QList<int>& answeredWith, QJsonArray* feedOut = nullptr)
{
    // The fixture serves four events a page and the cases store two at most, so one pull from 0
    // shows the whole feed.
    const StandInReply pulled = caller.call({ QStringLiteral("business-sync-pull"),
        QJsonObject { { QStringLiteral("device_id"), kWatcher }, { QStringLiteral("business_id"), business },
            { QStringLiteral("since_event_seq"), 0 } },
        kWatcherKey });
    ASSERT_EQ(pulled.status, 200) << pulled.raw.toStdString();
    const QJsonArray feed = pulled.body.value(QStringLiteral("events")).toArray();
    // Handed out before the checks that may end this function early, so the test that asked for
    // the feed still has it.
    if (feedOut)
        *feedOut = feed;
    ASSERT_EQ(feed.size(), stored);
    // Numbers must run from 1 without a gap. A repeat that took a number and then stored nothing
    // would leave a hole here once another event followed.
    for (qsizetype j = 0; j < feed.size(); ++j)
        EXPECT_EQ(feed[j].toObject().value(QStringLiteral("event_seq")).toInteger(), j + 1) << "a repeat took no number";
    ASSERT_EQ(answers.size(), answeredWith.size());
    for (qsizetype i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(i);
        // A negative entry stands for a post whose answer was meant to be lost, so having an
        // answer is the failure here.
        if (answeredWith[i] < 0) {
            EXPECT_FALSE(answers[i].has_value()) << answers[i]->raw.toStdString();
            continue;
        }
        ASSERT_TRUE(answers[i].has_value());
        ASSERT_EQ(answers[i]->status, 200) << answers[i]->raw.toStdString();
        // The entry is a position in the feed, counted from 0. With { -1, 0 } the first answer was
        // lost and the second must name the feed's first event, which is the one the unanswered
        // post stored.
        const QJsonObject event = feed[answeredWith[i]].toObject();
        EXPECT_EQ(QString::number(answers[i]->body.value(QStringLiteral("event_id")).toInteger()), event.value(QStringLiteral("id")).toString());
        EXPECT_EQ(answers[i]->body.value(QStringLiteral("event_seq")).toInteger(), event.value(QStringLiteral("event_seq")).toInteger());
    }
}

// A device that posts an event again under its key (the answer to the first post lost on the way, the
// server killed between storing and answering) gets the first event back, and the feed keeps one.
TEST_P(StandIn, OneEventPerKeyOfASender)
{
    // Undefined and null are kept apart: for undefined the field is left out of the body, for null
    // it is sent as null. Both must count as having no key.
    struct Post {
        QString device;
        QJsonValue key; // undefined: the post carries none, as an older device's
        bool answerLost = false;
        QString type = QStringLiteral("stock_adjusted");
    };
    const QString sale = QStringLiteral("order_created");
    // Each case lists its posts, how many events must remain and which of them each answer names.
    // The last one mixes old and new senders: a sale without a key is treated as if its key were
    // made of the device, the order number and the time, so
    // "TARVO-0002:order:7:2026-03-04T10:00:00" finds it. The keyless posts of the other type have
    // the same payload and are still stored twice.
    const struct {
        const char* name;
        QList<Post> posts;
        int stored;
        QList<int> answeredWith;
    } cases[] = {
        { "a resend after a lost answer", { { kPhone, QStringLiteral("TARVO-0002:s-1"), true }, { kPhone, QStringLiteral("TARVO-0002:s-1") } },
            1, { -1, 0 } },
        { "lost twice, then answered",
            { { kPhone, QStringLiteral("k"), true }, { kPhone, QStringLiteral("k"), true }, { kPhone, QStringLiteral("k") } }, 1,
            { -1, -1, 0 } },
        { "the same key posted twice", { { kPhone, QStringLiteral("k") }, { kPhone, QStringLiteral("k") } }, 1, { 0, 0 } },
        { "another key", { { kPhone, QStringLiteral("k-1") }, { kPhone, QStringLiteral("k-2") } }, 2, { 0, 1 } },
        { "the same key of another device", { { kPhone, QStringLiteral("k") }, { kPrimary, QStringLiteral("k") } }, 2, { 0, 1 } },
        { "no key: every post appends", { { kPhone, QJsonValue::Undefined }, { kPhone, QJsonValue::Undefined } }, 2, { 0, 1 } },
        { "a null key is no key", { { kPhone, QJsonValue::Null }, { kPhone, QJsonValue::Null } }, 2, { 0, 1 } },
        { "a sale sent without a key, then with one",
            { { kPhone, QJsonValue::Undefined, false, sale }, { kPhone, QStringLiteral("TARVO-0002:order:7:2026-03-04T10:00:00"), false, sale } }, 1, { 0, 0 } },
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A business for each case gives it an empty feed that counts from 1, and keeps the key
        // "k", which several cases use, from meeting an event of an earlier one.
        const QString business = QStringLiteral("biz-key-%1").arg(++number);
        standIn.onServer([&](CloudService& s) {
            s.addBusiness(business, QStringLiteral("Kafe"), {}, kPrimary);
            s.addMember(business, kPhone, QStringLiteral("mobile"));
            s.addMember(business, kWatcher, QStringLiteral("mobile"), kWatcherKey);
        });
        // The set holds the positions of the posts to lose. They match the "attempt" sent below,
        // because the number of answers so far is the position of the post about to go out, lost
        // answers being counted too.
        std::set<int> lost;
        for (int i = 0; i < int(c.posts.size()); ++i)
            if (c.posts[i].answerLost)
                lost.insert(i);
        loseAnswers(standIn, QStringLiteral("business-sync-push"), lost);
        QList<std::optional<StandInReply>> answers;
        for (const Post& post : c.posts) {
            // The payload is the same in each post, so where two events are stored it is the key
            // or the sender that made the difference.
            QJsonObject body { { QStringLiteral("attempt"), int(answers.size()) }, { QStringLiteral("device_id"), post.device },
                { QStringLiteral("business_id"), business },
                { QStringLiteral("event_type"), post.type },
                { QStringLiteral("payload"),
                    QJsonObject { { QStringLiteral("local_order_id"), 7 }, { QStringLiteral("created_at"), QStringLiteral("2026-03-04T10:00:00") },
                        { QStringLiteral("product_id"), 3 }, { QStringLiteral("delta"), -2 } } } };
            if (!post.key.isUndefined())
                body.insert(QStringLiteral("event_key"), post.key);
            // The posts come from the phone or the main register, and each needs the key its code
            // is bound to.
            answers.append(answerOf(caller, { QStringLiteral("business-sync-push"), body, post.device == kPhone ? kPhoneKey : kPrimaryKey }));
        }
        standIn.setFault({});
        expectFeedOfPosts(caller, business, answers, c.stored, c.answeredWith);
    }
}

// Tries keys on both sides of the length limit and of the wrong kind, and then counts the feed to
// make sure that the refused ones stored nothing.
TEST_P(StandIn, EventKeysAreTextsOfAtMost200Characters)
{
    // The second case uses a letter that takes two bytes in UTF-8, 400 bytes in all, and must
    // pass: the limit counts characters. An empty text is refused, unlike null, which counts as no
    // key. The messages tell a key that is too long from one that is no usable text.
    const struct {
        const char* name;
        QJsonValue key;
        int status;
        QString message;
    } cases[] = {
        { "200 characters", QString(200, QLatin1Char('k')), 200, {} },
        { "200 characters that are not ASCII", QString(200, QChar(0x015F)), 200, {} },
        { "201 characters", QString(201, QLatin1Char('k')), 400, QStringLiteral("Olay anahtarı en fazla 200 karakter olabilir.") },
        { "a number", 42, 400, QStringLiteral("Olay anahtarı geçersiz.") },
        { "empty", QString(), 400, QStringLiteral("Olay anahtarı geçersiz.") },
    };
    // Counts the cases that were let through. Their keys differ, so each is an event of its own
    // and the feed must hold two.
    int accepted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StandInReply reply = caller.call({ QStringLiteral("business-sync-push"),
            QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("business_id"), kBusiness },
                { QStringLiteral("event_type"), QStringLiteral("stock_adjusted") }, { QStringLiteral("payload"), QJsonObject {} },
                { QStringLiteral("event_key"), c.key } },
            kPhoneKey });
        EXPECT_EQ(reply.status, c.status) << reply.raw.toStdString();
        if (c.status == 200)
            ++accepted;
        else
            EXPECT_EQ(messageOf(reply), c.message);
    }
    EXPECT_EQ(pull(kPrimary, kPrimaryKey, 0).body.value(QStringLiteral("events")).toArray().size(), accepted);
}

cloudserver::CloudCall keyedPush(const QString& key)
{
    // Two calls made with the same key are identical, so their answers can be compared whole.
    cloudserver::CloudCall call;
    call.function = QStringLiteral("business-sync-push");
    call.apikey = "stand-in-anon-key";
    call.deviceKey = kPhoneKey;
    call.body = QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("business_id"), kBusiness },
        { QStringLiteral("event_type"), QStringLiteral("stock_adjusted") }, { QStringLiteral("payload"), QJsonObject {} },
        { QStringLiteral("event_key"), key } };
    return call;
}

// Two posts of one key that race are one event: in one batch the second sees the first; from two
// connections at once the unique key decides, and the one that gives way takes no sequence number.
TEST_P(StandIn, TwinPostsThatRaceStoreOneEvent)
{
    QList<cloudserver::CloudAnswer> together;
    std::unique_ptr<cloudserver::CloudSql> holder;
    std::unique_ptr<cloudserver::CloudSql> watcher;
    std::unique_ptr<cloudserver::CloudSql> firstSql;
    std::unique_ptr<cloudserver::CloudSql> secondSql;
    standIn.onServer([&](CloudService& s) {
        // Both twins are in one batch, so the second has to find an event that is not committed
        // yet. It must get the same answer as the first, and the pair takes number 1.
        together = s.handleTogether({ keyedPush(QStringLiteral("twin-1")), keyedPush(QStringLiteral("twin-1")) });
        // Four further connections to the same storage: one to hold the lock, one to look on, and
        // one for each of the two racing services.
        holder = s.openAnotherConnection();
        watcher = s.openAnotherConnection();
        firstSql = s.openAnotherConnection();
        secondSql = s.openAnotherConnection();
    });
    ASSERT_EQ(together.size(), 2);
    EXPECT_EQ(together[0].status, 200);
    EXPECT_EQ(together[1].body, together[0].body) << QJsonDocument(together[1].body).toJson().toStdString();

    // Two services of their own, each on its own connection, stand for two servers working on one
    // database. Nothing in memory connects them, so the storage alone can settle which post wins.
    // The public key must match the one in the calls.
    cloudserver::CloudServiceOptions options;
    options.anonKey = standIn.anonKey();
    CloudService first(*firstSql, options);
    CloudService second(*secondSql, options);
    // Both posts read the feed before either stores: the holder keeps the business's feed locked
    // until both wait for it.
    if (GetParam() == Storage::Sqlite) {
        // Takes the lock a push needs to store its event: the whole database's write lock in
        // SQLite, the business's row in PostgreSQL.
        holder->query(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        holder->query(QStringLiteral("BEGIN"));
        holder->query(QStringLiteral("SELECT event_seq FROM businesses WHERE id = ? FOR UPDATE"), { kBusiness });
    }
    std::atomic<int> started { 0 };
    cloudserver::CloudAnswer firstAnswer;
    cloudserver::CloudAnswer secondAnswer;
    // Each thread uses a service and connection that nothing else touches while it runs, and
    // writes an answer that is read after the join.
    std::thread a([&] {
        ++started;
        firstAnswer = first.handleAlone(keyedPush(QStringLiteral("twin-2")));
    });
    std::thread b([&] {
        ++started;
        secondAnswer = second.handleAlone(keyedPush(QStringLiteral("twin-2")));
    });
    // PostgreSQL can say how many sessions are waiting for a lock, so the test waits until both
    // posts do. The watcher asks, because the holder is inside a transaction, where the server
    // would go on showing it the same picture. For SQLite the test waits until both threads have
    // started. These are expectations and not assertions, since leaving the test here would
    // destroy threads that are still running.
    if (GetParam() == Storage::Postgres)
        EXPECT_TRUE(waitFor([&] {
            return watcher
                       ->query(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'"))
                       .value(0)
                       .value(0)
                       .toLongLong()
                == 2;
        }));
    else
        EXPECT_TRUE(waitFor([&] { return started.load() == 2; }));
    // The lock must go before the joins, as the threads may be waiting for it and would not end
    // otherwise.
    holder->query(QStringLiteral("ROLLBACK"));
    a.join();
    b.join();
    EXPECT_EQ(firstAnswer.status, 200) << QJsonDocument(firstAnswer.body).toJson().toStdString();
    EXPECT_EQ(secondAnswer.body, firstAnswer.body) << QJsonDocument(secondAnswer.body).toJson().toStdString();
    // The first pair used number 1, so this pair gets 2. Both threads must report it, whichever of
    // them stored the event.
    EXPECT_EQ(firstAnswer.body.value(QStringLiteral("event_seq")).toInteger(), 2);

    const QJsonArray feed = pull(kPrimary, kPrimaryKey, 0).body.value(QStringLiteral("events")).toArray();
    EXPECT_EQ(feed.size(), 2);
    // A plain post afterwards gets 3. Had the post that gave way kept a number, this would be 4.
    EXPECT_EQ(push(kPhone, kPhoneKey, QStringLiteral("after"), {}).body.value(QStringLiteral("event_seq")).toInteger(), 3);
}

// A feed stored before events carried keys gets the column and its index; its events stay.
TEST_P(StandIn, AFeedWithoutKeysIsMigrated)
{
    // The old table is built by hand, and the two databases write a self-numbering id column
    // differently.
    const QString id = GetParam() == Storage::Sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral("BIGSERIAL PRIMARY KEY");
    standIn.onServer([&](CloudService& s) {
        std::unique_ptr<cloudserver::CloudSql> sql = s.openAnotherConnection();
        // Puts the events table back into a form without event keys, while the rest of the schema
        // stays as it is.
        sql->query(QStringLiteral("DROP TABLE events"));
        sql->query(QStringLiteral("CREATE TABLE events (id %1, business_id TEXT NOT NULL, seq BIGINT NOT NULL, "
                                  "event_type TEXT NOT NULL, payload TEXT NOT NULL, source_device_id TEXT NOT NULL, "
                                  "source_role TEXT NOT NULL, created_at TEXT NOT NULL, UNIQUE (business_id, seq))")
                       .arg(id));
        // An event from the time before keys, written directly with number 1.
        sql->query(QStringLiteral("INSERT INTO events (business_id, seq, event_type, payload, source_device_id, source_role, created_at) "
                                  "VALUES (?, 1, 'old', '{}', ?, 'mobile', '2026-01-01T00:00:00Z')"),
            { kBusiness, kPhone });
        // The counter has to follow the event inserted by hand. Left at 0, the next push would
        // take number 1 again and break the table's rule that a business and number occur once.
        sql->query(QStringLiteral("UPDATE businesses SET event_seq = 1 WHERE id = ?"), { kBusiness });
        // The first call has to add what the old table lacks. The second finds it in place and
        // must change nothing, as would happen when a server starts again.
        s.ensureSchema();
        s.ensureSchema();
    });
    // Posts the same key each time it is called. The second call must give the first event back,
    // which shows that keys work on a table that was made without them.
    const auto keyed = [&] {
        return caller.call({ QStringLiteral("business-sync-push"),
            QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("business_id"), kBusiness },
                { QStringLiteral("event_type"), QStringLiteral("stock_adjusted") }, { QStringLiteral("payload"), QJsonObject {} },
                { QStringLiteral("event_key"), QStringLiteral("after-migration") } },
            kPhoneKey });
    };
    const StandInReply first = keyed();
    ASSERT_EQ(first.status, 200) << first.raw.toStdString();
    EXPECT_EQ(first.body.value(QStringLiteral("event_seq")).toInteger(), 2);
    EXPECT_EQ(keyed().body.value(QStringLiteral("event_id")), first.body.value(QStringLiteral("event_id")));
    // Posts without a key must still be stored beside keyed ones, and the number 3 shows that the
    // repeat used none.
    EXPECT_EQ(push(kPhone, kPhoneKey, QStringLiteral("keyless"), {}).body.value(QStringLiteral("event_seq")).toInteger(), 3);
    const QJsonArray feed = pull(kPrimary, kPrimaryKey, 0).body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(feed.size(), 3);
    // The old event is still there and still comes first.
    EXPECT_EQ(feed[0].toObject().value(QStringLiteral("event_type")).toString(), QStringLiteral("old"));
}

// A guest's cart sent again under its order key (a second press, or a resend after a lost answer) is
// one submitted order; another key, or the same key at another table, is another order.
TEST_P(StandIn, OneGuestOrderPerOrderKeyOfATable)
{
    // One send of a guest's cart. There is no device to tell senders apart, so the table takes
    // that place: the same key at two tables means two orders.
    struct GuestPost {
        QString table;
        QJsonValue orderKey; // undefined: a page that sends none
        bool answerLost = false;
    };
    const QString k1 = QStringLiteral("3f2a9c1d0b7e4a6f8c5d2e1f0a9b8c7d");
    const QString k2 = QStringLiteral("0a1b2c3d4e5f60718293a4b5c6d7e8f9");
    // The columns are as in the device test: the posts, the events that must remain and the feed
    // position each answer names. A page that sends no order key has its second identical cart
    // stored as a second order.
    const struct {
        const char* name;
        QList<GuestPost> posts;
        int stored;
        QList<int> answeredWith;
    } cases[] = {
        { "the same cart sent twice", { { QStringLiteral("t1"), k1 }, { QStringLiteral("t1"), k1 } }, 1, { 0, 0 } },
        { "a resend after a lost answer", { { QStringLiteral("t1"), k1, true }, { QStringLiteral("t1"), k1 } }, 1, { -1, 0 } },
        { "another cart", { { QStringLiteral("t1"), k1 }, { QStringLiteral("t1"), k2 } }, 2, { 0, 1 } },
        { "the same key at another table", { { QStringLiteral("t1"), k1 }, { QStringLiteral("t2"), k1 } }, 2, { 0, 1 } },
        { "a page without keys", { { QStringLiteral("t1"), QJsonValue::Undefined }, { QStringLiteral("t1"), QJsonValue::Undefined } }, 2,
            { 0, 1 } },
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The address of the menu has to be new for each case too, since an address belongs to one
        // business.
        const QString business = QStringLiteral("biz-qr-%1").arg(++number);
        const QString slug = QStringLiteral("kafe-%1").arg(number);
        standIn.onServer([&](CloudService& s) {
            s.addBusiness(business, QStringLiteral("Kafe"), {}, kPrimary);
            s.addMember(business, kWatcher, QStringLiteral("mobile"), kWatcherKey);
            // The tokens are the table's id behind a fixed word, so the body below can build the
            // right one for whichever table a post names.
            s.addMenuTable(business, slug, QStringLiteral("t1"), QStringLiteral("jeton-t1"));
            s.addMenuTable(business, slug, QStringLiteral("t2"), QStringLiteral("jeton-t2"));
        });
        std::set<int> lost;
        for (int i = 0; i < int(c.posts.size()); ++i)
            if (c.posts[i].answerLost)
                lost.insert(i);
        // Loses answers in the same way as for devices, but for the guests' function.
        loseAnswers(standIn, QStringLiteral("qr-order-submit"), lost);
        QList<std::optional<StandInReply>> answers;
        for (const GuestPost& post : c.posts) {
            QJsonObject body { { QStringLiteral("attempt"), int(answers.size()) }, { QStringLiteral("slug"), slug },
                { QStringLiteral("table_id"), post.table },
                { QStringLiteral("table_name"), QStringLiteral("Bahçe") },
                { QStringLiteral("items"),
                    QJsonArray { QJsonObject { { QStringLiteral("product_id"), 5 }, { QStringLiteral("product_name"), QStringLiteral("Çay") },
                        { QStringLiteral("quantity"), 2 }, { QStringLiteral("unit_price"), 12.5 } } } },
                { QStringLiteral("table_token"), QStringLiteral("jeton-") + post.table } };
            if (!post.orderKey.isUndefined())
                body.insert(QStringLiteral("order_key"), post.orderKey);
            // Sent as a guest's browser would, without the public key or a device key.
            answers.append(answerOf(caller, { QStringLiteral("qr-order-submit"), body, {}, {}, false }));
        }
        standIn.setFault({});
        QJsonArray feed;
        expectFeedOfPosts(caller, business, answers, c.stored, c.answeredWith, &feed);
        // Also checks the kind of event, as the shared check looks at numbers and ids alone.
        for (const QJsonValue& event : feed)
            EXPECT_EQ(event.toObject().value(QStringLiteral("event_type")).toString(), QStringLiteral("table_order_submitted"));
    }
}

// A cart sent again is not another order of the table's minute; an order key the page could not
// have made is refused.
TEST_P(StandIn, GuestOrderKeysAreCheckedAndRepeatsAreNotPaced)
{
    // Needs a server of its own with a limit of two orders a minute, so that a repeat wrongly
    // counted would show at once. The fixture's server plays no part in this test.
    CloudStandIn::Options paced;
    paced.storage = GetParam();
    paced.tableOrdersPerMinute = 2;
    CloudStandIn guests(paced);
    StandInCaller browser(guests);
    guests.onServer([](CloudService& s) {
        s.addBusiness(kBusiness, QStringLiteral("Kafe"), {}, kPrimary);
        s.addMenuTable(kBusiness, QStringLiteral("kafe"), QStringLiteral("t1"), QStringLiteral("jeton"));
    });
    const auto order = [&](const QJsonValue& key) {
        QJsonObject body { { QStringLiteral("slug"), QStringLiteral("kafe") }, { QStringLiteral("table_id"), QStringLiteral("t1") },
            { QStringLiteral("items"), QJsonArray { QJsonObject { { QStringLiteral("product_id"), 5 }, { QStringLiteral("quantity"), 1 },
                                           { QStringLiteral("unit_price"), 10 } } } },
            { QStringLiteral("table_token"), QStringLiteral("jeton") }, { QStringLiteral("order_key"), key } };
        return browser.call({ QStringLiteral("qr-order-submit"), body, {}, {}, false });
    };
    // In turn: letters outside ASCII, seven characters, 65 characters, spaces, and a number
    // instead of a text. All five must be refused without using up the table's limit, because two
    // orders still have to be accepted afterwards.
    for (const QJsonValue& bad : { QJsonValue(QStringLiteral("kısa-ğ-anahtar")), QJsonValue(QStringLiteral("abc1234")),
             QJsonValue(QString(65, QLatin1Char('a'))), QJsonValue(QStringLiteral("a b c d e f g h")), QJsonValue(12345678) }) {
        SCOPED_TRACE(QJsonDocument(QJsonArray { bad }).toJson().toStdString());
        const StandInReply refused = order(bad);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(messageOf(refused), QStringLiteral("Sipariş anahtarı geçersiz."));
    }
    const StandInReply first = order(QStringLiteral("sepet-0001"));
    ASSERT_EQ(first.status, 200) << first.raw.toStdString();
    EXPECT_EQ(first.body.value(QStringLiteral("event_seq")).toInteger(), 1);
    // Three repeats get the very answer of the first order. With a limit of two they would have
    // been stopped if they counted.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(order(QStringLiteral("sepet-0001")).body, first.body);
    // The second cart fills the limit and the third is refused. The first cart is then sent once
    // more and still gets its old answer, so a repeat is recognised before the limit is applied.
    EXPECT_EQ(order(QStringLiteral("sepet-0002")).status, 200);
    EXPECT_EQ(order(QStringLiteral("sepet-0003")).status, 429);
    EXPECT_EQ(order(QStringLiteral("sepet-0001")).body, first.body) << "a repeat is answered at the table's limit too";
}

// Runs the tests above once for each storage, under names such as
// Storages/StandIn.MenuAddressBelongsToOneBusiness/Sqlite.
INSTANTIATE_TEST_SUITE_P(Storages, StandIn, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

// Eight devices push 250 events each, one every 50 ms, while pulling; one pull reply in twenty is cut
// off. Every device must get every other device's event exactly once and the feed must number them
// 1..2000.
class StandInLoad : public ::testing::TestWithParam<Storage> { };

// What one device knows and has seen. received counts how often each event id arrived, so a second
// delivery shows as 2 where a plain set would hide it. pushedSeqs keeps the numbers in the order
// of sending, and cursor is where the next pull starts.
struct LoadDevice {
    QString code;
    QByteArray key;
    qint64 cursor = 0;
    std::map<QString, int> received;
    QList<qint64> pushedSeqs;
    int pulls = 0;
    bool failed = false;
};

// One pull of a device. A reply that was cut off changes nothing, so the next pull covers the same
// events again; events are counted and the cursor moved only after a whole reply has arrived. Any
// status but 200 marks the device as failed and ends its work.
QCoro::Task<> pullOnce(StandInCaller* caller, LoadDevice* device)
{
    QJsonObject body;
    body.insert(QStringLiteral("device_id"), device->code);
    body.insert(QStringLiteral("business_id"), kBusiness);
    body.insert(QStringLiteral("since_event_seq"), device->cursor);
    StandInCaller::Call call(QStringLiteral("business-sync-pull"), body, device->key);
    StandInReply reply;
    try {
        auto sending = caller->send(std::move(call), true);
        reply = co_await sending;
    } catch (const std::exception&) {
        co_return; // a cut reply: the cursor stays, the next pull asks again
    }
    if (reply.status != 200) {
        device->failed = true;
        co_return;
    }
    for (const QJsonValue& value : reply.body.value(QStringLiteral("events")).toArray())
        ++device->received[value.toObject().value(QStringLiteral("id")).toString()];
    // The cursor comes from the answer and not from the last event seen, because the server
    // decides how far the device has been served.
    device->cursor = qint64(reply.body.value(QStringLiteral("latest_event_seq")).toDouble());
}

// One device's whole run: push its events at a steady pace with a pull after every third, then go
// on pulling until the others' events are in. The counter is shared by the devices, so each can
// tell when the last push has been made.
QCoro::Task<> runLoadDevice(StandInCaller* caller, LoadDevice* device, int events, std::atomic<int>* pushedTotal, int expectedTotal)
{
    for (int i = 0; i < events; ++i) {
        StandInReply pushed;
        // An attempt is repeated if the client throws; any answer ends the loop, good or not.
        // After five throws the status is still 0 and the device counts as failed below.
        for (int attempt = 0; attempt < 5; ++attempt) {
            QJsonObject body;
            body.insert(QStringLiteral("device_id"), device->code);
            body.insert(QStringLiteral("business_id"), kBusiness);
            body.insert(QStringLiteral("event_type"), QStringLiteral("load"));
            body.insert(QStringLiteral("payload"), QJsonObject { { QStringLiteral("n"), i } });
            StandInCaller::Call call(QStringLiteral("business-sync-push"), body, device->key);
            try {
                auto sending = caller->send(std::move(call), true);
                pushed = co_await sending;
                break;
            } catch (const std::exception&) {
            }
        }
        if (pushed.status != 200) {
            device->failed = true;
            co_return;
        }
        device->pushedSeqs.append(qint64(pushed.body.value(QStringLiteral("event_seq")).toDouble()));
        pushedTotal->fetch_add(1);
        // With 250 events this makes 84 pulls, at 0, 3 and so on up to 249, mixed in among the
        // pushes of all devices.
        if (i % 3 == 0) {
            auto pulling = pullOnce(caller, device);
            co_await pulling;
        }
        // A register sends an event every 50 ms, so pushes and pulls of the eight interleave.
        auto pacing = QCoro::sleepFor(std::chrono::milliseconds(50));
        co_await pacing;
    }
    // Then pull until everything the others sent has arrived, or give up after many rounds.
    for (int round = 0; round < 4000 && !device->failed; ++round) {
        // A device does not receive its own events, so with 2000 in all and 250 of its own it
        // waits for 1750.
        const qint64 expected = expectedTotal - events;
        // Both conditions are needed, and the round limit covers the case in which a device
        // failed: its events are never pushed, the total is not reached, and without a limit the
        // others would pull for ever.
        if (pushedTotal->load() == expectedTotal && qint64(device->received.size()) >= expected)
            break;
        auto pulling = pullOnce(caller, device);
        co_await pulling;
        // Pauses while others are still sending. Once the last event has been pushed, the rest is
        // fetched without a break.
        if (pushedTotal->load() < expectedTotal) {
            auto pausing = QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await pausing;
        }
    }
}

// Starts eight devices on one thread of coroutines against one server, cuts some pull replies, and
// then compares what was numbered with what was received.
TEST_P(StandInLoad, EveryDeviceGetsEveryOtherDevicesEventOnce)
{
    CloudStandIn::Options options;
    options.storage = GetParam();
    CloudStandIn standIn(options);
    constexpr int kDevices = 8;
    constexpr int kEvents = 250;
    // Sized once and not changed afterwards, because the coroutines keep pointers to its elements.
    std::vector<LoadDevice> devices(kDevices);
    standIn.onServer([&](CloudService& s) {
        s.addBusiness(kBusiness, QStringLiteral("Yük"), {});
        for (int d = 0; d < kDevices; ++d) {
            // The number is padded to four digits, so the codes run from TARVO-0001 to TARVO-0008.
            // The devices get their keys here and need not bind them first.
            devices[d].code = QStringLiteral("TARVO-%1").arg(d + 1, 4, 10, QLatin1Char('0'));
            devices[d].key = "load-key-" + QByteArray::number(d);
            s.addMember(kBusiness, devices[d].code, d == 0 ? QStringLiteral("primary") : QStringLiteral("mobile"), devices[d].key);
        }
    });
    std::atomic<int> pulls { 0 };
    standIn.setFault([&pulls](const QString& function, const QJsonObject&) -> std::optional<cloudserver::CloudFault> {
        // The counter goes up for pulls alone, as the name is tested first, so the 20th, 40th and
        // so on are cut whichever device sent them.
        if (function == QStringLiteral("business-sync-pull") && ++pulls % 20 == 0) {
            cloudserver::CloudFault cut;
            cut.kind = cloudserver::CloudFault::Kind::Cut;
            return cut;
        }
        return std::nullopt;
    });

    std::vector<std::unique_ptr<StandInCaller>> callers;
    std::vector<QCoro::Task<>> running;
    std::atomic<int> pushedTotal { 0 };
    for (int d = 0; d < kDevices; ++d) {
        // Each caller is allocated by itself, so its address stays the same while the vector
        // grows. The tasks hold that address.
        callers.push_back(std::make_unique<StandInCaller>(standIn));
        running.push_back(runLoadDevice(callers.back().get(), &devices[d], kEvents, &pushedTotal, kDevices * kEvents));
    }
    // The tasks have been running since they were made. Waiting for one lets the others go on as
    // well, so the order of waiting does not matter.
    for (auto& task : running)
        QCoro::waitFor(std::move(task));

    std::set<qint64> seqs;
    for (const LoadDevice& device : devices) {
        EXPECT_FALSE(device.failed) << device.code.toStdString();
        EXPECT_EQ(device.pushedSeqs.size(), kEvents);
        // A device's events are numbered in the order it sent them.
        EXPECT_TRUE(std::is_sorted(device.pushedSeqs.begin(), device.pushedSeqs.end())) << device.code.toStdString();
        seqs.insert(device.pushedSeqs.begin(), device.pushedSeqs.end());
        // Seven other devices with 250 events each make 1750 different ids, and each must have
        // come once. An event counted twice would mean a cursor that fell behind what was
        // delivered; too few would mean one that ran ahead.
        EXPECT_EQ(device.received.size(), size_t((kDevices - 1) * kEvents)) << device.code.toStdString();
        for (const auto& [id, count] : device.received)
            ASSERT_EQ(count, 1) << device.code.toStdString() << " " << id.toStdString();
    }
    // 2000 different numbers with 1 as the smallest and 2000 as the largest leave no room for a
    // gap.
    ASSERT_EQ(seqs.size(), size_t(kDevices * kEvents));
    EXPECT_EQ(*seqs.begin(), 1);
    EXPECT_EQ(*seqs.rbegin(), kDevices * kEvents);
    // Beyond twenty pulls, the twentieth has been cut, so the run did include the trouble it is
    // meant to survive.
    EXPECT_GT(pulls.load(), 20) << "some pull replies were cut";
}

INSTANTIATE_TEST_SUITE_P(Storages, StandInLoad, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

// Twenty devices posting as fast as they are answered, so that the stand-in takes their posts in
// batches, and every fifth post sent twice at once (a device that resends before its answer came).
// Each key must be stored once, the feed numbered 1..N without a gap, every device's events in the
// order it sent them, and both posts of a twin answered with the one event.
class StandInBurst : public ::testing::TestWithParam<Storage> { };

// Answers are kept by position: the entry i in answers belongs to post i, and the entry t in
// twinAnswers to the second send of post 5 x t.
struct BurstDevice {
    QString code;
    QByteArray key;
    QList<QJsonObject> answers; // per post, the answer of its first send
    QList<QJsonObject> twinAnswers; // per twin, the answer of its second send
    bool failed = false;
};

// Posts one event after another, each under a key of its own such as "TARVO-0101:burst-3", and
// sends every fifth twice. The next post waits for the answers to this one, so a device has one
// event under way at a time, and its events can be expected in the order of sending.
QCoro::Task<> runBurstDevice(StandInCaller* caller, BurstDevice* device, int posts)
{
    for (int i = 0; i < posts; ++i) {
        QJsonObject body { { QStringLiteral("device_id"), device->code }, { QStringLiteral("business_id"), kBusiness },
            { QStringLiteral("event_type"), QStringLiteral("orders_updated") },
            { QStringLiteral("payload"), QJsonObject { { QStringLiteral("n"), i } } },
            { QStringLiteral("event_key"), device->code + QStringLiteral(":burst-%1").arg(i) } };
        auto sending = caller->send({ QStringLiteral("business-sync-push"), body, device->key }, true);
        std::optional<QCoro::Task<StandInReply>> twin;
        // The first send is already running and has not been awaited, so both are under way
        // together. The optional keeps the second task alive until its answer is collected below.
        if (i % 5 == 0)
            twin.emplace(caller->send({ QStringLiteral("business-sync-push"), body, device->key }, true));
        const StandInReply reply = co_await sending;
        if (reply.status != 200)
            device->failed = true;
        // Added even when the post was refused, so that positions keep matching post numbers; the
        // failed flag reports the refusal.
        device->answers.append(reply.body);
        if (twin) {
            const StandInReply again = co_await *twin;
            if (again.status != 200)
                device->failed = true;
            device->twinAnswers.append(again.body);
        }
    }
}

// Runs twenty devices with thirty posts each, checks the numbers in their answers against each
// other, then reads the whole feed and compares each stored event with the answer its sender got.
TEST_P(StandInBurst, PostsFromManyDevicesAtOnceLandOnceInOneOrder)
{
    CloudStandIn::Options options;
    options.storage = GetParam();
    CloudStandIn standIn(options);
    constexpr int kDevices = 20;
    constexpr int kPosts = 30;
    std::vector<BurstDevice> devices(kDevices);
    standIn.onServer([&](CloudService& s) {
        s.addBusiness(kBusiness, QStringLiteral("Yoğun"), {});
        for (int d = 0; d < kDevices; ++d) {
            // The codes run from TARVO-0101 to TARVO-0120.
            devices[d].code = QStringLiteral("TARVO-%1").arg(101 + d, 4, 10, QLatin1Char('0'));
            devices[d].key = "burst-key-" + QByteArray::number(d);
            // Half of the devices are bound by their first post.
            s.addMember(kBusiness, devices[d].code, d == 0 ? QStringLiteral("primary") : QStringLiteral("mobile"),
                d % 2 == 0 ? devices[d].key : QByteArray());
        }
        // Posts nothing itself, so its pulls show the feed complete.
        s.addMember(kBusiness, kWatcher, QStringLiteral("mobile"), kWatcherKey);
    });
    std::vector<std::unique_ptr<StandInCaller>> callers;
    std::vector<QCoro::Task<>> running;
    for (BurstDevice& device : devices) {
        callers.push_back(std::make_unique<StandInCaller>(standIn));
        running.push_back(runBurstDevice(callers.back().get(), &device, kPosts));
    }
    for (auto& task : running)
        QCoro::waitFor(std::move(task));

    // Maps a number to its post. A number given to two different posts fails to be inserted the
    // second time, which the loop below reports.
    std::map<qint64, QString> sentBySeq; // the event's number → the device and post that sent it
    for (const BurstDevice& device : devices) {
        ASSERT_FALSE(device.failed) << device.code.toStdString();
        ASSERT_EQ(device.answers.size(), kPosts);
        // Numbers start at 1, so 0 is below the first one. They must rise from post to post but
        // need not follow on directly, since other devices' events lie between.
        qint64 last = 0;
        for (int i = 0; i < kPosts; ++i) {
            const qint64 seq = device.answers[i].value(QStringLiteral("event_seq")).toInteger();
            EXPECT_GT(seq, last) << device.code.toStdString() << " post " << i << ": numbered before the one sent earlier";
            last = seq;
            EXPECT_TRUE(sentBySeq.emplace(seq, device.code + QStringLiteral(":%1").arg(i)).second) << "two posts numbered " << seq;
        }
        // The whole answers are compared, so the second send must give the same id and number as
        // the first, whichever of them was stored.
        for (int t = 0; t < device.twinAnswers.size(); ++t)
            EXPECT_EQ(device.twinAnswers[t], device.answers[t * 5]) << device.code.toStdString() << " twin of post " << t * 5;
    }
    // Twenty devices with thirty posts give 600 different numbers from 1 to 600. The second sends
    // add nothing.
    ASSERT_EQ(sentBySeq.size(), size_t(kDevices * kPosts));
    EXPECT_EQ(sentBySeq.begin()->first, 1);
    EXPECT_EQ(sentBySeq.rbegin()->first, kDevices * kPosts) << "the feed has a gap";

    // The feed holds each post once, under the number and id its answer gave.
    StandInCaller watcher(standIn);
    std::map<qint64, QJsonObject> feed;
    qint64 since = 0;
    // Reads page by page from the cursor of the answer before, and stops once it has reached 600.
    // The limit on rounds ends the loop if the cursor should stand still.
    for (int round = 0; round < 10 && since < kDevices * kPosts; ++round) {
        const StandInReply pulled = watcher.call({ QStringLiteral("business-sync-pull"),
            QJsonObject { { QStringLiteral("device_id"), kWatcher }, { QStringLiteral("business_id"), kBusiness },
                { QStringLiteral("since_event_seq"), since } },
            kWatcherKey });
        ASSERT_EQ(pulled.status, 200);
        for (const QJsonValue& value : pulled.body.value(QStringLiteral("events")).toArray())
            feed.emplace(value.toObject().value(QStringLiteral("event_seq")).toInteger(), value.toObject());
        since = pulled.body.value(QStringLiteral("latest_event_seq")).toInteger();
    }
    // Entries are kept by number, so this size also means that 600 different numbers were
    // delivered.
    ASSERT_EQ(feed.size(), size_t(kDevices * kPosts));
    for (const BurstDevice& device : devices)
        for (int i = 0; i < kPosts; ++i) {
            // Finds the stored event by the number in the answer and checks that it is this
            // device's post with this payload, not another one that happened to get the number.
            const QJsonObject& stored = feed[device.answers[i].value(QStringLiteral("event_seq")).toInteger()];
            EXPECT_EQ(stored.value(QStringLiteral("source_device_id")).toString(), device.code);
            EXPECT_EQ(stored.value(QStringLiteral("payload")).toObject().value(QStringLiteral("n")).toInt(), i);
            // The answer gives the id as a number and the feed as text; going through a variant
            // turns the number into text.
            EXPECT_EQ(stored.value(QStringLiteral("id")).toString(), device.answers[i].value(QStringLiteral("event_id")).toVariant().toString());
        }
}

INSTANTIATE_TEST_SUITE_P(Storages, StandInBurst, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

// A post whose commit PostgreSQL refuses (here a check the database runs at COMMIT) is not
// acknowledged and leaves nothing behind: its number is the next post's.
class StandInRefusedCommit : public ::testing::TestWithParam<Storage> { };

// Sends three posts one at a time, the first of which is refused at its commit, and checks that
// neither its number nor its key was kept.
TEST_P(StandInRefusedCommit, APostIsAcknowledgedOnlyOnceItsCommitSucceeded)
{
    CloudStandIn::Options options;
    options.storage = GetParam();
    CloudStandIn standIn(options);
    standIn.onServer([&](CloudService& s) {
        s.addBusiness(kBusiness, QStringLiteral("Kafe"), {});
        s.addMember(kBusiness, kPhone, QStringLiteral("mobile"), kPhoneKey);
        s.addMember(kBusiness, kWatcher, QStringLiteral("mobile"), kWatcherKey);
        const std::unique_ptr<cloudserver::CloudSql> admin = s.openAnotherConnection();
        // The trigger is deferred, so the insert itself succeeds and the exception comes when the
        // transaction commits. That is the moment the test is about: by then the server has worked
        // out an answer but must not send it. A payload with "refuse" in its text sets the trigger
        // off.
        admin->query(QStringLiteral("CREATE FUNCTION refuse_marked() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                    "IF NEW.payload LIKE '%refuse%' THEN RAISE EXCEPTION 'refused at commit'; END IF; RETURN NULL; END $$"));
        admin->query(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_marked AFTER INSERT ON events DEFERRABLE INITIALLY DEFERRED "
                                    "FOR EACH ROW EXECUTE FUNCTION refuse_marked()"));
    });
    StandInCaller caller(standIn);
    // The note decides whether the commit goes through and the key tells the events apart, so a
    // key can be sent again with another note.
    const auto post = [&](const QString& note, const QString& key) {
        return caller.call({ QStringLiteral("business-sync-push"),
            QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("business_id"), kBusiness },
                { QStringLiteral("event_type"), QStringLiteral("orders_updated") },
                { QStringLiteral("payload"), QJsonObject { { QStringLiteral("note"), note } } }, { QStringLiteral("event_key"), key } },
            kPhoneKey });
    };
    const StandInReply refused = post(QStringLiteral("refuse me"), QStringLiteral("k-1"));
    EXPECT_EQ(refused.status, 500) << refused.raw.toStdString();
    EXPECT_FALSE(refused.body.value(QStringLiteral("success")).toBool());
    const StandInReply kept = post(QStringLiteral("keep me"), QStringLiteral("k-2"));
    ASSERT_EQ(kept.status, 200) << kept.raw.toStdString();
    // The refused post had been given the first number. It went back with the rest of the
    // transaction, so this one gets 1.
    EXPECT_EQ(kept.body.value(QStringLiteral("event_seq")).toInteger(), 1);
    // The refused key was never stored: sent again without the mark, it is a new event.
    const StandInReply resent = post(QStringLiteral("now keep me"), QStringLiteral("k-1"));
    ASSERT_EQ(resent.status, 200);
    EXPECT_EQ(resent.body.value(QStringLiteral("event_seq")).toInteger(), 2);

    // The phone sent the posts and would not be shown them, so the other member pulls.
    const StandInReply pulled = caller.call({ QStringLiteral("business-sync-pull"),
        QJsonObject { { QStringLiteral("device_id"), kWatcher }, { QStringLiteral("business_id"), kBusiness },
            { QStringLiteral("since_event_seq"), 0 } },
        kWatcherKey });
    ASSERT_EQ(pulled.status, 200);
    const QJsonArray events = pulled.body.value(QStringLiteral("events")).toArray();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].toObject().value(QStringLiteral("payload")).toObject().value(QStringLiteral("note")).toString(), QStringLiteral("keep me"));
    EXPECT_EQ(events[1].toObject().value(QStringLiteral("payload")).toObject().value(QStringLiteral("note")).toString(), QStringLiteral("now keep me"));
}

// Posts that share a commit share its fate: when PostgreSQL refuses the commit, none of them is
// acknowledged and none stays, and the next batch numbers its events from where the feed was.
TEST_P(StandInRefusedCommit, NoPostOfABatchIsAcknowledgedBeforeItsCommitSucceeded)
{
    // The same trigger, but with the posts handed over as one batch, so that it is certain which
    // of them share a commit.
    CloudStandIn::Options options;
    options.storage = GetParam();
    CloudStandIn standIn(options);
    QList<cloudserver::CloudAnswer> refused;
    QList<cloudserver::CloudAnswer> kept;
    qint64 storedEvents = -1;
    standIn.onServer([&](CloudService& s) {
        s.addBusiness(kBusiness, QStringLiteral("Kafe"), {});
        s.addMember(kBusiness, kPhone, QStringLiteral("mobile"), kPhoneKey);
        s.addMember(kBusiness, kWatcher, QStringLiteral("mobile"), kWatcherKey);
        const std::unique_ptr<cloudserver::CloudSql> admin = s.openAnotherConnection();
        admin->query(QStringLiteral("CREATE FUNCTION refuse_marked() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                    "IF NEW.payload LIKE '%refuse%' THEN RAISE EXCEPTION 'refused at commit'; END IF; RETURN NULL; END $$"));
        admin->query(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_marked AFTER INSERT ON events DEFERRABLE INITIALLY DEFERRED "
                                    "FOR EACH ROW EXECUTE FUNCTION refuse_marked()"));
        // Builds calls for the service directly, without HTTP, for either of the two devices.
        const auto post = [](const QString& device, const QByteArray& key, const QString& note, const QString& eventKey) {
            cloudserver::CloudCall call;
            call.function = QStringLiteral("business-sync-push");
            call.apikey = "stand-in-anon-key";
            call.deviceKey = key;
            call.body = QJsonObject { { QStringLiteral("device_id"), device }, { QStringLiteral("business_id"), kBusiness },
                { QStringLiteral("event_type"), QStringLiteral("orders_updated") },
                { QStringLiteral("payload"), QJsonObject { { QStringLiteral("note"), note } } }, { QStringLiteral("event_key"), eventKey } };
            return call;
        };
        // Only the middle post is marked. The commit is one for all three, so the other two are
        // refused with it. The second batch has no marked post and sends the key "p-1" again,
        // which must count as new.
        refused = s.handleTogether({ post(kPhone, kPhoneKey, QStringLiteral("keep"), QStringLiteral("p-1")),
            post(kWatcher, kWatcherKey, QStringLiteral("refuse"), QStringLiteral("w-1")),
            post(kPhone, kPhoneKey, QStringLiteral("keep too"), QStringLiteral("p-2")) });
        kept = s.handleTogether({ post(kWatcher, kWatcherKey, QStringLiteral("kept"), QStringLiteral("w-2")),
            post(kPhone, kPhoneKey, QStringLiteral("keep"), QStringLiteral("p-1")) });
        // Counts the whole table over the admin connection: the three refused posts must have left
        // no row, and the two kept ones make 2.
        storedEvents = admin->query(QStringLiteral("SELECT COUNT(*) FROM events")).value(0).value(0).toLongLong();
    });
    ASSERT_EQ(refused.size(), 3);
    // The two unmarked posts had been stored within the transaction, but an answer of 200 would be
    // wrong for them as well.
    for (const cloudserver::CloudAnswer& answer : refused) {
        EXPECT_EQ(answer.status, 500);
        EXPECT_FALSE(answer.body.value(QStringLiteral("success")).toBool());
    }
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].status, 200);
    // The feed has not moved in the refused batch, so this one starts at 1.
    EXPECT_EQ(kept[0].body.value(QStringLiteral("event_seq")).toInteger(), 1);
    // The key of a post whose commit was refused was never stored: sent again, it is a new event.
    EXPECT_EQ(kept[1].status, 200);
    EXPECT_EQ(kept[1].body.value(QStringLiteral("event_seq")).toInteger(), 2);
    EXPECT_EQ(storedEvents, 2);
}

// Sends one device's posts one after another and adds each reply in turn, so the reply at i
// belongs to post i. The code and key are taken by value, since the coroutine outlives the call
// that starts it.
QCoro::Task<> postMarked(StandInCaller* caller, QString device, QByteArray key, int posts, QList<StandInReply>* replies)
{
    for (int i = 0; i < posts; ++i) {
        // Every seventh post of each device is refused at its commit, and sinks the posts that share it.
        const QString note = i % 7 == 3 ? QStringLiteral("refuse") : QStringLiteral("keep");
        // With fifteen posts the marked ones are 3 and 10, so each device has two. The key holds
        // the device and the position, which lets the test find the stored row for a reply.
        QJsonObject body { { QStringLiteral("device_id"), device }, { QStringLiteral("business_id"), kBusiness },
            { QStringLiteral("event_type"), QStringLiteral("orders_updated") },
            { QStringLiteral("payload"), QJsonObject { { QStringLiteral("note"), note }, { QStringLiteral("n"), i } } },
            { QStringLiteral("event_key"), device + QStringLiteral(":marked-%1").arg(i) } };
        auto sending = caller->send({ QStringLiteral("business-sync-push"), body, key }, true);
        replies->append(co_await sending);
    }
}

// Devices posting at once over the wire, their posts taken in shared commits some of which PostgreSQL
// refuses: a post is acknowledged exactly when its event is stored, under the id and number its answer
// gives, and the stored events are numbered without a gap.
TEST_P(StandInRefusedCommit, ConcurrentPostsAreAcknowledgedExactlyWhenStored)
{
    // Here the server decides which posts share a commit, so the test cannot say in advance which
    // unmarked posts are refused. It checks instead that answers and stored rows agree.
    CloudStandIn::Options options;
    options.storage = GetParam();
    CloudStandIn standIn(options);
    constexpr int kDevices = 8;
    constexpr int kPosts = 15;
    QStringList codes;
    QList<QByteArray> keys;
    for (int d = 0; d < kDevices; ++d) {
        codes.append(QStringLiteral("TARVO-%1").arg(201 + d, 4, 10, QLatin1Char('0')));
        keys.append("marked-key-" + QByteArray::number(d));
    }
    standIn.onServer([&](CloudService& s) {
        s.addBusiness(kBusiness, QStringLiteral("Kafe"), {});
        for (int d = 0; d < kDevices; ++d)
            s.addMember(kBusiness, codes[d], QStringLiteral("mobile"), keys[d]);
        const std::unique_ptr<cloudserver::CloudSql> admin = s.openAnotherConnection();
        admin->query(QStringLiteral("CREATE FUNCTION refuse_marked() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                    "IF NEW.payload LIKE '%refuse%' THEN RAISE EXCEPTION 'refused at commit'; END IF; RETURN NULL; END $$"));
        admin->query(QStringLiteral("CREATE CONSTRAINT TRIGGER refuse_marked AFTER INSERT ON events DEFERRABLE INITIALLY DEFERRED "
                                    "FOR EACH ROW EXECUTE FUNCTION refuse_marked()"));
    });
    std::vector<std::unique_ptr<StandInCaller>> callers;
    // One list for each device, made before the tasks start, as these keep pointers to the lists.
    std::vector<QList<StandInReply>> replies(kDevices);
    std::vector<QCoro::Task<>> running;
    for (int d = 0; d < kDevices; ++d) {
        callers.push_back(std::make_unique<StandInCaller>(standIn));
        running.push_back(postMarked(callers.back().get(), codes[d], keys[d], kPosts, &replies[size_t(d)]));
    }
    for (auto& task : running)
        QCoro::waitFor(std::move(task));

    cloudserver::SqlRows rows;
    standIn.onServer([&](CloudService& s) {
        // Read after the last answer has come, and together with the keys, which the feed's
        // answers do not need for this comparison.
        rows = s.openAnotherConnection()->query(
            QStringLiteral("SELECT event_key, id, seq FROM events WHERE business_id = ? ORDER BY seq"), { kBusiness });
    });
    std::map<QString, std::pair<qint64, qint64>> stored; // key → id, seq
    for (qsizetype r = 0; r < rows.size(); ++r) {
        // The rows are sorted by number, so refused commits in between must not have left a hole.
        EXPECT_EQ(rows[r][2].toLongLong(), r + 1) << "the feed has a gap";
        stored.emplace(rows[r][0].toString(), std::make_pair(rows[r][1].toLongLong(), rows[r][2].toLongLong()));
    }
    int acknowledged = 0;
    for (int d = 0; d < kDevices; ++d) {
        ASSERT_EQ(replies[size_t(d)].size(), kPosts);
        for (int i = 0; i < kPosts; ++i) {
            const StandInReply& reply = replies[size_t(d)][i];
            const QString key = codes[d] + QStringLiteral(":marked-%1").arg(i);
            const auto found = stored.find(key);
            // A refusal is right for any post, marked or not, because an unmarked one may have
            // shared a commit with a marked one. What matters is that its status is 500 and its
            // key is not in the table.
            if (reply.status != 200) {
                EXPECT_EQ(reply.status, 500) << key.toStdString();
                EXPECT_EQ(found, stored.end()) << key.toStdString() << " is stored but was not acknowledged";
                continue;
            }
            ++acknowledged;
            // A marked post cannot have been committed, so an acknowledgement for it would be a
            // false one.
            EXPECT_NE(i % 7, 3) << key.toStdString() << " was acknowledged though its commit is refused";
            ASSERT_NE(found, stored.end()) << key.toStdString() << " was acknowledged but is not stored";
            // The answer was worked out before the commit. It must still name the very row that
            // was stored, also when batches before it were refused and their numbers used again.
            EXPECT_EQ(reply.body.value(QStringLiteral("event_id")).toInteger(), found->second.first) << key.toStdString();
            EXPECT_EQ(reply.body.value(QStringLiteral("event_seq")).toInteger(), found->second.second) << key.toStdString();
        }
    }
    // Each acknowledged key was found in the table; equal counts add the other direction, that no
    // row is there without an acknowledgement. The last check makes sure that some posts did get
    // through.
    EXPECT_EQ(size_t(acknowledged), stored.size());
    EXPECT_GT(acknowledged, 0);
}

// Runs on PostgreSQL alone, because the trigger that refuses at commit is written in its own
// language and relies on its deferred constraints.
INSTANTIATE_TEST_SUITE_P(Storages, StandInRefusedCommit, ::testing::Values(Storage::Postgres), storageName);

} // namespace
} // namespace tarvo::test
