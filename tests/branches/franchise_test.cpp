/*
 * Tests the franchise rules below the screens: the stored modes, the seeding of branch stock,
 * transfers between branches and the day's figures. A transfer takes two steps: creation checks
 * the numbers and writes a pending row, and completion checks the stock, moves it according to the
 * stock mode and writes two journal rows. The figures are loaded from the local orders first;
 * mergeRegisterFigures() then puts in what other registers reported. Most tests work on a
 * BranchRegister with a signed-in user, prepare rows with plain SQL and read the database back, so
 * they check what is stored and not just the return value.
 */
#include "branch_fixture.h"

#include "branches/branch_record.h"
#include "branches/branch_store.h"

#include <QFuture>
#include <QtConcurrent>

namespace tarvo::test {
namespace {

// Covers reading and saving together, since both must come to the same spelling: trimmed, in small
// letters and one of the known modes.
TEST(FranchiseTest, storedModesReadAndSaveNormalised)
{
    // The same text goes through both normalisers. Each knows only its own words and turns the
    // rest into its default, so " Central_HQ " is central_hq for the catalogue but shared for the
    // stock, and "BRANCH" is local and branch.
    const struct {
        std::optional<QString> stored;
        QString catalog;
        QString stock;
    } cases[] = {
        { std::nullopt, QStringLiteral("local"), QStringLiteral("shared") },
        { QStringLiteral(" Central_HQ "), QStringLiteral("central_hq"), QStringLiteral("shared") },
        { QStringLiteral("central_BRANCH"), QStringLiteral("central_branch"), QStringLiteral("shared") },
        { QStringLiteral("BRANCH"), QStringLiteral("local"), QStringLiteral("branch") },
        { QStringLiteral(" branch "), QStringLiteral("local"), QStringLiteral("branch") },
        { QStringLiteral("merkez"), QStringLiteral("local"), QStringLiteral("shared") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(branches::normalizeCatalogMode(c.stored), c.catalog) << c.stored.value_or("none").toStdString();
        EXPECT_EQ(branches::normalizeStockMode(c.stored), c.stock) << c.stored.value_or("none").toStdString();
    }
    EXPECT_EQ(branches::parseProductSyncVersion(QStringLiteral("12")), 12);
    // Only a whole number counts as a version. "1.5" is not cut to 1 but becomes 0, the same as a
    // setting that was never stored.
    EXPECT_EQ(branches::parseProductSyncVersion(QStringLiteral("1.5")), 0);
    EXPECT_EQ(branches::parseProductSyncVersion(std::nullopt), 0);

    BranchRegister reg;
    reg.signInAdmin();
    EXPECT_TRUE(await(reg.franchise().saveFranchiseCatalogMode(QStringLiteral(" Central_Branch"))));
    EXPECT_EQ(reg.setting(QStringLiteral("franchise_catalog_mode")).toString(), QStringLiteral("central_branch"));
    // An unknown mode is not refused: the save succeeds and stores the default, which here
    // replaces the central_branch saved just before.
    EXPECT_TRUE(await(reg.franchise().saveFranchiseCatalogMode(QStringLiteral("başka"))));
    EXPECT_EQ(reg.setting(QStringLiteral("franchise_catalog_mode")).toString(), QStringLiteral("local"));
    EXPECT_TRUE(await(reg.franchise().saveFranchiseStockMode(QStringLiteral("Şube"))));
    EXPECT_EQ(reg.setting(QStringLiteral("franchise_stock_mode")).toString(), QStringLiteral("shared"));
    reg.signIn(reg.cashierId);
    // "branch" is a valid mode, so the false can come only from the cashier's missing right, and
    // the stored value has to stay as it was.
    EXPECT_FALSE(await(reg.franchise().saveFranchiseStockMode(QStringLiteral("branch"))));
    EXPECT_EQ(reg.setting(QStringLiteral("franchise_stock_mode")).toString(), QStringLiteral("shared"));
}

// Switching to branch stock gives the shared stock to the main branch once and starts every other
// branch at 0, so no units are made; rows that exist keep their quantity, untracked products get none.
TEST(FranchiseTest, seedingBranchStockKeepsExistingRowsAndMakesNoUnits)
{
    BranchRegister reg;
    reg.signInAdmin();
    const qint64 other = reg.addBranch(QStringLiteral("Şube"), 0, 0);
    // Added second on purpose: the shared stock has to go to the branch marked as main, not to the
    // first one in the table.
    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 1);
    const qint64 third = reg.addBranch(QStringLiteral("Moda"), 0, 2);
    const qint64 tea = reg.addProduct(QStringLiteral("Çay"), 10);
    const qint64 simit = reg.addProduct(QStringLiteral("Simit"), 4);
    // The last argument switches stock tracking off, so this product must get no branch rows.
    reg.addProduct(QStringLiteral("Hizmet"), 0, 0);
    // A row that exists before the seeding, with a quantity that neither the shared stock nor the
    // starting 0 could produce.
    reg.exec(QStringLiteral("INSERT INTO branch_product_stock (product_id, branch_id, quantity, updated_at) VALUES (?, ?, 99, '')"),
        { tea, other });
    EXPECT_TRUE(await(reg.franchise().saveFranchiseStockMode(QStringLiteral("BRANCH"))));
    EXPECT_EQ(reg.setting(QStringLiteral("franchise_stock_mode")).toString(), QStringLiteral("branch"));
    // Runs after the mode is stored. The checks below look at the state after both steps.
    EXPECT_TRUE(await(reg.franchise().seedBranchStock()));
    // Two tracked products times three branches make 6 rows, the existing one included; the
    // untracked product would raise it to 9.
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT COUNT(*) FROM branch_product_stock")).toInt(), 6);
    const auto stockAt = [&](qint64 product, qint64 branch) {
        return reg.scalar(QStringLiteral("SELECT quantity FROM branch_product_stock WHERE product_id = ? AND branch_id = ?"), { product, branch }).toInt();
    };
    EXPECT_EQ(stockAt(tea, other), 99);
    // The main branch gets the full shared 10. The 99 already at the other branch is neither
    // overwritten nor taken off that amount.
    EXPECT_EQ(stockAt(tea, main), 10);
    EXPECT_EQ(stockAt(tea, third), 0);
    // 4 at the main branch and 0 at the two others add up to the shared 4. Giving the stock to
    // every branch would make 12.
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT SUM(quantity) FROM branch_product_stock WHERE product_id = ?"), { simit }).toInt(), 4);
    EXPECT_EQ(stockAt(simit, main), 4);
}

// Gives the transfer tests an admin, three branches and a product with 20 in the shared stock. No
// stock mode is set, so a test runs on the shared stock unless it stores "branch" itself, and it
// adds the branch rows it needs.
class TransferTest : public ::testing::Test {
protected:
    TransferTest()
    {
        reg.signInAdmin();
        from = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
        middle = reg.addBranch(QStringLiteral("Kadıköy"), 0, 1);
        to = reg.addBranch(QStringLiteral("Moda"), 0, 2);
        product = reg.addProduct(QStringLiteral("Çay"), 20);
    }
    // The service takes source, product, quantity and target in that order. The result is the id
    // of the new pending transfer, or a refusal code that the callers compare with.
    qint64 create(double quantity) { return await(reg.franchise().createStockTransfer(from, product, quantity, to)); }
    // Reads whole units and gives 0 for a branch without a row as well as for an empty one; the
    // test with decimals reads its quantities as doubles instead.
    qint64 branchStock(qint64 branch)
    {
        return reg.scalar(QStringLiteral("SELECT quantity FROM branch_product_stock WHERE product_id = ? AND branch_id = ?"), { product, branch })
            .toLongLong();
    }
    // In id order, so the row that leaves the source is at index 0 and the row that arrives at the
    // target at index 1.
    QList<QVariantMap> movements()
    {
        return reg.rows(QStringLiteral("SELECT change_amount, movement_type, note, branch_id FROM stock_movements ORDER BY id"));
    }

