// The report queries on a generated year (300,000 orders with 1,500,000 lines, 2,000 products and
// 300 recipes, three branches, 600,000 journal rows, 300,000 sale logs, 60,000 table orders), each
// against a plain sum over the same rows measured in the same run: B_o over the year's orders and
// B_l over their lines. Each ratio's sum is timed right beside its query, runs taking turns, so a
// machine whose speed drifts during the run compares like with like. Also the sale commit while a
// year's sales report runs on the read connection.

#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "register/register_schema.h"
#include "reports/item_sales_report.h"
#include "reports/report_period.h"
#include "reports/reports_schema.h"
#include "reports/restaurant_reports.h"
#include "reports/sales_report.h"
#include "sales/sale_record_service.h"
#include "sales/sale_record_store.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/reports_year.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

using namespace bench::reports_year;

using bench::msSince;
using bench::median;
using bench::p99;

// Few repeats, because each one reads a whole year.
constexpr int kRepeats = 3;
constexpr int kCommits = 200;

// The generated year with a sale service on top. The constructor waits for the fill, so reports
// and commits find the complete data. Both benchmarks use the one instance from year(), and what
// commitTimes writes stays in it.
struct Bench {
    Bench()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        const auto start = SteadyClock::now();
        db->run([](data::Sql& sql) { fillReportsYear(sql); }).waitForFinished();
        fillMs = msSince(start);
        // The callback answers at once with 2, so looking it up adds nothing to a commit's time.
        records = std::make_unique<sales::SaleRecordService>(
            *db, clock, notifier, [] { return QtFuture::makeReadyFuture(qint64(2)); });
    }

    template <typename F>
    double timed(F call)
    {
        std::vector<double> runs;
        for (int i = 0; i < kRepeats; ++i) {
            const auto start = SteadyClock::now();
            // The call has to block until its answer is there. If it returned an unfinished
            // future, only the start of the work would be timed.
            auto result = call();
            runs.push_back(msSince(start));
            benchmark::DoNotOptimize(result);
        }
        return median(runs);
    }

    // Runs a baseline once. The SQL must have exactly two placeholders, the start and then the
    // end, and the bounds come from the function reportBounds so that they have the form the
    // stored times are compared with.
    double baselineRun(const QString& sqlText)
    {
        const reports::ReportBounds bounds = reports::reportBounds(kYearStart, kYearEnd);
        return db->read([sqlText, bounds](data::Sql& sql) { return sql.scalar(sqlText, { bounds.start, bounds.end }).toDouble(); })
            .result();
    }

    double baselineMs(const QString& sqlText)
    {
        return timed([&] { return baselineRun(sqlText); });
    }

    // The median of the call's runs and of the baseline's, the two taking turns.
    template <typename F>
    std::pair<double, double> timedBeside(const QString& baselineSql, F call)
    {
        // Every round times the baseline first and the call right after it, each on its own clock.
        // If the machine slows down in the last round, both lists get one slow entry and the ratio
        // of the medians hardly moves.
        std::vector<double> runs;
        std::vector<double> baselineRuns;
        for (int i = 0; i < kRepeats; ++i) {
            auto start = SteadyClock::now();
            benchmark::DoNotOptimize(baselineRun(baselineSql));
            baselineRuns.push_back(msSince(start));
            start = SteadyClock::now();
            auto result = call();
            runs.push_back(msSince(start));
            benchmark::DoNotOptimize(result);
        }
        // The call's median comes first and the baseline's second; the caller divides them in that
        // order.
        return { median(runs), median(baselineRuns) };
    }

    // Commits sales one at a time and returns the time of each, not a summary, since the callers
    // want the p99. Every call leaves 200 more sales in the shared database.
    std::vector<double> commitTimes()
    {
        std::vector<double> times;
        for (int i = 0; i < kCommits; ++i) {
            sales::SaleRequest request;
            request.paymentType = QStringLiteral("Nakit");
            request.totalAmount = 30;
            sales::SaleItem item;
            // Goes round products 1 to 50, so 200 commits touch each of them four times. One piece
            // at 30 matches the request's total of 30.
            item.productId = 1 + i % 50;
            item.quantity = 1;
            item.unitPrice = 30;
            request.items = { item };
            const auto start = SteadyClock::now();
            // A negative result is a failed commit and ends the benchmark, so a quick refusal is
            // not counted as a fast sale. While it waits, waitFor runs an event loop, and that is
            // what lets the report loop further down start its next report.
            if (QCoro::waitFor(records->commitSale(request)) < 0)
                throw std::runtime_error("commitSale failed");
            times.push_back(msSince(start));
        }
        return times;
    }

    // Returns the steps SQLite would take, joined into one line, without running the query. The
    // placeholders can stay unbound for this.
    QString plan(const QString& sqlText)
    {
        return db->read([sqlText](data::Sql& sql) {
                     QStringList steps;
                     for (const QVariantMap& row : sql.query(QStringLiteral("EXPLAIN QUERY PLAN ") + sqlText))
                         steps.append(row.value(QStringLiteral("detail")).toString());
                     return steps.join(QStringLiteral(" | "));
                 })
            .result();
    }

    // Destroyed after the services and the database below it, so the folder is removed once
    // nothing uses its files.
    QTemporaryDir dir;
    platform::ManualClock clock { kNow };
    data::FunctionDataChangeNotifier notifier;
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<sales::SaleRecordService> records;
    double fillMs = 0;
};

