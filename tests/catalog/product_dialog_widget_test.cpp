/*
 * Drives the real product dialog with key presses and mouse clicks and checks the message bars,
 * the fields and the database. It covers rights, saving and retrying, barcode lookup, the stock
 * buttons, pictures, textile variants, the showProductDialog entry point and the layout on a small
 * screen. Saving and lookups finish later, so the tests wait for a visible result such as a bar or
 * a closed dialog. Where nothing should happen, several tests drain the database queue first, as
 * otherwise they could pass before a wrong result had time to appear. Triggers set by failOn make
 * chosen writes fail until they are dropped.
 */
#include "product_dialog_fixture.h"

#include "catalog/sample_product_archive.h"
#include "catalog/ui/product_dialog_stock_amount.h"
#include "catalog/ui/product_thumbnail.h"
#include "catalog/ui/variants_editor.h"
#include "core/kit_colors.h"
#include "support/test_screen.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

using namespace tarvo;
using catalog::ProductDialog;
using tarvo::test::ProductDialogTest;

namespace {

// Bars are told apart by colour as well as text: red for a refusal or failure, orange for a
// product that already exists, green for an archive hit.
const QRgb kRed = core::colors::error.rgb();
const QRgb kOrange = core::colors::warning.rgb();
const QRgb kGreen = core::colors::success.rgb();

class ProductDialogWidgetTest : public ProductDialogTest {
protected:
    // Replaces the whole field. An empty text needs the Backspace, since no character would follow
    // to overwrite the selection.
    void type(ProductDialog* dialog, const char* field, const QString& text)
    {
        auto* edit = child<QLineEdit>(dialog, field);
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        // Key events with their text, as a keyboard delivers Turkish letters too.
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
        }
    }
    void click(ProductDialog* dialog, const char* button)
    {
        QTest::mouseClick(child<QAbstractButton>(dialog, button), Qt::LeftButton);
    }
    // Clicks "Kaydet" and waits until the save has settled.
    bool save(QPointer<ProductDialog> dialog)
    {
        click(dialog, "productSave");
        // A stored product closes or hides the dialog, while a refusal enables the button again;
        // either one ends the wait. The QPointer covers a dialog that is deleted in the meantime.
        waitFor([&] { return !dialog || dialog->isHidden() || child<QAbstractButton>(dialog, "productSave")->isEnabled(); });
        test::drainEvents();
        return !dialog || dialog->isHidden();
    }
    qint64 productCount() { return count("SELECT COUNT(*) FROM products"); }
    // Answers the next amount question with the text and "Uygula".
    void answerAmount(ProductDialog* dialog, const QString& text)
    {
        catalog::ProductStockAmountDialog* asked = nullptr;
        // The question opens some time after the click, so it is looked up again on each pass
        // until it is visible. A failed ASSERT leaves just this helper, not the test that called
        // it.
        ASSERT_TRUE(waitFor([&] { return (asked = dialog->findChild<catalog::ProductStockAmountDialog*>()) && asked->isVisible(); }));
        // Clearing first lets a test answer with an empty text, which keyClicks alone would turn
        // into no input at all.
        asked->amountField()->selectAll();
        QTest::keyClick(asked->amountField(), Qt::Key_Backspace);
        QTest::keyClicks(asked->amountField(), text);
        QTest::mouseClick(asked->applyButton(), Qt::LeftButton);
    }
};

} // namespace

