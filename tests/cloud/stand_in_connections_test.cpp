#include "stand_in_fixture.h"

#include "backup/backup_compression.h"
#include "support/waits.h"

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpSocket>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace tarvo::test {
namespace {

using cloudserver::CloudService;
using Storage = CloudStandIn::Storage;

const QString kBusiness = QStringLiteral("biz-1");
const QString kPrimary = QStringLiteral("TARVO-0001");
const QString kPhone = QStringLiteral("TARVO-0002");
const QByteArray kPrimaryKey = "primary-key-0001";
const QByteArray kPhoneKey = "phone-key-0002";

QJsonObject pushBody(int n)
{
    return QJsonObject { { QStringLiteral("device_id"), kPrimary }, { QStringLiteral("business_id"), kBusiness },
        { QStringLiteral("event_type"), QStringLiteral("orders_updated") },
        { QStringLiteral("payload"), QJsonObject { { QStringLiteral("n"), n } } } };
}

StandInCaller::Call pushCall(int n) { return { QStringLiteral("business-sync-push"), pushBody(n), kPrimaryKey }; }

// A connection that speaks HTTP by hand, for what the program's client never sends. From `from`, a
// loopback address, when one is given.
class RawTls {
public:
    RawTls(quint16 port, const QHostAddress& from = {})
    {
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        if (!from.isNull())
            m_socket.bind(from);
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    }

    bool encrypted() { return waitFor([&] { return m_socket.isEncrypted(); }); }
    void send(const QByteArray& bytes) { m_socket.write(bytes); }
    bool sent() { return m_socket.bytesToWrite() == 0; }

    // The status of the answer once it has come whole; 0 before.
    int status()
    {
        m_received += m_socket.readAll();
        const qsizetype end = m_received.indexOf("\r\n\r\n");
        if (end < 0)
            return 0;
        const QByteArray head = m_received.left(end).toLower();
        const qsizetype at = head.indexOf("content-length:");
        const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        if (m_received.size() - end - 4 < length)
            return 0;
        m_body = QJsonDocument::fromJson(m_received.mid(end + 4, length)).object();
        return head.mid(9, 3).toInt();
    }
    const QJsonObject& body() const { return m_body; }
    QSslSocket& socket() { return m_socket; }

private:
    QSslSocket m_socket;
    QByteArray m_received;
    QJsonObject m_body;
};

QByteArray postHead(const QString& function, const QByteArray& lengthOrChunked)
{
    return "POST /functions/v1/" + function.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        + "x-tarvo-device-key: " + kPrimaryKey + "\r\n" + lengthOrChunked + "\r\n\r\n";
}

class StandInConnections : public ::testing::TestWithParam<Storage> {
protected:
    void start(const std::function<void(CloudStandIn::Options&)>& adjust = {})
    {
        CloudStandIn::Options options;
        options.storage = GetParam();
        if (adjust)
            adjust(options);
        standIn = std::make_unique<CloudStandIn>(options);
        standIn->onServer([](CloudService& s) {
            s.addAccount({ QStringLiteral("patron@kafe.test"), QStringLiteral("gizli-şifre") });
            s.addBusiness(kBusiness, QStringLiteral("Deneme Kafe"), QStringLiteral("patron@kafe.test"), kPrimary);
            s.addMember(kBusiness, kPhone, QStringLiteral("mobile"));
        });
    }

    // A call on a connection of its own, as a device that just started would make it.
    int freshCall(int n)
    {
        StandInCaller caller(*standIn);
        return caller.call(pushCall(n)).status;
    }

    // The payload numbers of every event the phone can pull.
    std::set<int> storedNumbers()
    {
        StandInCaller caller(*standIn);
        std::set<int> numbers;
        qint64 since = 0;
        for (;;) {
            const StandInReply page = caller.call({ QStringLiteral("business-sync-pull"),
                QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("business_id"), kBusiness },
                    { QStringLiteral("since_event_seq"), since } },
                kPhoneKey });
            EXPECT_EQ(page.status, 200);
            const QJsonArray events = page.body.value(QStringLiteral("events")).toArray();
            if (page.status != 200 || events.isEmpty())
                return numbers;
            for (const QJsonValue& event : events)
                numbers.insert(cloud::readFeedEvent(event.toObject()).payload.value(QStringLiteral("n")).toInt());
            since = events.last().toObject().value(QStringLiteral("event_seq")).toInteger();
        }
    }

    std::unique_ptr<CloudStandIn> standIn;
};

