// Restoring a year's backup file: a database with the program's schema (50,000 products, 300,000
// orders with 900,000 lines, 1,000,000 journal rows, fixed seed), its backup written by the program's
// own writer (a gzip file) and taken out to the JSON text it holds, then restored into a fresh
// register by restoreBackupFile, against SQLite's own copy of the same source file (the sqlite3_backup
// API into a fresh file) in the same run. Each restore runs in a child process of its own, so that the
// peak memory held against 700 MB (the child's VmHWM) is the restoring program's alone. The same text
// gzip-compressed is restored too, against the same copy, and the plain one over a register that
// holds the year already (every row replaced).

#include "backup/full_backup.h"
#include "backup/restore_service.h"
#include "catalog/catalog_schema.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "register/register_schema.h"
#include "reports/reports_schema.h"
#include "restaurant/table_order_store.h"
#include "sales/sale_record_store.h"
#include "support/bench_figures.h"
#include "support/raw_sqlite.h"
#include "support/bench_targets.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>

#include <random>

using namespace tarvo;

namespace {

constexpr int kProducts = 50000;
constexpr int kCustomers = 5000;
constexpr int kOrders = 300000;
// The product of this and kOrders is also the number of lines each restore has to report, so the
// filling and the check stay in step when either changes.
constexpr int kLinesPerOrder = 3; // 900,000 lines
constexpr int kJournalRows = 1000000;

// Used for the source and for the child's register alike, so both get their tables from the same
// preparation steps. It waits for the opening to finish, because the filling opens the file by
// path and needs the tables in place.
std::unique_ptr<data::DatabaseService> openRestoreBenchDatabase(const QString& folder)
{
    data::DatabaseService::Config config;
    config.dataFolder = folder;
    config.afterOpen.push_back(&catalog::prepareCatalogSchema);
    config.afterOpen.push_back(&cashregister::prepareRegisterSchema);
    config.afterOpen.push_back(&sales::prepareSalesSchema);
    config.afterOpen.push_back(&restaurant::prepareRestaurantSchema);
    config.afterOpen.push_back(&reports::prepareReportsSchema);
    auto db = std::make_unique<data::DatabaseService>(std::move(config));
    db->open().waitForFinished();
    return db;
}

QString databaseFileIn(const QString& folder) { return QDir(folder).filePath(QString::fromLatin1(data::DatabaseService::kFileName)); }

// The year, always the same, written straight into the file in one transaction.
void fillRestoreBenchYear(const QString& path)
{
    sqlite3* db = nullptr;
    // Opened without the create flag: the file and its tables have to exist already, made by
    // openRestoreBenchDatabase.
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // A single transaction spares a commit for each of the more than two million rows.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr);
    // The draws are taken from one generator in a fixed order, so adding or moving one changes the
    // data after it. The standard fixes the generator's numbers but not how the distributions use
    // them, so the values repeat with the same standard library.
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> price(5, 150);
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> units(1, 4);
    std::uniform_int_distribution<qint64> product(1, kProducts);
    const QDateTime start(QDate(2025, 3, 10), QTime(8, 0));
    // Fixed width down to the millisecond, so comparing two stamps as text gives the same order as
    // comparing the times.
    const auto stamp = [](const QDateTime& time) { return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8(); };
    {
        // The inserters live in a block of their own, so they are gone before the COMMIT and
        // before sqlite3_close, which refuses a connection with open statements.
        bench::SqlInserter users(db, "INSERT INTO users (id, full_name, username, password, role, created_at) VALUES (?, ?, ?, "
                                     "'$2b$10$abcdefghijklmnopqrstuv', 'USER', '2025-01-01T09:00:00.000')");
        for (int u = 1; u <= 12; ++u) {
            // The texts are kept in named variables because the inserter is handed bare pointers,
            // which have to stay valid until step().
            const QByteArray name = QStringLiteral("Personel %1").arg(u).toUtf8();
            const QByteArray login = QStringLiteral("p%1").arg(u).toUtf8();
            users.integer(1, u).text(2, name.constData()).text(3, login.constData()).step();
        }
        bench::SqlInserter products(db, "INSERT INTO products (id, name, barcode, category, price, buy_price, stock, "
                                        "vat_rate, product_type) VALUES (?, ?, ?, ?, ?, ?, ?, 20, ?)");
        for (int p = 1; p <= kProducts; ++p) {
            const QByteArray name = QStringLiteral("Ürün çeşidi %1 — şişe").arg(p).toUtf8();
            // Thirteen digits and different for each product: the first gets 8690000000001.
            const QByteArray code = QByteArray::number(8690000000000LL + p);
            const QByteArray category = QStringLiteral("Kategori %1").arg(p % 40).toUtf8();
            // Rounded to two decimals: 37.4567 becomes 3745.67, then 3746, then 37.46.
            const double sell = std::round(price(random) * 100) / 100;
            products.integer(1, p).text(2, name.constData()).text(3, code.constData()).text(4, category.constData());
            // The buying price is 60 percent of the selling price, rounded to two decimals: 50.25
            // gives 3015 and so 30.15. The stock runs from 100 to 999.
            products.real(5, sell).real(6, std::round(sell * 60) / 100).integer(7, 100 + p % 900);
            // Every fourth product is a restaurant one, the rest are retail.
            products.text(8, p % 4 ? "retail" : "restaurant").step();
        }
        bench::SqlInserter customers(db, "INSERT INTO customers (id, name, phone) VALUES (?, ?, ?)");
        for (int c = 1; c <= kCustomers; ++c) {
            const QByteArray name = QStringLiteral("Müşteri Şahin %1").arg(c).toUtf8();
            customers.integer(1, c).text(2, name.constData()).text(3, "05551234567").step();
        }
        bench::SqlInserter orders(db, "INSERT INTO orders (id, total_amount, payment_type, created_at, is_refunded, customer_id, "
                                      "cash_amount, card_amount, branch_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        bench::SqlInserter lines(db, "INSERT INTO order_items (id, order_id, product_id, quantity, unit_price, modifiers_json) "
                                     "VALUES (?, ?, ?, ?, ?, ?)");
        QDateTime time = start;
        // Runs on across the orders, as the line's id has to be unique in the whole table.
        qint64 line = 0;
        for (int o = 1; o <= kOrders; ++o) {
            // Steps of 0 to just under 200 seconds, 100 on average, so 300,000 orders cover about
            // 30,000,000 seconds, or some 347 days.
            time = time.addMSecs(qint64(random() % 200000));
            double total = 0;
            // The lines are written before their order because the order's total is known only
            // after the last of them. This connection does not turn on foreign key checks, which
            // SQLite leaves off by default.
            for (int l = 0; l < kLinesPerOrder; ++l) {
                const int quantity = units(random);
                const double unitPrice = std::round(price(random) * 100) / 100;
                total += quantity * unitPrice;
                lines.integer(1, ++line).integer(2, o).integer(3, product(random)).integer(4, quantity).real(5, unitPrice);
                // About one line in ten gets options. Column 6 is set in both branches because a
                // SQLite statement that is run again keeps its earlier bindings, and the options
                // would carry over to the next line.
                if (pick(random) < 10)
                    lines.text(6, R"([{"option_id":1,"group_id":1,"group_name":"Boy","option_name":"Büyük","price_delta":5}])");
                else
                    lines.null(6);
                lines.step();
            }
            // Rounded once more, as a sum of binary fractions can drift off two decimals.
            total = std::round(total * 100) / 100;
            // One draw from 0 to 99 decides everything about the order, so its properties go
            // together. With 97 it is paid by card, not refunded, belongs to customer 98 and to
            // branch 2; with 1 it is a refunded cash order without a customer, also in branch 2.
            const int kind = pick(random);
            const QByteArray when = stamp(time);
            orders.integer(1, o).real(2, total).text(3, kind < 60 ? "Nakit" : "Kredi Kartı").text(4, when.constData());
            orders.integer(5, kind < 2 ? 1 : 0);
            if (kind >= 95)
                orders.integer(6, kind % kCustomers + 1);
            else
                orders.null(6);
            orders.real(7, kind < 60 ? total : 0).real(8, kind < 60 ? 0 : total).integer(9, kind % 3 + 1).step();
        }
        bench::SqlInserter journal(db, "INSERT INTO accounting_transactions (id, title, type, category, amount, payment_method, "
                                       "created_at, branch_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        time = start;
        for (int j = 1; j <= kJournalRows; ++j) {
            // Steps of 30 seconds on average, so the 1,000,000 journal rows cover about the same
            // 347 days as the orders.
            time = time.addMSecs(qint64(random() % 60000));
            const int kind = pick(random);
            const QByteArray when = stamp(time);
            // The remainder keeps the number within the existing orders, 1 to 300,000: row 1 names
            // order 2, and row 300,000 names order 1.
            const QByteArray title = "POS satışı (Fiş #" + QByteArray::number(j % kOrders + 1) + ")";
            // Again one draw sets the row: 90 makes it an outgoing one of the second category, on
            // BANKA and in branch 1.
            journal.integer(1, j).text(2, title.constData()).text(3, kind < 85 ? "GELIR" : "GIDER");
            journal.text(4, kind < 85 ? "Satış" : kind < 95 ? "İade" : "Kira").real(5, std::round(price(random) * 100) / 100);
            journal.text(6, kind % 2 ? "KASA" : "BANKA").text(7, when.constData()).integer(8, kind % 3 + 1).step();
        }
    }
    // The checkpoint has to follow the COMMIT. It moves the log into the main file and empties the
    // log, so the main file alone holds the year and its size is a fair figure.
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The program's backup file (gzip) as the JSON text it holds, streamed.
void gunzipFile(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        throw std::runtime_error("gunzip files");
    z_stream stream {};
    // 15 asks for the largest window, 32 KiB; adding 16 makes zlib expect a gzip header and
    // trailer instead of its own.
    inflateInit2(&stream, 15 + 16);
    QByteArray input(1 << 20, Qt::Uninitialized);
    QByteArray output(1 << 20, Qt::Uninitialized);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const qint64 count = in.read(input.data(), input.size());
        if (count <= 0)
            break;
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(count);
        // One block of input can expand to many blocks of output, so inflate is called again with
        // an emptied output buffer until the input is used up or the stream ends.
        while (stream.avail_in > 0 && rc != Z_STREAM_END) {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = uInt(output.size());
            rc = inflate(&stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                throw std::runtime_error("gunzip: damaged stream");
            // What inflate left free is not written: with 48,576 bytes free in the 1,048,576 byte
            // buffer, 1,000,000 go out.
            out.write(output.constData(), output.size() - qsizetype(stream.avail_out));
        }
    }
    inflateEnd(&stream);
    // The input ran out before the gzip trailer was reached, so the text would be incomplete.
    if (rc != Z_STREAM_END)
        throw std::runtime_error("gunzip: stream cut short");
}

// The same file gzip-compressed as zlib's default level does it, streamed.
void gzipFile(const QString& from, const QString& to)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        throw std::runtime_error("gzip files");
    z_stream stream {};
    // 15 + 16 has deflate write a gzip header and trailer, and 8 is zlib's usual memory level.
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray input(1 << 20, Qt::Uninitialized);
    QByteArray output(1 << 20, Qt::Uninitialized);
    int flush = Z_NO_FLUSH;
    do {
        const qint64 count = in.read(input.data(), input.size());
        // A short read marks the end of the file. If the size is an exact multiple of the buffer,
        // the next read gives 0 bytes, which is short too, so the stream is still finished.
        flush = count < input.size() ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(input.data());
        stream.avail_in = uInt(std::max<qint64>(count, 0));
        do {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = uInt(output.size());
            deflate(&stream, flush);
            // A completely filled output buffer means deflate may hold more, so it is called again
            // with the same flush value until it leaves room; after Z_FINISH that is what brings
            // out the trailer.
            out.write(output.constData(), output.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
}

// The field is given with its colon. From a line such as "VmHWM:  123456 kB" the name is cut off,
// the spaces trimmed and the first word read, giving 123456. It gives 0 where the file or the
// field does not exist.
long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The parent sets both variables for the child alone. The first one being set is what turns the
// benchmark function into the restoring child.
constexpr const char* kChildFileVariable = "TARVO_RESTORE_BENCH_FILE";
constexpr const char* kChildFolderVariable = "TARVO_RESTORE_BENCH_FOLDER";

struct MeasuredRestore {
    bool ok = false;
    QString message;
    double ms = 0;
    double peakMiB = 0;
    // The number of order lines restored, compared with the number generated.
    qint64 lines = 0;
    int progressSteps = 0;
};

// In the child: the restore of the file into a fresh register in the folder, one tab-separated line
// with what it measured, then the end of the process.
[[noreturn]] void restoreInChild()
{
    const QString folder = qEnvironmentVariable(kChildFolderVariable);
    QByteArray line;
    {
        // Opened before the clock starts, so creating the schema is not timed. The memory peak is
        // different: it covers the process from its start.
        auto db = openRestoreBenchDatabase(folder);
        backup::BackupRestoreSources sources;
        sources.database = db.get();
        sources.dataFolder = folder;
        sources.clock = std::make_shared<platform::SystemClock>();
        backup::BackupRestore restore(std::move(sources));
        // Shared with the callback, which keeps its own hold on the counter for as long as it
        // exists.
        auto steps = std::make_shared<int>(0);
        const auto begin = std::chrono::steady_clock::now();
        const backup::RestoreResult result
            = QCoro::waitFor(restore.restoreBackupFile(qEnvironmentVariable(kChildFileVariable), false, [steps](double) { ++*steps; }));
        const double ms = bench::msSince(begin);
        // Lets events still queued on this thread run before the counter is read.
        QCoreApplication::processEvents();
        // Seven fields in the order restoreInChildProcess reads them. The message comes last and
        // its line breaks become spaces, so that the result stays a single line.
        line = "restored\t" + QByteArray(result.ok ? "1" : "0") + '\t' + QByteArray::number(ms) + '\t'
            + QByteArray::number(double(statusKiB("VmHWM:")) / 1024.0) + '\t'
            + QByteArray::number(result.counts.value(QStringLiteral("order_items"))) + '\t' + QByteArray::number(*steps) + '\t'
            + result.message.value_or(QString()).toUtf8().replace('\n', ' ') + '\n';
    }
    std::fputs(line.constData(), stdout);
    // _Exit neither flushes streams nor runs destructors, so without this the line could be lost.
    // Leaving this way also keeps the child from going on into the benchmark proper.
    std::fflush(stdout);
    std::_Exit(0);
}

MeasuredRestore restoreInChildProcess(const QString& folder, const QString& backupPath)
{
    QProcess child;
    // Starts from the parent's environment, so the child keeps its library paths and Qt settings
    // and gets just the two variables on top.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildFileVariable), backupPath);
    environment.insert(QString::fromLatin1(kChildFolderVariable), folder);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs this same program again, with the filter naming the benchmark whose first step checks
    // for the variable. The text has to follow if the function is renamed.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--benchmark_filter=BM_RestoreFileAgainstSqliteBackup") });
    // A restore of a year can outlast the 30 seconds QProcess waits by default, so there is no
    // limit.
    child.waitForFinished(-1);
    MeasuredRestore measured;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        // The benchmark library may print lines of its own to the same output; they are passed
        // over by the field count and the first word.
        if (fields.size() < 7 || fields[0] != "restored")
            continue;
        measured.ok = fields[1] == "1";
        measured.ms = fields[2].toDouble();
        measured.peakMiB = fields[3].toDouble();
        measured.lines = fields[4].toLongLong();
        measured.progressSteps = fields[5].toInt();
        measured.message = QString::fromUtf8(fields[6]);
    }
    // A child that crashed or did not start leaves no line, and this gives the caller a message to
    // report.
    if (!measured.ok && measured.message.isEmpty())
        measured.message = QStringLiteral("the restoring child gave no result");
    return measured;
}

void BM_RestoreFileAgainstSqliteBackup(benchmark::State& state)
{
    // Has to come before the loop over state: in the child the call does not return, so no source
    // database is generated there.
    if (qEnvironmentVariableIsSet(kChildFileVariable))
        restoreInChild();
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString sourceFolder = QDir(dir.path()).filePath(QStringLiteral("source"));
        // Creates the file with its tables and closes the service at once, so the filling has the
        // database to itself.
        openRestoreBenchDatabase(sourceFolder).reset();
        fillRestoreBenchYear(databaseFileIn(sourceFolder));
        auto clock = std::make_shared<platform::SystemClock>();
        QString writtenPath;
        {
            // The service lives in this block only, so the source is closed again before it is
            // copied.
            auto source = openRestoreBenchDatabase(sourceFolder);
            const backup::WrittenBackup written = QCoro::waitFor(backup::writeFullBackupFile(*source, sourceFolder, clock));
            writtenPath = written.filePath;
        }
        if (writtenPath.isEmpty()) {
            state.SkipWithError("the backup was not written");
            return;
        }
        // The writer's file is gzip: the plain restore reads the JSON text it holds.
        const QString backupPath = QDir(dir.path()).filePath(QStringLiteral("backup.json"));
        gunzipFile(writtenPath, backupPath);
        const QString gzipPath = QDir(dir.path()).filePath(QStringLiteral("backup.json.gz"));
        // Packed from the extracted text, so the plain and the gzip restore read the same JSON and
        // differ by the unpacking alone.
        gzipFile(backupPath, gzipPath);

        std::vector<double> copies;
        for (int i = 0; i < 3; ++i)
            copies.push_back(bench::sqliteOnlineCopyMs(databaseFileIn(sourceFolder), QDir(dir.path()).filePath(QStringLiteral("copy.db"))));
        const double baseline = bench::median(copies);
        // A register that holds the year already: the restore replaces every row of it.
        const QString overFolder = QDir(dir.path()).filePath(QStringLiteral("over"));
        // The rename does not create folders, so the target has to exist. The last of the three
        // copies then becomes the register the third restore works on.
        QDir().mkpath(overFolder);
        QFile::rename(QDir(dir.path()).filePath(QStringLiteral("copy.db")), databaseFileIn(overFolder));

        // The restores run one after another, so they do not compete for the disk or the
        // processor, and each of these two gets a folder of its own.
        const MeasuredRestore plain = restoreInChildProcess(QDir(dir.path()).filePath(QStringLiteral("plain")), backupPath);
        const MeasuredRestore packed = restoreInChildProcess(QDir(dir.path()).filePath(QStringLiteral("gzip")), gzipPath);
        if (!plain.ok || !packed.ok) {
            state.SkipWithError((plain.ok ? packed.message : plain.message).toStdString().c_str());
            return;
        }
        const MeasuredRestore over = restoreInChildProcess(overFolder, backupPath);
        if (!over.ok) {
            state.SkipWithError(over.message.toStdString().c_str());
            return;
        }
        // Each of the three restores has to report 900,000 lines; otherwise a restore could look
        // fast by leaving rows out.
        if (plain.lines != kOrders * kLinesPerOrder || packed.lines != plain.lines || over.lines != plain.lines) {
            state.SkipWithError("the restore did not bring every row");
            return;
        }
        state.counters["db_mib"] = double(QFileInfo(databaseFileIn(sourceFolder)).size()) / (1024.0 * 1024.0);
        state.counters["json_mib"] = double(QFileInfo(backupPath).size()) / (1024.0 * 1024.0);
        state.counters["gzip_mib"] = double(QFileInfo(gzipPath).size()) / (1024.0 * 1024.0);
        state.counters["sqlite_backup_ms"] = baseline;
        state.counters["restore_ms"] = plain.ms;
        state.counters["gzip_restore_ms"] = packed.ms;
        state.counters["over_data_restore_ms"] = over.ms;
        state.counters["over_data_peak_mib"] = over.peakMiB;
        state.counters["gzip_peak_mib"] = packed.peakMiB;
        state.counters["plain_peak_mib"] = plain.peakMiB;
        state.counters["progress_steps"] = plain.progressSteps;
        // With a copy at 1,000 ms and a restore at 6,500 ms the ratio is 6.5, within the limit of
        // 8.
        bench::targetCounter(state, "restore_vs_sqlite_backup", plain.ms / baseline, bench::Bound::atMost, 8.0);
        bench::targetCounter(state, "gzip_restore_vs_sqlite_backup", packed.ms / baseline, bench::Bound::atMost, 8.0);
        // The largest of the three peaks is held against the limit, so one restore above 700 MiB
        // is enough to miss it.
        bench::targetCounter(
            state, "restore_peak_mib", std::max({ plain.peakMiB, packed.peakMiB, over.peakMiB }), bench::Bound::atMost, 700.0);
    }
}
BENCHMARK(BM_RestoreFileAgainstSqliteBackup)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
