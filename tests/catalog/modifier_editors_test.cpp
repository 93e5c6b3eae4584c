/*
 * Drives the modifier group, option and assignment dialogs against a database and checks both what
 * is stored and what the user sees. A test seeds rows through the fixture, opens a page or dialog,
 * waits until it has loaded, fills in fields and clicks, then reads the tables back with plain
 * SQL. A call that opens a dialog returns a task which stays pending meanwhile, so the order is:
 * start the call, answer the dialog, finish the task, then check. The inherited change counter
 * shows how often a write was reported.
 */
#include "catalog_editor_fixture.h"

#include "catalog/modifier_forms.h"
#include "catalog/ui/modifier_assignment_dialog.h"
#include "catalog/ui/modifier_groups_screen.h"
#include "catalog/ui/product_list_dialogs.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "support/waits.h"
#include "ui_waits.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

using namespace tarvo;
using test::shownDialog;
using catalog::ui::ModifierAssignmentDialog;
using catalog::ui::ModifierGroupDialog;
using catalog::ui::ModifierGroupsScreen;
using catalog::ui::ModifierOptionDialog;
using catalog::ui::ModifierOptionsEditor;

namespace {

class ModifierEditorsTest : public test::CatalogEditorTest {
protected:
    // Owned by the derived class, so the page is destroyed before the fixture whose services it
    // was built with.
    std::unique_ptr<ModifierGroupsScreen> page;

    // Callers seed their rows first, since the cards are checked right after this returns. The
    // assertion inside leaves only this function: after a time-out the calling test still runs on.
    void openPage()
    {
        page = std::make_unique<ModifierGroupsScreen>(editorServices());
        page->resize(900, 640);
        page->show();
        ASSERT_TRUE(test::waitFor([&] { return !page->isLoading(); }, tarvo::test::kWaitLimitMs));
    }
    // The card number is an index into the loaded groups, so it must be in range. The caller owns
    // nothing here; it closes the editor itself before opening another.
    ModifierOptionsEditor* openOptions(int card)
    {
        page->openModifierOptions(page->groups().at(card));
        return shownDialog<ModifierOptionsEditor>();
    }
    // The label is looked up by its object name, and the result is used unchecked, so the row must
    // exist and keep that name.
    QString optionDetail(ModifierOptionsEditor* editor, int row)
    {
        return editor->optionRow(row)->findChild<QLabel*>(QStringLiteral("optionDetail"))->text();
    }
};

} // namespace

TEST_F(ModifierEditorsTest, groupCardsShowTheirLimitsAndNewGroupsGoToTheEnd)
{
    // The arguments after the name are order, active, maximum and required. A maximum of 0 means
    // no limit and is shown as ∞, while 2 is shown as it is. The second group is inactive and
    // still gets its card here.
    addGroup(QStringLiteral("Süt"), 0, true, 0, true);
    addGroup(QStringLiteral("Ekstra"), 1, false, 2, false);
    openPage();
    ASSERT_EQ(page->cards().size(), 2);
    EXPECT_EQ(page->cards()[0]->subtitleLabel()->text(), QStringLiteral("Min: 0 · Max: ∞ · Zorunlu"));
    EXPECT_EQ(page->cards()[1]->subtitleLabel()->text(), QStringLiteral("Min: 0 · Max: 2"));
    // Plain text keeps a group name that contains markup from being rendered as rich text.
    EXPECT_EQ(page->cards()[0]->nameLabel()->textFormat(), Qt::PlainText);

    // The task has to be kept: it is still waiting for the dialog and is finished only after the
    // click on save.
    auto adding = page->editModifierGroup(std::nullopt);
    auto* dialog = shownDialog<ModifierGroupDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Yeni Modifier Grubu"));
    // A new group is offered no active switch; the row read back below shows that it is stored as
    // active.
    EXPECT_EQ(dialog->activeSwitch(), nullptr);
    // The name is trimmed to "Boy", the minimum 3 is taken as typed, and the emptied maximum is
    // stored as 1. With orders 0 and 1 already taken, the new group gets 2 and its card comes
    // third.
    dialog->nameField()->setText(QStringLiteral("  Boy "));
    dialog->minField()->setText(QStringLiteral("3"));
    dialog->maxField()->setText(QString());
    dialog->saveButton()->click();
    finish(std::move(adding));

    // Joining the columns gives one text per row. In SQL a NULL part makes the whole text NULL, so
    // the comparison also proves that every column was filled.
    EXPECT_EQ(column("SELECT name || '|' || min_select || '|' || max_select || '|' || sort_order || '|' || is_active "
                     "FROM modifier_groups WHERE name = 'Boy'"),
        QStringList { QStringLiteral("Boy|3|1|2|1") });
    ASSERT_EQ(page->cards().size(), 3);
    EXPECT_EQ(page->cards()[2]->subtitleLabel()->text(), QStringLiteral("Min: 3 · Max: 1"));

    // A blank name stores nothing and says nothing.
    auto blank = page->editModifierGroup(std::nullopt);
    dialog = shownDialog<ModifierGroupDialog>();
    dialog->nameField()->setText(QStringLiteral("   "));
    dialog->saveButton()->click();
    finish(std::move(blank));
    EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_groups"), 3);
    EXPECT_FALSE(test::takeShownBar(page.get()).has_value());
}

