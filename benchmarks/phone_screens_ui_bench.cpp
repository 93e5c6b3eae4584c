// The phone's quick sale and home figures, offscreen, each against the bare library doing the same
// work over the same data in the same run, the two taking turns:
// (a) a known barcode submitted in the quick sale until its line is drawn in the cart list, 1,000
//     scans over 500 codes among 50,000 products, against a plain QListWidget page given the same
//     line from the raw SQLite reads of the product and its option groups: p50, p99, ratios;
// (b) the home header's four reads (revenue, receipts, payment split, critical stock) over a year of
//     orders (300,000, with 600,000 journal rows and 2,000 products), against the same rows read
//     with raw SQLite statements: median, ratio.
// The raw reads run on a thread of the weight of the program's read worker, so that both stand alike
// behind the other work when the processor is short. Fixtures come from a fixed seed.

#include "catalog/catalog_schema.h"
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
#include "support/raw_sqlite.h"
#include "support/raw_worker.h"
#include "support/reports_year.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 50000;
constexpr int kDistinctCodes = 500;
constexpr int kScans = 1000;
constexpr int kHomeRounds = 51;
const QDateTime kNow(QDate(2026, 3, 5), QTime(15, 0));
const QSize kPhone { 360, 720 };
// A scan may cost the program's cart rows and indexes over a plain list, not a read of the catalogue
// or a redraw of every row; the home's reads may cost their maps and futures over the raw sums, not a
// read of the year's orders or journal.
constexpr double kScanP50VsPlain = 3;
constexpr double kScanP99VsPlain = 3;
constexpr double kHomeVsRaw = 4;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

QString barcodeOf(int i) { return QStringLiteral("86%1").arg(i, 11, 10, QLatin1Char('0')); }

// Runs the events until done, sleeping while there are none, as the application's event loop does: a
// loop spinning on an empty queue would compete with the database workers for the processor.
template <typename Pred>
void spinUntil(Pred done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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

// The program's database, opened with the indexes the program creates at every opening.
struct Database {
    QTemporaryDir dir;
    data::FunctionDataChangeNotifier notifier { [] {} };
    std::shared_ptr<platform::ManualClock> clock;
    std::unique_ptr<data::DatabaseService> db;

    explicit Database(const QDateTime& now)
        : clock(std::make_shared<platform::ManualClock>(now))
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        config.afterOpen.push_back(&catalog::prepareCatalogSchema);
        config.afterOpen.push_back(&sales::prepareSalesSchema);
        config.afterOpen.push_back(&cashregister::prepareRegisterSchema);
        config.afterOpen.push_back(&reports::prepareReportsSchema);
        db = std::make_unique<data::DatabaseService>(std::move(config));
    }
};

// The quick sale over a generated catalogue.
struct SaleScreen {
    Database& base;
    std::unique_ptr<catalog::ProductStore> products;
    std::unique_ptr<catalog::CategoryService> categories;
    std::unique_ptr<mobile::ui::MobileSaleScreen> screen;
    qint64 micros = 0;

    explicit SaleScreen(Database& database)
        : base(database)
    {
        data::DatabaseService& db = *base.db;
        products = std::make_unique<catalog::ProductStore>(db, base.notifier, base.clock, base.dir.path());
        categories = std::make_unique<catalog::CategoryService>(db, base.notifier, base.clock);
        awaitTask(categories->ensureCategoriesLoaded());
        mobile::ui::MobileSaleScreenServices s;
        s.readProducts = [this] { return products->getAllProducts(); };
        s.readVariants = [&db] { return sales::getActiveVariants(db); };
        s.readModifierGroups = [&db](qint64 id) { return sales::getProductModifierGroups(db, id); };
        s.activeCategories = [this] { return categories->activeCategoryNames(); };
        s.operationMode = [] { return core::BusinessOperationMode::retail; };
        s.nowMicros = [this] { return ++micros; };
        s.dialogs = mobile::ui::standardMobileSaleDialogs();
        screen = std::make_unique<mobile::ui::MobileSaleScreen>(std::move(s));
        screen->resize(kPhone);
        screen->show();
        spinUntil([this] { return !screen->isLoading(); });
        QApplication::processEvents();
    }

