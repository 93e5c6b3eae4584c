// The local full backup on a generated year (fixed seed) of 50,000 products, 300,000 orders with
// 900,000 lines and 1,000,000 journal rows, against baselines measured in the same run:
// - its time against SQLite's own online backup (sqlite3_backup_init/step/finish) of the same file;
// - a screen's read (SELECT COUNT(*) FROM products through DatabaseService::read) while the backup
//   runs, p99 against the same read idle (measured before and after the backup);
// - a sale commit while the backup runs, p99 against an idle one (before and after);
// - the growth of the process's peak memory (VmHWM, reset through /proc/self/clear_refs) during the
//   backup against the size of the largest table's rows as JSON, counted with raw statements.

#include "backup/full_backup.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "sales/sale_record_service.h"
#include "support/bench_figures.h"
#include "support/raw_sqlite.h"
#include "support/bench_targets.h"
#include "support/reports_year.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace tarvo;

namespace {

constexpr int kIdleSamples = 20000;
constexpr int kIdleSales = 1000;

const bench::reports_year::YearSizes kBackupYear { .orders = 300000, .linesPerOrder = 3, .products = 50000, .journalRows = 1000000 };

struct BackupBench {
    QTemporaryDir dir;
    std::unique_ptr<data::DatabaseService> db;
    std::shared_ptr<platform::SystemClock> clock = std::make_shared<platform::SystemClock>();

    BackupBench()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        config.afterOpen.push_back([](data::Sql& sql) { sales::prepareSalesSchema(sql); });
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([](data::Sql& sql) {
              bench::reports_year::fillReportsYear(sql, kBackupYear);
              sql.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
          }).waitForFinished();
    }

    QString databasePath() const { return db->databasePath(); }
    QString backupsFolder() const { return QDir(dir.path()).filePath(QStringLiteral("backups")); }
};

BackupBench& sharedBench()
{
    static BackupBench bench;
    return bench;
}

// A backup started on this thread; the loop body runs while it is under way.
template <typename Body>
std::optional<backup::WrittenBackup> whileBackupRuns(BackupBench& b, Body body)
{
    bool done = false;
    std::optional<backup::WrittenBackup> written;
    auto settle = [](BackupBench* bench, bool* flag, std::optional<backup::WrittenBackup>* out) -> QCoro::Task<> {
        auto writing = backup::writeFullBackupFile(*bench->db, bench->dir.path(), bench->clock);
        try {
            *out = co_await writing;
        } catch (...) {
        }
        *flag = true;
    }(&b, &done, &written);
    while (!done) {
        body();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return written;
}

double countProductsMs(data::DatabaseService& db)
{
    const auto start = std::chrono::steady_clock::now();
    QFuture<qint64> reading = db.read([](data::Sql& sql) { return sql.scalar(QStringLiteral("SELECT COUNT(*) FROM products")).toLongLong(); });
    reading.waitForFinished();
    return bench::msSince(start);
}

long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The bytes of the largest table of the document written as compact JSON rows, counted with raw
// statements: what the backup would hold if it kept that one table in memory.
qint64 largestTableJsonBytes(const QString& databasePath)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 largest = 0;
    for (const backup::BackupTable& table : backup::fullBackupTables()) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM " + table.table.toUtf8()).constData(), -1, &stmt, nullptr);
        const int columns = sqlite3_column_count(stmt);
        qint64 names = 0;
        for (int c = 0; c < columns; ++c)
            names += qint64(qstrlen(sqlite3_column_name(stmt, c))) + 4; // "name": and the comma
        qint64 bytes = 2;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            bytes += names + 2;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_NULL:
                    bytes += 4;
                    break;
                case SQLITE_TEXT:
                    bytes += sqlite3_column_bytes(stmt, c) + 2;
                    break;
                default: // numbers: their text
                    sqlite3_column_text(stmt, c);
                    bytes += sqlite3_column_bytes(stmt, c);
                }
            }
        }
        sqlite3_finalize(stmt);
        largest = std::max(largest, bytes);
    }
    sqlite3_close(db);
    return largest;
}

sales::SaleRequest backupBenchSale()
{
    sales::SaleRequest request;
    request.paymentType = QStringLiteral("Nakit");
    request.totalAmount = 20;
    for (int p = 1; p <= 2; ++p) {
        sales::SaleItem item;
        item.productId = p;
        item.quantity = 1;
        item.unitPrice = 10;
        request.items.append(item);
    }
    return request;
}

