// commitSale against the same rows written with raw prepared statements in one transaction, and
// order history pages against a raw 100-row SELECT by id, on 300,000 orders.

#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "sales/sale_record_service.h"
#include "support/bench_targets.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFuture>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <vector>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Both timings are divided by this count to give sales per second, so the raw loop and the service
// loop have to run the same number of sales.
constexpr int kSales = 400;
// Serves as the number of seeded products, with ids 1 to 5, and as the number of lines in a sale.
// The total of 50 written into the raw SQL and the request is 5 lines × 1 piece × 10, so a change
// here must be carried to those places.
constexpr int kLines = 5;
// Must stay at 200,000 or more, because the deep cursor is read at offset 199,999 and its row is
// dereferenced without a test.
constexpr int kOrders = 300000;
constexpr int kPageReads = 1000;

double seconds(SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Blocks until the database has opened and the sales schema callback is registered to run with it,
// so a caller can use the file straight away, through the service or through a raw connection.
std::unique_ptr<data::DatabaseService> freshService(const QString& folder)
{
    data::DatabaseService::Config config;
    config.dataFolder = folder;
    config.afterOpen.push_back([](data::Sql& sql) { sales::prepareSalesSchema(sql); });
    auto db = std::make_unique<data::DatabaseService>(std::move(config));
    db->open().waitForFinished();
    return db;
}

// The name has to match the file the service creates in its data folder: openRaw does not pass
// SQLITE_OPEN_CREATE, so another name would find no database.
QString filePath(const QTemporaryDir& dir) { return QDir(dir.path()).filePath(QStringLiteral("tarvo_local.db")); }

sqlite3* openRaw(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // The journal mode is stored in the database file, while synchronous belongs to this
    // connection alone. FULL in WAL mode syncs the log at every commit, so the raw sales pay for
    // durability too and the ratio does not compare synced writes with unsynced ones.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Five tracked products with plenty of stock and one open shift.
void seedSaleFixture(data::DatabaseService& db)
{
    // Ids are given explicitly because both sides address the products as 1 to kLines. A run takes
    // 400 pieces of each product, leaving 999,600 of the 1,000,000, so the stock condition in the
    // raw update holds throughout.
    db.run([](data::Sql& sql) {
          for (int p = 1; p <= kLines; ++p)
              sql.execute(QStringLiteral("INSERT INTO products (id, name, stock, price, is_stock_tracked) VALUES (?, ?, 1000000, 10, 1)"),
                  { p, QStringLiteral("Ürün %1").arg(p) });
          // The raw shift update names this row as id 1, so it must be the first shift of a new
          // database.
          sql.execute(QStringLiteral("INSERT INTO shifts (user_id, start_time, opening_balance, status) "
                                     "VALUES (1, '2026-01-01T08:00:00.000', 0, 'open')"));
      })
        .waitForFinished();
}

// Prepares six statements once, then writes each sale in a transaction of its own and returns the
// seconds for all kSales. Opening, preparing and closing stay outside the timer.
double rawSalesSeconds(const QString& path)
{
    sqlite3* db = openRaw(path);
    auto prepare = [db](const char* text) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, text, -1, &stmt, nullptr);
        return stmt;
    };
    sqlite3_stmt* order = prepare("INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, cash_amount) "
                                  "VALUES (50, 'Nakit', '2026-03-05T14:07:00.000', 0, 50)");
    sqlite3_stmt* item = prepare("INSERT INTO order_items (order_id, product_id, quantity, unit_price, is_promotional) "
                                 "VALUES (?, ?, 1, 10, 0)");
    // Bound as -1, product, 1: the row changes only while at least one piece is left, so the check
    // and the decrement are one statement.
    sqlite3_stmt* stock = prepare("UPDATE products SET stock = stock + ? WHERE id = ? AND is_stock_tracked = 1 AND stock >= ?");
    sqlite3_stmt* journal = prepare("INSERT INTO stock_movements (product_id, change_amount, movement_type, note, created_at) "
                                    "VALUES (?, -1, 'SATIS', ?, '2026-03-05T14:07:00.000000')");
    sqlite3_stmt* accounting = prepare("INSERT INTO accounting_transactions (title, type, category, amount, payment_method, "
                                       "created_at) VALUES (?, 'GELIR', 'Satış', 50, 'KASA', '2026-03-05T14:07:00.000')");
    // SQLite evaluates the right-hand sides of an UPDATE against the old row, which is why the sum
    // cash_sales + 50 is written out again for expected_cash. With cash_sales at 100, an opening
    // balance of 0 and no returns, both columns become 150.
    sqlite3_stmt* shift = prepare("UPDATE shifts SET cash_sales = cash_sales + 50, expected_cash = opening_balance + "
                                  "(cash_sales + 50) - (return_amount + 0) WHERE id = 1");
    // A statement has to be reset after stepping before new values can be bound to it. The reset
    // keeps the old bindings.
    auto stepReset = [](sqlite3_stmt* stmt) {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    };
    const auto start = SteadyClock::now();
    for (int s = 0; s < kSales; ++s) {
        // IMMEDIATE takes the write lock at the start of the sale instead of at its first INSERT.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        stepReset(order);
        // Read before the item and journal inserts, since those move the connection's last row id
        // on to their own rows.
        const sqlite3_int64 orderId = sqlite3_last_insert_rowid(db);
        const QByteArray note = QStringLiteral("Fiş #%1").arg(orderId).toUtf8();
        for (int p = 1; p <= kLines; ++p) {
            sqlite3_bind_int64(item, 1, orderId);
            sqlite3_bind_int(item, 2, p);
            stepReset(item);
            sqlite3_bind_int(stock, 1, -1);
            sqlite3_bind_int(stock, 2, p);
            sqlite3_bind_int(stock, 3, 1);
            stepReset(stock);
            sqlite3_bind_int(journal, 1, p);
            // SQLITE_TRANSIENT makes SQLite copy the bytes. The binding outlasts this pass of the
            // loop, while the note does not.
            sqlite3_bind_text(journal, 2, note.constData(), int(note.size()), SQLITE_TRANSIENT);
            stepReset(journal);
        }
        const QByteArray title = QStringLiteral("Nakit Satış (Fiş #%1)").arg(orderId).toUtf8();
        sqlite3_bind_text(accounting, 1, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        stepReset(accounting);
        stepReset(shift);
        // One commit for each sale, so the measured time contains 400 commits and not a single
        // large one.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    const double elapsed = seconds(SteadyClock::now() - start);
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so they
    // go first.
    for (sqlite3_stmt* stmt : { order, item, stock, journal, accounting, shift })
        sqlite3_finalize(stmt);
    sqlite3_close(db);
    return elapsed;
}

// Runs the raw sales and the service's sales on separate, identically seeded databases, so neither
// side works on tables the other has already filled.
void BM_CommitSaleAgainstRawStatements(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir rawDir;
        QTemporaryDir serviceDir;
        {
            // The inner block ends the service's life before the raw run opens the same file, so
            // the raw connection does not share it with a running service.
            auto rawDb = freshService(rawDir.path());
            seedSaleFixture(*rawDb);
        }
        const double raw = rawSalesSeconds(filePath(rawDir));

        auto db = freshService(serviceDir.path());
        seedSaleFixture(*db);
        platform::SystemClock clock;
        data::FunctionDataChangeNotifier notifier;
        // The callback hands back a future that is already finished, so asking it adds no waiting
        // to the measured sales.
        sales::SaleRecordService service(*db, clock, notifier, [] { return QtFuture::makeReadyFuture(qint64(0)); });
        sales::SaleRequest request;
        request.paymentType = QStringLiteral("Nakit");
        request.totalAmount = 50;
        for (int p = 1; p <= kLines; ++p) {
            sales::SaleItem item;
            item.productId = p;
            item.quantity = 1;
            item.unitPrice = 10;
            request.items.append(item);
        }
        const auto start = SteadyClock::now();
        // Waiting for one sale before starting the next keeps them strictly in sequence, like the
        // raw loop. A negative result marks the benchmark as failed, though the loop still runs to
        // its end.
        for (int s = 0; s < kSales; ++s)
            if (QCoro::waitFor(service.commitSale(request)) < 0)
                state.SkipWithError("commitSale failed");
        // The ratio below is raw time over service time: 2 s raw against 4 s measured gives 0.5,
        // the lowest value that meets the target.
        const double measured = seconds(SteadyClock::now() - start);
        state.counters["raw_sales_per_s"] = kSales / raw;
        state.counters["commit_sales_per_s"] = kSales / measured;
        // 1.0 = as fast as raw
        bench::targetCounter(state, "ratio_vs_raw", raw / measured, bench::Bound::atLeast, 0.5);
    }
}
// The framework's own time for the single iteration includes creating and seeding the databases,
// so the counters are the figures to compare.
BENCHMARK(BM_CommitSaleAgainstRawStatements)->Iterations(1)->Unit(benchmark::kMillisecond);

// 300,000 orders over about a year, several sharing each second, with a fixed seed.
void seedOrders(const QString& path)
{
    sqlite3* db = openRaw(path);
    // One transaction around all the inserts. Without it every row would be its own commit with
    // its own sync.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO orders (total_amount, payment_type, created_at, customer_id) VALUES (?, 'Nakit', ?, ?)",
        -1, &insert, nullptr);
    // The standard fixes the sequence of mt19937, so a seed gives the same rows on every run.
    // Adding, removing or reordering a draw below changes all the rows after it.
    std::mt19937 random(20261215);
    QDateTime time(QDate(2025, 1, 1), QTime(9, 0));
    for (int i = 0; i < kOrders; ++i) {
        // Steps of 0 to 199 seconds average 99.5, and 300,000 of them span about 345 days. A step
        // of 0 gives two orders the same time, so created_at alone does not identify a position in
        // the history.
        time = time.addSecs(qint64(random() % 200));
        const QByteArray text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8();
        sqlite3_bind_double(insert, 1, double(random() % 50000) / 100.0);
        sqlite3_bind_text(insert, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        // About one order in five gets a customer from 1 to 100. The null must be bound
        // explicitly, because the customer of an earlier row would otherwise survive the reset.
        if (random() % 5 == 0)
            sqlite3_bind_int(insert, 3, int(random() % 100) + 1);
        else
            sqlite3_bind_null(insert, 3);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Gathers the planner's statistics once the rows are in. The service opened after this reads
    // them with the schema.
    sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

struct Spread {
    double p50 = 0;
    double p99 = 0;
};

// Takes the samples by value so that sorting leaves the caller's order alone. They must not be
// empty. With 1,000 samples it picks the indexes 500 and 990.
Spread spread(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return { samples[samples.size() / 2], samples[size_t(double(samples.size()) * 0.99)] };
}

void BM_HistoryPagesAgainstRawSelect(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        // Opens the service only to create the tables, then destroys it so that seedOrders fills
        // the file without a service running on it.
        freshService(dir.path()).reset();
        seedOrders(filePath(dir));
        auto db = freshService(dir.path());
        platform::SystemClock clock;
        data::FunctionDataChangeNotifier notifier;
        sales::SaleRecordService service(*db, clock, notifier, [] { return QtFuture::makeReadyFuture(qint64(0)); });

        // The cursor 200,000 rows deep, as scrolling there would leave it.
        const sales::HistoryCursor deep = db->read([](data::Sql& sql) {
                                                // An offset of 199,999 lands on the 200,000th newest
                                                // order. The id breaks ties between equal times, and
                                                // the cursor carries both values for the same
                                                // reason.
                                                const QVariantMap row = *sql.queryOne(QStringLiteral(
                                                    "SELECT created_at, id FROM orders ORDER BY created_at DESC, id DESC "
                                                    "LIMIT 1 OFFSET 199999"));
                                                return sales::HistoryCursor { row.value("created_at").toString(),
                                                    row.value("id").toLongLong() };
                                            })
                                              .result();

        // The baseline: a raw prepared statement on its own connection, stepping 100 rows by id and
        // reading every column.
        sqlite3* rawDb = nullptr;
        sqlite3_open_v2(filePath(dir).toUtf8().constData(), &rawDb, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* byId = nullptr;
        sqlite3_prepare_v2(rawDb,
            "SELECT id, total_amount, payment_type, created_at, is_refunded, customer_id FROM orders "
            "WHERE id <= ? ORDER BY id DESC LIMIT 100",
            -1, &byId, nullptr);
        bool complete = true;
        // The order of the entries is fixed by the spread calls below: 0 is the bare C API, 1 the
        // same SELECT as a database job, 2 the first history page and 3 the page behind the deep
        // cursor.
        const std::function<void()> reads[] = {
            [&] {
                // The seeded ids run without gaps, so this page is orders 100,000 down to 99,901,
                // exactly 100 rows.
                sqlite3_bind_int(byId, 1, 100000);
                int rows = 0;
                while (sqlite3_step(byId) == SQLITE_ROW) {
                    // Fetching the columns makes SQLite decode them, and DoNotOptimize keeps the
                    // compiler from dropping values nobody uses.
                    benchmark::DoNotOptimize(sqlite3_column_int64(byId, 0));
                    benchmark::DoNotOptimize(sqlite3_column_double(byId, 1));
                    benchmark::DoNotOptimize(sqlite3_column_text(byId, 2));
                    benchmark::DoNotOptimize(sqlite3_column_text(byId, 3));
                    benchmark::DoNotOptimize(sqlite3_column_int(byId, 4));
                    benchmark::DoNotOptimize(sqlite3_column_int64(byId, 5));
                    ++rows;
                }
                // Ends the read as well as readying the statement for its next binding. The LIMIT
                // alone would not release the statement's snapshot if stepping stopped early.
                sqlite3_reset(byId);
                complete &= rows == 100;
            },
            [&] {
                // The job prepares through the service and runs on the database side while
                // result() blocks here, so its time includes the handover that a history page also
                // pays.
                const int rows = db->read([](data::Sql& sql) {
                                       data::Statement stmt = sql.prepare(QStringLiteral(
                                           "SELECT id, total_amount, payment_type, created_at, is_refunded, customer_id "
                                           "FROM orders WHERE id <= ? ORDER BY id DESC LIMIT 100"));
                                       stmt.bind(1, 100000);
                                       int count = 0;
                                       while (stmt.step()) {
                                           benchmark::DoNotOptimize(stmt.columnText(3));
                                           ++count;
                                       }
                                       return count;
                                   })
                                     .result();
                complete &= rows == 100;
            },
            [&] { complete &= QCoro::waitFor(service.listOrderHistory()).rows.size() == 100; },
            [&] { complete &= QCoro::waitFor(service.listOrderHistory(deep)).rows.size() == 100; },
        };
        // Round-robin, so a noisy moment of the machine falls on all three alike.
        std::vector<double> samples[4];
        // Makes 1,020 rounds and drops the first 20, which leaves 1,000 samples for each of the
        // four reads.
        for (int i = 0; i < kPageReads + 20; ++i)
            for (int r = 0; r < 4; ++r) {
                const auto start = SteadyClock::now();
                reads[r]();
                if (i >= 20) // the first reads warm the caches
                    samples[r].push_back(seconds(SteadyClock::now() - start) * 1000.0);
            }
        sqlite3_finalize(byId);
        sqlite3_close(rawDb);
        const Spread raw = spread(samples[0]);
        const Spread job = spread(samples[1]);
        const Spread first = spread(samples[2]);
        const Spread deepPage = spread(samples[3]);
        // One short page anywhere fails the run, since times for fewer than 100 rows cannot be
        // compared.
        if (!complete)
            state.SkipWithError("short history page");
        state.counters["raw_p50_ms"] = raw.p50;
        state.counters["raw_p99_ms"] = raw.p99;
        state.counters["raw_job_p99_ms"] = job.p99;
        state.counters["first_page_p50_ms"] = first.p50;
        state.counters["first_page_p99_ms"] = first.p99;
        state.counters["deep_page_p50_ms"] = deepPage.p50;
        state.counters["deep_page_p99_ms"] = deepPage.p99;
        // Against the bare C API call on this thread, and against the same prepared SELECT run as a
        // database job (the hop to the worker thread is common to every read of the program).
        state.counters["first_vs_raw"] = first.p99 / raw.p99;
        state.counters["deep_vs_raw"] = deepPage.p99 / raw.p99;
        // With a job p99 of 0.2 ms, a page p99 of 0.4 ms gives 2 and just meets the bound.
        bench::targetCounter(state, "first_vs_raw_job", first.p99 / job.p99, bench::Bound::atMost, 2);
        bench::targetCounter(state, "deep_vs_raw_job", deepPage.p99 / job.p99, bench::Bound::atMost, 2);
        state.counters["deep_vs_first"] = deepPage.p99 / first.p99;
    }
}
BENCHMARK(BM_HistoryPagesAgainstRawSelect)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
