/*
 * Tests the product store against a database and a temporary data folder: deleting products with
 * their dependent rows and pictures, copying pictures, writing and reading records, and branch
 * prices. The tests call the fixture's products object, take each outcome from result(), and then
 * compare rows, files, log lines and the changes counter. Deletion tells three outcomes apart: 1
 * for a removed product, 0 for none found and -1 for a failure. A last test covers the parsing of
 * text lists, which needs no database.
 */
#include "catalog/product_sql.h"

#include "catalog_fixture.h"

#include <QDir>
#include <QFile>

using namespace tarvo;
using tarvo::test::CatalogTest;

namespace {

// The default content is no picture, which is enough where a test looks only at whether the file
// still exists. Missing parent folders are created, and an existing file is overwritten.
void writeFile(const QString& path, const QByteArray& bytes = "resim")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ProductStoreTest : public CatalogTest {
protected:
    // Joins without resolving "..", so "../x" leads out of the data folder, as the path tests
    // need.
    QString dataPath(const QString& relative) const { return QDir(folders.dataFolder()).filePath(relative); }

    // A product with every kind of dependent row and two picture files.
    qint64 productWithDependents()
    {
        // Added before the cheese so that it gets the first id, which the picture names 1.png and
        // 1.jpg rely on. Only 1.png is stored in the row; 1.jpg stands for a leftover in another
        // format.
        const qint64 id = addProduct({ { "name", "Tost" }, { "stock", 3 }, { "image_path", "product_images/1.png" } });
        const qint64 cheese = addProduct({ { "name", "Peynir" } });
        exec(QStringLiteral("INSERT INTO product_variants (product_id, size) VALUES (%1, 'Büyük')").arg(id));
        exec(QStringLiteral("INSERT INTO recipes (product_id, created_at, updated_at) VALUES (%1, 'x', 'x')").arg(id));
        // The recipe's id is looked up through its product. The first argument is the cheese as
        // ingredient, the second the product that owns the recipe.
        exec(QStringLiteral("INSERT INTO recipe_items (recipe_id, ingredient_product_id, quantity) "
                            "SELECT id, %1, 2 FROM recipes WHERE product_id = %2")
                 .arg(cheese)
                 .arg(id));
        exec("INSERT INTO modifier_groups (name) VALUES ('Sos')");
        // Group 1 is the one inserted just above, which holds only while no other group was stored
        // before it.
        exec(QStringLiteral("INSERT INTO product_modifier_groups (product_id, group_id) VALUES (%1, 1)").arg(id));
        exec(QStringLiteral("INSERT INTO branch_product_prices (product_id, branch_id, price, updated_at) "
                            "VALUES (%1, 1, 50, 'x')")
                 .arg(id));
        writeFile(dataPath("product_images/1.png"));
        writeFile(dataPath("product_images/1.jpg"));
        writeFile(dataPath("product_images/12.png")); // another product's file
        return id;
    }

    // Adds up the rows of five tables, one row each for the product above, hence 5. recipe_items
    // is counted without a filter: its rows know only their recipe, so a filter through recipes
    // would miss items left behind once the recipe is gone.
    qint64 dependents(qint64 id)
    {
        return count(QStringLiteral("SELECT (SELECT COUNT(*) FROM product_variants WHERE product_id = %1) "
                                    "+ (SELECT COUNT(*) FROM recipes WHERE product_id = %1) "
                                    "+ (SELECT COUNT(*) FROM recipe_items) "
                                    "+ (SELECT COUNT(*) FROM product_modifier_groups WHERE product_id = %1) "
                                    "+ (SELECT COUNT(*) FROM branch_product_prices WHERE product_id = %1)")
                         .arg(id));
    }
};

} // namespace

TEST_F(ProductStoreTest, DeleteRemovesTheProductItsDependentsAndThenItsFiles)
{
    const qint64 id = productWithDependents();
    ASSERT_EQ(dependents(id), 5);
    const int before = changes;

    EXPECT_EQ(products.deleteProduct(id).result(), 1);

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = %1").arg(id)), 0);
    EXPECT_EQ(dependents(id), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), 1); // the journal keeps its rows
    EXPECT_FALSE(QFile::exists(dataPath("product_images/1.png")));
    EXPECT_FALSE(QFile::exists(dataPath("product_images/1.jpg")));
    EXPECT_TRUE(QFile::exists(dataPath("product_images/12.png")));
    EXPECT_EQ(changes, before + 1);

    // Deleting again finds no row. That is no error, but the changes counter must not move either,
    // since nothing changed.
    EXPECT_EQ(products.deleteProduct(id).result(), 0);
    EXPECT_EQ(changes, before + 1);
}

