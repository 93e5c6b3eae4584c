/*
 * Checks the client side of the cloud: how a machine id becomes a device code, how addresses,
 * headers and certificate pins are built, which servers a request may reach, and how events,
 * replies and the stored pairing are written and read. Network cases run against a fake server
 * that answers over TLS and keeps the requests it received, while await drives each asynchronous
 * call to its result or exception. Readers and parsers are checked with tables of fixed input. To
 * publish, a device must first have a business id in its store, since the publisher reads it from
 * there and otherwise sends nothing.
 */
#include "cloud_fixture.h"

#include "sales/sale_completion.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace tarvo::test {
namespace {

TEST(DeviceCode, IsTheHashPrefixOfTheMachineId)
{
    // The code is TARVO- followed by the first four hex digits of the id's SHA-256, in upper case.
    // For "abc" the hash starts ba7816bf, giving BA78; for an empty id it starts e3b0c442, giving
    // E3B0. The last two rows check only the shape, and the comparison after the loop shows that a
    // leading blank counts.
    const struct {
        QString machineId;
        QString code;
    } cases[] = {
        { QString(), QStringLiteral("TARVO-E3B0") },
        { QStringLiteral("abc"), QStringLiteral("TARVO-BA78") },
        // Taken exactly: braces, case and blanks change the code.
        { QStringLiteral("{ABC}"), cloud::deviceCodeFor(QStringLiteral("{ABC}")) },
        { QStringLiteral(" abc"), cloud::deviceCodeFor(QStringLiteral(" abc")) },
    };
    for (const auto& c : cases) {
        const QString code = cloud::deviceCodeFor(c.machineId);
        EXPECT_EQ(code, c.code) << c.machineId.toStdString();
        // Six characters of prefix and four hex digits.
        EXPECT_EQ(code.size(), 10);
        EXPECT_TRUE(cloud::looksLikeDeviceCode(code)) << code.toStdString();
    }
    EXPECT_NE(cloud::deviceCodeFor(QStringLiteral(" abc")), cloud::deviceCodeFor(QStringLiteral("abc")));
    // Lower-case digits are refused, as is a fifth digit in the next check, so only the exact form
    // deviceCodeFor produces passes.
    EXPECT_FALSE(cloud::looksLikeDeviceCode(QStringLiteral("TARVO-a1b2")));
    EXPECT_FALSE(cloud::looksLikeDeviceCode(QStringLiteral("TARVO-A1B2C")));
}

TEST(DeviceCode, MachineIdFileDropsOnlyItsLineBreak)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("machine-id"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(" 0123abcd \n");
    // Closing writes out the buffered bytes before the reader opens the same path.
    file.close();
    // The blanks on both sides must stay, because they are hashed with the rest: trimming them
    // would give the same machine another device code.
    EXPECT_EQ(platform::MachineIdFile(path).machineId(), QStringLiteral(" 0123abcd "));
    // A missing file is an empty id and not an error, which then leads to the code TARVO-E3B0.
    EXPECT_EQ(platform::MachineIdFile(dir.filePath(QStringLiteral("missing"))).machineId(), QString());
    // A folder in its place exists but cannot be read as the id.
    EXPECT_THROW(platform::MachineIdFile(dir.path()).machineId(), platform::DeviceInformationError);
}

TEST(DeviceCode, RegistryValueIsTakenAsReadAndAMissingValueIsEmpty)
{
    // The registry read is passed in as a function, so the three outcomes (a value, no value, a
    // failure) can be played through without a registry.
    EXPECT_EQ(platform::RegistryMachineId([] { return std::optional<QString>(QStringLiteral("{6F1A-b2}")); }).machineId(),
        QStringLiteral("{6F1A-b2}"));
    // No value becomes an empty id, so it ends in the same code as a missing machine-id file.
    EXPECT_EQ(cloud::deviceCodeFor(platform::RegistryMachineId([] { return std::optional<QString>(); }).machineId()),
        QStringLiteral("TARVO-E3B0"));
    // A failed read must reach the caller. Turned into an empty id, it would give the machine the
    // shared code TARVO-E3B0.
    platform::RegistryMachineId failing([]() -> std::optional<QString> {
        throw platform::DeviceInformationError(QStringLiteral("Kayıt defteri anahtarı açılamadı."));
    });
    EXPECT_THROW(failing.machineId(), platform::DeviceInformationError);
}

// Fails on the first read and gives "abc" from the second on, to tell a source that tries again
// from one that remembers its failure.
class ThrowingOnceMachineId final : public platform::DeviceInformation {
public:
    QString machineId() const override
    {
        if (++reads == 1)
            throw platform::DeviceInformationError(QStringLiteral("okunamadı"));
        return QStringLiteral("abc");
    }
    // Mutable because machineId() is const but has to count its calls.
    mutable int reads = 0;
};

TEST(DeviceCode, IsReadOnceAndAFailureIsNotKept)
{
    FixedMachineId machine(QStringLiteral("abc"));
    cloud::DeviceCodeSource codes(machine);
    EXPECT_EQ(await(codes.deviceCode()), QStringLiteral("TARVO-BA78"));
    EXPECT_EQ(await(codes.deviceCode()), QStringLiteral("TARVO-BA78"));
    // Two codes were asked for and the machine was read once, so the second came from the kept
    // result.
    EXPECT_EQ(machine.reads, 1);

    ThrowingOnceMachineId flaky;
    cloud::DeviceCodeSource retrying(flaky);
    // The first read throws through await. Had the source kept that outcome, the next call would
    // throw again instead of reading "abc".
    EXPECT_THROW(await(retrying.deviceCode()), platform::DeviceInformationError);
    EXPECT_EQ(await(retrying.deviceCode()), QStringLiteral("TARVO-BA78"));
}

TEST(CloudEndpoints, BaseUrlHeadersAndFunctionUrls)
{
    // Blanks have to go before the trailing slashes, since with the blanks still there the text
    // does not end in a slash. What is left joins with "/functions/v1/" without a double slash.
    cloud::CloudClient client(QStringLiteral("  https://bulut.example/api///  "), QStringLiteral(" anahtar "));
    EXPECT_TRUE(client.isCloudConfigured());
    EXPECT_EQ(client.cloudBaseUrl(), QStringLiteral("https://bulut.example/api"));
    EXPECT_EQ(client.edgeFunctionUrl(cloud::kBusinessSyncPush)->toString(),
        QStringLiteral("https://bulut.example/api/functions/v1/business-sync-push"));

    // Either part being blank is enough to make the client unconfigured. It then gives no URL at
    // all, so callers must check the result before using it.
    for (const auto& [url, key] : { std::pair { QStringLiteral("   "), QStringLiteral("k") },
             std::pair { QStringLiteral("https://x"), QStringLiteral("  ") } }) {
        cloud::CloudClient blank(url, key);
        EXPECT_FALSE(blank.isCloudConfigured());
        EXPECT_FALSE(blank.edgeFunctionUrl(cloud::kBusinessSyncPush));
        EXPECT_FALSE(blank.authTokenUrl());
    }

    const cloud::HttpHeaders plain = client.cloudDefaultHeaders();
    // The headers are a list of pairs, so their order is part of the comparison.
    const cloud::HttpHeaders expected { { "Content-Type", "application/json" }, { "apikey", "anahtar" },
        { "Authorization", "Bearer anahtar" } };
    EXPECT_EQ(plain, expected);

    // A key with the sb_publishable_ prefix goes only into apikey. Unlike the plain key above, it
    // is not repeated as a bearer token.
    cloud::CloudClient publishable(QStringLiteral("https://x"), QStringLiteral(" sb_publishable_abc "));
    const cloud::HttpHeaders two { { "Content-Type", "application/json" }, { "apikey", "sb_publishable_abc" } };
    EXPECT_EQ(publishable.cloudDefaultHeaders(), two);

    for (cloud::CloudClient* c : { &client, &publishable }) {
        const cloud::HttpHeaders bearer = c->accountBearerHeaders(QStringLiteral(" hesap-jetonu "));
        // Three headers for both clients by different ways: for the plain key the account's token
        // takes the place of the key in Authorization (3 stay 3), for the publishable key it is
        // added (2 become 3).
        ASSERT_EQ(bearer.size(), 3);
        EXPECT_EQ(bearer.last(), (std::pair<QByteArray, QByteArray>("Authorization", "Bearer hesap-jetonu")));
    }
}

TEST(CloudEndpoints, PinTextBecomesATableOfLowerCaseDigests)
{
    const QString digest = QStringLiteral("ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789");
    // Four entries go in and one comes out: an empty host, an entry without a colon and an empty
    // digest are each dropped without an error. Host and digest are trimmed and lower-cased, so
    // lookups must use lower case too.
    const cloud::CertificatePins pins = cloud::parseCertificatePins(
        QStringLiteral("  Api.Example.COM : ") + digest + QStringLiteral(" ; :abc ; nocolon ; host: "));
    ASSERT_EQ(pins.size(), 1);
    EXPECT_EQ(pins.value(QStringLiteral("api.example.com")), QSet<QString> { digest.toLower() });

    // Entries whose hosts differ only in case collect in one set, and a repeated digest counts
    // once: a gets 1 and 2, b gets 3. A digest's length is not checked here, as the one-digit
    // values show.
    const cloud::CertificatePins several
        = cloud::parseCertificatePins(QStringLiteral("a:1;A:2;a:1;;b:3"));
    EXPECT_EQ(several.value(QStringLiteral("a")), (QSet<QString> { QStringLiteral("1"), QStringLiteral("2") }));
    EXPECT_EQ(several.value(QStringLiteral("b")), QSet<QString> { QStringLiteral("3") });
    EXPECT_TRUE(cloud::parseCertificatePins(QString()).isEmpty());
}

// Which server certificates a client accepts, as a table: the server's certificate, the client's
// extra authorities and pins, and whether the request gets through.
TEST(CloudTls, PinsAdmitAnUntrustedIssuerForTheListedHostAndDigestOnly)
{
    const QString self = certificateDigest(selfSignedCertificate());
    const QString other = certificateDigest(otherHostCertificate());
    // Sixty-four hex digits, so the rows that use it test a digest that does not match, not one
    // that is badly formed.
    const QString wrong = QString(64, QLatin1Char('0'));
    enum class Server { SelfSigned, OtherHost, CaSigned };
    // A pin makes up for an untrusted issuer and nothing else: it must match both host and digest,
    // and it does not excuse a certificate made out for another host. Nor does it narrow trust,
    // since a certificate from a trusted authority passes beside a pin that does not match. The
    // second row's upper-case digest relies on the parser's lower-casing.
    const struct {
        const char* name;
        Server server;
        bool trustCa;
        QString pins;
        bool accepted;
    } cases[] = {
        { "self-signed, no pins", Server::SelfSigned, false, {}, false },
        { "self-signed, pinned", Server::SelfSigned, false, QStringLiteral("127.0.0.1:") + self.toUpper(), true },
        { "self-signed, wrong digest", Server::SelfSigned, false, QStringLiteral("127.0.0.1:") + wrong, false },
        { "self-signed, pinned for another host", Server::SelfSigned, false, QStringLiteral("localhost:") + self, false },
        { "host name mismatch, pinned", Server::OtherHost, false, QStringLiteral("127.0.0.1:") + other, false },
        { "authority-signed, other pins", Server::CaSigned, true, QStringLiteral("127.0.0.1:") + wrong, true },
        { "authority-signed, untrusted authority", Server::CaSigned, false, {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server and client for each row, because the certificate, authorities and pins are
        // all given at construction.
        std::unique_ptr<FakeEdgeServer> server;
        switch (c.server) {
        case Server::SelfSigned:
            server = std::make_unique<FakeEdgeServer>(selfSignedCertificate(), selfSignedKey());
            break;
        case Server::OtherHost:
            server = std::make_unique<FakeEdgeServer>(otherHostCertificate(), otherHostKey());
            break;
        case Server::CaSigned:
            server = std::make_unique<FakeEdgeServer>(testServerCertificate(), testServerKey());
            break;
        }
        server->answerAlways({ 200, R"({"ok":1})" });
        cloud::CloudClient client(server->baseUrl(), QStringLiteral("k"),
            c.trustCa ? QList<QSslCertificate> { testCaCertificate() } : QList<QSslCertificate> {},
            cloud::kDefaultMaxReplyBytes, cloud::parseCertificatePins(c.pins));
        const QUrl url(server->baseUrl() + QStringLiteral("/functions/v1/x"));
        // Runs each row through httpPostOnce and then cloudPost, so both ways of sending must
        // reach the same verdict on the certificate.
        for (int shared = 0; shared < 2; ++shared) {
            try {
                const cloud::CloudReply reply = shared
                    ? await(client.cloudPost(url, "{}", client.cloudDefaultHeaders(), 20s))
                    : await(client.httpPostOnce(url, "{}", client.cloudDefaultHeaders(), 20s));
                // The outcome is checked on both paths: a reply that should have been refused
                // fails here, and a refusal of a good server fails in the catch. An exception of
                // another type is not caught and also fails the test.
                EXPECT_TRUE(c.accepted) << "shared " << shared;
                EXPECT_EQ(reply.status, 200);
            } catch (const cloud::CloudRequestError&) {
                EXPECT_FALSE(c.accepted) << "shared " << shared;
            }
        }
    }
}

TEST(CloudTls, PlainHttpIsNeverSent)
{
    FakeEdgeServer server(selfSignedCertificate(), selfSignedKey());
    cloud::CloudClient client(server.baseUrl(), QStringLiteral("k"));
    // Aims at the running server's own port, so the scheme is the only thing wrong with the
    // address.
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/functions/v1/x").arg(server.port));
    EXPECT_THROW(await(client.cloudPost(url, "{}", {}, 5s)), cloud::InsecureUrlError);
    EXPECT_THROW(await(client.httpPostOnce(url, "{}", {}, 5s)), cloud::InsecureUrlError);
    EXPECT_THROW(await(client.cloudGet(url, 5s)), cloud::InsecureUrlError);
    // The checks above look only at the type. This repeats a call to read the text, and needs no
    // failure for the case where nothing is thrown, since the first check covers that.
    try {
        await(client.cloudPost(url, "{}", {}, 5s));
    } catch (const cloud::InsecureUrlError& error) {
        EXPECT_STREQ(error.what(), cloud::kHttpsOnlyMessage);
    }
    // The refusal happens before sending, so the server has no request on record.
    EXPECT_TRUE(server.seen.empty());
}

TEST(CloudTls, OversizedReplyIsATransportError)
{
    FakeEdgeServer server(testServerCertificate(), testServerKey());
    // Four times the client's limit of 1024 bytes, yet below the 8192 that the last call allows.
    server.answerAlways({ 200, QByteArray(4096, 'x'), "text/plain" });
    cloud::CloudClient client(server.baseUrl(), QStringLiteral("k"), { testCaCertificate() }, 1024);
    const QUrl url(server.baseUrl() + QStringLiteral("/functions/v1/x"));
    EXPECT_THROW(await(client.httpPostOnce(url, "{}", {}, 20s)), cloud::CloudRequestError);
    // A limit given with the call replaces the client's own, so the same 4096 bytes now come
    // through whole.
    EXPECT_EQ(await(client.httpPostOnce(url, "{}", {}, 20s, 8192)).body.size(), 4096);
}

// The server is declared first because the device takes its address from it. Both are new for each
// test, so the store starts without a pairing and the list of requests starts empty.
class EventPublishing : public ::testing::Test {
protected:
    FakeEdgeServer server { testServerCertificate(), testServerKey() };
    CloudDevice device { server.baseUrl(), QStringLiteral("anahtar"), { testCaCertificate() } };
};

TEST_F(EventPublishing, SendsTheEnvelopeInOrderAndReadsTheReply)
{
    device.pair(QStringLiteral("biz-1"));
    // The id comes as a number and the position as 7.0, and they must be read as the text "42" and
    // the integer 7.
    server.answerAlways({ 200, R"({"success":true,"event_id":42,"event_seq":7.0})" });
    // The payload names b before a on purpose: QJsonObject sorts its keys, so only an
    // order-keeping type sends them as given.
    const cloud::BusinessEventPushResult result = await(device.events.publishBusinessEvent(
        QStringLiteral("orders_updated"), core::OrderedJson::object({ { QStringLiteral("b"), 1 }, { QStringLiteral("a"), 2 } })));
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.eventId, QStringLiteral("42"));
    EXPECT_EQ(result.eventSeq, 7);
    EXPECT_FALSE(result.message);

    ASSERT_EQ(server.seen.size(), 1u);
    const EdgeSeen& seen = server.seen.front();
    EXPECT_EQ(seen.path, QStringLiteral("/functions/v1/business-sync-push"));
    const QString code = cloud::deviceCodeFor(QStringLiteral("machine-1"));
    // The part after the device code is not known beforehand, so the key is taken from the request
    // and put back into the expected body. The rest can then be compared byte for byte, order
    // included.
    const QString eventKey = jsonObjectOf(seen.body).value(QStringLiteral("event_key")).toString();
    EXPECT_TRUE(eventKey.startsWith(code + QLatin1Char(':'))) << eventKey.toStdString();
    EXPECT_EQ(seen.body,
        QStringLiteral(R"({"device_id":"%1","business_id":"biz-1","event_type":"orders_updated","payload":{"b":1,"a":2},"event_key":"%2"})")
            .arg(code, eventKey)
            .toUtf8());
    EXPECT_EQ(seen.header("apikey"), "anahtar");
    EXPECT_EQ(seen.header("Authorization"), "Bearer anahtar");

    // The device key is made once, kept in the secure store and sent with every call.
    const QByteArray key = seen.header(cloud::kDeviceKeyHeader);
    // The length is checked first, since an empty header compared with an empty stored value would
    // also match.
    EXPECT_EQ(key.size(), 64);
    EXPECT_EQ(device.storage.value(QStringLiteral("tarvo_sec_cloud_device_key")), QString::fromLatin1(key));
    await(device.events.publishBusinessEvent(QStringLiteral("x"), core::OrderedJson::object()));
    EXPECT_EQ(server.seen.back().header(cloud::kDeviceKeyHeader), key);
}

TEST_F(EventPublishing, EdgeReplyRule)
{
    device.pair(QStringLiteral("biz-1"));
    // An event counts as sent only when the status is a success and "success" is the JSON value
    // true; "true" as text, 1, or true with a 409 or 500 all fail. The error text is the reply's
    // own message, with a number turned into text, or else a fixed sentence. A JSON array is an
    // unreadable reply, while an HTML page is reported as a connection error.
    const struct {
        const char* name;
        EdgeAnswer answer;
        QString message; // a prefix for the connection errors
    } cases[] = {
        { "success as text", { 200, R"({"success":"true"})" }, QStringLiteral("Gönderim başarısız.") },
        { "success as number", { 200, R"({"success":1,"message":"olmadı"})" }, QStringLiteral("olmadı") },
        { "refused with success", { 409, R"({"success":true})" }, QStringLiteral("Gönderim başarısız.") },
        { "server error", { 500, R"({"success":true})" }, QStringLiteral("Gönderim başarısız.") },
        { "refusal with message", { 200, R"({"success":false,"message":"Cihaz doğrulanamadı."})" },
            QStringLiteral("Cihaz doğrulanamadı.") },
        { "message not a text", { 400, R"({"message":12})" }, QStringLiteral("12") },
        { "array", { 200, "[]" }, QStringLiteral("Sunucu yanıtı okunamadı.") },
        { "html page", { 502, "<html><body>Bad gateway</body></html>", "text/html" }, QStringLiteral("Bağlantı hatası: ") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answerAlways(c.answer);
        const cloud::BusinessEventPushResult result
            = await(device.events.publishBusinessEvent(QStringLiteral("x"), core::OrderedJson::object()));
        EXPECT_FALSE(result.ok);
        ASSERT_TRUE(result.message);
        // An expected text ending in a colon and a blank is only a beginning, since the detail
        // after it may vary. The size check makes sure that some detail follows.
        if (c.message.endsWith(QStringLiteral(": ")))
            EXPECT_TRUE(result.message->startsWith(c.message) && result.message->size() > c.message.size())
                << result.message->toStdString();
        else
            EXPECT_EQ(*result.message, c.message);
        EXPECT_FALSE(result.eventId);
    }
}

TEST_F(EventPublishing, SilenceEndsAtTheLimit)
{
    // A second device with a limit of 300 ms, so the test need not sit through the normal one. It
    // has a store of its own and must be paired again.
    CloudDevice impatient(server.baseUrl(), QStringLiteral("anahtar"), { testCaCertificate() }, {},
        QStringLiteral("machine-1"), 300ms);
    impatient.pair(QStringLiteral("biz-1"));
    // The last field keeps the server from answering, so only the time limit can end the call.
    server.answerAlways({ 200, {}, {}, true });
    const cloud::BusinessEventPushResult result
        = await(impatient.events.publishBusinessEvent(QStringLiteral("x"), core::OrderedJson::object()));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QStringLiteral("Bağlantı hatası: İstek zaman aşımına uğradı"));
}

TEST_F(EventPublishing, UnpairedOrUnconfiguredSendsNothing)
{
    // The server would accept anything, so a request that slipped out would show both as a success
    // and in the list of requests.
    server.answerAlways({ 200, R"({"success":true})" });
    EXPECT_EQ(await(device.events.publishBusinessEvent(QStringLiteral("x"), core::OrderedJson::object())).message,
        QStringLiteral("İşletme eşleştirmesi yok."));
    // An id stored as an empty text must count as no pairing, the same as one that was never
    // stored.
    ASSERT_TRUE(device.store()->writeText(QString::fromLatin1(cloud::BusinessSyncKeys::kBusinessId), QString()));
    EXPECT_EQ(await(device.events.publishBusinessEvent(QStringLiteral("x"), core::OrderedJson::object())).message,
        QStringLiteral("İşletme eşleştirmesi yok."));

    // Paired all the same, so the missing address and key are the only reason left for the
    // refusal.
    CloudDevice unconfigured { QString(), QString() };
    unconfigured.pair(QStringLiteral("biz-1"));
    EXPECT_EQ(await(unconfigured.events.publishBusinessEvent(QStringLiteral("x"), core::OrderedJson::object())).message,
        QStringLiteral("Supabase yapılandırılmamış."));
    EXPECT_TRUE(server.seen.empty());

    // A stored id of blanks is no pairing for the device, yet the publisher sends it as it is.
    device.pair(QStringLiteral("  "));
    await(device.events.publishBusinessEvent(QStringLiteral("x"), core::OrderedJson::object()));
    // The first request the server sees in this test, so the three refused calls before it stayed
    // on the device.
    ASSERT_EQ(server.seen.size(), 1u);
    EXPECT_EQ(jsonObjectOf(server.seen.back().body).value(QStringLiteral("business_id")).toString(), QStringLiteral("  "));
}

TEST_F(EventPublishing, CatalogRefreshRequestAndSaleAnnouncements)
{
    device.pair(QStringLiteral("biz-1"));
    server.answerAlways({ 200, R"({"success":true,"event_id":"e1","event_seq":3})" });
    EXPECT_TRUE(await(device.events.requestCatalogRefresh(QStringLiteral("personnel_updated"), { QStringLiteral("users") })).ok);
    const QJsonObject body = jsonObjectOf(server.seen.back().body);
    EXPECT_EQ(body.value(QStringLiteral("event_type")).toString(), QStringLiteral("catalog_refresh_request"));
    const QByteArray sent = server.seen.back().body;
    // Cuts the payload out of the raw bytes, from its name up to the comma before event_key,
    // because parsing it into a QJsonObject would lose the order being checked. The exact time can
    // be expected only while the device's clock is fixed.
    EXPECT_EQ(QString::fromUtf8(sent.mid(sent.indexOf("\"payload\""), sent.indexOf(",\"event_key\"") - sent.indexOf("\"payload\""))).toStdString(),
        std::string(R"("payload":{"tables":["users"],"reason":"personnel_updated","source":"client","requested_at":"2026-03-04T10:20:30.000000"})"));

    // A paired primary register announces each sale; a paired phone does not.
    cloud::SaleAnnouncements announcements(device.events);
    // The refresh request was the first, so the sale makes two.
    await(sales::announceSale(&announcements, device.clock, 17, QStringLiteral("Nakit"), 45.5));
    ASSERT_EQ(server.seen.size(), 2u);
    const QJsonObject sale = jsonObjectOf(server.seen.back().body);
    EXPECT_EQ(sale.value(QStringLiteral("event_type")).toString(), QStringLiteral("orders_updated"));
    EXPECT_EQ(sale.value(QStringLiteral("payload")).toObject().value(QStringLiteral("local_order_id")).toInt(), 17);

    // The same announcements object is used after the role changes, so the role must be looked up
    // for each sale and not kept from when the object was made.
    device.pair(QStringLiteral("biz-1"), cloud::kMobileRole);
    await(sales::announceSale(&announcements, device.clock, 18, QStringLiteral("Nakit"), 10));
    EXPECT_EQ(server.seen.size(), 2u);
}

TEST(EventReading, OrderItemsTable)
{
    // Six items go in and three come out. The one without a unit price, the one with a null
    // product and the plain text are dropped.
    const QJsonArray items = QJsonDocument::fromJson(R"([
        {"product_id":"12","quantity":"2","unit_price":"7.5"},
        {"product_id":5,"product_name":"Çay","quantity":3,"unit_price":10,"modifiers_json":"[\"şekersiz\"]"},
        {"product_id":"x","product_name":7,"quantity":"2.5","unit_price":"y"},
        {"product_id":1,"quantity":1},
        {"product_id":null,"quantity":1,"unit_price":1},
        "not an object"
    ])").array();
    const QList<core::OrderedJson> read = cloud::readEventOrderItems(items);
    ASSERT_EQ(read.size(), 3);
    // Numbers sent as text are converted, and a missing product name becomes the general word
    // "Ürün".
    EXPECT_EQ(read[0].toCompactJson(),
        R"({"product_id":12,"product_name":"Ürün","quantity":2,"unit_price":7.5,"modifiers_json":null})");
    EXPECT_EQ(read[1].toCompactJson(),
        R"({"product_id":5,"product_name":"Çay","quantity":3,"unit_price":10,"modifiers_json":"[\"şekersiz\"]"})");
    // Values that are present but unreadable keep the item: product "x" becomes null, price "y"
    // becomes 0, and "2.5" also becomes 0 because it is not a whole number. The name 7 turns into
    // text.
    EXPECT_EQ(read[2].toCompactJson(),
        R"({"product_id":null,"product_name":"7","quantity":0,"unit_price":0,"modifiers_json":null})");
    // Something other than an array gives an empty list, not an error.
    EXPECT_TRUE(cloud::readEventOrderItems(QJsonObject()).isEmpty());
}

TEST(EventReading, FeedEventsWaiterIdsAndWaiterMatching)
{
    const auto element = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    cloud::BusinessFeedEvent event = cloud::readFeedEvent(element(
        R"({"id":9,"event_seq":4,"event_type":"waiter_call","source_device_id":5,"payload":{"a":1},"created_at":null})"));
    // The numeric id is read as text, and neither the numeric source_device_id nor the null
    // created_at stops the event from being read.
    EXPECT_EQ(event.id, QStringLiteral("9"));
    EXPECT_EQ(event.eventType, QStringLiteral("waiter_call"));
    EXPECT_EQ(event.payload.value(QStringLiteral("a")).toInt(), 1);
    // Absent fields are left empty, and a payload that is a list counts as an empty object.
    event = cloud::readFeedEvent(element(R"({"payload":[1]})"));
    EXPECT_TRUE(event.id.isEmpty() && event.eventType.isEmpty() && event.payload.isEmpty());
    // A position that is present with the wrong type is an error, unlike a missing one, so the
    // caller has to be ready for the exception.
    EXPECT_THROW(cloud::readFeedEvent(element(R"({"id":"1","event_seq":"4"})")), cloud::FeedEventError);

    // Only a positive whole number names a waiter, as a number or as digits in text. Zero,
    // negatives, words and a missing field all mean that none is assigned.
    const struct {
        const char* payload;
        std::optional<qint64> id;
    } waiters[] = {
        { R"({"assigned_waiter_id":3})", 3 },
        { R"({"assigned_waiter_id":0})", std::nullopt },
        { R"({"assigned_waiter_id":-2})", std::nullopt },
        { R"({"assigned_waiter_id":"14"})", 14 },
        { R"({"assigned_waiter_id":"on dört"})", std::nullopt },
        { R"({})", std::nullopt },
    };
    for (const auto& w : waiters)
        EXPECT_EQ(cloud::readAssignedWaiterId(element(w.payload)), w.id) << w.payload;

    const std::optional<QString> none;
    const std::optional<qint64> noId;
    // Matched for waiter 7. An equal id is enough, and an equal name is too, even with another id
    // (8, "ali" and "ali"). Two empty names do not count as equal, so an order without a waiter is
    // not taken for someone's own.
    const struct {
        std::optional<qint64> assigned;
        std::optional<QString> own;
        std::optional<QString> assignedName;
        bool forWaiter;
    } matches[] = {
        { 7, none, none, true },
        { 8, QStringLiteral("ali"), QStringLiteral("ali"), true },
        { noId, QStringLiteral("ali"), QStringLiteral("veli"), false },
        { noId, QString(), QString(), false },
        { noId, none, QStringLiteral("ali"), false },
    };
    for (const auto& m : matches)
        EXPECT_EQ(cloud::isOrderForWaiter(m.assigned, m.own, m.assignedName, 7), m.forWaiter);
}

TEST(BusinessPairing, SettingsFollowTheStoredPairing)
{
    // Has no cloud address or key: loading the pairing reads only the device's store.
    CloudDevice device { QString(), QString() };
    cloud::BusinessSyncSettings settings;
    int notified = 0;
    QObject::connect(&settings, &cloud::BusinessSyncSettings::changed, [&] { ++notified; });
    await(cloud::loadBusinessSyncSettings(device.loader, settings));
    EXPECT_FALSE(settings.paired());
    EXPECT_FALSE(settings.role());
    // Loading announces itself even when nothing is stored, which is the first of the five notices
    // counted at the end.
    EXPECT_EQ(notified, 1);

    // The flags follow different rules. A blank id is never paired, and the mobile flag needs a
    // pairing as well as the role, but the primary flag goes by the role alone: in the last row it
    // is true with no business id.
    const struct {
        QString businessId;
        QString role;
        bool paired;
        bool primary;
        bool mobile;
    } cases[] = {
        { QStringLiteral("b1"), QStringLiteral("primary"), true, true, false },
        { QStringLiteral("b1"), QStringLiteral("mobile"), true, false, true },
        { QStringLiteral("   "), QStringLiteral("mobile"), false, false, false },
        { QString(), QStringLiteral("primary"), false, true, false },
    };
    for (const auto& c : cases) {
        device.pair(c.businessId, c.role);
        // pair() only writes the store, so the settings keep their old values until this load.
        await(cloud::loadBusinessSyncSettings(device.loader, settings));
        EXPECT_EQ(settings.paired(), c.paired) << c.businessId.toStdString();
        EXPECT_EQ(settings.isPrimaryRegister(), c.primary);
        EXPECT_EQ(settings.isPairedMobileDevice(), c.mobile);
        EXPECT_EQ(settings.companyName(), QStringLiteral("Deneme Kafe"));
        // Gives the id exactly as stored, blanks included, so a caller that wants to know whether
        // the device is paired should ask the settings.
        EXPECT_EQ(await(cloud::readSyncBusinessId(device.loader)), c.businessId);
    }
    // One notice for the first load and one for each of the four rows.
    EXPECT_EQ(notified, 5);
}

TEST(BusinessPairing, SamePairingKeepsTheFeedPositionANewOneStartsAtTheCloudsPosition)
{
    CloudDevice device { QString(), QString() };
    const QString seqKey = QString::fromLatin1(cloud::BusinessSyncKeys::kLastEventSeq);
    const QString idsKey = QString::fromLatin1(cloud::BusinessSyncKeys::kAppliedEventIds);
    ASSERT_TRUE(await(cloud::saveBusinessPairing(device.loader,
        { QStringLiteral("b1"), QStringLiteral("Kafe"), QStringLiteral("TARVO-0001"), cloud::kMobileRole, 12 })));
    EXPECT_EQ(device.store()->readInt(seqKey), 12);
    EXPECT_EQ(device.store()->readStringList(idsKey), QStringList());

    // Stands for a device that has moved on since pairing: position 40 and two events already
    // applied.
    ASSERT_TRUE(device.store()->writeInt(seqKey, 40));
    ASSERT_TRUE(device.store()->writeStringList(idsKey, { QStringLiteral("e1"), QStringLiteral("e2") }));
    ASSERT_TRUE(await(cloud::saveBusinessPairing(device.loader,
        { QStringLiteral("b1"), QStringLiteral("Kafe Yeni"), QStringLiteral("TARVO-0002"), cloud::kMobileRole, 3 })));
    // Business and role are unchanged, so the device's own 40 wins over the 3 sent with the
    // pairing, and the applied ids stay. Going back to 3 would bring events 4 to 40 around again.
    EXPECT_EQ(device.store()->readInt(seqKey), 40);
    EXPECT_EQ(device.store()->readStringList(idsKey), (QStringList { QStringLiteral("e1"), QStringLiteral("e2") }));
    // The other details are still updated, so saving the same pairing again is not skipped as a
    // whole.
    EXPECT_EQ(device.store()->readText(QString::fromLatin1(cloud::BusinessSyncKeys::kCompanyName)), QStringLiteral("Kafe Yeni"));

    // Another role, or another business, is a new pairing.
    ASSERT_TRUE(await(cloud::saveBusinessPairing(device.loader,
        { QStringLiteral("b1"), QStringLiteral("Kafe"), QStringLiteral("TARVO-0002"), cloud::kPrimaryRole, 55 })));
    // The business is the same but the role is not, so the position is taken from the cloud and
    // the applied ids are emptied.
    EXPECT_EQ(device.store()->readInt(seqKey), 55);
    EXPECT_EQ(device.store()->readStringList(idsKey), QStringList());
    // Puts an id back first; the list is already empty here, and the check below would otherwise
    // pass without any clearing.
    ASSERT_TRUE(device.store()->writeStringList(idsKey, { QStringLiteral("e9") }));
    ASSERT_TRUE(await(cloud::saveBusinessPairing(device.loader,
        { QStringLiteral("b2"), QStringLiteral("Lokanta"), QStringLiteral("TARVO-0003"), cloud::kPrimaryRole, std::nullopt })));
    // Without a position from the cloud a new pairing starts at 0, not at the 55 left by the one
    // before.
    EXPECT_EQ(device.store()->readInt(seqKey), 0);
    EXPECT_EQ(device.store()->readStringList(idsKey), QStringList());
    EXPECT_EQ(await(cloud::readSyncBusinessId(device.loader)), QStringLiteral("b2"));
}

} // namespace
} // namespace tarvo::test
