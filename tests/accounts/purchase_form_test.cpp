/*
 * Works the purchase invoice form as a user would, by searching a product, typing into its line
 * and saving, then compares what is shown with what the database holds. Prices, VAT rates, units
 * and suppliers are stored before the form opens, because the form loads them once at the start. A
 * save ends either with the form closed or with a message, so the tests wait for either and then
 * look at the message bar or the stored rows. For refusals, a snapshot taken before the save must
 * equal the one taken after it.
 */
#include "supplier_screens_fixture.h"

#include "accounts/purchase_entry.h"
#include "accounts/ui/purchase_invoice_form.h"
#include "accounts/ui/purchase_invoice_list_screen.h"
#include "catalog/stock_quantity.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"

#include <QComboBox>
#include <QPointer>
#include <QSignalSpy>

using namespace tarvo;
using accounts::ui::PurchaseInvoiceForm;

namespace {

// Adds form helpers to the shared supplier fixture. The default rights allow creating invoices but
// not adding products, so a test that needs the new product button must pass its own list.
class PurchaseFormTest : public test::SupplierScreensTest {
protected:
    // Shows the form inside a fresh host widget and waits until it has loaded. Without a supplier
    // id the form makes its own choice, and anything a test stores after this call is not in the
    // lists it has loaded.
    PurchaseInvoiceForm* openForm(std::optional<qint64> supplierId = std::nullopt,
        const QStringList& rights = { QStringLiteral("firmalar.alis_faturasi_olusturabilir") })
    {
        host = show(new QWidget);
        auto* form = new PurchaseInvoiceForm(supplierServices(), userWith(rights), supplierId, host);
        recordBarsOn(form);
        form->show();
        EXPECT_TRUE(test::waitFor([&] { return !form->isLoading(); }));
        return form;
    }
    // Puts the product on the invoice the way a user does: its name in the search, then Enter.
    void addByName(PurchaseInvoiceForm* form, const QString& name)
    {
        type(form->searchEdit(), name);
        QTest::keyClick(form->searchEdit(), Qt::Key_Return);
    }
    // Lines are counted from 0 in the order in which their products were first added.
    accounts::ui::PurchaseLineRow& line(PurchaseInvoiceForm* form, size_t index) { return *form->lines().at(index); }
    // Saves and waits until the save has ended: the form closed or said why not.
    bool save(PurchaseInvoiceForm* form)
    {
        // Both signals are watched from before the click, since a refused save leaves the dialog
        // open and never finishes it. A true result means only that the save has ended, not that
        // it succeeded; callers must still check the bar or the rows.
        QSignalSpy ended(form, &PurchaseInvoiceForm::saveFinished);
        QSignalSpy finished(form, &QDialog::finished);
        click(form->saveButton());
        return test::waitFor([&] { return ended.count() > 0 || finished.count() > 0; });
    }