TEST_F(ProductStoreTest, AFailedDeleteKeepsRowsAndFiles)
{
    const qint64 id = productWithDependents();
    // Blocks the delete in just one dependent table. All five dependent rows must still be there
    // afterwards, so the deletion has to be undone as a whole, and the files may go only once the
    // rows are gone.
    failOn("DELETE", "branch_product_prices");
    test::LogCapture log;

    EXPECT_EQ(products.deleteProduct(id).result(), -1);

    EXPECT_EQ(log.count("Ürün silinirken hata oluştu: engellendi"), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = %1").arg(id)), 1);
    EXPECT_EQ(dependents(id), 5);
    EXPECT_TRUE(QFile::exists(dataPath("product_images/1.png")));
    EXPECT_TRUE(QFile::exists(dataPath("product_images/1.jpg")));
}

TEST_F(ProductStoreTest, StoredPathsOutsideTheImageFolderDeleteNothing)
{
    writeFile(dataPath("x"));
    writeFile(dataPath("../x"));
    writeFile(dataPath("tarvo_notes.txt"));
    writeFile(folders.root() + "/outside.png");
    QFile::link(folders.root() + "/outside.png", dataPath("product_images/link.png"));
    const QString absolute = folders.root() + "/outside.png";
    const QString paths[] = { "../x", "product_images/../x", "product_images/../../x", "tarvo_notes.txt",
        "..\\tarvo_notes.txt", absolute, "product_images/link.png" };
    // A refused picture path must not hold up the deletion of the product itself, so each call
    // still gives 1.
    for (const QString& stored : paths) {
        const qint64 id = addProduct({ { "name", "Ürün" }, { "image_path", stored } });
        EXPECT_EQ(products.deleteProduct(id).result(), 1);
    }
    EXPECT_TRUE(QFile::exists(dataPath("x")));
    EXPECT_TRUE(QFile::exists(dataPath("../x")));
    EXPECT_TRUE(QFile::exists(dataPath("tarvo_notes.txt")));
    EXPECT_TRUE(QFile::exists(absolute));
    EXPECT_FALSE(products.images().resolveDataFile("../x"));
    // Resolving accepts a file anywhere in the data folder, yet the same stored path deleted
    // nothing above. Deletion therefore needs the narrower check for the picture folder, and the
    // two must not be merged.
    EXPECT_TRUE(products.images().resolveDataFile("tarvo_notes.txt"));
}

TEST_F(ProductStoreTest, APickedPictureReplacesTheProductsEarlierFiles)
{
    writeFile(dataPath("product_images/42.png"));
    // Shares its first digits with 42, so removing earlier files has to match the whole id and not
    // a prefix.
    writeFile(dataPath("product_images/420.png"));
    const QString picked = folders.root() + "/Foto.JPG";
    writeFile(picked, "yeni");
    const catalog::ProductImageFiles& images = products.images();

    // The new name comes from the product id and the lower-cased extension of the picked file:
    // Foto.JPG becomes 42.jpg.
    EXPECT_EQ(images.copyProductImage("product_images/42.png", 42, picked), QStringLiteral("product_images/42.jpg"));
    EXPECT_FALSE(QFile::exists(dataPath("product_images/42.png")));
    EXPECT_TRUE(QFile::exists(dataPath("product_images/420.png")));
    QFile copied(dataPath("product_images/42.jpg"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "yeni");

    writeFile(folders.root() + "/belge.pdf");
    // A type that is no picture and a missing source are both refused before the current picture
    // is touched; 42.jpg must survive both calls.
    EXPECT_FALSE(images.copyProductImage({}, 42, folders.root() + "/belge.pdf"));
    EXPECT_FALSE(images.copyProductImage({}, 42, folders.root() + "/yok.png"));
    EXPECT_TRUE(QFile::exists(dataPath("product_images/42.jpg")));
}

TEST_F(ProductStoreTest, MapsWriteOnlyKnownColumns)
{
    test::LogCapture log;
    const qint64 id = addProduct({ { "name", "Çay" }, { "price", 12.5 }, { "renk", "mavi" } });
    ASSERT_GT(id, 0);
    EXPECT_EQ(log.count("Tanınmayan ürün alanları yok sayıldı: renk"), 1);

    // The second key would alter the statement if map keys were put into the SQL unchecked, so it
    // has to be dropped as an unknown column. The id key must not move the row to 99; it is read
    // back under its old id below.
    EXPECT_EQ(products.updateProduct(id, { { "price", 15.0 }, { "name = 'x', price", 0 }, { "id", 99 } }).result(), 1);
    EXPECT_EQ(log.count("Tanınmayan ürün alanları yok sayıldı: name = 'x', price"), 1);
    const auto row = products.getProduct(id).result();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, "Çay");
    EXPECT_EQ(row->price, 15.0);
    EXPECT_EQ(row->id, id);

    // With no known column left there is nothing to write: the answer is 0 rows, not a failure.
    EXPECT_EQ(products.updateProduct(id, { { "bilinmeyen", 1 } }).result(), 0);
}

TEST_F(ProductStoreTest, RecordsReadEveryColumnAndDefaults)
{
    const qint64 id = addProduct({ { "name", "Ayran" }, { "barcode", "8690000000001" }, { "category", "İçecekler" },
        { "stock", 12 }, { "price", 20.0 }, { "buy_price", 7.5 }, { "vat_rate", 10 }, { "unit_type", "Lt" },
        { "allergens_json", "[\"süt\"]" }, { "kitchen_station", "bar" } });
    // Goes past the store and gives the stock as text; it must still be read as the number 7.
    exec(QStringLiteral("INSERT INTO products (name, stock) VALUES ('Metin stoklu', '7')"));

    const QList<catalog::ProductRecord> all = products.getAllProducts().result();
    ASSERT_EQ(all.size(), 2);
    const catalog::ProductRecord& p = all.first();
    EXPECT_EQ(p.id, id);
    EXPECT_EQ(p.category, "İçecekler");
    EXPECT_EQ(p.stock, 12);
    EXPECT_EQ(p.buyPrice, 7.5);
    EXPECT_EQ(p.vatRate, 10);
    // Not set above, so 10 is the default. The tracking and menu flags below are defaults as well.
    EXPECT_EQ(p.criticalStock, 10);
    EXPECT_EQ(p.unitType, "Lt");
    EXPECT_TRUE(p.stockTracked);
    EXPECT_TRUE(p.showInMenu);
    EXPECT_EQ(p.kitchenStation, "bar");
    EXPECT_TRUE(p.imagePath.isNull());
    // Guards toMap and fromMap against drifting apart: a compared field that one of them forgets
    // shows up here when its value differs from the default.
    EXPECT_EQ(catalog::ProductRecord::fromMap(p.toMap()), p);
    EXPECT_EQ(all.at(1).stock, 7);

    const QList<catalog::ProductLite> lite = products.listProductsLite().result();
    ASSERT_EQ(lite.size(), 2);
    EXPECT_EQ(lite.first().barcode, "8690000000001");
    EXPECT_EQ(lite.first().buyPrice, 7.5);
}

TEST_F(ProductStoreTest, ReadFailuresGiveEmptyListsWithOneLine)
{
    exec("DROP TABLE products");
    test::LogCapture log;
    // A caller gets an empty list for a failed read just as for an empty catalogue; the log line
    // is what tells them apart. Each of the three reads has its own message.
    EXPECT_TRUE(products.getAllProducts().result().isEmpty());
    EXPECT_TRUE(products.listProductsLite().result().isEmpty());
    EXPECT_TRUE(products.getStockTrackedProducts().result().isEmpty());
    EXPECT_EQ(log.count("Ürünler getirilirken hata oluştu: "), 1);
    EXPECT_EQ(log.count("Ürünler (lite) getirilirken hata oluştu: "), 1);
    EXPECT_EQ(log.count("Stoklu ürünler getirilirken hata oluştu: "), 1);
}

TEST_F(ProductStoreTest, BranchPricesAreReplacedPerProductAndBranch)
{
    const qint64 id = addProduct({ { "name", "Simit" } });
    EXPECT_TRUE(products.upsertBranchProductPrice(id, 2, 10.0).result());
    clock->advanceSecs(60);
    // Replaces the 10.0 for the same product and branch, so three calls leave two rows. Zero is a
    // price like others and does not remove the entry.
    EXPECT_TRUE(products.upsertBranchProductPrice(id, 2, 0.0).result());
    EXPECT_TRUE(products.upsertBranchProductPrice(id, 3, 12.0).result());
    const QList<catalog::BranchProductPrice> prices = products.getBranchProductPrices().result();
    ASSERT_EQ(prices.size(), 2);
    EXPECT_EQ(prices.at(0).branchId, 2);
    EXPECT_EQ(prices.at(0).price, 0.0);
    // The stamp belongs to the second write, 60 seconds after the first at 09:00, so replacing a
    // price renews it.
    EXPECT_EQ(prices.at(0).updatedAt, "2026-01-01T09:01:00.000000");
}

// Three input forms lead to the same result: a ready list, a JSON array in a text, and a
// comma-separated text. Entries are trimmed and blank ones dropped, so "süt, , yumurta ," gives
// two entries, not four.
TEST(ParseStringList, ReadsListsJsonAndCommaTexts)
{
    const std::pair<QVariant, QStringList> cases[] = {
        { QVariant(), {} },
        { QStringList({ " süt ", "", "yumurta" }), { "süt", "yumurta" } },
        { "[\"gluten\", \" \", \"fıstık\"]", { "gluten", "fıstık" } },
        { "süt, , yumurta ,", { "süt", "yumurta" } },
        { "   ", {} },
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(catalog::parseStringList(value), expected) << value.toString().toStdString();
}
