// The customers section over 20,000 customers: the longest stall of the UI thread while the screen
// opens and loads, and each search keystroke until the table has refiltered and repainted. And the
// customer export, written off the UI thread through the program's spreadsheet writer, against bare
// libxlsxwriter writing the same cells in the same run, with the longest UI stall meanwhile. The
// fixture is generated with a fixed seed.

#include "accounts/cari_account_service.h"
#include "accounts/customer_actions.h"
#include "accounts/customer_records.h"
#include "accounts/customer_service.h"
#include "accounts/ui/customers_screen.h"
#include "accounts/ui/paginated_account_table.h"
#include "core/excel_export.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "platform/file_opener.h"
#include "support/bench_targets.h"

#include <QApplication>
#include <QCoroTask>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace tarvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

// The fixture inserts exactly this many rows, and the opening benchmark compares the screen's row
// count with it, so both sides follow one constant.
constexpr int kCustomers = 20000;

double millis(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The longest gap between beats of a 5 ms timer on the UI thread while it runs.
class StallWatch {
public:
    // Watching starts with construction: m_last is set before the timer starts, so the first gap
    // is measured from this moment and not from the first beat. The lambda holds this, and the
    // connection ends with m_beat, which is a member.
    StallWatch()
    {
        m_beat.setInterval(5);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const auto now = SteadyClock::now();
            m_longest = std::max(m_longest, millis(now - m_last));
            m_last = now;
        });
        m_last = SteadyClock::now();
        m_beat.start();
    }
    // Adds the gap still open since the last beat, so a stall that has not yet let the timer fire
    // is counted too. If the last beat came 80 ms ago and the worst finished gap was 12 ms, the
    // answer is 80. The timer keeps running afterwards.
    double longest()
    {
        m_longest = std::max(m_longest, millis(SteadyClock::now() - m_last));
        return m_longest;
    }

private:
    QTimer m_beat;
    SteadyClock::time_point m_last;
    double m_longest = 0;
};

// Reports success without opening anything, so no outside program starts through this opener and
// disturbs the timing.
class NoOpener final : public platform::FileOpener {
public:
    bool openFile(const QString&) override { return true; }
    bool openUrl(const QUrl&) override { return true; }
};

// The order of the members matters. They are destroyed in reverse, so the two services go before
// the database they were built on, and the database goes before the temporary folder that holds
// its file.
struct Fixture {
    QTemporaryDir dir;
    data::FunctionDataChangeNotifier notifier { [] {} };
    std::shared_ptr<platform::SystemClock> clock = std::make_shared<platform::SystemClock>();
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<accounts::CariAccountService> accounts;
    std::unique_ptr<accounts::CustomerService> customers;
    NoOpener opener;

