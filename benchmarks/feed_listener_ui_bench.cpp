// A pulled batch of 500 events (200 five-line phone sales, 300 table orders) applied by the
// register's poller, against the same sale and table-order calls made directly, in the same run; and
// the longest stretch the event loop went without turning while the batch was applied.

#include "app/app_context.h"
#include "cloud/business_feed.h"
#include "cloud/business_sync_listener.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_client.h"
#include "platform/clock.h"
#include "platform/device_information.h"
#include "platform/memory_secure_storage.h"
#include "restaurant/table_order_service.h"
#include "sales/sale_record_service.h"
#include "support/await.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/tls_test_certificates.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace tarvo;

namespace {

constexpr int kProducts = 60;
constexpr int kSales = 200;
constexpr int kTableOrders = 300;
constexpr int kTables = 20;

class BenchMachineId final : public platform::DeviceInformation {
public:
    QString machineId() const override { return QStringLiteral("bench-register"); }
};

QJsonObject saleLine(int product, int quantity, double price)
{
    return QJsonObject { { QStringLiteral("product_id"), product }, { QStringLiteral("quantity"), quantity },
        { QStringLiteral("unit_price"), price } };
}

QJsonArray saleLines(int i)
{
    QJsonArray lines;
    for (int l = 0; l < 5; ++l)
        lines.append(saleLine(1 + (i * 5 + l) % kProducts, 1 + l % 2, 10 + l));
    return lines;
}

QJsonArray tableLines(int i)
{
    return QJsonArray { saleLine(1 + i % kProducts, 1, 10), saleLine(1 + (i + 7) % kProducts, 2, 10) };
}

QString tableId(int i) { return QStringLiteral("t%1").arg(1 + i % kTables); }

// The 500 events as the feed serves them, sales and table orders interleaved.
QJsonArray feedEvents()
{
    QJsonArray events;
    int seq = 0;
    int sale = 0;
    int table = 0;
    while (sale < kSales || table < kTableOrders) {
        const bool asSale = sale < kSales && (table >= kTableOrders || seq % 5 < 2);
        ++seq;
        QJsonObject event { { QStringLiteral("id"), QStringLiteral("ev-%1").arg(seq) }, { QStringLiteral("event_seq"), seq } };
        if (asSale) {
            double total = 0;
            for (const QJsonValue& line : saleLines(sale))
                total += line[QStringLiteral("quantity")].toDouble() * line[QStringLiteral("unit_price")].toDouble();
            event.insert(QStringLiteral("event_type"), QStringLiteral("order_created"));
            event.insert(QStringLiteral("source_device_id"), QStringLiteral("TARVO-B0B0"));
            event.insert(QStringLiteral("source_role"), QStringLiteral("mobile"));
            event.insert(QStringLiteral("payload"),
                QJsonObject { { QStringLiteral("items"), saleLines(sale) }, { QStringLiteral("total_amount"), total } });
            ++sale;
        } else {
            event.insert(QStringLiteral("event_type"), QStringLiteral("table_order_submitted"));
            event.insert(QStringLiteral("source_device_id"), QStringLiteral("qr_cloud"));
            event.insert(QStringLiteral("source_role"), QStringLiteral("guest"));
            event.insert(QStringLiteral("payload"),
                QJsonObject { { QStringLiteral("items"), tableLines(table) }, { QStringLiteral("table_id"), tableId(table) },
                    { QStringLiteral("source"), QStringLiteral("qr_cloud") } });
            ++table;
        }
        events.append(event);
    }
    return events;
}

// A register over fresh folders: products with plenty of stock and the QR menu's tables.
struct BenchRegister {
    explicit BenchRegister(const QString& baseUrl)
    {
        app::AppContext::Options options;
        options.folders = platform::KnownFolders::under(folder.path());
        options.clock = std::make_shared<platform::SystemClock>();
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        options.schemaHooks = data::SchemaHooks {};
        options.initialAdminPassword = [] { return QStringLiteral("Baslangic-2026!"); };
        options.deviceInformation = std::make_unique<BenchMachineId>();
        options.cloudClient = std::make_unique<cloud::CloudClient>(baseUrl, QStringLiteral("bench"),
            QList<QSslCertificate> { test::testCaCertificate() });
        context = std::make_unique<app::AppContext>(std::move(options));
        test::await(context->database().run([](data::Sql& sql) {
            sql.transaction([&] {
                for (int p = 1; p <= kProducts; ++p)
                    sql.execute(QStringLiteral("INSERT INTO products (name, stock, price, is_stock_tracked) VALUES (?, 100000, 10, 1)"),
                        { QStringLiteral("Ürün %1").arg(p) });
                QJsonArray tables;
                for (int t = 1; t <= kTables; ++t)
                    tables.append(QJsonObject { { QStringLiteral("id"), QStringLiteral("t%1").arg(t) },
                        { QStringLiteral("name"), QStringLiteral("Masa %1").arg(t) } });
                sql.execute(QStringLiteral("INSERT OR REPLACE INTO app_settings (key, value) VALUES ('qr_menu_tables', ?)"),
                    { QString::fromUtf8(QJsonDocument(tables).toJson(QJsonDocument::Compact)) });
            });
        }));
        test::await(cloud::saveBusinessPairing(context->preferences(),
            { QStringLiteral("bench-biz"), QStringLiteral("Bench"), QStringLiteral("TARVO-0000"), cloud::kPrimaryRole, std::nullopt }));
    }
    QTemporaryDir folder;
    std::unique_ptr<app::AppContext> context;
};

// The events the feed hands out, after the cursor each pull names.
class BenchFeedServer {
public:
    BenchFeedServer()
        : m_events(feedEvents())
    {
        m_server.sslSetup(test::testServerCertificate(), test::testServerKey());
        m_server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const qint64 since = QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("since_event_seq")).toInteger();
            QJsonArray after;
            for (const QJsonValue& event : m_events)
                if (event[QStringLiteral("event_seq")].toInteger() > since)
                    after.append(event);
            const qint64 latest = std::max<qint64>(since, m_events.size());
            responder.write(QJsonDocument(QJsonObject { { QStringLiteral("success"), true }, { QStringLiteral("events"), after },
                                              { QStringLiteral("latest_event_seq"), latest } })
                                .toJson(QJsonDocument::Compact),
                "application/json");
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

private:
    QJsonArray m_events;
    QHttpServer m_server;
    quint16 m_port = 0;
};

// The longest time the event loop did not turn while it watched.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_since.restart());
        });
        m_since.start();
        m_timer.start();
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_longest = 0;
};

