/*
 * Checks the phone product form at two levels: the plain PhoneProductForm value, which needs no
 * window or database, and the ProductFormScreen page driven through its widgets over a temporary
 * database. The model tests turn a row into a form, change it, validate it and look at the write
 * it gives. The screen tests open a page with openForm, fill it with typeInto, press save, and
 * compare the database rows, the bar shown and the push counter. The page reads the mode,
 * branches, catalogue mode and picked file from the fixture's members, so a test sets them before
 * opening the page or pressing the button that needs them.
 */
#include "phone_catalog_fixture.h"

#include "catalog/phone_product_form.h"
#include "catalog/ui/product_form_screen.h"
#include "catalog/ui/product_thumbnail.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/mobile_page_scaffold.h"
#include "support/phone_fit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QThread>

#include <atomic>

using namespace tarvo;
using test::shownDialog;
using catalog::PhoneProductForm;
using catalog::ui::ProductFormScreen;
using Mode = core::BusinessOperationMode;

namespace {

// A valid tea row in which the given values replace the defaults by key, so a case names only what
// differs. With vat_rate "18" the text takes the place of the number 10; an empty list gives the
// tea itself.
QVariantMap storedRow(std::initializer_list<std::pair<const char*, QVariant>> values)
{
    QVariantMap row { { "id", 5 }, { "name", "Çay" }, { "category", "Temel Gıda" }, { "stock", 10 }, { "price", 30.0 },
        { "buy_price", 20.0 }, { "vat_rate", 10 }, { "critical_stock", 5 }, { "unit_type", "Adet" }, { "is_stock_tracked", 1 },
        { "is_raw_material", 0 }, { "product_type", "retail" } };
    for (const auto& [key, value] : values)
        row.insert(QString::fromUtf8(key), value);
    return row;
}

// Each case goes from row to form, edit, validation and write, and its check sees both the form as
// opened and changed and the values that would be stored. A case without an edit is saved just as
// it opened.
TEST(PhoneProductFormModel, aStoredRowOpensAndSavesBackOnlyWhatTheFormOwns)
{
    const QStringList names { QStringLiteral("Temel Gıda"), QStringLiteral("İçecekler"), catalog::kFallbackCategoryName };
    const QList<catalog::ProductDialogBranch> twoBranches { { 1, QStringLiteral("Merkez") }, { 2, QStringLiteral("Kadıköy") } };
    const struct {
        const char* what;
        QVariantMap row;
        Mode mode;
        std::function<void(PhoneProductForm&)> edit;
        std::function<void(const PhoneProductForm&, const catalog::ProductFormWrite&)> check;
    } cases[] = {
        { "an older VAT 18 stays a choice and is saved unchanged", storedRow({ { "vat_rate", "18" } }), Mode::retail, {},
            [](const PhoneProductForm& f, const catalog::ProductFormWrite& w) {
                // The stored text "18" is read as a number and takes its place between 10 and 20
                // in the choices. Without that extra choice, saving an old product for another
                // reason would change its tax.
                EXPECT_EQ(f.vatRate, 18);
                EXPECT_EQ(f.vatChoices, (QList<int> { 0, 1, 10, 18, 20 }));
                EXPECT_EQ(w.values.value("vat_rate").toInt(), 18);
            } },
        { "a unit outside the list opens as Adet", storedRow({ { "unit_type", "ml" } }), Mode::retail, {},
            [](const PhoneProductForm& f, const catalog::ProductFormWrite& w) {
                // A unit is treated differently from a tax rate: "ml" is not added to the choices
                // but replaced, and the save then stores the replacement.
                EXPECT_EQ(f.unit, QStringLiteral("Adet"));
                EXPECT_EQ(w.values.value("unit_type").toString(), QStringLiteral("Adet"));
            } },
        { "a raw material keeps its flag and an untouched stock is not written", storedRow({ { "is_raw_material", 1 } }),
            Mode::retail, [](PhoneProductForm& f) { f.priceText = QStringLiteral("31,5"); },
            [](const PhoneProductForm&, const catalog::ProductFormWrite& w) {
                // The keys must be absent, not just hold a harmless value: a written 0 would turn
                // the raw material into an ordinary product, and a written 10 would undo stock
                // changes made since the form opened.
                EXPECT_FALSE(w.values.contains("is_raw_material"));
                EXPECT_FALSE(w.values.contains("stock"));
                EXPECT_DOUBLE_EQ(w.values.value("price").toDouble(), 31.5);
                EXPECT_EQ(w.id, 5);
            } },
        { "tracking off writes stock 0", storedRow({}), Mode::retail, [](PhoneProductForm& f) { f.tracked = false; },
            [](const PhoneProductForm&, const catalog::ProductFormWrite& w) {
                // The stock text still says 10 here and was never touched. Switching tracking off
                // is by itself enough to put stock into the write.
                EXPECT_EQ(w.values.value("stock").toLongLong(), 0);
                EXPECT_EQ(w.values.value("is_stock_tracked").toInt(), 0);
            } },
        { "restaurant mode keeps a retail product retail", storedRow({}), Mode::restaurant, {},
            [](const PhoneProductForm& f, const catalog::ProductFormWrite& w) {
                // The mode picks the type for new products; a stored type wins over it, so opening
                // a shop's old goods in restaurant mode does not convert them.
                EXPECT_EQ(f.productType, QStringLiteral("retail"));
                EXPECT_EQ(w.values.value("product_type").toString(), QStringLiteral("retail"));
            } },
        { "an unknown category text becomes the fallback; missing values take their defaults",
            QVariantMap { { "id", 6 }, { "name", "Eski" }, { "category", "bilinmez" }, { "vat_rate", "abc" } }, Mode::retail, {},
            [](const PhoneProductForm& f, const catalog::ProductFormWrite& w) {
                // "bilinmez" is not in names and "abc" is not a number, so both fall back, the
                // rate to 10. The row has no critical stock or tracking key either, which opens as
                // 10 and as tracked.
                EXPECT_EQ(f.category, catalog::kFallbackCategoryName);
                EXPECT_EQ(f.vatRate, 10);
                EXPECT_EQ(f.criticalText, QStringLiteral("10"));
                EXPECT_TRUE(f.tracked);
                EXPECT_EQ(w.values.value("critical_stock").toLongLong(), 10);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PhoneProductForm form = catalog::phoneProductFormFromRow(c.row, c.mode, names, {}, {});
        // Calling an empty std::function throws, so cases without an edit skip this step.
        if (c.edit)
            c.edit(form);
        // Comes after the edit and before the write, the same order a save needs: a write is only
        // asked of a form that passed its checks. A failure here ends the whole test, later cases
        // included.
        ASSERT_TRUE(catalog::validatePhoneProductForm(form).ok());
        c.check(form, catalog::phoneProductFormWrite(form));
    }

    // A new product: every column, raw material 0, the restaurant type in restaurant mode.
    PhoneProductForm fresh = catalog::newPhoneProductForm(Mode::restaurant, {});
    // The spaces around the name stay in the form and are trimmed when the write is built.
    fresh.name = QStringLiteral(" Lahmacun ");
    catalog::ProductFormWrite write = catalog::phoneProductFormWrite(fresh);
    EXPECT_EQ(write.values.value("is_raw_material").toInt(), 0);
    EXPECT_EQ(write.values.value("stock").toLongLong(), 0);
    EXPECT_EQ(write.values.value("product_type").toString(), QStringLiteral("restaurant"));
    EXPECT_EQ(write.values.value("name").toString(), QStringLiteral("Lahmacun"));
    // Mixed mode allows both types, and a new product starts there as retail until another type is
    // chosen.
    EXPECT_EQ(catalog::newPhoneProductForm(Mode::mixed, {}).productType, QStringLiteral("retail"));

    // Branch prices: one branch gives no fields; an empty or negative text leaves the stored price.
    EXPECT_TRUE(catalog::newPhoneProductForm(Mode::retail, { { 1, QStringLiteral("Merkez") } }).branches.isEmpty());
    // Three branches but one stored price, 9.5 for branch 2. The texts follow the order of the
    // branches, with an empty text where no price is stored and two decimals where one is.
    PhoneProductForm branched = catalog::phoneProductFormFromRow(storedRow({}), Mode::retail, names,
        twoBranches + QList<catalog::ProductDialogBranch> { { 3, QStringLiteral("Üsküdar") } }, { { 0, 5, 2, 9.5, {} } });
    EXPECT_EQ(branched.branchPriceTexts, QStringList({ QString(), QStringLiteral("9.50"), QString() }));
    // Texts are matched to branches by position: the first belongs to branch 1, "12,5" to branch 2
    // and "-1" to branch 3. Only the middle one survives into the write, as 12.5 with its decimal
    // comma read.
    branched.branchPriceTexts = { QString(), QStringLiteral("12,5"), QStringLiteral("-1") };
    write = catalog::phoneProductFormWrite(branched);
    // Asserted rather than expected because the next lines index into the list.
    ASSERT_EQ(write.branchPrices.size(), 1);
    EXPECT_EQ(write.branchPrices[0].branchId, 2);
    EXPECT_DOUBLE_EQ(write.branchPrices[0].price, 12.5);
}

TEST(PhoneProductFormModel, fieldChecksNameTheFieldThatIsWrong)
{
    // An empty error means the field is fine, and all three are compared each time, so a bad price
    // must not mark the name or stock as well. "nan" and "inf" are listed because Qt's number
    // parsing accepts them, so a successful conversion is not enough. Stock may have nine digits:
    // 123456789 passes, 1234567890 is refused. With tracking off an empty stock passes too.
    const struct {
        QString name, price, stock;
        bool tracked;
        QString nameError, priceError, stockError;
    } cases[] = {
        { "Çay", "12,50", "5", true, {}, {}, {} },
        { "  ", "1", "5", true, "Zorunlu alan", {}, {} },
        { "Çay", "", "5", true, {}, "Geçerli fiyat girin", {} },
        { "Çay", "-1", "5", true, {}, "Geçerli fiyat girin", {} },
        { "Çay", "nan", "5", true, {}, "Geçerli fiyat girin", {} },
        { "Çay", "inf", "5", true, {}, "Geçerli fiyat girin", {} },
        { "Çay", "on", "5", true, {}, "Geçerli fiyat girin", {} },
        { "Çay", "1", "", true, {}, {}, "Stok zorunludur" },
        { "Çay", "1", "-3", true, {}, {}, "Stok zorunludur" },
        { "Çay", "1", "1234567890", true, {}, {}, "Stok zorunludur" },
        { "Çay", "1", "123456789", true, {}, {}, {} },
        { "Çay", "1", "", false, {}, {}, {} },
    };
    for (const auto& c : cases) {
        PhoneProductForm form = catalog::newPhoneProductForm(Mode::retail, {});
        form.name = c.name;
        form.priceText = c.price;
        form.stockText = c.stock;
        form.tracked = c.tracked;
        const catalog::PhoneProductFormErrors errors = catalog::validatePhoneProductForm(form);
        // The input is printed with a mismatch, since these cases carry no name of their own.
        EXPECT_EQ(errors.name, c.nameError) << c.name.toStdString();
        EXPECT_EQ(errors.price, c.priceError) << c.price.toStdString();
        EXPECT_EQ(errors.stock, c.stockError) << c.stock.toStdString();
    }
}

// Adds the steps the screen tests share: opening a page, saving it, typing into a field and
// running the barcode check without waiting for its delay.
class PhoneProductFormTest : public test::PhoneCatalogTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because seeding writes category rows to the database and
        // then loads them through the category service.
        PhoneCatalogTest::SetUp();
        seedDefaultCategories();
    }
    // Without an id the form is for a new product. Each call replaces the fixture's window, so a
    // page pointer from an earlier call must not be used afterwards.
    ProductFormScreen* openForm(std::optional<qint64> id = std::nullopt)
    {
        std::optional<QVariantMap> row;
        // Blocks until the row is read. The page gets this snapshot, so a stock change made later
        // in a test is unknown to it, which the sale test relies on.
        if (id)
            row = products.getProductRow(*id).result();
        auto* page = showPage(new ProductFormScreen(phoneServices(), row, user));
        // Fields may only be read or filled once loading has ended. An expectation is used because
        // a fatal assertion cannot stand in a function that returns a value.
        EXPECT_TRUE(test::waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    // Saves and waits until the page closed or said why not; gives the closing result.
    std::optional<QVariantMap> save(ProductFormScreen* page)
    {
        // Both spies exist before the click, so a signal sent during the click itself is counted.
        // Waiting for either one lets the same helper serve saves that succeed and saves that are
        // refused.
        QSignalSpy ended(page, &ProductFormScreen::saveFinished);
        QSignalSpy closed(page, &ProductFormScreen::closedWith);
        page->saveButton()->click();
        EXPECT_TRUE(test::waitFor([&] { return ended.count() > 0 || closed.count() > 0; }));
        // Nothing returned means the page is still open with its values, so the caller can go on
        // using it, for example to look for the bar or to save again.
        if (closed.isEmpty())
            return std::nullopt;
        return closed.first().first().toMap();
    }
    // Inserting makes the field check the result against its validator, as typing does. An empty
    // text just leaves the field cleared.
    static void typeInto(QLineEdit* field, const QString& text)
    {
        field->clear();
        field->insert(text);
    }
    QString checkBarcode(ProductFormScreen* page, const QString& code)
    {
        QSignalSpy checked(page, &ProductFormScreen::barcodeChecked);
        typeInto(page->barcodeField(), code);
        // Typing has to start the delay timer whatever the length of the code. Firing it by hand
        // then runs the check at once.
        EXPECT_TRUE(test::timerRunning(page, QString::fromLatin1(ProductFormScreen::kBarcodeTimerName)));
        test::fireTimer(page, QString::fromLatin1(ProductFormScreen::kBarcodeTimerName));
        // A code below the minimum length gives no barcodeChecked signal, so waiting for one would
        // only run into the time limit.
        if (code.size() >= ProductFormScreen::kMinCheckedCodeLength) {
            EXPECT_TRUE(test::waitFor([&] { return checked.count() > 0; }));
        }
        // Runs what is still queued, so the status returned is the settled one.
        test::drainEvents();
        return page->barcodeStatus();
    }
};

// The form opens at 10, three are sold, and saving a new price must leave 7; a form that wrote
// back its own 10 would undo the sale. Reopened at 7 with tracking off, it writes 0, and the
// journal gets the difference, -7.
TEST_F(PhoneProductFormTest, anEditLeavesSalesSinceOpeningAndTrackingOffJournalsTheDropToZero)
{
    const qint64 id = addTracked(QStringLiteral("Çay"), 10, QStringLiteral("8690000000011"), QStringLiteral("Temel Gıda"));
    ProductFormScreen* page = openForm(id);
    EXPECT_EQ(page->scaffold()->titleLabel()->text(), QStringLiteral("Ürün Düzenle"));
    EXPECT_EQ(page->stockField()->text(), QStringLiteral("10"));
    adjust(id, -3); // sold while the form was open
    typeInto(page->priceField(), QStringLiteral("15,5"));
    const std::optional<QVariantMap> saved = save(page);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("id").toLongLong(), id);
    // The closing result leaves stock out as well, so whoever receives it is not handed the
    // outdated 10.
    EXPECT_FALSE(saved->contains("stock"));
    EXPECT_EQ(stockOf(id), 7);
    EXPECT_EQ(scalar(QStringLiteral("SELECT price FROM products WHERE id = %1").arg(id)).toDouble(), 15.5);
    // One push for each successful save: 1 here, 2 after the second.
    EXPECT_EQ(pushes, 1);

    page = openForm(id);
    page->trackedSwitch()->click();
    EXPECT_FALSE(page->stockField()->isVisibleTo(page));
    ASSERT_TRUE(save(page));
    EXPECT_EQ(stockOf(id), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE change_amount = -7 AND movement_type = 'MANUEL_EKLEME'"), 1);
    EXPECT_EQ(pushes, 2);
}

// Restaurant mode shows a fixed type text, mixed mode a choice. The branch card appears only in
// the second half, once the test has given the page two branches.
TEST_F(PhoneProductFormTest, theOperationModeDecidesTheTypeFieldAndBranchPricesHaveTheirCard)
{
    const qint64 id = addTracked(QStringLiteral("Pide"), 3);
    operationMode = Mode::restaurant;
    ProductFormScreen* page = openForm(id);
    ASSERT_NE(page->typeField(), nullptr);
    // The text shown comes from the mode, not from the product, which is stored as retail. The
    // save below must therefore not take the type from this field.
    EXPECT_EQ(page->typeField()->text(), QStringLiteral("Restoran"));
    EXPECT_TRUE(page->typeField()->isReadOnly());
    EXPECT_EQ(page->typeBox(), nullptr);
    EXPECT_EQ(page->branchCard(), nullptr);
    ASSERT_TRUE(save(page));
    EXPECT_EQ(scalar(QStringLiteral("SELECT product_type FROM products WHERE id = %1").arg(id)).toString(), QStringLiteral("retail"));

    operationMode = Mode::mixed;
    branches = { { 1, QStringLiteral("Merkez") }, { 2, QStringLiteral("Kadıköy") } };
    // Only branch 1 has a price beforehand, so the save below meets both situations: a stored
    // price whose field is emptied, and a branch that gets its first price.
    exec(QStringLiteral("INSERT INTO branch_product_prices (product_id, branch_id, price, updated_at) VALUES (%1, 1, 8, '2026-01-01')").arg(id));
    page = openForm(id);
    ASSERT_NE(page->typeBox(), nullptr);
    EXPECT_EQ(page->typeBox()->currentText(), QStringLiteral("Perakende"));
    ASSERT_NE(page->branchCard(), nullptr);
    ASSERT_EQ(page->branchPriceFields().size(), 2);
    EXPECT_EQ(page->branchPriceFields()[0]->text(), QStringLiteral("8.00"));
    typeInto(page->branchPriceFields()[0], QString());
    typeInto(page->branchPriceFields()[1], QStringLiteral("12,5"));
    // The second entry is the restaurant type, as the stored value at the end shows. Here the
    // choice does change the type, unlike the read-only field.
    page->typeBox()->setCurrentIndex(1);
    ASSERT_TRUE(save(page));
    // Emptying the field did not delete branch 1's price, so 8.0 stays, and "12,5" became a new
    // row for branch 2.
    EXPECT_EQ(column(QStringLiteral("SELECT branch_id || '=' || price FROM branch_product_prices ORDER BY branch_id")),
        QStringList({ QStringLiteral("1=8.0"), QStringLiteral("2=12.5") }));
    EXPECT_EQ(scalar(QStringLiteral("SELECT product_type FROM products WHERE id = %1").arg(id)).toString(), QStringLiteral("restaurant"));
}

TEST_F(PhoneProductFormTest, theBarcodeCheckTellsTakenMissingAndArchivedCodes)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 10, QStringLiteral("8690000000011"));
    const qint64 shirt = addTracked(QStringLiteral("Tişört"), 1);
    // A variant's code lives in its own table, so a check that looked only at products would miss
    // it.
    addRow(QStringLiteral("product_variants"), { { "product_id", shirt }, { "size", "M" }, { "barcode", "8690000000028" }, { "stock", 1 } });

    ProductFormScreen* page = openForm();
    EXPECT_EQ(checkBarcode(page, QStringLiteral("8690000")), QString()) << "7 digits start no check";
    EXPECT_EQ(checkBarcode(page, QStringLiteral("8690000000011")), QStringLiteral("Zaten kayıtlı"));
    EXPECT_EQ(checkBarcode(page, QStringLiteral("8690000000028")), QStringLiteral("Zaten kayıtlı")) << "a variant's code";
    EXPECT_EQ(checkBarcode(page, QStringLiteral("8690000000035")), QStringLiteral("Arşivde yok"));
    EXPECT_EQ(checkBarcode(page, QStringLiteral("2000000100015")), QStringLiteral("Bulundu"));
    // A code found in the archive also fills the name, category and unit of the empty form.
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("Dağ Esintisi Kaynak Suyu 0,5 L"));
    EXPECT_EQ(page->categoryBox()->currentText(), QStringLiteral("İçecekler"));
    EXPECT_EQ(page->unitBox()->currentText(), QStringLiteral("Lt"));

