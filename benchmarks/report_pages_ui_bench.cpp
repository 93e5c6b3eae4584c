// The phone report pages' heavy paths. The sales report PDF of the generated year's 300,000 sales,
// built off the UI thread: how often progress arrives, how soon a cancel ends the work, the longest
// stall of the UI thread meanwhile, and the whole build against a bare QPdfWriter loop drawing the same
// texts on as many pages. And the stock report's filter over 50,000 products per keystroke against a
// plain contains loop over the same names.

#include "data/database_service.h"
#include "devices/pdf_page.h"
#include "reports/pdf_money.h"
#include "reports/sales_report.h"
#include "reports/sales_report_pdf.h"
#include "reports/stock_report.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"
#include "support/reports_year.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QPainter>
#include <QPdfWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;
using bench::msSince;

namespace {

// The generated year and its sales report, read once and kept in memory. The PDF benchmark needs
// just the report's rows and summary, so neither the fill nor the query falls into its timings.
struct YearSales {
    YearSales()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([](data::Sql& sql) { bench::reports_year::fillReportsYear(sql); }).waitForFinished();
        // Runs after the fill has been waited for, and blocks until the report is there; started
        // earlier it could read a half-filled year.
        report = reports::salesReport(*db, bench::reports_year::kYearStart, bench::reports_year::kYearEnd, std::nullopt).result();
    }
    // Comes before the database so that it is destroyed after it and removes the folder once the
    // files are closed.
    QTemporaryDir dir;
    std::unique_ptr<data::DatabaseService> db;
    reports::SalesReport report;
};

// Built at the first call and then shared. A run that selects only the stock benchmark never calls
// it and does not pay for the year.
YearSales& yearSales()
{
    static YearSales year;
    return year;
}

// Puts together what the PDF builder takes. The first call also builds the year, so it has to come
// before any clock is started.
reports::SalesReportPdfContent yearContent()
{
    reports::SalesReportPdfContent content;
    content.start = bench::reports_year::kYearStart.date();
    content.end = bench::reports_year::kYearEnd.date();
    content.companyName = QStringLiteral("Demo Market");
    content.summary = yearSales().report.summary;
    content.rows = yearSales().report.sales;
    return content;
}

// The same five texts of every row, drawn in a fixed grid on A4 pages with no layout at all.
double barePdfLoopMs(const QList<reports::SalesReportRow>& rows, int rowsPerPage)
{
    const QFont font = devices::pdfFont(8.5, false);
    const auto start = SteadyClock::now();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one drawing unit is one point, so the page size in points and the
    // coordinates below use the same measure.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(595.28, 841.89), QPageSize::Point), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
    QPainter painter(&writer);
    painter.setFont(font);
    // The columns add up to 478 points and start at 36, so they end at 514 on a page 595 points
    // wide.
    const double widths[] = { 75, 137, 75, 82, 109 };
    int onPage = 0;
    for (const reports::SalesReportRow& row : rows) {
        // The page is turned before a row that no longer fits, not after the last one that did.
        // 100 rows at 46 a page give pages of 46, 46 and 8, and exactly 92 rows leave no blank
        // third page.
        if (onPage == rowsPerPage) {
            writer.newPage();
            onPage = 0;
        }
        // With 46 rows the last one starts at 40 + 45 * 17 = 805 and its text ends at 821, still
        // above the page's lower edge at 841.89.
        const double y = 40 + onPage * 17.0;
        const QString cells[] = { QStringLiteral("#") + QString::number(row.saleCode), row.customerName,
            reports::formatPdfLira(row.amount), row.paymentType, row.date + QLatin1Char(' ') + row.time };
        double x = 36;
        for (int i = 0; i < 5; ++i) {
            // Each text keeps 5 points free on both sides of its column, hence the width less 10.
            // The amount, the third column, is the one set to the right.
            painter.drawText(QRectF(x + 5, y + 4, widths[i] - 10, 12), int(i == 2 ? Qt::AlignRight : Qt::AlignLeft), cells[i]);
            x += widths[i];
        }
        ++onPage;
    }
    // Ending the painter writes the closing part of the PDF, so it belongs inside the measured
    // time, as it does in the real build.
    painter.end();
    return msSince(start);
}

