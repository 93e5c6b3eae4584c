// The products management screen over 50,000 products against a raw prepared SELECT of the same rows
// into plain structs, measured in the same run: opening to the first page, each search keystroke,
// quick filter, category and page step until the page, the totals and the critical count are
// current, and a reload of the stock count tab. Fixture generated with a fixed seed.

#include "catalog/product_record.h"
#include "catalog/product_store.h"
#include "catalog/ui/product_list_screen.h"
#include "catalog/ui/products_screen.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "support/catalog_bench_fixture.h"
#include "support/bench_targets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

// At 100 rows a page, the size the first-page check expects, 50,000 products fill page indexes 0
// to 499. The page steps further down count on that, so changing this number means changing them
// too.
constexpr int kProducts = 50000;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Fills the database inherited from bench::CatalogFile and only then calls openStore(), so the
// store opens on a complete table.
struct Fixture : bench::CatalogFile {

    Fixture()
    {
        db->run([](data::Sql& sql) {
              // The seed fixes the generator's sequence. The distribution's mapping is left to the
              // standard library, so prices can differ between toolchains while the stock values,
              // taken with a plain modulo, do not.
              std::mt19937 random(20261215);
              std::uniform_int_distribution<int> price(0, 50000);
              // One transaction around all the inserts; without it SQLite would commit each of the
              // 50,000 rows separately.
              sql.transaction([&] {
                  data::Statement product = sql.prepare(QStringLiteral(
                      "INSERT INTO products (barcode, name, category, stock, price, buy_price, vat_rate, unit_type, "
                      "is_stock_tracked, show_in_menu) VALUES (?, ?, ?, ?, ?, ?, 20, 'Adet', ?, ?)"));
                  for (int i = 0; i < kProducts; ++i) {
                      // Zero-padding to 11 digits after the prefix gives unique 13-character
                      // barcodes: i = 42 becomes 8600000000042.
                      product.bind(1, QStringLiteral("86%1").arg(i, 11, 10, QLatin1Char('0')));
                      // Every seventh product, 7,143 in all, gets the word the keystroke test
                      // types; i = 7 gives "İçecek Ürün 7 çeşit".
                      product.bind(2, QStringLiteral("%1 Ürün %2 çeşit").arg(i % 7 == 0 ? QStringLiteral("İçecek") : QStringLiteral("Gıda")).arg(i));
                      // Every fiftieth product has no category. Those indexes are even, so the
                      // odd-numbered categories keep their full 1,250 rows each, among them the 3
                      // and 39 chosen below.
                      product.bind(3, i % 50 == 0 ? QVariant() : QVariant(QStringLiteral("Kategori %1").arg(i % 40)));
                      // The generator returns an unsigned number, so the cast has to come before
                      // the subtraction for stock to go below zero. The range is -5 to 54.
                      product.bind(4, qint64(random() % 60) - 5);
                      product.bind(5, price(random) / 100.0);
                      product.bind(6, price(random) / 200.0);
                      // 5,556 products are untracked, which leaves 44,444 rows for the tracked
                      // SELECT.
                      product.bind(7, i % 9 == 0 ? 0 : 1);
                      product.bind(8, i % 11 == 0 ? 0 : 1);
                      product.step();
                      // Readies the prepared statement to be bound and stepped again for the next
                      // row.
                      product.reset();
                  }
              });
              // Runs after the inserts because the planner statistics it gathers describe the rows
              // present at that moment.
              sql.exec(QStringLiteral("ANALYZE"));
          })
            .waitForFinished();
        openStore();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Times prepare and read on a separate read-only connection; opening and closing stay outside the
// clock. The where text is appended as it stands, so it must begin with a space.
double rawSelectMs(const QString& path, const QByteArray& where = {})
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = bench::selectAllProducts() + where;
    const auto start = Clock::now();
    sqlite3_prepare_v2(raw, sql.constData(), -1, &stmt, nullptr);
    const std::vector<bench::PlainProduct> rows = bench::readPlainProducts(stmt);
    const double elapsed = millis(Clock::now() - start);
    benchmark::DoNotOptimize(rows.data());
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return elapsed;
}

catalog::ui::ProductsScreenServices services(Fixture& f)
{
    // The database and store pointers are borrowed from the fixture, which is static and so
    // outlives the screens built on it.
    catalog::ui::ProductsScreenServices s;
    s.database = f.db.get();
    s.products = f.store.get();
    s.clock = std::make_shared<platform::SystemClock>();
    return s;
}

// Keeps the event loop turning so that results can reach the screen while it waits. There is no
// time limit: it returns only when done() is true.
template <typename Pred>
void spinUntil(Pred done)
{
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(50);
    }
}

// The step, then the events it caused (layout, paint), until the list is drawn again.
template <typename F>
double stepMs(QWidget* screen, F step)
{
    const auto start = Clock::now();
    step();
    QApplication::processEvents();
    // repaint() paints at once instead of queuing the paint, which puts the drawing inside the
    // measured time.
    screen->repaint();
    return millis(Clock::now() - start);
}

