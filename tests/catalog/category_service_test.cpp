/*
 * Exercises the category service against a real SQLite file: loading, adding, renaming, deleting,
 * moving and activating. The service holds a list in memory, so the tests compare three things
 * after an action: that list, the stored rows and the number of signals. Writes that succeed
 * signal once, while refused or failed ones leave list, rows and signals alone. Failures are
 * provoked with triggers that abort a statement, set up after the seed so that the seed itself
 * gets through.
 */
#include "catalog/category_service.h"
#include "catalog/category_sql.h"

#include "catalog_fixture.h"

#include <QSignalSpy>

using namespace tarvo;
using tarvo::test::CatalogTest;

namespace {

class CategoryServiceTest : public CatalogTest {
protected:
    catalog::CategoryService categories { *db, notifier, clock };
    // Declared after the service because it connects to it on construction.
    QSignalSpy changed { &categories, &catalog::CategoryService::categoriesChanged };

    // Inserts rows, loads them and forgets the signal of that load, so that a test counts just the
    // signals of its own actions.
    void seed(const QString& values)
    {
        exec(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES ") + values);
        ASSERT_TRUE(await(categories.ensureCategoriesLoaded()));
        changed.clear();
    }
    qint64 idOf(const QString& name) { return categories.findCategoryByName(name).value().id.value(); }
    // Reads the file, not the held list. The order is by id, so a moved category keeps its place
    // in the result and shows a new number.
    QStringList storedOrder()
    {
        return test::columnOnFile(db->databasePath(), "SELECT name || '=' || sort_order FROM product_categories ORDER BY id");
    }
    QStringList productCategories()
    {
        return test::columnOnFile(db->databasePath(), "SELECT category FROM products ORDER BY id");
    }
};

} // namespace

TEST_F(CategoryServiceTest, TheHeldListFollowsSortOrderThenName)
{
    exec("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES "
         "('b', 'Şarküteri', 1, 1), ('a', 'Zeytin', 0, 0), ('c', 'Ayran', 1, 1), ('d', 'Çay', 1, 1)");
    // Before the first load a reload reports success but loads nothing and sends no signal.
    ASSERT_TRUE(await(categories.reloadCategories()));
    EXPECT_EQ(changed.count(), 0); // not loaded yet
    EXPECT_FALSE(categories.isLoaded());
    ASSERT_TRUE(await(categories.ensureCategoriesLoaded()));
    EXPECT_EQ(changed.count(), 1);
    // Loading again is a no-op, so callers may ask for it freely without causing another signal.
    ASSERT_TRUE(await(categories.ensureCategoriesLoaded()));
    EXPECT_EQ(changed.count(), 1);

    // Names with equal sort order compare by code unit: "Ç" and "Ş" come after "A".
    EXPECT_EQ(categories.allCategoryNames(), QStringList({ "Zeytin", "Ayran", "Çay", "Şarküteri" }));
    EXPECT_EQ(categories.activeCategoryNames(), QStringList({ "Ayran", "Çay", "Şarküteri" }));
    // Lookup by name trims the ends but minds the case.
    EXPECT_TRUE(categories.findCategoryByName("  Çay "));
    EXPECT_FALSE(categories.findCategoryByName("çay"));
    EXPECT_EQ(categories.findCategoryBySlug("c")->name, "Ayran");
}

TEST_F(CategoryServiceTest, AddingRefusesExactDuplicatesAndKeepsSlugsUnique)
{
    seed("('temel_gida', 'Temel Gıda', 0, 1), ('kategori', 'Diğer şeyler', 7, 1)");
    // The counter already includes earlier notifications, so the checks below work with the
    // difference.
    const int before = changes;

    EXPECT_FALSE(await(categories.addCategory("   ")));
    EXPECT_FALSE(await(categories.addCategory(" Temel Gıda ")));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(changes, before);

    // Differs from "Temel Gıda" in case alone, so it is no duplicate by name. Its slug would be
    // the same, though, and gets the time appended; the standing clock makes that suffix
    // predictable.
    const auto otherCase = await(categories.addCategory("temel gıda", QStringLiteral("  ")));
    ASSERT_TRUE(otherCase);
    EXPECT_EQ(otherCase->slug, QStringLiteral("temel_gida_%1").arg(clock->nowMsecsSinceEpoch()));
    // One past the highest stored order, 7 + 1, and not the number of rows, which is 2.
    EXPECT_EQ(otherCase->sortOrder, 8);
    EXPECT_FALSE(otherCase->subtitle);
    EXPECT_TRUE(otherCase->active);
    EXPECT_FALSE(otherCase->system);
    EXPECT_EQ(categories.findCategoryById(*otherCase->id), otherCase);

    // Without letters the slug falls back to "kategori", which the seed already uses, so this one
    // gets a suffix as well.
    const auto punctuation = await(categories.addCategory("!!!", QStringLiteral(" kırtasiye ")));
    ASSERT_TRUE(punctuation);
    EXPECT_EQ(punctuation->slug.left(9), "kategori_");
    EXPECT_EQ(punctuation->subtitle, QStringLiteral("kırtasiye"));

    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(changes, before + 2);
    EXPECT_EQ(categories.allCategoryNames().size(), 4);
}

TEST_F(CategoryServiceTest, RenamingMovesTheProductsInTheSameTransaction)
{
    seed("('icecek', 'İçecek', 0, 1), ('atistirmalik', 'Atıştırmalık', 1, 1)");
    addProduct({ { "name", "Su" }, { "category", "İçecek" } });
    // Products refer to their category by name, and this spelling is a different name. The rename
    // must leave it as it is.
    addProduct({ { "name", "Ayran" }, { "category", "içecek" } });
    addProduct({ { "name", "Cips" }, { "category", "Atıştırmalık" } });
    const qint64 id = idOf("İçecek");

    // Refused in turn: a name in use, a blank name and an unknown id.
    EXPECT_FALSE(await(categories.updateCategory(id, "Atıştırmalık")));
    EXPECT_FALSE(await(categories.updateCategory(id, "  ")));
    EXPECT_FALSE(await(categories.updateCategory(404, "Yeni")));
    EXPECT_EQ(changed.count(), 0);

    // Makes the products part of the rename fail. The category must then keep its old name too, or
    // its products would point to a name that no longer exists.
    failOn("UPDATE", "products");
    test::LogCapture log;
    EXPECT_FALSE(await(categories.updateCategory(id, "İçecekler")));
    EXPECT_EQ(log.count("Kategori güncellenirken hata oluştu: engellendi"), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM product_categories WHERE id = %1").arg(id)).toString(), "İçecek");
    EXPECT_EQ(categories.findCategoryById(id)->name, "İçecek");
    EXPECT_EQ(productCategories(), QStringList({ "İçecek", "içecek", "Atıştırmalık" }));
    EXPECT_EQ(changed.count(), 0);

    exec("DROP TRIGGER fail_UPDATE_products");
    EXPECT_TRUE(await(categories.updateCategory(id, " İçecekler ", QStringLiteral("Soğuk ve sıcak"))));
    EXPECT_EQ(productCategories(), QStringList({ "İçecekler", "içecek", "Atıştırmalık" }));
    EXPECT_EQ(categories.findCategoryById(id)->subtitle, QStringLiteral("Soğuk ve sıcak"));
    // The slug stays as it was created, even though the name has changed.
    EXPECT_EQ(categories.findCategoryById(id)->slug, "icecek");
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CategoryServiceTest, DeletingMovesTheProductsToTheTarget)
{
    seed("('a', 'Manav', 0, 1), ('b', 'Muhtelif / Diğer', 1, 1)");
    addProduct({ { "name", "Elma" }, { "category", "Manav" } });
    addProduct({ { "name", "Pil" }, { "category", "Muhtelif / Diğer" } });
    const qint64 id = idOf("Manav");
    EXPECT_EQ(categories.countProductsInCategory("Manav").result(), 1);

    // Refused in turn: the category as its own target, a target that does not exist and an unknown
    // id.
    EXPECT_FALSE(await(categories.deleteCategoryMovingProducts(id, "Manav")));
    EXPECT_FALSE(await(categories.deleteCategoryMovingProducts(id, "Yok")));
    EXPECT_FALSE(await(categories.deleteCategoryMovingProducts(404, "Manav")));

    EXPECT_TRUE(await(categories.deleteCategoryMovingProducts(id, " Muhtelif / Diğer ")));
    EXPECT_EQ(productCategories(), QStringList({ "Muhtelif / Diğer", "Muhtelif / Diğer" }));
    EXPECT_EQ(categories.allCategoryNames(), QStringList({ "Muhtelif / Diğer" }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_categories"), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CategoryServiceTest, MovesRenumberFromZeroAndImpossibleMovesWriteNothing)
{
    // "A" and "B" share an order of 3, so the name decides between them. The gap up to 9 shows
    // whether a move renumbers.
    seed("('a', 'A', 3, 1), ('b', 'B', 3, 1), ('c', 'C', 9, 1)");
    const int before = changes;

    // "A" is already first and "C" already last. The uneven numbers must survive, since a refused
    // move does not tidy them.
    EXPECT_FALSE(await(categories.moveCategoryUp(idOf("A"))));
    EXPECT_FALSE(await(categories.moveCategoryDown(idOf("C"))));
    EXPECT_FALSE(await(categories.moveCategoryDown(404)));
    EXPECT_EQ(storedOrder(), QStringList({ "A=3", "B=3", "C=9" }));
    EXPECT_EQ(changes, before);
    EXPECT_EQ(changed.count(), 0);

    // The held order A, B, C becomes A, C, B and is numbered 0, 1, 2. Listed by id that reads A=0,
    // B=2, C=1.
    EXPECT_TRUE(await(categories.moveCategoryUp(idOf("C"))));
    EXPECT_EQ(storedOrder(), QStringList({ "A=0", "B=2", "C=1" }));
    EXPECT_EQ(categories.allCategoryNames(), QStringList({ "A", "C", "B" }));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changes, before + 1);
}

TEST_F(CategoryServiceTest, ActivationWritesEveryHeldCategory)
{
    seed("('a', 'A', 0, 1), ('b', 'B', 1, 0)");
    EXPECT_TRUE(await(categories.setCategoryActive(idOf("A"), false)));
    EXPECT_TRUE(categories.activeCategoryNames().isEmpty());
    EXPECT_TRUE(await(categories.setAllCategoriesActive(true)));
    EXPECT_EQ(categories.activeCategoryNames(), QStringList({ "A", "B" }));
    // One signal per call, however many categories the call switches.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(CategoryServiceTest, DatabaseFailuresGiveTheRefusalAndKeepTheHeldList)
{
    seed("('a', 'A', 0, 1), ('b', 'B', 1, 1)");
    const QList<catalog::CategoryRecord> held = categories.categorySnapshot();
    failOn("INSERT", "product_categories");
    failOn("UPDATE", "product_categories");
    test::LogCapture log;

    EXPECT_FALSE(await(categories.addCategory("C")));
    // "A" can move down, so this gets as far as the write and fails there, unlike the impossible
    // moves above.
    EXPECT_FALSE(await(categories.moveCategoryDown(idOf("A"))));
    EXPECT_FALSE(await(categories.setAllCategoriesActive(false)));
    EXPECT_EQ(log.count("Kategori eklenirken hata oluştu: engellendi"), 1);
    EXPECT_EQ(log.count("Kategori sırası kaydedilirken hata oluştu: engellendi"), 1);
    EXPECT_EQ(log.count("Kategori durumu güncellenirken hata oluştu: engellendi"), 1);
    EXPECT_EQ(storedOrder(), QStringList({ "A=0", "B=1" }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_categories WHERE is_active = 1"), 2);

    // Without its table the read fails as well. This comes last because the checks above still
    // query the table by its old name.
    exec("ALTER TABLE product_categories RENAME TO product_categories_kayip");
    EXPECT_FALSE(await(categories.reloadCategories()));
    EXPECT_EQ(log.count("Kategoriler getirilirken hata oluştu: "), 1);
    // A failed reload keeps the earlier list and does not empty it.
    EXPECT_EQ(categories.categorySnapshot(), held);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(CategoryServiceTest, RowUpdatesTakeOnlyCategoryColumns)
{
    exec("INSERT INTO product_categories (slug, name) VALUES ('a', 'A')");
    test::LogCapture log;
    const int rows = onDb([](data::Sql& sql) {
        // Keys are column names, and one that isn't known must not become part of the statement:
        // the second would set is_system along with the name. The valid "name" is still written.
        return catalog::updateCategoryRow(sql, 1, { { "name", "Yeni" }, { "is_system = 1, name", "x" }, { "id", 7 } });
    });
    EXPECT_EQ(rows, 1);
    // Two ignored keys, not three: the comma after the 1 belongs to the second key.
    EXPECT_EQ(log.count("Tanınmayan kategori alanları yok sayıldı: id, is_system = 1, name"), 1);
    EXPECT_EQ(storedOrder(), QStringList({ "Yeni=0" }));
    EXPECT_EQ(count("SELECT is_system FROM product_categories"), 0);
}