TEST_F(ModifierEditorsTest, optionFormReadsPricesAndAmountsAsTyped)
{
    // One round of typing and its outcome. With a refusal set, the stored values and the line are
    // not looked at, because the round ends once the message is checked.
    struct Case {
        const char* price;
        const char* deduct;
        bool withIngredient;
        double storedPrice;
        double storedDeduct;
        const char* line;
        const char* refusal = nullptr; // a text that does not read: nothing stored, the message shown
    };
    const qint64 milk = addProduct({ { "name", "Süt" }, { "stock", 10 } });
    // A comma or a point works as the decimal sign: "2,50" gives 2.5 and " 3.75 " gives 3.75. With
    // both signs present the point groups thousands, so "1.250,50" gives 1250.5. A lone point
    // before three digits, as in "1.250", could be either and is refused. Either field can refuse,
    // and the message quotes the text that failed. A negative price is allowed, and the line
    // carries its sign; the stock part appears only with an ingredient.
    const QList<Case> cases {
        { "2,50", "1", true, 2.5, 1, "+2.50 ₺ · Stok: Süt" },
        { "abc", "0,25", true, 0, 0, "", "\"abc\" tutar olarak okunamadı. Örneğin 1.250,00 ya da 12,5 yazın." },
        { "-1", "1", false, -1, 1, "-1.00 ₺" },
        { "2", "inf", true, 0, 0, "", "\"inf\" tutar olarak okunamadı. Örneğin 1.250,00 ya da 12,5 yazın." },
        { "1.250", "1", false, 0, 0, "",
            "\"1.250\" binlik mi ondalık mı belli değil: binlik ise \"1.250,00\", ondalık ise \"1,250\" yazın." },
        { "1.250,50", "0,5", true, 1250.5, 0.5, "+1250.50 ₺ · Stok: Süt" },
        { " 3.75 ", "-2", false, 3.75, 1, "+3.75 ₺" }, // no sign for the amount: it would add stock
    };
    const qint64 group = addGroup(QStringLiteral("Süt seçimi"));
    openPage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        // Emptied before the editor opens, so that row 0 of the editor and the only row of the
        // table are the option added in this round.
        exec("DELETE FROM modifier_options");
        auto* editor = openOptions(0);
        ASSERT_NE(editor, nullptr);
        auto adding = editor->editModifierOption(std::nullopt);
        auto* dialog = shownDialog<ModifierOptionDialog>();
        ASSERT_NE(dialog, nullptr);
        dialog->nameField()->setText(QStringLiteral("Yulaf"));
        dialog->priceField()->setText(QString::fromUtf8(c.price));
        // The ingredient is picked by the product id stored as item data, so the test does not
        // depend on the position or wording of the entry.
        if (c.withIngredient)
            dialog->ingredientBox()->setCurrentIndex(dialog->ingredientBox()->findData(milk));
        // Asked relative to the dialog, this tells whether the block itself is hidden, whatever
        // the state of the windows around it.
        EXPECT_EQ(dialog->deductBlock()->isVisibleTo(dialog), c.withIngredient);
        dialog->deductField()->setText(QString::fromUtf8(c.deduct));
        dialog->saveButton()->click();
        finish(std::move(adding));
        if (c.refusal) {
            EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_options"), 0);
            // The message is looked for on the editor's window, not on the option form that was
            // just saved.
            const std::optional<test::ShownBar> bar = test::takeShownBar(editor->window());
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->text, QString::fromUtf8(c.refusal));
            // The editor is closed in the refused rounds too, so that the next round's search for
            // a shown dialog meets only its own editor.
            editor->closeButton()->click();
            continue;
        }

        const QVariantMap row = onDb([](data::Sql& sql) { return *sql.queryOne(QStringLiteral("SELECT * FROM modifier_options")); });
        EXPECT_DOUBLE_EQ(row.value("price_delta").toDouble(), c.storedPrice);
        EXPECT_DOUBLE_EQ(row.value("deduct_quantity").toDouble(), c.storedDeduct);
        // Without a chosen ingredient the column holds NULL rather than 0 or some other id.
        EXPECT_EQ(row.value("ingredient_product_id").isNull(), !c.withIngredient);
        EXPECT_EQ(row.value("group_id").toLongLong(), group);
        EXPECT_EQ(optionDetail(editor, 0), QString::fromUtf8(c.line));
        editor->closeButton()->click();
    }
}