    // The edited product's own code is not taken.
    page = openForm(tea);
    // The product's own row is left out of the search for taken codes, so the check goes on to the
    // archive, which does not know this code.
    EXPECT_EQ(checkBarcode(page, QStringLiteral("8690000000011")), QStringLiteral("Arşivde yok"));

    // Closed while the check runs (the database is held up): nothing is left to answer to.
    page = openForm();
    typeInto(page->barcodeField(), QStringLiteral("8690000000011"));
    // The flag is shared with the job through its captured copy, so it stays alive for as long as
    // the job's loop reads it.
    auto release = std::make_shared<std::atomic<bool>>(false);
    QFuture<void> holding = db->run([release](data::Sql&) {
        while (!release->load())
            QThread::msleep(5);
    });
    // The check starts while the database is busy, which keeps it unfinished long enough to see
    // the searching state.
    test::fireTimer(page, QString::fromLatin1(ProductFormScreen::kBarcodeTimerName));
    EXPECT_TRUE(page->isCheckingBarcode());
    EXPECT_EQ(page->barcodeStatus(), QStringLiteral("Aranıyor..."));
    // The order matters: the page goes first, then the database is let go, so the answer arrives
    // with no page left. Waiting before the flag is set would never end.
    window.reset();
    release->store(true);
    holding.waitForFinished();
    EXPECT_TRUE(test::drainDatabase(*db));
}