TEST_F(ProductDialogWidgetTest, WritesNeedTheRightAndAnEditableCatalogue)
{
    const qint64 tea = addProduct({ { "name", "Çay" }, { "stock", 10 }, { "price", 20 } });
    // mayAdd and mayEdit are the expected results. The last case holds both rights and must still
    // be refused, because the catalogue cannot be edited.
    struct Case {
        const char* what;
        const char* rights;
        bool editable;
        bool mayAdd;
        bool mayEdit;
    };
    const Case cases[] {
        { "all rights", R"({"urunler":{"urun_ekleyebilir":true,"urun_duzenleyebilir":true}})", true, true, true },
        { "add only", R"({"urunler":{"urun_ekleyebilir":true,"urun_duzenleyebilir":false}})", true, true, false },
        { "edit only", R"({"urunler":{"urun_ekleyebilir":false,"urun_duzenleyebilir":true}})", true, false, true },
        { "viewer", R"({"urunler":{"urun_gorebilir":true}})", true, false, false },
        { "read-only catalogue", R"({"urunler":{"urun_ekleyebilir":true,"urun_duzenleyebilir":true}})", false, false, false },
    };
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        signInWith(QString::fromUtf8(c.rights));
        catalogueEditable = c.editable;

        const qint64 before = productCount();
        QPointer<ProductDialog> fresh = openDialog();
        // The counter gives each attempt a different product name.
        type(fresh, "productName", QStringLiteral("Yeni %1").arg(++added));
        EXPECT_EQ(save(fresh), c.mayAdd);
        EXPECT_EQ(productCount(), before + (c.mayAdd ? 1 : 0));
        if (!c.mayAdd) {
            // The refused dialog stays open and shows the message over itself, so the bar is
            // looked for there and not over the host.
            const std::optional<test::ShownBar> bar = waitBar(fresh);
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->text, "Bu işlem için yetkiniz yok.");
            EXPECT_EQ(bar->rgb, kRed);
            delete fresh;
        }

        // Edit and stock buttons, called directly as a hidden button would be.
        const qint64 movements = count("SELECT COUNT(*) FROM stock_movements");
        // The amount question appears even without the right; the refusal comes after it is
        // answered. The test therefore answers it in every case.
        QPointer<ProductDialog> edit = openDialog(tea);
        edit->adjustStockInDialog(true);
        answerAmount(edit, "2");
        if (c.mayEdit) {
            EXPECT_TRUE(waitFor([&] { return count("SELECT COUNT(*) FROM stock_movements") > movements; }));
        } else {
            const std::optional<test::ShownBar> bar = waitBar(edit);
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->text, "Bu işlem için yetkiniz yok.");
            // Lets queued database work finish, so that a movement written by mistake would show
            // up in the count below.
            ASSERT_TRUE(test::drainDatabase(*db));
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), movements + (c.mayEdit ? 1 : 0));
        type(edit, "productPrice", "33");
        EXPECT_EQ(save(edit), c.mayEdit);
        // SQLite evaluates the comparison to 1 or 0, so one query tells whether the new price was
        // stored.
        EXPECT_EQ(scalar(QStringLiteral("SELECT price = 33 FROM products WHERE id = %1").arg(tea)).toInt(), c.mayEdit ? 1 : 0);
        // Puts the price back. Otherwise a later case without the edit right would find 33 from an
        // earlier one and look as if it had written it.
        exec(QStringLiteral("UPDATE products SET price = 20 WHERE id = %1").arg(tea));
        delete edit;
    }

    // Without a signed-in session nothing is written either.
    session.clearStaffSession();
    // The last case left the catalogue read-only. It is opened again so that the missing session
    // is the one reason left for the refusal.
    catalogueEditable = true;
    QPointer<ProductDialog> dialog = openDialog();
    type(dialog, "productName", "Oturumsuz");
    EXPECT_FALSE(save(dialog));
    delete dialog;
}

TEST_F(ProductDialogWidgetTest, SaveStoresTheFormAndClosesWithTheRow)
{
    QPointer<ProductDialog> dialog = openDialog();
    type(dialog, "productName", "  Maden Suyu ");
    type(dialog, "productPrice", "100");
    auto* vat = child<QComboBox>(dialog, "productVat");
    // Changing the index from code does not emit activated, which Qt sends for a user's choice, so
    // the test emits it.
    vat->setCurrentIndex(vat->findData(20));
    emit vat->activated(vat->currentIndex());
    // Unticks the box, which makes the typed 100 a net price. The net price label is hidden then,
    // as it would repeat the field.
    child<QCheckBox>(dialog, "productVatInclusive")->click();
    EXPECT_TRUE(child<QLabel>(dialog, "productNetPrice")->isHidden());
    type(dialog, "productStock", "24");
    ASSERT_TRUE(save(dialog));
    // The dialog hides after saving but is not yet deleted, so the stored row can still be read
    // from it.
    const std::optional<QVariantMap> row = dialog ? dialog->savedRow() : std::nullopt;
    ASSERT_TRUE(row);
    const qint64 id = row->value("id").toLongLong();
    // The spaces typed around the name are gone.
    EXPECT_EQ(row->value("name").toString(), "Maden Suyu");
    // 100 net plus 20 % VAT is stored as 120.
    EXPECT_EQ(scalar(QStringLiteral("SELECT price FROM products WHERE id = %1").arg(id)).toDouble(), 120);
    EXPECT_EQ(count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(id)), 24);
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM stock_movements WHERE product_id = %1").arg(id)).toString(),
        "Yeni ürün başlangıç stoğu");
    delete dialog;

    // Reopened: the net price of the stored gross price.
    QPointer<ProductDialog> again = openDialog(id);
    // The stored price is gross, so the dialog reopens with 120 in the field and works out 120 /
    // 1.20 = 100.00 for the label.
    EXPECT_EQ(child<QLabel>(again, "productNetPrice")->text(), "Net: 100.00 ₺");
    EXPECT_EQ(child<QLineEdit>(again, "productPrice")->text(), "120");
    delete again;
}

