// The sales screen, offscreen, over generated catalogues (fixed seed), each figure against an honest
// baseline measured in the same run:
// (a) opening the screen until its grid shows the first category, at 5,000, 50,000 and 500,000 products,
//     against opening it over an empty database; with the peak resident memory while it opens;
// (b) one keystroke in the search field until the grid holds the first page of what the text finds,
//     at 5,000 and 500,000 products, against the raw SQLite statement that finds the same products
//     (LIKE over name and barcode, first page, on a connection of its own);
// (c) a known barcode typed by the scanner until its row (new or merged) is laid out in the cart page's
//     view, 1,000 scans over 500 codes at 50,000 products, against the raw indexed SQLite lookup of the
//     same codes.
// The search table is brought up to date once after the catalogue is generated, as a shop's database
// keeps it; that one-off fold is shown as its own figure.

#include "catalog/catalog_schema.h"
#include "catalog/category_service.h"
#include "catalog/product_store.h"
#include "core/pos_preferences.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "devices/barcode_scanner_service.h"
#include "platform/clock.h"
#include "register/shift_service.h"
#include "sales/campaign_store.h"
#include "sales/sales_catalog_search.h"
#include "sales/ui/cart_side.h"
#include "sales/ui/pos_product_grid.h"
#include "sales/ui/sales_screen.h"
#include "support/bench_targets.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

// Products are dealt out by index modulo this number, so 5,000 products put 500 in each category.
constexpr int kCategories = 10;
// Must not exceed the product count given to measureScans, because its loop collects this many
// different products before it goes on.
constexpr int kDistinctCodes = 500;
constexpr int kScans = 1000;
// With 15 rounds the median is the eighth value in sorted order.
constexpr int kKeystrokeRounds = 15;
// Used both as the LIMIT of the raw search and as the cap on the rows expected in the grid, so the
// two sides are asked for the same page.
constexpr int kPage = sales::SalesScreenState::kGridPage;

// Names take these words in turn, so "p" and "pey" each match the names of one product in eight,
// those with "Peynir".
const QStringList kWords { QStringLiteral("Peynir"), QStringLiteral("Ayran"), QStringLiteral("Zeytin"),
    QStringLiteral("Makarna"), QStringLiteral("Deterjan"), QStringLiteral("Çikolata"), QStringLiteral("Süt"),
    QStringLiteral("Bisküvi") };

double millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Pads the index to 11 digits behind the prefix, giving 13 in all: 42 becomes 8600000000042.
// Different indexes give different codes.
QString barcodeOf(int i)
{
    return QStringLiteral("86%1").arg(i, 11, 10, QLatin1Char('0'));
}

template <typename Pred>
void spinUntil(Pred done)
{
    // Tests the condition before handling any events, then pumps the event loop for up to 5 ms at
    // a time between tests. Blocking instead would stop the timers, painting and queued results of
    // this thread that the condition waits for.
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Keeps the task alive in its parameter while events are handled, so coroutine steps that resume
// on this thread can run.
template <typename Task>
void awaitTask(Task task)
{
    spinUntil([&] { return task.isReady(); });
}

// Nearest rank on a sorted copy. For 1,000 values and p = 0.99 it computes 989.01 + 0.5 and takes
// index 989. The list must hold at least one value, because size() - 1 wraps around on an empty
// one.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values.at(at);
}

// kB of a line of /proc/self/status ("VmHWM:", "VmRSS:").
double statusKb(const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // From "VmHWM:  123456 kB" the key is cut off, the rest trimmed, and the first word gives
    // 123456. The result is 0 when no line matches.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble();
    return 0;
}