    // Parent of the form opened last; every openForm call puts a new one here.
    QWidget* host = nullptr;
};

// What a line shows and what the invoice stores are the same figures, each to the kuruş.
TEST_F(PurchaseFormTest, LineAndSummaryFiguresAreWhatTheInvoiceStores)
{
    struct Case {
        const char* quantity;
        const char* price;
        const char* discount;
        const char* vat;
        QString lineTotal; // as shown
        double gross, discount_, vat_, total; // as stored
    };
    // First row: 3 × 10 is 30 gross, 10 % off takes 3, and 20 % VAT on the remaining 27 is 5,40,
    // which makes 32,40. Third row: 3 × 0,33 is 0,99, whose VAT of 0,1782 is rounded to 0,18
    // before it is added, giving 1,17. An empty price counts as 0 and the invoice can still be
    // saved.
    const Case cases[] = {
        { "3", "10.00", "10", "20", QStringLiteral("32.40 ₺"), 30, 3, 5.4, 32.4 },
        { "2", "10.00", "0", "18", QStringLiteral("23.60 ₺"), 20, 0, 3.6, 23.6 },
        { "3", "0.33", "0", "18", QStringLiteral("1.17 ₺"), 0.99, 0, 0.18, 1.17 },
        { "4", "12,75", "0", "0", QStringLiteral("51.00 ₺"), 51, 0, 0, 51 },
        { "2", "", "0", "18", QStringLiteral("0.00 ₺"), 0, 0, 0, 0 },
    };
    const qint64 supplier = addSupplier(QStringLiteral("Toptancı"));
    const qint64 product = addPricedProduct(QStringLiteral("Un"), 7.5, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " x " + c.price);
        exec(QStringLiteral("UPDATE products SET buy_price = 7.5 WHERE id = %1").arg(product)); // the last invoice set it
        PurchaseInvoiceForm* form = openForm(supplier);
        addByName(form, QStringLiteral("un"));
        ASSERT_EQ(form->lines().size(), 1u);
        // A new line starts with the product's own price and VAT rate. The case then types over
        // them, so these checks have to come first.
        EXPECT_EQ(line(form, 0).buyPrice->text(), QStringLiteral("7.50"));
        EXPECT_EQ(line(form, 0).vat->text(), QStringLiteral("8"));
        type(line(form, 0).quantity, QString::fromLatin1(c.quantity));
        type(line(form, 0).buyPrice, QString::fromUtf8(c.price));
        type(line(form, 0).discount, QString::fromLatin1(c.discount));
        type(line(form, 0).vat, QString::fromLatin1(c.vat));
        EXPECT_EQ(line(form, 0).total->text(), c.lineTotal);
        // With a single line the grand total must equal the line total, down to the same text.
        EXPECT_EQ(form->summaryFigure(4)->text(), c.lineTotal);
        EXPECT_DOUBLE_EQ(form->summary().total, c.total);
        // Every case leaves its invoice behind, so the new one is picked out as the row with an id
        // above the highest one before the save.
        const qint64 before = count(QStringLiteral("SELECT MAX(id) FROM purchase_invoices"));
        ASSERT_TRUE(save(form));
        const QString last = QStringLiteral(" FROM purchase_invoices WHERE id > %1").arg(before);
        ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*)") + last), 1);
        EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT gross_total") + last), c.gross);
        EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT discount_total") + last), c.discount_);
        EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT tax_total") + last), c.vat_);
        EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT total_amount") + last), c.total);
        // Saving also makes the typed price the product's new buying price, read with either
        // decimal mark: 12,75 is stored as 12.75 and an empty field as 0.
        EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT buy_price FROM products WHERE id = %1").arg(product)),
            accounts::readPurchaseDecimalText(QString::fromUtf8(c.price)));
    }
}

TEST_F(PurchaseFormTest, SummaryShowsTheDiscountInRedAndAnOverlargeDiscountIsRefusedWithoutWriting)
{
    const qint64 supplier = addSupplier(QStringLiteral("Toptancı"));
    addPricedProduct(QStringLiteral("Un"), 10, 20);
    PurchaseInvoiceForm* form = openForm(supplier);
    addByName(form, QStringLiteral("Un"));
    type(line(form, 0).quantity, QStringLiteral("3"));
    type(line(form, 0).discount, QStringLiteral("10"));
    // The five figures run from gross, discount and net to VAT and total: 30 less 3 is 27, plus
    // 5,40 is 32,40. The discount carries its own minus sign in the text.
    EXPECT_EQ(form->summaryFigure(0)->text(), QStringLiteral("30.00 ₺"));
    EXPECT_EQ(form->summaryFigure(1)->text(), QStringLiteral("- 3.00 ₺"));
    EXPECT_EQ(form->summaryFigure(1)->style().color, QColor(0xD3, 0x2F, 0x2F));
    EXPECT_EQ(form->summaryFigure(2)->text(), QStringLiteral("27.00 ₺"));
    EXPECT_EQ(form->summaryFigure(3)->text(), QStringLiteral("5.40 ₺"));
    EXPECT_EQ(form->summaryFigure(4)->text(), QStringLiteral("32.40 ₺"));

    // The form shows the result of an overlarge discount instead of cutting it to 100: 150 % of 30
    // is 45, which leaves -15, and 20 % VAT on that adds -3, giving -18. Only saving turns it
    // down.
    type(line(form, 0).discount, QStringLiteral("150"));
    EXPECT_EQ(line(form, 0).total->text(), QStringLiteral("-18.00 ₺"));
    const QString before = snapshot();
    ASSERT_TRUE(save(form));
    EXPECT_EQ(lastBar(form), QStringLiteral("Mal kabulü kaydedilemedi"));
    EXPECT_EQ(snapshot(), before);
    // A refused save keeps the form open with the typed figures in place, so the user can correct
    // them.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(line(form, 0).discount->text(), QStringLiteral("150"));
}

