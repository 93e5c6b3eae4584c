// The goods receipt form over 50,000 products: each keystroke in the product search until the form
// has refiltered and repainted what changed, against a bare substring scan of the same products
// measured in the same run (each product's name and barcode lower-cased and searched, as a form
// without kept keys would do). And a keystroke in a line of a 300-line invoice until the line total
// and the summary are painted anew. Fixtures are generated with a fixed seed.

#include "accounts/cari_account_service.h"
#include "accounts/purchase_invoice_service.h"
#include "accounts/supplier_service.h"
#include "accounts/ui/purchase_invoice_form.h"
#include "catalog/product_store.h"
#include "core/turkish_text.h"
#include "core/ui/kit_label.h"
#include "data/data_change_notifier.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "support/bench_targets.h"

#include <QApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 50000;
constexpr int kInvoiceLines = 300;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Members are destroyed in reverse order, so the services go before the database and the temporary
// folder is removed last. Keep dir first and db above the services.
struct PurchaseFormFixture {
    QTemporaryDir dir;
    // The callback is empty, so change notices trigger no work during the measurements.
    data::FunctionDataChangeNotifier notifier { [] {} };
    std::shared_ptr<platform::SystemClock> clock = std::make_shared<platform::SystemClock>();
    std::unique_ptr<data::DatabaseService> db;
    std::unique_ptr<accounts::CariAccountService> accounts;
    std::unique_ptr<accounts::SupplierService> suppliers;
    std::unique_ptr<accounts::PurchaseInvoiceService> invoices;
    std::unique_ptr<catalog::ProductStore> products;

    PurchaseFormFixture()
    {
        data::DatabaseService::Config config;
        config.dataFolder = dir.path();
        db = std::make_unique<data::DatabaseService>(std::move(config));
        // Blocks until the rows are written; the services below are created only after that.
        db->run([](data::Sql& sql) {
              std::mt19937 random(20261216);
              const QStringList kinds { QStringLiteral("Çay"), QStringLiteral("Şeker"), QStringLiteral("İrmik"), QStringLiteral("Un"),
                  QStringLiteral("Pirinç"), QStringLiteral("Zeytinyağı"), QStringLiteral("Makarna"), QStringLiteral("Ispanak") };
              const QStringList brands { QStringLiteral("Doğa"), QStringLiteral("Güneş"), QStringLiteral("Yayla"), QStringLiteral("Öz"),
                  QStringLiteral("Işık"), QStringLiteral("Bereket") };
              sql.transaction([&] {
                  sql.execute(QStringLiteral("INSERT INTO suppliers (company_name, balance, created_at) VALUES ('Toptancı', 0, "
                                             "'2025-01-01T00:00:00.000000')"));
                  data::Statement insert = sql.prepare(QStringLiteral(
                      "INSERT INTO products (name, barcode, stock, is_stock_tracked, buy_price, vat_rate, price) VALUES (?, ?, 0, 1, ?, ?, 100)"));
                  for (int i = 1; i <= kProducts; ++i) {
                      // Only 48 brand and kind pairs exist, so searches by word match many
                      // products, while the number keeps each name distinct: i = 1 ends in "101
                      // gr".
                      insert.bind(1, QStringLiteral("%1 %2 %3 gr").arg(brands[random() % brands.size()], kinds[random() % kinds.size()])
                                          .arg(100 + i));
                      // Gives 8690000000000 to 8690009999998, and two products may draw the same
                      // one. Each barcode starts with 869, so the queries 8, 86 and 869 match the
                      // whole table, the widest result a keystroke can bring.
                      insert.bind(2, QString::number(8690000000000LL + random() % 9999999LL));
                      insert.bind(3, (random() % 100000) / 100.0);
                      // Cycles the VAT rate through 10, 20 and 1 for i = 1, 2 and 3.
                      insert.bind(4, i % 3 == 0 ? 1 : (i % 3 == 1 ? 10 : 20));
                      insert.step();
                      insert.reset();
                  }
              });
          })
            .waitForFinished();
        accounts = std::make_unique<accounts::CariAccountService>(*db, notifier, clock);
        suppliers = std::make_unique<accounts::SupplierService>(*db, notifier, clock);
        invoices = std::make_unique<accounts::PurchaseInvoiceService>(*db, notifier, clock);
        products = std::make_unique<catalog::ProductStore>(*db, notifier, clock, dir.path());
    }

    // Lends raw pointers to what the fixture owns, so a form built from the result must not
    // outlive the fixture.
    accounts::ui::SupplierScreenServices services()
    {
        accounts::ui::SupplierScreenServices s;
        s.cari.accounts = accounts.get();
        s.cari.suppliers = suppliers.get();
        s.cari.database = db.get();
        s.cari.clock = clock;
        // Grants each right at once, so no step of the form has to wait for an approval.
        s.cari.checkRight = [](QString, QString) -> QCoro::Task<bool> { co_return true; };
        s.purchases = invoices.get();
        s.products = products.get();
        return s;
    }
};

PurchaseFormFixture& purchaseFixture()
{
    // Built on the first call and shared by both benchmarks, so the products are inserted once per
    // run.
    static PurchaseFormFixture f;
    return f;
}

// Repaints the whole form, which suits setup. Timed keystrokes use settleChangedRegions() instead,
// since a full repaint would charge them for areas they did not touch.
void settleForm(QWidget* form)
{
    QApplication::processEvents();
    form->repaint();
}