// The peak resident memory starts again from what the process holds now.
void resetPeakMemory()
{
    // Returns freed heap pages to the system first, so memory left over from an earlier screen
    // weighs less in the new peak. Writing 5 to clear_refs then makes Linux reset VmHWM to the
    // current resident size.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// One database with a generated catalogue and the real sales screen shown over it.
struct Screen {
    // Members are destroyed in reverse order, so the folder declared first is removed last, after
    // the database and the services that use it.
    QTemporaryDir dir;
    data::FunctionDataChangeNotifier notifier { [] {} };
    std::shared_ptr<platform::ManualClock> clock
        = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(9, 30)));
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<catalog::ProductStore> products;
    std::unique_ptr<catalog::CategoryService> categories;
    std::unique_ptr<sales::CampaignStore> campaigns;
    std::unique_ptr<cashregister::ShiftService> shifts;
    std::unique_ptr<devices::BarcodeScannerService> scanner;
    std::unique_ptr<core::PosPreferences> preferences;
    std::unique_ptr<sales::ui::SalesScreen> screen;
    // Owned here, used by the raw baselines and closed in the destructor.
    sqlite3* raw = nullptr;
    double foldMs = 0;
    double openMs = 0;
    double openPeakMb = 0;
    double openAnonMb = 0;

    // Does all the preparation in order: catalogue, indexes, search table, services, open shift,
    // raw connection and screen. A finished object therefore already holds its opening and folding
    // figures.
    explicit Screen(int productCount)
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([productCount](data::Sql& sql) {
              // The same seed for every size means that a product has the same price in the small
              // and the large catalogues. Prices run from 1.00 to 500.00.
              std::mt19937 random(20261215);
              std::uniform_int_distribution<int> price(100, 50000);
              sql.transaction([&] {
                  // Clears the categories already in the table, so that only the generated ones
                  // remain.
                  sql.execute(QStringLiteral("DELETE FROM product_categories"));
                  for (int c = 0; c < kCategories; ++c)
                      sql.execute(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) "
                                                 "VALUES (?, ?, ?, 1)"),
                          { QStringLiteral("kategori-%1").arg(c), QStringLiteral("Kategori %1").arg(c), c });
                  data::Statement product = sql.prepare(QStringLiteral(
                      "INSERT INTO products (barcode, name, category, stock, price, buy_price, vat_rate, unit_type, "
                      "is_stock_tracked) VALUES (?, ?, ?, 1000000, ?, 0, 20, 'Adet', 1)"));
                  // Index 12 becomes "Deterjan 12 Ürün" in "Kategori 2", since 12 % 8 is 4 and 12
                  // % 10 is 2. Rows are added in index order to a new table, so index i gets id i
                  // + 1, which measureScans relies on.
                  for (int i = 0; i < productCount; ++i) {
                      product.bind(1, barcodeOf(i));
                      product.bind(2, QStringLiteral("%1 %2 Ürün").arg(kWords.at(i % kWords.size())).arg(i));
                      product.bind(3, QStringLiteral("Kategori %1").arg(i % kCategories));
                      product.bind(4, price(random) / 100.0);
                      product.step();
                      product.reset();
                  }
              });
          })
            .waitForFinished();
        // The indexes the program makes on every opening (the barcode index among them).
        db->run([](data::Sql& sql) { catalog::prepareCatalogSchema(sql); }).waitForFinished();
        const auto folding = Clock::now();
        // Works in batches of up to 50,000 and repeats while a call returns the full batch size.
        // The first smaller return ends the loop.
        db->run([](data::Sql& sql) {
              while (sales::refreshProductSearch(sql, 50000) == 50000) { }
          })
            .waitForFinished();
        foldMs = millis(Clock::now() - folding);
        products = std::make_unique<catalog::ProductStore>(*db, notifier, clock, dir.path());
        categories = std::make_unique<catalog::CategoryService>(*db, notifier, clock);
        campaigns = std::make_unique<sales::CampaignStore>(*db, notifier, clock);
        shifts = std::make_unique<cashregister::ShiftService>(*db, *clock, notifier);
        scanner = std::make_unique<devices::BarcodeScannerService>(*clock);
        preferences = std::make_unique<core::PosPreferences>(*db);
        awaitTask(categories->ensureCategoriesLoaded());
        // The shift has to be open before the screen is made, because open() finishes by waiting
        // until the screen's state has a shift id.
        awaitTask(shifts->openShift(1, 0));
        // Opened read-only, so the baselines cannot change the data under the screen.
        if (sqlite3_open_v2(db->databasePath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("the raw connection did not open");
        open();
    }
    ~Screen()
    {
        // The screen goes first, while the services its setup refers to still exist.
        screen.reset();
        sqlite3_close(raw);
    }

    // The screen made and shown until its grid shows the first category (or says it has nothing).
    void open()
    {
        // Done before the clock starts, so trimming the heap does not count towards the opening
        // time.
        resetPeakMemory();
        const auto start = Clock::now();
        const QVariantMap record { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Kasiyer") },
            { QStringLiteral("role"), QStringLiteral("ADMIN") } };
        // The services are built in a callback because they need the ui object that the screen
        // passes in. The callback also refers to this Screen object, which must therefore outlive
        // the SalesScreen.
        sales::ui::SalesScreenSetup setup {
            .services = [this, record](sales::SalesScreenUi& ui) {
                return sales::SalesScreenServices {
                    .database = *db,
                    .products = *products,
                    .categories = *categories,
                    .campaigns = *campaigns,
                    .barcodeLookup = nullptr,
                    .scanner = *scanner,
                    .shifts = *shifts,
                    .clock = *clock,
                    .ui = ui,
                    .user = sales::ui::salesScreenUserFromRecord(record),
                    .businessProfile = nullptr,
                    .activeBranchId = {},
                    .activeBranchName = {},
                    .posPreferences = {},
                    .refreshTableOrderCount = {},
                    .activeTableOrderCount = {},
                    .loadModifierGroups = {},
                    .displaySink = nullptr,
                };
            },
            .preferences = *preferences,
            .hardware = nullptr,
            .display = {},
            .kiosk = false,
            .exitKiosk = {},
            .actions = {},
            .hardwareStatus = {},
            .images = {},
        };
        screen = std::make_unique<sales::ui::SalesScreen>(std::move(setup));
        // A fixed size keeps the number of visible grid cells, and so the layout work, the same
        // for every catalogue.
        screen->resize(1280, 800);
        screen->show();
        // The catalogue and the grid finish separately, so both are awaited. The extra round of
        // events after this lets pending layout and painting run before the time is taken.
        spinUntil([this] { return !screen->state().catalogueLoading() && !screen->grid()->isLoading(); });
        QApplication::processEvents();
        openMs = millis(Clock::now() - start);
        // Read before the wait for the shift, so the figure ends with the opening itself. Dividing
        // by 1,024 turns kB into MB.
        openPeakMb = statusKb("VmHWM:") / 1024.0;
        // The peak counts the database file's pages that the reading connection maps as well.
        openAnonMb = statusKb("RssAnon:") / 1024.0;
        spinUntil([this] { return screen->state().openShiftId().has_value(); });
    }

    // The raw statement that finds the first page of the same products, timed alone.
    double rawSearch(const QString& query)
    {
        // Preparing is left out of the time. Binding and stepping are in it.
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, "SELECT id FROM products WHERE name LIKE ?1 OR barcode LIKE ?1 ORDER BY id LIMIT ?2",
            -1, &statement, nullptr);
        // A pattern that starts with % cannot use an index to seek, so SQLite tests the products
        // in id order until the page is full. Common text stops early, while rare text reads on
        // through the table. LIKE ignores ASCII case by default, so "pey" finds "Peynir".
        const QByteArray pattern = (QLatin1Char('%') + query + QLatin1Char('%')).toUtf8();
        const auto start = Clock::now();
        // SQLITE_STATIC makes no copy, so the pattern has to live until the statement is
        // finalized, as this local does.
        sqlite3_bind_text(statement, 1, pattern.constData(), int(pattern.size()), SQLITE_STATIC);
        sqlite3_bind_int(statement, 2, kPage);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows += sqlite3_column_int64(statement, 0) > 0;
        const double ms = millis(Clock::now() - start);
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(rows);
        return ms;
    }

    // The indexed lookup of one code on the raw connection.
    double rawLookup(const QString& code)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(raw, "SELECT id, name, price, stock FROM products WHERE barcode = ?1", -1, &statement, nullptr);
        const QByteArray text = code.toUtf8();
        const auto start = Clock::now();
        sqlite3_bind_text(statement, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        qint64 id = 0;
        // Steps until SQLite reports the end, not just to the first row. The generated codes are
        // unique, so one row comes back.
        while (sqlite3_step(statement) == SQLITE_ROW)
            id = sqlite3_column_int64(statement, 0);
        const double ms = millis(Clock::now() - start);
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(id);
        return ms;
    }

    // The scanner's keys for one code, then until the code's row shows its new quantity on screen.
    double scan(const QString& code, qint64 productId)
    {
        const sales::Cart& cart = screen->state().activeCart();
        // Worked out before any key is sent: 1 if the product has no line in the cart yet, or 4 if
        // its line stands at 3. Read later, the quantity might already include this scan.
        qint64 expected = 1;
        for (const auto& line : cart.lines)
            if (line.productId == productId)
                expected = line.quantity + 1;
        sales::ui::CartPage* page = screen->cartSide()->page(screen->state().activeCartIndex());
        const auto start = Clock::now();
        // The character travels only in the event's text, as the key code is Key_unknown. The keys
        // go straight to the scanner service, and the Return after them ends the code.
        for (const QChar c : code) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            scanner->handleKeyEvent(key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        scanner->handleKeyEvent(enter);
        spinUntil([&] {
            const auto& rows = page->model()->rows();
            for (int i = 0; i < rows.size(); ++i) {
                // The quantity must match as well as the product. On a merge the row already
                // exists, and the product alone would end the wait at once.
                if (rows.at(i).product.id != productId || rows.at(i).quantity != expected)
                    continue;
                // A row in the model is not enough: the view must have given it a rectangle that
                // lies at least partly inside the viewport. A row scrolled out of sight keeps the
                // wait going.
                const QRect shown = page->view()->visualRect(page->model()->index(i));
                return shown.isValid() && page->view()->viewport()->rect().intersects(shown);
            }
            return false;
        });
        return millis(Clock::now() - start);
    }

    // Types the query into an empty search field and times its last key until the grid holds the first
    // page of what the query finds.
    double keystroke(const QString& query)
    {
        QLineEdit* field = screen->searchField();
        field->setFocus();
        screen->state().clearProductSearch();
        QApplication::processEvents();
        // sendEvent delivers the key before it returns, so the field has handled one character
        // when the next is sent.
        const auto type = [field](QChar c) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        };
        // Types everything but the last character, untimed. A query of one character types nothing
        // here.
        for (qsizetype i = 0; i + 1 < query.size(); ++i)
            type(query.at(i));
        // Lets the search for the shorter text finish, so its work does not run into the timed
        // key.
        spinUntil([this] { return !screen->state().searchRunning(); });
        QApplication::processEvents();
        const QString wanted = query.toLower();
        // Counts the matches by name and barcode up to one page, before the clock starts. At 5,000
        // products "ynir 123" fits only "Peynir 1232 Ürün", so one row is expected.
        qsizetype expected = 0;
        for (const auto& product : screen->state().products()) {
            if (product.name.toLower().contains(wanted) || product.barcode.toLower().contains(wanted))
                ++expected;
            if (expected == kPage)
                break;
        }
        auto* model = screen->grid()->model();
        const auto start = Clock::now();
        type(query.back());
        // The row count alone cannot tell that the new search is done, since "pe" and "pey" find
        // the same products. The state must also hold the whole query with no search running. When
        // nothing matches, the grid's notice is awaited instead.
        spinUntil([&] {
            return screen->state().searchText() == query && !screen->state().searchRunning()
                && (expected == 0 ? !screen->grid()->noticeText().isEmpty() : model->rowCount() == expected);
        });
        return millis(Clock::now() - start);
    }
};