struct PdfRun {
    double totalMs = 0;
    double longestProgressGapMs = 0;
    double longestUiGapMs = 0;
    // Stays 0 when no cancel was fired, which includes a build that finished before the cancel
    // timer ran out.
    double cancelMs = 0;
};

// Builds the document with the UI thread's event loop running, as the page does; with cancelAfterMs
// above 0 it cancels then and times how long the worker takes to stop.
PdfRun runPdf(const reports::SalesReportPdfContent& content, double cancelAfterMs)
{
    PdfRun run;
    QEventLoop loop;
    QFutureWatcher<reports::SalesReportPdfResult> watcher;
    const auto start = SteadyClock::now();
    // Starting both marks at the beginning makes the wait for the first progress report, and for
    // the first tick, count as a gap like those between later ones.
    auto lastProgress = start;
    auto lastTick = start;
    QTimer tick;
    // An idle event loop shows gaps of about 5 ms. Anything that blocks this thread delays the
    // next tick, and the longest distance between two ticks is the stall reported.
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const auto now = SteadyClock::now();
        run.longestUiGapMs = std::max(run.longestUiGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
    });
    // The watcher delivers this through the same event loop, so the gap is what a user would see:
    // a late report by the worker and a stalled UI thread both lengthen it.
    QObject::connect(&watcher, &QFutureWatcher<reports::SalesReportPdfResult>::progressValueChanged, [&](int) {
        const auto now = SteadyClock::now();
        run.longestProgressGapMs = std::max(run.longestProgressGapMs, std::chrono::duration<double, std::milli>(now - lastProgress).count());
        lastProgress = now;
    });
    std::optional<SteadyClock::time_point> cancelledAt;
    QTimer cancel;
    cancel.setSingleShot(true);
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        // Noted just before the request goes out, so the measured time includes the call to cancel
        // itself.
        cancelledAt = SteadyClock::now();
        watcher.future().cancel();
    });
    // All connections are made before setFuture, as the watcher could otherwise report progress or
    // the end before anyone listens, and the loop would then not quit.
    QObject::connect(&watcher, &QFutureWatcher<reports::SalesReportPdfResult>::finished, &loop, &QEventLoop::quit);
    // Started ahead of the build, and measured from start, so any work startSalesReportPdf does on
    // this thread before returning shows up as a stall.
    tick.start();
    watcher.setFuture(reports::startSalesReportPdf(content));
    if (cancelAfterMs > 0)
        cancel.start(int(cancelAfterMs));
    loop.exec();
    // The worker itself has stopped once the pool is idle.
    QThreadPool::globalInstance()->waitForDone();
    run.totalMs = msSince(start);
    // Runs from the cancel request until the pool is idle, not merely until the future says it is
    // finished.
    if (cancelledAt)
        run.cancelMs = msSince(*cancelledAt);
    return run;
}