// A keystroke's own work: its events and the painting of what it changed (the window asks for the
// dirty region only, as on screen).
void settleChangedRegions()
{
    QApplication::processEvents();
    // Handling the first events can leave new paint requests in the queue. A null receiver
    // delivers those of all widgets now, and the last pass handles whatever the painting posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QApplication::processEvents();
}

void openLoaded(accounts::ui::PurchaseInvoiceForm& form)
{
    form.resize(1366, 768);
    form.show();
    // Gives up after two minutes and returns even if the form is still loading, so a stuck load
    // does not hang the run.
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (form.isLoading() && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    settleForm(&form);
}

// Words growing letter by letter, fresh starts, barcode digits and a two-word query. They are
// written in lower case because the bare scan lower-cases only the product text, not the query.
const QStringList kProductKeystrokes { QStringLiteral("ç"), QStringLiteral("ça"), QStringLiteral("çay"), QStringLiteral("çay "),
    QStringLiteral("i"), QStringLiteral("ır"), QStringLiteral("ırm"), QStringLiteral("8"), QStringLiteral("86"), QStringLiteral("869"),
    QStringLiteral("8690001"), QStringLiteral("yayla ş") };

const QVariantMap kBenchAdmin { { QStringLiteral("id"), 1 }, { QStringLiteral("role"), QStringLiteral("ADMIN") } };

void BM_PurchaseProductSearch(benchmark::State& state)
{
    PurchaseFormFixture& f = purchaseFixture();
    for (auto _ : state) {
        accounts::ui::PurchaseInvoiceForm form(f.services(), kBenchAdmin, std::nullopt);
        openLoaded(form);

        // The bare scan over the same products, best of three per keystroke.
        const QList<catalog::ProductRecord>& all = form.products();
        double bareWorst = 0;
        for (const QString& query : kProductKeystrokes) {
            double best = 1e9;
            for (int round = 0; round < 3; ++round) {
                const auto start = Clock::now();
                qsizetype found = 0;
                // The barcode is lower-cased only when the name does not match, so queries that
                // few names contain cost the scan the most.
                for (const catalog::ProductRecord& product : all)
                    found += (core::turkishLower(product.name).contains(query) || core::turkishLower(product.barcode).contains(query)) ? 1 : 0;
                // Keeps the compiler from dropping the scan, whose count is not used otherwise.
                benchmark::DoNotOptimize(found);
                best = std::min(best, millis(Clock::now() - start));
            }
            // Best of three within a keystroke, then the worst across keystrokes: the baseline is
            // the slowest query, free of chance delays.
            bareWorst = std::max(bareWorst, best);
        }

        double worst = 0;
        // Each query is typed once and its single time counts, so a delay here is not averaged
        // away.
        for (const QString& query : kProductKeystrokes) {
            const auto start = Clock::now();
            form.searchEdit()->setText(query);
            settleChangedRegions();
            worst = std::max(worst, millis(Clock::now() - start));
        }
        bench::targetCounter(state, "search_keystroke_ms", worst, bench::Bound::atMost, 50);
        // Both limits must hold: with a 20 ms scan the ratio would allow 60 ms, but the limit
        // above stops at 50. The floor of 0.001 avoids a division by zero.
        bench::targetCounter(state, "search_vs_bare_scan", worst / std::max(0.001, bareWorst), bench::Bound::atMost, 3);
        state.counters["bare_scan_ms"] = bareWorst;
        state.counters["products"] = double(all.size());
    }
}
BENCHMARK(BM_PurchaseProductSearch)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeystrokeInALongInvoice(benchmark::State& state)
{
    PurchaseFormFixture& f = purchaseFixture();
    for (auto _ : state) {
        accounts::ui::PurchaseInvoiceForm form(f.services(), kBenchAdmin, std::nullopt);
        openLoaded(form);
        for (int i = 0; i < kInvoiceLines; ++i)
            form.addProductToInvoice(i);
        // The lines are laid out and painted before the keystrokes are timed.
        for (int round = 0; round < 5; ++round) {
            // processEvents() by itself does not destroy objects passed to deleteLater() when no
            // event loop is running, so they are flushed here. Several rounds let work posted by
            // one pass settle in the next.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            settleForm(&form);
        }
        // Line index 150 of 300 for the quantity and the last line, 299, for the price. Both
        // pointers are kept across all keystrokes, so the form must not rebuild its lines while
        // typing goes on.
        QLineEdit* quantity = form.lines().at(kInvoiceLines / 2)->quantity;
        QLineEdit* price = form.lines().at(kInvoiceLines - 1)->buyPrice;
        double worst = 0;
        // Ends by deleting a digit. Each text differs from the one before, which matters because
        // QLineEdit signals no change when the same text is set again.
        for (const QString& typed : { QStringLiteral("2"), QStringLiteral("23"), QStringLiteral("235"), QStringLiteral("23") }) {
            const auto start = Clock::now();
            quantity->setText(typed);
            settleChangedRegions();
            worst = std::max(worst, millis(Clock::now() - start));
        }
        // Includes "12,", a decimal number caught halfway through typing.
        for (const QString& typed : { QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("12,"), QStringLiteral("12,5") }) {
            const auto start = Clock::now();
            price->setText(typed);
            settleChangedRegions();
            worst = std::max(worst, millis(Clock::now() - start));
        }
        benchmark::DoNotOptimize(form.summaryFigure(4)->text());
        // The slowest of the eight keystrokes, quantity and price together, against a fixed limit
        // in milliseconds.
        bench::targetCounter(state, "line_keystroke_ms", worst, bench::Bound::atMost, 50);
        state.counters["lines"] = double(form.lines().size());
    }
}
BENCHMARK(BM_KeystrokeInALongInvoice)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