    BranchRegister reg;
    qint64 from = 0;
    qint64 middle = 0;
    qint64 to = 0;
    qint64 product = 0;
};

// The order of the checks matters because the code returned tells the caller which mistake to
// report: -1 for a number that is not usable, -2 for a transfer to the same branch.
TEST_F(TransferTest, creationChecksNumbersBeforeBranches)
{
    EXPECT_EQ(await(reg.franchise().createStockTransfer(0, product, 5, 0)), -1) << "a missing number comes before the same branch";
    EXPECT_EQ(await(reg.franchise().createStockTransfer(from, product, 0, to)), -1);
    // The numbers are fine here, so the equal branches are what is reported.
    EXPECT_EQ(await(reg.franchise().createStockTransfer(from, product, 5, from)), -2);
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT COUNT(*) FROM branch_stock_transfers")).toInt(), 0);
    reg.signIn(reg.cashierId);
    // The same transfer an admin could create, so only the user's right is left to refuse it. The
    // count after it shows that no row was written.
    EXPECT_EQ(create(5), branches::kTransferRefused);
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT COUNT(*) FROM branch_stock_transfers")).toInt(), 0);
}

// In branch stock the source must hold the quantity; exactly enough leaves 0 and makes the
// target's row; a second completion is refused.
TEST_F(TransferTest, branchStockMovesBetweenBranchRows)
{
    // Stored raw, with blanks and a capital: completion has to normalise the mode when it reads
    // it, or this would count as the shared stock.
    reg.setSetting(QStringLiteral("franchise_stock_mode"), QStringLiteral(" Branch "));
    // Only the source has a row; the target's must be made by the completion.
    reg.exec(QStringLiteral("INSERT INTO branch_product_stock (product_id, branch_id, quantity, updated_at) VALUES (?, ?, 4, '')"),
        { product, from });
    // Creating does not look at the stock: 5 is accepted although the branch holds 4, and the
    // check comes with the completion.
    const qint64 tooMuch = create(5);
    ASSERT_GT(tooMuch, 0);
    EXPECT_FALSE(await(reg.franchise().completeStockTransfer(tooMuch)));
    // A refused completion changes nothing: the quantity, the journal and the pending status stay,
    // so the transfer can still be completed later.
    EXPECT_EQ(branchStock(from), 4);
    EXPECT_TRUE(movements().isEmpty());
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT status FROM branch_stock_transfers WHERE id = ?"), { tooMuch }).toString(),
        QStringLiteral("pending"));

