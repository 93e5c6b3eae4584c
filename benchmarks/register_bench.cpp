// The cash and bank position and the day-end activity check on a year of business (300,000 sales,
// 1,000,000 journal rows, a day-end every day), against the same calls on a database holding only
// the current period's rows; and without any day-end, against a plain SUM over the journal and the
// same calls on an empty database.

#include "core/report_date_range.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "register/accounting_service.h"
#include "register/daily_summary_loader.h"
#include "register/register_schema.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

using bench::msSince;
using bench::median;

// The span in days sets the length of the random year, the number of date prefixes and the day-end
// loop. Spread evenly, one day gets about 2,740 of the journal rows and 822 of the orders, which
// is roughly what the current-period database holds.
constexpr int kDays = 365;
constexpr int kOrders = 300000;
constexpr int kJournalRows = 1000000;
constexpr int kCariRows = 20000;
constexpr int kSupplierRows = 20000;
// Each timed call runs this often in a row on the same database and the median is taken, so a
// single slow run, such as the first one on cold caches, does not decide the figure.
constexpr int kRepeats = 25;
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// "Now" is 15:00 today; both branches closed the day at 15:00 of every earlier day, the newest
// yesterday, so exactly one day of rows lies after it.
const QDateTime kNow(QDate(2026, 3, 10), QTime(15, 0));

// everything and noDayEnd keep every generated row and differ only in the daily_registers rows.
// currentPeriodOnly keeps what lies after yesterday's 15:00 plus the newest pair of closes.
// emptyDatabase still gets the branches, accounts and supplier, but no business rows, shifts or
// closes.
enum class Contents { everything, currentPeriodOnly, noDayEnd, emptyDatabase };

