// The recipe management page over 50,000 products (none of them raw materials, so every product is
// offered as an ingredient) against a raw prepared SELECT of the same rows into plain structs in the
// same run: opening until the page is usable, and each quantity keystroke of a 20-row recipe until the
// unit cost shown has changed. Fixture generated with a fixed seed.

#include "catalog/recipe_store.h"
#include "catalog/ui/catalog_editor_services.h"
#include "catalog/ui/recipe_management_screen.h"
#include "catalog/ui/recipe_rows_editor.h"
#include "support/bench_targets.h"
#include "support/catalog_bench_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <random>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 50000;
constexpr int kRecipeRows = 20;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The recipe store is a member here and the database belongs to the base, so the store is
// destroyed first.
struct Fixture : bench::CatalogFile {
    qint64 dish = 0;
    std::unique_ptr<catalog::RecipeStore> recipes;

    Fixture()
    {
        // Waits for the insert work and takes the new dish's id from it, which the benchmark later
        // uses to choose the main product.
        dish = db->run([](data::Sql& sql) {
                     std::mt19937 random(20261216);
                     // Starts at 1, so no ingredient has a zero price: sale prices run from 0.01
                     // to 500.00 and buy prices from 0.0025 to 125.00.
                     std::uniform_int_distribution<int> price(1, 50000);
                     sql.transaction([&] {
                         data::Statement product = sql.prepare(QStringLiteral(
                             "INSERT INTO products (barcode, name, category, stock, price, buy_price, vat_rate, unit_type, "
                             "is_stock_tracked, is_raw_material) VALUES (?, ?, 'Mutfak', ?, ?, ?, 10, ?, 1, 0)"));
                         for (int i = 0; i < kProducts; ++i) {
                             product.bind(1, QStringLiteral("87%1").arg(i, 11, 10, QLatin1Char('0')));
                             product.bind(2, QStringLiteral("Malzeme %1 çeşit").arg(i));
                             product.bind(3, qint64(random() % 500));
                             product.bind(4, price(random) / 100.0);
                             product.bind(5, price(random) / 400.0);
                             // Every third ingredient is measured in "Gr" and the others in
                             // "Adet", so the recipe mixes both units.
                             product.bind(6, i % 3 == 0 ? QStringLiteral("Gr") : QStringLiteral("Adet"));
                             product.step();
                             product.reset();
                         }
                     });
                     // Inserted after the ingredients, so it does not shift their ids, which the
                     // recipe rows below rely on. It brings the inserted products to 50,001.
                     const qint64 id = sql.insert(QStringLiteral("INSERT INTO products (name, price) VALUES ('Menü Tabağı', 250)"));
                     const qint64 recipe = sql.insert(QStringLiteral("INSERT INTO recipes (product_id, name, created_at, updated_at) "
                                                                     "VALUES (?, 'Menü Tabağı', '2026-01-01', '2026-01-01')"),
                         { id });
                     // Spreads 20 different ingredients across the table: ids 1, 2312, 4623 and so
                     // on up to 43910, with quantities from 1.5 to 20.5. This needs the ingredient
                     // ids to run from 1 without gaps.
                     for (int i = 0; i < kRecipeRows; ++i)
                         sql.execute(QStringLiteral("INSERT INTO recipe_items (recipe_id, ingredient_product_id, quantity) VALUES (?, ?, ?)"),
                             { recipe, qint64(1 + i * 2311), 1.5 + i });
                     // Comes after all the inserts so that the planner statistics cover the full
                     // tables.
                     sql.exec(QStringLiteral("ANALYZE"));
                     return id;
                 })
                   .result();
        openStore();
        // Created after the data is in place, on the same database and notifier as the rest of the
        // fixture.
        recipes = std::make_unique<catalog::RecipeStore>(*db, notifier, std::make_shared<platform::SystemClock>());
    }
};

Fixture& fixture()
{
    // Filled on the first call, which the benchmark makes before its loop, so building the table
    // is not part of any timing.
    static Fixture f;
    return f;
}

