// The stand-in's event feed against an echo route served by the same process over the same TLS:
// eight devices pushing and pulling at once, and the pull latency once 100,000 events are stored.

#include "cloud/cloud_client.h"
#include "cloud_http.h"
#include "cloud_service.h"
#include "cloud_sql.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/tls_test_certificates.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

using bench::p99;

const QString kBusiness = QStringLiteral("bench-biz");
constexpr int kDevices = 8;

// Codes count from one and are padded to four digits, so index 0 gives TARVO-0001 and index 7
// gives TARVO-0008. The constructor below registers members under these codes and runDevice sends
// the same ones, so both sides must keep using this function.
QString deviceCode(int i) { return QStringLiteral("TARVO-%1").arg(i + 1, 4, 10, QLatin1Char('0')); }

// The feed and the echo on one thread of their own.
class BenchServer {
public:
    BenchServer()
    {
        // Work posted to this object runs in the event loop of the thread it lives on. Moving it
        // first is what makes onServer reach the server thread, and the storage, service and both
        // servers are then created there.
        m_context.moveToThread(&m_thread);
        m_thread.start();
        onServer([this] {
            m_sql = cloudserver::openSqliteStorage(m_folder.filePath(QStringLiteral("cloud.sqlite")));
            cloudserver::CloudServiceOptions options;
            options.anonKey = QStringLiteral("bench-key");
            m_service = std::make_unique<cloudserver::CloudService>(*m_sql, options);
            m_service->ensureSchema();
            m_service->addBusiness(kBusiness, QStringLiteral("Bench"), {});
            // The key is "key-" and the index, and runDevice builds the same text for its
            // X-Tarvo-Device-Key header. The two must change together.
            for (int i = 0; i < kDevices; ++i)
                m_service->addMember(kBusiness, deviceCode(i), i == 0 ? QStringLiteral("primary") : QStringLiteral("mobile"),
                    "key-" + QByteArray::number(i));
            m_http = std::make_unique<cloudserver::CloudHttpServer>(*m_service, cloudserver::CloudHttpOptions {});
            // Port 0 lets the system pick a free port. The call blocks until the setup is done, so
            // feedPort and echoPort are filled in before the constructor returns.
            feedPort = m_http->listen(QHostAddress::LocalHost, 0, test::testServerCertificate(), test::testServerKey());
            m_echo = std::make_unique<QHttpServer>();
            m_echo->sslSetup(test::testServerCertificate(), test::testServerKey());
            // No route is registered, so this handler answers whatever path is asked for. It still
            // parses and writes JSON, which gives the baseline the cost of a small request without
            // any storage.
            m_echo->setMissingHandler([](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                const QJsonObject body = QJsonDocument::fromJson(request.body()).object();
                responder.write(QJsonDocument(QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("echo"), body } }).toJson(QJsonDocument::Compact),
                    "application/json");
            });
            echoPort = m_echo->listen(QHostAddress::LocalHost, 0);
        });
    }
    ~BenchServer()
    {
        // Torn down on the thread that made them and while its loop still runs: the servers go
        // first, then the service the feed server refers to, and last the storage the service
        // refers to.
        onServer([this] {
            m_echo.reset();
            m_http.reset();
            m_service.reset();
            m_sql.reset();
        });
        m_thread.quit();
        m_thread.wait();
    }
    // Runs the work on the server thread and returns when it has finished, so the work may capture
    // the caller's locals by reference. Calling it from the server thread itself would deadlock.
    void onServer(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
    }
    cloudserver::CloudService& service() { return *m_service; }

    quint16 feedPort = 0;
    quint16 echoPort = 0;

private:
    // Declared first and so destroyed last: the folder is removed after the destructor has closed
    // the database inside it.
    QTemporaryDir m_folder;
    QThread m_thread;
    QObject m_context;
    std::unique_ptr<cloudserver::CloudSql> m_sql;
    std::unique_ptr<cloudserver::CloudService> m_service;
    std::unique_ptr<cloudserver::CloudHttpServer> m_http;
    std::unique_ptr<QHttpServer> m_echo;
};

