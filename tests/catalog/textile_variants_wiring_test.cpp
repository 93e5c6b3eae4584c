/*
 * Runs the whole application context on a temporary data folder and checks the product form as a
 * shop would see it. RunningProgram prepares the settings, owner, session and categories, then
 * opens the form through the same services the application builds. The helpers type, choose and
 * read texts in that form, and the tests compare the result with the database or with a form
 * opened by a second program on the same folders. The theme test instead grabs the open category
 * list as an image and measures its contrast. Forms are closed before the next one opens or the
 * program goes away.
 */
#include "app/app_context.h"
#include "app/ui/section_screens.h"
#include "auth/staff_session.h"
#include "catalog/category_service.h"
#include "catalog/product_store.h"
#include "catalog/ui/product_dialog.h"
#include "catalog/ui/variants_editor.h"
#include "core/theme_data.h"
#include "core/theme_palette.h"
#include "core/ui/theme_apply.h"
#include "data/app_settings.h"
#include "platform/clock.h"
#include "platform/memory_secure_storage.h"
#include "settings/business_profile.h"
#include "support/await.h"
#include "support/shown_dialog.h"
#include "support/temp_data_folder.h"
#include "support/waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace tarvo::test {
namespace {

// The program as it starts on one data folder: the owner signed in, the shop's sector read from the
// stored settings as at start-up. A second one on the same folders is the program after a restart.
struct RunningProgram {
    // The steps depend on each other: the sector is stored before the business profile is loaded,
    // and the owner row must exist before a staff session can start with it. The clock stands
    // still at 10 March 2026, 10:00, and the secure storage lives in memory, so a restart on the
    // same folders shares what is on disk but not the stored secrets.
    RunningProgram(TempFolders& folders, const QString& sector)
    {
        app::AppContext::Options options;
        options.folders = folders.folders();
        options.clock = std::make_shared<platform::ManualClock>(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        options.secureStorage = std::make_unique<platform::MemorySecureStorage>();
        options.initialAdminPassword = [] { return QStringLiteral("Kurulum-2026!"); };
        context = std::make_unique<app::AppContext>(std::move(options));
        owner = await(context->database().run([sector](data::Sql& sql) {
            data::writeAppSetting(sql, QStringLiteral("business_sector"), sector);
            data::writeAppSetting(sql, QStringLiteral("business_operation_mode"), QStringLiteral("retail"));
            // On a second start the owner is already in the database and is reused; inserting
            // again would add another sahip or fail. The password 'x' is not used, since the
            // session is started directly from the row.
            std::optional<QVariantMap> user = sql.queryOne(QStringLiteral("SELECT * FROM users WHERE username = 'sahip'"));
            if (user)
                return *user;
            const qint64 id = sql.insert(QStringLiteral("INSERT INTO users (full_name, username, password, must_change_password, "
                                                        "role, permissions, is_active, created_at) VALUES ('Sahip', 'sahip', 'x', 0, "
                                                        "'ADMIN', '{}', 1, '2026-01-01T09:00:00.000')"));
            return sql.queryOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id }).value_or(QVariantMap {});
        }));
        await(context->businessProfileService().loadBusinessProfile());
        await(context->staffSession().startStaffSession(owner));
        catalog::CategoryService& categories = context->categoryService();
        await(categories.ensureCategoriesLoaded());
        // The category survives in the data folder, so a restarted program finds it and must not
        // add it twice.
        if (!categories.allCategoryNames().contains(QStringLiteral("Kadın Giyim")))
            await(categories.addCategory(QStringLiteral("Kadın Giyim")));
        host.resize(1200, 900);
        host.show();
    }

    // Opens the product form the way the products screen does; the dialog once it is shown.
    catalog::ProductDialog* openForm(std::optional<qint64> productId)
    {
        // Shared between the coroutine and the test, because the dialog finishes long after this
        // function has returned. The slot stays empty until the dialog's task delivers a product,
        // which is what the tests wait for.
        auto result = std::make_shared<std::optional<QVariantMap>>();
        // The lambda captures nothing and takes what it needs as parameters. Parameters are kept
        // in the coroutine frame, whereas captures would live in the lambda object, which is gone
        // once openForm returns while the coroutine is still suspended at co_await.
        auto flow = [](QWidget* parent, catalog::ProductDialogServices services, std::optional<qint64> id,
                        std::shared_ptr<std::optional<QVariantMap>> into) -> QCoro::Task<> {
            auto showing = catalog::showProductDialog(parent, std::move(services), id, {});
            *into = co_await showing;
        };
        flow(&host, app::productDialogServices(*context), productId, result);
        saved = result;
        return shownDialog<catalog::ProductDialog>();
    }

