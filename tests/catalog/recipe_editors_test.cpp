/*
 * Checks the two places where a product's recipe is edited, a dialog and a full screen, which
 * share one rows editor, together with the helper functions that read quantities. Three products
 * are stored first: a finished one and two raw materials with known unit prices, so costs can be
 * worked out by hand. Tests open an editor, wait for its load to end, change rows through the
 * widgets, then run the save or delete task to its end and compare messages, rows and tables. The
 * screen tests build on the dialog fixture and use the same products.
 */
#include "catalog_editor_fixture.h"

#include "catalog/recipe_editing.h"
#include "catalog/ui/product_list_dialogs.h"
#include "catalog/ui/recipe_editor_dialog.h"
#include "catalog/ui/recipe_management_screen.h"
#include "catalog/ui/recipe_rows_editor.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "support/waits.h"

#include <QLabel>
#include <QSemaphore>
#include <QToolButton>

using namespace tarvo;
using test::shownDialog;
using catalog::RecipeIngredientRow;
using catalog::ui::RecipeEditorDialog;
using catalog::ui::RecipeManagementScreen;
using catalog::ui::RecipeRowsEditor;

namespace {

class RecipeEditorsTest : public test::CatalogEditorTest {
protected:
    // Ids of the stored products, set in SetUp; 0 only until then.
    qint64 toast = 0;
    qint64 flour = 0;
    qint64 cheese = 0;

    void SetUp() override
    {
        CatalogEditorTest::SetUp();
        // The starting buy price of 99 matches none of the costs worked out below, so a test can
        // tell whether a save replaced it.
        toast = addProduct({ { "name", "Tost" }, { "buy_price", 99.0 } });
        // Per-unit prices as stored: flour 5 ₺ per kg (a 10 kg sack bought for 50), cheese 0.15 ₺ per gram.
        flour = addProduct({ { "name", "Un" }, { "unit_type", "Kg" }, { "stock", 10 }, { "buy_price", 5.0 }, { "is_raw_material", 1 } });
        cheese = addProduct({ { "name", "Kaşar" }, { "unit_type", "Gr" }, { "stock", 1000 }, { "buy_price", 0.15 }, { "is_raw_material", 1 } });
    }
    catalog::ProductRecord product(qint64 id) { return products.getProduct(id).result().value(); }
    double buyPrice(qint64 id) { return scalar(QStringLiteral("SELECT buy_price FROM products WHERE id = %1").arg(id)).toDouble(); }
    // The row must exist already, so callers click the add button before filling a second one. The
    // ingredient is chosen by its position in the candidates list, and a product that is not
    // offered there has position -1.
    static void setRow(RecipeRowsEditor* rows, int index, qint64 ingredient, const QString& quantity)
    {
        catalog::ui::RecipeRowWidget* row = rows->rowWidgets().at(index);
        choose(row->ingredientBox(), rows->candidates()->rowOfProduct(ingredient));
        row->quantityField()->setText(quantity);
    }
    // The product is read from the database at each call, so the dialog sees what the test changed
    // just before. Rows are filled by a load that ends later, hence the wait. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<RecipeEditorDialog> openDialog(qint64 id)
    {
        auto dialog = std::make_unique<RecipeEditorDialog>(editorServices(), product(id));
        dialog->show();
        EXPECT_TRUE(test::waitFor([&] { return !dialog->isLoading(); }, tarvo::test::kWaitLimitMs));
        return dialog;
    }
};

} // namespace

