// The phone products list over 50,000 products at phone size against a raw prepared SELECT of the
// same rows into plain structs, measured in the same run: opening until the list is drawn, and each
// search keystroke until it is drawn again. Then a save in the phone product form until it closes,
// with the catalogue push it starts (read, written and posted to an address that refuses at once):
// the longest time the UI thread did not get to its events, against building the same push on the
// UI thread. Fixture generated with a fixed seed.

#include "catalog/category_inference.h"
#include "catalog/category_service.h"
#include "catalog/ui/mobile_products_screen.h"
#include "catalog/ui/product_form_screen.h"
#include "cloud/account_token_source.h"
#include "cloud/business_sync_settings.h"
#include "cloud/cloud_client.h"
#include "cloud/main_register_push.h"
#include "core/ordered_json.h"
#include "core/ui/kit_button.h"
#include "core/ui/mobile_page_stack.h"
#include "platform/preferences_store.h"
#include "support/bench_targets.h"
#include "support/catalog_bench_fixture.h"

#include <QApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QListView>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 50000;
const QSize kPhone { 390, 844 };

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sits on the shared catalogue file and adds this benchmark's rows to it. The order in the
// constructor matters: the rows are written and waited for first, then the store is opened over
// the finished table, then the category service is made.
struct Fixture : bench::CatalogFile {
    Fixture()
    {
        db->run([](data::Sql& sql) {
              std::mt19937 random(20261216);
              // One distribution serves both prices, in hundredths: a draw of 12345 becomes a sale
              // price of 123.45 or, halved, a purchase price of 61.725. Stock, price and purchase
              // price draw from the same generator in turn, so adding or reordering a draw changes
              // the rows that follow.
              std::uniform_int_distribution<int> price(0, 50000);
              const QList<catalog::CategoryRecord>& categories = catalog::defaultCategories();
              // A single transaction holds all the inserts; committing 50,000 rows one by one
              // would make the setup far slower.
              sql.transaction([&] {
                  for (qsizetype i = 0; i < categories.size(); ++i)
                      sql.execute(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES (?, ?, ?, 1)"),
                          { categories.at(i).slug, categories.at(i).name, i });
                  data::Statement product = sql.prepare(QStringLiteral(
                      "INSERT INTO products (barcode, name, category, stock, price, buy_price, vat_rate, unit_type, is_stock_tracked) "
                      "VALUES (?, ?, ?, ?, ?, ?, 20, 'Adet', 1)"));
                  for (int i = 0; i < kProducts; ++i) {
                      // Pads the index to 11 digits behind the prefix, so i = 42 gives the
                      // 13-character barcode 8600000000042, and no two products share one.
                      product.bind(1, QStringLiteral("86%1").arg(i, 11, 10, QLatin1Char('0')));
                      // Every seventh product starts with "İçecek", 7,143 of the 50,000, and the
                      // rest with "Gıda": i = 7 gives "İçecek Ürün 7 çeşit". The search text typed
                      // in the list benchmark is aimed at the first group.
                      product.bind(2, QStringLiteral("%1 Ürün %2 çeşit").arg(i % 7 == 0 ? QStringLiteral("İçecek") : QStringLiteral("Gıda")).arg(i));
                      // Every fiftieth product, 1,000 in all, has a null category, so the list
                      // also meets products without one; the others go round the default
                      // categories.
                      product.bind(3, i % 50 == 0 ? QVariant() : QVariant(categories.at(i % categories.size()).name));
                      product.bind(4, qint64(random() % 60));
                      product.bind(5, price(random) / 100.0);
                      product.bind(6, price(random) / 200.0);
                      product.step();
                      // SQLite refuses new bindings on a statement that has been stepped and not
                      // reset.
                      product.reset();
                  }
              });
              // Run after the inserts, so that the planner's statistics describe the full tables
              // and not empty ones.
              sql.exec(QStringLiteral("ANALYZE"));
          })
            .waitForFinished();
        openStore();
        categories = std::make_unique<catalog::CategoryService>(*db, notifier, std::make_shared<platform::SystemClock>());
    }
    std::unique_ptr<catalog::CategoryService> categories;
};

Fixture& fixture()
{
    // Built on the first call and shared by both benchmarks, so the catalogue is generated once
    // per run. The form benchmark's save therefore changes the file that later users of the
    // fixture read.
    static Fixture f;
    return f;
}

