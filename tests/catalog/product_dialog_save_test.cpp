/*
 * Checks what reaches the database when a product form is saved, and above all what does not when
 * the save is refused or fails. The tests save forms with taken barcodes, with swapped variant
 * codes and with a stock that changed while the form was open, then compare products, variants and
 * the stock journal. Two rules run through them: a save is stored completely or not at all, and
 * the journal accounts for the changes a save or adjustment makes to the stock. Expected amounts
 * are therefore differences from the stored stock, not from what the form showed.
 */
#include "catalog_fixture.h"

#include "catalog/product_dialog_model.h"
#include "catalog/product_stock_adjustment.h"

using namespace tarvo;
using catalog::ProductForm;
using Outcome = catalog::ProductFormSaveResult::Outcome;
using tarvo::test::CatalogTest;

namespace {

// Textile shops are the ones whose forms work with variants, so this is the default context here.
catalog::ProductFormContext textileShop()
{
    catalog::ProductFormContext context;
    context.categoryNames = { QStringLiteral("Muhtelif / Diğer") };
    context.textileSector = true;
    return context;
}

// An id of 0 stands for a variant that is not stored yet. A null barcode becomes an empty one.
catalog::ProductVariant variant(const char* size, const char* barcode, qint64 stock, qint64 id = 0)
{
    catalog::ProductVariant v;
    v.id = id;
    v.size = QString::fromUtf8(size);
    v.barcode = barcode ? QString::fromUtf8(barcode) : QString();
    v.stock = stock;
    return v;
}

class ProductSaveTest : public CatalogTest {
protected:
    ProductForm open(qint64 id, const catalog::ProductFormContext& context = textileShop())
    {
        const std::optional<QVariantMap> row = products.getProductRow(id).result();
        return catalog::productFormFromRow(row.value_or(QVariantMap {}), products.getProductVariants(id).result(), context);
    }
    // Returns the whole result and expects nothing, because many tests here want a refusal.
    catalog::ProductFormSaveResult save(const ProductForm& form)
    {
        return products.saveProductForm(catalog::productFormWrite(form), {}).result();
    }
    ProductForm newShirt(QList<catalog::ProductVariant> variants)
    {
        ProductForm form = catalog::newProductForm(textileShop());
        form.name = "Gömlek";
        form.priceText = "300";
        catalog::setVariants(form, std::move(variants));
        return form;
    }
};

} // namespace