    // From the submit until the product's line, with its new quantity, is drawn.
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
        screen->repaint();
        return millis(Clock::now() - start);
    }

    void startNewSale()
    {
        for (const auto& line : QList<sales::CartLine>(screen->cart().lines()))
            screen->setMobileLineQuantity(line.key, 0);
        QApplication::processEvents();
    }
};

// The same page in plain widgets: a line edit, a QListWidget of the cart's lines, the total and the
// two payment buttons. A submitted code reads its product and the product's option groups with raw
// statements, then the line is added or its quantity raised, the list kept in name order.
struct PlainSale {
    struct Line {
        QListWidgetItem* item = nullptr;
        QString name;
        double price = 0;
        qint64 quantity = 0;
    };

    QWidget page;
    QLineEdit* field = new QLineEdit;
    QListWidget* list = new QListWidget;
    QLabel* total = new QLabel;
    QHash<qint64, Line> lines;
    bench::RawWorker reader { bench::RawWorker::Weight::likeReads };
    std::unique_ptr<bench::RawConnection> raw;

    explicit PlainSale(const QString& path)
    {
        reader.call([&] { raw = std::make_unique<bench::RawConnection>(path); });
        auto* column = new QVBoxLayout(&page);
        column->addWidget(field);
        column->addWidget(list, 1);
        column->addWidget(total);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(new QPushButton(QStringLiteral("Nakit")));
        buttons->addWidget(new QPushButton(QStringLiteral("Kart")));
        column->addLayout(buttons);
        list->setSortingEnabled(true);
        QObject::connect(field, &QLineEdit::returnPressed, [this] { submit(field->text()); });
        page.resize(kPhone);
        page.show();
        QApplication::processEvents();
    }
    ~PlainSale() { reader.call([&] { raw.reset(); }); }

    void submit(const QString& code)
    {
        std::optional<Line> found;
        qint64 id = 0;
        const QByteArray text = code.toUtf8();
        reader.call([&] {
            sqlite3_stmt* product = raw->statement("SELECT id, name, price FROM products WHERE barcode = ?");
            sqlite3_bind_text(product, 1, text.constData(), int(text.size()), SQLITE_STATIC);
            raw->visit(product, [&](sqlite3_stmt* s) {
                id = sqlite3_column_int64(s, 0);
                found = Line { nullptr, QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)), sqlite3_column_bytes(s, 1)),
                    sqlite3_column_double(s, 2), 0 };
            });
            if (!found)
                return;
            sqlite3_stmt* groups = raw->statement("SELECT g.* FROM product_modifier_groups l JOIN modifier_groups g ON g.id = l.group_id "
                                                  "WHERE l.product_id = ? AND g.is_active = 1 ORDER BY l.sort_order");
            sqlite3_bind_int64(groups, 1, id);
            if (!raw->rows(groups).empty())
                throw std::runtime_error("the fixture's products have no option groups");
        });
        if (!found)
            return;
        Line& line = lines[id];
        if (!line.item) {
            line = *found;
            line.item = new QListWidgetItem;
            list->addItem(line.item);
        }
        ++line.quantity;
        line.item->setText(line.name + QStringLiteral("\n") + QString::number(line.price, 'f', 2) + QStringLiteral(" × ")
            + QString::number(line.quantity) + QStringLiteral(" = ") + QString::number(line.price * double(line.quantity), 'f', 2));
        double sum = 0;
        for (const Line& each : std::as_const(lines))
            sum += each.price * double(each.quantity);
        total->setText(QString::number(sum, 'f', 2));
        field->clear();
    }

    double scan(const QString& code, qint64 productId)
    {
        const qint64 expected = lines.value(productId).quantity + 1;
        const auto start = Clock::now();
        field->setText(code);
        QMetaObject::invokeMethod(field, "returnPressed");
        spinUntil([&] {
            const auto line = lines.constFind(productId);
            return line != lines.cend() && line->quantity == expected && !list->visualItemRect(line->item).isNull();
        });
        page.repaint();
        return millis(Clock::now() - start);
    }

    void startNewSale()
    {
        list->clear();
        lines.clear();
        QApplication::processEvents();
    }
};