// The clock covers preparing the statement and reading the rows, not opening or closing the
// connection. The elapsed time is taken before the rows are freed.
double rawSelectMs(const QString& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = bench::selectAllProducts();
    const auto start = Clock::now();
    sqlite3_prepare_v2(raw, sql.constData(), -1, &stmt, nullptr);
    const std::vector<bench::PlainProduct> rows = bench::readPlainProducts(stmt);
    const double elapsed = millis(Clock::now() - start);
    benchmark::DoNotOptimize(rows.data());
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return elapsed;
}

catalog::CatalogEditorServices services(Fixture& f)
{
    // Hands out borrowed pointers; the static fixture keeps them valid for every screen.
    catalog::CatalogEditorServices s;
    s.database = f.db.get();
    s.products = f.store.get();
    s.recipes = f.recipes.get();
    return s;
}

template <typename Pred>
void spinUntil(Pred done)
{
    // Loading finishes through the event loop, so waiting must process events rather than just
    // sleep. It ends only when the condition holds.
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(50);
    }
}

void BM_RecipeScreen(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        double rawBest = 1e9, openBest = 1e9;
        for (int round = 0; round < 3; ++round) {
            rawBest = std::min(rawBest, rawSelectMs(f.db->databasePath()));
            // Starts before the constructor, so building the widgets counts as part of opening.
            // Closing the screen at the end of the round does not.
            const auto start = Clock::now();
            auto screen = std::make_unique<catalog::ui::RecipeManagementScreen>(services(f));
            screen->resize(1280, 860);
            screen->show();
            spinUntil([&] { return !screen->isLoading(); });
            QApplication::processEvents();
            screen->repaint();
            openBest = std::min(openBest, millis(Clock::now() - start));
            // Checks that the box was really filled, since a half-loaded page would give a
            // flattering time. It runs after the clock has stopped.
            if (screen->mainProductBox()->count() != kProducts + 1)
                state.SkipWithError("the main products are not all offered");
        }

        auto screen = std::make_unique<catalog::ui::RecipeManagementScreen>(services(f));
        screen->resize(1280, 860);
        screen->show();
        spinUntil([&] { return !screen->isLoading(); });
        screen->chooseMainProduct(f.dish);
        // Waits for the 20 rows as well as the loading flag, because the flag alone could read as
        // finished before the chosen recipe has appeared.
        spinUntil([&] { return !screen->isLoading() && screen->rowsEditor()->rowWidgets().size() == kRecipeRows; });
        QApplication::processEvents();
        // Confirms that the typing below is measured with the full ingredient list behind the
        // rows.
        if (screen->rowsEditor()->candidates()->rowCount() != kProducts)
            state.SkipWithError("the ingredients are not all offered");

        double worstKey = 0;
        // Goes through the 20 rows twice, adding a 5 each time: a quantity shown as 2.5 becomes
        // 2.55 in the first pass and 2.555 in the second.
        for (int n = 0; n < 2 * kRecipeRows; ++n) {
            QLineEdit* field = screen->rowsEditor()->rowWidgets().at(n % kRecipeRows)->quantityField();
            // Read before the clock starts, to compare with the label after the keystroke.
            const QString before = screen->costLabel()->text();
            const QString typed = field->text() + QStringLiteral("5");
            const auto start = Clock::now();
            field->setText(typed);
            // A single pass of events with no waiting loop, so the new cost must be shown by the
            // end of it or the check below fails.
            QApplication::processEvents();
            screen->repaint();
            const double elapsed = millis(Clock::now() - start);
            if (screen->costLabel()->text() == before)
                state.SkipWithError("the cost did not follow the typing");
            // Keeps the slowest of the 40 keystrokes.
            worstKey = std::max(worstKey, elapsed);
        }

        state.counters["raw_select_ms"] = rawBest;
        state.counters["open_ms"] = openBest;
        // Opening is judged relative to the raw read, as both grow with the table: a 50 ms read
        // allows 150 ms. The keystroke has a fixed limit of 50 ms instead.
        bench::targetCounter(state, "open_vs_raw", openBest / rawBest, bench::Bound::atMost, 3);
        bench::targetCounter(state, "quantity_keystroke_ms", worstKey, bench::Bound::atMost, 50);
    }
}
// One iteration is enough because the body repeats its own measurements and reports them as
// counters.
BENCHMARK(BM_RecipeScreen)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