// Goes through a duplicate barcode, wrong fields, a failing insert and a failing update. Each must
// leave the page open, and the failures must keep what was typed.
TEST_F(PhoneProductFormTest, refusedAndFailedSavesKeepTheFormAndItsValues)
{
    addTracked(QStringLiteral("Çay"), 10, QStringLiteral("8690000000011"));
    ProductFormScreen* page = openForm();
    typeInto(page->nameField(), QStringLiteral("İkinci Çay"));
    typeInto(page->barcodeField(), QStringLiteral("8690000000011"));
    typeInto(page->priceField(), QStringLiteral("12"));
    EXPECT_FALSE(save(page));
    std::optional<test::ShownBar> bar = waitForBar();
    ASSERT_TRUE(bar);
    // The refusal names the product that already has the code. It is a warning in colour, while a
    // database failure below uses the error colour.
    EXPECT_EQ(bar->text, QStringLiteral("Bu ürün zaten kayıtlı (Çay). Stok güncelleyebilirsiniz."));
    EXPECT_EQ(bar->rgb, core::colors::warning.rgb());
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 1);

    // Field checks stop the save before anything is asked.
    typeInto(page->nameField(), QStringLiteral(" "));
    typeInto(page->priceField(), QStringLiteral("inf"));
    // Clicked directly and read at once, without waiting: the field checks run within the click.
    page->saveButton()->click();
    EXPECT_EQ(page->nameError()->text(), QStringLiteral("Zorunlu alan"));
    EXPECT_EQ(page->priceError()->text(), QStringLiteral("Geçerli fiyat girin"));

    typeInto(page->nameField(), QStringLiteral("İkinci Çay"));
    typeInto(page->priceField(), QStringLiteral("12"));
    // The barcode is emptied so that the duplicate check lets the save through to the insert that
    // is made to fail.
    typeInto(page->barcodeField(), QString());
    failOn(QStringLiteral("INSERT"), QStringLiteral("products"));
    EXPECT_FALSE(save(page));
    bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Ürün eklenemedi"));
    EXPECT_EQ(bar->rgb, core::colors::errorBanner.rgb());
    EXPECT_EQ(page->nameField()->text(), QStringLiteral("İkinci Çay"));
    // The button has to work again after a failure, or the kept values could not be saved on a
    // second try.
    EXPECT_TRUE(page->saveButton()->isEnabled());
    EXPECT_EQ(pushes, 0);

    // The trigger would also stop addTracked, which inserts into products. For the same reason the
    // update failure is set only after the product exists and its form is open.
    exec(QStringLiteral("DROP TRIGGER fail_INSERT_products"));
    const qint64 id = addTracked(QStringLiteral("Su"), 3);
    page = openForm(id);
    failOn(QStringLiteral("UPDATE"), QStringLiteral("products"));
    typeInto(page->priceField(), QStringLiteral("9"));
    EXPECT_FALSE(save(page));
    bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Ürün güncellenemedi"));
    EXPECT_EQ(page->priceField()->text(), QStringLiteral("9"));
}