    // The limit itself is allowed: 4 out of 4 leaves 0, not a refusal.
    const qint64 exact = create(4);
    EXPECT_TRUE(await(reg.franchise().completeStockTransfer(exact)));
    EXPECT_EQ(branchStock(from), 0);
    EXPECT_EQ(branchStock(to), 4);
    EXPECT_FALSE(await(reg.franchise().completeStockTransfer(exact))) << "a completed transfer never moves again";
    EXPECT_EQ(branchStock(to), 4);
    // Three completions were tried and one went through, so there is one pair of rows; refused
    // attempts leave none.
    EXPECT_EQ(movements().size(), 2);
    // The product's own stock is not touched in this mode, only the branch rows are.
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { product }).toInt(), 20);
}

// A product measured in Kg moves by exactly what was typed, 1,5 kg, in either stock mode: what leaves one
// branch arrives at the other, the journal's two rows agree, and the transfer lists it in its unit. A
// piece product moves whole pieces only.
TEST_F(TransferTest, aWeighedProductMovesWithItsDecimals)
{
    // In branch mode the source goes from 2.375 to 0.875 and the target from 0.25 to 1.75, both by
    // 1.5. In shared mode the product's stock stays at 2.375, since what leaves comes back in the
    // same pool.
    const struct {
        const char* mode;
        double sourceAfter; // the source branch's row, or the shared stock
        double targetAfter; // the target branch's row; unused in the shared stock
    } cases[] = {
        { "branch", 0.875, 1.75 },
        { "shared", 2.375, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Both runs use the same product and database. Without clearing, the second run would find
        // four journal rows instead of two, and the branch rows would be inserted twice.
        reg.exec(QStringLiteral("DELETE FROM stock_movements"));
        reg.exec(QStringLiteral("DELETE FROM branch_product_stock"));
        // The shared stock and the source's row both hold 2.375, so the same quantities test the
        // limit in either mode.
        reg.exec(QStringLiteral("UPDATE products SET unit_type = 'Kg', stock = 2.375 WHERE id = ?"), { product });
        reg.setSetting(QStringLiteral("franchise_stock_mode"), QString::fromLatin1(c.mode));
        reg.exec(QStringLiteral("INSERT INTO branch_product_stock (product_id, branch_id, quantity, updated_at) VALUES (?, ?, 2.375, ''), "
                                "(?, ?, 0.25, '')"),
            { product, from, product, to });

        // 2.376 is 0.001 above the stock. A comparison that rounded to whole units would see 2
        // against 2 and let it through.
        EXPECT_FALSE(await(reg.franchise().completeStockTransfer(create(2.376)))) << "a gram more than the source holds";
        const qint64 id = create(1.5);
        ASSERT_GT(id, 0);
        // The type is read with the value: the column must hold the real number 1.5, neither a
        // rounded integer nor a text.
        EXPECT_EQ(reg.scalar(QStringLiteral("SELECT typeof(quantity) || ':' || quantity FROM branch_stock_transfers WHERE id = ?"), { id })
                      .toString(),
            QStringLiteral("real:1.5"));
        ASSERT_TRUE(await(reg.franchise().completeStockTransfer(id)));
        if (QLatin1String(c.mode) == QLatin1String("branch")) {
            // Read as doubles with a small tolerance, because the result of a subtraction or
            // addition need not be the exact binary value written here.
            EXPECT_NEAR(reg.scalar(QStringLiteral("SELECT quantity FROM branch_product_stock WHERE product_id = ? AND branch_id = ?"),
                               { product, from })
                            .toDouble(),
                c.sourceAfter, 1e-9);
            EXPECT_NEAR(reg.scalar(QStringLiteral("SELECT quantity FROM branch_product_stock WHERE product_id = ? AND branch_id = ?"),
                               { product, to })
                            .toDouble(),
                c.targetAfter, 1e-9);
        } else {
            EXPECT_NEAR(reg.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { product }).toDouble(), c.sourceAfter, 1e-9);
        }
        const QList<QVariantMap> rows = movements();
        ASSERT_EQ(rows.size(), 2);
        // The first row is negative and belongs to the source, the second is positive and belongs
        // to the target, so the two add up to 0.
        EXPECT_DOUBLE_EQ(rows[0].value(QStringLiteral("change_amount")).toDouble(), -1.5);
        EXPECT_EQ(rows[0].value(QStringLiteral("branch_id")).toLongLong(), from);
        EXPECT_DOUBLE_EQ(rows[1].value(QStringLiteral("change_amount")).toDouble(), 1.5);
        EXPECT_EQ(rows[1].value(QStringLiteral("branch_id")).toLongLong(), to);
        // The second run already has a completed transfer from the first. The id check below
        // therefore also shows that the list starts with the latest one.
        const QVariantMap listed = await(reg.franchise().getStockTransfers(QStringLiteral("completed"))).value(0);
        EXPECT_EQ(listed.value(QStringLiteral("id")).toLongLong(), id);
        // The unit comes with the listed row and the number is written with a decimal comma.
        EXPECT_EQ(branches::transferQuantityText(listed), QStringLiteral("1,5 Kg"));
    }

    // No unit is set for this product, so it counts in pieces, and 1.5 is refused at creation with
    // the same -1 as a number that cannot be used.
    const qint64 box = reg.addProduct(QStringLiteral("Kutu"), 10);
    EXPECT_EQ(await(reg.franchise().createStockTransfer(from, box, 1.5, to)), -1) << "half a piece does not move";
    // 0.0004 Kg is less than a gram; it is above 0 but too small to be moved.
    EXPECT_EQ(await(reg.franchise().createStockTransfer(from, product, 0.0004, to)), -1);
    const qint64 whole = await(reg.franchise().createStockTransfer(from, box, 2, to));
    ASSERT_GT(whole, 0);
    // The 2.376 transfers refused in the loop are still pending, so the box being first means the
    // newest is listed first. A piece product shows a whole number and "adet".
    EXPECT_EQ(branches::transferQuantityText(await(reg.franchise().getStockTransfers(QStringLiteral("pending"))).value(0)),
        QStringLiteral("2 adet"));
}

