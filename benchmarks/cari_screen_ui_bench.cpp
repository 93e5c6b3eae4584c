// The current accounts screen over 20,000 accounts: each search keystroke, in the all-accounts tab and
// in the customer table, until the screen has refiltered and repainted, against a bare substring scan
// of the same accounts measured in the same run (each account's name and phone lower-cased and
// searched, as a screen without kept keys would do). And the statement of an account with 5,000
// movements, laid out off the UI thread, with the longest stall of the UI thread meanwhile. Fixtures
// are generated with a fixed seed.

#include "accounts/cari_account_service.h"
#include "accounts/cari_statement.h"
#include "accounts/current_account_migrations.h"
#include "accounts/supplier_service.h"
#include "accounts/ui/current_accounts_screen.h"
#include "core/turkish_text.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/print_hand_off.h"
#include "support/bench_targets.h"

#include <QApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAccounts = 20000;
constexpr int kStatementMovements = 5000;
// Account 1 exists because ids are inserted explicitly from 1, and it is a customer because only
// every fourth id is a supplier.
constexpr qint64 kStatementAccount = 1;

// Counts in double so that fractions survive; whole milliseconds would turn a 0.8 ms scan into 0.
double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Holds the account database and everything the screen needs around it. The folder and the
// database are declared before the services built on them, so they are destroyed after those
// services.
struct Fixture {
    QTemporaryDir dir;
    // Change notices have nobody to reach here, so the callback does nothing.
    data::FunctionDataChangeNotifier notifier { [] {} };
    std::shared_ptr<platform::SystemClock> clock = std::make_shared<platform::SystemClock>();
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<accounts::CariAccountService> accounts;
    std::unique_ptr<accounts::SupplierService> suppliers;
    platform::NoPrintHandOff handOff;