// The product is inserted before its picture is copied, so a failed copy leaves a stored product
// and an open page. Saving that page again has to update the row; a second insert would leave two
// Simit rows.
TEST_F(PhoneProductFormTest, aPictureThatFailsAfterTheInsertKeepsTheProductAndARetryUpdatesIt)
{
    ProductFormScreen* page = openForm();
    pickedFile = QDir(folders.dataFolder()).filePath(QStringLiteral("yok.png")); // the copy cannot read it
    page->photoButton()->click();
    // The picker answers asynchronously, so the save must wait until the form holds the picture.
    ASSERT_TRUE(test::waitFor([&] { return page->form().pickedImage.has_value(); }));
    typeInto(page->nameField(), QStringLiteral("Simit"));
    typeInto(page->priceField(), QStringLiteral("10"));
    EXPECT_FALSE(save(page));
    std::optional<test::ShownBar> bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Ürün resmi kaydedilemedi."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE name = 'Simit'"), 1);
    // The product itself was stored, so it is pushed even though the page reported a failure.
    EXPECT_EQ(pushes, 1);

    typeInto(page->priceField(), QStringLiteral("11"));
    ASSERT_TRUE(save(page));
    EXPECT_EQ(column(QStringLiteral("SELECT name || '=' || price FROM products")), QStringList { QStringLiteral("Simit=11.0") });

    // Another type of file is refused before anything is stored.
    page = openForm();
    // The wrong type is refused on picking, with a bar and no picture in the form, and no save is
    // needed to find out.
    pickedFile = QStringLiteral("/tmp/fatura.pdf");
    page->photoButton()->click();
    bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("JPG, PNG, WEBP veya GIF seçin"));
    EXPECT_FALSE(page->form().pickedImage);
}