TEST_F(RecipeEditorsTest, quantitiesAreReadWithEitherDecimalMarkAndOnlyAbovezero)
{
    struct Case {
        const char* text;
        std::optional<double> quantity;
    };
    // Both decimal marks and surrounding spaces are accepted. "inf" and "nan" are in the list
    // because Qt's text-to-number conversion takes them as valid numbers, so a check on conversion
    // alone would let them through.
    const QList<Case> cases {
        { "0,5", 0.5 }, { "0.5", 0.5 }, { " 2 ", 2.0 }, { "abc", std::nullopt }, { "inf", std::nullopt },
        { "nan", std::nullopt }, { "0", std::nullopt }, { "-1", std::nullopt }, { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(catalog::recipeRowQuantity(QString::fromUtf8(c.text)), c.quantity);
        // The second row has a good quantity but no ingredient and must be left out. The list
        // therefore holds one item when the first text is valid and none otherwise.
        const QList<RecipeIngredientRow> rows { { flour, QString::fromUtf8(c.text) }, { std::nullopt, QStringLiteral("3") } };
        const QList<QVariantMap> items = catalog::recipeSaveItems(rows);
        ASSERT_EQ(items.size(), c.quantity ? 1 : 0);
        if (c.quantity) {
            EXPECT_DOUBLE_EQ(items[0].value("quantity").toDouble(), *c.quantity);
        }
    }
    // Whole numbers are written without a decimal part and fractions with a dot, whichever mark
    // was typed.
    EXPECT_EQ(catalog::recipeQuantityText(2.0), QStringLiteral("2"));
    EXPECT_EQ(catalog::recipeQuantityText(0.25), QStringLiteral("0.25"));
}

// Follows one recipe from an empty dialog to the stored price, to show that the cost on the label
// and the price written by the save agree.
TEST_F(RecipeEditorsTest, dialogCostFollowsTheTypingAndEqualsTheStoredBuyPrice)
{
    auto dialog = openDialog(toast);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Reçete: Tost"));
    RecipeRowsEditor* rows = dialog->rowsEditor();
    // A product without a recipe starts with one blank row at quantity 1. That row cannot be
    // removed, so the editor keeps a row to fill, and without an ingredient it adds nothing to the
    // cost.
    ASSERT_EQ(rows->rowWidgets().size(), 1);
    EXPECT_EQ(rows->rowWidgets()[0]->quantityField()->text(), QStringLiteral("1"));
    EXPECT_FALSE(rows->rowWidgets()[0]->removeButton()->isEnabled());
    EXPECT_EQ(dialog->costLabel()->text(), QStringLiteral("Birim maliyet: 0.00 ₺"));
    // Raw materials only, by name; never the product itself.
    ASSERT_EQ(rows->candidates()->rowCount(), 2);
    EXPECT_EQ(rows->candidates()->productAt(0), cheese);
    EXPECT_EQ(rows->candidates()->productAt(1), flour);

    // 0.2 kg of flour at 5 per kg is 1.00. The caption takes its unit from the chosen ingredient.
    setRow(rows, 0, flour, QStringLiteral("0,2"));
    EXPECT_EQ(rows->rowWidgets()[0]->quantityCaption()->text(), QStringLiteral("Miktar (kg)"));
    EXPECT_EQ(dialog->costLabel()->text(), QStringLiteral("Birim maliyet: 1.00 ₺"));
    rows->addButton()->click();
    // 76 g of cheese at 0.15 is 11.40, which with the flour's 1.00 makes 12.40.
    setRow(rows, 1, cheese, QStringLiteral("76"));
    EXPECT_EQ(dialog->costLabel()->text(), QStringLiteral("Birim maliyet: 12.40 ₺"));
    // 76.6667 × 0.15 is 11.500005, so the sum shows as 12.50. Only the shown text is rounded: the
    // quantity is stored further down as 76.6667.
    rows->rowWidgets()[1]->quantityField()->setText(QStringLiteral("76,6667"));
    EXPECT_EQ(dialog->costLabel()->text(), QStringLiteral("Birim maliyet: 12.50 ₺"));

    finish(dialog->saveRecipeFromDialog());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(QString::number(buyPrice(toast), 'f', 2), QStringLiteral("12.50"));
    EXPECT_EQ(column("SELECT quantity FROM recipe_items ORDER BY id"), QStringList({ QStringLiteral("0.2"), QStringLiteral("76.6667") }));
}

TEST_F(RecipeEditorsTest, dialogRefusesWhatTheStoreWouldTurnDownAndKeepsTheRows)
{
    auto dialog = openDialog(toast);
    RecipeRowsEditor* rows = dialog->rowsEditor();
    // A quantity alone does not make an ingredient, so this row is dropped, nothing is left to
    // save and the dialog answers with a warning.
    rows->rowWidgets()[0]->quantityField()->setText(QStringLiteral("2"));
    finish(dialog->saveRecipeFromDialog()); // no ingredient chosen
    std::optional<test::ShownBar> bar = barOn(dialog.get());
    EXPECT_EQ(bar.value().text, QStringLiteral("En az bir geçerli malzeme ekleyin"));
    EXPECT_EQ(bar->rgb, core::colors::warning.rgb());

    // The same ingredient in two rows is refused by name and not added up to 150.
    setRow(rows, 0, cheese, QStringLiteral("100"));
    rows->addButton()->click();
    setRow(rows, 1, cheese, QStringLiteral("50"));
    // Reset here so that only notifications from the refused save are counted; storing the
    // products may have raised some before.
    changes = 0;
    finish(dialog->saveRecipeFromDialog());
    bar = barOn(dialog.get());
    EXPECT_EQ(bar.value().text, QStringLiteral("Aynı malzeme birden fazla satırda: Kaşar"));
    EXPECT_EQ(bar->rgb, core::colors::warning.rgb());
    EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), 0);
    EXPECT_EQ(changes, 0);

    failOn(QStringLiteral("INSERT"), QStringLiteral("recipe_items"));
    // Removing the duplicate makes the recipe valid, so this save gets past the dialog's own
    // checks and fails in the database, with an error colour in place of the warning colour.
    rows->rowWidgets()[1]->removeButton()->click();
    {
        test::LogCapture log;
        finish(dialog->saveRecipeFromDialog());
    }
    bar = barOn(dialog.get());
    EXPECT_EQ(bar.value().text, QStringLiteral("Reçete kaydedilemedi"));
    EXPECT_EQ(bar->rgb, core::colors::error.rgb());
    EXPECT_TRUE(dialog->isVisible());
    // After the failed write the dialog stays open with the typed row, and the buy price is still
    // 99, so the price is not changed without its recipe.
    ASSERT_EQ(rows->rows().size(), 1);
    EXPECT_EQ(rows->rows()[0].quantityText, QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(buyPrice(toast), 99.0);
}

