// Spreadsheet import and export against bare passes in the same run. The import reads a 50,000-row
// workbook (half of the rows update existing products, half add new ones, every row changing stock)
// and is measured against the same parse followed by raw prepared writes with their journal rows
// in one transaction. While it runs, the UI thread's timer gaps and the gaps between progress
// updates are recorded, and a sale committed halfway reports how long it waited for the writer.
// The export of 50,000 products is measured against a bare libxlsxwriter write of the same cells.

#include "auth/staff_session.h"
#include "catalog/catalog_schema.h"
#include "catalog/data_transfer_service.h"
#include "core/excel_workbook.h"
#include "core/spreadsheet_import.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "data/secure_store.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "platform/preferences_store.h"
#include "sales/sale_record_service.h"
#include "sales/sale_record_store.h"
#include "support/bench_targets.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Half of kRows, so the even rows of the import file meet every existing product exactly once.
// Changing one constant without the other breaks the even split that the import's check expects.
constexpr int kExisting = 25000;
constexpr int kRows = 50000;

double millis(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Pads the number to eleven digits after "86", which makes thirteen characters: code(42) is
// 8600000000042. Different numbers give different barcodes.
QString code(int i) { return QStringLiteral("86%1").arg(i, 11, 10, QLatin1Char('0')); }

// Waits for the opening to finish before returning, so the caller gets a database that is ready
// for seeding.
std::unique_ptr<data::DatabaseService> freshDatabase(const QString& folder)
{
    data::DatabaseService::Config config;
    config.dataFolder = folder;
    config.afterOpen.push_back(catalog::prepareCatalogSchema);
    config.afterOpen.push_back([](data::Sql& sql) { sales::prepareSalesSchema(sql); });
    auto db = std::make_unique<data::DatabaseService>(std::move(config));
    db->open().waitForFinished();
    return db;
}

// kExisting products with barcodes, an open shift, and the signed-in user's row.
void seed(data::DatabaseService& db)
{
    // The generator starts from the same seed on every call, so the database for the bare pass and
    // the one for the service hold the same products.
    db.run([](data::Sql& sql) {
          std::mt19937 random(20261216);
          sql.transaction([&] {
              data::Statement product = sql.prepare(QStringLiteral(
                  "INSERT INTO products (barcode, name, category, stock, price, buy_price, is_stock_tracked) "
                  "VALUES (?, ?, ?, ?, ?, ?, 1)"));
              for (int i = 0; i < kExisting; ++i) {
                  product.bind(1, code(i));
                  product.bind(2, QStringLiteral("Ürün %1").arg(i));
                  product.bind(3, QStringLiteral("Kategori %1").arg(i % 40));
                  // Stocks lie between 100000 and 100499 while the import file carries 10 to 99,
                  // so every updated row really changes its stock and needs a journal row.
                  product.bind(4, qint64(100000 + random() % 500));
                  // Whole cents divided by 100: selling prices up to 499.99 here and buying prices
                  // up to 299.99 below.
                  product.bind(5, double(random() % 50000) / 100.0);
                  product.bind(6, double(random() % 30000) / 100.0);
                  product.step();
                  product.reset();
              }
              sql.execute(QStringLiteral("INSERT INTO shifts (user_id, start_time, opening_balance, status) "
                                         "VALUES (1, '2026-01-01T08:00:00.000', 0, 'open')"));
              // The user has the role USER, with the product permissions spelled out in the JSON
              // column. SignedIn finds this row by its username.
              sql.execute(QStringLiteral(
                  "INSERT INTO users (full_name, username, password, must_change_password, role, permissions, totp_enabled, "
                  "is_active, created_at) VALUES ('Aktarım', 'aktarim', 'x', 0, 'USER', "
                  "'{\"urunler\":{\"liste_gorebilir\":true,\"urun_ekleyebilir\":true,\"urun_duzenleyebilir\":true}}', 0, 1, "
                  "'2026-01-01T09:00:00.000')"));
          });
      })
        .waitForFinished();
}

// Every other row updates an existing product, the rest are new; all carry a changed stock.
QString writeImportFile(const QString& folder)
{
    QList<QVariantList> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // Even rows give products 0 to 24999, which exist, and odd rows give 25001 to 74999, which
        // do not. Row 6 updates product 3, and row 7 adds product 25007.
        const int product = i % 2 == 0 ? i / 2 : kExisting + i;
        // The order of the cells is barcode, name, category, buying price, price and stock, and
        // the bare pass reads them by these positions. Prices are text with a decimal comma, such
        // as 12,50, so both sides have to convert them.
        rows.append(QVariantList { code(product), QStringLiteral("Ürün %1 yeni").arg(product), QStringLiteral("Kategori %1").arg(i % 40),
            QStringLiteral("%1,50").arg(i % 300), QStringLiteral("%1,90").arg(i % 500), QString::number(10 + i % 90) });
    }
    const QByteArray bytes = core::buildExcelWorkbook(catalog::productTransferHeaders(), rows, QStringLiteral("Ürünler"));
    const QString path = QDir(folder).filePath(QStringLiteral("urunler.xlsx"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// With a write-ahead log and synchronous=FULL, SQLite syncs the log at each commit, so the bare
// pass pays for a durable commit. The busy timeout makes a locked database wait up to five seconds
// instead of failing at once.
sqlite3* openRaw(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// The length is given in bytes of UTF-8, not in characters. SQLITE_TRANSIENT makes SQLite copy the
// text, which is needed because the buffer is gone when this function returns.
void bindText(sqlite3_stmt* stmt, int position, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The bare pass: the same parse, then prepared statements straight through the C API.
double bareImportMs(const QString& databasePath, const QString& file)
{
    // Starts before the file is read, so reading and parsing the workbook count on this side as
    // they do in the service's import.
    const auto start = SteadyClock::now();
    const core::SpreadsheetRows rows = core::readXlsxRows([&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    sqlite3* db = openRaw(databasePath);
    // All four statements are prepared once and reused for every row, so the loop itself compiles
    // no SQL.
    auto prepare = [db](const char* text) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, text, -1, &stmt, nullptr);
        return stmt;
    };
    sqlite3_stmt* find = prepare("SELECT id, stock FROM products WHERE barcode = ? LIMIT 1");
    sqlite3_stmt* update = prepare("UPDATE products SET name = ?, category = ?, buy_price = ?, price = ?, stock = ? WHERE id = ?");
    sqlite3_stmt* insert = prepare("INSERT INTO products (barcode, name, category, buy_price, price, stock, is_stock_tracked, "
                                   "vat_rate, critical_stock, unit_type, is_raw_material) VALUES (?, ?, ?, ?, ?, ?, 1, 18, 10, 'Adet', 0)");
    sqlite3_stmt* journal = prepare("INSERT INTO stock_movements (product_id, change_amount, movement_type, note, created_at) "
                                    "VALUES (?, ?, 'MANUEL_EKLEME', 'Manuel stok güncellemesi', '2026-03-05T14:07:00.000')");
    // Takes the write lock at the start instead of at the first write, and puts all rows into one
    // transaction with a single commit.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // Row 0 is the header line, so the data starts at 1.
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList& row = rows.at(i);
        const double buy = QString(row.at(3)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        const double price = QString(row.at(4)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        const qint64 stock = row.at(5).toLongLong();
        bindText(find, 1, row.at(0));
        // An id of 0 means that no product has this barcode, and the row then takes the insert
        // branch. The old stock of 0 is what makes a new product's whole stock appear in the
        // journal.
        sqlite3_int64 id = 0;
        sqlite3_int64 oldStock = 0;
        if (sqlite3_step(find) == SQLITE_ROW) {
            id = sqlite3_column_int64(find, 0);
            oldStock = sqlite3_column_int64(find, 1);
        }
        // Ends the lookup before the writes and readies the statement for the next barcode.
        sqlite3_reset(find);
        if (id > 0) {
            bindText(update, 1, row.at(1));
            bindText(update, 2, row.at(2));
            sqlite3_bind_double(update, 3, buy);
            sqlite3_bind_double(update, 4, price);
            sqlite3_bind_int64(update, 5, stock);
            sqlite3_bind_int64(update, 6, id);
            sqlite3_step(update);
            sqlite3_reset(update);
        } else {
            bindText(insert, 1, row.at(0));
            bindText(insert, 2, row.at(1));
            bindText(insert, 3, row.at(2));
            sqlite3_bind_double(insert, 4, buy);
            sqlite3_bind_double(insert, 5, price);
            sqlite3_bind_int64(insert, 6, stock);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            // Has to be read before the journal insert below, which would replace the last row id
            // with its own.
            id = sqlite3_last_insert_rowid(db);
        }
        // The journal holds the difference, not the new value: a product going from 100120 to 57
        // gets -100063, and a new one with 57 gets 57. An unchanged stock gets no row.
        if (stock != oldStock) {
            sqlite3_bind_int64(journal, 1, id);
            sqlite3_bind_int64(journal, 2, stock - oldStock);
            sqlite3_step(journal);
            sqlite3_reset(journal);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Taken after the commit, so the write to disk is included, while the cleanup is not. The
    // statements are finalized before the close, because sqlite3_close refuses a connection with
    // open statements.
    const double elapsed = millis(SteadyClock::now() - start);
    for (sqlite3_stmt* stmt : { find, update, insert, journal })
        sqlite3_finalize(stmt);
    sqlite3_close(db);
    return elapsed;
}

// The declaration order is the order of construction: the secure store takes the storage and the
// preferences above it, and the session takes the secure store. The object must outlive any
// service given a pointer to its session.
struct SignedIn {
    platform::MemorySecureStorage storage;
    platform::PreferencesLoader preferences;
    data::SecureStore secureStore { storage, preferences };
    auth::StaffSession session;

    SignedIn(data::DatabaseService& db, const QString& folder)
        : preferences(QDir(folder).filePath(QStringLiteral("preferences.json")))
        , session(secureStore, db)
    {
        // Needs the user's row to be in the database already; without it the session would be
        // started with an empty map. waitFor() runs an event loop until the sign-in has finished,
        // so the session is ready after construction.
        const QVariantMap user = db.run([](data::Sql& sql) {
                                       return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE username = 'aktarim'"))
                                           .value_or(QVariantMap {});
                                   }).result();
        QCoro::waitFor(session.startStaffSession(user));
    }
};

void BM_ImportAgainstBarePass(benchmark::State& state)
{
    for (auto _ : state) {
        // The bare pass and the service each get a folder and a database of their own, so neither
        // sees the other's rows. The database for the bare pass is seeded through a temporary that
        // is destroyed straight away, which leaves the file to the raw connection.
        QTemporaryDir rawDir, serviceDir, fileDir;
        { seed(*freshDatabase(rawDir.path())); }
        const QString file = writeImportFile(fileDir.path());
        // Runs to its end before the service's database is even opened, so the two passes do not
        // compete for the disk.
        const double bare = bareImportMs(QDir(rawDir.path()).filePath(QStringLiteral("tarvo_local.db")), file);

        auto db = freshDatabase(serviceDir.path());
        seed(*db);
        SignedIn signedIn(*db, serviceDir.path());
        data::FunctionDataChangeNotifier notifier;
        auto clock = std::make_shared<platform::SystemClock>();
        catalog::DataTransferServices services;
        services.database = db.get();
        services.notifier = &notifier;
        services.clock = clock;
        services.session = &signedIn.session;
        catalog::DataTransferService transfer(services);
        sales::SaleRecordService sales(*db, *clock, notifier, [] { return QtFuture::makeReadyFuture(qint64(0)); });
        // One unit at 10, matching the total of 10. It is built in advance so that only the commit
        // is left to do halfway through.
        sales::SaleRequest sale;
        sale.paymentType = QStringLiteral("Nakit");
        sale.totalAmount = 10;
        sales::SaleItem item;
        item.productId = 1;
        item.quantity = 1;
        item.unitPrice = 10;
        sale.items.append(item);

        // The UI thread's view: timer gaps, progress changes and the halfway sale.
        auto progress = std::make_shared<catalog::ImportProgress>();
        // The values of -1 mean "nothing yet": no progress seen in lastSeen, and no finished sale
        // in saleWaitMs.
        QElapsedTimer sinceTick, sinceProgress, saleWait;
        double worstTickGap = 0, worstProgressGap = 0, saleWaitMs = -1;
        qint64 lastSeen = -1;
        bool saleIssued = false;
        QTimer ticker;
        ticker.setInterval(5);
        // Runs on the UI thread every 5 ms while the import is awaited. Its own lateness gives the
        // stall, and on the same beat it looks at the progress and starts the sale.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // restart() returns the whole milliseconds since the previous tick and begins the next
            // gap in the same call.
            worstTickGap = std::max(worstTickGap, double(sinceTick.restart()));
            // The share of the file read, then the rows written: either moving is progress the card shows.
            const qint64 done = progress->done.load();
            // The sum serves only to notice a change and is no real quantity. Going from 40
            // percent read to 41 changes it, and so does going from 500 rows written to 750.
            const qint64 seen = progress->readPercent.load() + done;
            if (seen != lastSeen) {
                // The first value seen only sets the starting point. From then on, a gap is
                // recorded at each change, as the time since the change before it.
                if (lastSeen >= 0)
                    worstProgressGap = std::max(worstProgressGap, double(sinceProgress.elapsed()));
                sinceProgress.restart();
                lastSeen = seen;
            }
            // Fires once, on the first tick that sees 25,000 rows or more written; the flag keeps
            // later ticks from issuing more sales.
            if (!saleIssued && done >= kRows / 2) {
                saleIssued = true;
                saleWait.start();
                // A coroutine without captures: its parameters are copied into the coroutine's
                // frame, whereas captures would live in the temporary lambda and be gone after the
                // first suspension. The pointers refer to locals of the loop body, which the wait
                // after the import keeps alive for the sale.
                [](sales::SaleRecordService* s, sales::SaleRequest r, QElapsedTimer* waited, double* out) -> QCoro::Task<> {
                    auto committing = s->commitSale(std::move(r));
                    co_await committing;
                    *out = double(waited->elapsed());
                }(&sales, sale, &saleWait, &saleWaitMs);
            }
        });
        const auto start = SteadyClock::now();
        sinceTick.start();
        sinceProgress.start();
        ticker.start();
        // waitFor() runs an event loop on this thread while the import is in progress, which is
        // what lets the ticker fire and the sale be issued.
        const catalog::DataImportResult result = QCoro::waitFor(transfer.importProductsFromFile(file, progress));
        const double measured = millis(SteadyClock::now() - start);
        ticker.stop();
        QElapsedTimer settle;
        settle.start();
        // The sale may still be unfinished when the import ends, so events are processed until it
        // reports or 30 seconds have passed. This wait comes after the import's time was taken. A
        // sale that never reports leaves -1 in the counter.
        while (saleIssued && saleWaitMs < 0 && settle.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Both counts must be 25,000, so an import that treats updates as new products fails here
        // even if the total is right.
        if (result.newCount != kRows / 2 || result.updatedCount != kRows / 2)
            state.SkipWithError("the import did not write every row");

        state.counters["bare_ms"] = bare;
        state.counters["import_ms"] = measured;
        state.counters["sale_wait_ms"] = saleWaitMs;
        // An import of 5 seconds against a bare pass of 2 gives 2.5, within the bound of 3. The
        // two gap limits below are absolute, because they are about what a person at the screen
        // notices.
        bench::targetCounter(state, "import_ratio_vs_bare", measured / bare, bench::Bound::atMost, 3);
        bench::targetCounter(state, "worst_ui_gap_ms", worstTickGap, bench::Bound::atMost, 50);
        bench::targetCounter(state, "worst_progress_gap_ms", worstProgressGap, bench::Bound::atMost, 500);
        std::printf("commitSale issued halfway through the import waited %.0f ms for the writer\n", saleWaitMs);
    }
}
// Each iteration seeds its own databases, since an import changes the products it runs over; one
// pass is enough for the counters.
BENCHMARK(BM_ImportAgainstBarePass)->Iterations(1)->Unit(benchmark::kMillisecond);

double bareExportMs(const QString& path, const QList<QVariantList>& rows)
{
    const auto start = SteadyClock::now();
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Ürünler");
    const QStringList& headers = catalog::productTransferHeaders();
    // The headers come from the same list the import file is built with and fill row 0, so the
    // products start at row 1.
    for (int c = 0; c < headers.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers.at(c).toUtf8().constData(), nullptr);
    lxw_row_t r = 1;
    for (const QVariantList& row : rows) {
        // Every cell is written as text, prices and stock included, because the rows passed in
        // already hold formatted strings.
        for (int c = 0; c < row.size(); ++c)
            worksheet_write_string(sheet, r, lxw_col_t(c), row.at(c).toString().toUtf8().constData(), nullptr);
        ++r;
    }
    // The workbook is assembled and written to disk here, so the clock is read only afterwards.
    workbook_close(workbook);
    return millis(SteadyClock::now() - start);
}

void BM_ExportAgainstBareWrite(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        auto db = freshDatabase(dir.path());
        db->run([](data::Sql& sql) {
              sql.transaction([&] {
                  data::Statement product = sql.prepare(QStringLiteral(
                      "INSERT INTO products (barcode, name, category, stock, price, buy_price) VALUES (?, ?, ?, ?, ?, ?)"));
                  // Every value follows from i, with no random draw, so the cells for the bare
                  // write can be computed again below without reading the database.
                  for (int i = 0; i < kRows; ++i) {
                      product.bind(1, code(i));
                      product.bind(2, QStringLiteral("Ürün %1").arg(i));
                      product.bind(3, QStringLiteral("Kategori %1").arg(i % 40));
                      product.bind(4, qint64(i % 500));
                      product.bind(5, double(i % 50000) / 100.0);
                      product.bind(6, double(i % 30000) / 100.0);
                      product.step();
                      product.reset();
                  }
                  // This user may see the product list and nothing else is granted. The row has to
                  // exist before SignedIn is created, which looks it up by username.
                  sql.execute(QStringLiteral(
                      "INSERT INTO users (full_name, username, password, must_change_password, role, permissions, "
                      "totp_enabled, is_active, created_at) VALUES ('Aktarım', 'aktarim', 'x', 0, 'USER', "
                      "'{\"urunler\":{\"liste_gorebilir\":true}}', 0, 1, '2026-01-01T09:00:00.000')"));
              });
          })
            .waitForFinished();
        QList<QVariantList> rows;
        // Repeats the formulas of the inserts in the spreadsheet's column order, with the buying
        // price before the price. For i = 40000 that is 100.00, 400.00 and a stock of 0. A formula
        // changed in one place must change in the other, or the two sides write different cells.
        for (int i = 0; i < kRows; ++i)
            rows.append(QVariantList { code(i), QStringLiteral("Ürün %1").arg(i), QStringLiteral("Kategori %1").arg(i % 40),
                QString::number(double(i % 30000) / 100.0, 'f', 2), QString::number(double(i % 50000) / 100.0, 'f', 2),
                QString::number(i % 500) });
        // Only the writing is timed; building the cells above is left out, so the baseline is as
        // fast as it can be.
        const double bare = bareExportMs(QDir(dir.path()).filePath(QStringLiteral("bare.xlsx")), rows);

        SignedIn signedIn(*db, dir.path());
        data::FunctionDataChangeNotifier notifier;
        catalog::DataTransferServices services;
        services.database = db.get();
        services.notifier = &notifier;
        services.clock = std::make_shared<platform::SystemClock>();
        services.session = &signedIn.session;
        catalog::DataTransferService transfer(services);
        // Signing in and creating the service are done by now, so the clock covers the export
        // alone, from the call until the coroutine has finished.
        const auto start = SteadyClock::now();
        const catalog::DataExportResult result
            = QCoro::waitFor(transfer.exportProductsToExcel(QDir(dir.path()).filePath(QStringLiteral("urunler.xlsx"))));
        const double measured = millis(SteadyClock::now() - start);
        // An export that leaves products out would look fast, so a count other than 50,000 marks
        // the run as failed.
        if (result.exportedCount != kRows)
            state.SkipWithError("the export did not write every product");
        state.counters["bare_ms"] = bare;
        state.counters["export_ms"] = measured;
        // The bound of 2 leaves the export as much time again as the bare write for reading the
        // products and everything else it does.
        bench::targetCounter(state, "export_ratio_vs_bare", measured / bare, bench::Bound::atMost, 2);
    }
}
BENCHMARK(BM_ExportAgainstBareWrite)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
