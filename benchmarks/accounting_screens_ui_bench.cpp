// The accounting screen and the phone income page over a year of business: 300,000 orders,
// 1,000,000 journal rows (about 300,000 of them income) and 5,000 day-end closes. Each is measured
// against the service calls it makes, run bare in the same run: the screen's four loads started
// together, and the income page's range read. While the screen opens, a 5 ms timer on the UI thread
// records the longest gap between its ticks. Rows are generated from their index, the same every run.

#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "register/accounting_operations.h"
#include "register/accounting_service.h"
#include "register/register_schema.h"
#include "register/ui/accounting_screen.h"
#include "register/ui/income_expense_screen.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

using bench::msSince;
using bench::median;

constexpr int kOrders = 300000;
constexpr int kJournalRows = 1000000;
constexpr int kDayEnds = 5000;
constexpr int kRounds = 5;
const QDateTime kNow(QDate(2026, 3, 10), QTime(15, 0));

// Spreads n rows evenly over the year before now; the journal times also get a spread of
// milliseconds so no two rows share a text.
void fill(data::Sql& sql)
{
    const QString yearStart = kNow.addDays(-365).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QVariantList spread { yearStart, 365.0 };
    sql.transaction([&] {
        sql.exec(QStringLiteral("INSERT INTO business_branches (id, name, is_main, created_at, updated_at) VALUES "
                                "(1, 'Merkez', 1, '2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000'), "
                                "(2, 'Şube', 0, '2025-01-01T00:00:00.000', '2025-01-01T00:00:00.000')"));
        const auto timeOf = [](const char* count) {
            return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', julianday(?1) + ?2 * i / %1.0)").arg(QLatin1String(count));
        };
        sql.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                   "INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, branch_id) "
                                   "SELECT 5 + (i * 7919 % 49500) / 100.0, CASE WHEN i % 10 < 6 THEN 'Nakit' WHEN i % 10 < 9 "
                                   "THEN 'Kredi Kartı' ELSE 'Parçalı' END, %2, i % 50 = 0, CASE i % 3 WHEN 0 THEN NULL "
                                   "ELSE i % 3 END FROM n")
                        .arg(kOrders)
                        .arg(timeOf("300000")),
            spread);
        sql.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                   "INSERT INTO accounting_transactions (title, type, category, amount, payment_method, "
                                   "created_at, branch_id) SELECT 'Nakit Satış (Fiş #' || i || ')', CASE WHEN i % 10 < 3 "
                                   "THEN 'GELIR' ELSE 'GIDER' END, CASE WHEN i % 10 < 3 THEN 'Satış' ELSE 'Diğer' END, "
                                   "5 + (i * 104729 % 49500) / 100.0, CASE WHEN i % 2 THEN 'KASA' ELSE 'BANKA' END, %2, "
                                   "CASE i % 3 WHEN 0 THEN NULL ELSE i % 3 END FROM n")
                        .arg(kJournalRows)
                        .arg(timeOf("1000000")),
            spread);
        // The newest close was an hour ago, so today's period holds only the last hour's rows.
        sql.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                   "INSERT INTO daily_registers (date, expected_cash, actual_cash, expected_bank, "
                                   "actual_bank, difference, note, created_at, branch_id) SELECT substr(t, 1, 10), 1000, "
                                   "1000 - i % 7, 400, 400, -(i % 7), CASE WHEN i % 4 = 0 THEN 'Sayım' END, t, "
                                   "CASE i % 2 WHEN 0 THEN NULL ELSE 2 END FROM (SELECT i, strftime('%Y-%m-%dT%H:%M:%f', "
                                   "julianday(?1) + (?2 - 1.0 / 24) * i / %1.0) AS t FROM n)")
                        .arg(kDayEnds),
            spread);
    });
    cashregister::prepareRegisterSchema(sql);
    sql.exec(QStringLiteral("ANALYZE"));
}

template <typename Pred>
void spinUntil(Pred done)
{
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(50);
    }
}

// The longest time the UI thread left a 5 ms timer waiting, while it is alive.
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    qint64 longestGapMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Fixture {
    Fixture()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([](data::Sql& sql) { fill(sql); }).waitForFinished();
        accounting = std::make_unique<cashregister::AccountingService>(
            *db, clock, notifier, [] { return QtFuture::makeReadyFuture(qint64(1)); });
        // Nothing here writes; every right is refused.
        operations = std::make_unique<cashregister::AccountingOperations>(
            *accounting, *db, notifier, [](QString) -> QCoro::Task<bool> { co_return false; });
    }

    QTemporaryDir dir;
    platform::ManualClock clock { kNow };
    data::FunctionDataChangeNotifier notifier;
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<cashregister::AccountingService> accounting;
    std::unique_ptr<cashregister::AccountingOperations> operations;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