TEST_F(PhoneProductFormTest, aStoredPictureOutsideTheImageFolderIsNeitherShownNorDeleted)
{
    const QString outside = QDir(folders.dataFolder()).filePath(QStringLiteral("gizli.png"));
    // A real, readable picture, so that its not being shown comes from where it lies and not from
    // a failed load.
    QImage(8, 8, QImage::Format_RGB32).save(outside);
    const qint64 id = addTracked(QStringLiteral("Çay"), 1);
    exec(QStringLiteral("UPDATE products SET image_path = '%1' WHERE id = %2").arg(outside).arg(id));
    ProductFormScreen* page = openForm(id);
    EXPECT_FALSE(page->findChild<catalog::ProductThumbnail*>()->showsImage());
    // The button is offered although no picture is shown, because the row still holds a path that
    // the user must be able to clear.
    ASSERT_TRUE(page->removePhotoButton()->isVisibleTo(page));
    page->removePhotoButton()->click();
    ASSERT_TRUE(save(page));
    EXPECT_TRUE(QFile::exists(outside));
    // A null and an empty path both count as no picture.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT image_path FROM products WHERE id = %1").arg(id)).isNull()
        || scalar(QStringLiteral("SELECT image_path FROM products WHERE id = %1").arg(id)).toString().isEmpty());
}

