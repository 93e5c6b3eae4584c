// The reports screen on the generated year: a full reload, how soon its first figures (the sales
// figures read ahead of the rows) are on screen against the plain sums of those figures, and the
// whole load against the plain SQLite statements that read the same rows, in the same run; the longest stall of the UI thread meanwhile, applying a year's 300,000
// sales rows, and the sales export of those rows against a bare libxlsxwriter loop over the same
// cells.

#include "core/excel_export.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "reports/report_period.h"
#include "reports/report_queries.h"
#include "reports/restaurant_reports.h"
#include "reports/sales_export.h"
#include "reports/ui/reports_screen.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/reports_year.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace tarvo;
using namespace bench::reports_year;
using SteadyClock = std::chrono::steady_clock;
using bench::msSince;

namespace {

// The reload and apply benchmarks are registered with Iterations(1), so their medians come from
// these three rounds inside the one iteration. The export benchmark does not use it and takes its
// figures once.
constexpr int kRepeats = 3;

// Runs the event loop until the condition holds.
template <typename Pred>
void spinUntil(Pred done)
{
    // processEvents comes back as soon as nothing is pending, so this polls rather than sleeps and
    // notices the condition soon after it turns true. There is no time limit: the condition has to
    // come true through other threads or through events handled here.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Waits with the event loop turning instead of blocking in waitForFinished, so work that needs
// this thread's events can go on meanwhile. An exception stored in the future is thrown again by
// result().
template <typename T>
T awaited(QFuture<T> future)
{
    spinUntil([&] { return future.isFinished(); });
    return future.result();
}

// The longest pause between two ticks of a 5 ms timer while it runs.
class GapMeter {
public:
    // The connected lambda holds this, and the timer is a member, so the connection ends with the
    // meter.
    GapMeter()
    {
        // Five milliseconds is about the least the meter can show. Work that holds the thread for
        // 40 ms makes the next tick late, and that tick records roughly 40 to 45 ms, depending on
        // where in the interval the work began.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = SteadyClock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
    // Starts a measurement from zero, so one meter serves several rounds. m_last is set to now
    // before the timer starts, which makes the wait for the first tick count as a pause too.
    void start()
    {
        m_longest = 0;
        m_last = SteadyClock::now();
        m_timer.start();
    }
    double stop()
    {
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    // The time of the latest tick, or of start() until the first tick comes.
    SteadyClock::time_point m_last;
    double m_longest = 0;
};

struct Year {
    // Generates the database before the constructor returns. The wait is needed because RawReader
    // opens the same file by its path, outside the service, and has to find the rows already
    // written.
    Year()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([](data::Sql& sql) { fillReportsYear(sql); }).waitForFinished();
        // libxlsxwriter does not create missing folders, and the bare loop writes straight into
        // this one.
        QDir().mkpath(downloads());
    }
    QString downloads() const { return QDir(dir.path()).filePath(QStringLiteral("Downloads")); }
    QString path() const { return QDir(dir.path()).filePath(QString::fromLatin1(data::DatabaseService::kFileName)); }
    // Both folders are the same temporary one, so whichever the export picks, its file stays out
    // of the user's own folders and goes away with the directory.
    core::ExportPlatform exportPlatform() const
    {
        core::ExportPlatform platform;
        platform.folders.downloads = downloads();
        platform.folders.documents = downloads();
        return platform;
    }

    // Declared before db on purpose: members are destroyed in reverse order, so the database is
    // closed before its folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<data::DatabaseService> db;
};

// Generated at the first call and then shared by the three benchmarks of the file. Each of them
// calls it before its timed loop, so the generation does not get into a measured time.
Year& year()
{
    static Year generated;
    return generated;
}

// Plain statements stepped to their end on a read-only connection of its own, set up as the
// program's read connection is (the file mapped), every column of every row read.
class RawReader {
public:
    explicit RawReader(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the year");
        sqlite3_exec(m_db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    }
    // sqlite3_close refuses a connection that still has open statements; run() finalizes its
    // statement before it returns normally.
    ~RawReader() { sqlite3_close(m_db); }
    // The handle has one owner. A copy would close it a second time.
    RawReader(const RawReader&) = delete;
    RawReader& operator=(const RawReader&) = delete;

    // Binds the parameters in list order to ?1, ?2 and so on, as text. A statement without
    // parameters takes an empty list, and a number used twice in the text is bound once.
    void run(const char* text, const QList<QByteArray>& params)
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, text, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        // SQLite counts parameters from 1, hence i + 1. SQLITE_STATIC tells it not to copy the
        // bytes, so params has to stay alive and unchanged until the statement is finalized, which
        // the reference held through this call ensures.
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_text(stmt, i + 1, params[i].constData(), int(params[i].size()), SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Columns are fetched and handed to DoNotOptimize, so the cost of decoding them stays
            // in the measured time. Text is read as text and the rest as double: integers are
            // converted and NULL reads as 0.
            for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
            }
        }
        sqlite3_finalize(stmt);
    }

private:
    sqlite3* m_db = nullptr;
};

// The figures read ahead of the sales report, as plain statements: the standing orders' sums, the
// journal's rows of the year with what tells their kind, the account payments by account type and
// the customers' credit.
void figuresStatements(RawReader& raw, const QList<QByteArray>& range)
{
    // Both sums come from one pass over the orders. A CASE without ELSE gives NULL for rows that
    // do not match, and TOTAL skips NULLs; unlike SUM, it gives 0.0 when no row is left.
    raw.run("SELECT TOTAL(CASE WHEN is_refunded = 0 THEN total_amount END), TOTAL(CASE WHEN is_refunded = 0 AND "
            "payment_type = 'Veresiye' THEN total_amount END) FROM orders WHERE created_at >= ?1 AND created_at <= ?2",
        range);
    raw.run("SELECT type, payment_method, category, amount, title FROM accounting_transactions WHERE created_at >= ?1 AND "
            "created_at <= ?2",
        range);
    raw.run("SELECT ca.type, TOTAL(ct.amount) FROM cari_transactions ct JOIN cari_accounts ca ON ca.id = ct.customer_id "
            "WHERE ct.type = 'payment' AND ct.date >= ?1 AND ct.date <= ?2 GROUP BY ca.type",
        range);
    // Takes no period because the balance is the account's current state. Only negative balances
    // count, and with their sign dropped: accounts at -120, 50 and -30 give 150.
    raw.run("SELECT TOTAL(ABS(balance)) FROM cari_accounts WHERE type = 'customer' AND balance < 0", {});
}

// What the sales part is made of, each read once by a plain statement: the year's orders, their
// lines, the journal's takings, the sale logs and the account payments.
void salesStatements(RawReader& raw, const QList<QByteArray>& range)
{
    raw.run("SELECT id, total_amount, payment_type, created_at, is_refunded, customer_id, branch_id FROM orders "
            "WHERE created_at >= ?1 AND created_at <= ?2",
        range);
    // The lines are limited by the time of their order, so the period is applied to orders and the
    // lines follow through the join.
    raw.run("SELECT oi.order_id, oi.product_id, oi.quantity, oi.unit_price FROM orders o JOIN order_items oi ON oi.order_id = o.id "
            "WHERE o.created_at >= ?1 AND o.created_at <= ?2",
        range);
    raw.run("SELECT type, payment_method, category, amount FROM accounting_transactions WHERE created_at >= ?1 AND created_at <= ?2",
        range);
    // Open at its upper end: the text has just ?1, so the list holds the period's start alone.
    raw.run("SELECT user_id, description FROM user_logs WHERE action = 'Satis' AND created_at >= ?1", { range.first() });
    raw.run("SELECT ca.type, ct.amount, ct.description FROM cari_transactions ct JOIN cari_accounts ca ON ca.id = ct.customer_id "
            "WHERE ct.type = 'payment' AND ct.date >= ?1 AND ct.date <= ?2",
        range);
}

// The rest of the load likewise: the charts' lines with their products and the hourly sums, the
// recipes, the lines with options and the latest lines, the table and waiter orders and the table
// orders' times and states.
void restStatements(RawReader& raw, const QList<QByteArray>& range)
{
    // These are inner joins, so a line whose product no longer exists is left out.
    raw.run("SELECT p.name, p.category, p.buy_price, oi.quantity, oi.unit_price FROM orders o JOIN order_items oi "
            "ON oi.order_id = o.id JOIN products p ON p.id = oi.product_id WHERE o.is_refunded = 0 AND o.created_at >= ?1 "
            "AND o.created_at <= ?2",
        range);
    // In a time such as 2025-03-10T08:15:00.000 the two characters from position 12 are the hour,
    // here 08, so the rows fold into at most one group per hour of the day.
    raw.run("SELECT substr(created_at, 12, 2) AS hour, TOTAL(total_amount) FROM orders WHERE is_refunded = 0 AND "
            "created_at >= ?1 AND created_at <= ?2 GROUP BY hour",
        range);
    // Recipes carry no date here, so they are read whole, whatever the period.
    raw.run("SELECT r.product_id, ri.quantity, p.buy_price FROM recipes r JOIN recipe_items ri ON ri.recipe_id = r.id "
            "JOIN products p ON p.id = ri.ingredient_product_id",
        {});
    raw.run("SELECT oi.modifiers_json, oi.quantity FROM orders o JOIN order_items oi ON oi.order_id = o.id WHERE "
            "o.created_at >= ?1 AND o.created_at <= ?2 AND oi.modifiers_json IS NOT NULL",
        range);
    // The order and the limit together give the 500 latest lines, not 500 orders: an order with
    // three lines uses up three of them.
    raw.run("SELECT o.id, o.created_at, oi.quantity, oi.unit_price, oi.modifiers_json, p.name FROM orders o JOIN order_items oi "
            "ON oi.order_id = o.id JOIN products p ON p.id = oi.product_id WHERE o.created_at >= ?1 AND o.created_at <= ?2 "
            "ORDER BY o.created_at DESC LIMIT 500",
        range);
    // Grouping by name as well as id gives a table renamed during the year one row per name.
    raw.run("SELECT table_id, table_name, COUNT(*), TOTAL(total_amount) FROM orders WHERE table_id IS NOT NULL AND "
            "is_refunded = 0 AND created_at >= ?1 AND created_at <= ?2 GROUP BY table_id, table_name",
        range);
    raw.run("SELECT waiter_user_id, COUNT(*), TOTAL(total_amount) FROM orders WHERE waiter_user_id IS NOT NULL AND "
            "is_refunded = 0 AND created_at >= ?1 AND created_at <= ?2 GROUP BY waiter_user_id",
        range);
    raw.run("SELECT status, source, approved_at, prepared_at FROM table_orders WHERE created_at >= ?1 AND created_at <= ?2", range);
}

// Start first, end second, to match ?1 and ?2; salesStatements also relies on first() being the
// start. They are bytes because RawReader binds text.
QList<QByteArray> yearRange()
{
    const auto bounds = reports::reportBounds(kYearStart, kYearEnd);
    return { bounds.start.toUtf8(), bounds.end.toUtf8() };
}

// Both times run from the same start, so allMs includes figuresMs.
struct RawTimes {
    double figuresMs = 0;
    double allMs = 0;
};

// Opens a new connection for each call, so SQLite's own page cache starts empty, and does so
// before the clock starts, so opening is not timed. The figures have to be read first, since
// figuresMs is taken right after them.
RawTimes rawStatementsMs(const QString& path)
{
    RawReader raw(path);
    const QList<QByteArray> range = yearRange();
    const auto start = SteadyClock::now();
    figuresStatements(raw, range);
    RawTimes times;
    times.figuresMs = msSince(start);
    salesStatements(raw, range);
    restStatements(raw, range);
    times.allMs = msSince(start);
    return times;
}

reports::ui::ReportsScreenServices screenServices(reports::ReportQueries& queries, std::shared_ptr<platform::Clock> clock)
{
    reports::ui::ReportsScreenServices s;
    // A plain pointer, so the queries have to outlive the screen. The benchmarks declare them
    // before the screen, which is then destroyed first.
    s.queries = &queries;
    // Grants whatever right is asked for, without suspending, so no user or role has to exist in
    // the generated database.
    s.checkRight = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    s.clock = std::move(clock);
    s.exportPlatform = year().exportPlatform();
    return s;
}

const QVariantMap kAdmin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };

// The screen on the year: the period set from a year ago to today, then reloaded.
std::unique_ptr<reports::ui::ReportsScreen> yearScreen(reports::ReportQueries& queries)
{
    // The clock is set to kNow, so the screen's idea of today does not depend on the day the
    // benchmark is run.
    auto clock = std::make_shared<platform::ManualClock>(kNow);
    auto screen = std::make_unique<reports::ui::ReportsScreen>(screenServices(queries, clock), kAdmin);
    screen->resize(1366, 768);
    // Hidden widgets get no paint events, so the screen is shown to have its drawing take part in
    // the measured times.
    screen->show();
    // Waits for the access check as well as for the first load, so that a timed reload does not
    // start while the opening one is still running.
    spinUntil([&] { return screen->accessChecked() && !screen->isLoading(); });
    return screen;
}

// The three times share one start, so none is smaller than the one before it.
struct ReloadTimes {
    double firstPartMs = 0; // until the first sales figures are on screen
    double salesPartMs = 0; // until the sales rows and every sales figure are
    double allMs = 0; // until every part is
};

// Reloads and runs the event loop until the results are applied.
ReloadTimes reloadAndApply(reports::ui::ReportsScreen& screen)
{
    // The counter is connected before the reload starts, so a loaded signal sent from inside
    // reloadReports() is counted as well.
    int loaded = 0;
    const QMetaObject::Connection counting
        = QObject::connect(&screen, &reports::ui::ReportsScreen::loaded, [&loaded] { ++loaded; });
    ReloadTimes times;
    const auto start = SteadyClock::now();
    screen.reloadReports();
    // This wait means something only if the part stops counting as shown when a reload begins. The
    // waits run one after the other, so a part that is on screen before its turn gets about the
    // same time as the part before it.
    spinUntil([&] { return screen.partShown(reports::ReportPart::salesFigures); });
    times.firstPartMs = msSince(start);
    spinUntil([&] { return screen.partShown(reports::ReportPart::sales); });
    times.salesPartMs = msSince(start);
    spinUntil([&] { return loaded > 0; });
    times.allMs = msSince(start);
    // The lambda refers to the local counter, so the connection has to be cut before returning;
    // the screen lives on and a later reload would write to a variable that is gone.
    QObject::disconnect(counting);
    return times;
}

// The generated year whatever range the screen asks for.
class YearQueries final : public reports::ReportQueries {
public:
    // Keeps a reference only, so the inner queries have to outlive this object.
    explicit YearQueries(reports::ReportQueries& inner)
        : m_inner(inner)
    {
    }
    // The two dates are left unnamed and replaced by the year's bounds, while the branch is passed
    // on. That keeps the screen on the same period as the plain statements it is compared with.
    QFuture<std::optional<reports::SalesReportSummary>> salesFigures(QDateTime, QDateTime, std::optional<qint64> b) override
    {
        return m_inner.salesFigures(kYearStart, kYearEnd, b);
    }
    QFuture<reports::SalesReport> sales(QDateTime, QDateTime, std::optional<qint64> b) override { return m_inner.sales(kYearStart, kYearEnd, b); }
    QFuture<QVariantMap> chartData(QDateTime, QDateTime, std::optional<qint64> b) override { return m_inner.chartData(kYearStart, kYearEnd, b); }
    QFuture<QVariantMap> categoryBestSellers(QDateTime, QDateTime, std::optional<qint64> b) override
    {
        return m_inner.categoryBestSellers(kYearStart, kYearEnd, b);
    }
    QFuture<QList<QVariantMap>> recipeCosts() override { return m_inner.recipeCosts(); }
    QFuture<QVariantMap> modifierSales(QDateTime, QDateTime, std::optional<qint64> b) override { return m_inner.modifierSales(kYearStart, kYearEnd, b); }
    QFuture<QList<QVariantMap>> saleLines(QDateTime, QDateTime, std::optional<qint64> b) override { return m_inner.saleLines(kYearStart, kYearEnd, b); }
    QFuture<QList<QVariantMap>> tableSales(QDateTime, QDateTime, std::optional<qint64> b) override { return m_inner.tableSales(kYearStart, kYearEnd, b); }
    QFuture<QList<QVariantMap>> waiterSales(QDateTime, QDateTime, std::optional<qint64> b) override { return m_inner.waiterSales(kYearStart, kYearEnd, b); }
    QFuture<QVariantMap> kitchenTimes(QDateTime, QDateTime) override { return m_inner.kitchenTimes(kYearStart, kYearEnd); }
    QFuture<QVariantMap> tableOrderFlow(QDateTime, QDateTime) override { return m_inner.tableOrderFlow(kYearStart, kYearEnd); }

private:
    reports::ReportQueries& m_inner;
};

// Gives one load's results at once, so only their applying is timed.
class ReadyQueries final : public reports::ReportQueries {
public:
    explicit ReadyQueries(reports::ReportsResults results)
        : m_results(std::move(results))
    {
    }
    // The results are handed out as copies, so the same object serves the opening load and the
    // timed ones. salesFigures is not overridden here and keeps the base class's answer.
    QFuture<reports::SalesReport> sales(QDateTime, QDateTime, std::optional<qint64>) override { return ready(m_results.sales); }
    QFuture<QVariantMap> chartData(QDateTime, QDateTime, std::optional<qint64>) override { return ready(m_results.chartData); }
    QFuture<QVariantMap> categoryBestSellers(QDateTime, QDateTime, std::optional<qint64>) override { return ready(m_results.categoryBestSellers); }
    QFuture<QList<QVariantMap>> recipeCosts() override { return ready(m_results.recipeCosts); }
    QFuture<QVariantMap> modifierSales(QDateTime, QDateTime, std::optional<qint64>) override { return ready(m_results.modifierReport); }
    QFuture<QList<QVariantMap>> saleLines(QDateTime, QDateTime, std::optional<qint64>) override { return ready(m_results.lineDetails); }
    QFuture<QList<QVariantMap>> tableSales(QDateTime, QDateTime, std::optional<qint64>) override { return ready(m_results.tableStats); }
    QFuture<QList<QVariantMap>> waiterSales(QDateTime, QDateTime, std::optional<qint64>) override { return ready(m_results.waiterStats); }
    QFuture<QVariantMap> kitchenTimes(QDateTime, QDateTime) override { return ready(m_results.kitchenTimes); }
    QFuture<QVariantMap> tableOrderFlow(QDateTime, QDateTime) override { return ready(m_results.orderFlow); }

private:
    template <typename T>
    static QFuture<T> ready(const T& value)
    {
        // The future is finished before it is returned, so nobody waits for a thread. The order
        // matters: a promise destroyed before finish() cancels its future. The copy is cheap for
        // the row list, since Qt's lists share their data until one is changed.
        QPromise<T> promise;
        promise.start();
        promise.addResult(value);
        promise.finish();
        return promise.future();
    }
    reports::ReportsResults m_results;
};

void BM_ReportsScreenReloadOverAYear(benchmark::State& state)
{
    reports::DatabaseReportQueries database(*year().db);
    YearQueries queries(database);
    auto screen = yearScreen(queries);
    std::vector<double> rawFigures;
    std::vector<double> rawAll;
    std::vector<double> firsts;
    std::vector<double> salesParts;
    std::vector<double> reloads;
    // The other figures are medians, but the longest gap is kept over all rounds, so one stall in
    // one round is enough to miss the target.
    double longestGap = 0;
    GapMeter gaps;
    for (auto _ : state) {
        for (int i = 0; i < kRepeats; ++i) {
            // The plain statements run in the same round as the reload, so a slow spell of the
            // machine is likely to touch both sides of the ratio. They block this thread, which is
            // why the gap meter starts only after them.
            const RawTimes raw = rawStatementsMs(year().path());
            rawFigures.push_back(raw.figuresMs);
            rawAll.push_back(raw.allMs);
            gaps.start();
            const ReloadTimes times = reloadAndApply(*screen);
            firsts.push_back(times.firstPartMs);
            salesParts.push_back(times.salesPartMs);
            reloads.push_back(times.allMs);
            longestGap = std::max(longestGap, gaps.stop());
        }
    }
    const double rawFiguresMs = bench::median(rawFigures);
    const double rawAllMs = bench::median(rawAll);
    const double firstMs = bench::median(firsts);
    const double reloadMs = bench::median(reloads);
    // Taken from the screen rather than the database, so it shows how many rows the measured
    // reloads really delivered.
    state.counters["rows"] = double(screen->salesRows().size());
    state.counters["raw_figures_statements_ms"] = rawFiguresMs;
    state.counters["raw_statements_ms"] = rawAllMs;
    state.counters["reload_ms"] = reloadMs;
    bench::targetCounter(state, "first_figure_ms", firstMs, bench::Bound::atMost, 300);
    // A ratio of medians: a first figure at 180 ms against plain statements at 120 ms gives 1.5,
    // within the limit of 2.
    bench::targetCounter(state, "first_figure_vs_raw_figures", firstMs / rawFiguresMs, bench::Bound::atMost, 2);
    state.counters["sales_rows_ms"] = bench::median(salesParts);
    bench::targetCounter(state, "reload_vs_raw_statements", reloadMs / rawAllMs, bench::Bound::atMost, 2);
    bench::targetCounter(state, "longest_ui_gap_ms", longestGap, bench::Bound::atMost, 50);
}
// One iteration, because the benchmark already repeats inside it; left to itself the library would
// choose its own count.
BENCHMARK(BM_ReportsScreenReloadOverAYear)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ApplyAYearOfSalesRows(benchmark::State& state)
{
    reports::DatabaseReportQueries database(*year().db);
    reports::ReportsResults results;
    // Read from the database once, before the screen exists, so no query time gets into the
    // applying. Apart from the empty chart data the other parts keep their default values, which
    // leaves the sales rows as the bulk of the work.
    results.sales = awaited(database.sales(kYearStart, kYearEnd, std::nullopt));
    results.chartData = reports::emptyChartData();
    ReadyQueries ready(results);
    auto screen = yearScreen(ready);
    std::vector<double> applies;
    for (auto _ : state) {
        // yearScreen has already applied these rows once, so each round measures replacing a full
        // table by the same rows, not filling an empty one.
        for (int i = 0; i < kRepeats; ++i) {
            const auto start = SteadyClock::now();
            reloadAndApply(*screen);
            applies.push_back(msSince(start));
        }
    }
    state.counters["rows"] = double(screen->salesRows().size());
    bench::targetCounter(state, "apply_sales_rows_ms", bench::median(applies), bench::Bound::atMost, 50);
}
BENCHMARK(BM_ApplyAYearOfSalesRows)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same cells written straight through libxlsxwriter, with the options the export uses.
double bareWorkbookMs(const QList<reports::SalesReportRow>& rows, const QString& path)
{
    const auto start = SteadyClock::now();
    const QByteArray file = QFile::encodeName(path);
    QByteArray temp = QFile::encodeName(QDir::tempPath());
    // Zero-initialised, so the options not set below stay off.
    lxw_workbook_options options {};
    // In this mode the library writes a row out as soon as a later one is begun, and earlier rows
    // can no longer be changed. The rows therefore have to be written from the top down, as r
    // does.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = temp.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(file.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Satış Raporu");
    const QStringList headings = reports::salesExportHeadings();
    for (int c = 0; c < headings.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headings.at(c).toUtf8().constData(), nullptr);
    // Row 0 holds the headings, so r is both the sheet row and the running number in the first
    // column: the first sale stands in row 1 and is numbered 1.
    lxw_row_t r = 1;
    for (const reports::SalesReportRow& row : rows) {
        worksheet_write_number(sheet, r, 0, double(r), nullptr);
        worksheet_write_number(sheet, r, 1, double(row.saleCode), nullptr);
        worksheet_write_string(sheet, r, 2, row.customerName.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r, 3, row.branchName.toUtf8().constData(), nullptr);
        worksheet_write_number(sheet, r, 4, double(row.quantity), nullptr);
        worksheet_write_number(sheet, r, 5, row.amount, nullptr);
        worksheet_write_number(sheet, r, 6, row.discount, nullptr);
        worksheet_write_string(sheet, r, 7, row.paymentType.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r, 8, row.date.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r, 9, row.time.toUtf8().constData(), nullptr);
        worksheet_write_string(sheet, r, 10, row.staffName.toUtf8().constData(), nullptr);
        ++r;
    }
    // The sheet is packed into the xlsx file only here, so closing belongs inside the measured
    // time. It frees the workbook as well.
    workbook_close(workbook);
    return msSince(start);
}

void BM_ExportAYearOfSales(benchmark::State& state)
{
    reports::DatabaseReportQueries database(*year().db);
    // Read before the loop and shared by the bare loop and both exports, so they write the same
    // rows and the query is not timed.
    const QList<reports::SalesReportRow> rows = awaited(database.sales(kYearStart, kYearEnd, std::nullopt)).sales;
    double bareMs = 0;
    double exportMs = 0;
    double longestProgressGap = 0;
    double cancelMs = 0;
    for (auto _ : state) {
        bareMs = bareWorkbookMs(rows, QDir(year().downloads()).filePath(QStringLiteral("bare.xlsx")));

        // A whole export, with the pauses between its progress reports.
        std::mutex guard;
        auto last = SteadyClock::now();
        core::ExcelExportControl control;
        // The lock is there because progress may be reported from the thread that writes the file,
        // while this thread reads the same two variables afterwards.
        control.progress = [&](qint64, qint64, bool) {
            std::lock_guard lock(guard);
            const auto now = SteadyClock::now();
            longestProgressGap = std::max(longestProgressGap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        };
        const auto start = SteadyClock::now();
        // Set without the lock, as no export is running yet. Starting from here makes the time up
        // to the first report count as a gap.
        last = start;
        core::ExcelExportResult written = awaited(reports::exportSalesRows(year().exportPlatform(), rows, kYearStart.date(), kYearEnd.date(), control));
        exportMs = msSince(start);
        {
            std::lock_guard lock(guard);
            // The stretch from the last report to the end counts as well; a writer that falls
            // silent while closing the file would otherwise look smooth.
            longestProgressGap = std::max(longestProgressGap, msSince(last));
        }
        benchmark::DoNotOptimize(written);

        // Cancelled a quarter into the rows: how long until the writer has stopped and removed its file.
        auto cancel = std::make_shared<std::atomic_bool>(false);
        // A clock reading in ticks since the clock's epoch, atomic because the progress callback
        // may write it on another thread.
        std::atomic<qint64> cancelledAt { 0 };
        core::ExcelExportControl stopping;
        stopping.cancel = cancel;
        stopping.progress = [&, cancel](qint64 done, qint64 total, bool) {
            // With 300,000 rows the cancel comes at the first report past 75,000. The flag is
            // checked first so that later reports do not move the recorded time.
            if (!cancel->load() && done > total / 4) {
                // The time is stored before the flag is raised, so the writer cannot stop on the
                // flag while the time is still missing.
                cancelledAt = SteadyClock::now().time_since_epoch().count();
                cancel->store(true);
            }
        };
        QFuture<core::ExcelExportResult> stopped
            = reports::exportSalesRows(year().exportPlatform(), rows, kYearStart.date(), kYearEnd.date(), stopping);
        // The callback refers to locals of this iteration, so the export has to be over before
        // they go out of scope.
        spinUntil([&] { return stopped.isFinished(); });
        const auto end = SteadyClock::now().time_since_epoch().count();
        // The difference in ticks is turned into milliseconds through the clock's own duration:
        // with nanosecond ticks, 40,000,000 become 40 ms.
        cancelMs = std::chrono::duration<double, std::milli>(SteadyClock::duration(end - cancelledAt.load())).count();
    }
    state.counters["rows"] = double(rows.size());
    state.counters["bare_ms"] = bareMs;
    state.counters["export_ms"] = exportMs;
    // For example, 2,600 ms for the export against 2,000 ms for the bare loop gives 1.3, within
    // the limit of 1.5.
    bench::targetCounter(state, "export_vs_bare_loop", exportMs / bareMs, bench::Bound::atMost, 1.5);
    bench::targetCounter(state, "longest_progress_gap_ms", longestProgressGap, bench::Bound::atMost, 250);
    bench::targetCounter(state, "cancel_ms", cancelMs, bench::Bound::atMost, 200);
}
BENCHMARK(BM_ExportAYearOfSales)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