TEST_F(ProductSaveTest, ARefusedVariantCodeWritesNothingAndARetryStoresOneProduct)
{
    const qint64 other = addProduct({ { "name", "Pantolon" }, { "barcode", "2000000999990" } });
    ASSERT_TRUE(products.saveProductVariants(other, { variant("M", "2000000999983", 2) }).result());
    // Both counts are taken once the other product and its variant are stored, so any difference
    // later comes from a refused save.
    const qint64 productsBefore = count("SELECT COUNT(*) FROM products");
    const qint64 movementsBefore = movements();

    struct Case {
        const char* what;
        QList<catalog::ProductVariant> variants;
        QString conflict;
    };
    // A code can clash with a variant of another product, with another product's own barcode or
    // with a second row of the same list. The dash in \"2000000-999990\" makes no difference: it
    // still matches, and the conflict is reported without it.
    const QList<Case> cases {
        { "another product's variant", { variant("S", "2000000111110", 1), variant("M", "2000000999983", 1) }, "2000000999983" },
        { "another product's own code", { variant("S", "2000000-999990", 1) }, "2000000999990" },
        { "twice in the list", { variant("S", "2000000111110", 1), variant("L", "2000000111110", 1) }, "2000000111110" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const catalog::ProductFormSaveResult refused = save(newShirt(c.variants));
        EXPECT_EQ(refused.outcome, Outcome::DuplicateVariantBarcode);
        EXPECT_EQ(refused.conflict, c.conflict);
        EXPECT_EQ(count("SELECT COUNT(*) FROM products"), productsBefore);
        EXPECT_EQ(movements(), movementsBefore);
    }

    // The same form is saved twice, as when a user corrects the code and tries again. The refused
    // attempt must leave nothing behind, or the second would store another Gömlek.
    ProductForm form = newShirt({ variant("S", "2000000111110", 1), variant("M", "2000000999983", 4) });
    ASSERT_EQ(save(form).outcome, Outcome::DuplicateVariantBarcode);
    QList<catalog::ProductVariant> fixed = form.variants;
    fixed[1].barcode = "2000000111127";
    catalog::setVariants(form, fixed);
    const catalog::ProductFormSaveResult saved = save(form);
    ASSERT_TRUE(saved.saved());
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE name = 'Gömlek'"), 1);
    // The product's stock is the sum of its variants, 1 + 4 = 5, and the journal adds up to the
    // same amount.
    EXPECT_EQ(stockOf(saved.id), 5);
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(change_amount) FROM stock_movements WHERE product_id = %1").arg(saved.id)), 5);
}

TEST_F(ProductSaveTest, ARefusedSaveOfAStoredProductKeepsItAsItWas)
{
    const qint64 shirt = addProduct({ { "name", "Gömlek" }, { "price", 300 } });
    ASSERT_TRUE(products.saveProductVariants(shirt, { variant("S", "2000000111110", 3) }).result());
    const qint64 other = addProduct({ { "name", "Pantolon" }, { "barcode", "2000000999990" } });
    ASSERT_TRUE(products.saveProductVariants(other, { variant("M", "2000000999983", 2) }).result());

    ProductForm form = open(shirt);
    form.priceText = "350";
    // Keeps the stored variant S and adds M with a code that Pantolon already uses. The new price
    // is valid by itself but must not be stored either: price, variant count and stock all stay as
    // they were.
    catalog::setVariants(form, { form.variants.at(0), variant("M", "2000000999983", 2) });
    EXPECT_EQ(save(form).outcome, Outcome::DuplicateVariantBarcode);
    EXPECT_EQ(scalar(QStringLiteral("SELECT price FROM products WHERE id = %1").arg(shirt)).toDouble(), 300);
    EXPECT_EQ(products.getProductVariants(shirt).result().size(), 1);
    EXPECT_EQ(stockOf(shirt), 3);

    // The product's own code held by another product: refused the same way, with its name.
    ProductForm sameCode = open(shirt);
    // Now the clash is in the product's own barcode. This has its own outcome, and the conflict
    // names the other product instead of the code.
    sameCode.barcode = "2000000999990";
    const catalog::ProductFormSaveResult refused = save(sameCode);
    EXPECT_EQ(refused.outcome, Outcome::DuplicateBarcode);
    EXPECT_EQ(refused.conflict, "Pantolon");
    // ...and a variant code of another product, too.
    sameCode.barcode = "2000000999983";
    EXPECT_EQ(save(sameCode).outcome, Outcome::DuplicateBarcode);
    // Its own variant's code is no duplicate.
    sameCode.barcode = "2000000111110";
    EXPECT_TRUE(save(sameCode).saved());

    // From here on updates of products fail inside the database, which tests the undoing of a save
    // that had passed its checks.
    failOn("UPDATE", "products");
    ProductForm failing = open(shirt);
    failing.priceText = "400";
    // Raising the stock from 3 to 9 would be journaled as 6, so no row with that amount may remain
    // after the failure.
    failing.stockText = "9";
    EXPECT_EQ(save(failing).outcome, Outcome::Failed);
    EXPECT_EQ(scalar(QStringLiteral("SELECT price FROM products WHERE id = %1").arg(shirt)).toDouble(), 300);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE product_id = %1 AND change_amount = 6").arg(shirt)), 0);
}

TEST_F(ProductSaveTest, VariantsKeepTheirIdsWhenCodesSwap)
{
    ProductForm form = newShirt({ variant("S", "2000000111110", 1), variant("M", "2000000111127", 2) });
    const qint64 shirt = save(form).id;
    const QList<catalog::ProductVariant> stored = products.getProductVariants(shirt).result();
    ASSERT_EQ(stored.size(), 2);
    // An order line points at variant M by its id. If saving deleted the variants and inserted
    // them again, this line would lose its variant.
    const qint64 orderItem = onDb([shirt, id = stored.at(1).id](data::Sql& sql) {
        return sql.insert("INSERT INTO order_items (order_id, product_id, quantity, unit_price, variant_id) VALUES (1, ?, 1, 300, ?)",
            { shirt, id });
    });

    ProductForm reopened = open(shirt);
    QList<catalog::ProductVariant> swapped = reopened.variants;
    // When the save starts, each new code still belongs to the other row. Both the duplicate check
    // and the writing have to cope with that.
    std::swap(swapped[0].barcode, swapped[1].barcode);
    swapped[1].stock = 6;
    catalog::setVariants(reopened, swapped);
    ASSERT_TRUE(save(reopened).saved());

    const QList<catalog::ProductVariant> after = products.getProductVariants(shirt).result();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after.at(0).id, stored.at(0).id);
    EXPECT_EQ(after.at(1).id, stored.at(1).id);
    EXPECT_EQ(after.at(0).barcode, "2000000111127");
    EXPECT_EQ(after.at(1).barcode, "2000000111110");
    // The old order line still leads to size M, although M now carries the other barcode.
    EXPECT_EQ(scalar(QStringLiteral("SELECT v.size FROM order_items o JOIN product_variants v ON v.id = o.variant_id "
                                    "WHERE o.id = %1")
                         .arg(orderItem))
                  .toString(),
        "M");
    // The stock follows the active variants, and the journal follows the stock.
    EXPECT_EQ(stockOf(shirt), 7);
    // The first save brought in 1 + 2 = 3, and raising M from 2 to 6 adds 4, which makes 7.
    EXPECT_EQ(count(QStringLiteral("SELECT SUM(change_amount) FROM stock_movements WHERE product_id = %1").arg(shirt)), 7);
}

