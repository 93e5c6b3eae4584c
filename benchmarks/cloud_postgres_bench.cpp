// The stand-in on PostgreSQL taking a shop's event posts from 1 and from 50 devices at once, against
// libpq itself making the same event inserts, each committed as durably, from 50 connections of its
// own, in the same run and on the same server.
//
// The server is one of the benchmark's own: a PostgreSQL 15 cluster made in a temporary folder and
// started with its durability settings as they ship (fsync and synchronous_commit on), stopped when
// the benchmark ends. TARVO_BENCH_PG may name another server instead (a libpq connection text whose
// user may create databases). When neither can be had, the benchmark is skipped with the reason.

#include "cloud_http.h"
#include "cloud_service.h"
#include "cloud_sql.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/postgres_tools.h"
#include "support/tls_test_certificates.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

const QString kBusiness = QStringLiteral("bench-shop");
constexpr int kMaxClients = 50;
// Posts each client makes in one measured run.
constexpr int kPostsPerClient = 100;
constexpr int kSingleClientPosts = 400;
constexpr int kRepeats = 3;

QString deviceCode(int i) { return QStringLiteral("TARVO-%1").arg(i + 1, 4, 10, QLatin1Char('0')); }
QByteArray deviceKey(int i) { return "bench-key-" + QByteArray::number(i); }

using test::kPgBin;
using test::runTool;

// The PostgreSQL server the runs share; `problem` says why there is none.
class BenchPostgres {
public:
    static BenchPostgres& instance()
    {
        static BenchPostgres postgres;
        return postgres;
    }
    ~BenchPostgres() { stop(); }

    bool available() const { return !m_admin.isEmpty(); }
    const QString& problem() const { return m_problem; }

    // The connection text of a new, empty database on the server.
    QString newDatabase()
    {
        const QString name = QStringLiteral("tarvo_bench_%1_%2").arg(QCoreApplication::applicationPid()).arg(++m_databases);
        PGconn* admin = PQconnectdb(withDatabase(m_admin, QStringLiteral("postgres")).toUtf8().constData());
        const bool connected = PQstatus(admin) == CONNECTION_OK;
        PGresult* created = connected ? PQexec(admin, QStringLiteral("CREATE DATABASE %1").arg(name).toUtf8().constData()) : nullptr;
        const bool ok = created && PQresultStatus(created) == PGRES_COMMAND_OK;
        const QString error = QString::fromUtf8(PQerrorMessage(admin)).trimmed();
        PQclear(created);
        PQfinish(admin);
        if (!ok)
            throw std::runtime_error(("CREATE DATABASE failed: " + error).toStdString());
        m_created.append(name);
        return withDatabase(m_admin, name);
    }

private:
    BenchPostgres()
    {
        const QByteArray given = qgetenv("TARVO_BENCH_PG");
        if (!given.isEmpty()) {
            if (PQping(given.constData()) == PQPING_OK)
                m_admin = QString::fromUtf8(given);
            else
                m_problem = QStringLiteral("TARVO_BENCH_PG names a PostgreSQL server that does not answer");
            return;
        }
        startOwn();
    }

    static QString withDatabase(const QString& conninfo, const QString& database)
    {
        return conninfo + QStringLiteral(" dbname=") + database;
    }

