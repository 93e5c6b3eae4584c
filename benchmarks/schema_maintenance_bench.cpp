// Upgrading an old file against copying its rows raw, and how long a write job waits while the
// maintenance pass works on a file just under the VACUUM limit.

#include "accounts/current_account_migrations.h"
#include "auth/first_run_seeds.h"
#include "data/database_maintenance.h"
#include "data/database_service.h"
#include "data/schema_upgrade.h"
#include "platform/clock.h"
#include "platform/preferences_store.h"
#include "support/bench_targets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using namespace tarvo;
using BenchClock = std::chrono::steady_clock;

namespace {

// Two benchmarks, each of which builds its own SQLite file in a temporary folder through the raw
// sqlite3 API and then hands it to DatabaseService. The first times open() on a version-3 file
// against a plain row copy of the same data. The second sends write jobs one after another until
// the maintenance report is ready and keeps the longest wait. The raw connections are closed
// before the service opens a file, and a run whose upgrade or VACUUM did not happen as expected is
// marked with an error.
constexpr int kBenchProducts = 50000;
constexpr int kBenchSales = 300000;

double benchSeconds(BenchClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Aborts on the first failing statement, after printing its SQL and SQLite's message, so a failed
// schema change or commit cannot end up as a timing.
void benchExec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
        sqlite3_free(error);
        std::abort();
    }
}

// The caller owns the handle. Statements have to be finalized before sqlite3_close, which
// otherwise refuses with SQLITE_BUSY and leaves the connection open.
sqlite3* benchOpen(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    return db;
}

// Used for both the source file and the raw copy, so the two hold the same table. No insert here
// names is_stock_tracked, so its default fills it.
const char* const kV3Products = "CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, barcode TEXT, name TEXT, "
                                "category TEXT, stock INTEGER, price REAL, "
                                "is_stock_tracked INTEGER NOT NULL DEFAULT 1)";
const char* const kV3Sales = "CREATE TABLE sales (id INTEGER PRIMARY KEY AUTOINCREMENT, total_amount REAL NOT NULL, "
                             "payment_type TEXT NOT NULL DEFAULT 'Nakit', created_at TEXT NOT NULL)";