// Built by whichever benchmark runs first and kept for the next, so the year is filled once.
Bench& year()
{
    static Bench bench;
    return bench;
}

// TOTAL gives 0.0 where SUM would give NULL for no rows. Both ends of the range are included.
// There is no branch condition, so the reports for one branch are held against the sum over all
// branches too.
const QString kOrderBaseline = QStringLiteral("SELECT TOTAL(total_amount) FROM orders WHERE created_at >= ? AND created_at <= ?");
// Reaches the lines through their orders, as the time stands on the order. This makes it the least
// a report over the year's lines has to read.
const QString kLineBaseline = QStringLiteral("SELECT TOTAL(oi.quantity * oi.unit_price) FROM orders o JOIN order_items oi "
                                             "ON oi.order_id = o.id WHERE o.created_at >= ? AND o.created_at <= ?");

enum class Weight { orders, lines, salesReport, absolute };

// One report under the name its counters carry. An empty optional asks for all branches.
struct Query {
    const char* name;
    Weight weight;
    std::function<QFuture<bool>(data::DatabaseService&, std::optional<qint64>)> call;
};

// Turns a future of any report type into a QFuture<bool>, so that all reports fit the one function
// type in Query. The bool says nothing about the content; its arrival means that the report is
// complete.
template <typename T>
QFuture<bool> done(QFuture<T> future)
{
    return future.then([](const T&) { return true; });
}

// The last three entries take the branch and ignore it, because their reports have no such
// parameter. They must therefore be marked absolute, which makes the benchmark run them once.
const std::vector<Query>& queries()
{
    static const std::vector<Query> list = {
        { "salesReport", Weight::salesReport,
            [](data::DatabaseService& db, std::optional<qint64> b) { return done(reports::salesReport(db, kYearStart, kYearEnd, b)); } },
        { "chartDataReport", Weight::lines,
            [](data::DatabaseService& db, std::optional<qint64> b) { return done(reports::chartDataReport(db, kYearStart, kYearEnd, b)); } },
        { "categoryBestSellers", Weight::lines,
            [](data::DatabaseService& db, std::optional<qint64> b) {
                return done(reports::categoryBestSellersReport(db, kYearStart, kYearEnd, b));
            } },
        { "getGroupSales", Weight::lines,
            [](data::DatabaseService& db, std::optional<qint64> b) { return done(reports::getGroupSales(db, kYearStart, kYearEnd, b)); } },
        { "getProductSales", Weight::lines,
            [](data::DatabaseService& db, std::optional<qint64> b) { return done(reports::getProductSales(db, kYearStart, kYearEnd, b)); } },
        { "modifierSalesReport", Weight::lines,
            [](data::DatabaseService& db, std::optional<qint64> b) { return done(reports::modifierSalesReport(db, kYearStart, kYearEnd, b)); } },
        { "saleLineDetails", Weight::lines,
            [](data::DatabaseService& db, std::optional<qint64> b) { return done(reports::saleLineDetails(db, kYearStart, kYearEnd, b)); } },
        { "tableSalesReport", Weight::orders,
            [](data::DatabaseService& db, std::optional<qint64> b) { return done(reports::tableSalesReport(db, kYearStart, kYearEnd, b)); } },
        { "waiterSalesReport", Weight::orders,
            [](data::DatabaseService& db, std::optional<qint64> b) { return done(reports::waiterSalesReport(db, kYearStart, kYearEnd, b)); } },
        { "kitchenTimesReport", Weight::absolute,
            [](data::DatabaseService& db, std::optional<qint64>) { return done(reports::kitchenTimesReport(db, kYearStart, kYearEnd)); } },
        { "tableOrderFlowReport", Weight::absolute,
            [](data::DatabaseService& db, std::optional<qint64>) { return done(reports::tableOrderFlowReport(db, kYearStart, kYearEnd)); } },
        { "recipeCostReport", Weight::absolute,
            [](data::DatabaseService& db, std::optional<qint64>) { return done(reports::recipeCostReport(db)); } },
    };
    return list;
}

