// The kitchen queue reload and the ticket item loads with 300 open tickets of 6 lines among 300,000
// completed table orders (900,000 lines), against the same reads on a database holding only the open
// tickets, measured in the same run.

#include "data/database_service.h"
#include "platform/clock.h"
#include "restaurant/kitchen_service.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/table_order_year.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kOpenTickets = 300;
constexpr int kLinesPerTicket = 6;
constexpr int kCompletedOrders = 300000;
constexpr int kRepeats = 7;

const QDateTime kNow(QDate(2026, 3, 10), QTime(21, 0));

void fill(data::Sql& sql, int completedOrders)
{
    const char* stations[] = { "general", "grill", "bar", "dessert" };
    bench::fillTableOrderYear(sql, {
        .seed = 20260310,
        .completedOrders = completedOrders,
        .completedTables = 40,
        .now = kNow,
        .station = [&](int product) { return stations[product % 4]; },
        .addOpenOrders =
            [](bench::TableOrderYear& year) {
                for (int o = 0; o < kOpenTickets; ++o) {
                    const QByteArray table = QByteArray::number(o % 40 + 1);
                    const qint64 id = year.addOrder(table, table, "approved", kNow.addSecs(-3600 + o * 10));
                    for (int l = 0; l < kLinesPerTicket; ++l)
                        year.addLine(id, l == 0 ? "prepared" : "pending");
                }
            },
    });
}

struct Kitchen {
    explicit Kitchen(int completedOrders)
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([completedOrders](data::Sql& sql) { fill(sql, completedOrders); }).waitForFinished();
        kitchen = std::make_unique<restaurant::KitchenService>(
            restaurant::KitchenService::Services { .database = db.get(), .clock = clock, .publish = {}, .writeLog = {} });
    }

    double reloadMs()
    {
        std::vector<double> runs;
        for (int i = 0; i < kRepeats; ++i) {
            const auto start = SteadyClock::now();
            if (!QCoro::waitFor(kitchen->reloadKitchenQueue()) || kitchen->orders().size() != kOpenTickets)
                throw std::runtime_error("kitchen queue reload failed");
            runs.push_back(bench::msSince(start));
        }
        return bench::median(runs);
    }
    double itemsMs()
    {
        std::vector<double> runs;
        for (int i = 0; i < kRepeats; ++i) {
            const auto start = SteadyClock::now();
            const std::optional<restaurant::KitchenItemsByOrder> items = QCoro::waitFor(kitchen->loadKitchenItems());
            if (!items || items->size() != kOpenTickets || items->begin()->size() != kLinesPerTicket)
                throw std::runtime_error("kitchen items load failed");
            runs.push_back(bench::msSince(start));
        }
        return bench::median(runs);
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(kNow);
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<restaurant::KitchenService> kitchen;
};

void BM_KitchenQueueAmongAYearOfTableOrders(benchmark::State& state)
{
    for (auto _ : state) {
        Kitchen full(kCompletedOrders);
        Kitchen open(0);
        const double reload = full.reloadMs();
        const double items = full.itemsMs();
        const double reloadOpen = open.reloadMs();
        const double itemsOpen = open.itemsMs();
        state.counters["reload_open_only_ms"] = reloadOpen;
        state.counters["items_open_only_ms"] = itemsOpen;
        bench::targetCounter(state, "reload_ms", reload, bench::Bound::atMost, 50);
        bench::targetCounter(state, "items_ms", items, bench::Bound::atMost, 50);
        // A floor of one millisecond keeps a sub-millisecond baseline from turning noise into ratios.
        bench::targetCounter(state, "reload_vs_open_only", reload / std::max(1.0, reloadOpen), bench::Bound::atMost, 2);
        bench::targetCounter(state, "items_vs_open_only", items / std::max(1.0, itemsOpen), bench::Bound::atMost, 2);
    }
}
BENCHMARK(BM_KitchenQueueAmongAYearOfTableOrders)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