TEST_F(RecipeEditorsTest, aStoredRecipeOfTheProductItselfIsNotSaved)
{
    // Only stored data can name the product itself: the dialog keeps it out of the candidates.
    addRow(QStringLiteral("recipes"), { { "product_id", toast }, { "name", "Tost" }, { "created_at", "x" }, { "updated_at", "x" } });
    // Only one recipe exists at this point, so the SELECT adds exactly one item, and that item
    // names the recipe's own product.
    exec(QStringLiteral("INSERT INTO recipe_items (recipe_id, ingredient_product_id, quantity) SELECT id, %1, 2 FROM recipes").arg(toast));
    // With no raw material marked, the candidates fall back to the other products. This is the
    // case in which the product itself could slip into the list, and the count of 2 below shows
    // that it does not.
    exec("UPDATE products SET is_raw_material = 0");
    auto dialog = openDialog(toast);
    ASSERT_EQ(dialog->rowsEditor()->rows().size(), 1);
    // The stored row keeps its ingredient id although the list has no entry for it, so the save
    // still carries the id and is turned down.
    EXPECT_EQ(dialog->rowsEditor()->rows()[0].ingredientId, toast);
    EXPECT_EQ(dialog->rowsEditor()->candidates()->rowOfProduct(toast), -1);
    EXPECT_EQ(dialog->rowsEditor()->candidates()->rowCount(), 2);
    finish(dialog->saveRecipeFromDialog());
    EXPECT_EQ(barOn(dialog.get()).value().text, QStringLiteral("Reçete kaydedilemedi"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), 0);
}