struct BenchDevice {
    int index = 0;
    std::unique_ptr<cloud::CloudClient> client;
    // The event number sent as since_event_seq; it moves on with each feed answer that carries
    // latest_event_seq.
    qint64 cursor = 0;
    std::vector<double> pullMs;
};

// A coroutine: the URLs are taken by value so that they live in its frame across the awaits. The
// device is only pointed to, so it must stay in place until the task ends.
QCoro::Task<> runDevice(BenchDevice* device, QUrl push, QUrl pull, int rounds)
{
    const cloud::HttpHeaders headers { { "Content-Type", "application/json" }, { "apikey", "bench-key" },
        { "X-Tarvo-Device-Key", "key-" + QByteArray::number(device->index) } };
    for (int i = 0; i < rounds; ++i) {
        const QByteArray pushBody = QJsonDocument(QJsonObject { { QStringLiteral("device_id"), deviceCode(device->index) },
                                                      { QStringLiteral("business_id"), kBusiness }, { QStringLiteral("event_type"), QStringLiteral("bench") },
                                                      { QStringLiteral("payload"), QJsonObject { { QStringLiteral("n"), i } } } })
                                        .toJson(QJsonDocument::Compact);
        // The push is awaited before the pull starts, so a device has one request under way at a
        // time. Its time counts in the total of runAll but not in pullMs.
        co_await device->client->cloudPost(push, pushBody, headers, std::chrono::seconds(60));
        const QByteArray pullBody = QJsonDocument(QJsonObject { { QStringLiteral("device_id"), deviceCode(device->index) },
                                                      { QStringLiteral("business_id"), kBusiness }, { QStringLiteral("since_event_seq"), device->cursor } })
                                        .toJson(QJsonDocument::Compact);
        // The clock starts after the body is built and stops before the answer is parsed, so the
        // sample holds the request alone.
        const auto start = Clock::now();
        const cloud::CloudReply reply = co_await device->client->cloudPost(pull, pullBody, headers, std::chrono::seconds(60));
        device->pullMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        // The echo returns the request inside its "echo" member and has no such field at the top,
        // so a device talking to it keeps its cursor.
        if (answer.contains(QStringLiteral("latest_event_seq")))
            device->cursor = qint64(answer.value(QStringLiteral("latest_event_seq")).toDouble());
    }
}

