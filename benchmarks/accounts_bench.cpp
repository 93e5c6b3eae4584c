// Current-account reads and writes on a busy account against raw statements on the same file: the
// account detail (getCariAccount + listCariTransactions) of an account holding 100,000 of 300,000
// movements against the bare stepped SELECT of those rows, and recordCariDebt there against the same
// call on an account without movements. Fixtures are generated with a fixed seed.

#include "accounts/cari_account_service.h"
#include "accounts/current_account_migrations.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

using bench::median;

// Must stay a multiple of kAccounts: the row check in the detail benchmark expects exactly 300000
// / 3 = 100000 rows on the busy account.
constexpr int kMovements = 300000;
constexpr int kAccounts = 3; // movements spread evenly: account 1 holds 100,000
constexpr qint64 kBusyAccount = 1;
// The fixture creates this account as number kAccounts + 1, but its movements only go to accounts
// 1 to 3, so this one starts with none.
constexpr qint64 kEmptyAccount = 4;
// rawListing reads these columns by position: 0 and 1 as integers, 2 as a double, 3 to 5 as text.
// A change to the column list has to be made there too.
const char* kListSql = "SELECT id, customer_id, amount, type, date, description FROM cari_transactions "
                       "WHERE customer_id = ? ORDER BY date DESC, id DESC";

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Members are destroyed in reverse order, so the service goes before the database it refers to,
// and the temporary folder is removed last.
struct Fixture {
    QTemporaryDir dir;
    data::FunctionDataChangeNotifier notifier;
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<accounts::CariAccountService> service;

    Fixture()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        config.afterOpen.push_back([](data::Sql& sql) { accounts::runCurrentAccountMigrations(sql, platform::SystemClock()); });
        db = std::make_unique<data::DatabaseService>(std::move(config));
        // The fill runs as one job and the constructor waits for it, so no measurement can start
        // on a half-filled file.
        db->run([](data::Sql& sql) {
              std::mt19937 random(20260101);
              // Days 0 to 729 after 2024-01-01 end on 2025-12-30, as 2024 is a leap year.
              std::uniform_int_distribution<int> day(0, 729);
              std::uniform_int_distribution<int> second(0, 86399);
              std::uniform_int_distribution<int> cents(100, 500000);
              // One transaction for all rows; otherwise each of the 300,000 inserts would pay for
              // a commit of its own.
              sql.transaction([&] {
                  for (qint64 id = 1; id <= kAccounts + 1; ++id)
                      sql.execute(QStringLiteral("INSERT INTO cari_accounts (id, name, type, balance, created_at) "
                                                 "VALUES (?, ?, 'customer', 0, '2024-01-01T00:00:00.000000')"),
                          { id, QStringLiteral("Müşteri %1").arg(id) });
                  data::Statement insert = sql.prepare(QStringLiteral(
                      "INSERT INTO cari_transactions (customer_id, amount, type, date, description) VALUES (?, ?, ?, ?, ?)"));
                  const QDate start(2024, 1, 1);
                  for (int i = 0; i < kMovements; ++i) {
                      const QDateTime at(start.addDays(day(random)), QTime(0, 0).addSecs(second(random)));
                      // About two movements in three are debts, the rest payments.
                      const bool debt = random() % 3 != 0;
                      // Deals the rows out in turn: i = 0, 1, 2, 3 go to accounts 1, 2, 3, 1.
                      insert.bind(1, qint64(i % kAccounts + 1));
                      insert.bind(2, cents(random) / 100.0);
                      insert.bind(3, debt ? QStringLiteral("debt") : QStringLiteral("payment"));
                      // The literal 000 pads milliseconds to six digits, the width of the
                      // accounts' created_at. With a fixed width, ORDER BY on the text is also
                      // order in time.
                      insert.bind(4, at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000")));
                      // Payments get a null description, so the listing also meets empty columns.
                      insert.bind(5, debt ? QVariant(QStringLiteral("Fiş #%1 - Veresiye satış").arg(i)) : QVariant());
                      insert.step();
                      // SQLite refuses new bindings on a statement that has been stepped and not
                      // reset.
                      insert.reset();
                  }
              });
              sql.exec(QStringLiteral("ANALYZE"));
              // A settled file, as a till that has run for a while has: the pages in the database, not the WAL.
              sql.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
          })
            .waitForFinished();
        service = std::make_unique<accounts::CariAccountService>(
            *db, notifier, std::make_shared<platform::SystemClock>());
    }

    QString path() const { return db->databasePath(); }
};

