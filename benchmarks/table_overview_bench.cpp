// The tables overview load (the active and the open overviews, as the tables screen reads them) with
// 60 tables of 3 open orders of 8 lines among 300,000 completed table orders, against the same load
// on a database holding only the open orders, measured in the same run.

#include "data/database_service.h"
#include "platform/clock.h"
#include "reports/reports_schema.h"
#include "restaurant/table_order_service.h"
#include "restaurant/table_order_store.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kTables = 60;
constexpr int kOrdersPerTable = 3;
constexpr int kLinesPerOrder = 8;
constexpr int kCompletedOrders = 300000;
constexpr int kLinesPerCompleted = 3;
constexpr int kProducts = 400;
constexpr int kRepeats = 7;

const QDateTime kNow(QDate(2026, 3, 10), QTime(21, 0));

void fill(data::Sql& sql, int completedOrders)
{
    std::mt19937_64 random(20260311);
    std::uniform_int_distribution<qint64> product(1, kProducts);
    std::uniform_int_distribution<int> units(1, 3);
    sqlite3* db = sql.handle();
    restaurant::prepareRestaurantSchema(sql);
    sql.transaction([&] {
        bench::SqlInserter products(db, "INSERT INTO products (id, name, price, stock, kitchen_station) VALUES (?, ?, 50, 1000, 'general')");
        for (int p = 1; p <= kProducts; ++p) {
            const QByteArray name = QStringLiteral("Ürün %1").arg(p).toUtf8();
            products.integer(1, p).text(2, name.constData()).step();
        }
        bench::SqlInserter orders(db, "INSERT INTO table_orders (id, table_id, table_name, status, total_amount, source, "
                                      "approved_at, created_at, updated_at) VALUES (?, ?, ?, ?, 100, 'qr_cloud', ?, ?, ?)");
        bench::SqlInserter items(db, "INSERT INTO table_order_items (table_order_id, product_id, product_name, quantity, "
                                     "unit_price, kitchen_status) VALUES (?, ?, 'Ürün', ?, 50, ?)");
        qint64 id = 0;
        const QDateTime start = kNow.addDays(-365);
        for (int o = 0; o < completedOrders; ++o) {
            ++id;
            const QByteArray at = start.addSecs(o * 100).toString(Qt::ISODateWithMs).toLatin1();
            const QByteArray table = QByteArray::number(o % kTables + 1);
            orders.integer(1, id).text(2, table.constData()).text(3, table.constData()).text(4, "completed");
            orders.text(5, at.constData()).text(6, at.constData()).text(7, at.constData()).step();
            for (int l = 0; l < kLinesPerCompleted; ++l)
                items.integer(1, id).integer(2, product(random)).integer(3, units(random)).text(4, "prepared").step();
        }
        const char* statuses[] = { "approved", "prepared", "submitted" };
        for (int t = 0; t < kTables; ++t) {
            const QByteArray table = QByteArray::number(t + 1);
            const QByteArray name = QStringLiteral("Masa %1").arg(t + 1).toUtf8();
            for (int o = 0; o < kOrdersPerTable; ++o) {
                ++id;
                const QByteArray at = kNow.addSecs(-3600 + (t * kOrdersPerTable + o) * 10).toString(Qt::ISODateWithMs).toLatin1();
                orders.integer(1, id).text(2, table.constData()).text(3, name.constData()).text(4, statuses[o]);
                orders.text(5, at.constData()).text(6, at.constData()).text(7, at.constData()).step();
                for (int l = 0; l < kLinesPerOrder; ++l)
                    items.integer(1, id).integer(2, product(random)).integer(3, units(random)).text(4, "pending").step();
            }
        }
    });
    reports::prepareReportsSchema(sql);
    sql.exec(QStringLiteral("ANALYZE"));
}

struct Restaurant {
    explicit Restaurant(int completedOrders)
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([completedOrders](data::Sql& sql) { fill(sql, completedOrders); }).waitForFinished();
        orders = std::make_unique<restaurant::TableOrderService>(restaurant::TableOrderService::Services {
            .database = db.get(),
            .clock = clock,
            .waiterTables = nullptr,
            .publish = {},
            .sessionRight = {},
            .restaurantMode = {},
            .kitchen = nullptr,
        });
    }

    double loadMs()
    {
        std::vector<double> runs;
        for (int i = 0; i < kRepeats; ++i) {
            const auto start = SteadyClock::now();
            const auto active = QCoro::waitFor(orders->listActiveTableOverviews());
            const auto open = QCoro::waitFor(orders->listOpenTableOverviews());
            if (!active || !open || active->size() != kTables || open->size() != kTables
                || open->first().lines.size() != kOrdersPerTable * kLinesPerOrder)
                throw std::runtime_error("table overview load failed");
            runs.push_back(bench::msSince(start));
        }
        return bench::median(runs);
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(kNow);
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<restaurant::TableOrderService> orders;
};

void BM_TableOverviewAmongAYearOfTableOrders(benchmark::State& state)
{
    for (auto _ : state) {
        Restaurant full(kCompletedOrders);
        Restaurant open(0);
        const double load = full.loadMs();
        const double loadOpen = open.loadMs();
        state.counters["load_open_only_ms"] = loadOpen;
        bench::targetCounter(state, "load_ms", load, bench::Bound::atMost, 50);
        // A floor of one millisecond keeps a sub-millisecond baseline from turning noise into ratios.
        bench::targetCounter(state, "load_vs_open_only", load / std::max(1.0, loadOpen), bench::Bound::atMost, 2);
    }
}
BENCHMARK(BM_TableOverviewAmongAYearOfTableOrders)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