// Each step supplies what the one before lacked: first a supplier, then products on the invoice,
// then usable quantities. Every save so far stops at the next missing thing.
TEST_F(PurchaseFormTest, SaveRefusalsComeInOrderAndWriteNothing)
{
    // No supplier at all.
    addPricedProduct(QStringLiteral("Elma"), 1, 1);
    PurchaseInvoiceForm* form = openForm();
    EXPECT_TRUE(form->noSupplierLabel()->isVisibleTo(form));
    addByName(form, QStringLiteral("Elma"));
    ASSERT_TRUE(save(form));
    EXPECT_EQ(lastBar(form), QStringLiteral("Tedarikçi seçmelisiniz"));
    EXPECT_EQ(lastBarColor(), core::colors::warning);

    addSupplier(QStringLiteral("Toptancı"));
    addPricedProduct(QStringLiteral("Armut"), 1, 1);
    addPricedProduct(QStringLiteral("Kiraz"), 1, 1);
    // Taken after the last product is stored, since adding test data changes the database too. The
    // one comparison at the end then covers all the refused saves that follow.
    const QString before = snapshot();
    // A new form is needed to load the supplier just added. No id is passed, yet the save gets
    // past the supplier check, so the form has picked one itself.
    form = openForm();
    ASSERT_TRUE(save(form));
    EXPECT_EQ(lastBar(form), QStringLiteral("Faturaya en az bir ürün ekleyin"));

    addByName(form, QStringLiteral("Elma"));
    addByName(form, QStringLiteral("Armut"));
    addByName(form, QStringLiteral("Kiraz"));
    ASSERT_EQ(form->lines().size(), 3u);
    // Zero and an empty field share one message, while a fraction of a piece gets its own, whether
    // written with a point or a comma.
    const struct {
        QString quantity;
        QString refusal;
    } bads[] = {
        { QStringLiteral("0"), QStringLiteral("\"Armut\" için geçerli adet girin") },
        { QString(), QStringLiteral("\"Armut\" için geçerli adet girin") },
        // Armut is counted in pieces: a fraction of one is refused with its reason.
        { QStringLiteral("2.5"), QStringLiteral("\"Armut\": ") + catalog::kWholeUnitDecimalRefusal },
        { QStringLiteral("2,5"), QStringLiteral("\"Armut\": ") + catalog::kWholeUnitDecimalRefusal },
    };
    for (const auto& bad : bads) {
        SCOPED_TRACE(bad.quantity.toStdString());
        // The text is set directly, because QLineEdit applies its validator to typing but not to
        // setText. This way the check made on saving is reached even with text the field might not
        // let a user type.
        line(form, 1).quantity->setText(bad.quantity);
        line(form, 2).quantity->setText(QStringLiteral("0")); // only the first bad line is named
        ASSERT_TRUE(save(form));
        EXPECT_EQ(lastBar(form), bad.refusal);
    }
    // A negative price cannot be typed: the field keeps only an amount.
    type(line(form, 2).buyPrice, QStringLiteral("-1"));
    // The minus sign is dropped and the digit stays, so the field holds 1 and not an empty text.
    EXPECT_EQ(line(form, 2).buyPrice->text(), QStringLiteral("1"));
    EXPECT_EQ(snapshot(), before);
}