    void startOwn()
    {
        if (!QFile::exists(kPgBin + QStringLiteral("initdb")) || !QFile::exists(kPgBin + QStringLiteral("postgres"))) {
            m_problem = QStringLiteral("no PostgreSQL 15 server programs in ") + kPgBin
                + QStringLiteral(" (package postgresql-15), and TARVO_BENCH_PG is not set");
            return;
        }
        m_asPostgres = ::geteuid() == 0;
        // As root the server runs as postgres, which needs a folder it owns and can reach.
        m_folder = (m_asPostgres ? QStringLiteral("/tmp") : QDir::tempPath()) + QStringLiteral("/tarvo-bench-pg-")
            + QString::number(QCoreApplication::applicationPid());
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder + QStringLiteral("/socket"));
        if (m_asPostgres && !runTool({ QStringLiteral("chown"), QStringLiteral("-R"), QStringLiteral("postgres:postgres"), m_folder }, false)) {
            m_problem = QStringLiteral("the PostgreSQL folder could not be given to the postgres user");
            return;
        }
        QString output;
        if (!runTool({ kPgBin + QStringLiteral("initdb"), QStringLiteral("-D"), m_folder + QStringLiteral("/data"), QStringLiteral("-A"),
                         QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("tarvo"), QStringLiteral("-E"), QStringLiteral("UTF8") },
                m_asPostgres, &output)) {
            m_problem = QStringLiteral("initdb failed: ") + output.trimmed();
            return;
        }
        for (int attempt = 0; attempt < 5 && m_admin.isEmpty(); ++attempt) {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            const quint16 port = probe.serverPort();
            probe.close();
            startServer(port);
        }
        if (m_admin.isEmpty() && m_problem.isEmpty())
            m_problem = QStringLiteral("the PostgreSQL server did not start");
    }

    void startServer(quint16 port)
    {
        // A child of this process that ends with it, even when the benchmark is killed.
        m_server = std::make_unique<QProcess>();
        m_server->setProcessChannelMode(QProcess::MergedChannels);
        m_server->setStandardOutputFile(m_folder + QStringLiteral("/log.txt"));
        m_server->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // The shipped durability: every commit's log is flushed to the disk before it is reported.
        const QStringList command { kPgBin + QStringLiteral("postgres"), QStringLiteral("-D"), m_folder + QStringLiteral("/data"),
            QStringLiteral("-p"), QString::number(port), QStringLiteral("-k"), m_folder + QStringLiteral("/socket"), QStringLiteral("-c"),
            QStringLiteral("listen_addresses=127.0.0.1"), QStringLiteral("-c"), QStringLiteral("max_connections=200") };
        if (m_asPostgres)
            m_server->start(QStringLiteral("runuser"), QStringList { QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--") } + command);
        else
            m_server->start(command.first(), command.mid(1));
        if (!m_server->waitForStarted(30000)) {
            m_server.reset();
            return;
        }
        const QString admin = QStringLiteral("host=127.0.0.1 port=%1 user=tarvo connect_timeout=5").arg(port);
        const QByteArray ping = withDatabase(admin, QStringLiteral("postgres")).toUtf8();
        QDeadlineTimer limit(60000);
        while (PQping(ping.constData()) != PQPING_OK) {
            if (limit.hasExpired() || m_server->waitForFinished(100)) {
                m_server->kill();
                m_server->waitForFinished(10000);
                m_server.reset();
                return;
            }
        }
        m_admin = admin;
    }

    void stop()
    {
        if (m_server) {
            m_server->terminate();
            if (!m_server->waitForFinished(60000))
                m_server->kill();
            m_server.reset();
            QDir(m_folder).removeRecursively();
        } else if (!m_admin.isEmpty()) {
            // A server of someone else's: only the databases made here go.
            for (const QString& name : m_created) {
                PGconn* admin = PQconnectdb(withDatabase(m_admin, QStringLiteral("postgres")).toUtf8().constData());
                PQclear(PQexec(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name).toUtf8().constData()));
                PQfinish(admin);
            }
        }
    }

    QString m_admin; // connection text without a database; empty when there is no server
    QString m_problem;
    QString m_folder;
    bool m_asPostgres = false;
    std::unique_ptr<QProcess> m_server;
    int m_databases = 0;
    QStringList m_created;
};