struct ScanFigures {
    double p50 = 0, p99 = 0, max = 0;
};

struct ScanRun {
    ScanFigures screen;
    ScanFigures raw;
};

// Scans into a single cart that keeps growing, so later scans also carry the cost of a longer
// list. Each scan is followed by the raw lookup of the same code.
ScanRun measureScans(int productCount)
{
    Screen s(productCount);
    std::mt19937 random(20260305);
    std::uniform_int_distribution<int> pick(0, productCount - 1);
    std::vector<int> codes;
    // Draws again when a product is already in the list, so the codes are all different.
    while (int(codes.size()) < kDistinctCodes) {
        const int candidate = pick(random);
        if (std::find(codes.begin(), codes.end(), candidate) == codes.end())
            codes.push_back(candidate);
    }
    std::uniform_int_distribution<std::size_t> which(0, codes.size() - 1);
    std::vector<double> times;
    std::vector<double> rawTimes;
    // The first 250 scans take the first 250 codes in turn, so each adds a line. The other 750
    // draw from all 500 codes, so they merge into an existing line or add one for a code not
    // scanned yet.
    for (int i = 0; i < kScans; ++i) {
        // The first pass makes the lines, the rest mostly merges into them.
        const int product = i < kDistinctCodes / 2 ? codes.at(std::size_t(i)) : codes.at(which(random));
        // The product's id is its index plus one, as the catalogue was filled in index order.
        times.push_back(s.scan(barcodeOf(product), product + 1));
        rawTimes.push_back(s.rawLookup(barcodeOf(product)));
    }
    const auto figures = [](const std::vector<double>& t) {
        return ScanFigures { percentile(t, 0.5), percentile(t, 0.99), *std::max_element(t.begin(), t.end()) };
    };
    return { figures(times), figures(rawTimes) };
}

