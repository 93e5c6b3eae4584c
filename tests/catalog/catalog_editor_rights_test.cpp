/*
 * Runs one shared list of catalogue writes through the real screens and dialogs, first where they
 * must be refused and then where they must succeed. Each action starts a write, answers its dialog
 * if it has one, waits for the end and returns the widget whose window may show a message.
 * stored() flattens the affected tables into one text, so a test can tell whether anything was
 * written without knowing what an action does. Both tests loop over actions(), so an action added
 * there is checked both ways. In the success test the writes add up, which makes the order of the
 * list matter.
 */
#include "catalog_editor_fixture.h"

#include "catalog/ui/category_panel.h"
#include "catalog/ui/modifier_assignment_dialog.h"
#include "catalog/ui/modifier_groups_screen.h"
#include "catalog/ui/product_list_dialogs.h"
#include "catalog/ui/recipe_editor_dialog.h"
#include "catalog/ui/recipe_management_screen.h"
#include "catalog/ui/recipe_rows_editor.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "support/waits.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace tarvo;
using test::shownDialog;
namespace cui = catalog::ui;

namespace {

class CatalogEditorRightsTest : public test::CatalogEditorTest {
protected:
    qint64 latte = 0;
    qint64 milk = 0;
    qint64 group = 0;
    qint64 option = 0;

    void SetUp() override
    {
        CatalogEditorTest::SetUp();
        exec("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES ('a', 'İçecekler', 0, 1), ('b', 'Gıda', 1, 1)");
        // The categories were inserted by SQL, so the service has to load them before the actions
        // look them up by name and dereference the result.
        ASSERT_TRUE(await(categories.ensureCategoriesLoaded()));
        latte = addProduct({ { "name", "Latte" }, { "category", "İçecekler" }, { "buy_price", 7.0 } });
        milk = addProduct({ { "name", "Süt" }, { "buy_price", 2.0 }, { "is_raw_material", 1 } });
        group = addGroup(QStringLiteral("Boy"));
        option = addOption(group, QStringLiteral("Büyük"), 2);
        link(latte, group, 0);
        // Gives the recipe actions something to change or delete: they set the quantity from 1 to
        // 3.
        ASSERT_TRUE(recipes.saveRecipe({ { { "ingredient_product_id", milk }, { "quantity", 1 } } }, "Latte", latte).result());
    }

    // The text serves only for comparing two moments: columns are joined without separators, so it
    // cannot be split back into values. It includes the recipes' updated_at, so saving the same
    // content with a new time also counts as a write.
    QString stored()
    {
        QStringList all;
        // In SQL, joining with NULL makes the whole result NULL, which would hide the other
        // columns of that row; hence the IFNULL around the subtitle.
        for (const char* query : { "SELECT id || name || sort_order || is_active || IFNULL(subtitle, '') FROM product_categories",
                 "SELECT id || category || buy_price FROM products", "SELECT id || name || min_select || max_select || is_active FROM modifier_groups",
                 "SELECT id || name || price_delta || is_active FROM modifier_options",
                 "SELECT product_id || group_id || sort_order FROM product_modifier_groups", "SELECT product_id || updated_at FROM recipes",
                 "SELECT recipe_id || ingredient_product_id || quantity FROM recipe_items" })
            all += column(QString::fromUtf8(query));
        return all.join('\n');
    }

    struct Action {
        const char* name;
        // Runs the write through its screen; gives the widget whose window shows the refusal.
        std::function<std::shared_ptr<QWidget>(CatalogEditorRightsTest&)> run;
    };