// Seconds for every device to make its rounds at once; the pull latencies stay in the devices.
double runAll(std::vector<BenchDevice>& devices, quint16 port, bool echo, int rounds)
{
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(port);
    const QUrl push(base + (echo ? QStringLiteral("/echo") : QStringLiteral("/functions/v1/business-sync-push")));
    const QUrl pull(base + (echo ? QStringLiteral("/echo") : QStringLiteral("/functions/v1/business-sync-pull")));
    std::vector<QCoro::Task<>> running;
    const auto start = Clock::now();
    // A QCoro task starts running when it is called, so the devices are all under way before the
    // first wait. The clock is therefore read before this loop.
    for (BenchDevice& device : devices)
        running.push_back(runDevice(&device, push, pull, rounds));
    // Waiting spins this thread's event loop, which also drives the other tasks. Waiting for them
    // one by one does not put them in sequence, and the total is that of the slowest device.
    for (auto& task : running)
        QCoro::waitFor(std::move(task));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Called anew for every run, so cursors and latencies start empty and no client is carried over
// between the echo and the feed.
std::vector<BenchDevice> makeDevices()
{
    std::vector<BenchDevice> devices(kDevices);
    for (int i = 0; i < kDevices; ++i) {
        devices[i].index = i;
        devices[i].client = std::make_unique<cloud::CloudClient>(QStringLiteral("https://127.0.0.1"), QStringLiteral("bench-key"),
            QList<QSslCertificate> { test::testCaCertificate() }, 64 * 1024 * 1024);
    }
    return devices;
}

// One pair of runs is at the mercy of whatever else the host does in its half second: the echo and
// the feed take turns, each pair gives its ratio, and the median of the pairs' ratios is the one reported.
constexpr int kRepeats = 5;

void BM_FeedThroughputAgainstEcho(benchmark::State& state)
{
    BenchServer server;
    for (auto _ : state) {
        std::vector<double> feedSeconds, ratios;
        for (int run = 0; run < kRepeats; ++run) {
            std::vector<BenchDevice> echoDevices = makeDevices();
            const double echo = runAll(echoDevices, server.echoPort, true, 100);
            std::vector<BenchDevice> feedDevices = makeDevices();
            feedSeconds.push_back(runAll(feedDevices, server.feedPort, false, 100));
            // Both sides make the same 8 x 100 pushes and pulls, so the ratio of times is the
            // ratio of throughputs: an echo of 1 s against a feed of 2 s gives 0.5, just enough
            // for the target.
            ratios.push_back(echo / feedSeconds.back());
        }
        state.SetIterationTime(bench::median(feedSeconds));
        bench::targetCounter(state, "throughput_vs_echo", bench::median(ratios), bench::Bound::atLeast, 0.5);
    }
}
// The repeats are inside the loop, so one iteration is enough, and the time reported is the one
// handed to SetIterationTime.
BENCHMARK(BM_FeedThroughputAgainstEcho)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Pools the samples of the devices, 8 x 50 = 400 for a run here, so that the p99 is taken over
// them together and not per device.
std::vector<double> pullLatencies(const std::vector<BenchDevice>& devices)
{
    std::vector<double> ms;
    for (const BenchDevice& d : devices)
        ms.insert(ms.end(), d.pullMs.begin(), d.pullMs.end());
    return ms;
}

// A p99 over 400 pulls is the fifth slowest: one stall of a noisy host that catches the eight devices
// at once decides it, so here too the pairs take turns and the median of their figures is reported.
void BM_PullLatencyAt100kEvents(benchmark::State& state)
{
    BenchServer server;
    // Seeded straight through the service on its own thread, before any run and outside the
    // measured time.
    server.onServer([&] {
        QList<QJsonObject> payloads;
        payloads.reserve(100000);
        for (int i = 0; i < 100000; ++i)
            payloads.append(QJsonObject { { QStringLiteral("n"), i }, { QStringLiteral("note"), QStringLiteral("olay %1").arg(i) } });
        server.service().seedEvents(kBusiness, deviceCode(0), QStringLiteral("seed"), payloads);
    });
    for (auto _ : state) {
        std::vector<double> echoP99, pullP99, ratios;
        double feedSeconds = 0;
        qint64 newest = 100000;
        for (int run = 0; run < kRepeats; ++run) {
            std::vector<BenchDevice> echoDevices = makeDevices();
            runAll(echoDevices, server.echoPort, true, 50);
            std::vector<BenchDevice> feedDevices = makeDevices();
            // The first run starts at 99,960. Later runs start from the newest number seen so far;
            // with a fixed start they would fall further behind by the events the runs before had
            // pushed, and their pulls would grow.
            for (BenchDevice& device : feedDevices)
                device.cursor = newest - 40; // the devices are nearly caught up, as in daily use
            feedSeconds += runAll(feedDevices, server.feedPort, false, 50);
            // Devices finish at different moments, so their last cursors differ and the highest
            // one is kept.
            for (const BenchDevice& device : feedDevices)
                newest = std::max(newest, device.cursor);
            echoP99.push_back(p99(pullLatencies(echoDevices)));
            pullP99.push_back(p99(pullLatencies(feedDevices)));
            // The floor of a thousandth of a millisecond keeps the division away from zero.
            ratios.push_back(pullP99.back() / std::max(0.001, echoP99.back()));
        }
        state.SetIterationTime(feedSeconds / kRepeats);
        state.counters["echo_p99_ms"] = bench::median(echoP99);
        state.counters["pull_p99_ms"] = bench::median(pullP99);
        bench::targetCounter(state, "pull_p99_vs_echo_p99", bench::median(ratios), bench::Bound::atMost, 2.0);
    }
}
BENCHMARK(BM_PullLatencyAt100kEvents)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