void BM_ScanToCartRow(benchmark::State& state)
{
    for (auto _ : state) {
        const ScanRun run = measureScans(50000);
        state.counters["raw_lookup_p50_ms"] = run.raw.p50;
        state.counters["raw_lookup_p99_ms"] = run.raw.p99;
        state.counters["p50_ms"] = run.screen.p50;
        bench::targetCounter(state, "p99_ms", run.screen.p99, bench::Bound::atMost, 50);
        state.counters["max_ms"] = run.screen.max;
        // The floor of 1e-6 ms keeps the division defined if the raw time rounds down to zero.
        state.counters["p99_vs_raw_lookup"] = run.screen.p99 / std::max(run.raw.p99, 1e-6);
    }
}
BENCHMARK(BM_ScanToCartRow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenAndSearch(benchmark::State& state)
{
    // The counters are named after the length of the query, here 1, 3 and 8. Two queries of the
    // same length would overwrite each other's figures.
    const QStringList queries { QStringLiteral("p"), QStringLiteral("pey"), QStringLiteral("ynir 123") };
    for (auto _ : state) {
        double emptyOpen = 0;
        {
            // The block destroys the empty screen before the large ones are built, so the two are
            // not held in memory together.
            Screen empty(0);
            emptyOpen = empty.openMs;
            state.counters["open_ms_empty"] = empty.openMs;
            state.counters["open_peak_mb_empty"] = empty.openPeakMb;
            state.counters["open_anon_mb_empty"] = empty.openAnonMb;
        }
        // Medians by size and query, kept past the loop because the growth ratio at the end needs
        // both sizes.
        std::map<int, std::map<QString, double>> keystrokes;
        for (const int size : { 5000, 50000, 500000 }) {
            Screen s(size);
            const std::string n = std::to_string(size);
            state.counters["search_fold_ms_" + n] = s.foldMs;
            state.counters["open_ms_" + n] = s.openMs;
            state.counters["open_vs_empty_" + n] = s.openMs / std::max(emptyOpen, 1e-6);
            state.counters["open_anon_mb_" + n] = s.openAnonMb;
            if (size == 500000) {
                bench::targetCounter(state, "open_ms_500000_target", s.openMs, bench::Bound::atMost, 1000);
                bench::targetCounter(state, "open_peak_mb_500000", s.openPeakMb, bench::Bound::atMost, 400);
            } else {
                state.counters["open_peak_mb_" + n] = s.openPeakMb;
            }
            // The middle size is only opened. Searching is measured at the two ends, which the
            // growth ratio compares.
            if (size == 50000)
                continue;
            for (const QString& query : queries) {
                std::vector<double> times;
                std::vector<double> raw;
                // Screen and raw search alternate, so a slow spell of the machine touches both.
                for (int round = 0; round < kKeystrokeRounds; ++round) {
                    times.push_back(s.keystroke(query));
                    raw.push_back(s.rawSearch(query));
                }
                const std::string name = std::to_string(query.size()) + "char_" + n;
                const double median = percentile(times, 0.5);
                keystrokes[size][query] = median;
                if (size == 500000)
                    bench::targetCounter(state, name + "_median_ms", median, bench::Bound::atMost, 10);
                else
                    state.counters[name + "_median_ms"] = median;
                state.counters[name + "_raw_sql_ms"] = percentile(raw, 0.5);
                state.counters[name + "_vs_raw_sql"] = median / std::max(percentile(raw, 0.5), 1e-6);
            }
        }
        // The catalogue grows a hundredfold, while the median may grow at most fivefold: 2 ms at
        // 5,000 products and 6 ms at 500,000 give 3, within the bound.
        for (const QString& query : queries) {
            const std::string key = std::to_string(query.size()) + "char_500000_vs_5000";
            bench::targetCounter(state, key, keystrokes[500000][query] / std::max(keystrokes[5000][query], 1e-6),
                bench::Bound::atMost, 5);
        }
    }
}
// The single iteration builds four databases, so the framework's own time is mostly preparation
// and the counters carry the results.
BENCHMARK(BM_OpenAndSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