    Fixture()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        // The account tables have to be there before the inserts below, so the migrations are
        // hooked into the opening of the database. The hook must be added before config is moved
        // away.
        config.afterOpen.push_back([](data::Sql& sql) { accounts::runCurrentAccountMigrations(sql, platform::SystemClock()); });
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([](data::Sql& sql) {
              std::mt19937 random(20261216);
              const QStringList first { QStringLiteral("Ayşe"), QStringLiteral("Mehmet"), QStringLiteral("İsmail"), QStringLiteral("Çağla"),
                  QStringLiteral("Oğuz"), QStringLiteral("Şule"), QStringLiteral("Ümit"), QStringLiteral("Işıl") };
              const QStringList last { QStringLiteral("Yılmaz"), QStringLiteral("Kaya"), QStringLiteral("Demir"), QStringLiteral("Çelik"),
                  QStringLiteral("Şahin"), QStringLiteral("Öztürk"), QStringLiteral("Aydın"), QStringLiteral("Arslan") };
              // Balances run from -5000.00 to 5000.00, drawn as whole cents so that each has at
              // most two decimals.
              std::uniform_int_distribution<int> cents(-500000, 500000);
              sql.transaction([&] {
                  data::Statement account = sql.prepare(QStringLiteral(
                      "INSERT INTO cari_accounts (id, name, type, phone, balance, tckn_vkn, created_at) VALUES (?, ?, ?, ?, ?, ?, "
                      "'2025-01-01T00:00:00.000000')"));
                  for (int i = 1; i <= kAccounts; ++i) {
                      account.bind(1, qint64(i));
                      // The eight first and eight last names give only 64 pairs, so the running
                      // number is what makes each name different. It also gives the digit searches
                      // something to find.
                      account.bind(2, QStringLiteral("%1 %2 %3").arg(first[random() % first.size()], last[random() % last.size()]).arg(i));
                      account.bind(3, i % 4 == 0 ? QStringLiteral("supplier") : QStringLiteral("customer"));
                      // The number is padded with zeros to nine digits, so 1234567 becomes
                      // 05001234567. Every phone therefore starts with 05, and that keystroke
                      // matches all the accounts in the bare scan.
                      account.bind(4, QStringLiteral("05%1").arg(qint64(random() % 1000000000), 9, 10, QLatin1Char('0')));
                      account.bind(5, cents(random) / 100.0);
                      // The offset keeps every number at eleven digits, with no leading zero.
                      account.bind(6, QString::number(10000000000LL + random() % 89999999999LL));
                      account.step();
                      // A stepped SQLite statement has to be reset before it can be bound again.
                      // All six values are bound anew on each pass, so nothing carries over from
                      // the account before.
                      account.reset();
                  }
                  data::Statement movement = sql.prepare(QStringLiteral(
                      "INSERT INTO cari_transactions (customer_id, amount, type, date, description) VALUES (?, ?, ?, ?, ?)"));
                  const QDateTime start(QDate(2024, 1, 1), QTime(9, 0));
                  // One movement an hour from 1 January 2024 reaches into late July, so the
                  // statement covers months of entries in date order. Every third one is a
                  // payment, 1,667 of the 5,000, and the rest are debts.
                  for (int i = 0; i < kStatementMovements; ++i) {
                      movement.bind(1, kStatementAccount);
                      movement.bind(2, (random() % 100000 + 1) / 100.0);
                      movement.bind(3, i % 3 == 0 ? QStringLiteral("payment") : QStringLiteral("debt"));
                      movement.bind(4, start.addSecs(qint64(i) * 3600).toString(Qt::ISODateWithMs));
                      // Every fifth movement has no description. It is bound as an empty QVariant
                      // rather than skipped, since a skipped bind could leave the previous row's
                      // text in place.
                      movement.bind(5, i % 5 == 0 ? QVariant() : QVariant(QStringLiteral("Veresiye satış Fiş #%1").arg(i + 1)));
                      movement.step();
                      movement.reset();
                  }
              });
          })
            .waitForFinished();
        accounts = std::make_unique<accounts::CariAccountService>(*db, notifier, clock);
        suppliers = std::make_unique<accounts::SupplierService>(*db, notifier, clock);
    }

    // Hands the screen plain pointers into this fixture, so a screen must be gone before the
    // fixture is.
    accounts::ui::CariScreenServices services()
    {
        accounts::ui::CariScreenServices s;
        s.accounts = accounts.get();
        s.suppliers = suppliers.get();
        s.database = db.get();
        s.clock = clock;
        s.printHandOff = &handOff;
        // Grants every right at once, so no refusal changes what the benchmark measures.
        s.checkRight = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
        return s;
    }
};

// Built on the first call and shared by both benchmarks, so the 20,000 accounts are written once.
// Both call it before their timing loop, which keeps the filling out of the library's own time.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Handles the events already waiting, then paints. The order matters: queued changes have to reach
// the widgets first, or the paint would show the old rows. Unlike update(), repaint() paints
// before it returns, so the cost falls inside the caller's clock.
void settle(QWidget* screen)
{
    QApplication::processEvents();
    screen->repaint();
}

// A name typed letter by letter, then a number, then the common start of the phones. The texts are
// already in lower case because the bare scan lowers only the account's side before comparing.
const QStringList kKeystrokes { QStringLiteral("a"), QStringLiteral("ay"), QStringLiteral("ayş"), QStringLiteral("ayşe"),
    QStringLiteral("ayşe "), QStringLiteral("ayşe y"), QStringLiteral("ayşe yı"), QStringLiteral("ayşe yıl"), QStringLiteral("1"),
    QStringLiteral("12"), QStringLiteral("123"), QStringLiteral("05") };

