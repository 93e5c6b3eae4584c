// Write throughput of DatabaseService against raw prepared statements on the same file settings, and
// the round trip of a tiny read while a writer keeps the write connection busy.

#include "data/database_service.h"
#include "support/bench_targets.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

// Both sides insert this many rows, so their elapsed times can be divided directly.
constexpr int kRows = 10000;
const char* kInsert = "INSERT INTO stock_movements (product_id, change_amount, movement_type, created_at) "
                      "VALUES (?, ?, 'SATIS', '2026-12-15T10:00:00.000000')";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Opening is waited for here, which keeps it out of the timed sections. The folder must outlive
// the returned service, so callers declare their temporary directory first.
std::unique_ptr<data::DatabaseService> freshService(const QString& folder)
{
    data::DatabaseService::Config config;
    config.dataFolder = folder;
    auto db = std::make_unique<data::DatabaseService>(std::move(config));
    db->open().waitForFinished();
    return db;
}

// The same inserts straight through the C API, one autocommit statement each, on the same pragmas.
double rawInsertSeconds(const QString& path)
{
    sqlite3* db = nullptr;
    // Without the create flag this opens only an existing file, so the service must have made the
    // database beforehand.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // WAL mode is stored in the file, but synchronous belongs to each connection and has to be set
    // again here. FULL flushes the log at every commit, which is the main cost of one-row
    // transactions.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, kInsert, -1, &stmt, nullptr);
    // The clock starts after the prepare, so only bind, step and reset are measured.
    const auto start = Clock::now();
    for (int i = 0; i < kRows; ++i) {
        sqlite3_bind_int(stmt, 1, i);
        sqlite3_bind_int(stmt, 2, -1);
        sqlite3_step(stmt);
        // A stepped statement must be reset before it can take new bindings.
        sqlite3_reset(stmt);
    }
    const double elapsed = seconds(Clock::now() - start);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return elapsed;
}

// Queues every job before waiting for the first, so this measures throughput and not 10000
// separate round trips. The clock stops once the last future has finished.
double serviceInsertSeconds(data::DatabaseService& db)
{
    std::vector<QFuture<void>> pending;
    pending.reserve(kRows);
    const QString sqlText = QString::fromLatin1(kInsert);
    const auto start = Clock::now();
    for (int i = 0; i < kRows; ++i)
        pending.push_back(db.run([i, sqlText](data::Sql& sql) { sql.execute(sqlText, { i, -1 }); }));
    for (auto& f : pending)
        f.waitForFinished();
    return seconds(Clock::now() - start);
}

void BM_WriteJobsAgainstRawStatements(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir rawDir;
        QTemporaryDir serviceDir;
        // The raw baseline writes into a file the service created, so both run on the same schema.
        freshService(rawDir.path()).reset();
        // The name must match the file the service creates in its data folder.
        const double raw = rawInsertSeconds(QDir(rawDir.path()).filePath(QStringLiteral("tarvo_local.db")));
        auto db = freshService(serviceDir.path());
        const double service = serviceInsertSeconds(*db);
        state.counters["raw_rows_per_s"] = kRows / raw;
        // Both times cover the same row count, so raw / service compares speeds: 2 s raw against
        // 2.5 s through the service gives 0.8, above the 0.7 target.
        state.counters["service_rows_per_s"] = kRows / service;
        // 1.0 = as fast as raw
        bench::targetCounter(state, "ratio_vs_raw", raw / service, bench::Bound::atLeast, 0.7);
    }
}
// One iteration is enough because the body takes its own times and reports them as counters.
BENCHMARK(BM_WriteJobsAgainstRawStatements)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadRoundTripWhileWriterBusy(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        auto db = freshService(dir.path());
        const QString sqlText = QString::fromLatin1(kInsert);
        // Baseline: the same tiny read with nobody writing.
        auto measure = [&db](int count) {
            std::vector<double> trips;
            trips.reserve(count);
            for (int i = 0; i < count; ++i) {
                const auto start = Clock::now();
                // Waiting for the result keeps one read in flight at a time, so each sample covers
                // the whole trip to the service and back.
                db->read([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT 1")).toInt(); }).result();
                trips.push_back(seconds(Clock::now() - start) * 1000.0);
            }
            // With 1000 samples the index is 990, which leaves nine slower trips above the
            // reported one. The count must be above zero.
            std::sort(trips.begin(), trips.end());
            return trips[size_t(trips.size() * 0.99)];
        };
        // Has to run before the writer thread starts, or the baseline would include its load.
        const double idleP99 = measure(1000);

        std::atomic<bool> stop { false };
        std::thread writer([&] {
            while (!stop) {
                // Each batch is 50 transactions of 20 rows. Waiting for it before queuing the next
                // bounds the backlog to 50 jobs.
                std::vector<QFuture<void>> batch;
                for (int i = 0; i < 50; ++i)
                    batch.push_back(db->run([sqlText](data::Sql& sql) {
                        sql.transaction([&] {
                            for (int r = 0; r < 20; ++r)
                                sql.execute(sqlText, { r, 1 });
                        });
                    }));
                for (auto& f : batch)
                    f.waitForFinished();
            }
        });
        // Gives the writer time to get going before the first busy sample.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double busyP99 = measure(2000);
        // The flag is read between batches, so the join waits for the current batch to end. It
        // must come before db and stop go out of scope, since the thread uses both by reference.
        stop = true;
        writer.join();
        state.counters["read_p99_ms_idle"] = idleP99;
        bench::targetCounter(state, "read_p99_ms_busy", busyP99, bench::Bound::under, 1);
        state.counters["busy_vs_idle"] = busyP99 / idleP99;
    }
}
BENCHMARK(BM_ReadRoundTripWhileWriterBusy)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