// One shared stock: the product is checked and both journal rows written, the stock stays.
TEST_F(TransferTest, sharedStockJournalsWithoutLosingStock)
{
    reg.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = 'branch_stock_transfers'"));
    // Inserted by hand with a fixed id because the journal notes contain the transfer's number,
    // which lets the text "Transfer #12" be compared literally.
    reg.exec(QStringLiteral("INSERT INTO branch_stock_transfers (id, from_branch_id, to_branch_id, product_id, quantity, status, created_at) "
                            "VALUES (12, ?, ?, ?, 5, 'pending', '2026-03-10T10:00:00')"),
        { from, to, product });
    EXPECT_TRUE(await(reg.franchise().completeStockTransfer(12)));
    // The 5 leave and enter the same stock, so 20 stays 20 and only the journal tells of the move.
    EXPECT_EQ(reg.scalar(QStringLiteral("SELECT stock FROM products WHERE id = ?"), { product }).toInt(), 20);
    const QList<QVariantMap> rows = movements();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(QStringLiteral("change_amount")).toInt(), -5);
    EXPECT_EQ(rows[0].value(QStringLiteral("movement_type")).toString(), QStringLiteral("transfer_out"));
    // Each note names the other side: the outgoing row the target, the incoming row the source,
    // with the arrow turned round.
    EXPECT_EQ(rows[0].value(QStringLiteral("note")).toString(), QStringLiteral("Transfer #12 → şube %1").arg(to));
    EXPECT_EQ(rows[0].value(QStringLiteral("branch_id")).toLongLong(), from);
    EXPECT_EQ(rows[1].value(QStringLiteral("change_amount")).toInt(), 5);
    EXPECT_EQ(rows[1].value(QStringLiteral("movement_type")).toString(), QStringLiteral("transfer_in"));
    EXPECT_EQ(rows[1].value(QStringLiteral("note")).toString(), QStringLiteral("Transfer #12 ← şube %1").arg(from));
    EXPECT_EQ(rows[1].value(QStringLiteral("branch_id")).toLongLong(), to);
    const QVariantMap transfer = reg.rows(QStringLiteral("SELECT * FROM branch_stock_transfers WHERE id = 12")).value(0);
    EXPECT_EQ(transfer.value(QStringLiteral("status")).toString(), QStringLiteral("completed"));
    EXPECT_FALSE(transfer.value(QStringLiteral("completed_at")).isNull());

    // Refusals: an untracked product, more than the stock, a missing transfer.
    const qint64 untracked = reg.addProduct(QStringLiteral("Hizmet"), 50, 0);
    // The product's stock of 50 would be enough for 1, so the refusal has to come from the
    // tracking that is switched off.
    const qint64 service = await(reg.franchise().createStockTransfer(from, untracked, 1, to));
    EXPECT_FALSE(await(reg.franchise().completeStockTransfer(service)));
    // 21 is one more than the 20 in stock. The shared stock would not go down, but the quantity
    // must still be there.
    EXPECT_FALSE(await(reg.franchise().completeStockTransfer(create(21))));
    EXPECT_FALSE(await(reg.franchise().completeStockTransfer(999)));
    // Still the two rows of transfer 12; none of the refusals wrote to the journal.
    EXPECT_EQ(movements().size(), 2);

    reg.signIn(reg.cashierId);
    // The highest id is the transfer of 21 that was just refused and is still pending. Lowered to
    // 1 it could be completed, so the only thing left to stop it is the cashier's right.
    const qint64 pending = reg.scalar(QStringLiteral("SELECT MAX(id) FROM branch_stock_transfers")).toLongLong();
    reg.exec(QStringLiteral("UPDATE branch_stock_transfers SET quantity = 1 WHERE id = ?"), { pending });
    EXPECT_FALSE(await(reg.franchise().completeStockTransfer(pending))) << "a cashier completes nothing";
    EXPECT_EQ(movements().size(), 2);
}

