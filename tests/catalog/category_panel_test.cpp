/*
 * Drives the category management panel through its buttons and dialogs and checks the outcome on
 * screen, in the message bar and in the database. A test seeds rows, lets the service load them,
 * then opens a panel in a window of its own. Clicks start asynchronous work, so the tests poll for
 * the new rows or finish the returned flow before they look at the results. Rows changed by SQL
 * after the load stay unknown to the service until it reloads.
 */
#include "catalog_editor_fixture.h"

#include "catalog/ui/category_panel.h"
#include "core/ui/kit_button.h"
#include "support/waits.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

using namespace tarvo;
using test::shownDialog;
using catalog::ui::CategoryDeleteDialog;
using catalog::ui::CategoryEditDialog;
using catalog::ui::CategoryManagementPanel;

namespace {

class CategoryPanelTest : public test::CatalogEditorTest {
protected:
    // Owns the panel as its Qt parent. As a member of the derived class it is destroyed before the
    // inherited service that the panel uses.
    std::unique_ptr<QWidget> window;
    // Not owned: it dangles once the window is gone.
    CategoryManagementPanel* panel = nullptr;

    // Fills the table and then loads the service. An empty string skips the insert and loads what
    // is there. The assertion is fatal for this helper alone; the calling test goes on after it.
    void seed(const QString& values)
    {
        if (!values.isEmpty())
            exec(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active, subtitle) VALUES ") + values);
        // Has to follow the insert, because a list that is already loaded is not read again by
        // this call.
        ASSERT_TRUE(await(categories.ensureCategoriesLoaded()));
    }
    CategoryManagementPanel* openPanel()
    {
        window = std::make_unique<QWidget>();
        window->resize(640, 700);
        auto* p = new CategoryManagementPanel(categories, editorServices().mayWrite, window.get());
        p->resize(620, 700);
        window->show();
        return p;
    }
    // Gives the names in row order and marks those switched off with " (kapalı)", so one
    // comparison covers both order and state.
    QStringList shownNames(CategoryManagementPanel* p) const
    {
        QStringList names;
        for (auto* row : p->rows())
            names.append(row->nameLabel()->text() + (row->activeSwitch()->isChecked() ? "" : " (kapalı)"));
        return names;
    }
    qint64 idOf(const QString& name) { return categories.findCategoryByName(name)->id.value(); }
    // Runs the delete flow; answers its dialog when one opens.
    std::optional<test::ShownBar> deleteAnswering(const QString& name, const std::function<void(CategoryDeleteDialog*)>& answer)
    {
        // The flow stops at its dialog, so the dialog has to be answered before finish() waits for
        // the end; the other way round the wait could not succeed.
        auto flow = panel->confirmAndDeleteCategory(*categories.findCategoryByName(name));
        if (answer) {
            auto* dialog = shownDialog<CategoryDeleteDialog>();
            EXPECT_NE(dialog, nullptr);
            // A fatal assertion needs a function that returns void, so a missing dialog is
            // recorded above and skipped here.
            if (dialog)
                answer(dialog);
        }
        finish(std::move(flow));
        return test::takeShownBar(window.get());
    }
};

} // namespace