TEST_F(RecipeEditorsTest, dialogDeleteSucceedsWithoutARecipeAndFailsOnlyOnAStoreError)
{
    struct Case {
        const char* name;
        bool stored;
        bool failing;
        bool closes;
    };
    // Deleting where nothing is stored counts as success and closes the dialog just like a real
    // deletion. Only a database error keeps it open.
    for (const Case& c : { Case { "reçeteli", true, false, true }, Case { "reçetesiz", false, false, true },
             Case { "bozuk", true, true, false } }) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty tables, so the counts at the end speak for that case alone.
        exec("DELETE FROM recipes");
        exec("DELETE FROM recipe_items");
        if (c.stored) {
            ASSERT_TRUE(recipes.saveRecipe({ { { "ingredient_product_id", cheese }, { "quantity", 10 } } }, "Tost", toast).result());
        }
        if (c.failing)
            failOn(QStringLiteral("DELETE"), QStringLiteral("recipes"));
        auto dialog = openDialog(toast);
        EXPECT_TRUE(dialog->deleteButton()->isVisible());
        // The task runs up to the question and is suspended there. The test must therefore find
        // and confirm the question before it waits for the task; waiting first would never end.
        auto deleting = dialog->deleteRecipeFromDialog();
        auto* question = shownDialog<catalog::ui::ProductConfirmDialog>();
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->windowTitle(), QStringLiteral("Reçeteyi Sil"));
        question->confirmButton()->click();
        {
            test::LogCapture log;
            finish(std::move(deleting));
        }
        EXPECT_EQ(dialog->result() == QDialog::Accepted, c.closes);
        if (!c.closes) {
            EXPECT_EQ(barOn(dialog.get()).value().text, QStringLiteral("Reçete silinemedi"));
            EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), 1);
            // This is the trigger that failOn() set up. While it exists, deletions from recipes
            // keep failing.
            exec("DROP TRIGGER fail_DELETE_recipes");
        } else {
            EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), 0);
        }
    }
}

// Adds the full screen to the dialog fixture. The screen is held by the fixture, so the plain
// pointer that openScreen() returns stays valid until the test ends or another screen is opened.
class RecipeScreenTest : public RecipeEditorsTest {
protected:
    std::unique_ptr<RecipeManagementScreen> screenUnderTest;

    RecipeManagementScreen* openScreen()
    {
        screenUnderTest = std::make_unique<RecipeManagementScreen>(editorServices());
        screenUnderTest->resize(900, 700);
        screenUnderTest->show();
        EXPECT_TRUE(test::waitFor([&] { return !screenUnderTest->isLoading(); }, tarvo::test::kWaitLimitMs));
        return screenUnderTest.get();
    }
    // Waits for the whole choice, including the load it starts, so callers can read or change the
    // rows straight afterwards.
    void chooseAndWait(RecipeManagementScreen* s, qint64 id)
    {
        finish(s->chooseMainProduct(id));
        ASSERT_FALSE(s->isLoading());
    }
};