// Two completions of one transfer started together move its stock once.
TEST_F(TransferTest, concurrentCompletionsCompleteOnce)
{
    reg.setSetting(QStringLiteral("franchise_stock_mode"), QStringLiteral("branch"));
    // 10 units would be enough for moving 3 twice. The second completion therefore has to fail on
    // the transfer's status, not for lack of stock.
    reg.exec(QStringLiteral("INSERT INTO branch_product_stock (product_id, branch_id, quantity, updated_at) VALUES (?, ?, 10, '')"),
        { product, from });
    const qint64 id = create(3);
    // Both are started before either is awaited; awaiting the first one here would turn this into
    // two calls in a row.
    auto first = reg.franchise().completeStockTransfer(id);
    auto second = reg.franchise().completeStockTransfer(id);
    const bool a = await(std::move(first));
    const bool b = await(std::move(second));
    // Which of the two wins is left open, but exactly one may succeed. A double move would show as
    // 4 and 6 instead of 7 and 3.
    EXPECT_NE(a, b);
    EXPECT_EQ(branchStock(from), 7);
    EXPECT_EQ(branchStock(to), 3);
    EXPECT_EQ(movements().size(), 2);
}

// The day's figures: the last millisecond counts and the next midnight does not, refunds and
// branchless orders count for no branch, a branch without orders shows 0, top sellers stop at 25.
TEST(BranchFiguresTest, todaysRevenueAndTopSellers)
{
    BranchRegister reg;
    reg.signInAdmin();
    const qint64 main = reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    const qint64 other = reg.addBranch(QStringLiteral("Şube"), 0, 1);
    const qint64 quiet = reg.addBranch(QStringLiteral("Sessiz"), 0, 2);
    await(reg.service().reloadBranches());
    auto order = [&](double total, const QString& at, const QVariant& branch, int refunded = 0) {
        return reg.run([=](data::Sql& sql) {
            return sql.insert(QStringLiteral("INSERT INTO orders (total_amount, created_at, branch_id, is_refunded) VALUES (?, ?, ?, ?)"),
                { total, at, branch, refunded });
        });
    };
    // The main branch gets 10 from the first moment of the day and 5 from its last millisecond, 15
    // together; the 100 at the next midnight belongs to 11 March.
    order(10, QStringLiteral("2026-03-10T00:00:00.000000"), main);
    order(5, QStringLiteral("2026-03-10T23:59:59.999000"), main);
    order(100, QStringLiteral("2026-03-11T00:00:00.000000"), main);
    order(7, QStringLiteral("2026-03-10T12:00:00.000000"), other);
    // The refunded 50 must not reach this branch's figure, and the 3 without a branch must reach
    // neither a branch nor the total.
    order(50, QStringLiteral("2026-03-10T12:00:00.000000"), other, 1);
    order(3, QStringLiteral("2026-03-10T12:00:00.000000"), QVariant());
    // Thirty orders of 1 bring the second branch from 7 to 37. Product revenue comes from the
    // items instead, 2 × (1 + i), so it runs from 2 for the first product to 60 for the last.
    for (int i = 0; i < 30; ++i) {
        const qint64 p = reg.addProduct(QStringLiteral("Ürün %1").arg(i), 0);
        const qint64 o = order(1, QStringLiteral("2026-03-10T12:00:00.000000"), other);
        reg.exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, 2, ?)"), { o, p, 1.0 + i });
    }
    // The item on this refunded order is worth 1000, so it would lead the best sellers if refunds
    // were counted.
    const qint64 refunded = order(1, QStringLiteral("2026-03-10T12:00:00.000000"), other, 1);
    const qint64 big = reg.addProduct(QStringLiteral("İade"), 0);
    reg.exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES (?, ?, 1, 1000)"), { refunded, big });

    const branches::BranchPanelFigures central = await(reg.franchise().loadCentralPanel());
    EXPECT_DOUBLE_EQ(central.revenueByBranch.value(main), 15);
    EXPECT_DOUBLE_EQ(central.revenueByBranch.value(other), 37);
    // value() also gives 0 for a key that is not there, so the presence of the quiet branch is
    // checked first.
    ASSERT_TRUE(central.revenueByBranch.contains(quiet));
    EXPECT_DOUBLE_EQ(central.revenueByBranch.value(quiet), 0);
    // 15 + 37 + 0.
    EXPECT_DOUBLE_EQ(central.localTotal, 52);
    EXPECT_TRUE(central.networkRows.isEmpty());
    EXPECT_FALSE(central.networkMessage) << "no cloud: no fetch and no message";

    // nullopt asks for the whole business; a branch id, as further down, narrows the figures to
    // that branch.
    const branches::BranchPanelFigures office = await(reg.franchise().loadFranchisePanel(std::nullopt));
    // Thirty products were sold and the list stops at 25, sorted by revenue, so it starts with the
    // one that made 60.
    ASSERT_EQ(office.topProducts.size(), 25);
    EXPECT_EQ(office.topProducts.first().value(QStringLiteral("product_name")).toString(), QStringLiteral("Ürün 29"));
    EXPECT_DOUBLE_EQ(office.topProducts.first().value(QStringLiteral("revenue")).toDouble(), 60);
    EXPECT_EQ(office.catalogMode, QStringLiteral("local"));

    // Two pending transfers and one completed. The quiet branch is the target of one pending and
    // of the completed one, which tells a filter by target apart from a filter by status.
    reg.exec(QStringLiteral("INSERT INTO branch_stock_transfers (from_branch_id, to_branch_id, product_id, quantity, status, created_at) "
                            "VALUES (?, ?, 1, 2, 'pending', '2026-03-10T09:00'), (?, ?, 1, 2, 'pending', '2026-03-10T10:00'), "
                            "(?, ?, 1, 2, 'completed', '2026-03-10T11:00')"),
        { main, quiet, other, main, other, quiet });
    // The quiet branch sold nothing, so its total is 0 and its best sellers are empty even though
    // the business has both.
    const branches::BranchPanelFigures manager = await(reg.franchise().loadFranchisePanel(quiet));
    EXPECT_DOUBLE_EQ(manager.localTotal, 0) << "only the manager's branch";
    EXPECT_EQ(manager.revenueByBranch.size(), 3) << "the map still holds every branch";
    EXPECT_TRUE(manager.topProducts.isEmpty());
    // The completed transfer to this branch is not among them, nor is the pending one to the main
    // branch.
    ASSERT_EQ(manager.transfers.size(), 1);
    EXPECT_EQ(manager.transfers.first().value(QStringLiteral("to_branch_id")).toLongLong(), quiet);
    EXPECT_EQ(await(reg.franchise().loadFranchisePanel(std::nullopt)).transfers.size(), 2);
}