// The same random year for every database (fixed seed); rows are kept or skipped by their time.
void fill(data::Sql& sql, Contents contents)
{
    const QDateTime yearStart = kNow.addDays(-kDays);
    const qint64 startMs = yearStart.toMSecsSinceEpoch();
    const qint64 spanMs = kNow.toMSecsSinceEpoch() - startMs;
    // Yesterday at 15:00, the moment of the main branch's newest close and so the start of the
    // current period.
    const qint64 periodStartMs = kNow.addDays(-1).toMSecsSinceEpoch();
    std::vector<QByteArray> dayPrefix; // "yyyy-MM-ddT" of each day of the span
    // The year runs from 15:00 on day 0 to 15:00 on day 365, so it touches 366 dates. The loop
    // makes 367 prefixes, one more than the largest index timeText needs.
    for (int d = 0; d <= kDays + 1; ++d)
        dayPrefix.push_back(yearStart.date().addDays(d).toString(QStringLiteral("yyyy-MM-dd'T'")).toLatin1());
    // Days are counted from midnight and not from 15:00, so the quotient in timeText is a calendar
    // day and the remainder a time of day. It also keeps the first shift, at 09:00 before the
    // year's first row, at a positive offset.
    const qint64 midnightMs = yearStart.date().startOfDay().toMSecsSinceEpoch();
    char buffer[40];
    // Formats a time without going through QDateTime, as it is called for every kept row of more
    // than a million. The pointer it returns is to the one shared buffer, so the next call
    // overwrites the text.
    const auto timeText = [&](qint64 ms) {
        const qint64 sinceMidnight = ms - midnightMs;
        const qint64 day = sinceMidnight / kDayMs;
        const qint64 inDay = sinceMidnight % kDayMs;
        // An offset of 54,061,005 ms is day 0 with 15 whole hours, 901 minutes giving 1 past the
        // hour, 54,061 seconds giving 1 past the minute, and 5 ms over: 15:01:01.005. The fixed
        // width makes the texts sort in time order.
        std::snprintf(buffer, sizeof buffer, "%s%02d:%02d:%02d.%03d", dayPrefix[size_t(day)].constData(),
            int(inDay / 3600000), int(inDay / 60000 % 60), int(inDay / 1000 % 60), int(inDay % 1000));
        return buffer;
    };
    // The comparison is strict: a row at exactly the close's own time belongs to the closed period
    // and is left out of the current-period database.
    const auto keep = [&](qint64 ms) {
        return contents != Contents::emptyDatabase && (contents != Contents::currentPeriodOnly || ms > periodStartMs);
    };

    // Created anew in every fill with the same seed, so two databases that keep the same rows get
    // identical ones. Adding, removing or moving a draw changes all the rows after it.
    std::mt19937_64 random(20260310);
    // Both ends of this distribution can be drawn, hence the minus one: times start at the year's
    // first millisecond and stay below kNow, so no row lies in the future.
    std::uniform_int_distribution<qint64> when(0, spanMs - 1);
    // Rows are written as time goes by, so ids and times rise together as in a real file.
    const auto times = [&](int count) {
        // All the times of one table are drawn first and then sorted, before any of its other
        // values are drawn.
        std::vector<qint64> list(static_cast<size_t>(count));
        for (qint64& ms : list)
            ms = startMs + when(random);
        std::sort(list.begin(), list.end());
        return list;
    };
    std::uniform_real_distribution<double> amount(5, 500);
    // One draw from 0 to 99 serves as a percentage in the loops below.
    std::uniform_int_distribution<int> pick(0, 99);
    const auto branch = [&](bench::SqlInserter& row, int column) {
        // Of the hundred possible draws 34 give 0 and 33 each give 1 and 2, so about a third of
        // the rows carry NULL, a third branch 1 and a third branch 2.
        const int b = pick(random) % 3; // none (the main branch's), main, other
        if (b == 0)
            row.null(column);
        else
            row.integer(column, b);
    };

    sqlite3* db = sql.handle();
    // One transaction around the whole fill means one commit instead of one for each of the
    // inserted rows, which would make SQLite flush to disk over a million times.
    sql.transaction([&] {
        // These parents come first because the later rows refer to their fixed ids: branches 1 and
        // 2, accounts 1 and 2, supplier 1. They are written whatever the contents asked for.
        sql.exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, created_at, updated_at) VALUES "
                                "(1, 'Merkez', 1, '2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000'), "
                                "(2, 'Şube', 0, '2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000');"
                                "INSERT INTO cari_accounts (id, name, type, created_at) VALUES "
                                "(1, 'Müşteri', 'customer', '2025-01-01T00:00:00.000'), "
                                "(2, 'Tedarikçi', 'supplier', '2025-01-01T00:00:00.000');"
                                "INSERT INTO suppliers (id, company_name, created_at) VALUES (1, 'Tedarikçi', "
                                "'2025-01-01T00:00:00.000');"));
        bench::SqlInserter orders(db,
            "INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, branch_id) VALUES (?, ?, ?, ?, ?)");
        for (const qint64 ms : times(kOrders)) {
            const double total = amount(random);
            const int kind = pick(random);
            const bool refunded = pick(random) < 2;
            if (!keep(ms))
                continue;
            // Draws 0 to 59 give Nakit, 60 to 89 Kredi Kartı and 90 to 99 Parçalı, so 60, 30 and
            // 10 percent. Independently of that, about 2 percent are refunded.
            orders.real(1, total)
                .text(2, kind < 60 ? "Nakit" : kind < 90 ? "Kredi Kartı" : "Parçalı")
                .text(3, timeText(ms))
                .integer(4, refunded ? 1 : 0);
            branch(orders, 5);
            orders.step();
        }
        bench::SqlInserter journal(db,
            "INSERT INTO accounting_transactions (title, type, category, amount, payment_method, created_at, branch_id) "
            "VALUES ('Kayıt', ?, 'Satış', ?, ?, ?, ?)");
        for (const qint64 ms : times(kJournalRows)) {
            const double value = amount(random);
            const int kind = pick(random);
            if (!keep(ms))
                continue;
            // One draw decides two columns: its size gives the type and its parity the payment
            // method. 86 gives GIDER and BANKA, 41 gives GELIR and KASA, so both types occur with
            // both methods.
            journal.text(1, kind < 85 ? "GELIR" : "GIDER").real(2, value).text(3, kind % 2 ? "KASA" : "BANKA");
            journal.text(4, timeText(ms));
            branch(journal, 5);
            journal.step();
        }
        bench::SqlInserter cari(db, "INSERT INTO cari_transactions (customer_id, amount, type, date, description) "
                          "VALUES (?, ?, ?, ?, 'Tahsilat')");
        for (const qint64 ms : times(kCariRows)) {
            const double value = amount(random);
            const int kind = pick(random);
            if (!keep(ms))
                continue;
            // Again one draw for two columns: below 70 it is account 1, and a multiple of three is
            // a debt. 72 is a debt of account 2, 71 a payment of account 2.
            cari.integer(1, kind < 70 ? 1 : 2).real(2, value).text(3, kind % 3 ? "payment" : "debt").text(4, timeText(ms));
            cari.step();
        }
        bench::SqlInserter supplier(db, "INSERT INTO supplier_transactions (supplier_id, amount, type, created_at) "
                              "VALUES (1, ?, 'ODEME', ?)");
        for (const qint64 ms : times(kSupplierRows)) {
            const double value = amount(random);
            if (!keep(ms))
                continue;
            supplier.real(1, value).text(2, timeText(ms));
            supplier.step();
        }
        bench::SqlInserter shift(db, "INSERT INTO shifts (user_id, start_time, opening_balance, expected_cash, status) "
                           "VALUES (1, ?, 200, 200, ?)");
        bench::SqlInserter dayEnd(db, "INSERT INTO daily_registers (date, expected_cash, actual_cash, expected_bank, actual_bank, "
                            "difference, created_at, branch_id) VALUES (?, 0, 0, 0, 0, 0, ?, ?)");
        // Counts down so that shifts and closes are inserted oldest first, like the other tables.
        // d is the age in days, with 0 for today.
        for (int d = kDays; d >= 0; --d) {
            // Six hours before 15:00, so each shift starts at 09:00. Today's lies after
            // yesterday's close and passes keep even in the current-period database, where it is
            // the only shift; the full year gets 366, of which just today's is open.
            const qint64 shiftStart = kNow.addDays(-d).addSecs(-6 * 3600).toMSecsSinceEpoch();
            if (keep(shiftStart))
                shift.text(1, timeText(shiftStart)).text(2, d == 0 ? "open" : "closed").step();
            // Closes do not go through keep, because yesterday's main close falls exactly on the
            // period start and the strict comparison would drop it. Today has no close yet, which
            // leaves the current period open.
            if (d >= 1 && contents != Contents::noDayEnd && contents != Contents::emptyDatabase) {
                const qint64 closeMs = kNow.addDays(-d).toMSecsSinceEpoch();
                if (contents == Contents::everything || d == 1) {
                    // The main branch's close (written without a branch) and the other branch's.
                    const QByteArray date = QByteArray(timeText(closeMs)).left(10);
                    dayEnd.text(1, date.constData()).text(2, timeText(closeMs)).null(3).step();
                    // The other branch closes a minute later, at 15:01, so the two branches'
                    // current periods start at different times. The full year ends up with 730
                    // closes, the current-period database with 2.
                    dayEnd.text(1, date.constData()).text(2, timeText(closeMs + 60000)).integer(3, 2).step();
                }
            }
        }
    });
    // Built once over the filled tables, which is quicker than keeping them up to date row by row.
    cashregister::prepareRegisterSchema(sql);
}

