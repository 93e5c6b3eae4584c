/*
 * Tests saving the variants of a product, where each call passes the full list that is to remain.
 * The save updates listed variants by id, adds new ones, removes the rest, and derives the
 * product's stock and has_variants from the result. The tests save through the products object,
 * then compare the stored variants and the product row, also after saves that fail.
 */
#include "catalog_fixture.h"

using namespace tarvo;
using tarvo::test::CatalogTest;

namespace {

// A null barcode gives a null string and "" an empty one, so both ways of having no code can be
// tested. Id 0 marks a variant that is not stored yet.
catalog::ProductVariant variant(const char* size, const char* barcode, qint64 stock, bool active = true, qint64 id = 0)
{
    catalog::ProductVariant v;
    v.id = id;
    v.size = QString::fromUtf8(size);
    v.barcode = barcode ? QString::fromUtf8(barcode) : QString();
    v.stock = stock;
    v.active = active;
    return v;
}

class VariantsTest : public CatalogTest {
protected:
    qint64 shirt = 0;
    void SetUp() override { shirt = addProduct({ { "name", "Tişört" }, { "stock", 20 } }); }
    // The column name goes into the SQL as it is, so pass fixed names only. The value is read as a
    // whole number.
    qint64 productValue(const char* column)
    {
        return count(QStringLiteral("SELECT %1 FROM products WHERE id = %2").arg(QLatin1String(column)).arg(shirt));
    }
};

} // namespace

TEST_F(VariantsTest, ActiveVariantsMakeTheStock)
{
    const int before = changes;
    ASSERT_TRUE(products.saveProductVariants(shirt, { variant("S", "1", 3), variant("M", nullptr, 4), variant("L", "", 9, false) })
                    .result());
    // S and M give 3 + 4 = 7. L is inactive, so its 9 do not count, and the product's earlier 20
    // is replaced.
    EXPECT_EQ(productValue("stock"), 7);
    EXPECT_EQ(productValue("has_variants"), 1);
    EXPECT_EQ(changes, before + 1);
    // The opening 20 is the one amount allowed in the journal: the move from 20 to 7 must not be
    // written as a movement.
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE change_amount != 20"), 0);

    const QList<catalog::ProductVariant> stored = products.getProductVariants(shirt).result();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored.at(0).barcode, "1");
    EXPECT_TRUE(stored.at(1).barcode.isNull());
    EXPECT_TRUE(stored.at(2).barcode.isNull()); // blank codes are none, so they never collide
    EXPECT_EQ(stored.at(2).sortOrder, 2);

    ASSERT_TRUE(products.saveProductVariants(shirt, {}).result());
    EXPECT_EQ(productValue("has_variants"), 0);
    // Without variants the product keeps the last sum as its own stock instead of falling to 0 or
    // back to 20.
    EXPECT_EQ(productValue("stock"), 7);
    EXPECT_TRUE(products.getProductVariants(shirt).result().isEmpty());
}

TEST_F(VariantsTest, SavingKeepsTheIdsOfListedVariants)
{
    ASSERT_TRUE(products.saveProductVariants(shirt, { variant("S", "111", 1), variant("M", "222", 2), variant("L", "333", 3) })
                    .result());
    const QList<catalog::ProductVariant> first = products.getProductVariants(shirt).result();
    ASSERT_EQ(first.size(), 3);
    // An order line sold from M refers to it by id.
    exec(QStringLiteral("INSERT INTO order_items (order_id, product_id, quantity, unit_price, variant_id) "
                        "VALUES (1, %1, 1, 10, %2)")
             .arg(shirt)
             .arg(first.at(1).id));

    // M and S swap places and codes, L goes, XL comes.
    catalog::ProductVariant m = first.at(1);
    m.barcode = "111";
    m.stock = 5;
    catalog::ProductVariant s = first.at(0);
    s.barcode = "222";
    // The codes are unique, so writing the rows one after another would clash: M takes 111 while S
    // still holds it. The save has to cope with such a swap within one list.
    ASSERT_TRUE(products.saveProductVariants(shirt, { m, s, variant("XL", "444", 1) }).result());

    const QList<catalog::ProductVariant> second = products.getProductVariants(shirt).result();
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(second.at(0).id, first.at(1).id);
    EXPECT_EQ(second.at(0).size, "M");
    EXPECT_EQ(second.at(0).barcode, "111");
    EXPECT_EQ(second.at(0).sortOrder, 0);
    EXPECT_EQ(second.at(1).id, first.at(0).id);
    EXPECT_EQ(second.at(1).sortOrder, 1);
    EXPECT_EQ(second.at(2).size, "XL");
    // L's id must not be given to XL, or an old order line for L would point at the wrong variant.
    EXPECT_GT(second.at(2).id, first.at(2).id);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM product_variants WHERE id = %1").arg(first.at(2).id)), 0);
    EXPECT_EQ(scalar("SELECT v.size FROM order_items oi JOIN product_variants v ON v.id = oi.variant_id").toString(), "M");
    EXPECT_EQ(productValue("stock"), 7);
}

TEST_F(VariantsTest, ADuplicateCodeKeepsTheOldVariants)
{
    const qint64 other = addProduct({ { "name", "Başka" } });
    ASSERT_TRUE(products.saveProductVariants(other, { variant("Tek", "8690000000009", 1) }).result());
    ASSERT_TRUE(products.saveProductVariants(shirt, { variant("S", "1", 3), variant("M", "2", 4) }).result());
    const QList<catalog::ProductVariant> before = products.getProductVariants(shirt).result();
    test::LogCapture log;

    EXPECT_FALSE(products.saveProductVariants(shirt, { variant("S", "5", 1), variant("M", "5", 1) }).result());
    // Without its dashes this is the code of the other product, so codes are compared in their
    // cleaned form and across products.
    EXPECT_FALSE(products.saveProductVariants(shirt, { variant("S", "869-0000-000009", 1) }).result());

    EXPECT_EQ(log.count("Ürün varyantları kaydedilirken hata oluştu: UNIQUE constraint failed"), 2);
    // Compares the full records, ids included: a failed save must not leave them deleted and
    // inserted anew.
    EXPECT_EQ(products.getProductVariants(shirt).result(), before);
    EXPECT_EQ(productValue("stock"), 7);
    EXPECT_EQ(productValue("has_variants"), 1);
    EXPECT_FALSE(products.saveProductVariants(0, { variant("S", "9", 1) }).result());
}
