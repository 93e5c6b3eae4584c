// The kitchen queue reload and the ticket item loads with 300 open tickets of 6 lines among 300,000
// completed table orders (900,000 lines), against the same reads on a database holding only the open
// tickets, measured in the same run.

#include "data/database_service.h"
#include "platform/clock.h"
#include "reports/reports_schema.h"
#include "restaurant/kitchen_service.h"
#include "restaurant/table_order_store.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kOpenTickets = 300;
constexpr int kLinesPerTicket = 6;
constexpr int kCompletedOrders = 300000;
constexpr int kLinesPerCompleted = 3;
constexpr int kProducts = 400;
constexpr int kRepeats = 7;

const QDateTime kNow(QDate(2026, 3, 10), QTime(21, 0));

void fill(data::Sql& sql, int completedOrders)
{
    std::mt19937_64 random(20260310);
    std::uniform_int_distribution<qint64> product(1, kProducts);
    std::uniform_int_distribution<int> units(1, 3);
    const char* stations[] = { "general", "grill", "bar", "dessert" };
    sqlite3* db = sql.handle();
    restaurant::prepareRestaurantSchema(sql);
    sql.transaction([&] {
        bench::SqlInserter products(db, "INSERT INTO products (id, name, price, stock, kitchen_station) VALUES (?, ?, 50, 1000, ?)");
        for (int p = 1; p <= kProducts; ++p) {
            const QByteArray name = QStringLiteral("Ürün %1").arg(p).toUtf8();
            products.integer(1, p).text(2, name.constData()).text(3, stations[p % 4]).step();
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
            const QByteArray table = QByteArray::number(o % 40 + 1);
            orders.integer(1, id).text(2, table.constData()).text(3, table.constData()).text(4, "completed");
            orders.text(5, at.constData()).text(6, at.constData()).text(7, at.constData()).step();
            for (int l = 0; l < kLinesPerCompleted; ++l)
                items.integer(1, id).integer(2, product(random)).integer(3, units(random)).text(4, "prepared").step();
        }
        for (int o = 0; o < kOpenTickets; ++o) {
            ++id;
            const QByteArray at = kNow.addSecs(-3600 + o * 10).toString(Qt::ISODateWithMs).toLatin1();
            const QByteArray table = QByteArray::number(o % 40 + 1);
            orders.integer(1, id).text(2, table.constData()).text(3, table.constData()).text(4, "approved");
            orders.text(5, at.constData()).text(6, at.constData()).text(7, at.constData()).step();
            for (int l = 0; l < kLinesPerTicket; ++l)
                items.integer(1, id).integer(2, product(random)).integer(3, units(random)).text(4, l == 0 ? "prepared" : "pending").step();
        }
    });
    reports::prepareReportsSchema(sql);
    sql.exec(QStringLiteral("ANALYZE"));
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