TEST_F(ProductDialogWidgetTest, AFailedSaveKeepsTheDialogOpenAndASecondTryStoresOnce)
{
    const qint64 tea = addProduct({ { "name", "Çay" }, { "barcode", "2000000555555" } });
    QPointer<ProductDialog> dialog = openDialog();
    type(dialog, "productName", "Kahve");

    // Another product's code: refused before anything is written.
    type(dialog, "productBarcode", "2000000555555");
    EXPECT_FALSE(save(dialog));
    std::optional<test::ShownBar> bar = waitBar(dialog);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, "Bu ürün zaten kayıtlı (Çay). Stok güncelleyebilirsiniz.");
    EXPECT_EQ(bar->rgb, kOrange);
    // Takes away any further bars, so that the next part does not read a leftover message.
    while (takeBar(dialog)) { }

    type(dialog, "productBarcode", "2000000666666");
    failOn("INSERT", "products");
    EXPECT_FALSE(save(dialog));
    bar = waitBar(dialog);
    // Other messages may come before the expected one. The loop drops them and ends at the right
    // text or when no more bars appear.
    while (bar && bar->text != "Ürün kaydedilemedi.")
        bar = waitBar(dialog);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->rgb, kRed);
    // Tea is still the one product stored: neither the refused save nor the failed one left a row.
    EXPECT_EQ(productCount(), 1);

    // Removing the trigger lets the insert through. The same dialog is saved again with its fields
    // untouched, so the typed data must have survived both failures.
    exec("DROP TRIGGER fail_INSERT_products");
    EXPECT_TRUE(save(dialog));
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE name = 'Kahve'"), 1);
    delete dialog;

    // An edit whose update fails: the row stays as it was.
    failOn("UPDATE", "products");
    QPointer<ProductDialog> edit = openDialog(tea);
    type(edit, "productName", "Yeşil Çay");
    EXPECT_FALSE(save(edit));
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM products WHERE id = %1").arg(tea)).toString(), "Çay");
    delete edit;
}