// A version-3 file as the shop's first releases left it, with a fixed seed.
void writeVersion3File(const QString& path)
{
    sqlite3* db = benchOpen(path);
    benchExec(db, kV3Products);
    benchExec(db, kV3Sales);
    // One transaction for all 350,000 rows; without it each insert would be a commit of its own.
    benchExec(db, "BEGIN");
    // Products and sales draw from this one generator in turn, so adding or removing a draw in the
    // product loop also changes every sale total. Plain remainders are used, so the values do not
    // depend on a library's distributions.
    std::mt19937 random(3);
    // The list length has to match the remainder of 8 below. The empty entry gives the upgrade
    // products with a blank category.
    const char* const categories[] = { "Su", "Ayran", "Kahve", "Genel", "", "Manav", "Temizlik", "Atıştırmalık" };
    sqlite3_stmt* product = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO products (barcode, name, category, stock, price) VALUES (?, ?, ?, ?, ?)", -1,
        &product, nullptr);
    for (int i = 0; i < kBenchProducts; ++i) {
        // Barcodes are unique and stay at 13 digits: the last one is 8690000049999.
        const QByteArray barcode = QByteArray::number(8690000000000LL + i);
        const QByteArray name = "Ürün " + QByteArray::number(i);
        const char* category = categories[random() % 8];
        // SQLITE_TRANSIENT makes SQLite copy the bytes, as barcode and name die at the end of each
        // turn. The category can be SQLITE_STATIC because it points to a literal.
        sqlite3_bind_text(product, 1, barcode.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(product, 2, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(product, 3, category, -1, SQLITE_STATIC);
        sqlite3_bind_int(product, 4, int(random() % 200));
        sqlite3_bind_double(product, 5, double(random() % 100000) / 100.0);
        sqlite3_step(product);
        // A stepped statement must be reset before it takes new bindings, or the next bind fails
        // with SQLITE_MISUSE.
        sqlite3_reset(product);
    }
    sqlite3_finalize(product);
    sqlite3_stmt* sale = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sales (total_amount, payment_type, created_at) VALUES (?, ?, ?)", -1, &sale,
        nullptr);
    for (int i = 0; i < kBenchSales; ++i) {
        // Sales lie 97 seconds apart, so the last one, 299,999 × 97 s after the start, falls in
        // early December 2019.
        const QByteArray time = QDateTime(QDate(2019, 1, 1), QTime(8, 0)).addSecs(i * 97LL).toString(Qt::ISODateWithMs).toUtf8();
        sqlite3_bind_double(sale, 1, double(random() % 50000) / 100.0);
        // Every third sale, from i = 0, is 'Kart': 100,000 of them against 200,000 'Nakit'.
        sqlite3_bind_text(sale, 2, i % 3 ? "Nakit" : "Kart", -1, SQLITE_STATIC);
        sqlite3_bind_text(sale, 3, time.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(sale);
        sqlite3_reset(sale);
    }
    sqlite3_finalize(sale);
    benchExec(db, "COMMIT");
    // A new file carries user_version 0, so the version has to be set by hand.
    benchExec(db, "PRAGMA user_version = 3");
    sqlite3_close(db);
}

// The baseline: the same rows copied with prepared statements into a fresh file in one transaction.
double rawCopySeconds(const QString& source, const QString& target)
{
    sqlite3* from = benchOpen(source);
    sqlite3* to = benchOpen(target);
    benchExec(to, kV3Products);
    benchExec(to, "CREATE TABLE orders (id INTEGER PRIMARY KEY AUTOINCREMENT, total_amount REAL NOT NULL, "
                  "payment_type TEXT NOT NULL DEFAULT 'Nakit', created_at TEXT NOT NULL, "
                  "is_refunded INTEGER NOT NULL DEFAULT 0)");
    // The clock starts once both files are open and the tables exist; it covers preparing, copying
    // and the commit.
    const auto start = BenchClock::now();
    benchExec(to, "BEGIN");
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(from, "SELECT id, barcode, name, category, stock, price FROM products", -1, &read, nullptr);
    sqlite3_prepare_v2(to, "INSERT INTO products (id, barcode, name, category, stock, price) VALUES (?, ?, ?, ?, ?, ?)",
        -1, &write, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW) {
        // Result columns count from 0 and parameters from 1, so column 0, the id, goes to
        // parameter 1. Values pass over in SQLite's own form, with no conversion to C++ types.
        for (int c = 0; c < 6; ++c)
            sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
        sqlite3_step(write);
        sqlite3_reset(write);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    sqlite3_prepare_v2(from, "SELECT id, total_amount, payment_type, created_at FROM sales", -1, &read, nullptr);
    sqlite3_prepare_v2(to, "INSERT INTO orders (id, total_amount, payment_type, created_at, is_refunded) "
                           "VALUES (?, ?, ?, ?, 0)",
        -1, &write, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW) {
        for (int c = 0; c < 4; ++c)
            sqlite3_bind_value(write, c + 1, sqlite3_column_value(read, c));
        sqlite3_step(write);
        sqlite3_reset(write);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
    benchExec(to, "COMMIT");
    const double elapsed = benchSeconds(BenchClock::now() - start);
    sqlite3_close(from);
    sqlite3_close(to);
    return elapsed;
}

// The password callbacks return a constant, so the upgrade never waits for input. The lambdas hold
// the clock by shared_ptr, which keeps it alive after this function returns.
data::SchemaHooks programHooks(std::shared_ptr<platform::ManualClock> clock)
{
    data::SchemaHooks hooks;
    auth::installFirstRunSeeds(hooks, [] { return QStringLiteral("kurulum-şifresi"); }, clock);
    data::UpgradeHooks upgrade;
    upgrade.initialAdminPassword = [] { return QStringLiteral("kurulum-şifresi"); };
    upgrade.syncSupplierAccounts = [clock](data::Sql& sql) { accounts::syncSupplierAccounts(sql, clock->now()); };
    upgrade.resyncSupplierMirrorBalances = &accounts::resyncSupplierMirrorBalances;
    data::installSchemaUpgrade(hooks, std::move(upgrade));
    return hooks;
}

void BM_UpgradeVersion3AgainstRawCopy(benchmark::State& state)
{
    // Building the file and the raw copy also run inside the timed loop, so the benchmark's own
    // time covers everything; the counters hold the figures to compare.
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString source = QDir(dir.path()).filePath(QStringLiteral("v3.db"));
        writeVersion3File(source);
        const double raw = rawCopySeconds(source, QDir(dir.path()).filePath(QStringLiteral("copy.db")));

        const QString folder = QDir(dir.path()).filePath(QStringLiteral("TARVO_Data"));
        QDir().mkpath(folder);
        // The service gets its own copy under the name it looks for.
        QFile::copy(source, QDir(folder).filePath(QString::fromLatin1(data::DatabaseService::kFileName)));
        data::DatabaseService::Config config;
        config.dataFolder = folder;
        config.hooks = programHooks(std::make_shared<platform::ManualClock>());
        data::DatabaseService db(std::move(config));
        // Only open() is timed, up to the end of its future; constructing the service stays
        // outside.
        const auto start = BenchClock::now();
        db.open().waitForFinished();
        const double upgrade = benchSeconds(BenchClock::now() - start);
        // Every version-3 sale must now be a row in orders, so the count has to be 300,000.
        const qint64 orders
            = db.run([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT count(*) FROM orders")).toLongLong(); })
                  .result();
        if (orders != kBenchSales)
            state.SkipWithError("upgrade lost sales");
        state.counters["raw_copy_s"] = raw;
        state.counters["upgrade_s"] = upgrade;
        // With a raw copy of 2 s, an upgrade of 5 s gives 2.5 and meets the bound, while 7 s gives
        // 3.5 and misses it.
        bench::targetCounter(state, "upgrade_vs_raw", upgrade / raw, bench::Bound::atMost, 3);
    }
}
BENCHMARK(BM_UpgradeVersion3AgainstRawCopy)->Iterations(1)->Unit(benchmark::kMillisecond);

// A current file just under the VACUUM limit, its bulk in products, with logs and lookups to prune.
void writeLargeCurrentFile(const QString& folder)
{
    {
        // The service creates the file with the current schema. The inner scope destroys it before
        // the raw connection opens the same file.
        data::DatabaseService::Config config;
        config.dataFolder = folder;
        data::DatabaseService db(std::move(config));
        db.open().waitForFinished();
    }
    sqlite3* db = benchOpen(QDir(folder).filePath(QString::fromLatin1(data::DatabaseService::kFileName)));
    benchExec(db, "BEGIN");
    // 56,000 names of just over 1,000 bytes make about 56 MB before page overhead. Changing either
    // number moves the file towards or past the VACUUM limit.
    const QByteArray filler(1000, 'x');
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO products (name, category, stock, price) VALUES (?, 'Manav', 1, 1)", -1, &stmt,
        nullptr);
    for (int i = 0; i < 56000; ++i) {
        const QByteArray name = QByteArray::number(i) + filler;
        sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    sqlite3_prepare_v2(db, "INSERT INTO user_logs (action, description, created_at) VALUES ('Giris', ?, ?)", -1, &stmt,
        nullptr);
    for (int i = 0; i < 8000; ++i) {
        // At ten-minute steps the logs run from 1 October to 25 November 2025, so each is more
        // than 99 days old by the clock the benchmark sets.
        const QByteArray time = QDateTime(QDate(2025, 10, 1), QTime(8, 0)).addSecs(i * 600LL).toString(Qt::ISODateWithMs).toUtf8();
        sqlite3_bind_text(stmt, 1, filler.constData(), 200, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, time.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    benchExec(db, "COMMIT");
    // Moves whatever is still in a write-ahead log into the main file, so the size read afterwards
    // counts all the rows.
    benchExec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    sqlite3_close(db);
}

void BM_WriteWaitDuringMaintenancePass(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString folder = QDir(dir.path()).filePath(QStringLiteral("TARVO_Data"));
        writeLargeCurrentFile(folder);
        const qint64 size = QFileInfo(QDir(folder).filePath(QString::fromLatin1(data::DatabaseService::kFileName))).size();

        data::MaintenancePass::Options options;
        options.dataFolder = folder;
        // A fixed date keeps the age of the logs the same on whatever day the benchmark runs.
        options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
        auto preferences = platform::PreferencesStore::load(QDir(dir.path()).filePath(QStringLiteral("prefs.json")));
        options.preferences = [preferences] { return preferences; };
        // The steps go into the config before the service is built; the report future stays here
        // and tells the loop below when the pass has ended.
        auto [steps, report] = data::MaintenancePass::steps(options);
        data::DatabaseService::Config config;
        config.dataFolder = folder;
        config.background = std::move(steps);
        data::DatabaseService db(std::move(config));

        double longestMs = 0;
        int jobs = 0;
        db.open().waitForFinished();
        // Each job is sent only after the previous one has finished, so at most one write waits at
        // a time. The measured time includes the insert itself as well as the wait.
        while (!report.isFinished()) {
            const auto start = BenchClock::now();
            db.run([](data::Sql& sql) {
                  sql.execute(QStringLiteral("INSERT INTO stock_movements (product_id, change_amount, movement_type, "
                                             "created_at) VALUES (1, -1, 'SATIS', '2026-03-05T09:00:00.000000')"));
              }).waitForFinished();
            longestMs = std::max(longestMs, benchSeconds(BenchClock::now() - start) * 1000.0);
            ++jobs;
        }
        const data::MaintenanceReport result = report.result();
        // Without a VACUUM the longest wait would leave out the step this benchmark is about, so
        // the run counts as failed.
        if (!result.vacuumed)
            state.SkipWithError("the pass did not reach VACUUM");
        // The size was taken before the pass, so it shows the file as the pass found it.
        state.counters["file_mib"] = double(size) / (1024.0 * 1024.0);
        state.counters["write_jobs"] = jobs;
        state.counters["longest_write_wait_ms"] = longestMs;
    }
}
BENCHMARK(BM_WriteWaitDuringMaintenancePass)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