void fillCatalogue(data::Sql& sql)
{
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> price(100, 50000);
    sql.transaction([&] {
        sql.execute(QStringLiteral("DELETE FROM product_categories"));
        sql.execute(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES ('genel', 'Genel', 0, 1)"));
        data::Statement product = sql.prepare(QStringLiteral(
            "INSERT INTO products (barcode, name, category, stock, price, is_stock_tracked) VALUES (?, ?, 'Genel', 1000, ?, 1)"));
        for (int i = 0; i < kProducts; ++i) {
            product.bind(1, barcodeOf(i));
            product.bind(2, QStringLiteral("Ürün %1").arg(i));
            product.bind(3, price(random) / 100.0);
            product.step();
            product.reset();
        }
    });
    sql.exec(QStringLiteral("ANALYZE"));
}

void BM_PhoneScanToLine(benchmark::State& state)
{
    for (auto _ : state) {
        Database base(kNow);
        base.db->run([](data::Sql& sql) { fillCatalogue(sql); }).waitForFinished();
        SaleScreen program(base);
        PlainSale plain(base.db->databasePath());

        std::mt19937 random(20260305);
        std::uniform_int_distribution<int> pick(0, kProducts - 1);
        std::vector<int> codes;
        while (int(codes.size()) < kDistinctCodes) {
            const int candidate = pick(random);
            if (std::find(codes.begin(), codes.end(), candidate) == codes.end())
                codes.push_back(candidate);
        }
        std::uniform_int_distribution<std::size_t> which(0, codes.size() - 1);
        std::vector<double> programTimes, plainTimes;
        for (int i = 0; i < kScans; ++i) {
            // A phone cart stays short: every 40 scans the sale is finished and a new one starts.
            if (i % 40 == 0) {
                program.startNewSale();
                plain.startNewSale();
            }
            const int product = codes.at(which(random));
            programTimes.push_back(program.scan(barcodeOf(product), product + 1));
            plainTimes.push_back(plain.scan(barcodeOf(product), product + 1));
        }
        const double p50 = percentile(programTimes, 0.5), p99 = percentile(programTimes, 0.99);
        const double plainP50 = percentile(plainTimes, 0.5), plainP99 = percentile(plainTimes, 0.99);
        state.counters["plain_p50_ms"] = plainP50;
        state.counters["plain_p99_ms"] = plainP99;
        state.counters["p50_ms"] = p50;
        bench::targetCounter(state, "p99_ms", p99, bench::Bound::atMost, 50);
        bench::targetCounter(state, "p50_vs_plain", p50 / plainP50, bench::Bound::atMost, kScanP50VsPlain);
        bench::targetCounter(state, "p99_vs_plain", p99 / plainP99, bench::Bound::atMost, kScanP99VsPlain);
    }
}
BENCHMARK(BM_PhoneScanToLine)->Iterations(1)->Unit(benchmark::kMillisecond);

// The home's figures over the reports' year, as the program reads them.
struct Home {
    Database base { bench::reports_year::kNow };
    std::unique_ptr<catalog::ProductStore> products;
    std::unique_ptr<cashregister::AccountingService> accounting;
    std::shared_ptr<reports::DatabaseDashboardQueries> queries;

    Home()
    {
        base.db->run([](data::Sql& sql) { bench::reports_year::fillReportsYear(sql); }).waitForFinished();
        products = std::make_unique<catalog::ProductStore>(*base.db, base.notifier, base.clock, base.dir.path());
        accounting = std::make_unique<cashregister::AccountingService>(*base.db, *base.clock, base.notifier, cloud::ActiveBranchResolver {});
        queries = std::make_shared<reports::DatabaseDashboardQueries>(*base.db, *products, *accounting);
    }

    mobile::HomeFigures load()
    {
        mobile::HomeFigureSources sources;
        sources.queries = queries;
        sources.now = [] { return bench::reports_year::kNow; };
        sources.isPaired = [] { return true; };
        return awaitTask(mobile::loadTodayFigures(sources, std::nullopt));
    }
};

// Today's rows read with raw statements: the orders' sum and count, the journal's cash and card
// takings added up here, and the products at or below their critical level.
struct RawHomeFigures {
    double revenue = 0;
    qint64 receipts = 0;
    double cash = 0, card = 0;
    std::size_t critical = 0;
};

RawHomeFigures rawHomeFigures(bench::RawConnection& raw)
{
    const QDate today = bench::reports_year::kNow.date();
    const QByteArray from = today.toString(Qt::ISODate).toLatin1();
    const QByteArray to = today.addDays(1).toString(Qt::ISODate).toLatin1();
    const auto bindDay = [&](sqlite3_stmt* stmt) {
        sqlite3_bind_text(stmt, 1, from.constData(), int(from.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, to.constData(), int(to.size()), SQLITE_STATIC);
    };
    RawHomeFigures figures;
    sqlite3_stmt* orders = raw.statement(
        "SELECT TOTAL(total_amount), COUNT(*) FROM orders WHERE is_refunded = 0 AND created_at >= ? AND created_at < ?");
    bindDay(orders);
    raw.visit(orders, [&](sqlite3_stmt* s) {
        figures.revenue = sqlite3_column_double(s, 0);
        figures.receipts = sqlite3_column_int64(s, 1);
    });
    sqlite3_stmt* journal = raw.statement("SELECT type, payment_method, category, amount FROM accounting_transactions "
                                          "WHERE created_at >= ? AND created_at < ? AND amount IS NOT NULL");
    bindDay(journal);
    const auto is = [](sqlite3_stmt* s, int column, const char* text) {
        return qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, column)), text) == 0;
    };
    raw.visit(journal, [&](sqlite3_stmt* s) {
        const bool income = is(s, 0, "GELIR");
        const bool byCash = is(s, 1, "KASA");
        double& side = byCash ? figures.cash : figures.card;
        if (!byCash && !is(s, 1, "BANKA"))
            return;
        if (income && is(s, 2, "Satış"))
            side += sqlite3_column_double(s, 3);
        else if (!income && is(s, 0, "GIDER") && is(s, 2, "İade"))
            side -= sqlite3_column_double(s, 3);
    });
    sqlite3_stmt* critical = raw.statement(
        "SELECT * FROM products WHERE COALESCE(is_stock_tracked, 1) <> 0 AND critical_stock IS NOT NULL AND stock <= critical_stock");
    figures.critical = raw.rows(critical).size();
    return figures;
}