TEST_F(PhoneProductFormTest, rightsAndTheCentralCatalogueGateEveryWrite)
{
    const qint64 id = addTracked(QStringLiteral("Çay"), 10);
    // The right to edit opens the form in both cases; the delete action appears only when the
    // delete right is there too.
    const struct {
        QStringList rights;
        bool deleteShown;
    } users[] = {
        { { QStringLiteral("urun_duzenleyebilir") }, false },
        { { QStringLiteral("urun_duzenleyebilir"), QStringLiteral("urun_silebilir") }, true },
    };
    for (const auto& u : users) {
        signInWith(u.rights);
        ProductFormScreen* page = openForm(id);
        // A missing action and a hidden one count alike as not shown.
        EXPECT_EQ(page->deleteAction() != nullptr && page->deleteAction()->isVisibleTo(page), u.deleteShown);
    }

    // Asked directly without the right: refused, nothing written.
    signInWith({ QStringLiteral("urun_duzenleyebilir") });
    ProductFormScreen* page = openForm();
    typeInto(page->nameField(), QStringLiteral("Yeni"));
    typeInto(page->priceField(), QStringLiteral("1"));
    EXPECT_FALSE(save(page));
    std::optional<test::ShownBar> bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Bu işlem için yetkiniz yok."));
    page = openForm(id);
    // The action is hidden from this user, so the method is called directly. The task is kept
    // while the dialog is answered: the question still comes up, but accepting it deletes nothing.
    auto deleting = page->deleteProductFromForm();
    auto* dialog = shownDialog<QDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->accept();
    finish(std::move(deleting));
    bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 1);

    // The central catalogue: the note, no save, and the two orange refusals.
    signInWith(allRights());
    catalogMode = QStringLiteral("central_branch");
    page = openForm(id);
    EXPECT_TRUE(page->centralNote()->isVisibleTo(page));
    EXPECT_EQ(page->centralNote()->text(), ProductFormScreen::kCentralNote);
    EXPECT_FALSE(page->saveButton()->isEnabled());
    EXPECT_FALSE(page->deleteAction()->isVisibleTo(page));
    // With the save button disabled and the delete action hidden, clicks would not reach these
    // methods. Calling them through member pointers shows that they refuse by themselves, each
    // with its own text.
    for (const auto& [act, text] : { std::pair { &ProductFormScreen::saveProductForm, ProductFormScreen::kCentralSaveRefused },
             std::pair { &ProductFormScreen::deleteProductFromForm, ProductFormScreen::kCentralDeleteRefused } }) {
        finish((page->*act)());
        bar = waitForBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text, text);
        EXPECT_EQ(bar->rgb, core::colors::warning.rgb());
    }
    EXPECT_EQ(pushes, 0);

    // Deleting with the right closes with the mark.
    catalogMode = QStringLiteral("local");
    page = openForm(id);
    QSignalSpy closed(page, &ProductFormScreen::closedWith);
    page->deleteAction()->click();
    dialog = shownDialog<QDialog>();
    ASSERT_NE(dialog, nullptr);
    // The dialog's label texts are all collected, so the test does not depend on which label holds
    // the question, and a mismatch prints every text.
    QStringList question;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        question.append(label->text());
    EXPECT_TRUE(question.contains(QStringLiteral("\"Çay\" silinsin mi?"))) << question.join('|').toStdString();
    dialog->accept();
    ASSERT_TRUE(test::waitFor([&] { return closed.count() == 1; }));
    // The whole map is compared: the mark comes alone, without an id or other values of the
    // product.
    EXPECT_EQ(closed.first().first().toMap(), (QVariantMap { { "deleted", true } }));
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 0);
}