TEST_F(ModifierEditorsTest, editingAnOptionKeepsItsPlaceAndSwitchesItOnWhileANewOneGoesLast)
{
    const qint64 group = addGroup(QStringLiteral("Şurup"));
    // After the price and the ingredient come the order and the active flag. The gap between
    // orders 0 and 5 lets the checks below tell a kept order from a renumbered one.
    addOption(group, QStringLiteral("Karamel"), 1, {}, 0);
    const qint64 hidden = addOption(group, QStringLiteral("Vanilya"), 1, {}, 5, false);
    openPage();
    auto* editor = openOptions(0);
    // The editor lists the inactive option as well, otherwise it could not be edited back to
    // active.
    ASSERT_EQ(editor->options().size(), 2);

    auto editing = editor->editModifierOption(editor->options().at(1));
    auto* dialog = shownDialog<ModifierOptionDialog>();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Seçeneği Düzenle"));
    EXPECT_EQ(dialog->priceField()->text(), QStringLiteral("1"));
    dialog->nameField()->setText(QStringLiteral("Vanilya Özel"));
    dialog->saveButton()->click();
    finish(std::move(editing));
    // Saving the edit turned the inactive option on (1) and left its order at 5.
    EXPECT_EQ(column(QStringLiteral("SELECT name || '|' || is_active || '|' || sort_order FROM modifier_options WHERE id = %1").arg(hidden)),
        QStringList { QStringLiteral("Vanilya Özel|1|5") });

    auto adding = editor->editModifierOption(std::nullopt);
    dialog = shownDialog<ModifierOptionDialog>();
    dialog->nameField()->setText(QStringLiteral("Fındık"));
    dialog->saveButton()->click();
    finish(std::move(adding));
    // The new option's order is the number of options already there, 2, and not one more than the
    // highest order, which would be 6.
    EXPECT_EQ(column("SELECT sort_order FROM modifier_options WHERE name = 'Fındık'"), QStringList { QStringLiteral("2") });
    EXPECT_EQ(editor->options().size(), 3);

    // Removing an option asks no question, so the task can be finished straight away. Index 0 is
    // "Karamel", the option with the lowest order.
    auto removing = editor->removeModifierOption(editor->options().at(0));
    finish(std::move(removing));
    EXPECT_EQ(column("SELECT name FROM modifier_options ORDER BY id"), QStringList({ QStringLiteral("Vanilya Özel"), QStringLiteral("Fındık") }));
    EXPECT_EQ(editor->options().size(), 2);
}

