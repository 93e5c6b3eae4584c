// The kitchen queue reload and the ticket line loads with 300 open tickets of 6 lines among 300,000
// completed table orders (900,000 lines), against the same rows read with the SQLite C API on a
// read-only connection over the same file, on a thread of the weight of the program's worker for
// that read (the reload is a write job, the line load a read), the two taking turns in the same run.

#include "data/database_service.h"
#include "platform/clock.h"
#include "restaurant/kitchen_service.h"
#include "support/bench_targets.h"
#include "support/raw_sqlite.h"
#include "support/raw_worker.h"
#include "support/table_order_year.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tarvo;

namespace {

constexpr int kOpenTickets = 300;
constexpr int kLinesPerTicket = 6;
constexpr int kCompletedOrders = 300000;
constexpr int kRounds = 31;
// The program's own cost over the raw read: the rows made into maps, the reload's second pass for the
// orders it closes, the futures. Well under the bounds today; reading the year's orders or lines
// instead of the open ones' would put either figure tens of times over.
constexpr double kReloadVsRaw = 3;
constexpr double kItemsVsRaw = 3.5;

const QDateTime kNow(QDate(2026, 3, 10), QTime(21, 0));

void fill(data::Sql& sql)
{
    const char* stations[] = { "general", "grill", "bar", "dessert" };
    bench::fillTableOrderYear(sql, {
        .seed = 20260310,
        .completedOrders = kCompletedOrders,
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

// The approved orders with their count of lines still waiting, in one pass over the status index: the
// ones with none are what a reload closes, the others the queue, put in the queue's order here.
constexpr const char* kRawApproved
    = "SELECT o.*, (SELECT COUNT(*) FROM table_order_items i WHERE i.table_order_id = o.id AND i.is_cancelled = 0 "
      "AND i.kitchen_status <> 'prepared') FROM table_orders o WHERE o.status = 'approved'";
constexpr const char* kRawLines = "SELECT i.*, COALESCE(p.kitchen_station, 'general') FROM table_order_items i "
                                  "LEFT JOIN products p ON p.id = i.product_id WHERE i.table_order_id = ? AND i.is_cancelled = 0 "
                                  "ORDER BY i.id";

struct RawQueue {
    std::vector<bench::PlainRow> orders;
    int closable = 0;
};

int columnOf(sqlite3_stmt* stmt, const char* name)
{
    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        if (qstrcmp(sqlite3_column_name(stmt, c), name) == 0)
            return c;
    throw std::runtime_error(std::string("no column ") + name);
}

RawQueue rawQueue(bench::RawConnection& raw)
{
    sqlite3_stmt* stmt = raw.statement(kRawApproved);
    const int approvedAt = columnOf(stmt, "approved_at");
    const int createdAt = columnOf(stmt, "created_at");
    const int open = sqlite3_column_count(stmt) - 1;
    RawQueue queue;
    raw.visit(stmt, [&](sqlite3_stmt* s) {
        if (sqlite3_column_int64(s, open) == 0)
            ++queue.closable;
        else
            queue.orders.push_back(bench::RawConnection::plainRow(s));
    });
    std::stable_sort(queue.orders.begin(), queue.orders.end(), [&](const bench::PlainRow& a, const bench::PlainRow& b) {
        const int byApproval = a[size_t(approvedAt)].text.compare(b[size_t(approvedAt)].text);
        return byApproval != 0 ? byApproval < 0 : a[size_t(createdAt)].text < b[size_t(createdAt)].text;
    });
    return queue;
}

std::vector<std::vector<bench::PlainRow>> rawLines(bench::RawConnection& raw, const std::vector<qint64>& ids)
{
    std::vector<std::vector<bench::PlainRow>> lines;
    lines.reserve(ids.size());
    for (const qint64 id : ids) {
        sqlite3_stmt* stmt = raw.statement(kRawLines);
        sqlite3_bind_int64(stmt, 1, id);
        lines.push_back(raw.rows(stmt));
    }
    return lines;
}

struct Kitchen {
    Kitchen()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([](data::Sql& sql) { fill(sql); }).waitForFinished();
        kitchen = std::make_unique<restaurant::KitchenService>(
            restaurant::KitchenService::Services { .database = db.get(), .clock = clock, .publish = {}, .writeLog = {} });
        const QString path = db->databasePath();
        writeSide.call([&] { rawWrite = std::make_unique<bench::RawConnection>(path); });
        readSide.call([&] { rawRead = std::make_unique<bench::RawConnection>(path); });
    }

    std::vector<qint64> queueIds() const
    {
        std::vector<qint64> ids;
        for (const QVariantMap& order : kitchen->orders())
            ids.push_back(order.value(QStringLiteral("id")).toLongLong());
        return ids;
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(kNow);
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<restaurant::KitchenService> kitchen;
    bench::RawWorker writeSide { bench::RawWorker::Weight::likeWrites };
    bench::RawWorker readSide { bench::RawWorker::Weight::likeReads };
    std::unique_ptr<bench::RawConnection> rawWrite, rawRead;
};

void BM_KitchenQueueAmongAYearOfTableOrders(benchmark::State& state)
{
    for (auto _ : state) {
        Kitchen k;

        // The same rows in the same order, or the comparison means nothing.
        if (!QCoro::waitFor(k.kitchen->reloadKitchenQueue()))
            throw std::runtime_error("kitchen queue reload failed");
        RawQueue queue;
        int idColumn = 0;
        k.writeSide.call([&] {
            queue = rawQueue(*k.rawWrite);
            idColumn = columnOf(k.rawWrite->statement(kRawApproved), "id");
        });
        const std::vector<qint64> ids = k.queueIds();
        std::vector<qint64> rawIds;
        for (const bench::PlainRow& row : queue.orders)
            rawIds.push_back(row[size_t(idColumn)].integer);
        if (int(ids.size()) != kOpenTickets || ids != rawIds || queue.closable != 0)
            throw std::runtime_error("the kitchen queue and the raw read disagree");

        const bench::TakingTurns reload = bench::takeTurns(
            kRounds,
            [&] {
                if (!QCoro::waitFor(k.kitchen->reloadKitchenQueue()) || k.kitchen->orders().size() != kOpenTickets)
                    throw std::runtime_error("kitchen queue reload failed");
            },
            [&] {
                k.writeSide.call([&] {
                    const RawQueue again = rawQueue(*k.rawWrite);
                    benchmark::DoNotOptimize(again.orders.data());
                    if (again.orders.size() != size_t(kOpenTickets))
                        throw std::runtime_error("raw kitchen queue read failed");
                });
            });

        const bench::TakingTurns items = bench::takeTurns(
            kRounds,
            [&] {
                const std::optional<restaurant::KitchenItemsByOrder> lines = QCoro::waitFor(k.kitchen->loadKitchenItems());
                if (!lines || lines->size() != kOpenTickets || lines->begin()->size() != kLinesPerTicket)
                    throw std::runtime_error("kitchen items load failed");
            },
            [&] {
                k.readSide.call([&] {
                    const std::vector<std::vector<bench::PlainRow>> lines = rawLines(*k.rawRead, ids);
                    benchmark::DoNotOptimize(lines.data());
                    if (lines.size() != size_t(kOpenTickets) || lines.front().size() != size_t(kLinesPerTicket))
                        throw std::runtime_error("raw kitchen line read failed");
                });
            });

        state.counters["reload_raw_ms"] = reload.baselineMs;
        state.counters["items_raw_ms"] = items.baselineMs;
        bench::targetCounter(state, "reload_ms", reload.programMs, bench::Bound::atMost, 50);
        bench::targetCounter(state, "items_ms", items.programMs, bench::Bound::atMost, 50);
        bench::targetCounter(state, "reload_vs_raw", reload.ratio(), bench::Bound::atMost, kReloadVsRaw);
        bench::targetCounter(state, "items_vs_raw", items.ratio(), bench::Bound::atMost, kItemsVsRaw);
    }
}
BENCHMARK(BM_KitchenQueueAmongAYearOfTableOrders)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