TEST_F(ProductDialogWidgetTest, BarcodeLookupAfterAPauseOrOnEnter)
{
    const qint64 tea = addProduct({ { "name", "Çay" }, { "barcode", "2000000555555" } });
    const qint64 shirt = addProduct({ { "name", "Gömlek" } });
    // The shirt has no barcode of its own; its code belongs to a variant, so the lookup has to
    // search the variants as well.
    ASSERT_TRUE(products.saveProductVariants(shirt, { [] {
        catalog::ProductVariant v;
        v.size = "M";
        v.barcode = "2000000777777";
        return v;
    }() }).result());

    QPointer<ProductDialog> dialog = openDialog();
    auto* barcode = child<QLineEdit>(dialog, "productBarcode");

    // Seven digits start nothing by themselves; Enter looks them up at once.
    // The pause after typing is ended by the test.
    type(dialog, "productBarcode", "1234567");
    // The timer is found by name and fired by hand, so this step does not have to wait the 400 ms.
    QTimer* pause = test::namedTimer(dialog, QLatin1String(ProductDialog::kBarcodeTimerName));
    ASSERT_NE(pause, nullptr);
    EXPECT_EQ(pause->interval(), 400);
    ASSERT_TRUE(test::fireTimer(pause));
    EXPECT_FALSE(dialog->isSearching());
    // Any lookup started by mistake would finish here and then show its bar.
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_FALSE(takeBar(dialog));
    // Enter skips both the pause and the minimum length. This code is unknown, so the answer is
    // the archive's \"not found\".
    QTest::keyClick(barcode, Qt::Key_Return);
    std::optional<test::ShownBar> bar = waitBar(dialog);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, "Hazır arşivde bulunamadı. Bilgileri elle girebilirsiniz.");
    EXPECT_EQ(barcode->placeholderText(), "Arşivde bulunamadı");

    // Another product's code, and another product's variant code: a warning, the form unchanged.
    for (const char* code : { "2000000555555", "2000000777777" }) {
        SCOPED_TRACE(code);
        type(dialog, "productBarcode", QString::fromLatin1(code));
        // Here the pause runs out by itself while the test waits for the bar.
        bar = waitBar(dialog);
        ASSERT_TRUE(bar);
        EXPECT_TRUE(bar->text.startsWith("Bu ürün zaten kayıtlı (")) << bar->text.toStdString();
        EXPECT_EQ(bar->rgb, kOrange);
        EXPECT_TRUE(child<QLineEdit>(dialog, "productName")->text().isEmpty());
    }

    // An archive drink: name, category and litres, then the buy price takes the focus.
    auto* unit = child<QComboBox>(dialog, "productUnit");
    // Chosen by hand first, because an archive hit has to replace even a chosen unit, unlike a
    // change of category.
    unit->setCurrentIndex(unit->findText("Kg"));
    emit unit->activated(unit->currentIndex());
    const catalog::SampleArchiveEntry drink = *catalog::SampleProductArchive::lookup("2000000100046");
    // The dash is ignored, so this finds the same entry as the plain digits above.
    type(dialog, "productBarcode", "2000000-100046");
    bar = waitBar(dialog);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, "Hazır arşivden bulundu: " + drink.name);
    EXPECT_EQ(bar->rgb, kGreen);
    EXPECT_EQ(child<QLineEdit>(dialog, "productName")->text(), drink.name);
    EXPECT_EQ(child<QComboBox>(dialog, "productCategory")->currentText(), "İçecekler");
    EXPECT_EQ(unit->currentText(), "Lt");
    EXPECT_EQ(barcode->placeholderText(), "Bulundu: " + drink.name);
    // A window that is not active cannot give a field the focus, which depends on the platform the
    // test runs on. The focus is therefore checked just when the dialog is active.
    EXPECT_TRUE(child<QLineEdit>(dialog, "productBuyPrice")->hasFocus() || !dialog->isActiveWindow());

    // The same code again does nothing until the text changes.
    child<QLineEdit>(dialog, "productName")->clear();
    QTest::keyClick(barcode, Qt::Key_Return);
    EXPECT_FALSE(dialog->isSearching());
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_FALSE(takeBar(dialog));
    delete dialog;

    // The product being edited is no duplicate of itself.
    QPointer<ProductDialog> edit = openDialog(tea);
    // The field still holds the product's own stored code. The search goes on to the archive and
    // finds nothing there, instead of warning about a duplicate.
    QTest::keyClick(child<QLineEdit>(edit, "productBarcode"), Qt::Key_Return);
    bar = waitBar(edit);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, "Hazır arşivde bulunamadı. Bilgileri elle girebilirsiniz.");
    delete edit;
}