TEST_F(RecipeScreenTest, savingSetsTheBuyPriceToTheCostShownAndReloadsByIngredientName)
{
    // Opened with nothing chosen, which makes the first save below a refusal with a message.
    RecipeManagementScreen* s = openScreen();
    // Raw materials are no main products.
    EXPECT_EQ(s->mainProductBox()->count(), 1);
    finish(s->saveRecipeFromScreen());
    EXPECT_EQ(barOn(s).value().text, QStringLiteral("Önce ana ürün seçin"));

    chooseAndWait(s, toast);
    EXPECT_EQ(s->candidatesHint()->text(), QStringLiteral("Hammadde olarak işaretlenmiş ürünler listeleniyor."));
    RecipeRowsEditor* rows = s->rowsEditor();
    ASSERT_EQ(rows->rowWidgets().size(), 1);
    EXPECT_FALSE(s->deleteButton()->isVisible()); // the one new row has no ingredient yet
    // Choosing an ingredient is enough to bring up the delete button, although no recipe has been
    // stored yet.
    setRow(rows, 0, flour, QStringLiteral("1"));
    EXPECT_TRUE(s->deleteButton()->isVisible());
    rows->addButton()->click();
    // Flour 1 × 5 and cheese 50 × 0.15 = 7.50 make 12.50, the amount expected on the label, in the
    // message and in the product row.
    setRow(rows, 1, cheese, QStringLiteral("50"));
    EXPECT_EQ(s->costLabel()->text(), QStringLiteral("12.50 ₺"));

    finish(s->saveRecipeFromScreen());
    const std::optional<test::ShownBar> bar = barOn(s);
    EXPECT_EQ(bar.value().text, QStringLiteral("Reçete kaydedildi; alış fiyatı 12.50 ₺ olarak güncellendi"));
    EXPECT_EQ(bar->rgb, core::colors::success.rgb());
    EXPECT_EQ(QString::number(buyPrice(toast), 'f', 2), QStringLiteral("12.50"));
    // The save is followed by a reload that may still be running when the save task ends, so the
    // rows are read only after loading is over.
    ASSERT_TRUE(test::waitFor([&] { return !s->isLoading(); }, tarvo::test::kWaitLimitMs));
    ASSERT_EQ(rows->rows().size(), 2);
    // The rows were entered as flour, then cheese. The reversed order shows that they were read
    // back from the store and not simply left standing.
    EXPECT_EQ(rows->rows()[0].ingredientId, cheese); // Kaşar before Un
    EXPECT_EQ(rows->rows()[1].ingredientId, flour);
}

TEST_F(RecipeScreenTest, withoutRawMaterialsEveryOtherProductIsOffered)
{
    // Changed before the screen opens, because its product lists are filled while it loads. With
    // no raw material marked, all three products can be chosen as the main one.
    exec("UPDATE products SET is_raw_material = 0");
    RecipeManagementScreen* s = openScreen();
    EXPECT_EQ(s->mainProductBox()->count(), 3);
    chooseAndWait(s, flour);
    EXPECT_EQ(s->candidatesHint()->text(), QStringLiteral("Hammadde işaretli ürün yok; tüm ürünler gösteriliyor."));
    // Three products less the chosen one leaves two candidates.
    EXPECT_EQ(s->rowsEditor()->candidates()->rowCount(), 2);
    EXPECT_EQ(s->rowsEditor()->candidates()->rowOfProduct(flour), -1);
}

TEST_F(RecipeScreenTest, aSlowLoadOfAnEarlierProductDoesNotReplaceTheChosenOnesRows)
{
    const qint64 soup = addProduct({ { "name", "Çorba" } });
    // The two recipes use different ingredients, so the first row alone tells whose rows are on
    // show: cheese for the toast, flour for the soup.
    ASSERT_TRUE(recipes.saveRecipe({ { { "ingredient_product_id", cheese }, { "quantity", 10 } } }, "Tost", toast).result());
    ASSERT_TRUE(recipes.saveRecipe({ { { "ingredient_product_id", flour }, { "quantity", 3 } } }, "Çorba", soup).result());
    RecipeManagementScreen* s = openScreen();

    // Both loads are under way; the toast's answers first, while the soup is already chosen.
    QList<std::optional<qint64>> applied;
    // Records the first row's ingredient at each change of the rows. value(0) yields a default row
    // when the list is empty, so an intermediate clearing would be recorded too, as an entry
    // without an ingredient.
    QObject::connect(s->rowsEditor(), &RecipeRowsEditor::rowsChanged, s, [&] {
        applied.append(s->rowsEditor()->rows().value(0).ingredientId);
    });
    // Both database workers are held until both are chosen: a free worker could otherwise answer the
    // toast's load before the soup is even chosen.
    auto gate = std::make_shared<QSemaphore>();
    // One job blocks the worker behind run() and the other the one behind read(), so neither can
    // serve a load until the gate opens.
    db->run([gate](data::Sql&) { gate->acquire(); });
    db->read([gate](data::Sql&) { gate->acquire(); });
    auto first = s->chooseMainProduct(toast);
    auto second = s->chooseMainProduct(soup);
    // One permit for each blocked job; with a single one, a worker would stay stuck and the loads
    // waiting for it would not finish.
    gate->release(2);
    finish(std::move(first));
    finish(std::move(second));
    // Exactly one change, and it is the soup's. The toast's answer arrived but was dropped,
    // because another product had been chosen by then.
    EXPECT_EQ(applied, QList<std::optional<qint64>>({ flour }));
    ASSERT_EQ(s->chosenProduct(), soup);
    ASSERT_EQ(s->rowsEditor()->rows().size(), 1);
    EXPECT_EQ(s->rowsEditor()->rows()[0].ingredientId, flour);

    // Saving proves that the rows and the chosen product belong together: the soup is written with
    // flour, and the toast's recipe still holds cheese. A mix-up would show as a wrong pair in
    // this list of "product:ingredient" texts.
    finish(s->saveRecipeFromScreen());
    EXPECT_EQ(column(QStringLiteral("SELECT r.product_id || ':' || ri.ingredient_product_id FROM recipes r "
                                    "JOIN recipe_items ri ON ri.recipe_id = r.id ORDER BY r.product_id")),
        QStringList({ QStringLiteral("%1:%2").arg(toast).arg(cheese), QStringLiteral("%1:%2").arg(soup).arg(flour) }));
}

