// The full backup on 300,000 orders with a fixed seed: writeFullBackupFile against a raw dump of the
// same tables (prepared statements into a hand-built JSON file) in the same run; a sale committed while
// the backup reads, against its idle p99; the longest stall of the event loop during the run; and the
// memory the cloud run's build takes beside its text while it hashes.

#include "backup/full_backup.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "sales/sale_record_service.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>

#include <random>

using namespace tarvo;

namespace {

constexpr int kOrders = 300000;
constexpr int kLinesPerOrder = 2;
constexpr int kIdleSales = 60;

std::unique_ptr<data::DatabaseService> openBackupBenchDatabase(const QString& folder)
{
    data::DatabaseService::Config config;
    config.dataFolder = folder;
    config.afterOpen.push_back([](data::Sql& sql) { sales::prepareSalesSchema(sql); });
    auto db = std::make_unique<data::DatabaseService>(std::move(config));
    db->open().waitForFinished();
    return db;
}

QString backupBenchFile(const QString& folder) { return QDir(folder).filePath(QStringLiteral("tarvo_local.db")); }

// 300,000 orders with two lines each, 500 products and 2,000 customers.
void seedBackupBenchData(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr);
    std::mt19937 random(20261216);
    {
        bench::SqlInserter product(db, "INSERT INTO products (id, name, stock, price, barcode, is_stock_tracked) VALUES (?, ?, 1000000, ?, ?, 1)");
        for (int p = 1; p <= 500; ++p) {
            const QByteArray name = QStringLiteral("Ürün çeşidi %1").arg(p).toUtf8();
            const QByteArray code = QByteArray::number(8690000000000LL + p);
            product.integer(1, p).text(2, name.constData()).real(3, double(random() % 10000) / 100.0).text(4, code.constData()).step();
        }
        bench::SqlInserter customer(db, "INSERT INTO customers (id, name, phone) VALUES (?, ?, ?)");
        for (int c = 1; c <= 2000; ++c) {
            const QByteArray name = QStringLiteral("Müşteri Şahin %1").arg(c).toUtf8();
            customer.integer(1, c).text(2, name.constData()).text(3, "05551234567").step();
        }
        bench::SqlInserter order(db, "INSERT INTO orders (id, total_amount, payment_type, created_at, customer_id, cash_amount) VALUES (?, ?, 'Nakit', ?, ?, ?)");
        bench::SqlInserter line(db, "INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, ?, ?)");
        QDateTime time(QDate(2025, 1, 1), QTime(9, 0));
        for (int o = 1; o <= kOrders; ++o) {
            time = time.addSecs(qint64(random() % 100));
            const QByteArray stamp = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8();
            const double total = double(random() % 50000) / 100.0;
            order.integer(1, o).real(2, total).text(3, stamp.constData());
            if (random() % 5 == 0)
                order.integer(4, int(random() % 2000) + 1);
            else
                order.null(4);
            order.real(5, total).step();
            for (int l = 0; l < kLinesPerOrder; ++l)
                line.integer(1, o).integer(2, int(random() % 500) + 1).integer(3, int(random() % 3) + 1).real(4, double(random() % 5000) / 100.0).step();
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void appendRawBenchValue(QByteArray& out, sqlite3_stmt* stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        out += QByteArray::number(sqlite3_column_int64(stmt, column));
        break;
    case SQLITE_FLOAT:
        out += QByteArray::number(sqlite3_column_double(stmt, column), 'g', QLocale::FloatingPointShortest);
        break;
    case SQLITE_NULL:
        out += "null";
        break;
    default: {
        out += '"';
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        for (const char* c = text; *c; ++c) {
            if (*c == '"' || *c == '\\')
                out += '\\';
            out += *c;
        }
        out += '"';
    }
    }
}

// The baseline: every table of the document dumped by a prepared statement into a JSON file.
double rawDumpMs(const QString& databasePath, const QString& outPath)
{
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    QByteArray out = "{";
    bool firstTable = true;
    for (const backup::BackupTable& table : backup::fullBackupTables()) {
        out += firstTable ? "\"" : ",\"";
        firstTable = false;
        out += table.key.toUtf8() + "\":[";
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM " + table.table.toUtf8()).constData(), -1, &stmt, nullptr);
        const int columns = sqlite3_column_count(stmt);
        bool firstRow = true;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            out += firstRow ? "{" : ",{";
            firstRow = false;
            for (int c = 0; c < columns; ++c) {
                if (c)
                    out += ',';
                out += '"';
                out += sqlite3_column_name(stmt, c);
                out += "\":";
                appendRawBenchValue(out, stmt, c);
            }
            out += '}';
        }
        sqlite3_finalize(stmt);
        out += ']';
    }
    out += '}';
    sqlite3_close(db);
    QFile file(outPath);
    file.open(QIODevice::WriteOnly);
    file.write(out);
    file.close();
    return bench::msSince(start);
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

long maxResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Runs first, while the process's peak is still low: the growth of the peak during the cloud run's
// build (document text and canonical form, hashed while building) against the text's size.
void BM_CloudBuildMemoryAgainstText(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        openBackupBenchDatabase(dir.path()).reset();
        seedBackupBenchData(backupBenchFile(dir.path()));
        auto db = openBackupBenchDatabase(dir.path());
        auto clock = std::make_shared<platform::SystemClock>();
        const long before = std::max(currentResidentKiB(), maxResidentKiB());
        const backup::FullBackup built = QCoro::waitFor(backup::buildFullBackup(*db, dir.path(), clock, { .includeImages = true, .withContentHash = true }));
        const long peak = maxResidentKiB();
        if (!built.ok())
            state.SkipWithError("build failed");
        const double textKiB = double(built.text.size()) / 1024.0;
        state.counters["text_mib"] = textKiB / 1024.0;
        bench::targetCounter(state, "peak_growth_vs_text", double(peak - before) / textKiB, bench::Bound::atMost, 3.0);
    }
}
BENCHMARK(BM_CloudBuildMemoryAgainstText)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FullBackupFileAgainstRawDump(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        openBackupBenchDatabase(dir.path()).reset();
        seedBackupBenchData(backupBenchFile(dir.path()));
        auto db = openBackupBenchDatabase(dir.path());
        auto clock = std::make_shared<platform::SystemClock>();
        platform::SystemClock saleClock;
        data::FunctionDataChangeNotifier notifier;
        sales::SaleRecordService sales(*db, saleClock, notifier, [] { return QtFuture::makeReadyFuture(qint64(0)); });
        const sales::SaleRequest request = backupBenchSale();

        std::vector<double> idle;
        for (int i = 0; i < kIdleSales; ++i) {
            const auto start = std::chrono::steady_clock::now();
            QCoro::waitFor(sales.commitSale(request));
            idle.push_back(bench::msSince(start));
        }

        const double raw = rawDumpMs(backupBenchFile(dir.path()), QDir(dir.path()).filePath(QStringLiteral("raw.json")));

        // The backup runs while sales commit one after the other and a 5 ms timer measures the loop.
        std::vector<double> during;
        double longestStall = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestStall = std::max(longestStall, double(sinceTick.nsecsElapsed()) / 1e6 - 5.0);
            sinceTick.restart();
        });
        tick.start();
        const auto start = std::chrono::steady_clock::now();
        auto writing = backup::writeFullBackupFile(*db, dir.path(), clock);
        bool done = false;
        std::optional<backup::WrittenBackup> written;
        auto settle = [](QCoro::Task<backup::WrittenBackup> task, bool* flag, std::optional<backup::WrittenBackup>* out) -> QCoro::Task<> {
            *out = co_await std::move(task);
            *flag = true;
        }(std::move(writing), &done, &written);
        while (!done) {
            const auto saleStart = std::chrono::steady_clock::now();
            QCoro::waitFor(sales.commitSale(request));
            during.push_back(bench::msSince(saleStart));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        const double measured = bench::msSince(start);
        tick.stop();
        if (!written || written->filePath.isEmpty())
            state.SkipWithError("backup failed");
        state.counters["raw_ms"] = raw;
        state.counters["backup_ms"] = measured;
        state.counters["text_mib"] = written ? double(written->text.size()) / (1024.0 * 1024.0) : 0;
        state.counters["sales_during"] = double(during.size());
        bench::targetCounter(state, "backup_vs_raw_dump", measured / raw, bench::Bound::atMost, 2.0);
        bench::targetCounter(state, "sale_p99_during_vs_idle", bench::p99(during) / bench::p99(idle), bench::Bound::atMost, 2.0);
        bench::targetCounter(state, "longest_ui_stall_ms", longestStall, bench::Bound::atMost, 50.0);
    }
}
BENCHMARK(BM_FullBackupFileAgainstRawDump)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