QCoro::Task<> applyDirectly(app::AppContext* context)
{
    const QJsonArray events = feedEvents();
    for (const QJsonValue& value : events) {
        const QJsonObject payload = value[QStringLiteral("payload")].toObject();
        if (value[QStringLiteral("event_type")].toString() == QStringLiteral("order_created")) {
            sales::SaleRequest request;
            for (const QJsonValue& line : payload[QStringLiteral("items")].toArray()) {
                sales::SaleItem item;
                item.productId = line[QStringLiteral("product_id")].toInteger();
                item.quantity = line[QStringLiteral("quantity")].toInteger();
                item.unitPrice = line[QStringLiteral("unit_price")].toDouble();
                request.items.append(item);
            }
            request.paymentType = sales::kPaymentCash;
            request.totalAmount = payload[QStringLiteral("total_amount")].toDouble();
            auto committing = context->saleRecordService().commitSale(std::move(request));
            if (co_await committing < 1)
                throw std::runtime_error("direct sale failed");
        } else {
            restaurant::IncomingTableOrder order;
            order.eventId = value[QStringLiteral("id")].toString();
            order.source = QStringLiteral("qr_cloud");
            order.tableId = payload[QStringLiteral("table_id")].toString();
            for (const QJsonValue& line : payload[QStringLiteral("items")].toArray())
                order.items.append(line.toObject().toVariantMap());
            auto storing = context->tableOrders().storeIncomingTableOrder(std::move(order));
            if ((co_await storing).outcome != restaurant::IncomingOrderOutcome::stored)
                throw std::runtime_error("direct table order failed");
            auto refreshing = context->tableOrders().refreshTableOrderCounts();
            co_await refreshing;
        }
    }
}

void BM_FeedBatchAgainstDirectCalls(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> feedMs;
        std::vector<double> directMs;
        qint64 longestStall = 0;
        for (int round = 0; round < 3; ++round) {
            BenchFeedServer server;
            {
                BenchRegister reg(server.baseUrl());
                StallWatch watch;
                const auto start = std::chrono::steady_clock::now();
                test::await(reg.context->businessSyncListener().pollBusinessEvents());
                feedMs.push_back(bench::msSince(start));
                longestStall = std::max(longestStall, watch.longestMs());
                const qint64 orders = test::await(reg.context->database().run(
                    [](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM orders")).toLongLong(); }));
                const qint64 tableOrders = test::await(reg.context->database().run(
                    [](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM table_orders")).toLongLong(); }));
                if (orders != kSales || tableOrders != kTableOrders)
                    state.SkipWithError("the feed did not apply the whole batch");
            }
            {
                BenchRegister reg(server.baseUrl());
                const auto start = std::chrono::steady_clock::now();
                test::await(applyDirectly(reg.context.get()));
                directMs.push_back(bench::msSince(start));
            }
        }
        const double feed = bench::median(feedMs);
        const double direct = bench::median(directMs);
        state.counters["feed_ms"] = feed;
        state.counters["direct_ms"] = direct;
        bench::targetCounter(state, "direct_vs_feed", direct / std::max(1.0, feed), bench::Bound::atLeast, 0.8);
        bench::targetCounter(state, "longest_stall_ms", double(longestStall), bench::Bound::atMost, 50);
    }
}
BENCHMARK(BM_FeedBatchAgainstDirectCalls)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