// A product sold by weight takes its quantity with the decimal comma: the line, the summary and the
// stored invoice carry 2,375 kg × price to the kuruş, and the stock grows by exactly 2,375 kg.
TEST_F(PurchaseFormTest, AWeighedProductTakesItsQuantityWithDecimals)
{
    const qint64 supplier = addSupplier(QStringLiteral("Toptancı"));
    const qint64 cheese = addPricedProduct(QStringLiteral("Peynir"), 12.99, 0, 0);
    // Unit and stock are changed before the form opens, since the form takes the unit from the
    // product as it is loaded. The half kilo in stock shows later that the purchase is added to it
    // and does not replace it.
    exec(QStringLiteral("UPDATE products SET unit_type = 'Kg', stock = 0.5 WHERE id = %1").arg(cheese));
    PurchaseInvoiceForm* form = openForm(supplier);
    addByName(form, QStringLiteral("Peynir"));
    ASSERT_EQ(form->lines().size(), 1u);
    auto* unit = line(form, 0).row->findChild<core::KitLabel*>(QStringLiteral("purchaseLineUnit"));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->text(), QStringLiteral("Birim: Kg"));

    type(line(form, 0).quantity, QStringLiteral("2,375"));
    EXPECT_EQ(line(form, 0).quantity->text(), QStringLiteral("2,375"));
    // 2,375 × 12,99 is 30,85125, rounded to 30,85. With no VAT and no discount, this one rounding
    // decides the total.
    EXPECT_EQ(line(form, 0).total->text(), QStringLiteral("30.85 ₺")); // 30,85125
    // Adding a product that already has a line raises its quantity by one whole unit and keeps the
    // decimals, here from 2,375 to 3,375.
    addByName(form, QStringLiteral("Peynir"));
    EXPECT_EQ(line(form, 0).quantity->text(), QStringLiteral("3,375")) << "one more kilo on the line";
    type(line(form, 0).quantity, QStringLiteral("2,3755"));
    EXPECT_EQ(line(form, 0).quantity->text(), QStringLiteral("2,375")) << "a fourth decimal cannot be typed";

    ASSERT_TRUE(save(form));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM purchase_invoices")), 1);
    // 0,5 in stock plus 2,375 bought is 2,875. The quantities are compared with a tiny tolerance
    // because they are stored and added as floating-point numbers.
    EXPECT_NEAR(number(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(cheese)), 2.875, 1e-9);
    EXPECT_NEAR(number(QStringLiteral("SELECT quantity FROM purchase_invoice_items")), 2.375, 1e-9);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT total_amount FROM purchase_invoices")), 30.85);
}