// On the small phone, with every part the form can have (the central catalogue's note, the type
// choice, branch price fields with long branch names, a picture to remove, the field errors), each
// field and button shows whole; the delete question over a long name stays inside the phone.
TEST_F(PhoneProductFormTest, everyPartOfTheFormFitsTheSmallPhone)
{
    const QString longName = QStringLiteral("Bahçe Sıkma Portakal Suyu Ekstra Büyük Boy Aile Paketi 2,5 L");
    const qint64 id = addTracked(longName, 10, QStringLiteral("8690000000011"));
    operationMode = Mode::mixed;
    branches = { { 1, QStringLiteral("Merkez") }, { 2, QStringLiteral("Kadıköy Moda Sahil Caddesi Şubesi") } };
    // Two passes are needed because the note and the field errors cannot show together: the
    // central catalogue disables the save button that brings up the errors.
    for (const QString& mode : { QStringLiteral("central_branch"), QStringLiteral("local") }) {
        SCOPED_TRACE(mode.toStdString());
        catalogMode = mode;
        ProductFormScreen* page = openForm(id);
        // Opening makes a new window at the larger phone size, so the small size has to be set
        // again each time.
        window->resize(test::kPhoneSmall);
        // An empty name, "abc" as price and an empty stock give one error for each of the three
        // fields.
        typeInto(page->nameField(), QString());
        typeInto(page->priceField(), QStringLiteral("abc"));
        typeInto(page->stockField(), QString());
        if (mode == QLatin1String("local")) {
            page->saveButton()->click(); // shows the three field errors
            EXPECT_TRUE(page->priceError()->isVisibleTo(page));
        }
        const QStringList faults = test::phoneFitFaults(window.get());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
    // The loop ended in local mode, which leaves the delete action available here.
    ProductFormScreen* page = openForm(id);
    window->resize(test::kPhoneSmall);
    page->deleteAction()->click();
    auto* dialog = shownDialog<QDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->width(), window->width());
    const QStringList faults = test::phoneFitFaults(dialog);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // Answers the open question with no, so the test ends without a deletion under way.
    dialog->reject();
}

} // namespace