    std::unique_ptr<app::AppContext> context;
    QVariantMap owner;
    // Declared after the context and so destroyed before it: widgets parented to this window go
    // away while the services they use still exist.
    QWidget host;
    std::shared_ptr<std::optional<QVariantMap>> saved;
};

// Replaces the old text: select everything, delete it, then send one key press per character. A
// failed assertion here leaves just this helper, and the calling test carries on.
void typeInto(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Key events with their text, as a keyboard delivers Turkish letters too.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &press);
    }
}

// The text must match an entry exactly, including case. Setting the index from code emits
// currentIndexChanged but not activated, so the form has to react to the former.
void chooseEntry(QComboBox* box, const QString& text)
{
    ASSERT_NE(box, nullptr);
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
}

// Collects label texts, then button texts, at any depth below root. isVisibleTo leaves out what is
// hidden inside root but does not require root itself to be on screen.
QStringList shownTexts(QWidget* root)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root))
            texts << label->text();
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(root))
            texts << button->text();
    return texts;
}

// A clothing shop makes a shirt in two sizes: the form offers the size/colour block, saves both sizes
// with their stock, and shows them again when the shirt is opened after the program has restarted.
TEST(TextileVariantsWiringTest, aClothingShopSavesSizesAndFindsThemAfterARestart)
{
    TempFolders folders;
    qint64 shirt = 0;
    {
        RunningProgram program(folders, QStringLiteral("textile"));
        QPointer<catalog::ProductDialog> dialog = program.openForm(std::nullopt);
        ASSERT_TRUE(dialog);
        auto* editor = dialog->findChild<catalog::VariantsEditor*>(QStringLiteral("productVariants"));
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        const QStringList texts = shownTexts(editor);
        EXPECT_TRUE(texts.contains(QStringLiteral("Beden / Renk Varyantları"))) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("Varyant Ekle"))) << texts.join(" | ").toStdString();

        typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("productName")), QStringLiteral("Keten Gömlek"));
        typeInto(dialog->findChild<QLineEdit*>(QStringLiteral("productPrice")), QStringLiteral("450"));
        const QList<std::pair<QString, QString>> sizes { { "M", "3" }, { "L", "5" } };
        for (const auto& [size, stock] : sizes) {
            QTest::mouseClick(editor->findChild<QAbstractButton*>(QStringLiteral("variantAdd")), Qt::LeftButton);
            // A new row is appended at the end, so the card just added is the last one.
            QWidget* card = editor->rowCard(editor->rowCount() - 1);
            chooseEntry(card->findChild<QComboBox*>(QStringLiteral("variantSize")), size);
            chooseEntry(card->findChild<QComboBox*>(QStringLiteral("variantColour")), QStringLiteral("Lacivert"));
            typeInto(card->findChild<QLineEdit*>(QStringLiteral("variantStock")), stock);
        }
        // The product's stock is the sum of its variants, 3 + 5 = 8, and was not typed by the
        // test. The same 8 must reach the products row below.
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("productStock"))->text(), "8");

        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("productSave")), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return program.saved->has_value(); }));
        shirt = (*program.saved)->value(QStringLiteral("id")).toLongLong();
        ASSERT_GT(shirt, 0);
        const QVariantMap stored = await(program.context->database().run([shirt](data::Sql& sql) {
            return sql.queryOne(QStringLiteral("SELECT stock, has_variants FROM products WHERE id = ?"), { shirt }).value_or(QVariantMap {});
        }));
        EXPECT_EQ(stored.value("stock").toLongLong(), 8);
        EXPECT_EQ(stored.value("has_variants").toLongLong(), 1);
    }
    {
        // The first program ended with its block, so this one has nothing but the files to read
        // from. The rows must come back in the order they were entered, M with 3 and then L with
        // 5.
        RunningProgram restarted(folders, QStringLiteral("textile"));
        QPointer<catalog::ProductDialog> dialog = restarted.openForm(shirt);
        ASSERT_TRUE(dialog);
        auto* editor = dialog->findChild<catalog::VariantsEditor*>(QStringLiteral("productVariants"));
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(editor->rowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            QWidget* card = editor->rowCard(row);
            EXPECT_EQ(card->findChild<QComboBox*>(QStringLiteral("variantSize"))->currentText(), row == 0 ? "M" : "L");
            EXPECT_EQ(card->findChild<QComboBox*>(QStringLiteral("variantColour"))->currentText(), "Lacivert");
            EXPECT_EQ(card->findChild<QLineEdit*>(QStringLiteral("variantStock"))->text(), row == 0 ? "3" : "5");
        }
        dialog->reject();
        // The dialog may be hidden or already deleted; the QPointer turns null in the second case,
        // so both count as closed.
        waitFor([&] { return !dialog || dialog->isHidden(); });
    }
}