// Connections that never start TLS, and TLS connections that never ask anything, take no place from
// anyone else: devices that connect meanwhile are answered, and the idle ones are closed in time.
TEST_P(StandInConnections, IdleConnectionsAreClosedWhileOthersAreAnswered)
{
    start([](CloudStandIn::Options& o) {
        o.connections.handshakeTimeoutMs = 2000;
        o.connections.idleTimeoutMs = 2000;
    });
    ASSERT_EQ(freshCall(0), 200);

    std::vector<std::unique_ptr<RawTls>> quiet;
    for (int i = 0; i < 8; ++i)
        quiet.push_back(std::make_unique<RawTls>(standIn->port()));
    for (auto& connection : quiet)
        ASSERT_TRUE(connection->encrypted());
    // More than the queue of connections waiting to be taken holds.
    std::vector<std::unique_ptr<QTcpSocket>> plain;
    for (int i = 0; i < 32; ++i) {
        plain.push_back(std::make_unique<QTcpSocket>());
        plain.back()->connectToHost(QHostAddress::LocalHost, standIn->port());
    }
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(plain.begin(), plain.end(), [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    }));

    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(freshCall(n), 200) << n;

    const auto closed = [](QAbstractSocket& socket) { return socket.state() == QAbstractSocket::UnconnectedState; };
    EXPECT_TRUE(waitFor([&] {
        return std::all_of(plain.begin(), plain.end(), [&](const auto& s) { return closed(*s); })
            && std::all_of(quiet.begin(), quiet.end(), [&](const auto& c) { return closed(c->socket()); });
    }));
    EXPECT_EQ(freshCall(11), 200);
    const std::set<int> stored = storedNumbers();
    EXPECT_EQ(stored.size(), 12u);
}

// Beyond its bound per peer address a connection is closed as soon as it is accepted, and beyond the
// bound in all so is anyone's; a peer at its bound leaves the others their place.
TEST_P(StandInConnections, ConnectionsBeyondTheBoundsAreClosedAtOnce)
{
    start([](CloudStandIn::Options& o) {
        o.connections.handshakeTimeoutMs = 600000;
        o.connections.maxConnectionsPerPeer = 6;
        o.connections.maxConnections = 10;
    });
    const auto openFrom = [&](const QHostAddress& from, int count) {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < count; ++i) {
            sockets.push_back(std::make_unique<QTcpSocket>());
            sockets.back()->bind(from);
            sockets.back()->connectToHost(QHostAddress::LocalHost, standIn->port());
        }
        return sockets;
    };
    const auto closedCount = [](const std::vector<std::unique_ptr<QTcpSocket>>& sockets) {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    };

    std::vector<std::unique_ptr<QTcpSocket>> first = openFrom(QHostAddress(QStringLiteral("127.0.0.2")), 9);
    EXPECT_TRUE(waitFor([&] { return closedCount(first) == 3; })) << closedCount(first);

    std::vector<std::unique_ptr<QTcpSocket>> second = openFrom(QHostAddress(QStringLiteral("127.0.0.3")), 9);
    EXPECT_TRUE(waitFor([&] { return closedCount(second) == 5; })) << closedCount(second);
    EXPECT_EQ(closedCount(first), 3);

    // The places the first peer leaves are taken again, by anyone.
    first.clear();
    bool answered = false;
    for (QDeadlineTimer limit(kWaitLimitMs); !answered && !limit.hasExpired();)
        answered = freshCall(1) == 200;
    EXPECT_TRUE(answered);
}

// A body longer than the function takes is refused from what its head declares, before it is sent.
TEST_P(StandInConnections, ADeclaredLengthOverTheLimitIsRefusedBeforeTheBody)
{
    start([](CloudStandIn::Options& o) { o.maxBodyBytes = 1024 * 1024; });
    RawTls connection(standIn->port());
    ASSERT_TRUE(connection.encrypted());
    connection.send(postHead(QStringLiteral("business-sync-push"), "Content-Length: 104857600"));
    ASSERT_TRUE(waitFor([&] { return connection.status() != 0; }));
    EXPECT_EQ(connection.status(), 413);
    EXPECT_FALSE(connection.body().value(QStringLiteral("message")).toString().isEmpty());
    EXPECT_EQ(freshCall(1), 200);
}

// A body sent in chunks, with no length told in advance, is cut off once it grows past the limit.
TEST_P(StandInConnections, AChunkedBodyIsCutOffPastTheLimit)
{
    start([](CloudStandIn::Options& o) { o.maxBodyBytes = 1024 * 1024; });
    RawTls connection(standIn->port());
    ASSERT_TRUE(connection.encrypted());
    connection.send(postHead(QStringLiteral("business-sync-push"), "Transfer-Encoding: chunked"));
    const QByteArray chunk = "40000\r\n" + QByteArray(0x40000, ' ') + "\r\n";
    qint64 sent = 0;
    while (connection.status() == 0 && sent < 64 * 1024 * 1024 && connection.socket().state() == QAbstractSocket::ConnectedState) {
        connection.send(chunk);
        sent += 0x40000;
        waitFor([&] { return connection.sent() || connection.status() != 0; });
    }
    if (connection.status() == 0 && connection.socket().state() == QAbstractSocket::ConnectedState)
        connection.send("0\r\n\r\n");
    ASSERT_TRUE(waitFor([&] { return connection.status() != 0; }));
    EXPECT_EQ(connection.status(), 413);
    EXPECT_LT(sent, 64 * 1024 * 1024);
}