    // Seeds the database first and waits for it, so the services are created over a table that is
    // already full.
    Fixture()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([](data::Sql& sql) {
              std::mt19937 random(20261216);
              const QStringList first { QStringLiteral("Ayşe"), QStringLiteral("Mehmet"), QStringLiteral("İsmail"), QStringLiteral("Çağla"),
                  QStringLiteral("Oğuz"), QStringLiteral("Şule"), QStringLiteral("Ümit"), QStringLiteral("Işıl") };
              const QStringList last { QStringLiteral("Yılmaz"), QStringLiteral("Kaya"), QStringLiteral("Demir"), QStringLiteral("Çelik"),
                  QStringLiteral("Şahin"), QStringLiteral("Öztürk"), QStringLiteral("Aydın"), QStringLiteral("Arslan") };
              // Divided by 100 below, this gives balances from -2000.00 to 8000.00, so the table
              // holds negative and positive ones.
              std::uniform_int_distribution<int> cents(-200000, 800000);
              // One transaction holds all the inserts; without it SQLite would commit each of the
              // 20,000 rows on its own.
              sql.transaction([&] {
                  data::Statement customer = sql.prepare(QStringLiteral(
                      "INSERT INTO cari_accounts (id, name, type, phone, balance, tckn_vkn, address, created_at) "
                      "VALUES (?, ?, 'customer', ?, ?, ?, ?, '2025-01-01T00:00:00.000000')"));
                  for (int i = 1; i <= kCustomers; ++i) {
                      customer.bind(1, qint64(i));
                      // The running number at the end keeps every name distinct although there are
                      // only 64 pairs of first and last names.
                      customer.bind(2, QStringLiteral("%1 %2 %3").arg(first[random() % first.size()], last[random() % last.size()]).arg(i));
                      // Nine digits padded with zeros follow the "05": a draw of 123456 becomes
                      // 05000123456, so each number has eleven digits.
                      customer.bind(3, QStringLiteral("05%1").arg(qint64(random() % 1000000000), 9, 10, QLatin1Char('0')));
                      customer.bind(4, cents(random) / 100.0);
                      // The generator yields at most 4294967295, so the results run from
                      // 10000000000 to 14294967295 and have eleven digits each.
                      customer.bind(5, QString::number(10000000000LL + random() % 89999999999LL));
                      customer.bind(6, QStringLiteral("Atatürk Cd. No %1").arg(i % 300));
                      customer.step();
                      customer.reset();
                  }
              });
          })
            .waitForFinished();
        accounts = std::make_unique<accounts::CariAccountService>(*db, notifier, clock);
        customers = std::make_unique<accounts::CustomerService>(*db, notifier, clock);
    }

    // Builds a new set of services for each screen. Apart from the actions and the clock, which
    // are shared pointers, the set holds plain pointers into the fixture, so a screen must not
    // outlive it.
    accounts::ui::CustomerScreenServices services()
    {
        accounts::ui::CustomerScreenServices s;
        // The callback given to the actions answers true at once, so nothing waits there for a
        // person.
        s.actions = std::make_shared<accounts::CustomerActions>(
            *customers, *accounts, [](QString, QString) -> QCoro::Task<bool> { co_return true; });
        s.customers = customers.get();
        s.accounts = accounts.get();
        s.database = db.get();
        s.clock = clock;
        s.exportPlatform.folders.downloads = dir.filePath(QStringLiteral("Downloads"));
        // The export benchmark looks for the finished workbook in this folder, so the two paths
        // have to change together.
        s.exportPlatform.folders.documents = dir.filePath(QStringLiteral("Belgeler"));
        s.exportPlatform.opener = &opener;
        return s;
    }
};

// Built on the first call and kept for the whole process. Both benchmarks call it before their
// loops, so seeding stays out of the measured figures, and the second one reuses the rows.
Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Delivers the pending events first and then paints at once. Since repaint() does not wait for the
// event loop, the painting cost falls inside the caller's timing.
void settle(QWidget* screen)
{
    QApplication::processEvents();
    screen->repaint();
}

// Sends one key press per character with key code 0, so the text of the event alone decides what
// is inserted. sendEvent() returns after the field has handled the press.
void typeInto(QLineEdit* field, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }
}

const QVariantMap kAdmin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };

void BM_CustomersOpenAndSearch(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        double openStall = 0;
        {
            // The watch is created before the screen, so the constructor and show() count towards
            // the opening stall as well as the loading.
            StallWatch watch;
            accounts::ui::CustomersScreen screen(f.services(), kAdmin);
            screen.resize(1366, 768);
            screen.show();
            // A load that never ends leaves this loop after a minute, and the row count check
            // below then reports it.
            const auto deadline = SteadyClock::now() + std::chrono::seconds(60);
            while (screen.isLoading() && SteadyClock::now() < deadline)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            settle(&screen);
            openStall = watch.longest();
            // SkipWithError marks the run as failed but does not leave the function; the search
            // part still runs.
            if (screen.rows().size() != kCustomers)
                state.SkipWithError("the screen did not load every customer");

            QLineEdit* search = screen.table()->compactSearchField();
            double worst = 0;
            for (const QString& query : { QStringLiteral("ayşe yıl"), QStringLiteral("0512"), QStringLiteral("çelik 1") }) {
                // Each of the 19 characters in the three queries is timed alone, from the key
                // press to the finished repaint, and only the slowest one is reported.
                for (const QChar c : query) {
                    const auto start = SteadyClock::now();
                    typeInto(search, QString(c));
                    settle(&screen);
                    worst = std::max(worst, millis(SteadyClock::now() - start));
                }
                // clear() emits textChanged but not textEdited, so a space is typed and erased
                // again to end on an empty field through real key events. This happens between
                // queries and is not timed.
                search->clear();
                typeInto(search, QStringLiteral(" "));
                QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
                QApplication::sendEvent(search, &back);
                settle(&screen);
            }
            bench::targetCounter(state, "keystroke_ms", worst, bench::Bound::atMost, 50);
        }
        // The value was taken before the first search, so keystrokes have no part in it.
        bench::targetCounter(state, "open_stall_ms", openStall, bench::Bound::atMost, 50);
    }
}
// One iteration is enough, because the results are the counters set in the body and not the time
// the library takes per iteration.
BENCHMARK(BM_CustomersOpenAndSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

double bareWriteMs(const QString& path, const QStringList& headers, const QList<QVariantList>& rows)
{
    const auto start = SteadyClock::now();
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Müşteriler");
    for (int c = 0; c < headers.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), headers.at(c).toUtf8().constData(), nullptr);
    // Row 0 holds the headers, so the data begins at row 1.
    lxw_row_t r = 1;
    for (const QVariantList& row : rows) {
        for (int c = 0; c < row.size(); ++c) {
            const QVariant& value = row.at(c);
            if (value.typeId() == QMetaType::QString)
                worksheet_write_string(sheet, r, lxw_col_t(c), value.toString().toUtf8().constData(), nullptr);
            else
                worksheet_write_number(sheet, r, lxw_col_t(c), value.toDouble(), nullptr);
        }
        ++r;
    }
    // libxlsxwriter assembles and writes the file when the workbook is closed, so this call
    // belongs inside the timing. It also frees the workbook.
    workbook_close(workbook);
    return millis(SteadyClock::now() - start);
}

void BM_CustomersExportAgainstBareWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<accounts::AccountTableRow> rows = f.accounts->listCustomerAccountSummaries().result();
    for (auto _ : state) {
        const QList<QVariantList> cells = accounts::customerExportRows(rows);
        // The better of two rounds becomes the baseline, so a slow first round does not flatter
        // the export. The starting value is just higher than any real time in milliseconds.
        double bare = 1e9;
        for (int round = 0; round < 2; ++round)
            bare = std::min(bare, bareWriteMs(f.dir.filePath(QStringLiteral("bare.xlsx")), accounts::customerExportHeaders(), cells));

        accounts::ui::CustomersScreen screen(f.services(), kAdmin);
        screen.resize(1366, 768);
        screen.show();
        const auto deadline = SteadyClock::now() + std::chrono::seconds(60);
        while (screen.isLoading() && SteadyClock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        settle(&screen);

        // Connected before the export starts, so a signal sent early is not missed.
        bool finished = false;
        QObject::connect(&screen, &accounts::ui::CustomersScreen::exportFinished, [&] { finished = true; });
        // Created after the screen has loaded and settled, so the opening stall does not leak into
        // the export's figure.
        StallWatch watch;
        const auto start = SteadyClock::now();
        screen.exportCustomersExcel();
        // The limit is a minute past the loading deadline, which leaves the export between one and
        // two minutes, depending on how long the load took.
        while (!finished && SteadyClock::now() < deadline + std::chrono::seconds(60))
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        const double measured = millis(SteadyClock::now() - start);
        const double stall = watch.longest();
        // The signal alone is not taken as proof: the workbook named after the current date must
        // exist in the documents folder too.
        if (!finished || !QFile::exists(f.dir.filePath(QStringLiteral("Belgeler/musteri_listesi_%1.xlsx"))
                                                  .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))))
            state.SkipWithError("the export did not write its file");
        state.counters["bare_ms"] = bare;
        state.counters["export_ms"] = measured;
        // The lower limit of 0.001 keeps the division away from zero. A bare write of 400 ms and
        // an export of 600 ms give 1.5, within the bound of 2.
        bench::targetCounter(state, "export_ratio_vs_bare", measured / std::max(0.001, bare), bench::Bound::atMost, 2);
        bench::targetCounter(state, "export_ui_stall_ms", stall, bench::Bound::atMost, 50);
    }
}
BENCHMARK(BM_CustomersExportAgainstBareWrite)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
