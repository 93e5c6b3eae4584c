// The phone's quick sale and home figures, offscreen, each against the same work over a small fixture
// measured in the same run:
// (a) a known barcode submitted in the quick sale until its line shows in the cart list, 1,000 scans
//     over 500 codes, 50,000 products against 500: p50, p99, ratio;
// (b) the home header's four reads (revenue, receipts, payment split, critical stock) over 300,000
//     orders against the same reads over today's orders alone: median, ratio.
// Fixtures come from a fixed seed.

#include "catalog/category_service.h"
#include "catalog/product_store.h"
#include "core/ui/kit_label.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "data/sql.h"
#include "mobile/home_figures.h"
#include "mobile/ui/mobile_sale_screen.h"
#include "platform/clock.h"
#include "register/accounting_service.h"
#include "register/register_schema.h"
#include "reports/dashboard_queries.h"
#include "reports/reports_schema.h"
#include "sales/product_options.h"
#include "sales/sale_record_store.h"
#include "sales/sales_catalog_loader.h"
#include "support/bench_targets.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <random>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDistinctCodes = 500;
constexpr int kScans = 1000;
const QDateTime kNow(QDate(2026, 3, 5), QTime(15, 0));

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

QString barcodeOf(int i) { return QStringLiteral("86%1").arg(i, 11, 10, QLatin1Char('0')); }

template <typename Pred>
void spinUntil(Pred done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <typename T>
QCoro::Task<> storeInto(QCoro::Task<T> task, std::optional<T>* out)
{
    *out = co_await std::move(task);
}

template <typename T>
T awaitTask(QCoro::Task<T> task)
{
    std::optional<T> value;
    auto waiting = storeInto(std::move(task), &value);
    spinUntil([&] { return value.has_value(); });
    return std::move(*value);
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values.at(at);
}

struct Database {
    QTemporaryDir dir;
    data::FunctionDataChangeNotifier notifier { [] {} };
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(kNow);
    std::unique_ptr<data::DatabaseService> db;

    Database()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        // Opened with the indexes the program creates at every opening, which the home's reads use.
        config.afterOpen.push_back(&sales::prepareSalesSchema);
        config.afterOpen.push_back(&cashregister::prepareRegisterSchema);
        config.afterOpen.push_back(&reports::prepareReportsSchema);
        db = std::make_unique<data::DatabaseService>(std::move(config));
    }
};

// The quick sale over a generated catalogue.
struct SaleScreen : Database {
    std::unique_ptr<catalog::ProductStore> products;
    std::unique_ptr<catalog::CategoryService> categories;
    std::unique_ptr<mobile::ui::MobileSaleScreen> screen;
    qint64 micros = 0;

    explicit SaleScreen(int productCount)
    {
        db->run([productCount](data::Sql& sql) {
              std::mt19937 random(20261216);
              std::uniform_int_distribution<int> price(100, 50000);
              sql.transaction([&] {
                  sql.execute(QStringLiteral("DELETE FROM product_categories"));
                  sql.execute(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES ('genel', 'Genel', 0, 1)"));
                  data::Statement product = sql.prepare(QStringLiteral(
                      "INSERT INTO products (barcode, name, category, stock, price, is_stock_tracked) VALUES (?, ?, 'Genel', 1000, ?, 1)"));
                  for (int i = 0; i < productCount; ++i) {
                      product.bind(1, barcodeOf(i));
                      product.bind(2, QStringLiteral("Ürün %1").arg(i));
                      product.bind(3, price(random) / 100.0);
                      product.step();
                      product.reset();
                  }
              });
          })
            .waitForFinished();
        products = std::make_unique<catalog::ProductStore>(*db, notifier, clock, dir.path());
        categories = std::make_unique<catalog::CategoryService>(*db, notifier, clock);
        awaitTask(categories->ensureCategoriesLoaded());
        mobile::ui::MobileSaleScreenServices s;
        s.readProducts = [this] { return products->getAllProducts(); };
        s.readVariants = [this] { return sales::getActiveVariants(*db); };
        s.readModifierGroups = [this](qint64 id) { return sales::getProductModifierGroups(*db, id); };
        s.activeCategories = [this] { return categories->activeCategoryNames(); };
        s.operationMode = [] { return settings::BusinessOperationMode::retail; };
        s.nowMicros = [this] { return ++micros; };
        s.dialogs = mobile::ui::standardMobileSaleDialogs();
        screen = std::make_unique<mobile::ui::MobileSaleScreen>(std::move(s));
        screen->resize(360, 720);
        screen->show();
        spinUntil([this] { return !screen->isLoading(); });
        QApplication::processEvents();
    }

    // From the submit until the product's line shows its new quantity.
    double scan(const QString& code, qint64 productId)
    {
        qint64 expected = 1;
        for (const auto& line : screen->cart().lines())
            if (line.productId == productId)
                expected = line.quantity + 1;
        const auto start = Clock::now();
        screen->barcodeField()->setText(code);
        QMetaObject::invokeMethod(screen->barcodeField(), "returnPressed");
        spinUntil([&] {
            for (const auto& line : screen->cart().lines()) {
                if (line.productId != productId || line.quantity != expected)
                    continue;
                QWidget* row = screen->lineRow(line.key);
                return row && row->isVisible();
            }
            return false;
        });
        return millis(Clock::now() - start);
    }
};

struct ScanFigures {
    double p50 = 0, p99 = 0;
};

ScanFigures measureScans(int productCount)
{
    SaleScreen s(productCount);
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
        // A phone cart stays short: every 40 scans the sale is finished and a new one starts.
        if (i % 40 == 0) {
            for (const auto& line : QList<sales::CartLine>(s.screen->cart().lines()))
                s.screen->setMobileLineQuantity(line.key, 0);
        }
        const int product = codes.at(which(random));
        times.push_back(s.scan(barcodeOf(product), product + 1));
    }
    return { percentile(times, 0.5), percentile(times, 0.99) };
}

