// The cart's totals chain (subtotal to change, each step rerunning the campaign engine) with the
// customer display payload, and one stock test of a line, on a 200-line cart over 150 products with
// variants and modifiers and 50 active campaigns of both kinds. Baseline: a plain loop over the same
// 200 line totals. Fixtures come from a fixed seed.

#include "platform/clock.h"
#include "sales/cart_rules.h"
#include "sales/cart_totals.h"
#include "sales/customer_display_payload.h"
#include "support/bench_targets.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

using namespace tarvo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kProducts = 150;
constexpr int kLines = 200;
constexpr int kCampaigns = 50;
// Each figure is the mean over this many runs, because a single pass may be too short for the
// clock.
constexpr int kRounds = 2000;

// The cart and the three collections its rules look things up in, kept together because lines and
// campaigns refer to the products and variants by id.
struct Fixture {
    sales::PosProductIndex products;
    sales::VariantIndex variants;
    QList<catalog::Campaign> campaigns;
    sales::Cart cart;
};

Fixture makeFixture()
{
    Fixture f;
    std::mt19937 random(20260305);
    std::uniform_int_distribution<int> productPick(1, kProducts);
    for (int id = 1; id <= kProducts; ++id) {
        sales::PosProduct product;
        product.id = id;
        product.name = QStringLiteral("Ürün %1").arg(id);
        // Prices run from 5.00 to 99.99.
        product.price = 5 + (random() % 9500) / 100.0;
        // Far more than the cart can ask for: 200 lines of at most 4 units are 800.
        product.stock = 100000;
        product.unitType = id % 10 == 0 ? QStringLiteral("Kg") : QStringLiteral("Adet");
        f.products.insert(id, product);
        if (id % 3 == 0)
            for (int v = 0; v < 3; ++v) {
                catalog::ProductVariant variant;
                // The id is built from the product's, so product 12 has variants 120, 121 and 122.
                // The cart lines below compute variant ids the same way, so both places have to
                // change together.
                variant.id = id * 10 + v;
                variant.productId = id;
                variant.stock = 100000;
                variant.size = QStringLiteral("S%1").arg(v);
                f.variants.insert(variant.id, variant);
            }
    }
    for (int c = 1; c <= kCampaigns; ++c) {
        catalog::Campaign campaign;
        campaign.id = c;
        campaign.buyProductId = productPick(random);
        campaign.buyQuantity = 1 + int(random() % 3);
        // Odd campaigns give away the product that was bought, even ones a product drawn
        // separately, which makes 25 of each.
        campaign.freeProductId = c % 2 ? campaign.buyProductId : productPick(random);
        campaign.freeQuantity = 1;
        f.campaigns.append(campaign);
    }
    for (int i = 0; i < kLines; ++i) {
        const qint64 productId = productPick(random);
        std::optional<qint64> variantId;
        if (productId % 3 == 0)
            variantId = productId * 10 + qint64(random() % 3);
        QList<sales::CartLineModifier> modifiers;
        // The limit is drawn again on every pass, so a line gets at most two modifiers, and about
        // a third of the lines get none. Moving the draw out of the condition would change the
        // whole fixture after it.
        for (int m = 0; m < int(random() % 3); ++m) {
            sales::CartLineModifier modifier;
            modifier.group_id = m + 1;
            modifier.option_id = qint64(random() % 5) + 1;
            modifier.option_name = QStringLiteral("Seçenek %1").arg(modifier.option_id);
            modifier.price_delta = 2.5;
            modifier.ingredient_product_id = productPick(random);
            modifier.deduct_quantity = 0.5;
            modifiers.append(modifier);
        }
        // 200 lines over 150 products must repeat some, so the line number i is part of the key
        // and keeps the keys distinct, as in 12_121_7.
        sales::CartLine line = sales::initCartLine(QStringLiteral("%1_%2_%3").arg(productId).arg(variantId.value_or(0)).arg(i),
            modifiers, productId, f.products.value(productId).price, variantId,
            variantId ? std::optional<QString>(QStringLiteral("S")) : std::nullopt);
        line.quantity = 1 + qint64(random() % 4);
        // Every seventh line has a 10 percent discount, 29 lines in all, so both branches of the
        // discount are exercised.
        line.lineDiscountPercent = i % 7 == 0 ? 10 : 0;
        f.cart.lines.append(line);
    }
    f.cart.basketDiscountPercent = 5;
    f.cart.serviceChargePercent = 10;
    return f;
}

