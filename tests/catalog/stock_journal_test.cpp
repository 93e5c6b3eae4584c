/*
 * Tests the rule that a change to a tracked product's stock and the movement row that explains it
 * are written together or not at all. Inserts, updates and physical counts go through products,
 * and insertStockMovement is also called directly inside a transaction. After each step the tests
 * compare the stock, the movement rows and the changes counter, which must rise only when
 * something was written. Triggers make single statements fail to show what is rolled back.
 */
#include "catalog/stock_journal.h"

#include "catalog_fixture.h"

using namespace tarvo;
using tarvo::test::CatalogTest;

namespace {

// Compared as a whole, so a wrong sign, type or note in one row fails the test.
struct Movement {
    qint64 change;
    QString type;
    QString note;
    bool operator==(const Movement&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a readable row when a
// comparison fails.
void PrintTo(const Movement& m, std::ostream* os) { *os << m.change << " " << m.type.toStdString() << " " << m.note.toStdString(); }

class StockJournalTest : public CatalogTest {
protected:
    // Returns the product's rows in the order written. Changes are read as whole numbers, so the
    // tests here use whole stocks only.
    QList<Movement> movements(qint64 productId)
    {
        return onDb([productId](data::Sql& sql) {
            QList<Movement> rows;
            for (const QVariantMap& row : sql.query(QStringLiteral("SELECT change_amount, movement_type, note FROM "
                                                                   "stock_movements WHERE product_id = ? ORDER BY id"),
                     { productId }))
                rows.append({ row.value("change_amount").toLongLong(), row.value("movement_type").toString(),
                    row.value("note").toString() });
            return rows;
        });
    }
    qint64 stockOf(qint64 id) { return count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(id)); }
};

const QString kManual = QStringLiteral("MANUEL_EKLEME");

} // namespace

TEST_F(StockJournalTest, InsertJournalsTheOpeningStockOfTrackedProductsOnly)
{
    struct Case {
        const char* what;
        QVariantMap values;
        qint64 storedFlag;
        QList<Movement> journal;
    };
    // A missing or null flag means tracked, and both 0 and false switch tracking off. Text "5" is
    // journaled as the number 5. An opening stock of 0 is no change and gets no row.
    const Case cases[] = {
        { "no flag, stock 5", { { "name", "Su" }, { "stock", 5 } }, 1, { { 5, kManual, "Yeni ürün başlangıç stoğu" } } },
        { "null flag, stock as text", { { "name", "Su" }, { "stock", "5" }, { "is_stock_tracked", QVariant() } }, 1,
            { { 5, kManual, "Yeni ürün başlangıç stoğu" } } },
        { "no flag, stock 0", { { "name", "Su" }, { "stock", 0 } }, 1, {} },
        { "untracked, stock 5", { { "name", "Su" }, { "stock", 5 }, { "is_stock_tracked", 0 } }, 0, {} },
        { "untracked as false, stock 5", { { "name", "Su" }, { "stock", 5 }, { "is_stock_tracked", false } }, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = changes;
        const qint64 id = addProduct(c.values);
        ASSERT_GT(id, 0);
        EXPECT_EQ(count(QStringLiteral("SELECT is_stock_tracked FROM products WHERE id = %1").arg(id)), c.storedFlag);
        EXPECT_EQ(movements(id), c.journal);
        // One insert gives one notification, whether or not a movement was written with it.
        EXPECT_EQ(changes, before + 1);
    }
    EXPECT_EQ(scalar("SELECT created_at FROM stock_movements LIMIT 1").toString(), "2026-01-01T09:00:00.000000");
}

TEST_F(StockJournalTest, UpdateJournalsStockEditsJudgedByTheRowAsItWas)
{
    struct Case {
        const char* what;
        bool trackedBefore;
        QVariantMap values;
        bool skip;
        qint64 stockAfter;
        QList<Movement> journal;
    };
    // The change is new minus old: 9 - 4 = 5 and 1 - 4 = -3. The flag before the call decides, so
    // switching tracking off in the same call still journals and switching it on does not. The
    // skip flag changes the stock without a row.
    const Case cases[] = {
        { "4 to 9", true, { { "stock", 9 } }, false, 9, { { 5, kManual, "Manuel stok güncellemesi" } } },
        { "4 to 1 typed as text", true, { { "stock", "1" } }, false, 1, { { -3, kManual, "Manuel stok güncellemesi" } } },
        { "tracking switched off in the same call", true, { { "stock", 9 }, { "is_stock_tracked", 0 } }, false, 9,
            { { 5, kManual, "Manuel stok güncellemesi" } } },
        { "tracking switched on in the same call", false, { { "stock", 9 }, { "is_stock_tracked", 1 } }, false, 9, {} },
        { "skip flag", true, { { "stock", 9 } }, true, 9, {} },
        { "image path only", true, { { "image_path", "product_images/1.png" } }, false, 4, {} },
        { "same stock", true, { { "stock", 4 }, { "name", "Yeni ad" } }, false, 4, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created with stock 0 and raised to 4 by plain SQL, which journals nothing. The movements
        // compared below are then those of the update alone.
        const qint64 id = addProduct({ { "name", "Un" }, { "stock", 0 }, { "is_stock_tracked", c.trackedBefore ? 1 : 0 } });
        exec(QStringLiteral("UPDATE products SET stock = 4 WHERE id = %1").arg(id));
        EXPECT_EQ(products.updateProduct(id, c.values, c.skip).result(), 1);
        EXPECT_EQ(stockOf(id), c.stockAfter);
        EXPECT_EQ(movements(id), c.journal);
    }
}

TEST_F(StockJournalTest, UpdateOfAMissingProductWritesNothing)
{
    const int before = changes;
    // The result is the number of rows changed: 0 for an unknown id, as opposed to -1 when the
    // write fails.
    EXPECT_EQ(products.updateProduct(404, { { "stock", 9 } }).result(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 0);
    EXPECT_EQ(changes, before);
}

TEST_F(StockJournalTest, AFailedJournalRowTakesTheStockChangeWithIt)
{
    // Added before the trigger is set, since its own opening stock needs a movement row.
    const qint64 id = addProduct({ { "name", "Un" }, { "stock", 4 } });
    failOn("INSERT", "stock_movements");
    test::LogCapture log;
    const int before = changes;

    // In all three calls the product is written in the same transaction as the movement, so the
    // blocked row has to undo the product as well.
    EXPECT_EQ(products.insertProduct({ { "name", "Şeker" }, { "stock", 3 } }).result(), -1);
    EXPECT_EQ(products.updateProduct(id, { { "stock", 9 }, { "name", "Yeni" } }).result(), -1);
    EXPECT_FALSE(products.applyCountedStock(7, id).result());

    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 1);
    EXPECT_EQ(stockOf(id), 4);
    // The name was part of the refused update and is rolled back with the stock.
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM products WHERE id = %1").arg(id)).toString(), "Un");
    EXPECT_EQ(log.count("Ürün eklenirken hata oluştu: engellendi"), 1);
    EXPECT_EQ(log.count("Ürün güncellenirken hata oluştu: engellendi"), 1);
    EXPECT_EQ(log.count("Stok sayımı uygulanırken hata oluştu: engellendi"), 1);
    // Nothing was kept, so nobody may be notified.
    EXPECT_EQ(changes, before);
}

TEST_F(StockJournalTest, MovementRowsCarryABranchOnlyAboveZeroAndNeverAZeroChange)
{
    const qint64 id = addProduct({ { "name", "Un" }, { "stock", 0 } });
    const QDateTime now = clock->now();
    onDb([id, now](data::Sql& sql) {
        sql.transaction([&] {
            // Of these five calls the first stores its branch. The branches 0, -4 and the omitted
            // one are stored as NULL, and the change of 0 writes no row at all, which leaves four.
            catalog::insertStockMovement(sql, now, -2, catalog::movement::kSale, "Fiş #1", id, 3);
            catalog::insertStockMovement(sql, now, -1, catalog::movement::kSale, "Fiş #2", id, 0);
            catalog::insertStockMovement(sql, now, -1, catalog::movement::kSale, "Fiş #3", id, -4);
            catalog::insertStockMovement(sql, now, 4, catalog::movement::kPurchase, QString(), id);
            catalog::insertStockMovement(sql, now, 0, catalog::movement::kSale, "Fiş #4", id, 3);
        });
        return 0;
    });
    EXPECT_EQ(test::columnOnFile(db->databasePath(), "SELECT IFNULL(branch_id, 'yok') FROM stock_movements ORDER BY id"),
        QStringList({ "3", "yok", "yok", "yok" }));
    // The null QString of the purchase is stored as NULL and not as an empty text.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE note IS NULL"), 1);

    // A type outside the closed list aborts the caller's transaction with its stock change.
    const bool refused = onDb([id, now](data::Sql& sql) {
        try {
            // The exception has to pass out of the transaction for the rollback to happen, so it
            // is caught outside.
            sql.transaction([&] {
                sql.execute("UPDATE products SET stock = 99 WHERE id = ?", { id });
                catalog::insertStockMovement(sql, now, 99, "SATIŞ", {}, id);
            });
        } catch (const std::invalid_argument&) {
            return true;
        }
        return false;
    });
    EXPECT_TRUE(refused);
    // Still 0: the update to 99 was undone, and the earlier movements never touched the stock,
    // because insertStockMovement writes the journal row alone. Changing the stock is up to its
    // caller.
    EXPECT_EQ(stockOf(id), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 4);
}

TEST_F(StockJournalTest, CountedStockSetsTheStockAndJournalsTheDifference)
{
    const qint64 id = addProduct({ { "name", "Un" }, { "stock", 10 } });
    const qint64 untracked = addProduct({ { "name", "Poşet" }, { "stock", 5 }, { "is_stock_tracked", 0 } });
    // Removes the opening stock row, so that the rows below come from counts only.
    exec("DELETE FROM stock_movements");
    const int before = changes;

    // A count equal to the stock succeeds but writes no movement and sends no notification.
    EXPECT_TRUE(products.applyCountedStock(10, id).result());
    EXPECT_EQ(movements(id), QList<Movement>());
    EXPECT_EQ(changes, before);

    EXPECT_TRUE(products.applyCountedStock(7, id).result());
    EXPECT_EQ(stockOf(id), 7);
    EXPECT_EQ(movements(id), QList<Movement>({ { -3, "SAYIM_DUZELTMESI", "Sayım: 10 → 7" } }));
    EXPECT_EQ(changes, before + 1);

    // An untracked product and an unknown id are both refused, and neither leaves a row.
    EXPECT_FALSE(products.applyCountedStock(1, untracked).result());
    EXPECT_EQ(stockOf(untracked), 5);
    EXPECT_FALSE(products.applyCountedStock(1, 404).result());
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 1);
}

TEST_F(StockJournalTest, CountsOfManyProductsSucceedOneByOne)
{
    const qint64 a = addProduct({ { "name", "A" }, { "stock", 2 } });
    const qint64 untracked = addProduct({ { "name", "B" }, { "stock", 2 }, { "is_stock_tracked", 0 } });
    const qint64 c = addProduct({ { "name", "C" }, { "stock", 8 } });
    const qint64 broken = addProduct({ { "name", "D" }, { "stock", 1 } });
    // Fails the stock update of this one product, to show that each count has its own transaction.
    exec(QStringLiteral("CREATE TRIGGER fail_d BEFORE UPDATE OF stock ON products WHEN OLD.id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'engellendi'); END")
             .arg(broken));
    test::LogCapture log;

    // The failing product stands before c, so c is reached only if the run goes on after an error.
    const QList<qint64> applied
        = products.applyCountedStocks({ { a, 5 }, { untracked, 5 }, { broken, 5 }, { c, 5 }, { 404, 5 } }).result();

    // The result holds the ids that were applied, in the order given; the untracked, failing and
    // unknown ones are missing from it.
    EXPECT_EQ(applied, QList<qint64>({ a, c }));
    EXPECT_EQ(stockOf(a), 5);
    EXPECT_EQ(stockOf(untracked), 2);
    EXPECT_EQ(stockOf(broken), 1);
    EXPECT_EQ(stockOf(c), 5);
    EXPECT_EQ(log.count("Stok sayımı uygulanırken hata oluştu: engellendi"), 1);
    // The one row is its opening stock; the failed count added none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE product_id = %1").arg(broken)), 1);
}

TEST_F(StockJournalTest, TrackedProductsAreListedByName)
{
    addProduct({ { "name", "Zeytin" }, { "stock", 1 } });
    addProduct({ { "name", "Poşet" }, { "is_stock_tracked", 0 } });
    addProduct({ { "name", "Ayran" }, { "stock", 3 } });
    // Sorted by name and not by insertion, and without the untracked product.
    const QList<catalog::ProductRecord> tracked = products.getStockTrackedProducts().result();
    ASSERT_EQ(tracked.size(), 2);
    EXPECT_EQ(tracked.at(0).name, "Ayran");
    EXPECT_EQ(tracked.at(1).name, "Zeytin");
}