void BM_ReportQueriesOverAYear(benchmark::State& state)
{
    for (auto _ : state) {
        Bench& bench = year();
        state.counters["fill_ms"] = bench.fillMs;
        // These two stand-alone figures are for reading. The ratios below use the baseline timed
        // beside each query instead.
        const double orderBase = bench.baselineMs(kOrderBaseline);
        const double lineBase = bench.baselineMs(kLineBaseline);
        state.counters["B_o_ms"] = orderBase;
        state.counters["B_l_ms"] = lineBase;
        // Printed with the figures so that a sudden slowdown can be told apart from a changed
        // plan, such as a scan in place of an index search.
        std::fprintf(stderr, "plan B_l: %s\n", qPrintable(bench.plan(kLineBaseline)));
        for (const Query& query : queries()) {
            for (const std::optional<qint64> branch : { std::optional<qint64>(), std::optional<qint64>(2) }) {
                const std::string name = std::string(query.name) + (branch ? "_branch" : "_all");
                const auto run = [&] { return query.call(*bench.db, branch).result(); };
                if (query.weight == Weight::absolute) {
                    bench::targetCounter(state, name + "_ms", bench.timed(run), bench::Bound::atMost, 1000);
                    // Leaves the branch loop after its first pass, so such a report has a single
                    // figure, whose name still ends in _all_ms.
                    break; // no branch to choose
                }
                // Everything that is not weighed by orders, salesReport included, is set beside
                // the line baseline.
                const bool overOrders = query.weight == Weight::orders;
                const auto [ms, base] = bench.timedBeside(overOrders ? kOrderBaseline : kLineBaseline, run);
                std::fprintf(stderr, "%s: %.1f ms beside %s %.1f ms\n", name.c_str(), ms, overOrders ? "B_o" : "B_l", base);
                // Two limits apply at once. With B_l at 300 ms a lines report may take 600 ms,
                // while salesReport's multiple would allow 1,200 ms and the 1,000 ms limit is the
                // tighter one.
                bench::targetCounter(state, name + "_ms", ms, bench::Bound::atMost, 1000);
                if (query.weight == Weight::salesReport)
                    bench::targetCounter(state, name + "_vs_B_l", ms / base, bench::Bound::atMost, 4);
                else if (query.weight == Weight::lines)
                    bench::targetCounter(state, name + "_vs_B_l", ms / base, bench::Bound::atMost, 2);
                else
                    bench::targetCounter(state, name + "_vs_B_o", ms / base, bench::Bound::atMost, 3);
            }
        }
    }
}
BENCHMARK(BM_ReportQueriesOverAYear)->Iterations(1)->Unit(benchmark::kMillisecond);

// Year reports one after another on the read connections while the sales commit.
double commitP99BesideYearReports(Bench& bench, int& reportsRun)
{
    // Held by a shared pointer, so the continuation of a running report keeps it alive. stop can
    // be a plain flag, because the continuation is sent to the application object's thread, whose
    // events are pumped here.
    struct Loop {
        data::DatabaseService* db = nullptr;
        bool stop = false;
        int reportsRun = 0;
        QFuture<void> running;
    };
    auto loop = std::make_shared<Loop>();
    loop->db = bench.db.get();
    // Starts one report and, from its continuation, the next, so there is one at a time with
    // hardly a pause between them. It refers to itself by reference, so this local function must
    // outlive the last continuation.
    std::function<void(std::shared_ptr<Loop>)> again = [&again](std::shared_ptr<Loop> state) {
        if (state->stop)
            return;
        state->running = reports::salesReport(*state->db, kYearStart, kYearEnd, std::nullopt)
                             .then(QCoreApplication::instance(), [state, &again](const reports::SalesReport&) {
                                 ++state->reportsRun;
                                 again(state);
                             });
    };
    // The first report is under way before the first commit is timed.
    again(loop);
    const double busy = p99(bench.commitTimes());
    loop->stop = true;
    // Setting stop only prevents another report; the one in flight still has to end. Returning
    // before that would leave its continuation with a reference to a function that is gone. Events
    // must be processed meanwhile, or the continuation would never run.
    while (!loop->running.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Added to the caller's count, which runs on over all the pairs.
    reportsRun += loop->reportsRun;
    return busy;
}

// A p99 over 200 commits is the second slowest, and one hiccup of the disk's flush decides it: the
// commits alone and beside the reports take turns, and the median of the pairs' ratios is reported.
constexpr int kCommitPairs = 5;

void BM_CommitSaleWhileAYearReportRuns(benchmark::State& state)
{
    for (auto _ : state) {
        Bench& bench = year();
        std::vector<double> alone, busy, ratios;
        int reportsRun = 0;
        for (int pair = 0; pair < kCommitPairs; ++pair) {
            // The quiet commits and the busy ones of a pair follow each other directly, so both
            // meet the disk in much the same state. A pair of 4 ms and 6 ms gives 1.5, whatever
            // the other pairs' times are.
            alone.push_back(p99(bench.commitTimes()));
            busy.push_back(commitP99BesideYearReports(bench, reportsRun));
            ratios.push_back(busy.back() / alone.back());
        }
        state.counters["commit_p99_alone_ms"] = bench::median(alone);
        state.counters["commit_p99_busy_ms"] = bench::median(busy);
        // Each pair finishes the report it started, so five pairs give at least 5. A count well
        // above that shows that reports kept running throughout the commits.
        state.counters["reports_during"] = reportsRun;
        bench::targetCounter(state, "commit_p99_busy_vs_alone", bench::median(ratios), bench::Bound::atMost, 2);
    }
}
BENCHMARK(BM_CommitSaleWhileAYearReportRuns)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