// One filled database in its own temporary folder with an accounting service on top. The
// constructor returns after the fill has finished, so the timing methods can be called in any
// order, and two of these can live side by side without sharing a file.
struct Bench {
    explicit Bench(Contents contents)
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        const auto start = SteadyClock::now();
        // Waiting here keeps the fill out of every later timing and makes fillMs cover the whole
        // of it, with the schema work at its end.
        db->run([contents](data::Sql& sql) { fill(sql, contents); }).waitForFinished();
        fillMs = msSince(start);
        // The callback answers at once with 1, so no time goes into waiting for it.
        accounting = std::make_unique<cashregister::AccountingService>(
            *db, clock, notifier, [] { return QtFuture::makeReadyFuture(qint64(1)); });
    }

    // Position and activity check together, as the accounting screen's day-end reads them.
    double periodCallsMs(std::optional<qint64> branch)
    {
        // Each entry is the sum of both calls, one after the other, not the time of one of them.
        std::vector<double> runs;
        for (int i = 0; i < kRepeats; ++i) {
            const auto start = SteadyClock::now();
            const cashregister::CashBankPosition position = QCoro::waitFor(accounting->computeCashBankPosition(branch));
            const bool activity = QCoro::waitFor(accounting->hasActivitySinceLastDayEnd(branch));
            runs.push_back(msSince(start));
            benchmark::DoNotOptimize(position);
            benchmark::DoNotOptimize(activity);
            // Stops the benchmark when the position was not computed, since a quick failure would
            // otherwise pass as a good time. The check comes after the clock is read and costs the
            // figure nothing.
            if (!position.computed)
                throw std::runtime_error("position not computed");
        }
        return median(runs);
    }

    double plainSumMs()
    {
        // The clock runs from handing the query to the database service until its result is back,
        // so the sum bears that round trip as well as SQLite's own work.
        std::vector<double> runs;
        for (int i = 0; i < kRepeats; ++i) {
            const auto start = SteadyClock::now();
            const double sum = db->read([](data::Sql& sql) {
                                     return sql.scalar(QStringLiteral("SELECT SUM(amount) FROM accounting_transactions"))
                                         .toDouble();
                                 }).result();
            runs.push_back(msSince(start));
            benchmark::DoNotOptimize(sum);
        }
        return median(runs);
    }

    // The cash report's reload with a sales report that answers at once: what the loader adds.
    double reloadMs()
    {
        // One loader serves all the repeats and is built before the clock starts. Both of its
        // callbacks return finished futures, so the time measured is the loader's and the
        // accounting service's own.
        cashregister::DailySummaryLoader loader(
            *accounting,
            [](QDateTime, QDateTime, std::optional<qint64>) { return QtFuture::makeReadyFuture(QVariantMap()); },
            [](QVariantMap) { return QtFuture::makeReadyFuture(std::optional<qint64>(1)); }, QVariantMap(),
            core::ReportDateRange::today(clock));
        std::vector<double> runs;
        for (int i = 0; i < kRepeats; ++i) {
            const auto start = SteadyClock::now();
            QCoro::waitFor(loader.reloadDailySummary());
            runs.push_back(msSince(start));
        }
        return median(runs);
    }

    // Declared first so that it is destroyed last: the accounting service goes, then the database,
    // and only then is the folder with its files removed.
    QTemporaryDir dir;
    platform::ManualClock clock { kNow };
    data::FunctionDataChangeNotifier notifier;
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<cashregister::AccountingService> accounting;
    double fillMs = 0;
};