QCoro::Task<> screenLoadsBare(cashregister::AccountingService& accounting)
{
    QCoro::Task<cashregister::CashBankPosition> positioning = accounting.computeCashBankPosition(std::nullopt);
    QCoro::Task<QList<QVariantMap>> entries = accounting.loadTodayAccountingEntries(std::nullopt);
    QCoro::Task<QList<QVariantMap>> history = accounting.loadDayEndHistory(std::nullopt);
    QCoro::Task<bool> activity = accounting.hasActivitySinceLastDayEnd(std::nullopt);
    const cashregister::CashBankPosition position = co_await positioning;
    const QList<QVariantMap> today = co_await entries;
    const QList<QVariantMap> closes = co_await history;
    const bool active = co_await activity;
    benchmark::DoNotOptimize(position);
    benchmark::DoNotOptimize(today.size());
    benchmark::DoNotOptimize(closes.size());
    benchmark::DoNotOptimize(active);
}

void BM_AccountingScreenOpening(benchmark::State& state)
{
    Fixture& f = fixture();
    const QVariantMap admin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };
    for (auto _ : state) {
        std::vector<double> bare, screen, stalls;
        qsizetype historyRows = 0;
        for (int round = 0; round < kRounds; ++round) {
            auto start = SteadyClock::now();
            QCoro::waitFor(screenLoadsBare(*f.accounting));
            bare.push_back(msSince(start));

            cashregister::ui::AccountingScreenServices services;
            services.accounting = f.accounting.get();
            services.operations = f.operations.get();
            services.activeBranch = [] { return QtFuture::makeReadyFuture(qint64(1)); };
            StallWatch watch;
            start = SteadyClock::now();
            cashregister::ui::AccountingScreen page(services, admin);
            page.resize(1366, 768);
            page.show();
            spinUntil([&page] { return !page.isLoading(); });
            // Until the page has been painted with what it loaded.
            QApplication::processEvents();
            screen.push_back(msSince(start));
            stalls.push_back(double(watch.longestGapMs()));
            historyRows = page.dayEndHistory().size();
        }
        const double bareMs = median(bare);
        const double screenMs = median(screen);
        state.counters["history_rows"] = double(historyRows);
        state.counters["bare_calls_ms"] = bareMs;
        state.counters["screen_ms"] = screenMs;
        bench::targetCounter(state, "screen_ratio", screenMs / bareMs, bench::Bound::atMost, 1.5);
        bench::targetCounter(state, "longest_ui_stall_ms", *std::max_element(stalls.begin(), stalls.end()),
            bench::Bound::atMost, 50);
    }
}
BENCHMARK(BM_AccountingScreenOpening)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IncomePageOverAYear(benchmark::State& state)
{
    Fixture& f = fixture();
    const QVariantMap admin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };
    const QDateTime from(kNow.date().addDays(-365), QTime(0, 0));
    const QDateTime to(kNow.date(), QTime(23, 59, 59, 999));
    for (auto _ : state) {
        std::vector<double> bare, page;
        qsizetype rows = 0;
        for (int round = 0; round < kRounds; ++round) {
            // The bare read's rows are gone before the page reads, as the page's are before the next bare read.
            {
                const auto start = SteadyClock::now();
                const QList<cashregister::AccountingEntryLine> read = QCoro::waitFor(
                    f.accounting->loadAccountingEntriesInRange(from, to, std::nullopt, QStringLiteral("GELIR")));
                bare.push_back(msSince(start));
                rows = read.size();
            }

            cashregister::ui::IncomeExpenseScreenServices services;
            services.accounting = f.accounting.get();
            services.operations = f.operations.get();
            services.clock = &f.clock;
            // The range picked: a year up to today; it is applied with "Listele".
            services.pickStart = [from](QWidget*, core::ReportDateRange range) -> QCoro::Task<std::optional<core::ReportDateRange>> {
                range.start = from;
                co_return range;
            };
            cashregister::ui::IncomeExpenseScreen screen(services, admin, cashregister::AccountingEntryKind::income);
            screen.resize(400, 800);
            screen.show();
            spinUntil([&screen] { return !screen.isLoading(); });
            QCoro::waitFor(screen.pickRangeStart());
            const auto start = SteadyClock::now();
            QCoro::waitFor(screen.reloadIncomeExpenseList());
            QApplication::processEvents();
            page.push_back(msSince(start));
        }
        const double bareMs = median(bare);
        const double pageMs = median(page);
        state.counters["rows"] = double(rows);
        state.counters["bare_range_read_ms"] = bareMs;
        bench::targetCounter(state, "page_ms", pageMs, bench::Bound::atMost, 1000);
        bench::targetCounter(state, "page_ratio", pageMs / bareMs, bench::Bound::atMost, 2);
    }
}
BENCHMARK(BM_IncomePageOverAYear)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