    // The order matters: act() starts the task, which runs until it waits for its dialog, answer()
    // operates that dialog, and finish() waits for the rest. Finishing first would wait for a
    // dialog that nobody answers.
    static std::shared_ptr<QWidget> panelDoing(CatalogEditorRightsTest& t, const std::function<QCoro::Task<>(cui::CategoryManagementPanel&)>& act,
        const std::function<void()>& answer = {})
    {
        auto window = std::make_shared<QWidget>();
        // The window is the panel's parent and deletes it, so the returned pointer keeps both
        // alive while the caller looks for the message.
        auto* panel = new cui::CategoryManagementPanel(t.categories, t.editorServices().mayWrite, window.get());
        window->show();
        auto task = act(*panel);
        if (answer)
            answer();
        finish(std::move(task));
        return window;
    }
    static std::shared_ptr<QWidget> groupsDoing(CatalogEditorRightsTest& t, const std::function<QCoro::Task<>(cui::ModifierGroupsScreen&)>& act,
        const std::function<void()>& answer = {})
    {
        auto page = std::make_shared<cui::ModifierGroupsScreen>(t.editorServices());
        page->show();
        // The actions read groups().at(0) as soon as they start, so loading must be over by then.
        EXPECT_TRUE(test::waitFor([&] { return !page->isLoading(); }, tarvo::test::kWaitLimitMs));
        auto task = act(*page);
        if (answer)
            answer();
        finish(std::move(task));
        return page;
    }
    static std::shared_ptr<QWidget> optionsDoing(CatalogEditorRightsTest& t, const std::function<QCoro::Task<>(cui::ModifierOptionsEditor&)>& act,
        const std::function<void()>& answer = {})
    {
        // Read anew for each action, because the editor is handed its options and earlier actions
        // may have changed them.
        const QList<QVariantMap> options = t.onDb([id = t.group](data::Sql& sql) {
            return sql.query(QStringLiteral("SELECT * FROM modifier_options WHERE group_id = ?"), { id });
        });
        const QVariantMap groupRow { { "id", t.group }, { "name", "Boy" } };
        auto editor = std::make_shared<cui::ModifierOptionsEditor>(t.editorServices(), groupRow, options, QList<catalog::ProductRecord> {}, nullptr);
        editor->show();
        auto task = act(*editor);
        if (answer)
            answer();
        finish(std::move(task));
        return editor;
    }

// Builds the answer step for a dialog of type D: find it, let fill change its fields, then press
// its accepting button. The dialog type cannot be deduced and has to be named at the call.
template <typename D>
    static std::function<void()> confirming(const std::function<void(D*)>& fill = {})
{
    return [fill] {
        D* dialog = shownDialog<D>();
        // Holds in the refusal test too: the dialog opens even without the right, and the refusal
        // comes only after it is confirmed. ASSERT returns from this lambda alone, so the action
        // itself goes on.
        ASSERT_NE(dialog, nullptr);
        if (fill)
            fill(dialog);
        // Chosen at compile time because these three types offer confirmButton() and the others
        // saveButton(). A new dialog type with a confirmButton() must be added to the condition or
        // it will not compile.
        if constexpr (std::is_same_v<D, cui::ProductConfirmDialog> || std::is_same_v<D, cui::CategoryEditDialog>
            || std::is_same_v<D, cui::CategoryDeleteDialog>)
            dialog->confirmButton()->click();
        else
            dialog->saveButton()->click();
    };
}