void BM_HomeFigures(benchmark::State& state)
{
    for (auto _ : state) {
        Home home;
        bench::RawWorker reader(bench::RawWorker::Weight::likeReads);
        std::unique_ptr<bench::RawConnection> raw;
        reader.call([&] { raw = std::make_unique<bench::RawConnection>(home.base.db->databasePath()); });

        // The same rows behind both, or the comparison means nothing.
        const mobile::HomeFigures figures = home.load();
        RawHomeFigures rawFigures;
        reader.call([&] { rawFigures = rawHomeFigures(*raw); });
        const auto kurus = [](double a, double b) { return std::abs(a - b) < 0.005; };
        if (figures.receiptCount < 100 || figures.receiptCount != rawFigures.receipts || !kurus(figures.revenue, rawFigures.revenue)
            || !kurus(figures.cashTotal, rawFigures.cash) || !kurus(figures.cardTotal, rawFigures.card)
            || figures.noticeCount != (rawFigures.critical > 0 ? 1 : 0))
            throw std::runtime_error("the home figures and the raw reads disagree");

        const bench::TakingTurns load = bench::takeTurns(
            kHomeRounds, [&] { benchmark::DoNotOptimize(home.load().revenue); },
            [&] { reader.call([&] { benchmark::DoNotOptimize(rawHomeFigures(*raw).revenue); }); });
        reader.call([&] { raw.reset(); });

        state.counters["raw_median_ms"] = load.baselineMs;
        // Both sides find today's rows through the same indexes; a lost index slows both alike and
        // shows here, not in the ratio.
        bench::targetCounter(state, "home_median_ms", load.programMs, bench::Bound::atMost, 50);
        bench::targetCounter(state, "home_vs_raw", load.ratio(), bench::Bound::atMost, kHomeVsRaw);
    }
}
BENCHMARK(BM_HomeFigures)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