double rawSelectMs(const QString& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    // Opening the connection stays outside the measure, while preparing the statement and copying
    // the rows into structs are inside it.
    const auto start = Clock::now();
    sqlite3_prepare_v2(raw, bench::selectAllProducts().constData(), -1, &stmt, nullptr);
    const std::vector<bench::PlainProduct> rows = bench::readPlainProducts(stmt);
    const double elapsed = millis(Clock::now() - start);
    benchmark::DoNotOptimize(rows.data());
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    return elapsed;
}

// Keeps the UI thread's events running until the predicate holds, testing it between passes of
// about 5 ms at most. There is no time limit, so the predicate must be one that events or a worker
// will make true. The short sleep leaves the processor to the workers between passes.
template <typename Pred>
void spinUntil(Pred done)
{
    while (!done()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(50);
    }
}

// The pointers are borrowed from the fixture, which must outlive every screen given these
// services. The right check grants everything, so no permission prompt enters the timings.
catalog::ui::PhoneCatalogServices services(Fixture& f, std::function<void()> push = {})
{
    catalog::ui::PhoneCatalogServices s;
    s.product.products = f.store.get();
    s.product.categories = f.categories.get();
    s.product.database = f.db.get();
    s.product.notifier = &f.notifier;
    s.product.clock = std::make_shared<platform::SystemClock>();
    s.product.checkProductRight = [](QString) -> QCoro::Task<bool> { co_return true; };
    s.pushProducts = std::move(push);
    return s;
}

const QVariantMap kAdmin { { QStringLiteral("role"), QStringLiteral("ADMIN") } };

class FixedToken final : public cloud::AccountTokenSource {
public:
    QCoro::Task<std::optional<QString>> readAccountAccessToken() override { co_return std::optional<QString>(QStringLiteral("bench-token")); }
};

// The longest pause between two ticks of a 2-ms timer on the UI thread while it runs.
class StallMeter {
public:
    StallMeter()
    {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            m_worst = std::max(m_worst, millis(now - m_last));
            m_last = now;
        });
        // Set before the timer starts, so the first tick is measured from here and not from the
        // clock's epoch, which would swamp every real pause.
        m_last = Clock::now();
        m_timer.start();
    }
    // Includes the timer's own interval, so an unblocked thread reads about 2 ms, not 0. A pause
    // counts only once the tick that ends it has been delivered.
    double worstMs() const { return m_worst; }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    double m_worst = 0;
};