TEST_F(ModifierEditorsTest, deletingAGroupTakesItsOptionsAndLinksAlongOrNothingAtAll)
{
    const qint64 group = addGroup(QStringLiteral("Boy"));
    const qint64 other = addGroup(QStringLiteral("Süt"), 1);
    addOption(group, QStringLiteral("Küçük"));
    addOption(group, QStringLiteral("Büyük"), 2);
    addOption(other, QStringLiteral("Yulaf"));
    // Three products with two links each make six link rows, three of them for the group to be
    // deleted.
    for (const char* name : { "Latte", "Mocha", "Americano" }) {
        const qint64 product = addProduct({ { "name", name } });
        link(product, group, 0);
        link(product, other, 1);
    }
    openPage();

    // A failing write keeps every row and the page, and says so in red.
    failOn(QStringLiteral("DELETE"), QStringLiteral("product_modifier_groups"));
    // Reset after the seeding, so that only reports from the deletion itself are counted.
    changes = 0;
    auto failing = page->deleteModifierGroupConfirmed(page->groups().at(0));
    auto* question = shownDialog<catalog::ui::ProductConfirmDialog>();
    ASSERT_NE(question, nullptr);
    // The question counts the products linked to this one group, 3, and not the 6 links in the
    // table.
    EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
        QStringLiteral("Bu grup 3 üründe kullanılıyor. Silmek istediğinize emin misiniz?"));
    question->confirmButton()->click();
    {
        // The capture lives just as long as the failing deletion, so it takes in log lines from
        // that step alone.
        test::LogCapture log;
        finish(std::move(failing));
    }
    const std::optional<test::ShownBar> bar = barOn(page.get());
    ASSERT_TRUE(bar.has_value());
    EXPECT_EQ(bar->text, QStringLiteral("Kayıt başarısız"));
    EXPECT_EQ(bar->rgb, core::colors::error.rgb());
    // Only the delete on the link table was made to fail, yet groups, options and links all keep
    // their full counts. The three deletes must therefore share one transaction.
    EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_groups"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM modifier_options"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_modifier_groups"), 6);
    EXPECT_EQ(page->cards().size(), 2);
    EXPECT_EQ(changes, 0);

    // The trigger is dropped under the name made from the operation and the table. The page kept
    // its groups after the failure, so index 0 is still the same group.
    exec("DROP TRIGGER fail_DELETE_product_modifier_groups");
    auto deleting = page->deleteModifierGroupConfirmed(page->groups().at(0));
    shownDialog<catalog::ui::ProductConfirmDialog>()->confirmButton()->click();
    finish(std::move(deleting));
    EXPECT_EQ(column("SELECT name FROM modifier_groups"), QStringList { QStringLiteral("Süt") });
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM modifier_options WHERE group_id = %1").arg(group)), QStringList { "0" });
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM product_modifier_groups WHERE group_id = %1").arg(group)), QStringList { "0" });
    EXPECT_EQ(count("SELECT COUNT(*) FROM product_modifier_groups"), 3);
    EXPECT_EQ(page->cards().size(), 1);
    // One deletion over three tables is reported once, not once per table or row.
    EXPECT_EQ(changes, 1);
}

TEST_F(ModifierEditorsTest, everyGroupAndOptionWriteTellsTheBackup)
{
    changes = 0;
    // An insert gives the new row id; updates and deletes give the number of rows they touched.
    const qint64 group = modifiers.insertModifierGroup({ QStringLiteral("Boy") }).result();
    ASSERT_GT(group, 0);
    EXPECT_EQ(modifiers.updateModifierGroup(group, { QStringLiteral("Boyut") }).result(), 1);
    catalog::ModifierOptionValues option;
    option.groupId = group;
    option.name = QStringLiteral("Orta");
    const qint64 id = modifiers.insertModifierOption(option).result();
    // The values are the same as those just inserted, but the update still matches one row and so
    // counts as a change.
    EXPECT_EQ(modifiers.updateModifierOption(id, option).result(), 1);
    EXPECT_EQ(modifiers.deleteModifierOption(id).result(), 1);
    // Two group writes and three option writes, each reported once.
    EXPECT_EQ(changes, 5);
    // Nothing changed, nothing told.
    EXPECT_EQ(modifiers.updateModifierGroup(group + 50, { QStringLiteral("Yok") }).result(), 0);
    // The id 50 above the only group matches no row, so the update touches 0 rows and the counter
    // stays at 5.
    EXPECT_EQ(changes, 5);
}