// A gzip body is unpacked as far as a plain body may go and no further.
TEST_P(StandInConnections, GzipBodiesUnpackWithinTheLimit)
{
    start([](CloudStandIn::Options& o) { o.maxBodyBytes = 1024 * 1024; });
    StandInCaller caller(*standIn);
    const QUrl url(standIn->baseUrl() + QStringLiteral("/functions/v1/business-sync-push"));
    const cloud::HttpHeaders headers { { "apikey", standIn->anonKey().toUtf8() }, { cloud::kDeviceKeyHeader, kPrimaryKey },
        { "Content-Type", "application/json" }, { "Content-Encoding", "gzip" } };
    const QByteArray plain = QJsonDocument(pushBody(7)).toJson(QJsonDocument::Compact);
    const QByteArray bomb = backup::gzipCompress('{' + QByteArray(64 * 1024 * 1024, ' ') + '}');
    ASSERT_LT(bomb.size(), 1024 * 1024);
    const QByteArray packed = backup::gzipCompress(plain);
    const std::pair<const char*, std::pair<QByteArray, int>> cases[] {
        { "unpacks to 64 MB", { bomb, 413 } },
        { "cut short", { packed.left(packed.size() / 2), 400 } },
        { "a push", { packed, 200 } },
    };
    for (const auto& [name, c] : cases) {
        const cloud::CloudReply reply = await(caller.client().httpPostOnce(url, c.first, headers, std::chrono::seconds(60)));
        EXPECT_EQ(reply.status, c.second) << name;
    }
    EXPECT_EQ(storedNumbers(), std::set<int> { 7 });
}

INSTANTIATE_TEST_SUITE_P(Storages, StandInConnections, ::testing::Values(Storage::Sqlite, Storage::Postgres), storageName);

// A restart of the database in the middle of a burst of writes: the calls it breaks fail, the next
// ones reconnect, and no call is acknowledged that was not stored.
class StandInDatabaseRestart : public StandInConnections { };

TEST_P(StandInDatabaseRestart, CallsSucceedAgainAndEveryAcknowledgedOneIsStored)
{
    start();
    std::map<int, int> statuses;
    int next = 1;
    int restartedAt = 0; // the first call sent after the restart; 0 before it
    int acknowledgedAfter = 0;
    bool stop = false;
    int finished = 0;
    // Devices that keep pushing, each as soon as its last push is answered.
    const auto device = [&]() -> QCoro::Task<void> {
        StandInCaller caller(*standIn);
        while (!stop) {
            const int n = next++;
            const StandInReply reply = co_await caller.send(pushCall(n));
            statuses[n] = reply.status;
            if (restartedAt > 0 && n >= restartedAt && reply.status == 200)
                ++acknowledgedAfter;
        }
        ++finished;
    };
    std::vector<QCoro::Task<void>> devices;
    for (int i = 0; i < 4; ++i)
        devices.push_back(device());
    ASSERT_TRUE(waitFor([&] { return statuses.size() >= 20; }));
    // The calls on their way meet the database going down.
    TestPostgres::instance().restart();
    restartedAt = next;
    EXPECT_TRUE(waitFor([&] { return acknowledgedAfter >= 20; })) << acknowledgedAfter;
    stop = true;
    ASSERT_TRUE(waitFor([&] { return finished == 4; }));

    std::set<int> acknowledged;
    for (const auto& [n, status] : statuses) {
        EXPECT_TRUE(status == 200 || status == 500 || status == 503) << n << ": " << status;
        if (status == 200)
            acknowledged.insert(n);
    }
    // The reading connection meets the restart at its first call, and reconnects at the next one.
    StandInCaller reader(*standIn);
    const StandInCaller::Call probe { QStringLiteral("business-sync-pull"),
        QJsonObject { { QStringLiteral("device_id"), kPhone }, { QStringLiteral("business_id"), kBusiness },
            { QStringLiteral("since_event_seq"), 0 } },
        kPhoneKey };
    if (reader.call(probe).status != 200) {
        EXPECT_EQ(reader.call(probe).status, 200);
    }
    const std::set<int> stored = storedNumbers();
    for (const int n : acknowledged)
        EXPECT_TRUE(stored.count(n)) << n << " was acknowledged but is not stored";
}

INSTANTIATE_TEST_SUITE_P(Storages, StandInDatabaseRestart, ::testing::Values(Storage::Postgres), storageName);

} // namespace
} // namespace tarvo::test
