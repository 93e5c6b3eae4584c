// The accounting screen and the phone income page over a year of business: 300,000 orders,
// 1,000,000 journal rows (about 300,000 of them income) and 5,000 day-end closes. Each is measured
// against the plain SQLite statements of the same figures and rows, stepped in the same run on a
// connection of their own: the screen's read of its position, today's rows, the day-end history and
// the activity checks, and the income page's range. The screen's opening itself, with its painted
// rows, is timed as it is. While the screen opens, a 5 ms timer on the UI thread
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
#include <QDir>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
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

// Statements stepped to their end on a read-only connection of their own, set up as the program's
// read connection is (the file mapped), every column of every row read as the program reads it.
class RawReader {
public:
    explicit RawReader(const QString& path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database");
        sqlite3_exec(m_db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, nullptr);
    }
    ~RawReader() { sqlite3_close(m_db); }
    RawReader(const RawReader&) = delete;
    RawReader& operator=(const RawReader&) = delete;

    // Steps the statement with its texts bound; gives the first column of its last row as text.
    QByteArray run(const char* text, const QList<QByteArray>& params = {})
    {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, text, -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_text(stmt, i + 1, params[i].constData(), int(params[i].size()), SQLITE_STATIC);
        QByteArray first;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
                switch (sqlite3_column_type(stmt, c)) {
                case SQLITE_INTEGER:
                    benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c));
                    break;
                case SQLITE_FLOAT:
                    benchmark::DoNotOptimize(sqlite3_column_double(stmt, c));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    benchmark::DoNotOptimize(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)), sqlite3_column_bytes(stmt, c)));
                }
            }
            first = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        return first;
    }

private:
    sqlite3* m_db = nullptr;
};

QString databasePath(const QTemporaryDir& dir) { return QDir(dir.path()).filePath(QString::fromLatin1(data::DatabaseService::kFileName)); }

// What the screen's opening reads, as plain statements for all branches: the newest day-end, the
// journal, account payment and opening-balance sums after it, today's journal rows, every day-end row
// and the activity checks.
double screenStatementsMs(const QString& path, const std::pair<QString, QString>& today)
{
    RawReader raw(path);
    const auto start = SteadyClock::now();
    const QByteArray last = raw.run("SELECT created_at FROM daily_registers ORDER BY created_at DESC LIMIT 1");
    raw.run("SELECT TOTAL(CASE payment_method WHEN 'KASA' THEN CASE type WHEN 'GELIR' THEN amount WHEN 'GIDER' THEN -amount END END), "
            "TOTAL(CASE payment_method WHEN 'BANKA' THEN CASE type WHEN 'GELIR' THEN amount WHEN 'GIDER' THEN -amount END END) "
            "FROM accounting_transactions WHERE created_at > ?",
        { last });
    raw.run("SELECT TOTAL(CASE WHEN ca.type = 'customer' THEN ct.amount END), TOTAL(CASE WHEN ca.type = 'supplier' THEN ct.amount END) "
            "FROM cari_transactions ct JOIN cari_accounts ca ON ca.id = ct.customer_id WHERE ct.type = 'payment' AND ct.date > ?",
        { last });
    raw.run("SELECT TOTAL(opening_balance) FROM shifts WHERE start_time > ?", { last });
    raw.run("SELECT * FROM accounting_transactions WHERE created_at >= ? AND created_at < ? ORDER BY created_at DESC",
        { today.first.toUtf8(), today.second.toUtf8() });
    raw.run("SELECT * FROM daily_registers ORDER BY date DESC, created_at DESC");
    raw.run("SELECT EXISTS (SELECT 1 FROM orders WHERE is_refunded = 0 AND created_at > ?)", { last });
    raw.run("SELECT EXISTS (SELECT 1 FROM accounting_transactions WHERE created_at > ?)", { last });
    return msSince(start);
}

void BM_AccountingScreenOpening(benchmark::State& state)
{
    Fixture& f = fixture();
    const QVariantMap admin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };
    for (auto _ : state) {
        std::vector<double> raw, reads, screen, stalls;
        qsizetype historyRows = 0;
        for (int round = 0; round < kRounds; ++round) {
            raw.push_back(screenStatementsMs(databasePath(f.dir), f.accounting->todayBounds()));
            // The screen's one read of its figures and rows, through the service.
            auto start = SteadyClock::now();
            const cashregister::AccountingOverview overview = QCoro::waitFor(f.accounting->loadAccountingOverview(std::nullopt));
            reads.push_back(msSince(start));
            benchmark::DoNotOptimize(overview.dayEndHistory.size());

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
        const double rawMs = median(raw);
        const double readsMs = median(reads);
        const double screenMs = median(screen);
        state.counters["history_rows"] = double(historyRows);
        state.counters["raw_statements_ms"] = rawMs;
        state.counters["reads_ms"] = readsMs;
        bench::targetCounter(state, "reads_vs_raw_statements", readsMs / rawMs, bench::Bound::atMost, 2);
        // Building and painting the page with its 5,000 day-end rows has no statement to compare with.
        bench::targetCounter(state, "screen_ms", screenMs, bench::Bound::atMost, 250);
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
            // The year's income rows as one plain statement, every column read.
            {
                RawReader raw(databasePath(f.dir));
                const QByteArray start = from.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.000")).toUtf8();
                const QByteArray end = to.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.999")).toUtf8();
                const auto started = SteadyClock::now();
                raw.run("SELECT * FROM accounting_transactions WHERE created_at >= ? AND created_at <= ? AND type = 'GELIR' "
                        "ORDER BY created_at DESC",
                    { start, end });
                bare.push_back(msSince(started));
                rows = QByteArray(raw.run("SELECT COUNT(*) FROM accounting_transactions WHERE created_at >= ? AND "
                                          "created_at <= ? AND type = 'GELIR'",
                                      { start, end }))
                           .toLongLong();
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
        state.counters["raw_statement_ms"] = bareMs;
        bench::targetCounter(state, "page_ms", pageMs, bench::Bound::atMost, 1000);
        bench::targetCounter(state, "page_ratio", pageMs / bareMs, bench::Bound::atMost, 2);
    }
}
BENCHMARK(BM_IncomePageOverAYear)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