TEST_F(ModifierEditorsTest, assignmentStoresTheTickedActiveGroupsInTheirOwnOrder)
{
    const qint64 size = addGroup(QStringLiteral("Boy"), 0, true, 0, true);
    const qint64 milk = addGroup(QStringLiteral("Süt"), 1, true, 2);
    const qint64 gone = addGroup(QStringLiteral("Eski"), 2, false);
    const qint64 shot = addGroup(QStringLiteral("Shot"), 3);
    const qint64 latte = addProduct({ { "name", "Latte" } });
    // The product starts with a link to an inactive group, which the dialog will not list, and one
    // to an active group, which must come up ticked.
    link(latte, gone, 0);
    link(latte, milk, 1);

    ModifierAssignmentDialog dialog(editorServices(), products.getProduct(latte).result().value());
    dialog.show();
    ASSERT_TRUE(test::waitFor([&] { return !dialog.isLoading(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modifier — Latte"));
    ASSERT_EQ(dialog.groupBoxes().size(), 3); // the inactive group is not offered
    // The second label of a row holds its limits, so this relies on the name label being created
    // first. Unlike the cards on the page, the text leaves out the minimum.
    EXPECT_EQ(dialog.groupBoxes()[0]->parentWidget()->findChildren<QLabel*>().at(1)->text(), QStringLiteral("Max: ∞ · Zorunlu"));
    EXPECT_EQ(dialog.groupBoxes()[1]->parentWidget()->findChildren<QLabel*>().at(1)->text(), QStringLiteral("Max: 2"));
    EXPECT_TRUE(dialog.groupBoxes()[1]->isChecked());
    dialog.groupBoxes()[2]->click(); // ticked last-to-first
    dialog.groupBoxes()[0]->click();

    // A failing write keeps the old links and the dialog.
    failOn(QStringLiteral("INSERT"), QStringLiteral("product_modifier_groups"));
    changes = 0;
    {
        test::LogCapture log;
        // Called directly instead of through the button, so that the test holds the task and can
        // finish it.
        finish(dialog.saveProductModifierGroups());
    }
    // A dialog's result is Rejected from the start, so this alone would not show that it stayed
    // open; the visibility check does.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(barOn(&dialog).value().text, QStringLiteral("Kayıt başarısız"));
    // Both old links are back in their order, including the one to the inactive group, so nothing
    // of the failed save remained.
    EXPECT_EQ(column(QStringLiteral("SELECT group_id FROM product_modifier_groups ORDER BY sort_order")),
        QStringList({ QString::number(gone), QString::number(milk) }));
    EXPECT_EQ(changes, 0);

    exec("DROP TRIGGER fail_INSERT_product_modifier_groups");
    finish(dialog.saveProductModifierGroups());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Order follows the list and not the clicks, and counts only ticked groups: "Shot" has group
    // order 3 but gets link order 2. The link to the inactive group is gone, since saving replaces
    // the whole set.
    EXPECT_EQ(column(QStringLiteral("SELECT group_id || ':' || sort_order FROM product_modifier_groups ORDER BY sort_order")),
        QStringList({ QStringLiteral("%1:0").arg(size), QStringLiteral("%1:1").arg(milk), QStringLiteral("%1:2").arg(shot) }));
    EXPECT_EQ(changes, 1);
}

TEST_F(ModifierEditorsTest, assignmentWithNothingTickedRemovesEveryLinkAndWithoutGroupsOnlyHints)
{
    const qint64 milk = addGroup(QStringLiteral("Süt"));
    const qint64 latte = addProduct({ { "name", "Latte" } });
    const qint64 tea = addProduct({ { "name", "Çay" } });
    link(latte, milk, 0);
    link(tea, milk, 0);
    {
        ModifierAssignmentDialog dialog(editorServices(), products.getProduct(latte).result().value());
        dialog.show();
        ASSERT_TRUE(test::waitFor([&] { return !dialog.isLoading(); }, tarvo::test::kWaitLimitMs));
        // The box came up ticked because of the stored link, so this click clears it and leaves
        // nothing ticked.
        dialog.groupBoxes()[0]->click();
        finish(dialog.saveProductModifierGroups());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Only the links of the edited product are removed; the other product keeps its link to the
    // same group.
    EXPECT_EQ(column("SELECT product_id FROM product_modifier_groups"), QStringList { QString::number(tea) });

    // With each group inactive the dialog has nothing to offer, even though this product still has
    // a link. It then shows the hint, hides save and leaves cancel as the way out.
    exec("UPDATE modifier_groups SET is_active = 0");
    ModifierAssignmentDialog empty(editorServices(), products.getProduct(tea).result().value());
    empty.show();
    ASSERT_TRUE(test::waitFor([&] { return !empty.isLoading(); }, tarvo::test::kWaitLimitMs));
    EXPECT_TRUE(empty.hintView()->isVisible());
    EXPECT_FALSE(empty.saveButton()->isVisible());
    EXPECT_TRUE(empty.cancelButton()->isVisible());
}