TEST_F(PurchaseFormTest, AddingProductsBumpsTheirLineAndChipsShowOnlyWhileSearching)
{
    addSupplier(QStringLiteral("Zeta Gıda"));
    const qint64 first = addSupplier(QStringLiteral("Alfa Gıda"));
    // Eight products share the name Çay, with barcodes from 869000 to 869007. That is more than
    // the form shows as chips, and a full barcode still points to just one of them.
    for (int i = 0; i < 8; ++i)
        addPricedProduct(QStringLiteral("Çay %1").arg(i), 2, 18, 0, QStringLiteral("86900%1").arg(i));
    addPricedProduct(QStringLiteral("İstanbul Simidi"), 1, 1);
    PurchaseInvoiceForm* form = openForm(4242); // not a supplier: the first by name
    EXPECT_EQ(form->selectedSupplierId(), first);
    EXPECT_TRUE(form->productChips().isEmpty());

    type(form->searchEdit(), QStringLiteral("ÇAY"));
    // All eight match, but no more than six chips are shown.
    EXPECT_EQ(form->productChips().size(), 6);
    type(form->searchEdit(), QStringLiteral("869003"));
    ASSERT_EQ(form->productChips().size(), 1);
    click(form->productChips().first());
    // Picking a chip clears the search, which also removes the chips, so the next product can be
    // typed straight away.
    EXPECT_TRUE(form->searchEdit()->text().isEmpty());
    EXPECT_TRUE(form->productChips().isEmpty());
    ASSERT_EQ(form->lines().size(), 1u);

    // The same product again raises its line; a quantity that is no number counts as 0.
    line(form, 0).quantity->setText(QStringLiteral("abc"));
    addByName(form, QStringLiteral("869003"));
    ASSERT_EQ(form->lines().size(), 1u);
    // The unreadable abc counts as 0 and the added piece makes it 1; the next add makes it 2. No
    // second line appears for the same product.
    EXPECT_EQ(line(form, 0).quantity->text(), QStringLiteral("1"));
    addByName(form, QStringLiteral("869003"));
    EXPECT_EQ(line(form, 0).quantity->text(), QStringLiteral("2"));

    addByName(form, QStringLiteral("istanbul"));
    // Part of the name is enough, and a different product gets a line of its own below the first.
    ASSERT_EQ(form->lines().size(), 2u);
    EXPECT_EQ(line(form, 1).name, QStringLiteral("İstanbul Simidi"));

    addByName(form, QStringLiteral("yok böyle"));
    EXPECT_EQ(lastBar(form), QStringLiteral("Eklenecek ürün bulunamadı"));
    // With no match there is nothing to add, so the button is disabled, and pressing Enter gives a
    // message without touching the lines.
    EXPECT_FALSE(form->addFromListButton()->isEnabled());
    EXPECT_EQ(form->lines().size(), 2u);
}

TEST_F(PurchaseFormTest, StoredInvoiceCarriesTheHeaderAndPickedDayAndTheListConfirms)
{
    const qint64 supplier = addSupplier(QStringLiteral("Toptancı"));
    const qint64 product = addPricedProduct(QStringLiteral("Un"), 5, 18, 2);
    // The form is not opened by a click: the list brings it up once it is shown, with the supplier
    // it was given already selected.
    auto* list = new accounts::ui::PurchaseInvoiceListScreen(
        supplierServices(), userWith({ QStringLiteral("firmalar.alis_faturasi_olusturabilir") }), supplier, true, {});
    show(list);
    auto* form = waitForTopDialog<PurchaseInvoiceForm>();
    ASSERT_NE(form, nullptr);
    recordBarsOn(form);
    ASSERT_TRUE(test::waitFor([&] { return !form->isLoading(); }));
    EXPECT_EQ(form->selectedSupplierId(), supplier);

    // The answer is queued before the click, because the form asks the picker for a day as soon as
    // the date field is clicked.
    picker.answers.enqueue(QDate(2025, 3, 1));
    QTest::mouseClick(form->dateEdit(), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return form->dateEdit()->text() == QLatin1String("01.03.2025"); }));
    ASSERT_EQ(picker.requests.size(), 1);
    // The picker is offered days from the start of 2020 up to one year after the day it starts on,
    // 09.03.2025.
    EXPECT_EQ(picker.requests.first().first, QDate(2020, 1, 1));
    EXPECT_EQ(picker.requests.first().last, QDate(2026, 3, 9));
    EXPECT_EQ(picker.requests.first().initial, QDate(2025, 3, 9));

    form->invoiceNumberEdit()->setText(QStringLiteral("  A-15 "));
    // The entry is chosen by its stored code and not by its visible text, which is translated for
    // the user.
    form->paymentBox()->setCurrentIndex(form->paymentBox()->findData(QStringLiteral("KASA")));
    addByName(form, QStringLiteral("Un"));
    type(line(form, 0).quantity, QStringLiteral("3"));
    // The form may be deleted once it has closed. QPointer turns null then, so the wait below does
    // not touch a dead object.
    QPointer<PurchaseInvoiceForm> shownForm(form);
    click(form->saveButton());
    ASSERT_TRUE(test::waitFor([&] { return !shownForm || !shownForm->isVisible(); }));
    // The success message appears on the list and not on the form, which has closed by then.
    ASSERT_TRUE(test::waitFor([&] { return lastBar(list) == QStringLiteral("Mal kabulü tamamlandı"); }));
    // Joins three columns into one text. The picked day is stored as year, month and day, and the
    // blanks around the invoice number are gone.
    EXPECT_EQ(text(QStringLiteral("SELECT date || '|' || invoice_number || '|' || payment_type FROM purchase_invoices")),
        QStringLiteral("2025-03-01|A-15|KASA"));
    // Two in stock plus the three bought make 5.
    EXPECT_EQ(count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(product)), 5);
    EXPECT_DOUBLE_EQ(supplierBalance(supplier), 0); // bought for cash
    // The list loads the new invoice after the form closes, so its row is waited for.
    ASSERT_TRUE(test::waitFor([&] { return list->rows().size() == 1; }));
}