void BM_PeriodCallsAgainstCurrentPeriodOnly(benchmark::State& state)
{
    // The databases are built inside the loop, so the time the library prints for the benchmark
    // includes the fills. The figures to read are the counters.
    for (auto _ : state) {
        Bench full(Contents::everything);
        Bench current(Contents::currentPeriodOnly);
        const double fullMs = full.periodCallsMs(std::nullopt);
        const double currentMs = current.periodCallsMs(std::nullopt);
        const double fullBranchMs = full.periodCallsMs(2);
        const double currentBranchMs = current.periodCallsMs(2);
        state.counters["fill_full_ms"] = full.fillMs; // 300,000 orders + 1,000,000 journal rows
        // Only all_ms and all_ratio have a limit; the other counters are there to explain them.
        // With 12 ms on the full year and 5 ms on the current period the ratio is 2.4, within 3. A
        // ratio that grows with the year means that closed periods are being read.
        bench::targetCounter(state, "all_ms", fullMs, bench::Bound::under, 100);
        state.counters["all_current_only_ms"] = currentMs;
        bench::targetCounter(state, "all_ratio", fullMs / currentMs, bench::Bound::atMost, 3);
        state.counters["branch_ms"] = fullBranchMs;
        state.counters["branch_current_only_ms"] = currentBranchMs;
        state.counters["branch_ratio"] = fullBranchMs / currentBranchMs;
        state.counters["reload_standin_report_ms"] = full.reloadMs();
    }
}
// A single iteration, because the library would otherwise repeat the fills to settle its own
// timing. The repeats that matter are those inside the timing methods.
BENCHMARK(BM_PeriodCallsAgainstCurrentPeriodOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

// Without any day-end the period is the whole year: the position against one plain SUM over the
// journal's rows (the least any reading of those rows costs) and against the same calls on an empty
// database (what the calls cost before any row).
void BM_NoDayEndAgainstPlainSum(benchmark::State& state)
{
    for (auto _ : state) {
        Bench bench(Contents::noDayEnd);
        Bench empty(Contents::emptyDatabase);
        const double positionMs = bench.periodCallsMs(std::nullopt);
        const double branchMs = bench.periodCallsMs(2);
        const double sumMs = bench.plainSumMs();
        const double emptyMs = empty.periodCallsMs(std::nullopt);
        state.counters["plain_sum_ms"] = sumMs;
        state.counters["empty_database_ms"] = emptyMs;
        bench::targetCounter(state, "no_day_end_ms", positionMs, bench::Bound::atMost, 20);
        bench::targetCounter(state, "no_day_end_branch_ms", branchMs, bench::Bound::atMost, 20);
        // A limit below 1 asks for an answer that does not visit every journal row. If the plain
        // sum takes 60 ms, the position and the activity check together may take 19.8 ms.
        bench::targetCounter(state, "no_day_end_vs_plain_sum", positionMs / sumMs, bench::Bound::atMost, 0.33);
        state.counters["no_day_end_vs_empty_database"] = positionMs / emptyMs;
    }
}
BENCHMARK(BM_NoDayEndAgainstPlainSum)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