void BM_PhoneScanToLine(benchmark::State& state)
{
    for (auto _ : state) {
        const ScanFigures baseline = measureScans(kDistinctCodes);
        const ScanFigures big = measureScans(50000);
        state.counters["baseline_500_p99_ms"] = baseline.p99;
        state.counters["p50_ms"] = big.p50;
        bench::targetCounter(state, "p99_ms", big.p99, bench::Bound::atMost, 50);
        state.counters["p99_vs_500"] = big.p99 / std::max(baseline.p99, 1e-6);
    }
}
BENCHMARK(BM_PhoneScanToLine)->Iterations(1)->Unit(benchmark::kMillisecond);

// Orders spread over a year before today, and today's, with their journal rows.
struct Orders : Database {
    std::unique_ptr<catalog::ProductStore> products;
    std::unique_ptr<cashregister::AccountingService> accounting;
    std::shared_ptr<reports::DatabaseDashboardQueries> queries;

    Orders(int olderOrders, int todaysOrders)
    {
        db->run([olderOrders, todaysOrders](data::Sql& sql) {
              std::mt19937 random(20261216);
              std::uniform_int_distribution<int> amount(100, 90000);
              std::uniform_int_distribution<int> second(0, 86399);
              std::uniform_int_distribution<int> daysBack(1, 365);
              sql.transaction([&] {
                  data::Statement order = sql.prepare(QStringLiteral(
                      "INSERT INTO orders (total_amount, payment_type, created_at, is_refunded, cash_amount, card_amount) "
                      "VALUES (?, ?, ?, ?, ?, ?)"));
                  data::Statement journal = sql.prepare(QStringLiteral(
                      "INSERT INTO accounting_transactions (title, type, category, amount, payment_method, created_at) "
                      "VALUES ('Satış', 'income', 'Satış', ?, ?, ?)"));
                  for (int i = 0; i < olderOrders + todaysOrders; ++i) {
                      const QDate day = i < olderOrders ? kNow.date().addDays(-daysBack(random)) : kNow.date();
                      const QString at = QDateTime(day, QTime(0, 0).addSecs(second(random))).toString(Qt::ISODateWithMs);
                      const double total = amount(random) / 100.0;
                      const bool cash = i % 2 == 0;
                      order.bind(1, total);
                      order.bind(2, cash ? QStringLiteral("Nakit") : QStringLiteral("Kredi Kartı"));
                      order.bind(3, at);
                      order.bind(4, i % 50 == 0 ? 1 : 0);
                      order.bind(5, cash ? total : 0.0);
                      order.bind(6, cash ? 0.0 : total);
                      order.step();
                      order.reset();
                      journal.bind(1, total);
                      journal.bind(2, cash ? QStringLiteral("Nakit") : QStringLiteral("Kart"));
                      journal.bind(3, at);
                      journal.step();
                      journal.reset();
                  }
              });
          })
            .waitForFinished();
        products = std::make_unique<catalog::ProductStore>(*db, notifier, clock, dir.path());
        accounting = std::make_unique<cashregister::AccountingService>(*db, *clock, notifier, cloud::ActiveBranchResolver {});
        queries = std::make_shared<reports::DatabaseDashboardQueries>(*db, *products, *accounting);
    }

    double load()
    {
        mobile::HomeFigureSources sources;
        sources.queries = queries;
        sources.now = [] { return kNow; };
        sources.isPaired = [] { return true; };
        const auto start = Clock::now();
        awaitTask(mobile::loadTodayFigures(sources, std::nullopt));
        return millis(Clock::now() - start);
    }
};

void BM_HomeFigures(benchmark::State& state)
{
    for (auto _ : state) {
        constexpr int kToday = 800;
        Orders today(0, kToday);
        Orders year(300000 - kToday, kToday);
        std::vector<double> small, big;
        for (int round = 0; round < 25; ++round) {
            small.push_back(today.load());
            big.push_back(year.load());
        }
        state.counters["today_only_median_ms"] = percentile(small, 0.5);
        state.counters["orders_300000_median_ms"] = percentile(big, 0.5);
        bench::targetCounter(state, "ratio_to_today_only", percentile(big, 0.5) / std::max(percentile(small, 0.5), 1e-6),
            bench::Bound::atMost, 2);
    }
}
BENCHMARK(BM_HomeFigures)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