TEST_F(ProductSaveTest, AStockAdjustmentCountsOnTheStoredStockAndSaveDoesNotUndoIt)
{
    const qint64 tea = addProduct({ { "name", "Çay" }, { "stock", 10 }, { "price", 20 } });
    // A context without the textile switch, so the stock is a typed number and not a sum of
    // variants.
    catalog::ProductFormContext plain;
    plain.categoryNames = { QStringLiteral("Muhtelif / Diğer") };
    ProductForm form = open(tea, plain);
    EXPECT_EQ(form.stockText, "10");

    // Written behind the form's back: the form still shows 10 while the database holds 7.
    exec(QStringLiteral("UPDATE products SET stock = 7 WHERE id = %1").arg(tea)); // three sold meanwhile
    const qint64 before = movements();
    const catalog::StockAdjustment added = adjust(tea, 5);
    ASSERT_TRUE(added.applied());
    // 7 + 5 = 12. Counting from the 10 in the form would give 15 and bring the three sold pieces
    // back.
    EXPECT_EQ(added.newStock, 12);
    // Tells the form that 12 is the stored stock, so the new text does not count as typed. The
    // price-only save below depends on this: it must leave the 11 in the database alone.
    catalog::stockStoredAs(form, added.newStock);
    EXPECT_EQ(form.stockText, "12");
    EXPECT_EQ(movements(), before + 1);
    EXPECT_EQ(count("SELECT change_amount FROM stock_movements ORDER BY id DESC LIMIT 1"), 5);
    EXPECT_EQ(scalar("SELECT note FROM stock_movements ORDER BY id DESC LIMIT 1").toString(), "Manuel stok güncellemesi");

    exec(QStringLiteral("UPDATE products SET stock = 11 WHERE id = %1").arg(tea)); // one more sold
    form.priceText = "25";
    ASSERT_TRUE(save(form).saved());
    EXPECT_EQ(stockOf(tea), 11);
    EXPECT_EQ(movements(), before + 1);

    // A typed stock is written, and journaled against the stock as stored.
    form.stockText = "15";
    ASSERT_TRUE(save(form).saved());
    EXPECT_EQ(stockOf(tea), 15);
    EXPECT_EQ(count("SELECT change_amount FROM stock_movements ORDER BY id DESC LIMIT 1"), 4);
}