void BM_CurrentAccountsSearch(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        const QVariantMap admin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };
        accounts::ui::CurrentAccountsScreen screen(f.services(), admin);
        screen.resize(1366, 768);
        screen.show();
        // Loading finishes through the event loop, so events are pumped here. The deadline keeps a
        // load that never ends from hanging the run.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (screen.isLoading() && Clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        settle(&screen);

        // The bare scan over the same accounts, best of three per keystroke.
        QList<accounts::CariAccount> all = screen.accounts();
        double bareWorst = 0;
        // The best of three rounds removes noise from each query, and the slowest query then
        // stands for the scan: bests of 4 ms and 6 ms give 6.
        for (const QString& query : kKeystrokes) {
            double best = 1e9;
            for (int round = 0; round < 3; ++round) {
                const auto start = Clock::now();
                qsizetype found = 0;
                // Joining name and phone lets one search cover both, and a missing phone counts as
                // empty text. The lowering stays inside the timed loop on purpose, because it is
                // part of the cost being compared.
                for (const accounts::CariAccount& account : all)
                    found += core::turkishLower(account.name + QLatin1Char(' ') + account.phone.value_or(QString())).contains(query) ? 1 : 0;
                benchmark::DoNotOptimize(found);
                best = std::min(best, millis(Clock::now() - start));
            }
            bareWorst = std::max(bareWorst, best);
        }

        double worst = 0;
        for (int tab : { 0, 1 }) {
            // The tab change is settled before the first keystroke, so its cost is not charged to
            // the search.
            screen.tabBar()->setCurrentIndex(tab);
            settle(&screen);
            for (const QString& query : kKeystrokes) {
                const auto start = Clock::now();
                // setText() emits textChanged before it returns, so filtering connected directly
                // to it runs here, and settle() adds what was queued and the paint. The slowest of
                // the 24 searches, twelve in each tab, is the one reported.
                screen.searchField()->setText(query);
                settle(&screen);
                worst = std::max(worst, millis(Clock::now() - start));
            }
            // Clearing is done off the clock, so the next tab starts from the unfiltered list.
            screen.searchField()->clear();
            settle(&screen);
        }
        bench::targetCounter(state, "keystroke_ms", worst, bench::Bound::atMost, 50);
        // The lower limit keeps the division from hitting zero. A worst keystroke of 12 ms against
        // a bare scan of 5 ms gives 2.4, within the bound of 3.
        bench::targetCounter(state, "keystroke_vs_bare_scan", worst / std::max(0.001, bareWorst), bench::Bound::atMost, 3);
        state.counters["bare_scan_ms"] = bareWorst;
    }
}
BENCHMARK(BM_CurrentAccountsSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_StatementOfFiveThousandMovements(benchmark::State& state)
{
    Fixture& f = fixture();
    // Account and movements are read once before the loop, so the timed part does not include
    // fetching them.
    const std::optional<accounts::CariAccount> account = f.accounts->getCariAccount(kStatementAccount).result();
    const QList<accounts::CariMovement> movements = f.accounts->listCariTransactions(kStatementAccount).result();
    for (auto _ : state) {
        // A timer on the UI thread shows how long the event loop is held up meanwhile.
        double longestStall = 0;
        auto last = Clock::now();
        QTimer beat;
        beat.setInterval(5);
        // Each beat records the gap since the one before. An idle loop shows about 5 ms; beats at
        // 0, 5 and 85 ms show a stall of 80. The timer is declared after the variables its lambda
        // refers to, so it is destroyed first.
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            longestStall = std::max(longestStall, millis(now - last));
            last = now;
        });
        beat.start();
        const auto start = Clock::now();
        // waitFor keeps this thread's event loop turning while the document is built, which is
        // what lets the timer fire at all. A plain blocking wait would stop the beats.
        const QByteArray pdf = QCoro::waitFor(accounts::buildCariStatementPdf(*f.db, *f.clock, *account, movements));
        const double elapsed = millis(Clock::now() - start);
        beat.stop();
        benchmark::DoNotOptimize(pdf.size());
        bench::targetCounter(state, "statement_s", elapsed / 1000, bench::Bound::atMost, 2);
        bench::targetCounter(state, "statement_ui_stall_ms", longestStall, bench::Bound::atMost, 250);
        state.counters["pdf_kib"] = pdf.size() / 1024.0;
    }
}
BENCHMARK(BM_StatementOfFiveThousandMovements)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