    static const QList<Action>& actions()
    {
    using T = CatalogEditorRightsTest;
    // Built once and shared by both tests, each of which has its own fixture object. The actions
    // therefore take the fixture as a parameter; capturing one here would leave a dangling
    // reference in the next test.
    static const QList<Action> list {
        { "kategori ekle", [](T& t) {
             return T::panelDoing(t, [](auto& p) { return p.openCategoryEditor(std::nullopt); },
                 confirming<cui::CategoryEditDialog>([](auto* d) { d->nameField()->setText(QStringLiteral("Yeni")); }));
         } },
        { "kategori adı", [](T& t) {
             // Passing the category that was found makes this an edit; the nullopt in the action
             // above asks the same editor for a new one.
             return T::panelDoing(t, [&t](auto& p) { return p.openCategoryEditor(t.categories.findCategoryByName(QStringLiteral("Gıda"))); },
                 confirming<cui::CategoryEditDialog>([](auto* d) { d->subtitleField()->setText(QStringLiteral("Temel")); }));
         } },
        { "kategori sil", [](T& t) {
             return T::panelDoing(t, [&t](auto& p) { return p.confirmAndDeleteCategory(*t.categories.findCategoryByName(QStringLiteral("İçecekler"))); },
                 confirming<cui::CategoryDeleteDialog>());
         } },
        { "kategori kapat", [](T& t) {
             // This write asks nothing, so no answer step is given and the task is simply
             // finished.
             return T::panelDoing(t, [&t](auto& p) { return p.setCategoryActive(*t.categories.findCategoryByName(QStringLiteral("Gıda"))->id, false); });
         } },
        { "tümünü kapat", [](T& t) { return T::panelDoing(t, [](auto& p) { return p.setAllCategoriesActive(false); }); } },
        { "kategori taşı", [](T& t) {
             // In the success test İçecekler has been deleted by now; the category added by the
             // first action gives Gıda something to change places with.
             return T::panelDoing(t, [&t](auto& p) { return p.moveCategory(*t.categories.findCategoryByName(QStringLiteral("Gıda"))->id, 1); });
         } },
        { "grup ekle", [](T& t) {
             return T::groupsDoing(t, [](auto& p) { return p.editModifierGroup(std::nullopt); },
                 confirming<cui::ModifierGroupDialog>([](auto* d) { d->nameField()->setText(QStringLiteral("Süt")); }));
         } },
        { "grup düzenle", [](T& t) {
             return T::groupsDoing(t, [](auto& p) { return p.editModifierGroup(p.groups().at(0)); },
                 confirming<cui::ModifierGroupDialog>([](auto* d) { d->activeSwitch()->setChecked(false); }));
         } },
        { "grup sil", [](T& t) {
             // Must come after "grup ekle": of the two groups that exist then, one remains for
             // "modifier ata" to click.
             return T::groupsDoing(t, [](auto& p) { return p.deleteModifierGroupConfirmed(p.groups().at(0)); },
                 confirming<cui::ProductConfirmDialog>());
         } },
        { "seçenek ekle", [](T& t) {
             return T::optionsDoing(t, [](auto& e) { return e.editModifierOption(std::nullopt); },
                 confirming<cui::ModifierOptionDialog>([](auto* d) { d->nameField()->setText(QStringLiteral("Orta")); }));
         } },
        { "seçenek sil", [](T& t) { return T::optionsDoing(t, [](auto& e) { return e.removeModifierOption(e.options().at(0)); }); } },
        { "modifier ata", [](T& t) {
             auto dialog = std::make_shared<cui::ModifierAssignmentDialog>(t.editorServices(), t.products.getProduct(t.latte).result().value());
             dialog->show();
             EXPECT_TRUE(test::waitFor([&] { return !dialog->isLoading(); }, tarvo::test::kWaitLimitMs));
             // Toggles the first group's box, so that the save has a changed selection to store.
             dialog->groupBoxes().at(0)->click();
             finish(dialog->saveProductModifierGroups());
             return std::shared_ptr<QWidget>(dialog);
         } },
        { "reçete penceresi kaydet", [](T& t) {
             auto dialog = std::make_shared<cui::RecipeEditorDialog>(t.editorServices(), t.products.getProduct(t.latte).result().value());
             dialog->show();
             EXPECT_TRUE(test::waitFor([&] { return !dialog->isLoading(); }, tarvo::test::kWaitLimitMs));
             cui::RecipeRowsEditor* rows = dialog->rowsEditor();
             // The ingredient box is set by row, so the product id is first translated through the
             // candidates model. choose() also emits activated, as a user's pick would.
             choose(rows->rowWidgets().at(0)->ingredientBox(), rows->candidates()->rowOfProduct(t.milk));
             rows->rowWidgets().at(0)->quantityField()->setText(QStringLiteral("3"));
             finish(dialog->saveRecipeFromDialog());
             return std::shared_ptr<QWidget>(dialog);
         } },
        { "reçete penceresi sil", [](T& t) {
             auto dialog = std::make_shared<cui::RecipeEditorDialog>(t.editorServices(), t.products.getProduct(t.latte).result().value());
             dialog->show();
             EXPECT_TRUE(test::waitFor([&] { return !dialog->isLoading(); }, tarvo::test::kWaitLimitMs));
             // Same order as in the helpers above: start the deletion, press the button in its
             // dialog, then wait for the end. The second pair of parentheses runs the step that
             // confirming() returns.
             auto task = dialog->deleteRecipeFromDialog();
             confirming<cui::ProductConfirmDialog>()();
             finish(std::move(task));
             return std::shared_ptr<QWidget>(dialog);
         } },
        { "reçete ekranı kaydet", [](T& t) {
             auto screen = std::make_shared<cui::RecipeManagementScreen>(t.editorServices());
             screen->show();
             // Awaited before the rows are touched, since choosing the product decides which
             // recipe the editor shows.
             finish(screen->chooseMainProduct(t.latte));
             cui::RecipeRowsEditor* rows = screen->rowsEditor();
             choose(rows->rowWidgets().at(0)->ingredientBox(), rows->candidates()->rowOfProduct(t.milk));
             rows->rowWidgets().at(0)->quantityField()->setText(QStringLiteral("3"));
             // In the success test the previous action deleted this recipe, so this save creates
             // it again and leaves the last action something to delete.
             finish(screen->saveRecipeFromScreen());
             return std::shared_ptr<QWidget>(screen);
         } },
        { "reçete ekranı sil", [](T& t) {
             auto screen = std::make_shared<cui::RecipeManagementScreen>(t.editorServices());
             screen->show();
             finish(screen->chooseMainProduct(t.latte));
             auto task = screen->deleteRecipeFromScreen();
             confirming<cui::ProductConfirmDialog>()();
             finish(std::move(task));
             return std::shared_ptr<QWidget>(screen);
         } },
    };
    return list;
}

};

} // namespace