TEST_F(ProductDialogWidgetTest, StockButtonsStoreAtOnceOnTheCurrentStock)
{
    const qint64 tea = addProduct({ { "name", "Çay" }, { "stock", 10 }, { "price", 20 } });
    QPointer<ProductDialog> dialog = openDialog(tea);
    EXPECT_TRUE(child<QWidget>(dialog, "productStockAdd")->isVisible());
    // Changed in the database while the dialog still shows 10. The 5 added below must give 7 + 5 =
    // 12 and not 15.
    exec(QStringLiteral("UPDATE products SET stock = 7 WHERE id = %1").arg(tea)); // three sold meanwhile

    click(dialog, "productStockAdd");
    answerAmount(dialog, "5");
    std::optional<test::ShownBar> bar = waitBar(dialog);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, "5 adet stok eklendi");
    EXPECT_EQ(child<QLineEdit>(dialog, "productStock")->text(), "12");
    EXPECT_EQ(count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(tea)), 12);

    click(dialog, "productStockRemove");
    // 12 − 13 would be −1, so the removal is refused and the stored 12 stays.
    answerAmount(dialog, "13");
    bar = waitBar(dialog);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, "Stok sıfırın altına düşemez");
    EXPECT_EQ(count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(tea)), 12);

    // An empty amount does nothing.
    click(dialog, "productStockRemove");
    answerAmount(dialog, "");
    // Waits for queued work to end, as the missing bar proves nothing before that.
    ASSERT_TRUE(test::drainDatabase(*db));
    EXPECT_FALSE(takeBar(dialog));

    // With the journal insert failing, the adjustment counts as failed, and the field must go on
    // showing 12 rather than 10.
    failOn("INSERT", "stock_movements");
    click(dialog, "productStockRemove");
    answerAmount(dialog, "2");
    bar = waitBar(dialog);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, "Stok güncellenemedi.");
    EXPECT_EQ(bar->rgb, kRed);
    EXPECT_EQ(child<QLineEdit>(dialog, "productStock")->text(), "12");
    exec("DROP TRIGGER fail_INSERT_stock_movements");

    // A price-only save afterwards leaves the stock sold meanwhile alone.
    exec(QStringLiteral("UPDATE products SET stock = 11 WHERE id = %1").arg(tea));
    // Counted after the database was set to 11 while the field still says 12. The price save has
    // to treat that 12 as untouched and write neither a stock nor a movement.
    const qint64 movements = count("SELECT COUNT(*) FROM stock_movements");
    type(dialog, "productPrice", "25");
    ASSERT_TRUE(save(dialog));
    EXPECT_EQ(count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(tea)), 11);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), movements);

    // Untracked products have no stock buttons; switching tracking off empties the stock.
    QPointer<ProductDialog> again = openDialog(tea);
    // Clicking changes just the open form; the dialog is deleted without saving.
    child<QCheckBox>(again, "productTracked")->click();
    EXPECT_FALSE(child<QWidget>(again, "productStockAdd")->isVisible());
    EXPECT_FALSE(child<QLineEdit>(again, "productStock")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(again, "productStock")->text(), "0");
    delete again;
}

TEST_F(ProductDialogWidgetTest, PicturesAreCopiedInAndStoredPathsStayConfined)
{
    // The picture lies outside the data folder, so the product can show it later only if it was
    // copied in. Its extension is in capitals to check that such a file is accepted.
    const QString picked = QDir(folders.dataFolder()).filePath("../secilen.PNG");
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picked, "PNG"));

    QPointer<ProductDialog> dialog = openDialog();
    type(dialog, "productName", "Resimli");
    // This file is not created by the test; the name alone is enough to be turned away.
    pickedFile = QDir(folders.dataFolder()).filePath("../notlar.txt");
    click(dialog, "productPickImage");
    std::optional<test::ShownBar> bar = waitBar(dialog);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, "JPG, PNG, WEBP veya GIF seçin.");
    EXPECT_FALSE(child<QWidget>(dialog, "productRemoveImage")->isVisible());

    pickedFile = picked;
    click(dialog, "productPickImage");
    // The thumbnail is filled some time after the click, so the test waits for it before saving.
    ASSERT_TRUE(waitFor([&] { return child<catalog::ProductThumbnail>(dialog, "productThumbnail")->showsImage(); }));
    ASSERT_TRUE(save(dialog));
    const qint64 id = dialog->savedRow()->value("id").toLongLong();
    // The copy is named after the product's id, which a new product has only once it is stored,
    // and the extension becomes lower case.
    const QString stored = QStringLiteral("product_images/%1.png").arg(id);
    EXPECT_EQ(dialog->savedRow()->value("image_path").toString(), stored);
    EXPECT_EQ(scalar(QStringLiteral("SELECT image_path FROM products WHERE id = %1").arg(id)).toString(), stored);
    EXPECT_TRUE(QFile::exists(QDir(folders.dataFolder()).filePath(stored)));
    delete dialog;

    // Stored paths that leave product_images are neither shown nor deleted.
    const QString outside = QDir(folders.dataFolder()).filePath("baska.png");
    ASSERT_TRUE(image.save(outside, "PNG"));
    // Three spellings of the same file: an absolute path, one that climbs out of product_images
    // with \"..\", and one beside that folder.
    for (const QString& path : { outside, QStringLiteral("product_images/../baska.png"), QStringLiteral("baska.png") }) {
        SCOPED_TRACE(path.toStdString());
        exec(QStringLiteral("UPDATE products SET image_path = '%1' WHERE id = %2").arg(path).arg(id));
        QPointer<ProductDialog> edit = openDialog(id);
        auto* thumbnail = child<catalog::ProductThumbnail>(edit, "productThumbnail");
        EXPECT_FALSE(thumbnail->showsImage());
        // Removing the picture and saving must clear the column, yet leave the file on disk
        // because it lies outside product_images.
        click(edit, "productRemoveImage");
        ASSERT_TRUE(save(edit));
        EXPECT_TRUE(QFile::exists(outside));
        EXPECT_TRUE(scalar(QStringLiteral("SELECT image_path FROM products WHERE id = %1").arg(id)).isNull());
        delete edit;
    }
}

