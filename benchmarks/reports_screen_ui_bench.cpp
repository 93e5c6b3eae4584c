// The reports screen on the generated year: a full reload with its results applied against the ten
// queries timed alone in the same run, the longest stall of the UI thread meanwhile, applying a
// year's 300,000 sales rows, and the sales export of those rows against a bare libxlsxwriter loop
// over the same cells.

#include "core/excel_export.h"
#include "data/database_service.h"
#include "platform/clock.h"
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
#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

using namespace tarvo;
using namespace bench::reports_year;
using SteadyClock = std::chrono::steady_clock;
using bench::msSince;

namespace {

constexpr int kRepeats = 3;

// Runs the event loop until the condition holds.
template <typename Pred>
void spinUntil(Pred done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename T>
T awaited(QFuture<T> future)
{
    spinUntil([&] { return future.isFinished(); });
    return future.result();
}

// The longest pause between two ticks of a 5 ms timer while it runs.
class GapMeter {
public:
    GapMeter()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = SteadyClock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
    }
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

struct Year {
    Year()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([](data::Sql& sql) { fillReportsYear(sql); }).waitForFinished();
        QDir().mkpath(downloads());
    }
    QString downloads() const { return QDir(dir.path()).filePath(QStringLiteral("Downloads")); }
    core::ExportPlatform exportPlatform() const
    {
        core::ExportPlatform platform;
        platform.folders.downloads = downloads();
        platform.folders.documents = downloads();
        return platform;
    }

    QTemporaryDir dir;
    std::unique_ptr<data::DatabaseService> db;
};

Year& year()
{
    static Year generated;
    return generated;
}

// The ten queries of one load, each awaited alone.
double tenQueriesAloneMs(reports::ReportQueries& queries)
{
    const std::optional<qint64> all;
    double total = 0;
    const auto timed = [&total](auto call) {
        const auto start = SteadyClock::now();
        auto result = awaited(call());
        total += msSince(start);
        benchmark::DoNotOptimize(result);
    };
    timed([&] { return queries.sales(kYearStart, kYearEnd, all); });
    timed([&] { return queries.chartData(kYearStart, kYearEnd, all); });
    timed([&] { return queries.categoryBestSellers(kYearStart, kYearEnd, all); });
    timed([&] { return queries.recipeCosts(); });
    timed([&] { return queries.modifierSales(kYearStart, kYearEnd, all); });
    timed([&] { return queries.saleLines(kYearStart, kYearEnd, all); });
    timed([&] { return queries.tableSales(kYearStart, kYearEnd, all); });
    timed([&] { return queries.waiterSales(kYearStart, kYearEnd, all); });
    timed([&] { return queries.kitchenTimes(kYearStart, kYearEnd); });
    timed([&] { return queries.tableOrderFlow(kYearStart, kYearEnd); });
    return total;
}

reports::ui::ReportsScreenServices screenServices(reports::ReportQueries& queries, std::shared_ptr<platform::Clock> clock)
{
    reports::ui::ReportsScreenServices s;
    s.queries = &queries;
    s.checkRight = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
    s.clock = std::move(clock);
    s.exportPlatform = year().exportPlatform();
    return s;
}

const QVariantMap kAdmin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };

// The screen on the year: the period set from a year ago to today, then reloaded.
std::unique_ptr<reports::ui::ReportsScreen> yearScreen(reports::ReportQueries& queries)
{
    auto clock = std::make_shared<platform::ManualClock>(kNow);
    auto screen = std::make_unique<reports::ui::ReportsScreen>(screenServices(queries, clock), kAdmin);
    screen->resize(1366, 768);
    screen->show();
    spinUntil([&] { return screen->accessChecked() && !screen->isLoading(); });
    return screen;
}

// Reloads and runs the event loop until the results are applied.
void reloadAndApply(reports::ui::ReportsScreen& screen)
{
    int loaded = 0;
    const QMetaObject::Connection counting
        = QObject::connect(&screen, &reports::ui::ReportsScreen::loaded, [&loaded] { ++loaded; });
    screen.reloadReports();
    spinUntil([&] { return loaded > 0; });
    QObject::disconnect(counting);
}