TEST_F(CatalogEditorRightsTest, everyWriteIsRefusedWithoutTheEditRightOrUnderALockedCatalogue)
{
    // Taken once for both rounds: no refused action may write, so the same text must still hold at
    // the very end.
    const QString before = stored();
    for (const bool locked : { false, true }) {
        if (locked) {
            // All rights are given back for the second round, so that only the locked catalogue
            // can be the reason for a refusal.
            signInWith(allRights());
            catalogMode = QStringLiteral("central_branch");
        } else {
            // This session holds two product rights but not the edit right, so even the actions
            // that add or delete must be refused.
            signInWith({ QStringLiteral("urun_ekleyebilir"), QStringLiteral("urun_silebilir") });
        }
        for (const Action& action : actions()) {
            SCOPED_TRACE(std::string(action.name) + (locked ? " / kilitli" : " / yetkisiz"));
            // Reset for each action, so that a count above zero points to the action named in the
            // trace.
            changes = 0;
            // Kept in a variable because the bar is looked for in this widget's window, which must
            // still exist then.
            std::shared_ptr<QWidget> view = action.run(*this);
            const std::optional<test::ShownBar> bar = barOn(view.get());
            ASSERT_TRUE(bar.has_value());
            EXPECT_EQ(bar->text, QStringLiteral("Bu işlem için yetkiniz yok."));
            EXPECT_EQ(bar->rgb, core::colors::error.rgb());
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(changes, 0);
        }
    }
}

TEST_F(CatalogEditorRightsTest, theSameWritesGoThroughWithTheRightOnAnEditableCatalogue)
{
    const QString before = stored();
    for (const Action& action : actions()) {
        SCOPED_TRACE(action.name);
        // Compared action by action, because a single comparison at the end would not show which
        // write failed to go through.
        const QString was = stored();
        std::shared_ptr<QWidget> view = action.run(*this);
        // The result of the wait is ignored on purpose: if it times out, the check below reports
        // the failure.
        test::waitFor([&] { return stored() != was; });
        EXPECT_NE(stored(), was);
        // A successful write may show a bar or none; only the refusal text would be wrong here.
        if (auto bar = test::takeShownBar(view->window())) {
            EXPECT_NE(bar->text, QStringLiteral("Bu işlem için yetkiniz yok."));
        }
    }
    EXPECT_NE(stored(), before);
}