TEST_F(PurchaseFormTest, WithoutTheCreateRightTheSaveWritesNothing)
{
    const qint64 supplier = addSupplier(QStringLiteral("Toptancı"));
    addPricedProduct(QStringLiteral("Un"), 5, 18);
    PurchaseInvoiceForm* form = openForm(supplier);
    addByName(form, QStringLiteral("Un"));
    // The form was opened and filled while the right was there, so its save button still works.
    // The refusal must therefore come from a check made when saving.
    sessionRights.clear(); // the right was taken away meanwhile
    const QString before = snapshot();
    ASSERT_TRUE(save(form));
    EXPECT_EQ(lastBar(form), QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(PurchaseFormTest, ANewProductFromTheFormBecomesALine)
{
    const qint64 supplier = addSupplier(QStringLiteral("Toptancı"));
    PurchaseInvoiceForm* form = openForm(
        supplier, { QStringLiteral("firmalar.alis_faturasi_olusturabilir"), QStringLiteral("urunler.urun_ekleyebilir") });
    ASSERT_NE(form->newProductButton(), nullptr);
    type(form->searchEdit(), QStringLiteral("Simit"));
    EXPECT_TRUE(form->notFoundLine()->isVisibleTo(form));
    // Stored only after the form has loaded and its search has found nothing, so the form can
    // learn of this product only through the new product button.
    const qint64 id = addPricedProduct(QStringLiteral("Simit"), 3.5, 1);
    // This is what the fixture hands back when the form asks for a new product. It must be set
    // before the click, and its price and VAT rate are the ones the new line starts with.
    definedProduct = QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("name"), QStringLiteral("Simit") },
        { QStringLiteral("buy_price"), 3.5 }, { QStringLiteral("vat_rate"), 1 } };
    QSignalSpy defined(form, &PurchaseInvoiceForm::productDefined);
    click(form->newProductButton());
    ASSERT_TRUE(defined.count() > 0 || defined.wait(test::kWaitLimitMs));
    ASSERT_EQ(form->lines().size(), 1u);
    EXPECT_EQ(line(form, 0).buyPrice->text(), QStringLiteral("3.50"));
    EXPECT_EQ(line(form, 0).vat->text(), QStringLiteral("1"));
    // Unlike picking a chip, defining a product leaves the search text in place.
    EXPECT_EQ(form->searchEdit()->text(), QStringLiteral("Simit"));
    EXPECT_EQ(lastBar(form), QStringLiteral("\"Simit\" faturaya eklendi"));

    // The default rights lack the one for adding products, so the button is not created at all.
    PurchaseInvoiceForm* plain = openForm(supplier);
    EXPECT_EQ(plain->newProductButton(), nullptr);
}

} // namespace