void BM_PhoneProductsList(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // The best of three rounds is kept for each side, which drops rounds slowed by other work.
        // The start value is high enough for the first round to replace it.
        double rawBest = 1e9, openBest = 1e9;
        for (int round = 0; round < 3; ++round) {
            rawBest = std::min(rawBest, rawSelectMs(f.db->databasePath()));
            const auto start = Clock::now();
            auto* page = new catalog::ui::MobileProductsScreen(services(f), kAdmin);
            core::MobilePageStack stack(page);
            stack.resize(kPhone);
            stack.show();
            spinUntil([&] { return !page->isLoading(); });
            // Loaded is not yet drawn: the pending layout events are run and the repaint is forced
            // before the clock is read.
            QApplication::processEvents();
            stack.repaint();
            openBest = std::min(openBest, millis(Clock::now() - start));
            if (page->model()->rowCount() != kProducts)
                state.SkipWithError("not every product is listed");
        }

        // A fresh screen, opened outside any timing, so the keystrokes start from the full,
        // unfiltered list.
        auto* page = new catalog::ui::MobileProductsScreen(services(f), kAdmin);
        core::MobilePageStack stack(page);
        stack.resize(kPhone);
        stack.show();
        spinUntil([&] { return !page->isLoading(); });
        double worstKey = 0;
        const QString typed = QStringLiteral("İÇECEK 1");
        const auto step = [&](const QString& text) {
            const auto start = Clock::now();
            page->setSearchText(text);
            QApplication::processEvents();
            stack.repaint();
            worstKey = std::max(worstKey, millis(Clock::now() - start));
        };
        // Types the eight characters one at a time, then deletes them down to the empty text: 16
        // timed steps. The way back starts at seven, since the full text is already shown, and
        // each deletion widens the matches again.
        for (int n = 1; n <= typed.size(); ++n)
            step(typed.left(n));
        for (int n = typed.size() - 1; n >= 0; --n)
            step(typed.left(n));

        state.counters["raw_select_ms"] = rawBest;
        state.counters["open_ms"] = openBest;
        bench::targetCounter(state, "open_vs_raw", openBest / rawBest, bench::Bound::atMost, 3);
        state.counters["keystroke_vs_raw"] = worstKey / rawBest;
        bench::targetCounter(state, "keystroke_ms", worstKey, bench::Bound::atMost, 50);
    }
}
// One iteration is enough, because the function repeats its own measurements; the counters carry
// the result, not the overall time, which includes setup.
BENCHMARK(BM_PhoneProductsList)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PhoneFormSaveWithPush(benchmark::State& state)
{
    Fixture& f = fixture();
    QTemporaryDir folder;
    platform::PreferencesLoader preferences(folder.filePath(QStringLiteral("prefs.json")));
    QCoro::waitFor(cloud::saveBusinessPairing(preferences,
        { QStringLiteral("bench-biz"), QStringLiteral("Bench"), QStringLiteral("TARVO-0001"), QStringLiteral("mobile"), std::nullopt }));
    // Port 1 on the loopback refuses at once: the push is read and written whole, then fails.
    cloud::CloudClient client(QStringLiteral("https://127.0.0.1:1"), QStringLiteral("bench-key"));
    FixedToken tokens;
    cloud::BusinessSyncSettings settings;
    platform::SystemClock clock;
    // Keeps pointers to the locals above, which are declared first so that they are destroyed
    // after it.
    cloud::MainRegisterPush push({ &client, &tokens, &preferences, &settings, nullptr, f.db.get(), &clock });

    for (auto _ : state) {
        // The baseline: the same catalogue read into rows and written as one request body on this thread.
        const auto naiveStart = Clock::now();
        // Taking the result blocks this thread until all the rows are here, which is the cost the
        // baseline is meant to show.
        const QList<QVariantMap> rows = f.db->read([](data::Sql& sql) { return sql.query(QStringLiteral("SELECT * FROM products")); }).result();
        core::OrderedJson body = core::OrderedJson::object({ { QStringLiteral("action"), cloud::kPushProductsAction } });
        core::OrderedJson products = core::OrderedJson::array();
        for (const QVariantMap& row : rows)
            products.append(core::OrderedJson::fromVariant(row));
        body.insert(QStringLiteral("products"), std::move(products));
        const QByteArray bytes = body.toCompactJson();
        benchmark::DoNotOptimize(bytes.constData());
        const double naiveMs = millis(Clock::now() - naiveStart);

        const std::optional<QVariantMap> row = f.store->getProductRow(7).result();
        auto* form = new catalog::ui::ProductFormScreen(services(f, [&push] { push.requestProductsPush(); }), row, kAdmin);
        core::MobilePageStack stack(new core::MobileStackPage);
        stack.resize(kPhone);
        stack.show();
        // The task finishes when the form leaves the stack, so it is held here and awaited only
        // after the save; waiting for it now would never reach the click.
        QCoro::Task<bool> pushing = stack.push(form);
        spinUntil([&] { return !form->isLoading(); });
        bool closed = false;
        bool idle = false;
        // Both signals are connected before the click, so neither can be missed if it comes early.
        QObject::connect(form, &catalog::ui::ProductFormScreen::closedWith, [&closed] { closed = true; });
        const QMetaObject::Connection idling = QObject::connect(&push, &cloud::MainRegisterPush::idle, [&idle] { idle = true; });
        form->priceField()->setText(QStringLiteral("12,75"));

        const auto start = Clock::now();
        StallMeter meter;
        form->saveButton()->click();
        spinUntil([&] { return closed; });
        // Taken before the wait for the push, so it covers the save alone, while the meter goes on
        // until the push is idle.
        const double closeMs = millis(Clock::now() - start);
        spinUntil([&] { return idle; });
        const double worstStall = meter.worstMs();
        // The push outlives this iteration but the flag its handler writes to does not, so the
        // connection must end here.
        QObject::disconnect(idling);
        QCoro::waitFor(std::move(pushing));

        state.counters["naive_push_build_ms"] = naiveMs;
        state.counters["save_to_close_ms"] = closeMs;
        state.counters["stall_vs_naive"] = worstStall / naiveMs;
        bench::targetCounter(state, "ui_stall_ms", worstStall, bench::Bound::atMost, 50);
    }
}
BENCHMARK(BM_PhoneFormSaveWithPush)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
