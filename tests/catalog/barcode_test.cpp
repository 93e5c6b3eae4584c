/*
 * Checks how barcodes are normalised, stored, searched and rewritten by the one-time pass over old
 * rows. The first test calls normalizeBarcode directly; the others fill a test database and
 * compare search results or stored text. Rows go in through the product service when its own
 * normalising is under test, and through plain SQL when they need a state such as a code kept as
 * typed or a variant without a product. The tests of the pass call prepareCatalogSchema themselves
 * after inserting such rows, and the barcodes_normalized setting decides whether it runs again.
 */
#include "catalog/barcode.h"
#include "catalog/catalog_schema.h"
#include "catalog/product_sql.h"
#include "data/app_settings.h"

#include "catalog_fixture.h"

using namespace tarvo;
using tarvo::test::CatalogTest;

TEST(NormalizeBarcode, KeepsDigitsAndWidensUpcCodes)
{
    // Everything except digits is dropped, and only a 12-digit result gets a leading zero; 8 and
    // 13 digits stay as they are. Input without digits, or an invalid QVariant, gives an empty
    // string.
    const std::pair<QVariant, QString> cases[] = {
        { "869-0504 111107", "8690504111107" },
        { "123456789012", "0123456789012" }, // 12 digits: UPC to EAN-13
        { " 12345678 ", "12345678" },
        { "1234567890123", "1234567890123" },
        { "abc", "" },
        { QVariant(), "" },
        { QVariant(qint64(8690504111107)), "8690504111107" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(catalog::normalizeBarcode(input), expected) << input.toString().toStdString();
}

class BarcodeTest : public CatalogTest {
protected:
    // Returns 0 for "not found", which no product in these tests has as its id.
    qint64 foundId(const QString& code, std::optional<qint64> exclude = std::nullopt)
    {
        const auto found = products.findProductByBarcode(code, exclude).result();
        return found ? found->id : 0;
    }
    QString storedCode(qint64 id)
    {
        // IFNULL turns a missing barcode into 'yok', so a NULL column can be told apart from an
        // empty string.
        return scalar(QStringLiteral("SELECT IFNULL(barcode, 'yok') FROM products WHERE id = %1").arg(id)).toString();
    }
};

TEST_F(BarcodeTest, CodesAreStoredNormalisedAndFoundInEitherForm)
{
    struct Case {
        QString typed;
        QString stored;
        QStringList lookups; // each finds the product
    };
    // Text without digits is not reduced to nothing: " abc " is only trimmed. Blank input is
    // stored as NULL, which storedCode() shows as 'yok'.
    const Case cases[] = {
        { "869-0504 111107", "8690504111107", { "8690504111107", "869 0504 111107", " 869-0504-111107 " } },
        { "123456789012", "0123456789012", { "123456789012", "0123456789012" } },
        { " abc ", "abc", { "abc", " abc" } },
        { "   ", "yok", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const qint64 id = addProduct({ { "name", "Ürün" }, { "barcode", c.typed } });
        EXPECT_EQ(storedCode(id), c.stored);
        for (const QString& lookup : c.lookups)
            EXPECT_EQ(foundId(lookup), id) << lookup.toStdString();
    }
    // The last case left a product without a barcode, and a blank search must not match it. "ABC"
    // shows that letter codes are compared with case.
    EXPECT_EQ(foundId(""), 0);
    EXPECT_EQ(foundId("   "), 0);
    EXPECT_EQ(foundId("ABC"), 0);

    const qint64 edited = addProduct({ { "name", "Düzenlenen" } });
    // Updating has to normalise just as adding does; this product started without a code.
    products.updateProduct(edited, { { "barcode", "4006381-333931" } }).waitForFinished();
    EXPECT_EQ(storedCode(edited), "4006381333931");
}

TEST_F(BarcodeTest, VariantCodesLeadToTheirProductAndTheExcludedProductIsNeverTheAnswer)
{
    const qint64 shirt = addProduct({ { "name", "Gömlek" }, { "barcode", "1000000000001" } });
    const qint64 other = addProduct({ { "name", "Başka" }, { "barcode", "2000000000002" } });
    catalog::ProductVariant variant;
    variant.size = "M";
    variant.barcode = "300-0000-000003";
    ASSERT_TRUE(products.saveProductVariants(shirt, { variant }).result());

    EXPECT_EQ(foundId("3000000000003"), shirt);
    const auto found = products.findVariantByBarcode("3000000000003").result();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->productId, shirt);
    EXPECT_EQ(found->size, "M");

    // Editing a product and retyping its own code finds nothing.
    EXPECT_EQ(foundId("1000000000001", shirt), 0);
    // The exclusion must cover variants as well: this code belongs to a variant of shirt, not to
    // shirt's own row.
    EXPECT_EQ(foundId("3000000000003", shirt), 0);
    EXPECT_FALSE(products.findVariantByBarcode("3000000000003", shirt).result());
    // Excluding an unrelated product leaves the match in place.
    EXPECT_EQ(foundId("1000000000001", other), shirt);

    // A second product with the same code is still reported while the first is being edited.
    const qint64 duplicate = addProduct({ { "name", "Kopya" }, { "barcode", "1000000000001" } });
    EXPECT_EQ(foundId("1000000000001", shirt), duplicate);

    // A variant of the excluded product does not hide a product holding the same code.
    exec(QStringLiteral("UPDATE products SET barcode = '3000000000003' WHERE id = %1").arg(other));
    EXPECT_EQ(foundId("3000000000003", shirt), other);
}

TEST_F(BarcodeTest, VariantsWhoseProductIsGoneAreSkipped)
{
    const qint64 kept = addProduct({ { "name", "Kalan" }, { "barcode", "5000000000005" } });
    // No product 999 exists, so this variant is an orphan sharing its code with a real product. It
    // must neither hide that product nor be returned as a variant.
    exec("INSERT INTO product_variants (product_id, size, barcode) VALUES (999, 'L', '5000000000005')");
    EXPECT_EQ(foundId("5000000000005"), kept);
    EXPECT_FALSE(products.findVariantByBarcode("5000000000005").result());
    exec("INSERT INTO product_variants (product_id, size, barcode) VALUES (998, 'S', '6000000000006')");
    EXPECT_EQ(foundId("6000000000006"), 0);
}

TEST_F(BarcodeTest, TheOneTimePassRewritesOnlyNumberCodesWhoseNormalFormIsFree)
{
    // Rows as an older version stored them: as typed.
    exec("INSERT INTO products (id, name, barcode) VALUES (1, 'Tireli', '869-0504 111107'), (2, 'Kısa', '123456789012'), "
         "(3, 'Harfli', 'AB-12'), (4, 'Çakışan', '0123456789012'), (5, 'Varyantla çakışan', '700 000 000 0007'), "
         "(6, 'Zaten normal', '8000000000008'), (7, 'Boşluklu', ' 9000000000009 ')");
    // Variant 1 already holds 7000000000007, the normal form of product 5's code, so a code counts
    // as taken across both tables.
    exec("INSERT INTO product_variants (id, product_id, size, barcode) VALUES (1, 6, 'S', '7000000000007'), "
         "(2, 6, 'M', '11-22-33')");
    test::LogCapture log;

    onDb([](data::Sql& sql) {
        catalog::prepareCatalogSchema(sql);
        return 0;
    });

    // Row 1 loses its separators and row 7 its spaces. Row 2 would become 0123456789012, which row
    // 4 holds, and row 5 would collide with variant 1, so both keep their text. Row 3 contains
    // letters and is left alone.
    EXPECT_EQ(test::columnOnFile(db->databasePath(), "SELECT barcode FROM products ORDER BY id"),
        QStringList({ "8690504111107", "123456789012", "AB-12", "0123456789012", "700 000 000 0007", "8000000000008",
            "9000000000009" }));
    EXPECT_EQ(test::columnOnFile(db->databasePath(), "SELECT barcode FROM product_variants ORDER BY id"),
        QStringList({ "7000000000007", "112233" }));
    // One line for each code left as typed because of a collision: products 2 and 5.
    EXPECT_EQ(log.count("Barkod normal biçime getirilmedi, kod kullanımda: "), 2);
    EXPECT_EQ(onDb([](data::Sql& sql) { return data::readAppSettingValue(sql, "barcodes_normalized"); }), "1");

    // It runs once: rows written later as typed (a restore, a pull) keep their text.
    exec("UPDATE products SET barcode = '869 0504 111107' WHERE id = 1");
    onDb([](data::Sql& sql) {
        catalog::prepareCatalogSchema(sql);
        return 0;
    });
    // The setting written by the first run makes the second one skip the rewrite, so the spaces
    // survive.
    EXPECT_EQ(scalar("SELECT barcode FROM products WHERE id = 1").toString(), "869 0504 111107");
    // Lookups still find such a row by its typed text.
    EXPECT_EQ(foundId("869 0504 111107"), 1);
}

TEST_F(BarcodeTest, AFailedPassWritesNothingAndTriesAgainNextTime)
{
    exec("INSERT INTO products (id, name, barcode) VALUES (1, 'Tireli', '869-0504 111107'), (2, 'Kısa', '123456789012')");
    // The trigger blocks only the change to row 2. Row 1 must keep its typed text all the same,
    // because the pass takes effect as a whole or not at all.
    exec("CREATE TRIGGER fail_second BEFORE UPDATE OF barcode ON products WHEN OLD.id = 2 "
         "BEGIN SELECT RAISE(ABORT, 'engellendi'); END");
    test::LogCapture log;
    onDb([](data::Sql& sql) {
        catalog::prepareCatalogSchema(sql);
        return 0;
    });
    EXPECT_EQ(log.count("Barkodlar normal biçime getirilirken hata oluştu: engellendi"), 1);
    EXPECT_EQ(scalar("SELECT barcode FROM products WHERE id = 1").toString(), "869-0504 111107");
    // Without this row the next call repeats the pass, which the end of the test relies on.
    EXPECT_EQ(count("SELECT COUNT(*) FROM app_settings WHERE key = 'barcodes_normalized'"), 0);
    // The index step does not depend on the pass.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_products_barcode'"), 1);

    exec("DROP TRIGGER fail_second");
    onDb([](data::Sql& sql) {
        catalog::prepareCatalogSchema(sql);
        return 0;
    });
    // Here no other row holds 0123456789012, so the 12-digit code can be widened, unlike in the
    // test before.
    EXPECT_EQ(test::columnOnFile(db->databasePath(), "SELECT barcode FROM products ORDER BY id"),
        QStringList({ "8690504111107", "0123456789012" }));
}

TEST_F(BarcodeTest, LookupFailuresGiveNoneWithOneLine)
{
    // With the variant table gone the search's SQL fails. The caller gets an empty result, and the
    // error appears only in the log.
    exec("DROP TABLE product_variants");
    test::LogCapture log;
    EXPECT_FALSE(products.findProductByBarcode("8690504111107").result());
    EXPECT_EQ(log.count("Yerel barkod araması hatası: no such table: product_variants"), 1);
}