void BM_SalesReportPdfOfAYear(benchmark::State& state)
{
    for (auto _ : state) {
        const reports::SalesReportPdfContent content = yearContent();
        state.counters["rows"] = double(content.rows.size());
        // The font is thrown away. Asking for one here keeps whatever a first request costs out of
        // the timed build that follows.
        devices::pdfFont(10, false);
        const PdfRun full = runPdf(content, 0);
        // Gives the bare loop its page count. It has to follow the report's layout: with another
        // number of rows on a page the two would no longer draw equally many pages and the ratio
        // would shift.
        const int rowsPerPage = 46;
        const double bare = barePdfLoopMs(content.rows, rowsPerPage);
        state.counters["bare_loop_ms"] = bare;
        state.counters["total_ms"] = full.totalMs;
        // If the bare loop takes 4 seconds, the real build with its layout, progress and thread
        // may take 6.
        bench::targetCounter(state, "pdf_total_vs_bare_loop", full.totalMs / bare, bench::Bound::atMost, 1.5);
        bench::targetCounter(state, "pdf_progress_gap_ms", full.longestProgressGapMs, bench::Bound::atMost, 250);
        bench::targetCounter(state, "pdf_ui_gap_ms", full.longestUiGapMs, bench::Bound::atMost, 50);
        const PdfRun cancelled = runPdf(content, 1000);
        bench::targetCounter(state, "pdf_cancel_ms", cancelled.cancelMs, bench::Bound::atMost, 200);
    }
}
BENCHMARK(BM_SalesReportPdfOfAYear)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same list on every run, from a fixed seed. Stock starts at -5, so sold-out and negative
// products are among them, and every seventh product has no stock tracking.
QList<catalog::ProductLite> fiftyThousandProducts()
{
    std::mt19937 random(50000);
    std::uniform_int_distribution<int> stock(-5, 200);
    const QStringList words { QStringLiteral("Elma"), QStringLiteral("Çay"), QStringLiteral("Süt"), QStringLiteral("Peynir"),
        QStringLiteral("Ekmek"), QStringLiteral("Şeker"), QStringLiteral("Un"), QStringLiteral("Kola"), QStringLiteral("Su"),
        QStringLiteral("İncir"), QStringLiteral("Zeytin"), QStringLiteral("Bal") };
    std::uniform_int_distribution<int> word(0, int(words.size()) - 1);
    QList<catalog::ProductLite> products;
    products.reserve(50000);
    for (int i = 0; i < 50000; ++i) {
        catalog::ProductLite p;
        p.id = i + 1;
        // Two words from the list and the running number. The words repeat thousands of times, so
        // a typed word finds many products, while the number keeps every name different.
        p.name = words[word(random)] + QLatin1Char(' ') + words[word(random)] + QLatin1Char(' ') + QString::number(i);
        // The number is padded to ten digits, which gives 13 characters: product 42 gets
        // 8690000000042.
        p.barcode = QStringLiteral("869%1").arg(i, 10, 10, QLatin1Char('0'));
        p.stock = stock(random);
        p.stockTracked = i % 7 != 0;
        p.buyPrice = 1 + i % 40;
        products.append(p);
    }
    return products;
}

void BM_StockReportFilterPerKeystroke(benchmark::State& state)
{
    for (auto _ : state) {
        const QList<catalog::ProductLite> products = fiftyThousandProducts();
        const auto building = SteadyClock::now();
        const reports::StockReportIndex index(products);
        state.counters["load_sort_ms"] = msSince(building);
        // Mostly one text growing letter by letter, as typed. 8690000 opens every barcode here,
        // yet no name contains it, because the numbers in the names have at most five digits.
        const QStringList keystrokes { QStringLiteral("e"), QStringLiteral("el"), QStringLiteral("elm"), QStringLiteral("elma"),
            QStringLiteral("elma "), QStringLiteral("elma ç"), QStringLiteral("8690000"), QStringLiteral("") };
        const reports::StockFilter filters[] = { reports::StockFilter::all, reports::StockFilter::critical };
        std::vector<double> filtered;
        std::vector<double> plain;
        // Lowered before the clock starts, so the plain loop is charged for the searching alone.
        QStringList lowered;
        for (const catalog::ProductLite& p : products)
            lowered.append(p.name.toLower());
        // Five rounds over eight texts and two filters give 80 filter times. The plain loop knows
        // no filter and runs once per text, giving 40.
        for (int round = 0; round < 5; ++round) {
            for (const QString& typed : keystrokes) {
                for (const reports::StockFilter filter : filters) {
                    const auto start = SteadyClock::now();
                    const QList<int> shown = index.filter(typed, filter);
                    filtered.push_back(msSince(start));
                    benchmark::DoNotOptimize(shown);
                }
                const auto start = SteadyClock::now();
                qsizetype hits = 0;
                for (const QString& name : std::as_const(lowered))
                    hits += name.contains(typed) ? 1 : 0;
                plain.push_back(msSince(start));
                benchmark::DoNotOptimize(hits);
            }
        }
        // The limit applies to the slowest of the 80, since each is a wait after a key press. The
        // ratio below takes medians instead, so one slow run does not upset the comparison.
        const double worst = *std::max_element(filtered.begin(), filtered.end());
        bench::targetCounter(state, "stock_keystroke_max_ms", worst, bench::Bound::atMost, 50);
        bench::targetCounter(state, "stock_keystroke_vs_contains", bench::median(filtered) / bench::median(plain), bench::Bound::atMost, 3);
    }
}
BENCHMARK(BM_StockReportFilterPerKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
