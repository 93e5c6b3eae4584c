/*
 * Checks that a stock adjustment is a change applied to the stock stored at that moment, not to a
 * figure read earlier. The tests call adjust() and then read the stock and the journal back from
 * the database, for adjustments that go through, are refused, or fail halfway.
 */
#include "catalog_fixture.h"

#include "catalog/product_stock_adjustment.h"

using namespace tarvo;
using tarvo::test::CatalogTest;

namespace {

class StockAdjustmentTest : public CatalogTest {};

} // namespace

TEST_F(StockAdjustmentTest, AddsToTheStoredStockAndJournalsIt)
{
    const qint64 tea = addProduct({ { "name", "Çay" }, { "stock", 10 } });
    exec(QStringLiteral("UPDATE products SET stock = 7 WHERE id = %1").arg(tea)); // sold meanwhile
    const int before = changes;
    const catalog::StockAdjustment result = adjust(tea, 5);
    ASSERT_TRUE(result.applied());
    EXPECT_EQ(result.newStock, 12);
    EXPECT_EQ(stockOf(tea), 12);
    EXPECT_EQ(changes, before + 1);
    // Reads just the newest journal row, as adding a product with stock writes one too. A missing
    // row becomes an empty map, so the checks below fail instead of the read.
    const QVariantMap row = onDb([](data::Sql& sql) {
        return sql.queryOne("SELECT change_amount, movement_type, note FROM stock_movements ORDER BY id DESC LIMIT 1")
            .value_or(QVariantMap {});
    });
    EXPECT_EQ(row.value("change_amount").toLongLong(), 5);
    EXPECT_EQ(row.value("movement_type").toString(), "MANUEL_EKLEME");
    EXPECT_EQ(row.value("note").toString(), "Manuel stok güncellemesi");
}

TEST_F(StockAdjustmentTest, RefusesWhatItCannotDo)
{
    const qint64 tea = addProduct({ { "name", "Çay" }, { "stock", 3 } });
    const qint64 service = addProduct({ { "name", "Hizmet" }, { "is_stock_tracked", 0 } });
    using A = catalog::StockAdjustment::Outcome;
    struct Case {
        const char* what;
        qint64 id;
        qint64 delta;
        A outcome;
        qint64 stockAfter;
    };
    // The order matters because the cases share the tea's stock: 3 - 5 is refused and leaves 3,
    // then 3 - 3 leaves 0, which the failure check after the loop builds on.
    const Case cases[] {
        { "below zero", tea, -5, A::BelowZero, 3 },
        { "down to zero", tea, -3, A::Applied, 0 },
        { "untracked", service, 2, A::NotTracked, 0 },
        { "missing", 999, 2, A::NotTracked, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = movements();
        EXPECT_EQ(adjust(c.id, c.delta).outcome, c.outcome);
        if (c.id != 999) {
            EXPECT_EQ(stockOf(c.id), c.stockAfter);
        }
        EXPECT_EQ(movements(), before + (c.outcome == A::Applied ? 1 : 0));
    }

    // With the journal insert blocked the stock must stay 0 and not become 4: both writes stand or
    // fall together.
    failOn("INSERT", "stock_movements");
    test::LogCapture log;
    EXPECT_EQ(adjust(tea, 4).outcome, A::Failed);
    EXPECT_EQ(stockOf(tea), 0);
    EXPECT_EQ(log.count("Ürün stoğu güncellenirken hata oluştu: "), 1);
}