void BM_ProductsScreen(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        double rawBest = 1e9, trackedRawBest = 1e9, openBest = 1e9;
        // Raw reads and screen openings take turns within each round, so both sides of the ratio
        // meet similar machine conditions, and the best of three drops one-off delays.
        for (int round = 0; round < 3; ++round) {
            rawBest = std::min(rawBest, rawSelectMs(f.db->databasePath()));
            trackedRawBest = std::min(trackedRawBest, rawSelectMs(f.db->databasePath(), " WHERE is_stock_tracked = 1 ORDER BY name ASC"));
            const auto start = Clock::now();
            auto screen = std::make_unique<catalog::ui::ProductsScreen>(services(f), catalog::ui::ProductsScreenOptions {});
            screen->resize(1280, 860);
            screen->show();
            spinUntil([&] { return !screen->productsLoading(); });
            QApplication::processEvents();
            screen->repaint();
            openBest = std::min(openBest, millis(Clock::now() - start));
            // SkipWithError marks the run as failed but does not leave the loop; the code after it
            // still runs.
            if (screen->productList()->page().rowCount != 100)
                state.SkipWithError("the first page is not full");
        }

        // One more screen, opened off the clock, serves all the interaction steps below.
        auto screen = std::make_unique<catalog::ui::ProductsScreen>(services(f), catalog::ui::ProductsScreenOptions {});
        screen->resize(1280, 860);
        screen->show();
        spinUntil([&] { return !screen->productsLoading(); });
        catalog::ui::ProductListScreen* list = screen->productList();

        // Steps keep their slowest time, unlike the openings, so a target holds only if every
        // single step meets it.
        double worstKey = 0, worstChip = 0, worstCategory = 0, worstPage = 0;
        const QString typed = QStringLiteral("İÇECEK 1");
        for (int n = 1; n <= typed.size(); ++n)
            worstKey = std::max(worstKey, stepMs(screen.get(), [&] { screen->searchField()->setText(typed.left(n)); }));
        // Deletes the text one character at a time, from seven characters down to none, so the
        // filter steps that follow start with an empty search.
        for (int n = typed.size() - 1; n >= 0; --n)
            worstKey = std::max(worstKey, stepMs(screen.get(), [&] { screen->searchField()->setText(typed.left(n)); }));
        for (catalog::QuickFilter filter : catalog::quickFilters())
            worstChip = std::max(worstChip, stepMs(screen.get(), [&] { list->chooseQuickFilter(filter); }));
        // Cleared off the clock so that the category steps are not narrowed by the last quick
        // filter.
        list->chooseQuickFilter(catalog::QuickFilter::all);
        for (const QString& category : { QStringLiteral("Kategori 3"), QStringLiteral("Diğer"), QStringLiteral("Kategori 39") })
            worstCategory = std::max(worstCategory, stepMs(screen.get(), [&] { list->chooseCategory(category); }));
        // Without a category the list is back to its full length, which the jump to page index 499
        // needs.
        list->chooseCategory(std::nullopt);
        for (int page : { 1, 2, 250, 499, 0 })
            worstPage = std::max(worstPage, stepMs(screen.get(), [&] { list->goToPage(page); }));

        double countBest = 1e9;
        for (int round = 0; round < 3; ++round) {
            // Leaving for another tab and letting it finish makes the next selectTab() a real
            // change of tab, and keeps the movements load out of the count time.
            screen->selectTab(catalog::ProductsTab::movements);
            spinUntil([&] { return !screen->movementsLoading(); });
            const auto start = Clock::now();
            screen->selectTab(catalog::ProductsTab::stockCount);
            spinUntil([&] { return !screen->countLoading(); });
            QApplication::processEvents();
            screen->repaint();
            countBest = std::min(countBest, millis(Clock::now() - start));
        }

        state.counters["raw_select_ms"] = rawBest;
        state.counters["open_to_page_1_ms"] = openBest;
        // Targets scale with the machine: if the raw SELECT takes 40 ms, opening may take 120 ms
        // and a keystroke 20 ms.
        bench::targetCounter(state, "open_vs_raw", openBest / rawBest, bench::Bound::atMost, 3);
        bench::targetCounter(state, "keystroke_vs_raw", worstKey / rawBest, bench::Bound::atMost, 0.5);
        bench::targetCounter(state, "chip_vs_raw", worstChip / rawBest, bench::Bound::atMost, 0.5);
        bench::targetCounter(state, "category_vs_raw", worstCategory / rawBest, bench::Bound::atMost, 0.5);
        bench::targetCounter(state, "page_vs_raw", worstPage / rawBest, bench::Bound::atMost, 0.5);
        state.counters["raw_tracked_select_ms"] = trackedRawBest;
        state.counters["count_reload_ms"] = countBest;
        // Measured against the SELECT of tracked products sorted by name, not the full one.
        bench::targetCounter(state, "count_reload_vs_raw", countBest / trackedRawBest, bench::Bound::atMost, 3);
    }
}
// A single iteration, since the body does its own repeating. The results are in the counters; the
// time the library reports spans the whole body.
BENCHMARK(BM_ProductsScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
