/*
 * Saves, reads and deletes recipes through RecipeStore and compares what each call returns with
 * the rows left in products, recipes and recipe_items. SetUp gives each test a finished product
 * and two raw materials with fixed prices, so an expected cost can be worked out by hand. Saving
 * writes the recipe, its items and the product's buy_price together, which is why the tests check
 * the price next to the recipe rows. The calls are asynchronous, and result() waits for one to
 * finish before the database is looked at.
 */
#include "catalog/recipe_store.h"

#include "catalog_fixture.h"

using namespace tarvo;
using tarvo::test::CatalogTest;

namespace {

class RecipeTest : public CatalogTest {
protected:
    // Shares the database, notifier and clock with the fixture, so advancing the clock moves the
    // recipe timestamps and a save shows in the changes counter.
    catalog::RecipeStore recipes { *db, notifier, clock };
    qint64 toast = 0;
    qint64 flour = 0;
    qint64 cheese = 0;

    void SetUp() override
    {
        // The starting price of 99 matches none of the costs computed below, so a save that failed
        // to update it would show.
        toast = addProduct({ { "name", "Tost" }, { "buy_price", 99.0 } });
        // Per-unit prices as stored: flour 20 ₺ per kg with 50 kg in stock, cheese 0.15 ₺ per gram.
        flour = addProduct({ { "name", "Un" }, { "unit_type", "Kg" }, { "stock", 50 }, { "buy_price", 20.0 },
            { "is_raw_material", 1 } });
        cheese = addProduct({ { "name", "Kaşar" }, { "unit_type", "Gr" }, { "stock", 1000 }, { "buy_price", 0.15 },
            { "is_raw_material", 1 } });
    }
    double buyPrice(qint64 id)
    {
        return scalar(QStringLiteral("SELECT buy_price FROM products WHERE id = %1").arg(id)).toDouble();
    }
    // Both values are QVariants so that a test can pass ids and quantities as numbers, as text or
    // as something unreadable.
    QVariantMap item(const QVariant& ingredient, const QVariant& quantity)
    {
        return { { "ingredient_product_id", ingredient }, { "quantity", quantity } };
    }
};

} // namespace

TEST_F(RecipeTest, CostIsQuantityTimesThePerUnitBuyPrice)
{
    // 200 g at 0.15 gives 30, which replaces the 99 from SetUp.
    ASSERT_TRUE(recipes.saveRecipe({ item(cheese, 200) }, "Tost", toast).result());
    EXPECT_NEAR(buyPrice(toast), 30.0, 1e-9);

    // A package-looking raw material (stock above 1, price above 1) is still priced per unit.
    ASSERT_TRUE(recipes.saveRecipe({ item(flour, "0.5"), item(QString::number(cheese), "250") }, "Tost", toast).result());
    // 0.5 × 20 + 250 × 0.15 = 10 + 37.5 = 47.5.
    EXPECT_NEAR(buyPrice(toast), 0.5 * 20 + 250 * 0.15, 1e-9);
    // Quantities given as text must be stored as real numbers; typeof would show "text" otherwise.
    EXPECT_EQ(test::columnOnFile(db->databasePath(), "SELECT typeof(quantity) || ':' || quantity FROM recipe_items ORDER BY id"),
        QStringList({ "real:0.5", "real:250.0" }));

    const QList<catalog::RecipeItemWithCost> items = recipes.getProductRecipeItems(toast).result();
    ASSERT_EQ(items.size(), 2);
    // Items are read back by ingredient name, not in the order they were saved: flour went in
    // first but comes second.
    EXPECT_EQ(items.at(0).ingredientName, "Kaşar");
    EXPECT_EQ(items.at(0).unitType, "Gr");
    EXPECT_EQ(items.at(1).ingredientName, "Un");
    EXPECT_EQ(items.at(1).stock, 50);
    // The unit cost is the same from the record and from its map form, and a price held as text is
    // read as a number.
    EXPECT_NEAR(catalog::ingredientUnitCost(items.at(1)), 20.0, 1e-9);
    EXPECT_NEAR(catalog::ingredientUnitCost(items.at(1).toMap()), 20.0, 1e-9);
    EXPECT_NEAR(catalog::ingredientUnitCost(QVariantMap { { "buy_price", "1.5" } }), 1.5, 1e-9);
}

TEST_F(RecipeTest, SavingAgainKeepsTheRecipeAndReplacesItsItems)
{
    ASSERT_TRUE(recipes.saveRecipe({ item(cheese, 100) }, "Tost", toast).result());
    const QString created = scalar("SELECT created_at FROM recipes").toString();
    const qint64 id = count("SELECT id FROM recipes");
    // Separates the two saves by an hour, so created_at and updated_at can be told apart.
    clock->advanceSecs(3600);

    // A decimal comma is accepted, and the unreadable cheese quantity drops that item without
    // failing the save.
    ASSERT_TRUE(recipes.saveRecipe({ item(flour, "0,25"), item(cheese, "abc") }, "Kaşarlı tost", toast).result());

    EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), 1);
    // The same id shows that the stored recipe was updated in place rather than deleted and
    // inserted again.
    EXPECT_EQ(count("SELECT id FROM recipes"), id);
    EXPECT_EQ(scalar("SELECT created_at FROM recipes").toString(), created);
    EXPECT_EQ(scalar("SELECT updated_at FROM recipes").toString(), "2026-01-01T10:00:00.000000");
    EXPECT_EQ(scalar("SELECT name FROM recipes").toString(), "Kaşarlı tost");
    EXPECT_EQ(test::columnOnFile(db->databasePath(), "SELECT ingredient_product_id || '=' || quantity FROM recipe_items"),
        QStringList({ QStringLiteral("%1=0.25").arg(flour) }));
    // 0.25 × 20 = 5; the dropped cheese item adds nothing.
    EXPECT_NEAR(buyPrice(toast), 5.0, 1e-9);
}