TEST_F(RecipeScreenTest, deletingReportsSuccessWithOrWithoutARecipeAndKeepsTheScreenOnFailure)
{
    struct Case {
        const char* name;
        bool stored;
        bool failing;
        const char* text;
    };
    // One screen serves all the cases, so each also checks that the screen remains usable after
    // the deletion before it.
    RecipeManagementScreen* s = openScreen();
    for (const Case& c : { Case { "reçeteli", true, false, "Reçete silindi" }, Case { "reçetesiz", false, false, "Reçete silindi" },
             Case { "bozuk", true, true, "Reçete silinemedi" } }) {
        SCOPED_TRACE(c.name);
        if (c.stored) {
            ASSERT_TRUE(recipes.saveRecipe({ { { "ingredient_product_id", cheese }, { "quantity", 10 } } }, "Tost", toast).result());
        }
        if (c.failing)
            failOn(QStringLiteral("DELETE"), QStringLiteral("recipes"));
        chooseAndWait(s, toast);
        // Gives the editor a filled row even when no recipe is stored, so a successful deletion
        // has something to clear and a failed one has something to keep.
        setRow(s->rowsEditor(), 0, cheese, QStringLiteral("10"));
        // Taken just before the deletion, since the price may differ from case to case. Deleting a
        // recipe leaves the buy price as it is.
        const double priceBefore = buyPrice(toast);
        auto deleting = s->deleteRecipeFromScreen();
        shownDialog<catalog::ui::ProductConfirmDialog>()->confirmButton()->click();
        {
            test::LogCapture log;
            finish(std::move(deleting));
        }
        EXPECT_EQ(barOn(s).value().text, QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(buyPrice(toast), priceBefore);
        EXPECT_EQ(count("SELECT COUNT(*) FROM recipes"), c.failing ? 1 : 0);
        ASSERT_TRUE(test::waitFor([&] { return !s->isLoading(); }, tarvo::test::kWaitLimitMs));
        if (c.failing) {
            // The quantity is still there after the failure, so the user can try again without
            // typing it anew.
            EXPECT_EQ(s->rowsEditor()->rows()[0].quantityText, QStringLiteral("10"));
            // The trigger has to go first, as it would make the deletion from recipes below fail
            // as well.
            exec("DROP TRIGGER fail_DELETE_recipes");
            exec("DELETE FROM recipe_items");
            exec("DELETE FROM recipes");
        } else {
            // Success leaves the editor as for a product without a recipe: one row with no
            // ingredient chosen.
            ASSERT_EQ(s->rowsEditor()->rows().size(), 1);
            EXPECT_FALSE(s->rowsEditor()->rows()[0].ingredientId.has_value());
        }
    }
}
