// The sales screen over 50,000 products, offscreen, each figure against the same screen over a small
// catalogue measured in the same run:
// (a) a known barcode typed by the scanner until its row (new or merged) is laid out in the cart
//     page's view, 1,000 scans over 500 codes, against a 500-product catalogue: p50, p99, ratio;
// (b) one keystroke in the search field until the grid's model holds the result, for 1-, 3- and
//     8-character queries, against a 5,000-product catalogue.
// Fixtures come from a fixed seed.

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
#include "sales/ui/cart_side.h"
#include "sales/ui/pos_product_grid.h"
#include "sales/ui/sales_screen.h"
#include "support/bench_targets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCategories = 10;
constexpr int kDistinctCodes = 500;
constexpr int kScans = 1000;
constexpr int kKeystrokeRounds = 15;

const QStringList kWords { QStringLiteral("Peynir"), QStringLiteral("Ayran"), QStringLiteral("Zeytin"),
    QStringLiteral("Makarna"), QStringLiteral("Deterjan"), QStringLiteral("Çikolata"), QStringLiteral("Süt"),
    QStringLiteral("Bisküvi") };

double millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

QString barcodeOf(int i)
{
    return QStringLiteral("86%1").arg(i, 11, 10, QLatin1Char('0'));
}

template <typename Pred>
void spinUntil(Pred done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename Task>
void awaitTask(Task task)
{
    spinUntil([&] { return task.isReady(); });
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values.at(at);
}

// One database with a generated catalogue and the real sales screen shown over it.
struct Screen {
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

    explicit Screen(int productCount)
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        db->run([productCount](data::Sql& sql) {
              std::mt19937 random(20261215);
              std::uniform_int_distribution<int> price(100, 50000);
              sql.transaction([&] {
                  sql.execute(QStringLiteral("DELETE FROM product_categories"));
                  for (int c = 0; c < kCategories; ++c)
                      sql.execute(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) "
                                                 "VALUES (?, ?, ?, 1)"),
                          { QStringLiteral("kategori-%1").arg(c), QStringLiteral("Kategori %1").arg(c), c });
                  data::Statement product = sql.prepare(QStringLiteral(
                      "INSERT INTO products (barcode, name, category, stock, price, buy_price, vat_rate, unit_type, "
                      "is_stock_tracked) VALUES (?, ?, ?, 1000000, ?, 0, 20, 'Adet', 1)"));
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
        products = std::make_unique<catalog::ProductStore>(*db, notifier, clock, dir.path());
        categories = std::make_unique<catalog::CategoryService>(*db, notifier, clock);
        campaigns = std::make_unique<sales::CampaignStore>(*db, notifier, clock);
        shifts = std::make_unique<cashregister::ShiftService>(*db, *clock, notifier);
        scanner = std::make_unique<devices::BarcodeScannerService>(*clock);
        preferences = std::make_unique<core::PosPreferences>(*db);
        awaitTask(categories->ensureCategoriesLoaded());
        awaitTask(shifts->openShift(1, 0));

        const QVariantMap record { { QStringLiteral("id"), 1 }, { QStringLiteral("name"), QStringLiteral("Kasiyer") },
            { QStringLiteral("role"), QStringLiteral("ADMIN") } };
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
        screen->resize(1280, 800);
        screen->show();
        screen->resize(1280, 800);
        spinUntil([this] { return !screen->state().catalogueLoading() && screen->state().openShiftId().has_value(); });
        QApplication::processEvents();
    }

    // The scanner's keys for one code, then until the code's row shows its new quantity on screen.
    double scan(const QString& code, qint64 productId)
    {
        const sales::Cart& cart = screen->state().activeCart();
        qint64 expected = 1;
        for (const auto& line : cart.lines)
            if (line.productId == productId)
                expected = line.quantity + 1;
        sales::ui::CartPage* page = screen->cartSide()->page(screen->state().activeCartIndex());
        const auto start = Clock::now();
        for (const QChar c : code) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            scanner->handleKeyEvent(key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        scanner->handleKeyEvent(enter);
        spinUntil([&] {
            const auto& rows = page->model()->rows();
            for (int i = 0; i < rows.size(); ++i) {
                if (rows.at(i).product.id != productId || rows.at(i).quantity != expected)
                    continue;
                const QRect shown = page->view()->visualRect(page->model()->index(i));
                return shown.isValid() && page->view()->viewport()->rect().intersects(shown);
            }
            return false;
        });
        return millis(Clock::now() - start);
    }

    // Types the query into an empty search field and times its last key until the grid holds what
    // the query finds.
    double keystroke(const QString& query)
    {
        QLineEdit* field = screen->searchField();
        field->setFocus();
        screen->state().clearProductSearch();
        QApplication::processEvents();
        const auto type = [field](QChar c) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        };
        for (qsizetype i = 0; i + 1 < query.size(); ++i)
            type(query.at(i));
        QApplication::processEvents();
        const QString wanted = query.toLower();
        qsizetype expected = 0;
        for (const auto& product : screen->state().products())
            if (product.name.toLower().contains(wanted) || product.barcode.toLower().contains(wanted))
                ++expected;
        auto* model = screen->grid()->model();
        const auto start = Clock::now();
        type(query.back());
        spinUntil([&] {
            return screen->state().searchText() == query
                && (expected == 0 ? !screen->grid()->noticeText().isEmpty() : model->rowCount() == expected);
        });
        return millis(Clock::now() - start);
    }
};

struct ScanFigures {
    double p50 = 0, p99 = 0, max = 0;
};

ScanFigures measureScans(int productCount)
{
    Screen s(productCount);
    std::mt19937 random(20260305);
    std::uniform_int_distribution<int> pick(0, productCount - 1);
    std::vector<int> codes;
    while (int(codes.size()) < kDistinctCodes) {
        const int candidate = productCount == kDistinctCodes ? int(codes.size()) : pick(random);
        if (std::find(codes.begin(), codes.end(), candidate) == codes.end())
            codes.push_back(candidate);
    }
    std::uniform_int_distribution<std::size_t> which(0, codes.size() - 1);
    std::vector<double> times;
    for (int i = 0; i < kScans; ++i) {
        // The first pass makes the lines, the rest mostly merges into them.
        const int product = i < kDistinctCodes / 2 ? codes.at(std::size_t(i)) : codes.at(which(random));
        times.push_back(s.scan(barcodeOf(product), product + 1));
    }
    return { percentile(times, 0.5), percentile(times, 0.99), *std::max_element(times.begin(), times.end()) };
}

void BM_ScanToCartRow(benchmark::State& state)
{
    for (auto _ : state) {
        const ScanFigures baseline = measureScans(kDistinctCodes);
        const ScanFigures big = measureScans(50000);
        state.counters["baseline_500_p50_ms"] = baseline.p50;
        state.counters["baseline_500_p99_ms"] = baseline.p99;
        state.counters["p50_ms"] = big.p50;
        bench::targetCounter(state, "p99_ms", big.p99, bench::Bound::atMost, 50);
        state.counters["max_ms"] = big.max;
        state.counters["p99_vs_baseline"] = big.p99 / std::max(baseline.p99, 1e-6);
    }
}
BENCHMARK(BM_ScanToCartRow)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SearchKeystrokeToGrid(benchmark::State& state)
{
    const QStringList queries { QStringLiteral("p"), QStringLiteral("pey"), QStringLiteral("ynir 123") };
    for (auto _ : state) {
        for (const int size : { 5000, 50000 }) {
            Screen s(size);
            for (const QString& query : queries) {
                std::vector<double> times;
                for (int round = 0; round < kKeystrokeRounds; ++round)
                    times.push_back(s.keystroke(query));
                const std::string name = std::to_string(query.size()) + "char_" + std::to_string(size);
                state.counters[name + "_median_ms"] = percentile(times, 0.5);
                bench::targetCounter(state, name + "_max_ms", *std::max_element(times.begin(), times.end()), bench::Bound::under, 100);
            }
        }
        for (const QString& query : queries) {
            const std::string key = std::to_string(query.size()) + "char_";
            state.counters[key + "ratio_to_5000"]
                = state.counters[key + "50000_median_ms"] / std::max(double(state.counters[key + "5000_median_ms"]), 1e-6);
        }
    }
}
BENCHMARK(BM_SearchKeystrokeToGrid)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