TEST_F(RecipeTest, WithoutAValidItemTheRecipeGoesAndTheCostStays)
{
    ASSERT_TRUE(recipes.saveRecipe({ item(cheese, 200) }, "Tost", toast).result());
    const int before = changes;
    // Each list has no usable item: a product can't be its own ingredient, and quantities and ids
    // must be readable and above 0.
    const std::pair<const char*, QList<QVariantMap>> cases[] = {
        { "only the product itself", { item(toast, 1) } },
        { "only quantity 0", { item(cheese, 0) } },
        { "negative and unreadable", { item(cheese, -2), item(flour, "yarım"), item(0, 1), item("x", 1) } },
    };
    for (const auto& [what, items] : cases) {
        SCOPED_TRACE(what);
        // Stored anew for each case, because the call under test removes it.
        ASSERT_TRUE(recipes.saveRecipe({ item(cheese, 200) }, "Tost", toast).result());
        // False here means that no recipe is stored afterwards; the old one is gone, while the
        // cost it had set stays at 30.
        EXPECT_FALSE(recipes.saveRecipe(items, "Tost", toast).result());
        EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM recipe_items"), 0);
        EXPECT_NEAR(buyPrice(toast), 30.0, 1e-9);
    }
    EXPECT_GT(changes, before);

    // Saving an empty list with nothing stored also returns false, but it is no error and logs
    // nothing.
    test::LogCapture log;
    EXPECT_FALSE(recipes.saveRecipe({}, "Tost", toast).result());
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(RecipeTest, ADuplicateIngredientRollsEverythingBack)
{
    ASSERT_TRUE(recipes.saveRecipe({ item(flour, 1) }, "Tost", toast).result());
    test::LogCapture log;

    // The second cheese row breaks the unique constraint. The new name, the replaced items and the
    // new cost share one transaction, so the old recipe has to come back whole.
    EXPECT_FALSE(recipes.saveRecipe({ item(cheese, 100), item(cheese, 50) }, "Yeni", toast).result());

    EXPECT_EQ(log.count("Reçete kaydedilirken hata oluştu: UNIQUE constraint failed"), 1);
    EXPECT_EQ(scalar("SELECT name FROM recipes").toString(), "Tost");
    EXPECT_EQ(test::columnOnFile(db->databasePath(), "SELECT ingredient_product_id FROM recipe_items"),
        QStringList({ QString::number(flour) }));
    EXPECT_NEAR(buyPrice(toast), 20.0, 1e-9);
}

TEST_F(RecipeTest, DeletingRemovesTheRecipeAndItsItemsButNotTheCost)
{
    EXPECT_EQ(recipes.deleteRecipe(toast).result(), catalog::RecipeDeletion::noneStored);
    ASSERT_TRUE(recipes.saveRecipe({ item(cheese, 200), item(flour, 1) }, "Tost", toast).result());
    EXPECT_EQ(recipes.deleteRecipe(toast).result(), catalog::RecipeDeletion::deleted);
    EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM recipe_items"), 0);
    // 200 × 0.15 + 1 × 20 = 50, the cost from the last save, outlives the recipe.
    EXPECT_NEAR(buyPrice(toast), 50.0, 1e-9);
    EXPECT_TRUE(recipes.getProductRecipeItems(toast).result().isEmpty());

    // Blocks deletes on recipes only; the save that follows still works because it has no stored
    // recipe to remove.
    failOn("DELETE", "recipes");
    ASSERT_TRUE(recipes.saveRecipe({ item(cheese, 1) }, "Tost", toast).result());
    test::LogCapture log;
    EXPECT_EQ(recipes.deleteRecipe(toast).result(), catalog::RecipeDeletion::failed);
    EXPECT_EQ(log.count("Reçete silinirken hata oluştu: engellendi"), 1);
    // The item is still there, so a failed delete leaves the recipe complete.
    EXPECT_EQ(count("SELECT COUNT(*) FROM recipe_items"), 1);
}

TEST_F(RecipeTest, RawMaterialsAreListedByName)
{
    // The finished product lacks the raw material flag and is left out; the cheese was added last
    // but sorts first.
    const QList<catalog::ProductRecord> raw = recipes.getRawMaterials().result();
    ASSERT_EQ(raw.size(), 2);
    EXPECT_EQ(raw.at(0).name, "Kaşar");
    EXPECT_EQ(raw.at(1).name, "Un");
    EXPECT_TRUE(raw.at(1).rawMaterial);
}