TEST_F(ProductDialogWidgetTest, TheEntryPointGivesTheSavedRowOrNothing)
{
    const qint64 tea = addProduct({ { "name", "Çay" }, { "price", 20 } });
    bool deleteAsked = false;

    // Shared between the test and the running coroutine, which goes on after start has returned.
    // done is set last, so once it is true the result is final.
    struct Run {
        std::optional<QVariantMap> result;
        bool done = false;
    };
    const auto start = [&](std::optional<qint64> id, std::function<void()> onDelete) {
        auto run = std::make_shared<Run>();
        // Everything is passed as a parameter because a coroutine keeps copies of its parameters.
        // Captures would live in the temporary lambda, which is gone by the time the dialog
        // closes.
        [](std::shared_ptr<Run> run, QWidget* parent, catalog::ProductDialogServices s, std::optional<qint64> id,
            std::function<void()> onDelete) -> QCoro::Task<> {
            auto showing = catalog::showProductDialog(parent, std::move(s), id, std::move(onDelete));
            run->result = co_await showing;
            run->done = true;
        }(run, &host, services(), id, std::move(onDelete));
        ProductDialog* dialog = nullptr;
        // findChild gives back one match, so a run has to be finished and its dialog gone from the
        // host before the next one starts.
        waitFor([&] { return (dialog = host.findChild<ProductDialog*>()) && dialog->isVisible(); });
        return std::pair { run, QPointer<ProductDialog>(dialog) };
    };

    // With an empty delete callback the dialog has no delete button at all. Escape closes it, and
    // the caller gets no row.
    auto [cancelled, first] = start(tea, {});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->windowTitle(), "Ürün Ekle / Güncelle");
    EXPECT_EQ(first->findChild<QAbstractButton*>("productDelete"), nullptr);
    QTest::keyClick(first, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return cancelled->done; }));
    EXPECT_FALSE(cancelled->result);

    auto [deleting, second] = start(tea, [&] { deleteAsked = true; });
    ASSERT_TRUE(second);
    // Deleting also ends without a row. The callback is what tells the caller, and it has run by
    // the time the result arrives.
    click(second, "productDelete");
    ASSERT_TRUE(waitFor([&] { return deleting->done; }));
    EXPECT_FALSE(deleting->result);
    EXPECT_TRUE(deleteAsked);

    auto [saving, third] = start(std::nullopt, {});
    ASSERT_TRUE(third);
    EXPECT_EQ(third->windowTitle(), "Yeni Ürün Ekle");
    type(third, "productName", "Simit");
    click(third, "productSave");
    ASSERT_TRUE(waitFor([&] { return saving->done; }));
    ASSERT_TRUE(saving->result);
    EXPECT_EQ(saving->result->value("name").toString(), "Simit");
    // An id above the tea's shows that a new row was inserted.
    EXPECT_GT(saving->result->value("id").toLongLong(), tea);
}

