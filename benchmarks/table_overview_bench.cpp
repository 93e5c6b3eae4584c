// The tables overview load (the active and the open overviews, as the tables screen reads them) with
// 60 tables of 3 open orders of 8 lines among 300,000 completed table orders, against the same rows
// read with the SQLite C API on a read-only connection over the same file and put into the same
// tiles, on a thread of the weight of the program's read worker, the two taking turns in the same run.

#include "data/database_service.h"
#include "platform/clock.h"
#include "restaurant/table_order_service.h"
#include "support/bench_targets.h"
#include "support/raw_sqlite.h"
#include "support/raw_worker.h"
#include "support/table_order_year.h"

#include <QCoroTask>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tarvo;

namespace {

// These make 180 open orders with 1,440 lines. The completed orders, 100 seconds apart from a year
// back, span about 347 days and so end well before the open ones begin.
constexpr int kTables = 60;
constexpr int kOrdersPerTable = 3;
constexpr int kLinesPerOrder = 8;
constexpr int kCompletedOrders = 300000;
constexpr int kRounds = 31;
// The program's own cost over the raw read: the rows made into maps, the lines joined with their
// products, the futures. Well under the bound today; the active orders found by reading the year's
// orders would put it tens of times over.
constexpr double kLoadVsRaw = 3.5;

// Fixed, so the stamps are the same each run; the service's manual clock is set to the same
// moment.
const QDateTime kNow(QDate(2026, 3, 10), QTime(21, 0));

// Completed orders use the same table ids as the open ones, 5,000 for each table, so finding a
// table's orders by its id alone would also meet its completed ones.
void fill(data::Sql& sql)
{
    bench::fillTableOrderYear(sql, {
        .seed = 20260311,
        .completedOrders = kCompletedOrders,
        .completedTables = kTables,
        .now = kNow,
        .station = [](int) { return "general"; },
        .addOpenOrders =
            [](bench::TableOrderYear& year) {
                // Indexed by the order's number within its table, so it needs at least
                // kOrdersPerTable entries. Each table gets one order of each status, and only the
                // submitted one is left out of the active overview.
                const char* statuses[] = { "approved", "prepared", "submitted" };
                for (int t = 0; t < kTables; ++t) {
                    const QByteArray table = QByteArray::number(t + 1);
                    const QByteArray name = QStringLiteral("Masa %1").arg(t + 1).toUtf8();
                    for (int o = 0; o < kOrdersPerTable; ++o) {
                        // Orders are 10 seconds apart, starting an hour before kNow: the first is
                        // at 20:00:00 and the last, number 179, at 20:29:50. No two share a time,
                        // so sorting by time never ties here.
                        const qint64 id = year.addOrder(table, name, statuses[o], kNow.addSecs(-3600 + (t * kOrdersPerTable + o) * 10));
                        for (int l = 0; l < kLinesPerOrder; ++l)
                            year.addLine(id, "pending");
                    }
                }
            },
    });
}

// The orders of each status through the status index (a bound status cannot take a partial index,
// so no planner choice can turn this into a read of the year), and each order's lines.
constexpr const char* kRawOrdersOfStatus = "SELECT * FROM table_orders WHERE status = ?";
constexpr const char* kRawLines = "SELECT * FROM table_order_items WHERE table_order_id = ? AND is_cancelled = 0 ORDER BY id";
// Leaves out "submitted", which rawOrders adds on request. Only "approved" and "prepared" have
// rows in this data; the other queries still run and return nothing.
const char* const kActiveStatuses[] = { "approved", "prepared", "open", "pending", "accepted" };

// One table's tile, with the lines of all its orders in a single list. The total is a plain
// running sum until rawTiles rounds it at the end.
struct PlainTile {
    QString tableId, name;
    std::vector<bench::PlainRow> orders, lines;
    double total = 0;
    bool awaitingApproval = false;
};

// Column positions within the two SELECT * statements, looked up by name because the schema
// decides their order. They hold for those statements only.
struct Columns {
    int id, tableId, tableName, status, createdAt; // of table_orders
    int quantity, unitPrice; // of table_order_items
};

// Throws on an unknown name, so a renamed column stops the benchmark instead of letting another
// column be read in its place.
int columnOf(sqlite3_stmt* stmt, const char* name)
{
    for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        if (qstrcmp(sqlite3_column_name(stmt, c), name) == 0)
            return c;
    throw std::runtime_error(std::string("no column ") + name);
}

// Needs only the prepared statements, not a row, so it can run once at setup. The list below must
// follow the field order of Columns, as all its values are ints and a swap would compile.
Columns columnsOf(bench::RawConnection& raw)
{
    sqlite3_stmt* orders = raw.statement(kRawOrdersOfStatus);
    sqlite3_stmt* lines = raw.statement(kRawLines);
    return { columnOf(orders, "id"), columnOf(orders, "table_id"), columnOf(orders, "table_name"), columnOf(orders, "status"),
        columnOf(orders, "created_at"), columnOf(lines, "quantity"), columnOf(lines, "unit_price") };
}

// Gives the active orders by creation time and then id, with the submitted ones after them as a
// block: a submitted order comes last even if it is older than an active one.
std::vector<bench::PlainRow> rawOrders(bench::RawConnection& raw, const Columns& c, bool withSubmitted)
{
    const auto ofStatus = [&](const char* status) {
        sqlite3_stmt* stmt = raw.statement(kRawOrdersOfStatus);
        sqlite3_bind_text(stmt, 1, status, -1, SQLITE_STATIC);
        std::vector<bench::PlainRow> rows = raw.rows(stmt);
        // The query has no ORDER BY, so the order is made here. Comparing stamps as text follows
        // time because addOrder writes them all in the same ISO format.
        std::sort(rows.begin(), rows.end(), [&](const bench::PlainRow& a, const bench::PlainRow& b) {
            const int byTime = a[size_t(c.createdAt)].text.compare(b[size_t(c.createdAt)].text);
            return byTime != 0 ? byTime < 0 : a[size_t(c.id)].integer < b[size_t(c.id)].integer;
        });
        return rows;
    };
    std::vector<bench::PlainRow> active;
    for (const char* status : kActiveStatuses) {
        std::vector<bench::PlainRow> rows = ofStatus(status);
        std::vector<bench::PlainRow> merged;
        // Both inputs must already be sorted by this same rule, so the comparison has to stay
        // equal to the one in ofStatus. The result goes to a separate vector, as std::merge may
        // not write over its inputs.
        std::merge(active.begin(), active.end(), rows.begin(), rows.end(), std::back_inserter(merged),
            [&](const bench::PlainRow& a, const bench::PlainRow& b) {
                const int byTime = a[size_t(c.createdAt)].text.compare(b[size_t(c.createdAt)].text);
                return byTime != 0 ? byTime < 0 : a[size_t(c.id)].integer < b[size_t(c.id)].integer;
            });
        active = std::move(merged);
    }
    if (withSubmitted) {
        std::vector<bench::PlainRow> submitted = ofStatus("submitted");
        active.insert(active.end(), std::make_move_iterator(submitted.begin()), std::make_move_iterator(submitted.end()));
    }
    return active;
}

// Groups the orders by table in the order they arrive, reads each order's lines, then drops empty
// tiles, rounds the totals and sorts by name. It must run on the thread that serves the raw
// connection.
std::vector<PlainTile> rawTiles(bench::RawConnection& raw, const Columns& c, bool withSubmitted)
{
    std::vector<PlainTile> tiles;
    // Holds positions rather than pointers, because adding a tile can move the others in memory.
    QHash<QString, size_t> indexOfTable;
    for (bench::PlainRow& order : rawOrders(raw, c, withSubmitted)) {
        const QString tableId = order[size_t(c.tableId)].text;
        auto found = indexOfTable.constFind(tableId);
        if (found == indexOfTable.cend()) {
            const QString name = order[size_t(c.tableName)].text;
            // The first order seen names the tile, and an order without a table name falls back to
            // the table id.
            tiles.push_back({ tableId, name.isEmpty() ? tableId : name, {}, {}, 0, false });
            found = indexOfTable.insert(tableId, tiles.size() - 1);
        }
        // This reference lasts for the rest of the pass, since no tile is added after it is taken.
        PlainTile& tile = tiles[*found];
        sqlite3_stmt* stmt = raw.statement(kRawLines);
        sqlite3_bind_int64(stmt, 1, order[size_t(c.id)].integer);
        raw.visit(stmt, [&](sqlite3_stmt* s) {
            // At a price of 50 and 1 to 3 units a line, a table's 16 active lines come to between
            // 800 and 2,400.
            tile.total += double(sqlite3_column_int64(s, c.quantity)) * sqlite3_column_double(s, c.unitPrice);
            tile.lines.push_back(bench::RawConnection::plainRow(s));
        });
        if (withSubmitted && order[size_t(c.status)].text == QLatin1String("submitted"))
            tile.awaitingApproval = true;
        // Moved last, as the id and status are read from the order above.
        tile.orders.push_back(std::move(order));
    }
    // Done after all orders are grouped: an order without uncancelled lines does not remove its
    // table while another order there has some.
    std::erase_if(tiles, [](const PlainTile& tile) { return tile.lines.empty(); });
    for (PlainTile& tile : tiles)
        tile.total = std::round(tile.total * 100) / 100;
    // Names compare as text, so "Masa 10" comes before "Masa 2". Tables with equal names keep the
    // order in which they were first seen.
    std::stable_sort(tiles.begin(), tiles.end(), [](const PlainTile& a, const PlainTile& b) { return a.name < b.name; });
    return tiles;
}

// Compares tile by tile in position, so both sides must sort alike. Orders and lines are compared
// by count, and totals with a small tolerance because they are sums of doubles.
bool sameTiles(const QList<restaurant::TableOverview>& program, const std::vector<PlainTile>& raw)
{
    if (program.size() != qsizetype(raw.size()))
        return false;
    for (qsizetype i = 0; i < program.size(); ++i) {
        const restaurant::TableOverview& p = program.at(i);
        const PlainTile& r = raw[size_t(i)];
        if (p.tableId != r.tableId || p.name != r.name || p.orders.size() != qsizetype(r.orders.size())
            || p.lines.size() != qsizetype(r.lines.size()) || std::abs(p.total - r.total) > 0.001
            || p.awaitingApproval != r.awaitingApproval)
            return false;
    }
    return true;
}

struct Restaurant {
    // The order matters: the file is filled before the raw connection opens it, since preparing
    // its statements needs the tables to exist.
    Restaurant()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([](data::Sql& sql) { fill(sql); }).waitForFinished();
        orders = std::make_unique<restaurant::TableOrderService>(restaurant::TableOrderService::Services {
            .database = db.get(),
            .clock = clock,
            .waiterTables = nullptr,
            .publish = {},
            .sessionRight = {},
            .sessionUserId = {},
            .sessionMayTakePayment = {},
            .restaurantMode = {},
            .kitchen = nullptr,
        });
        const QString path = db->databasePath();
        // The connection is opened on the worker's thread, where the benchmark's later reads also
        // run.
        readSide.call([&] {
            raw = std::make_unique<bench::RawConnection>(path);
            columns = columnsOf(*raw);
        });
    }