// Runs first, while nothing else has grown the process: the peak during one backup.
void BM_BackupPeakMemoryAgainstLargestTable(benchmark::State& state)
{
    BackupBench& b = sharedBench();
    const qint64 largest = largestTableJsonBytes(b.databasePath());
    for (auto _ : state) {
        if (!resetPeakMemory()) {
            state.SkipWithError("/proc/self/clear_refs is not writable");
            return;
        }
        const long before = statusKiB("VmRSS:");
        const std::optional<backup::WrittenBackup> written = whileBackupRuns(b, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
        const long peak = statusKiB("VmHWM:");
        if (!written || written->filePath.isEmpty()) {
            state.SkipWithError("backup failed");
            return;
        }
        state.counters["largest_table_mib"] = double(largest) / (1024.0 * 1024.0);
        state.counters["peak_growth_mib"] = double(peak - before) / 1024.0;
        bench::targetCounter(state, "backup_peak_growth_vs_largest_table", double(peak - before) * 1024.0 / double(largest),
            bench::Bound::atMost, 2.0);
    }
}
BENCHMARK(BM_BackupPeakMemoryAgainstLargestTable)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BackupAgainstSqliteOnlineBackup(benchmark::State& state)
{
    BackupBench& b = sharedBench();
    for (auto _ : state) {
        const double baseline = bench::sqliteOnlineCopyMs(b.databasePath(), QDir(b.dir.path()).filePath(QStringLiteral("online_copy.db")));
        const auto start = std::chrono::steady_clock::now();
        const std::optional<backup::WrittenBackup> written = whileBackupRuns(b, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        const double measured = bench::msSince(start);
        if (!written || written->filePath.isEmpty()) {
            state.SkipWithError("backup failed");
            return;
        }
        state.counters["sqlite_backup_ms"] = baseline;
        state.counters["backup_ms"] = measured;
        state.counters["database_mib"] = double(QFileInfo(b.databasePath()).size()) / (1024.0 * 1024.0);
        state.counters["document_mib"] = double(written->textBytes) / (1024.0 * 1024.0);
        state.counters["file_mib"] = double(QFileInfo(written->filePath).size()) / (1024.0 * 1024.0);
        bench::targetCounter(state, "backup_vs_sqlite_online_backup", measured / baseline, bench::Bound::atMost, 6.0);
    }
}
BENCHMARK(BM_BackupAgainstSqliteOnlineBackup)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ReadDuringBackupAgainstIdle(benchmark::State& state)
{
    BackupBench& b = sharedBench();
    for (auto _ : state) {
        // Idle before and after the backup, so that a change in the machine's load during the run
        // falls on both sides.
        std::vector<double> idle;
        const auto idleReads = [&] {
            for (int i = 0; i < kIdleSamples / 2; ++i) {
                idle.push_back(countProductsMs(*b.db));
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
        };
        idleReads();
        std::vector<double> during;
        const std::optional<backup::WrittenBackup> written = whileBackupRuns(b, [&] { during.push_back(countProductsMs(*b.db)); });
        idleReads();
        if (!written || written->filePath.isEmpty()) {
            state.SkipWithError("backup failed");
            return;
        }
        state.counters["idle_p99_ms"] = bench::p99(idle);
        state.counters["during_p99_ms"] = bench::p99(during);
        state.counters["reads_during"] = double(during.size());
        bench::targetCounter(state, "read_p99_during_backup_vs_idle", bench::p99(during) / bench::p99(idle), bench::Bound::atMost, 2.0);
    }
}
BENCHMARK(BM_ReadDuringBackupAgainstIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SaleDuringBackupAgainstIdle(benchmark::State& state)
{
    BackupBench& b = sharedBench();
    platform::SystemClock saleClock;
    data::FunctionDataChangeNotifier notifier;
    sales::SaleRecordService sales(*b.db, saleClock, notifier, [] { return QtFuture::makeReadyFuture(qint64(0)); });
    const sales::SaleRequest request = backupBenchSale();
    const auto commitMs = [&] {
        const auto start = std::chrono::steady_clock::now();
        QCoro::waitFor(sales.commitSale(request));
        return bench::msSince(start);
    };
    for (auto _ : state) {
        std::vector<double> idle;
        const auto idleSales = [&] {
            for (int i = 0; i < kIdleSales / 2; ++i) {
                idle.push_back(commitMs());
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
        };
        idleSales();
        std::vector<double> during;
        const std::optional<backup::WrittenBackup> written = whileBackupRuns(b, [&] { during.push_back(commitMs()); });
        // The WAL the snapshot kept from being reset is checkpointed by the next commits; the idle
        // sales after the backup start once that is done.
        for (int i = 0; i < 20; ++i)
            commitMs();
        idleSales();
        if (!written || written->filePath.isEmpty()) {
            state.SkipWithError("backup failed");
            return;
        }
        state.counters["idle_p99_ms"] = bench::p99(idle);
        state.counters["during_p99_ms"] = bench::p99(during);
        state.counters["sales_during"] = double(during.size());
        bench::targetCounter(state, "sale_p99_during_backup_vs_idle", bench::p99(during) / bench::p99(idle), bench::Bound::atMost, 2.0);
    }
}
BENCHMARK(BM_SaleDuringBackupAgainstIdle)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