// Returns the mean time of one call in microseconds. Nothing the body computes is looked at here,
// so the body itself has to pass its results to DoNotOptimize.
template <typename F>
double microsPerRound(F&& body)
{
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i)
        body();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kRounds;
}

void BM_TotalsChainAndStockTestAgainstPlainLineLoop(benchmark::State& state)
{
    const Fixture f = makeFixture();
    // The catalogue is built once from the fixture, outside the clock, and the fixture stays const
    // and in scope for as long as it is used.
    const sales::CartCatalog catalog(f.products, f.variants, f.campaigns);
    const QString paid = QStringLiteral("5000,00");
    for (auto _ : state) {
        // Baseline: the line totals alone, in a plain loop over plain numbers.
        std::vector<double> prices, quantities, discounts;
        // Unit prices are worked out here, before timing, so the baseline measures arithmetic
        // alone and none of the cart's own functions.
        for (const sales::CartLine& line : f.cart.lines) {
            prices.push_back(sales::cartLineUnitPrice(line));
            quantities.push_back(double(line.quantity));
            discounts.push_back(line.lineDiscountPercent);
        }
        const double baseline = microsPerRound([&] {
            double sum = 0;
            // For a price of 20, a quantity of 3 and a discount of 10 this adds 20 x 3 x 0.9 = 54.
            for (size_t i = 0; i < prices.size(); ++i)
                sum += prices[i] * quantities[i] * (discounts[i] > 0 ? 1 - discounts[i] / 100 : 1);
            benchmark::DoNotOptimize(sum);
        });

        // The functions are called separately with the cart, and no result is passed on to the
        // next, so the figure includes all the repeated work of one refresh.
        const double chain = microsPerRound([&] {
            benchmark::DoNotOptimize(sales::cartSubtotal(f.cart, catalog));
            benchmark::DoNotOptimize(sales::basketDiscountAmount(f.cart, catalog));
            benchmark::DoNotOptimize(sales::amountAfterDiscount(f.cart, catalog));
            benchmark::DoNotOptimize(sales::serviceChargeAmount(f.cart, catalog));
            benchmark::DoNotOptimize(sales::cartTotal(f.cart, catalog));
            benchmark::DoNotOptimize(sales::cartPaidAmount(paid));
            benchmark::DoNotOptimize(sales::cartChangeAmount(f.cart, catalog, paid));
            sales::CustomerDisplayRequest request;
            request.state = sales::DisplayState::Active;
            // Turning the payload into JSON text is part of the measured chain.
            const QByteArray text = sales::buildCustomerDisplayPayload(f.cart, catalog, paid, request).toJsonText();
            benchmark::DoNotOptimize(text.size());
        });

        const sales::CartLine& tested = f.cart.lines[kLines / 2];
        const double stock = microsPerRound(
            [&] { benchmark::DoNotOptimize(sales::checkCartLineStock(f.cart, catalog, tested, tested.quantity + 1)); });

        state.counters["baseline_us"] = baseline;
        // Both limits are in microseconds, so each operation has to stay under one millisecond.
        // The ratios to the baseline are reported without a limit.
        bench::targetCounter(state, "chain_with_payload_us", chain, bench::Bound::under, 1000);
        bench::targetCounter(state, "stock_test_us", stock, bench::Bound::under, 1000);
        state.counters["chain_vs_baseline"] = chain / baseline;
        state.counters["stock_vs_baseline"] = stock / baseline;
    }
}
BENCHMARK(BM_TotalsChainAndStockTestAgainstPlainLineLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
