/*
 * Drives the phone page for product categories through its own buttons and compares what it shows
 * with what the database holds. Each test fills product_categories with seed(), which also loads
 * the shared categories service, and only then opens the page on that service. Clicks bring up a
 * sheet or dialog that shownDialog fetches. Saving finishes later than the click, so the tests
 * wait for rows, bars or table counts before they read them. Where SQL changes the table directly,
 * the service has to reload before the page can follow.
 */
#include "phone_catalog_fixture.h"

#include "catalog/ui/category_panel.h"
#include "catalog/ui/mobile_product_groups_screen.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "support/phone_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

using namespace tarvo;
using test::shownDialog;
using catalog::ui::CategoryDeleteDialog;
using catalog::ui::CategoryEditSheet;
using catalog::ui::MobileProductGroupsScreen;

namespace {

class PhoneProductGroupsTest : public test::PhoneCatalogTest {
protected:
    // The values go into the statement as written, in the column order slug, name, sort_order,
    // is_active: ('a', 'Temel Gıda', 0, 1) is an active category sorted first. A failed ASSERT
    // here ends only this helper, and the calling test runs on.
    void seed(const QString& values)
    {
        // VALUES with nothing after it is a syntax error, so an empty text skips the insert; the
        // load below still runs.
        if (!values.isEmpty())
            exec(QStringLiteral("INSERT INTO product_categories (slug, name, sort_order, is_active) VALUES ") + values);
        ASSERT_TRUE(test::await(categories.ensureCategoriesLoaded()));
    }
    MobileProductGroupsScreen* openGroups()
    {
        return showPage(new MobileProductGroupsScreen(categories, editorServices().mayWrite));
    }
    // The colour check is an EXPECT, so a bar of the wrong colour is still returned and its text
    // can be checked too. Without a bar the result is empty, and callers must assert it before
    // reading the text.
    std::optional<test::ShownBar> redBar()
    {
        std::optional<test::ShownBar> bar = waitForBar();
        if (bar) {
            EXPECT_EQ(bar->rgb, core::colors::errorBanner.rgb()) << bar->text.toStdString();
        }
        return bar;
    }
    // Opens the editor sheet, types the name and confirms.
    void addThroughSheet(MobileProductGroupsScreen* page, const QString& name)
    {
        // Returns straight after the confirm click without waiting for the save; the caller waits
        // for whatever outcome it expects.
        page->addAction()->click();
        auto* sheet = shownDialog<CategoryEditSheet>();
        ASSERT_NE(sheet, nullptr);
        sheet->nameField()->setText(name);
        sheet->confirmButton()->click();
    }
};

TEST_F(PhoneProductGroupsTest, withoutCategoriesTheEmptyStateOffersTheEditor)
{
    seed({});
    MobileProductGroupsScreen* page = openGroups();
    EXPECT_EQ(page->scaffold()->titleLabel()->text(), QStringLiteral("Ürün Grupları"));
    ASSERT_NE(page->panel()->emptyView(), nullptr);
    EXPECT_EQ(page->panel()->emptyView()->messageLabel()->text(), QStringLiteral("Kategori bulunamadı."));
    // isVisibleTo(page) tells whether the button itself is hidden inside the page, whatever the
    // state of the window around it.
    EXPECT_FALSE(page->panel()->allOffButton()->isVisibleTo(page));
    page->panel()->emptyView()->actionButton()->click();
    auto* sheet = shownDialog<CategoryEditSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Yeni Kategori"));
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Ekle"));
    sheet->nameField()->setText(QStringLiteral("Manav"));
    sheet->confirmButton()->click();
    // The row appears only after the save has come back, so the empty view may be checked for null
    // only once this wait has ended.
    ASSERT_TRUE(test::waitFor([&] { return page->panel()->rows().size() == 1; }));
    EXPECT_EQ(page->panel()->emptyView(), nullptr);
    EXPECT_TRUE(page->panel()->allOffButton()->isVisibleTo(page));
}

TEST_F(PhoneProductGroupsTest, theSheetRefusesBlankNamesAndRefusalsShowAsRedBars)
{
    seed("('a', 'Temel Gıda', 0, 1), ('b', 'İçecekler', 1, 1)");
    MobileProductGroupsScreen* page = openGroups();

    page->addAction()->click();
    auto* sheet = shownDialog<CategoryEditSheet>();
    ASSERT_NE(sheet, nullptr);
    // Two spaces count as no name. The sheet stays open with the message at the field, unlike a
    // refusal after saving, which closes with a red bar on the page.
    sheet->nameField()->setText(QStringLiteral("  "));
    sheet->confirmButton()->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->nameError()->text(), QStringLiteral("Kategori adı gerekli"));
    // The refused sheet is still open and has to go before the next one is looked up.
    sheet->reject();

    // The outer spaces must be dropped before the names are compared; otherwise this would be a
    // new name and a third row would appear.
    addThroughSheet(page, QStringLiteral(" Temel Gıda "));
    std::optional<test::ShownBar> bar = redBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Kategori eklenemedi. Aynı isim zaten var."));

    ASSERT_EQ(page->panel()->rows().size(), 2);
    // Rows follow sort_order, so index 1 is 'İçecekler'. Giving it the name of row 0 breaks the
    // rule of unique names.
    page->panel()->rows()[1]->editButton()->click();
    sheet = shownDialog<CategoryEditSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Kategoriyi Düzenle"));
    EXPECT_EQ(sheet->confirmButton()->text(), QStringLiteral("Kaydet"));
    sheet->nameField()->setText(QStringLiteral("Temel Gıda"));
    sheet->confirmButton()->click();
    bar = redBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Kategori güncellenemedi. Ad benzersiz olmalı."));
    // The refused rename must not leave the typed name on the row.
    EXPECT_EQ(page->panel()->rows()[1]->nameLabel()->text(), QStringLiteral("İçecekler"));
}