// A grocery's product form has no size/colour block, new or stored, and saves no variants.
TEST(TextileVariantsWiringTest, aGeneralShopsFormHasNoVariantBlock)
{
    TempFolders folders;
    RunningProgram program(folders, QStringLiteral("general"));
    // Stored with a clothing category on purpose: the shop's sector decides about the block, not
    // the category of the product.
    const qint64 tea = await(program.context->database().run([](data::Sql& sql) {
        return sql.insert(QStringLiteral("INSERT INTO products (name, barcode, price, stock, category) "
                                         "VALUES ('Çay', '8690000000017', 40, 5, 'Kadın Giyim')"));
    }));
    for (const std::optional<qint64> id : { std::optional<qint64>(), std::optional<qint64>(tea) }) {
        QPointer<catalog::ProductDialog> dialog = program.openForm(id);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->findChild<catalog::VariantsEditor*>(), nullptr);
        EXPECT_FALSE(shownTexts(dialog).contains(QStringLiteral("Varyant Ekle")));
        dialog->reject();
        ASSERT_TRUE(waitFor([&] { return !dialog || dialog->isHidden(); }));
        drainEvents();
    }
}

// Relative luminance of an sRGB colour, from 0 for black to 1 for white. The channels are made
// linear before weighting, because the ratio in textContrast is defined on light, not on stored
// colour values.
double luminance(QColor c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// How far the most distinct colour inside the rectangle stands out from the colour at its right end.
double textContrast(const QImage& image, const QRect& area)
{
    const QRect rect = area.intersected(image.rect().adjusted(0, 0, -2, 0));
    const QColor background = image.pixelColor(rect.right() - 2, rect.center().y());
    double best = 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x < rect.left() + rect.width() / 2; ++x) {
            const double a = luminance(image.pixelColor(x, y)) + 0.05;
            const double b = luminance(background) + 0.05;
            // The lighter value goes on top whichever it is, so light text on dark and dark text
            // on light are measured alike. Luminances 0.25 and 0.05 become 0.30 / 0.10 = 3.
            best = std::max(best, std::max(a, b) / std::min(a, b));
        }
    }
    return best;
}

// Under every colour theme of the program the product form's category list is readable: its names
// stand out from the list's background, the dark themes included.
TEST(ProductDialogLook, theCategoryListIsReadableInEveryTheme)
{
    TempFolders folders;
    RunningProgram program(folders, QStringLiteral("general"));
    for (const core::ThemePalette& palette : core::builtInThemePalettes()) {
        // The theme is applied before the form is opened, so the dialog and its list are created
        // under the palette being tested.
        core::applyTheme(&program.host, core::buildPaletteTheme(palette));
        QPointer<catalog::ProductDialog> dialog = program.openForm(std::nullopt);
        ASSERT_TRUE(dialog);
        auto* box = dialog->findChild<QComboBox*>(QStringLiteral("productCategory"));
        ASSERT_NE(box, nullptr);
        ASSERT_GE(box->count(), 2);
        box->showPopup();
        ASSERT_TRUE(waitFor([&] { return box->view()->isVisible(); }));
        drainEvents();
        // The list as its window draws it, background included.
        QWidget* popup = box->view()->window();
        const QImage shown = popup->grab().toImage();
        // Picks a row other than the current one, which a list usually paints in its selection
        // colours. With index 0 current it takes 1, otherwise 0; this is why at least two entries
        // are required above.
        const int other = box->currentIndex() == 0 ? 1 : 0;
        // visualRect is relative to the view's viewport, while the image covers the whole popup
        // window, so the rectangle is moved by the viewport's position in that window. Without
        // this a frame or margin would shift the measured area off the row.
        const QRect row = box->view()->visualRect(box->model()->index(other, 0))
                              .translated(box->view()->viewport()->mapTo(popup, QPoint(0, 0)));
        EXPECT_GE(textContrast(shown, row), 3.0) << palette.id.toStdString() << " " << box->itemText(other).toStdString();
        box->hidePopup();
        dialog->reject();
        ASSERT_TRUE(waitFor([&] { return !dialog || dialog->isHidden(); }));
        drainEvents();
    }
}

} // namespace
} // namespace tarvo::test