// Which branch takes its figure from its register: only one that another register serves, found by
// its code whatever the case, else by the row synced from it; the head office's own register and a
// register without a backup leave the local figure.
TEST(BranchFiguresTest, aBranchServedByAnotherRegisterTakesThatRegistersFigure)
{
    // Fixed, so that the backup times built from it are the same on every run.
    const QDateTime now(QDate(2026, 3, 10), QTime(14, 30));
    const QString own = QStringLiteral("TARVO-0A0A");
    // Builds a row as the network reports it. No backup age means no backup, and such a row is
    // offline too; below 26 hours the row is online, so 1, 2 and 3 count as online and 30 does
    // not. localId is the id of the local branch the row was synced from.
    const auto networkRow = [&](const QString& code, double revenue, std::optional<int> backupHoursAgo, std::optional<qint64> localId = {}) {
        branches::BranchNetworkRow row;
        row.name = QStringLiteral("Kasa");
        row.primaryDeviceId = code;
        row.todayRevenue = revenue;
        row.localId = localId;
        row.hasBackup = backupHoursAgo.has_value();
        if (backupHoursAgo)
            row.lastBackupAt = now.addSecs(-3600 * *backupHoursAgo);
        row.online = backupHoursAgo && *backupHoursAgo < 26;
        return row;
    };
    // What the second branch must end up with. Without a register code its revenue has to be the
    // local one, which is 0 in these rows.
    struct Expected {
        double revenue;
        std::optional<QString> fromRegister; // none: the local figure
        bool online = false;
    };
    // The branch's own code is looked for first, then a row synced from the branch with id 2. That
    // second way is refused if the row's code is this register's or another branch's, and also if
    // the branch has no code at all.
    const struct {
        const char* name;
        std::optional<QString> kadikoyCode;
        QList<branches::BranchNetworkRow> network;
        Expected kadikoy;
        // The codes among the network rows that a local branch already accounts for. TARVO-EF56
        // fits no branch and is left out; TARVO-9999 is in because the third branch has it.
        QSet<QString> localRegisterCodes;
    } cases[] = {
        { "served by this register", own.toLower(), { networkRow(own, 99, 1) }, { 0, std::nullopt }, { own } },
        { "another register with a row", QStringLiteral("TARVO-AB12"), { networkRow(own, 99, 1), networkRow(QStringLiteral("TARVO-AB12"), 50, 1) },
            { 50, QStringLiteral("TARVO-AB12"), true }, { own, QStringLiteral("TARVO-AB12") } },
        { "another register without a row", QStringLiteral("TARVO-AB12"), { networkRow(own, 99, 1), networkRow(QStringLiteral("TARVO-EF56"), 8, 1) },
            { 0, std::nullopt }, { own } },
        { "an offline register", QStringLiteral("TARVO-AB12"), { networkRow(QStringLiteral("TARVO-AB12"), 20, 30) },
            { 20, QStringLiteral("TARVO-AB12"), false }, { QStringLiteral("TARVO-AB12") } },
        { "a code stored in small letters", QStringLiteral(" tarvo-ab12 "), { networkRow(QStringLiteral("TARVO-AB12"), 50, 2) },
            { 50, QStringLiteral("TARVO-AB12"), true }, { QStringLiteral("TARVO-AB12") } },
        { "a register without a backup yet", QStringLiteral("TARVO-AB12"), { networkRow(QStringLiteral("TARVO-AB12"), 0, std::nullopt) }, { 0, std::nullopt },
            { QStringLiteral("TARVO-AB12") } },
        { "the row synced from the branch under a new code", QStringLiteral("TARVO-AB12"),
            { networkRow(QStringLiteral("TARVO-CD34"), 30, 3, 2) }, { 30, QStringLiteral("TARVO-CD34"), true }, { QStringLiteral("TARVO-CD34") } },
        { "a synced row with this register's code", QStringLiteral("TARVO-AB12"), { networkRow(own, 99, 1, 2) }, { 0, std::nullopt }, { own } },
        { "a synced row with another branch's code", QStringLiteral("TARVO-AB12"), { networkRow(QStringLiteral("TARVO-9999"), 7, 1, 2) }, { 0, std::nullopt },
            { QStringLiteral("TARVO-9999") } },
        { "an unlinked branch", std::nullopt, { networkRow(QStringLiteral("TARVO-CD34"), 30, 3, 2) }, { 0, std::nullopt }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        branches::BranchRecord main;
        main.id = 1;
        main.isMain = true;
        // The blank and the small letters must not keep this from matching the register's own
        // code, or the branch would take the 99 reported for it.
        main.primaryDeviceId = QStringLiteral(" tarvo-0a0a");
        branches::BranchRecord kadikoy;
        kadikoy.id = 2;
        kadikoy.primaryDeviceId = c.kadikoyCode;
        branches::BranchRecord moda; // served by a third register
        moda.id = 3;
        moda.primaryDeviceId = QStringLiteral("TARVO-9999");
        branches::BranchPanelFigures figures;
        // The local figures as the day's query would give them. They and the network rows have to
        // be there before the merge, which changes the revenue rows in place and fills
        // revenueByBranch and the total.
        figures.revenueRows = {
            { { QStringLiteral("branch_id"), 1 }, { QStringLiteral("branch_name"), QStringLiteral("Merkez") }, { QStringLiteral("revenue"), 12.5 } },
            { { QStringLiteral("branch_id"), 2 }, { QStringLiteral("branch_name"), QStringLiteral("Kadıköy") }, { QStringLiteral("revenue"), 0 } },
            { { QStringLiteral("branch_id"), 3 }, { QStringLiteral("branch_name"), QStringLiteral("Moda") }, { QStringLiteral("revenue"), 4 } },
        };
        figures.networkRows = c.network;
        branches::mergeRegisterFigures(figures, { main, kadikoy, moda }, own);

        // The same figure is held in the row list and in the map; the merge has to keep the two
        // alike.
        EXPECT_DOUBLE_EQ(figures.revenueRows[1].value(QStringLiteral("revenue")).toDouble(), c.kadikoy.revenue);
        EXPECT_DOUBLE_EQ(figures.revenueByBranch.value(2), c.kadikoy.revenue);
        EXPECT_DOUBLE_EQ(figures.revenueByBranch.value(1), 12.5) << "this register's own branch";
        // Only one case has a row with the third branch's code. There that branch takes 7 instead
        // of its local 4, and the total is 12.5 + 0 + 7 = 19.5.
        const bool modaRow = std::any_of(c.network.begin(), c.network.end(), [](const auto& r) { return r.primaryDeviceId == QLatin1String("TARVO-9999"); });
        EXPECT_DOUBLE_EQ(figures.revenueByBranch.value(3), modaRow ? 7 : 4);
        EXPECT_DOUBLE_EQ(figures.localTotal, 12.5 + c.kadikoy.revenue + (modaRow ? 7 : 4));
        // An entry exists only where the figure really came from a register, so its presence tells
        // the two sources apart even if the amounts were equal.
        EXPECT_EQ(figures.registerFigures.contains(2), c.kadikoy.fromRegister.has_value());
        if (c.kadikoy.fromRegister) {
            const branches::BranchRegisterFigure figure = figures.registerFigures.value(2);
            EXPECT_EQ(figure.deviceCode, *c.kadikoy.fromRegister);
            EXPECT_EQ(figure.online, c.kadikoy.online);
            const auto row = std::find_if(c.network.begin(), c.network.end(), [&](const auto& r) { return r.primaryDeviceId == figure.deviceCode; });
            ASSERT_NE(row, c.network.end());
            // The time of the figure is the backup time of the very row it was taken from.
            EXPECT_EQ(figure.asOf, *row->lastBackupAt);
        }
        EXPECT_FALSE(figures.registerFigures.contains(1));
        EXPECT_EQ(figures.localRegisterCodes, c.localRegisterCodes);
        EXPECT_EQ(figures.networkRows.size(), c.network.size()) << "the network rows stay as reported";
    }

    // A branch manager's total is the manager's branch alone, with the register's figure.
    branches::BranchRecord kadikoy;
    kadikoy.id = 2;
    kadikoy.primaryDeviceId = QStringLiteral("TARVO-AB12");
    branches::BranchPanelFigures figures;
    figures.revenueRows = { { { QStringLiteral("branch_id"), 1 }, { QStringLiteral("revenue"), 12.5 } },
        { { QStringLiteral("branch_id"), 2 }, { QStringLiteral("revenue"), 0 } } };
    figures.networkRows = { networkRow(QStringLiteral("TARVO-AB12"), 50, 1) };
    // The last argument limits the total to the branch with id 2: 50 from its register, not 62.5
    // with the other branch's 12.5.
    branches::mergeRegisterFigures(figures, { kadikoy }, own, 2);
    EXPECT_DOUBLE_EQ(figures.localTotal, 50);
}

// The note under a register's figure says when it is from, and that the register is offline.
TEST(BranchFiguresTest, theRegisterNoteSaysWhenTheFigureIsFrom)
{
    // The day is handed in, so the wording can be tested against a fixed date: just the time for
    // the same day, "dün" for the day before, and the full date for older figures. Only the
    // offline register gets the extra word at the end.
    const QDate today(2026, 3, 10);
    const struct {
        QDateTime asOf;
        bool online;
        QString note;
    } cases[] = {
        { QDateTime(today, QTime(14, 5)), true, QStringLiteral("Kasa TARVO-AB12 · 14:05 verisi") },
        { QDateTime(today.addDays(-1), QTime(23, 40)), true, QStringLiteral("Kasa TARVO-AB12 · dün 23:40 verisi") },
        { QDateTime(today.addDays(-3), QTime(9, 0)), false, QStringLiteral("Kasa TARVO-AB12 · 07.03.2026 09:00 verisi · Çevrimdışı") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(branches::registerFigureNote({ QStringLiteral("TARVO-AB12"), c.asOf, c.online }, today), c.note);
}

} // namespace
} // namespace tarvo::test
