// The executive dashboard on the generated year (with a day-end every evening): a "Yıllık" load
// with its figures applied against the eleven figures' plain statements stepped back to back on a
// connection of their own, set up as the program's read connection is (the file mapped, not read
// through a small page cache, which made them several times slower than the program), a "Bugün"
// load, and the longest stall of the UI thread while the loads run. Each statement's time and plan
// go to stderr.

#include "catalog/product_store.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "register/accounting_service.h"
#include "reports/dashboard_queries.h"
#include "reports/ui/dashboard_screen.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/reports_year.h"

#include <QApplication>
#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace tarvo;
using namespace bench::reports_year;
using SteadyClock = std::chrono::steady_clock;
using bench::msSince;

namespace {

// An odd count, so each series of five has a true middle value for its median.
constexpr int kRepeats = 5;

// Checks the condition first, then runs the event loop in slices of at most 5 ms between checks.
// There is no time limit, so the condition must be one that the event loop itself brings about.
template <typename Pred>
void spinUntil(Pred done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The longest pause between two ticks of a 5 ms timer while it runs.
class GapMeter {
public:
    // Only wires the timer; nothing is measured until start(). This lets one meter serve many
    // loads, and work between the loads stays out of its reading.
    GapMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = SteadyClock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
    // Forgets the previous reading, so each load gets a figure of its own. The reference time is
    // set before the timer starts, and the first tick is therefore measured from here.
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
    SteadyClock::time_point m_last;
    double m_longest = 0;
};

// The members are initialised in the order they are declared, and each needs the ones above it:
// the database opens in dir, and the store and the accounting service take the database, the clock
// and the notifier. Moving one upwards would use an object that does not exist yet.
struct DashboardYear {
    // Static because it runs while the members are still being initialised; it works from the
    // folder alone.
    static std::unique_ptr<data::DatabaseService> openIn(const QString& folder)
    {
        data::DatabaseService::Config config;
        config.dataFolder = folder;
        return std::make_unique<data::DatabaseService>(std::move(config));
    }
    // The body runs after all members exist, so the rows are written through the same database
    // service that the screen later reads from. The wait at the end means the year is complete
    // when the constructor returns.
    DashboardYear()
    {
        db->run([](data::Sql& sql) {
              fillReportsYear(sql);
              // Stock becomes id % 40 against a critical level of 10, so ids with a remainder from
              // 0 to 10 count as low, 11 in every 40. Product 45 has 5 in stock and is listed;
              // product 55 has 15 and is not.
              sql.exec(QStringLiteral("UPDATE products SET stock = id % 40, critical_stock = 10, is_stock_tracked = 1;"
                                      "INSERT INTO company_info (my_company_name) VALUES ('Kıyı Kafe');"));
              // The shop closes every evening, so the cash position covers the day since the last close.
              bench::SqlInserter dayEnds(sql.handle(), "INSERT INTO daily_registers (date, expected_cash, actual_cash, "
                                                       "expected_bank, actual_bank, difference, created_at) VALUES (?, 0, 0, 0, 0, 0, ?)");
              // Stops before the date of kNow, so the last close is at 23:30 the evening before,
              // and the cash position has the current day's transactions left to add up.
              for (QDate day = kYearStart.date(); day < kNow.date(); day = day.addDays(1)) {
                  // Both byte arrays are named variables so that the pointers passed below stay
                  // valid until step() has run.
                  const QByteArray date = day.toString(Qt::ISODate).toLatin1();
                  const QByteArray closed = (day.toString(Qt::ISODate) + QStringLiteral("T23:30:00.000")).toLatin1();
                  dayEnds.text(1, date.constData()).text(2, closed.constData()).step();
              }
          }).waitForFinished();
    }
    // The same file the service has open; statementsAloneMs opens it a second time through the C
    // API.
    QString path() const { return QDir(dir.path()).filePath(QString::fromLatin1(data::DatabaseService::kFileName)); }

    QTemporaryDir dir;
    std::unique_ptr<data::DatabaseService> db = openIn(dir.path());
    // Set to kNow, the moment statementsAloneMs also derives its ranges from, so the screen and
    // the bare statements cover the same periods.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(kNow);
    data::FunctionDataChangeNotifier notifier { [] {} };
    catalog::ProductStore products { *db, notifier, clock, dir.path() };
    cashregister::AccountingService accounting { *db, *clock, notifier, [] { return QtFuture::makeReadyFuture(qint64(1)); } };
};

// Generated on the first call and kept for the process. That call comes before the benchmark's
// loop, so building the year is in none of the reported figures.
DashboardYear& year()
{
    static DashboardYear generated;
    return generated;
}

// The eleven statements of one load for all branches, prepared and stepped to the end on a
// connection of their own, one after another.
double statementsAloneMs(reports::DashboardPeriod period)
{
    sqlite3* db = nullptr;
    // Each call opens a read-only connection of its own, so this side cannot change the year.
    // Opening it and working out the ranges happen before the clock starts.
    if (sqlite3_open_v2(year().path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the year");
    // Read as the program's read connection reads: the file mapped, not copied page by page
    // through a small cache.
    sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    const auto range = reports::dashboardPeriodRange(period, kNow);
    const auto previous = reports::previousPeriodRange(period, kNow);
    // The week is used whatever period was asked for, because the daily revenue statement covers
    // the week in every load. The same goes for today's range and the cash movements.
    const auto week = reports::dashboardPeriodRange(reports::DashboardPeriod::week, kNow);
    const auto bounds = reports::reportBounds(range.start, range.end);
    const auto before = reports::reportBounds(previous.start, previous.end);
    const auto days = reports::reportBounds(week.start, week.end);
    // The statements compare with <=, so the range ends at the last millisecond of the day and not
    // at the next midnight.
    const auto today = reports::reportBounds(QDateTime(kNow.date(), QTime(0, 0)), QDateTime(kNow.date(), QTime(23, 59, 59, 999)));
    // The numbered parameters keep their positions wherever this fragment is appended, so the
    // first bound is always bound at 1 and the second at 2.
    const QString inRange = QStringLiteral(" FROM orders WHERE is_refunded = 0 AND created_at >= ?1 AND created_at <= ?2");
    // Each entry pairs a statement with its two bounds; an empty pair stands for a statement
    // without parameters.
    const std::vector<std::pair<QString, std::pair<QString, QString>>> statements {
        { QStringLiteral("SELECT * FROM company_info ORDER BY id LIMIT 1"), {} },
        { QStringLiteral("SELECT COALESCE(SUM(total_amount), 0)") + inRange, { bounds.start, bounds.end } },
        { QStringLiteral("SELECT COALESCE(SUM(total_amount), 0)") + inRange, { before.start, before.end } },
        { QStringLiteral("SELECT COUNT(*)") + inRange, { bounds.start, bounds.end } },
        { QStringLiteral("SELECT TOTAL(CASE WHEN type = 'GELIR' AND payment_method = 'KASA' THEN amount END), "
                         "TOTAL(CASE WHEN type = 'GIDER' AND payment_method = 'KASA' THEN amount END), "
                         "TOTAL(CASE WHEN type = 'GELIR' AND payment_method = 'BANKA' THEN amount END), "
                         "TOTAL(CASE WHEN type = 'GIDER' AND payment_method = 'BANKA' THEN amount END) "
                         "FROM accounting_transactions WHERE created_at > "
                         "(SELECT created_at FROM daily_registers ORDER BY created_at DESC LIMIT 1)"),
            {} },
        { QStringLiteral("SELECT TOTAL(CASE WHEN payment_method = 'KASA' THEN amount END), "
                         "TOTAL(CASE WHEN payment_method = 'BANKA' THEN amount END) FROM accounting_transactions "
                         "WHERE created_at >= ?1 AND created_at <= ?2"),
            { today.start, today.end } },
        { QStringLiteral("SELECT date(created_at) AS bucket, COALESCE(SUM(total_amount), 0)") + inRange
                + QStringLiteral(" GROUP BY bucket ORDER BY bucket"),
            { days.start, days.end } },
        { QStringLiteral("SELECT p.name, SUM(oi.quantity) AS quantity, SUM(oi.quantity * oi.unit_price) FROM order_items oi "
                         "JOIN orders o ON oi.order_id = o.id JOIN products p ON oi.product_id = p.id "
                         "WHERE o.is_refunded = 0 AND o.created_at >= ?1 AND o.created_at <= ?2 "
                         "GROUP BY oi.product_id, p.name ORDER BY quantity DESC LIMIT 6"),
            { bounds.start, bounds.end } },
        { QStringLiteral("SELECT * FROM products WHERE is_stock_tracked = 1 AND stock <= critical_stock ORDER BY stock, name"), {} },
        { QStringLiteral("SELECT * FROM orders ORDER BY created_at DESC LIMIT 8"), {} },
        { QStringLiteral("SELECT bb.id, bb.name, COALESCE(SUM(o.total_amount), 0) AS revenue, COUNT(o.id) FROM business_branches bb "
                         "LEFT JOIN orders o ON o.branch_id = bb.id AND o.is_refunded = 0 AND o.created_at >= ?1 AND o.created_at <= ?2 "
                         "GROUP BY bb.id, bb.name ORDER BY revenue DESC, bb.sort_order, bb.id"),
            { bounds.start, bounds.end } },
    };
    // From here the clock covers preparing, binding, stepping and finalizing, so the cost of
    // compiling the SQL is part of the baseline.
    const auto start = SteadyClock::now();
    std::vector<double> each;
    for (const auto& [text, params] : statements) {
        const auto statementStart = SteadyClock::now();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, text.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
        const QByteArray first = params.first.toUtf8();
        const QByteArray second = params.second.toUtf8();
        // Binds only as many values as the statement declares. The company statement has no
        // parameters and skips both calls, while the revenue sums take two.
        if (sqlite3_bind_parameter_count(stmt) >= 1)
            sqlite3_bind_text(stmt, 1, first.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(stmt) >= 2)
            sqlite3_bind_text(stmt, 2, second.constData(), -1, SQLITE_TRANSIENT);
        // SQLite produces rows as they are asked for, so the loop has to run to the end for the
        // whole cost to show. Reading the first column and passing it to DoNotOptimize keeps the
        // read from being dropped.
        while (sqlite3_step(stmt) == SQLITE_ROW)
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
        sqlite3_finalize(stmt);
        each.push_back(msSince(statementStart));
    }
    // Taken before anything is printed, so neither the plans nor the line of times below adds to
    // the result.
    const double ms = msSince(start);
    // The plans are printed on the first call only; later calls would repeat the same statements.
    static bool plansShown = false;
    if (!plansShown) {
        plansShown = true;
        for (const auto& [text, params] : statements) {
            // Column 3 of the plan's rows is the readable description of a step. If preparing
            // fails the pointer stays null, the loop does not run, and finalizing null does
            // nothing.
            sqlite3_stmt* plan = nullptr;
            sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + text).toUtf8().constData(), -1, &plan, nullptr);
            std::string steps;
            while (plan && sqlite3_step(plan) == SQLITE_ROW)
                steps += std::string(" | ") + reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
            sqlite3_finalize(plan);
            std::fprintf(stderr, "plan:%s\n", steps.c_str());
        }
    }
    std::string line = "bare statements (ms):";
    // Adding 0.5 before the cast rounds to the nearest millisecond: 12.6 prints as 13 and 0.4 as
    // 0.
    for (const double e : each)
        line += " " + std::to_string(int(e + 0.5));
    std::fprintf(stderr, "%s\n", line.c_str());
    sqlite3_close(db);
    return ms;
}


// Returns a screen that is shown and has finished its first load, so the loads timed later do not
// include building the window.
std::unique_ptr<reports::ui::DashboardScreen> yearDashboard(std::shared_ptr<reports::DashboardQueries> queries)
{
    reports::ui::DashboardScreenServices s;
    s.queries = std::move(queries);
    // The session and permission checks answer yes at once and the branches are three fixed
    // records, so next to no time goes into these callbacks and the queries make up the load.
    s.verifySession = []() -> QCoro::Task<bool> { co_return true; };
    s.canOpenSection = [](const QVariantMap&, core::AppSection) { return true; };
    s.isStaffSessionValidFor = [](const QVariantMap&) { return true; };
    s.listBranches = []() -> QCoro::Task<QList<cloud::BranchRecord>> {
        co_return QList<cloud::BranchRecord> { { 1, QStringLiteral("Merkez") }, { 2, QStringLiteral("Kadıköy") },
            { 3, QStringLiteral("Beşiktaş") } };
    };
    s.clock = year().clock;
    const QVariantMap admin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };
    auto screen = std::make_unique<reports::ui::DashboardScreen>(std::move(s), admin, [](core::AppSection) {});
    screen->resize(1366, 768);
    screen->show();
    spinUntil([&] { return !screen->isLoading(); });
    return screen;
}

// Reloads and runs the event loop until the figures are shown.
double loadAndApplyMs(reports::ui::DashboardScreen& screen)
{
    int loaded = 0;
    // Connected before the load starts, so a signal sent during the call itself is counted as
    // well.
    const QMetaObject::Connection counting
        = QObject::connect(&screen, &reports::ui::DashboardScreen::loaded, [&loaded] { ++loaded; });
    const auto start = SteadyClock::now();
    screen.loadDashboard();
    spinUntil([&] { return loaded > 0; });
    const double ms = msSince(start);
    // The lambda refers to a local variable, so the connection must end before this function
    // returns; the next load would otherwise write to a counter that is gone.
    QObject::disconnect(counting);
    return ms;
}

void BM_DashboardLoadsOverAYear(benchmark::State& state)
{
    auto queries = std::make_shared<reports::DatabaseDashboardQueries>(*year().db, year().products, year().accounting);
    auto screen = yearDashboard(queries);
    std::vector<double> yearly;
    std::vector<double> alone;
    std::vector<double> daily;
    double longestGap = 0;
    GapMeter gaps;
    for (auto _ : state) {
        // Waits out any load that the change of period sets off, so every timed repeat starts from
        // an idle screen.
        screen->choosePeriod(reports::DashboardPeriod::year);
        spinUntil([&] { return !screen->isLoading(); });
        // The bare statements and the screen's load take turns, so both meet similar conditions on
        // the machine. The meter runs around the load only, because the bare statements block this
        // thread and would show up as a UI gap.
        for (int i = 0; i < kRepeats; ++i) {
            alone.push_back(statementsAloneMs(reports::DashboardPeriod::year));
            gaps.start();
            yearly.push_back(loadAndApplyMs(*screen));
            longestGap = std::max(longestGap, gaps.stop());
        }
        screen->choosePeriod(reports::DashboardPeriod::today);
        spinUntil([&] { return !screen->isLoading(); });
        // The short period has no bare counterpart; it is held to a fixed limit only.
        for (int i = 0; i < kRepeats; ++i) {
            gaps.start();
            daily.push_back(loadAndApplyMs(*screen));
            longestGap = std::max(longestGap, gaps.stop());
        }
    }
    // Medians keep one slow repeat from deciding the load times. The longest gap is the opposite:
    // a single bad pause in any repeat of either period sets it.
    const double yearMs = bench::median(yearly);
    const double aloneMs = bench::median(alone);
    state.counters["statements_alone_ms"] = aloneMs;
    // Read after the loop, so the count belongs to the last period chosen, which is today and not
    // the year.
    state.counters["top_products"] = double(screen->figures().topProducts.size());
    bench::targetCounter(state, "year_load_ms", yearMs, bench::Bound::atMost, 1000);
    // A year load of 240 ms against 100 ms for the statements gives 2.4, within the bound of 3.
    bench::targetCounter(state, "year_load_vs_statements", yearMs / aloneMs, bench::Bound::atMost, 3);
    bench::targetCounter(state, "today_load_ms", bench::median(daily), bench::Bound::atMost, 50);
    bench::targetCounter(state, "longest_ui_gap_ms", longestGap, bench::Bound::atMost, 50);
}
// A single iteration suffices, since the repeats are made inside the body and the counters carry
// the results.
BENCHMARK(BM_DashboardLoadsOverAYear)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