TEST_F(CategoryPanelTest, rowsFollowTheServiceInEveryOpenPanel)
{
    seed("('a', 'Temel Gıda', 0, 1, 'Un, şeker'), ('b', 'İçecekler', 1, 1, NULL)");
    panel = openPanel();
    // The second panel has its own window and shares just the service with the first, so a change
    // reaching it must have travelled through the service.
    QWidget other;
    auto* second = new CategoryManagementPanel(categories, editorServices().mayWrite, &other);
    other.show();

    ASSERT_EQ(panel->rows().size(), 2);
    EXPECT_EQ(panel->rows()[0]->subtitleLabel()->text(), QStringLiteral("Un, şeker"));
    // A NULL subtitle creates no label at all, not an empty one.
    EXPECT_EQ(panel->rows()[1]->subtitleLabel(), nullptr);
    EXPECT_FALSE(panel->rows()[0]->upButton()->isEnabled());
    EXPECT_TRUE(panel->rows()[0]->downButton()->isEnabled());
    EXPECT_FALSE(panel->rows()[1]->downButton()->isEnabled());

    panel->rows()[1]->upButton()->click();
    // value(0) gives an empty string for an empty list, so polling can't index past the end while
    // the rows change.
    ASSERT_TRUE(test::waitFor([&] { return shownNames(second).value(0) == QStringLiteral("İçecekler"); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(shownNames(panel), shownNames(second));

    // Row 0 is "İçecekler" by now, since the move above put it first. This click therefore
    // switches off the category that was just moved.
    panel->rows()[0]->activeSwitch()->click();
    ASSERT_TRUE(test::waitFor([&] { return shownNames(second).value(0) == QStringLiteral("İçecekler (kapalı)"); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(column("SELECT name || '=' || is_active FROM product_categories ORDER BY sort_order"),
        QStringList({ QStringLiteral("İçecekler=0"), QStringLiteral("Temel Gıda=1") }));
}

TEST_F(CategoryPanelTest, aSingleCategoryHasBothArrowsOffAndSwitchingAllOffIncludesTheLastActive)
{
    seed("('a', 'Manav', 0, 1, NULL)");
    panel = openPanel();
    ASSERT_EQ(panel->rows().size(), 1);
    EXPECT_FALSE(panel->rows()[0]->upButton()->isEnabled());
    EXPECT_FALSE(panel->rows()[0]->downButton()->isEnabled());

    // Switching all off may leave no active category, although deleting the last active one is
    // refused.
    panel->allOffButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return !panel->rows().isEmpty() && !panel->rows()[0]->activeSwitch()->isChecked(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_categories WHERE is_active = 1"), 0);
    panel->allOnButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return !panel->rows().isEmpty() && panel->rows()[0]->activeSwitch()->isChecked(); }, tarvo::test::kWaitLimitMs));
}

TEST_F(CategoryPanelTest, theEditorRefusesABlankNameAndTheServiceRefusesDuplicates)
{
    seed("('a', 'Temel Gıda', 0, 1, NULL), ('b', 'İçecekler', 1, 1, NULL)");
    panel = openPanel();

    // No category given means a new one; passing a record, as further down, opens the same dialog
    // for editing.
    auto adding = panel->openCategoryEditor(std::nullopt);
    auto* dialog = shownDialog<CategoryEditDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Yeni Kategori"));
    dialog->nameField()->setText(QStringLiteral("   "));
    dialog->confirmButton()->click();
    // A blank name is caught in the dialog, which stays open with its error, so the same pointer
    // serves for the next attempt.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->nameError()->text(), QStringLiteral("Kategori adı gerekli"));
    // The dialog accepts this name and closes. The service then finds the duplicate despite the
    // outer spaces, and the refusal arrives in the message bar.
    dialog->nameField()->setText(QStringLiteral(" Temel Gıda "));
    dialog->confirmButton()->click();
    finish(std::move(adding));
    EXPECT_EQ(test::takeShownBar(window.get()).value().text, QStringLiteral("Kategori eklenemedi. Aynı isim zaten var."));

    auto renaming = panel->openCategoryEditor(categories.findCategoryByName(QStringLiteral("İçecekler")));
    dialog = shownDialog<CategoryEditDialog>();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Kategoriyi Düzenle"));
    EXPECT_EQ(dialog->nameField()->text(), QStringLiteral("İçecekler"));
    dialog->nameField()->setText(QStringLiteral("Temel Gıda"));
    dialog->confirmButton()->click();
    finish(std::move(renaming));
    EXPECT_EQ(test::takeShownBar(window.get()).value().text, QStringLiteral("Kategori güncellenemedi. Ad benzersiz olmalı."));
    EXPECT_EQ(column("SELECT name FROM product_categories ORDER BY id"), QStringList({ QStringLiteral("Temel Gıda"), QStringLiteral("İçecekler") }));

    auto describing = panel->openCategoryEditor(std::nullopt);
    dialog = shownDialog<CategoryEditDialog>();
    dialog->nameField()->setText(QStringLiteral(" Manav "));
    // A subtitle of spaces is stored as NULL, which the query below shows as "yok".
    dialog->subtitleField()->setText(QStringLiteral("  "));
    dialog->confirmButton()->click();
    finish(std::move(describing));
    EXPECT_EQ(column("SELECT name || '|' || IFNULL(subtitle, 'yok') FROM product_categories WHERE slug = 'manav'"),
        QStringList { QStringLiteral("Manav|yok") });
}

TEST_F(CategoryPanelTest, deletingMovesTheProductsOrRefusesForTheLastActive)
{
    // "Eski" is inactive, so it must not be offered as a target for the products of another
    // category.
    seed("('a', 'Temel Gıda', 0, 1, NULL), ('b', 'İçecekler', 1, 1, NULL), ('c', 'Manav', 2, 1, NULL), ('d', 'Eski', 3, 0, NULL)");
    for (const char* name : { "Su", "Soda", "Ayran" })
        addProduct({ { "name", name }, { "category", "İçecekler" } });
    addProduct({ { "name", "Un" }, { "category", "Temel Gıda" } });
    panel = openPanel();

    // Three products: the count, the drop-down of the other active ones, and the move.
    std::optional<test::ShownBar> bar = deleteAnswering(QStringLiteral("İçecekler"), [](CategoryDeleteDialog* d) {
        EXPECT_EQ(d->textLabel()->text(), QStringLiteral("\"İçecekler\" kategorisinde 3 ürün var. Silmeden önce başka bir kategoriye taşınacak."));
        ASSERT_NE(d->targetBox(), nullptr);
        QStringList offered;
        for (int i = 0; i < d->targetBox()->count(); ++i)
            offered.append(d->targetBox()->itemText(i));
        EXPECT_EQ(offered, QStringList({ QStringLiteral("Temel Gıda"), QStringLiteral("Manav") }));
        // Index 1 is "Manav". Taking the second entry shows that the choice is followed and not
        // just the first one offered.
        d->targetBox()->setCurrentIndex(1);
        d->confirmButton()->click();
    });
    // Success shows no message; a bar would mean a refusal.
    EXPECT_FALSE(bar.has_value());
    EXPECT_EQ(column("SELECT category FROM products ORDER BY id"),
        QStringList({ QStringLiteral("Manav"), QStringLiteral("Manav"), QStringLiteral("Manav"), QStringLiteral("Temel Gıda") }));
    // The rows are redrawn after the flow, so the shorter list has to be waited for.
    ASSERT_TRUE(test::waitFor([&] { return panel->rows().size() == 3; }, tarvo::test::kWaitLimitMs));

    // No products: no drop-down; cancelling keeps the category.
    bar = deleteAnswering(QStringLiteral("Eski"), [](CategoryDeleteDialog* d) {
        EXPECT_EQ(d->textLabel()->text(), QStringLiteral("\"Eski\" kategorisi silinecek."));
        EXPECT_EQ(d->targetBox(), nullptr);
        d->cancelButton()->click();
    });
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_categories WHERE name = 'Eski'"), 1);
    bar = deleteAnswering(QStringLiteral("Eski"), [](CategoryDeleteDialog* d) { d->confirmButton()->click(); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_categories WHERE name = 'Eski'"), 0);

    // The only active one, and an inactive one while no other is active: refused without a dialog.
    exec("UPDATE product_categories SET is_active = 0 WHERE name = 'Manav'");
    // The update went past the service, which would otherwise still count "Manav" as active and
    // open the dialog.
    ASSERT_TRUE(await(categories.reloadCategories()));
    // An empty answer means no dialog is expected. The short look below then confirms that none
    // opened.
    bar = deleteAnswering(QStringLiteral("Temel Gıda"), {});
    EXPECT_EQ(bar.value().text, QStringLiteral("Son aktif kategori silinemez."));
    EXPECT_EQ(shownDialog<CategoryDeleteDialog>(50), nullptr);
    exec("UPDATE product_categories SET is_active = 0");
    ASSERT_TRUE(await(categories.reloadCategories()));
    bar = deleteAnswering(QStringLiteral("Manav"), {});
    EXPECT_EQ(bar.value().text, QStringLiteral("Son aktif kategori silinemez."));
    EXPECT_EQ(shownDialog<CategoryDeleteDialog>(50), nullptr);
    // Of the four seeded rows, "İçecekler" and "Eski" were deleted; both refusals left theirs in
    // place.
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_categories"), 2);
}