Fixture& fixture()
{
    // Built on the first call and shared by both benchmarks, so the fill is paid once and debts
    // written by one benchmark stay in the file for whatever runs later.
    static Fixture f;
    return f;
}

// The baseline: the same SELECT stepped straight through the C API, every column read once.
std::pair<double, size_t> rawListing(const QString& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(raw, 5000);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, kListSql, -1, &stmt, nullptr);
    // Opening the connection and preparing the statement stay outside the time; binding, stepping
    // and reading the columns are inside.
    const auto start = Clock::now();
    sqlite3_bind_int64(stmt, 1, kBusyAccount);
    size_t rows = 0;
    qint64 sink = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        sink += sqlite3_column_int64(stmt, 0) + sqlite3_column_int64(stmt, 1);
        sink += qint64(sqlite3_column_double(stmt, 2));
        for (int column = 3; column < 6; ++column) {
            // The text is fetched before its byte count, so the count belongs to the UTF-8 form
            // just read. For a null description the count is 0.
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, column));
            sink += sqlite3_column_bytes(stmt, column);
        }
        ++rows;
    }
    const double elapsed = millis(Clock::now() - start);
    benchmark::DoNotOptimize(sink);
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return { elapsed, rows };
}

void BM_AccountDetailAgainstBareSelect(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Times the account lookup and the listing one after the other, each waited for through
        // result(). A missing account reports 0 rows, which the row check below turns into an
        // error.
        auto serviceRead = [&f] {
            const auto start = Clock::now();
            const auto account = f.service->getCariAccount(kBusyAccount).result();
            const QList<accounts::CariMovement> movements = f.service->listCariTransactions(kBusyAccount).result();
            const double elapsed = millis(Clock::now() - start);
            return std::pair(elapsed, account ? size_t(movements.size()) : 0);
        };
        // Best of five each, alternating, so neither side gets the warmer cache.
        double rawBest = 1e9, serviceBest = 1e9;
        size_t rawRows = 0, serviceRows = 0;
        for (int round = 0; round < 5; ++round) {
            const auto [r, rn] = rawListing(f.path());
            const auto [s, sn] = serviceRead();
            rawBest = std::min(rawBest, r);
            serviceBest = std::min(serviceBest, s);
            rawRows = rn;
            serviceRows = sn;
        }
        // Compares the counts of the last round; a ratio between listings of different lengths
        // would mean nothing.
        if (rawRows != size_t(kMovements / kAccounts) || serviceRows != rawRows)
            state.SkipWithError("wrong number of rows");
        state.counters["bare_select_ms"] = rawBest;
        bench::targetCounter(state, "account_detail_ms", serviceBest, bench::Bound::under, 50);
        bench::targetCounter(state, "ratio_vs_bare", serviceBest / rawBest, bench::Bound::atMost, 3);
    }
}
// Registered before the debt benchmark, whose writes to account 1 would push the count past
// 100,000. One iteration is enough because the rounds are inside the loop.
BENCHMARK(BM_AccountDetailAgainstBareSelect)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DebtOnBusyAgainstEmptyAccount(benchmark::State& state)
{
    Fixture& f = fixture();
    constexpr int kCalls = 200;
    for (auto _ : state) {
        std::vector<double> busy, empty;
        bool allWritten = true;
        auto timedDebt = [&f, &allWritten](qint64 account) {
            const auto start = Clock::now();
            // The call stands left of && so that it runs every time; the other way round, one
            // failed write would skip all later calls and leave their times near zero.
            allWritten = f.service->recordCariDebt(account, QStringLiteral("Fiş - Veresiye satış"), 12.5).result()
                && allWritten;
            return millis(Clock::now() - start);
        };
        timedDebt(kBusyAccount); // warms the statement cache
        timedDebt(kEmptyAccount);
        // The accounts take turns so that drift in the machine's load falls on both. The second
        // account gains only about 200 rows, still tiny beside 100,000.
        for (int i = 0; i < kCalls; ++i) {
            busy.push_back(timedDebt(kBusyAccount));
            empty.push_back(timedDebt(kEmptyAccount));
        }
        if (!allWritten)
            state.SkipWithError("a debt was not written");
        state.counters["busy_account_median_ms"] = median(busy);
        state.counters["empty_account_median_ms"] = median(empty);
        // Medians keep a few slow commits from deciding the ratio, which shows whether the cost of
        // a debt grows with the movements already on the account.
        bench::targetCounter(state, "ratio_vs_empty", median(busy) / median(empty), bench::Bound::atMost, 2);
    }
}
BENCHMARK(BM_DebtOnBusyAgainstEmptyAccount)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
