/*
 * Sells a shelf empty and then asks for one more unit, with the stock held in the product row, a
 * branch row or a variant row. The first sale has to return a positive number and leave 0; the
 * second has to return -1 and leave the count at 0. The cases share one database, so each adds its
 * own product and the stock mode is put back between them.
 */
#include "sale_record_fixture.h"

namespace tarvo::test {
namespace {

class SaleStockLastUnitsTest : public SaleRecordFixture { };

// What is on the shelf sells to the last unit, wherever the count is kept, and not one unit more.
TEST_F(SaleStockLastUnitsTest, TheLastUnitsSellAndNotOneMore)
{
    enum class Place { product, branch, variant };
    const struct {
        const char* name;
        Place place;
        qint64 onShelf;
    } cases[] = {
        { "product's own count", Place::product, 2 },
        { "branch row", Place::branch, 2 },
        { "the last size", Place::variant, 1 },
        { "the last two of a size", Place::variant, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        branch = 0;
        if (c.place == Place::branch)
            useBranchStock(3);
        // In the branch and variant cases the product row holds 0, so the stock to sell exists
        // only in the other row.
        const qint64 product = addProduct(QStringLiteral("Gömlek"), c.place == Place::product ? c.onShelf : 0,
            c.place != Place::variant);
        if (c.place == Place::branch)
            addBranchStock(product, 3, c.onShelf);
        sales::SaleItem line = item(product, c.onShelf, 10);
        if (c.place == Place::variant)
            line.variantId = addVariant(product, c.onShelf, QStringLiteral("S"));
        const auto left = [&] {
            if (c.place == Place::branch)
                return branchStockOf(product, 3);
            if (c.place == Place::variant)
                return scalar(QStringLiteral("SELECT stock FROM product_variants WHERE id = ?"), { *line.variantId })
                    .toLongLong();
            return stockOf(product);
        };

        ASSERT_GT(commit(sale(QStringLiteral("Nakit"), 10.0 * c.onShelf, { line })), 0);
        EXPECT_EQ(left(), 0);

        line.quantity = 1;
        EXPECT_EQ(commit(sale(QStringLiteral("Nakit"), 10, { line })), -1);
        EXPECT_EQ(left(), 0);
        // Without this the branch mode would carry over into the variant cases that follow.
        exec(QStringLiteral("DELETE FROM app_settings WHERE key = 'franchise_stock_mode'"));
    }
}

} // namespace
} // namespace tarvo::test