// The stand-in over a fresh database, on a thread of its own, with one business and its devices.
class StandInServer {
public:
    explicit StandInServer(const QString& conninfo)
    {
        m_context.moveToThread(&m_thread);
        m_thread.start();
        std::exception_ptr failure;
        onServer([&] {
            try {
                m_sql = cloudserver::openPostgresStorage(conninfo);
                cloudserver::CloudServiceOptions options;
                options.anonKey = QStringLiteral("bench-key");
                m_service = std::make_unique<cloudserver::CloudService>(*m_sql, options);
                m_service->ensureSchema();
                m_service->addBusiness(kBusiness, QStringLiteral("Bench"), {});
                for (int i = 0; i < kMaxClients; ++i)
                    m_service->addMember(kBusiness, deviceCode(i), i == 0 ? QStringLiteral("primary") : QStringLiteral("mobile"), deviceKey(i));
                m_http = std::make_unique<cloudserver::CloudHttpServer>(*m_service, cloudserver::CloudHttpOptions {});
                port = m_http->listen(QHostAddress::LocalHost, 0, test::testServerCertificate(), test::testServerKey());
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
    }
    ~StandInServer()
    {
        onServer([this] {
            m_http.reset();
            m_service.reset();
            m_sql.reset();
        });
        m_thread.quit();
        m_thread.wait();
    }
    void onServer(const std::function<void()>& work) { QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection); }

    quint16 port = 0;

private:
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<cloudserver::CloudSql> m_sql;
    std::unique_ptr<cloudserver::CloudService> m_service;
    std::unique_ptr<cloudserver::CloudHttpServer> m_http;
};

// One device's connection to the stand-in: HTTP/1.1 kept alive over TLS, used blocking from a thread
// of its own, as light a client as the wire allows, so that the clients are not what is measured.
class PostingDevice {
public:
    PostingDevice(quint16 port, int device)
        : m_device(device)
    {
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        m_connected = m_socket.waitForEncrypted(30000);
        if (m_connected)
            m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    // Posts one event with the envelope the program's publisher sends (its own key on every event);
    // true when the stand-in acknowledged it.
    bool post(int n)
    {
        if (!m_connected)
            return false;
        const QJsonObject payload { { QStringLiteral("local_order_id"), n }, { QStringLiteral("total_amount"), 12.5 },
            { QStringLiteral("payment_type"), QStringLiteral("cash") }, { QStringLiteral("source"), QStringLiteral("primary_pos") } };
        const QByteArray body = QJsonDocument(QJsonObject { { QStringLiteral("device_id"), deviceCode(m_device) },
                                                  { QStringLiteral("business_id"), kBusiness },
                                                  { QStringLiteral("event_type"), QStringLiteral("orders_updated") },
                                                  { QStringLiteral("payload"), payload },
                                                  { QStringLiteral("event_key"),
                                                      deviceCode(m_device) + QLatin1Char(':') + QUuid::createUuid().toString(QUuid::WithoutBraces) } })
                                    .toJson(QJsonDocument::Compact);
        m_socket.write("POST /functions/v1/business-sync-push HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                       "apikey: bench-key\r\nX-Tarvo-Device-Key: "
            + deviceKey(m_device) + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QByteArray received;
        qsizetype headEnd = -1;
        qsizetype length = -1;
        QDeadlineTimer limit(60000);
        while (headEnd < 0 || received.size() < headEnd + 4 + length) {
            if (limit.hasExpired() || (m_socket.bytesAvailable() == 0 && !m_socket.waitForReadyRead(int(limit.remainingTime()))))
                return false;
            received += m_socket.readAll();
            if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = received.left(headEnd).toLower();
                const qsizetype at = head.indexOf("content-length:");
                if (at < 0)
                    return false;
                length = head.mid(at + 15, head.indexOf('\r', at) < 0 ? -1 : head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            }
        }
        return received.startsWith("HTTP/1.1 200") && received.mid(headEnd + 4, length).contains("\"success\":true");
    }

private:
    int m_device = 0;
    QSslSocket m_socket;
    bool m_connected = false;
};

// Posts a second through the stand-in with `clients` devices at once, each posting as soon as its
// last post was acknowledged; none when a post failed.
std::optional<double> standInRate(StandInServer& server, int clients, int postsPerClient)
{
    std::latch ready(clients + 1);
    std::latch go(1);
    std::atomic<int> acknowledged { 0 };
    std::vector<std::thread> devices;
    for (int i = 0; i < clients; ++i) {
        devices.emplace_back([&, i] {
            PostingDevice device(server.port, i);
            // One post first: the connection and its handshake are not what is measured.
            const bool warm = device.post(0);
            ready.count_down();
            go.wait();
            for (int n = 1; warm && n <= postsPerClient; ++n)
                if (device.post(n))
                    acknowledged.fetch_add(1);
        });
    }
    ready.arrive_and_wait();
    const auto start = Clock::now();
    go.count_down();
    for (std::thread& device : devices)
        device.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (acknowledged.load() != clients * postsPerClient)
        return std::nullopt;
    return double(clients * postsPerClient) / seconds;
}

void requireOk(PGconn* conn, PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const std::string message = PQerrorMessage(conn);
        PQclear(result);
        throw std::runtime_error(message);
    }
    PQclear(result);
}

// The bare library: `connections` connections, each inserting its events into the stand-in's own
// events table, one transaction per event committed with the server's durability, as fast as the
// server takes them. Each connection numbers the events of a business of its own, so that nothing
// but the commits themselves is shared: the most PostgreSQL gives for these rows.
double libpqRate(const QString& conninfo, int connections, int postsPerConnection)
{
    {
        // The stand-in's schema, so that the rows and their indexes are the same.
        auto sql = cloudserver::openPostgresStorage(conninfo);
        cloudserver::CloudService schema(*sql, {});
        schema.ensureSchema();
    }
    std::vector<PGconn*> conns;
    for (int c = 0; c < connections; ++c) {
        PGconn* conn = PQconnectdb(conninfo.toUtf8().constData());
        if (PQstatus(conn) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(conn));
        requireOk(conn,
            PQprepare(conn, "insert_event",
                "INSERT INTO events (business_id, seq, event_type, payload, source_device_id, source_role, created_at, event_key) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) RETURNING id",
                8, nullptr));
        conns.push_back(conn);
    }
    static std::atomic<int> round { 0 };
    const QByteArray roundTag = QByteArray::number(++round);
    std::atomic<bool> failed { false };
    std::vector<std::thread> threads;
    const auto start = Clock::now();
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            PGconn* conn = conns[size_t(c)];
            const QByteArray business = "libpq-" + roundTag + "-" + QByteArray::number(c);
            const QByteArray device = deviceCode(c).toUtf8();
            const QByteArray created = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
            try {
                for (int i = 1; i <= postsPerConnection; ++i) {
                    const QByteArray seq = QByteArray::number(i);
                    const QByteArray payload = "{\"local_order_id\":" + seq + ",\"payment_type\":\"cash\",\"source\":\"primary_pos\",\"total_amount\":12.5}";
                    const QByteArray key = device + ":" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
                    const char* values[8] = { business.constData(), seq.constData(), "orders_updated", payload.constData(),
                        device.constData(), "mobile", created.constData(), key.constData() };
                    requireOk(conn, PQexecPrepared(conn, "insert_event", 8, values, nullptr, nullptr, 0));
                }
            } catch (const std::exception&) {
                failed = true;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (PGconn* conn : conns)
        PQfinish(conn);
    if (failed)
        throw std::runtime_error("a libpq insert failed");
    return double(connections * postsPerConnection) / seconds;
}

void BM_StandInPostsOnPostgres(benchmark::State& state)
{
    BenchPostgres& postgres = BenchPostgres::instance();
    if (!postgres.available()) {
        const std::string reason = "skipped, no PostgreSQL server: " + postgres.problem().toStdString();
        std::fprintf(stderr, "bench_cloud_postgres_bench: %s\n", reason.c_str());
        state.SkipWithError(reason.c_str());
        return;
    }
    for (auto _ : state) {
        std::vector<double> one, many, bare, vsBare, scaling;
        try {
            const QString database = postgres.newDatabase();
            StandInServer server(database);
            for (int run = 0; run < kRepeats; ++run) {
                // The baseline and the stand-in take turns, so that a busy moment of the host falls on
                // a pair and not on one side.
                bare.push_back(libpqRate(postgres.newDatabase(), kMaxClients, kPostsPerClient));
                const std::optional<double> single = standInRate(server, 1, kSingleClientPosts);
                const std::optional<double> fifty = standInRate(server, kMaxClients, kPostsPerClient);
                if (!single || !fifty) {
                    state.SkipWithError("a post was not acknowledged");
                    return;
                }
                one.push_back(*single);
                many.push_back(*fifty);
                vsBare.push_back(*fifty / bare.back());
                scaling.push_back(*fifty / *single);
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        state.counters["posts_per_s_1_client"] = bench::median(one);
        state.counters["posts_per_s_50_clients"] = bench::median(many);
        state.counters["libpq_inserts_per_s_50"] = bench::median(bare);
        // Where bare libpq commits some 10,000 such inserts a second from 50 connections, 0.4 of it is
        // the 4,000 posts a second the stand-in is to take from 50 devices.
        bench::targetCounter(state, "posts_50_vs_libpq_50", bench::median(vsBare), bench::Bound::atLeast, 0.4);
        bench::targetCounter(state, "posts_50_vs_1_client", bench::median(scaling), bench::Bound::atLeast, 4.0);
    }
}
BENCHMARK(BM_StandInPostsOnPostgres)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
