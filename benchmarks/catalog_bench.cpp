// Catalogue reads against raw prepared statements on the same file: barcode lookups through the
// product store (product codes, variant codes, misses) and the full product read behind the paged
// list. Fixtures: 50,000 products and 20,000 variants, generated with a fixed seed.

#include "catalog/product_record.h"
#include "catalog/product_store.h"
#include "data/database_service.h"
#include "platform/clock.h"
#include "support/catalog_bench_fixture.h"
#include "support/bench_figures.h"
#include "support/bench_targets.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

using bench::p99;

constexpr int kProducts = 50000;
constexpr int kVariants = 20000;
// Lookups per sample, which leaves about a hundred slower ones beyond the 99th percentile.
constexpr int kLookups = 10000;

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Two leading digits and eleven padded ones make thirteen, so 42 becomes 8600000000042. The
// different prefixes keep the three sets apart, and no 99 code is ever inserted, so those lookups
// must miss.
QString productCode(int i) { return QStringLiteral("86%1").arg(i, 11, 10, QLatin1Char('0')); }
QString variantCode(int i) { return QStringLiteral("27%1").arg(i, 11, 10, QLatin1Char('0')); }
QString missingCode(int i) { return QStringLiteral("99%1").arg(i, 11, 10, QLatin1Char('0')); }

// Adds rows and lookup samples to the shared catalogue file. The rows are written first, then the
// store is opened, then the samples are drawn.
struct Fixture : bench::CatalogFile {
    std::vector<int> productSample, variantSample;

    Fixture()
    {
        db->run([](data::Sql& sql) {
              std::mt19937 random(20260101);
              std::uniform_int_distribution<int> price(100, 50000);
              std::uniform_int_distribution<int> productOf(1, kProducts);
              // One transaction for all 70,000 rows; a commit for each insert would make the
              // filling far slower.
              sql.transaction([&] {
                  data::Statement product = sql.prepare(QStringLiteral(
                      "INSERT INTO products (barcode, name, category, stock, price, buy_price, vat_rate, unit_type, "
                      "menu_description) VALUES (?, ?, ?, ?, ?, ?, 20, 'Adet', ?)"));
                  for (int i = 0; i < kProducts; ++i) {
                      product.bind(1, productCode(i));
                      product.bind(2, QStringLiteral("Ürün %1 çeşit").arg(i));
                      product.bind(3, QStringLiteral("Kategori %1").arg(i % 40));
                      product.bind(4, qint64(random() % 500));
                      product.bind(5, price(random) / 100.0);
                      // Sale prices run from 1.00 to 500.00 and purchase prices from 0.50 to
                      // 250.00. They are separate draws, so a purchase price can exceed the sale
                      // price.
                      product.bind(6, price(random) / 200.0);
                      // Two thirds of the products have no description. The empty value is bound
                      // explicitly so that the text of an earlier row is not reused.
                      product.bind(7, i % 3 == 0 ? QVariant(QStringLiteral("Açıklama metni %1").arg(i)) : QVariant());
                      product.step();
                      product.reset();
                  }
                  data::Statement variant = sql.prepare(QStringLiteral(
                      "INSERT INTO product_variants (product_id, size, color, barcode, stock, sort_order) "
                      "VALUES (?, ?, 'Siyah', ?, 3, 0)"));
                  for (int i = 0; i < kVariants; ++i) {
                      // Products are drawn at random, so one may have several variants and another
                      // none.
                      variant.bind(1, qint64(productOf(random)));
                      variant.bind(2, QStringLiteral("Beden %1").arg(i % 6));
                      variant.bind(3, variantCode(i));
                      variant.step();
                      variant.reset();
                  }
              });
              // ANALYZE collects the statistics SQLite's planner uses, so it has to run after the
              // rows are in; on empty tables it would have nothing to count.
              sql.exec(QStringLiteral("ANALYZE"));
          })
            .waitForFinished();
        // Opened only after the filling has finished, so the store starts on the complete tables.
        openStore();
        // A generator of its own, so changes to the row data above leave the looked-up items as
        // they are.
        std::mt19937 random(7);
        for (int i = 0; i < kLookups; ++i) {
            // The indexes stay inside the inserted ranges, so every sampled lookup has to hit. The
            // same item may come up more than once.
            productSample.push_back(int(random() % kProducts));
            variantSample.push_back(int(random() % kVariants));
        }
    }