    // Members are destroyed from last to first: the raw connection goes before its worker, the
    // service before the database it points to, and the folder after everything that uses files in
    // it.
    QTemporaryDir dir;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(kNow);
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<restaurant::TableOrderService> orders;
    bench::RawWorker readSide { bench::RawWorker::Weight::likeReads };
    std::unique_ptr<bench::RawConnection> raw;
    Columns columns {};
};

void BM_TableOverviewAmongAYearOfTableOrders(benchmark::State& state)
{
    for (auto _ : state) {
        Restaurant r;

        // The same tiles from both, or the comparison means nothing.
        const auto active = QCoro::waitFor(r.orders->listActiveTableOverviews());
        const auto open = QCoro::waitFor(r.orders->listOpenTableOverviews());
        // Each of the 60 tables must appear in both lists, and the first open tile must hold 24
        // lines, 3 orders of 8.
        if (!active || !open || active->size() != kTables || open->size() != kTables
            || open->first().lines.size() != kOrdersPerTable * kLinesPerOrder)
            throw std::runtime_error("table overview load failed");
        std::vector<PlainTile> rawActive, rawOpen;
        r.readSide.call([&] {
            rawActive = rawTiles(*r.raw, r.columns, false);
            rawOpen = rawTiles(*r.raw, r.columns, true);
        });
        if (!sameTiles(*active, rawActive) || !sameTiles(*open, rawOpen))
            throw std::runtime_error("the table overviews and the raw read disagree");

        // Both sides have already read everything once in the check above, so neither starts its
        // timed rounds on an unread file.
        const bench::TakingTurns load = bench::takeTurns(
            kRounds,
            [&] {
                // The lists are awaited one after the other, so a round measures the sum of both
                // loads.
                const auto activeAgain = QCoro::waitFor(r.orders->listActiveTableOverviews());
                const auto openAgain = QCoro::waitFor(r.orders->listOpenTableOverviews());
                if (!activeAgain || !openAgain || activeAgain->size() != kTables || openAgain->size() != kTables)
                    throw std::runtime_error("table overview load failed");
            },
            [&] {
                // Two reads, as the screen's two lists are.
                std::vector<PlainTile> activeTiles, openTiles;
                // Separate calls, so that the raw side also pays twice for the hand-over to its
                // thread.
                r.readSide.call([&] { activeTiles = rawTiles(*r.raw, r.columns, false); });
                r.readSide.call([&] { openTiles = rawTiles(*r.raw, r.columns, true); });
                // Keeps the compiler from treating the tiles as unused and dropping work that
                // should be timed.
                benchmark::DoNotOptimize(activeTiles.data());
                benchmark::DoNotOptimize(openTiles.data());
                if (activeTiles.size() != size_t(kTables) || openTiles.size() != size_t(kTables))
                    throw std::runtime_error("raw table overview read failed");
            });

        state.counters["load_raw_ms"] = load.baselineMs;
        bench::targetCounter(state, "load_ms", load.programMs, bench::Bound::atMost, 50);
        // For example, 12 ms against a raw 4 ms gives 3, within the bound of 3.5.
        bench::targetCounter(state, "load_vs_raw", load.ratio(), bench::Bound::atMost, kLoadVsRaw);
    }
}
// One iteration, as each builds and fills a whole database; the rounds inside give the repeated
// measurements. The benchmark's own time includes that filling, so the counters are the figures to
// read.
BENCHMARK(BM_TableOverviewAmongAYearOfTableOrders)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