// The generated year whatever range the screen asks for.
class YearQueries final : public reports::ReportQueries {
public:
    explicit YearQueries(reports::ReportQueries& inner)
        : m_inner(inner)
    {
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
    std::vector<double> alone;
    std::vector<double> reloads;
    double longestGap = 0;
    GapMeter gaps;
    for (auto _ : state) {
        for (int i = 0; i < kRepeats; ++i) {
            alone.push_back(tenQueriesAloneMs(queries));
            gaps.start();
            const auto start = SteadyClock::now();
            reloadAndApply(*screen);
            reloads.push_back(msSince(start));
            longestGap = std::max(longestGap, gaps.stop());
        }
    }
    const double aloneMs = bench::median(alone);
    const double reloadMs = bench::median(reloads);
    state.counters["rows"] = double(screen->salesRows().size());
    state.counters["queries_alone_ms"] = aloneMs;
    state.counters["reload_ms"] = reloadMs;
    bench::targetCounter(state, "reload_vs_queries_alone", reloadMs / aloneMs, bench::Bound::atMost, 1.2);
    bench::targetCounter(state, "longest_ui_gap_ms", longestGap, bench::Bound::atMost, 50);
}
BENCHMARK(BM_ReportsScreenReloadOverAYear)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ApplyAYearOfSalesRows(benchmark::State& state)
{
    reports::DatabaseReportQueries database(*year().db);
    reports::ReportsResults results;
    results.sales = awaited(database.sales(kYearStart, kYearEnd, std::nullopt));
    results.chartData = reports::emptyChartData();
    ReadyQueries ready(results);
    auto screen = yearScreen(ready);
    std::vector<double> applies;
    for (auto _ : state) {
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
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = temp.data();
    options.use_zip64 = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(file.constData(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Satış Raporu");
    const QStringList headings = reports::salesExportHeadings();
    for (int c = 0; c < headings.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headings.at(c).toUtf8().constData(), nullptr);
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
    workbook_close(workbook);
    return msSince(start);
}

void BM_ExportAYearOfSales(benchmark::State& state)
{
    reports::DatabaseReportQueries database(*year().db);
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
        control.progress = [&](qint64, qint64, bool) {
            std::lock_guard lock(guard);
            const auto now = SteadyClock::now();
            longestProgressGap = std::max(longestProgressGap, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        };
        const auto start = SteadyClock::now();
        last = start;
        core::ExcelExportResult written = awaited(reports::exportSalesRows(year().exportPlatform(), rows, kYearStart.date(), kYearEnd.date(), control));
        exportMs = msSince(start);
        {
            std::lock_guard lock(guard);
            longestProgressGap = std::max(longestProgressGap, msSince(last));
        }
        benchmark::DoNotOptimize(written);

        // Cancelled a quarter into the rows: how long until the writer has stopped and removed its file.
        auto cancel = std::make_shared<std::atomic_bool>(false);
        std::atomic<qint64> cancelledAt { 0 };
        core::ExcelExportControl stopping;
        stopping.cancel = cancel;
        stopping.progress = [&, cancel](qint64 done, qint64 total, bool) {
            if (!cancel->load() && done > total / 4) {
                cancelledAt = SteadyClock::now().time_since_epoch().count();
                cancel->store(true);
            }
        };
        QFuture<core::ExcelExportResult> stopped
            = reports::exportSalesRows(year().exportPlatform(), rows, kYearStart.date(), kYearEnd.date(), stopping);
        spinUntil([&] { return stopped.isFinished(); });
        const auto end = SteadyClock::now().time_since_epoch().count();
        cancelMs = std::chrono::duration<double, std::milli>(SteadyClock::duration(end - cancelledAt.load())).count();
    }
    state.counters["rows"] = double(rows.size());
    state.counters["bare_ms"] = bareMs;
    state.counters["export_ms"] = exportMs;
    bench::targetCounter(state, "export_vs_bare_loop", exportMs / bareMs, bench::Bound::atMost, 1.5);
    bench::targetCounter(state, "longest_progress_gap_ms", longestProgressGap, bench::Bound::atMost, 250);
    bench::targetCounter(state, "cancel_ms", cancelMs, bench::Bound::atMost, 200);
}
BENCHMARK(BM_ExportAYearOfSales)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
