// The tables overview load (the active and the open overviews, as the tables screen reads them) with
// 60 tables of 3 open orders of 8 lines among 300,000 completed table orders, against the same load
// on a database holding only the open orders, measured in the same run.

#include "data/database_service.h"
#include "platform/clock.h"
#include "restaurant/table_order_service.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/table_order_year.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kTables = 60;
constexpr int kOrdersPerTable = 3;
constexpr int kLinesPerOrder = 8;
constexpr int kCompletedOrders = 300000;
constexpr int kRepeats = 7;

const QDateTime kNow(QDate(2026, 3, 10), QTime(21, 0));

void fill(data::Sql& sql, int completedOrders)
{
    bench::fillTableOrderYear(sql, {
        .seed = 20260311,
        .completedOrders = completedOrders,
        .completedTables = kTables,
        .now = kNow,
        .station = [](int) { return "general"; },
        .addOpenOrders =
            [](bench::TableOrderYear& year) {
                const char* statuses[] = { "approved", "prepared", "submitted" };
                for (int t = 0; t < kTables; ++t) {
                    const QByteArray table = QByteArray::number(t + 1);
                    const QByteArray name = QStringLiteral("Masa %1").arg(t + 1).toUtf8();
                    for (int o = 0; o < kOrdersPerTable; ++o) {
                        const qint64 id = year.addOrder(table, name, statuses[o], kNow.addSecs(-3600 + (t * kOrdersPerTable + o) * 10));
                        for (int l = 0; l < kLinesPerOrder; ++l)
                            year.addLine(id, "pending");
                    }
                }
            },
    });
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