TEST_F(PhoneProductGroupsTest, deletingMovesTheProductsAndTheLastActiveStays)
{
    // 'Eski' is the only inactive category here; the last part of the test relies on that
    // difference.
    seed("('a', 'Temel Gıda', 0, 1), ('b', 'İçecekler', 1, 1), ('c', 'Manav', 2, 1), ('d', 'Eski', 3, 0)");
    for (const char* name : { "Su", "Soda", "Ayran" })
        addProduct({ { "name", name }, { "category", "İçecekler" } });
    MobileProductGroupsScreen* page = openGroups();
    // The ends of the order have nowhere to go: the first row cannot move up, nor the last one
    // down.
    EXPECT_FALSE(page->panel()->rows().first()->upButton()->isEnabled());
    EXPECT_FALSE(page->panel()->rows().last()->downButton()->isEnabled());

    page->panel()->rows()[1]->deleteButton()->click();
    auto* dialog = shownDialog<CategoryDeleteDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textLabel()->text(), QStringLiteral("\"İçecekler\" kategorisinde 3 ürün var. Silmeden önce başka kategoriye taşınacak."));
    ASSERT_NE(dialog->targetBox(), nullptr);
    EXPECT_EQ(dialog->targetBox()->currentText(), QStringLiteral("Temel Gıda"));
    // The drop-down leaves out the category being deleted, so index 0 is 'Temel Gıda' and index 1
    // is 'Manav', not 'İçecekler'.
    dialog->targetBox()->setCurrentIndex(1);
    dialog->confirmButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return page->panel()->rows().size() == 3; }));
    // DISTINCT gives one single value only if all three products moved; one left behind would add
    // 'İçecekler' to the list.
    EXPECT_EQ(column("SELECT DISTINCT category FROM products"), QStringList { QStringLiteral("Manav") });
    EXPECT_FALSE(noBar());

    // "Tümünü Kapat" switches every category off, the last active one too; then none may go.
    page->panel()->allOffButton()->click();
    // Waiting on the table itself makes sure that the switch-off has been written before the
    // opposite button is clicked.
    ASSERT_TRUE(test::waitFor([&] { return count("SELECT COUNT(*) FROM product_categories WHERE is_active = 1") == 0; }));
    page->panel()->allOnButton()->click();
    ASSERT_TRUE(test::waitFor([&] { return count("SELECT COUNT(*) FROM product_categories WHERE is_active = 0") == 0; }));
    // This bypasses the service, hence the reload below. Afterwards 'Manav' alone is active, while
    // 'Temel Gıda' and 'Eski' are off.
    exec("UPDATE product_categories SET is_active = 0 WHERE name != 'Manav'");
    ASSERT_TRUE(test::await(categories.reloadCategories()));
    for (const QString& name : { QStringLiteral("Manav"), QStringLiteral("Eski") }) {
        // The row is found by its label, because the earlier deletion has shifted the positions.
        const auto row = std::find_if(page->panel()->rows().cbegin(), page->panel()->rows().cend(),
            [&](auto* r) { return r->nameLabel()->text() == name; });
        ASSERT_NE(row, page->panel()->rows().cend());
        (*row)->deleteButton()->click();
        // 'Manav' must be refused with a bar. For 'Eski' no bar is expected, so the wait is short
        // and the dialog below decides the result.
        const std::optional<test::ShownBar> bar = name == QStringLiteral("Manav") ? redBar() : waitForBar(200);
        if (name == QStringLiteral("Manav")) {
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->text, QStringLiteral("Son aktif kategori silinemez."));
        } else {
            // An inactive one may go while another is active.
            auto* asked = shownDialog<CategoryDeleteDialog>();
            ASSERT_NE(asked, nullptr);
            EXPECT_EQ(asked->textLabel()->text(), QStringLiteral("\"Eski\" kategorisi silinecek."));
            asked->cancelButton()->click();
        }
    }
}

// On the small phone a long category name and description wrap inside their row beside every
// button, and the delete question with its drop-down stays inside the phone.
TEST_F(PhoneProductGroupsTest, longNamesFitTheSmallPhone)
{
    seed("('a', 'Kahvaltılık, Şarküteri ve Yöresel Peynirler Reyonu', 0, 1), ('b', 'Temizlik ve Kişisel Bakım Ürünleri', 1, 1)");
    // seed() has no column for the description, so it is set afterwards, and the service, already
    // loaded, must read the table again.
    exec("UPDATE product_categories SET subtitle = 'Açık peynirler, zeytinler, reçeller ve köy ürünleri' WHERE slug = 'a'");
    ASSERT_TRUE(test::await(categories.reloadCategories()));
    // With a product in the category the delete question needs a target, which brings in the
    // drop-down that has to fit as well.
    addProduct({ { "name", "Beyaz Peynir" }, { "category", "Kahvaltılık, Şarküteri ve Yöresel Peynirler Reyonu" } });
    MobileProductGroupsScreen* page = openGroups();
    window->resize(test::kPhoneSmall);
    // The fit is measured only when both rows are there; a page still without rows would have no
    // long text to wrap.
    ASSERT_TRUE(test::waitFor([&] { return page->panel()->rows().size() == 2; }));
    QStringList faults = test::phoneFitFaults(window.get());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();

    page->panel()->rows().first()->deleteButton()->click();
    auto* dialog = shownDialog<CategoryDeleteDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->width(), window->width());
    // A dialog narrower than the window can still cut off its own text, so its contents are
    // measured apart from its width.
    faults = test::phoneFitFaults(dialog);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    dialog->cancelButton()->click();
}

} // namespace