TEST_F(ProductDialogWidgetTest, TextileVariantsMakeTheStockAndRefuseATakenCode)
{
    // Has to be set before the dialog opens, because openDialog copies it into the form's context.
    textile = true;
    const qint64 other = addProduct({ { "name", "Pantolon" } });
    catalog::ProductVariant taken;
    taken.size = "L";
    taken.barcode = "2000000888888";
    ASSERT_TRUE(products.saveProductVariants(other, { taken }).result());

    QPointer<ProductDialog> dialog = openDialog();
    auto* editor = child<catalog::VariantsEditor>(dialog, "productVariants");
    type(dialog, "productName", "Gömlek");
    for (const char* stock : { "3", "4" }) {
        QTest::mouseClick(child<QAbstractButton>(editor, "variantAdd"), Qt::LeftButton);
        // A new variant is added at the end, so its card is the last one.
        auto* field = editor->rowCard(editor->rowCount() - 1)->findChild<QLineEdit*>("variantStock");
        field->selectAll();
        QTest::keyClicks(field, QString::fromLatin1(stock));
    }
    // The product's stock field follows the variants: 3 + 4 = 7.
    EXPECT_EQ(child<QLineEdit>(dialog, "productStock")->text(), "7");
    auto* code = editor->rowCard(1)->findChild<QLineEdit*>("variantBarcode");
    QTest::keyClicks(code, "2000000888888");

    EXPECT_FALSE(save(dialog));
    std::optional<test::ShownBar> bar = waitBar(dialog);
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, "Varyant barkodu zaten kullanılıyor: 2000000888888");
    EXPECT_EQ(bar->rgb, kRed);
    // The refusal concerns one variant, yet the product must not be stored either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE name = 'Gömlek'"), 0);

    // Just the code is corrected; the name and both stocks have to survive the refused save for
    // the 7 and the two variants checked below.
    code->selectAll();
    QTest::keyClicks(code, "2000000888895");
    ASSERT_TRUE(save(dialog));
    const qint64 id = dialog->savedRow()->value("id").toLongLong();
    EXPECT_EQ(count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(id)), 7);
    EXPECT_EQ(count(QStringLiteral("SELECT has_variants FROM products WHERE id = %1").arg(id)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM product_variants WHERE product_id = %1").arg(id)), 2);
    delete dialog;
}

// On a 1366 x 768 screen the big copy of the barcode that appears under the field takes no room from
// "Ürün Adı": a click aimed at the name before the code was typed lands in the name field, and what
// is typed then goes there.
TEST_F(ProductDialogWidgetTest, TypingABarcodeDoesNotMoveTheNameField)
{
    // On any other screen the test hands over to rerunOnScreen and stops, since the steps below
    // rely on exactly 1366 x 768.
    if (!test::onTestScreen()) {
        EXPECT_TRUE(test::rerunOnScreen({ 1366, 768 }));
        return;
    }
    const QRect screen = host.screen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1366, 768));
    host.setGeometry(screen);
    QPointer<ProductDialog> dialog = openDialog();
    // Positions are reliable only once the window is really shown, and the later check compares
    // exact pixels.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QApplication::setActiveWindow(dialog);
    QCoreApplication::processEvents();
    EXPECT_TRUE(screen.contains(dialog->frameGeometry()));
    auto* name = child<QLineEdit>(dialog, "productName");
    auto* barcode = child<QLineEdit>(dialog, "productBarcode");
    auto* big = child<QLabel>(dialog, "productBarcodeBig");
    // Kept in screen coordinates from before the typing, like a hand already moving towards the
    // field.
    const QPoint aim = name->mapToGlobal(name->rect().center());

    barcode->setFocus();
    type(dialog, "productBarcode", QStringLiteral("1234567"));
    ASSERT_TRUE(waitFor([&] { return big->isVisible() && big->text() == QLatin1String("1234567"); }));
    // Layout changes are posted as events. They are delivered here, or a shift still waiting in
    // the queue would go unnoticed by the comparison below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    EXPECT_EQ(name->mapToGlobal(name->rect().center()), aim);

    // Clicks whatever widget now lies under the old point, so a shifted layout would send the
    // click somewhere else.
    QWidget* hit = dialog->childAt(dialog->mapFromGlobal(aim));
    ASSERT_TRUE(hit);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFromGlobal(aim));
    // The letters go to the widget that has the focus and not straight to the name field, so the
    // test also proves that the click moved the focus.
    QWidget* typing = QApplication::focusWidget();
    ASSERT_TRUE(typing);
    for (const QChar ch : QStringLiteral("Çay")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(typing, &press);
    }
    EXPECT_EQ(name->text(), QStringLiteral("Çay"));
    // None of the letters ended up in the barcode, which had the focus before the click.
    EXPECT_EQ(barcode->text(), QStringLiteral("1234567"));
}