    QString path() const { return db->databasePath(); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Opens a second, read-only connection beside the service's own, waiting up to five seconds if the
// file is locked. The caller has to close it.
sqlite3* openRaw(const QString& path)
{
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_busy_timeout(raw, 5000);
    return raw;
}

void BM_FindProductByBarcode(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Baseline: the same indexed SELECT prepared once and stepped straight through the C API.
        sqlite3* raw = openRaw(f.path());
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql = bench::selectAllProducts() + " WHERE barcode = ? LIMIT 1";
        sqlite3_prepare_v2(raw, sql.constData(), -1, &stmt, nullptr);
        std::vector<double> rawTimes;
        int rawHits = 0;
        for (int i : f.productSample) {
            const QByteArray code = productCode(i).toUtf8();
            const auto start = Clock::now();
            // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes, so the binding does
            // not depend on how long code lives.
            sqlite3_bind_text(stmt, 1, code.constData(), int(code.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                // The columns are read out before the reset, while the row is still valid, so the
                // baseline pays for fetching the values and not just for finding the row.
                benchmark::DoNotOptimize(bench::plainAt(stmt));
                ++rawHits;
            }
            // Needed before the next bind, and inside the clock as part of the cost of one lookup.
            sqlite3_reset(stmt);
            rawTimes.push_back(millis(Clock::now() - start));
        }
        // The statement goes first: sqlite3_close refuses to close a connection that still has one
        // open.
        sqlite3_finalize(stmt);
        sqlite3_close(raw);

        // Looks up every sample through the store and returns the 99th percentile. result() waits
        // for the answer, so each time includes the hand-off to the database and back. Hits are
        // added to the caller's counter, not set.
        auto measure = [&f](const std::vector<int>& sample, QString (*code)(int), int* hits) {
            std::vector<double> times;
            times.reserve(sample.size());
            for (int i : sample) {
                const auto start = Clock::now();
                const auto found = f.store->findProductByBarcode(code(i)).result();
                times.push_back(millis(Clock::now() - start));
                *hits += found ? 1 : 0;
            }
            return p99(times);
        };
        std::vector<int> missSample(kLookups);
        for (int i = 0; i < kLookups; ++i)
            missSample[size_t(i)] = i;
        int productHits = 0, variantHits = 0, missHits = 0;
        measure(f.productSample, productCode, &productHits); // warms the statement cache and the pages
        // Without this the warm-up hits would be counted too, giving 20,000 against the expected
        // 10,000, and the check below would fail.
        productHits = 0;
        const double productP99 = measure(f.productSample, productCode, &productHits);
        const double variantP99 = measure(f.variantSample, variantCode, &variantHits);
        const double missP99 = measure(missSample, missingCode, &missHits);
        // A fast wrong answer would make the times meaningless, so all 10,000 hits are required on
        // three sides and none among the misses. SkipWithError marks the run as failed but does
        // not leave the function.
        if (rawHits != kLookups || productHits != kLookups || variantHits != kLookups || missHits != 0)
            state.SkipWithError("lookups gave wrong answers");

        state.counters["raw_select_p99_ms"] = p99(rawTimes);
        bench::targetCounter(state, "product_hit_p99_ms", productP99, bench::Bound::atMost, 2);
        bench::targetCounter(state, "variant_hit_p99_ms", variantP99, bench::Bound::atMost, 2);
        bench::targetCounter(state, "miss_p99_ms", missP99, bench::Bound::atMost, 2);
        state.counters["product_hit_vs_raw"] = productP99 / p99(rawTimes);
    }
}
BENCHMARK(BM_FindProductByBarcode)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GetAllProducts(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Opening the connection and preparing the statement stay outside the clock; stepping
        // through the rows and copying them into plain structs is timed. The row count is returned
        // with the time so that it can be checked.
        auto rawRead = [&f] {
            sqlite3* raw = openRaw(f.path());
            sqlite3_stmt* stmt = nullptr;
            const QByteArray sql = bench::selectAllProducts();
            sqlite3_prepare_v2(raw, sql.constData(), -1, &stmt, nullptr);
            const auto start = Clock::now();
            const std::vector<bench::PlainProduct> rows = bench::readPlainProducts(stmt);
            const double elapsed = millis(Clock::now() - start);
            benchmark::DoNotOptimize(rows.data());
            sqlite3_finalize(stmt);
            sqlite3_close(raw);
            return std::pair(elapsed, rows.size());
        };
        auto serviceRead = [&f] {
            const auto start = Clock::now();
            // The time covers the whole trip, from the request through the worker to the finished
            // list of records.
            const QList<catalog::ProductRecord> rows = f.store->getAllProducts().result();
            return std::pair(millis(Clock::now() - start), size_t(rows.size()));
        };
        // Best of five each, alternating, so neither side gets the warmer cache.
        double rawBest = 1e9, serviceBest = 1e9;
        size_t rawRows = 0, serviceRows = 0;
        for (int round = 0; round < 5; ++round) {
            const auto [r, rn] = rawRead();
            const auto [s, sn] = serviceRead();
            rawBest = std::min(rawBest, r);
            serviceBest = std::min(serviceBest, s);
            rawRows = rn;
            serviceRows = sn;
        }
        // Both sides have to return all 50,000 products, otherwise the ratio would compare
        // different amounts of work. The counts checked are those of the last round.
        if (rawRows != size_t(kProducts) || serviceRows != size_t(kProducts))
            state.SkipWithError("wrong number of rows");
        state.counters["raw_structs_ms"] = rawBest;
        state.counters["get_all_products_ms"] = serviceBest;
        // With a raw read of 60 ms, the store may take up to 120 ms.
        bench::targetCounter(state, "ratio_vs_raw", serviceBest / rawBest, bench::Bound::atMost, 2);
    }
}
BENCHMARK(BM_GetAllProducts)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
