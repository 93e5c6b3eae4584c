/*
 * Exercises entering, listing, viewing and deleting purchase invoices on phone-sized pages,
 * comparing the shown texts with the stored invoices, stock and supplier balance. Each page sits
 * in a page stack of its own and reports its end through pageClosed, whose first argument is true
 * after a save or a delete. Suppliers and products are seeded before a page opens, since it works
 * from what it loaded. Invoices that a test needs as a starting point are created through the
 * service, while the entry tests go through the form.
 */
#include "supplier_screens_fixture.h"

#include "accounts/ui/mobile_purchase_screens.h"
#include "accounts/ui/supplier_dialogs.h"
#include "catalog/stock_quantity.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "core/ui/summary_blocks.h"

#include <QComboBox>
#include <QSignalSpy>

using namespace tarvo;
using core::MobilePageStack;
using accounts::ui::MobilePurchaseInvoiceDetailScreen;
using accounts::ui::MobilePurchasesScreen;
using accounts::ui::PurchaseInvoiceEntryPage;

namespace {

const QSize kPhone { 400, 800 };
const QString kCreate = QStringLiteral("firmalar.alis_faturasi_olusturabilir");

class MobilePurchaseTest : public test::SupplierScreensTest {
protected:
    // Puts the page in a new stack and records the message bars of its scaffold, which lastBar()
    // is later asked about. A template so that the caller gets its own page type back. The stack
    // member is overwritten on each call and points at the latest stack.
    template <typename Page>
    Page* showPage(Page* page)
    {
        stack = new core::MobilePageStack(page);
        show(stack, kPhone);
        recordBarsOn(page->scaffold());
        return page;
    }
    // Without a supplier the page has to choose one itself. The default rights cover creating
    // invoices but not adding products.
    PurchaseInvoiceEntryPage* openEntry(std::optional<qint64> supplier = std::nullopt, const QStringList& rights = { kCreate })
    {
        auto* page = showPage(new PurchaseInvoiceEntryPage(supplierServices(), userWith(rights), supplier));
        EXPECT_TRUE(test::waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    // Saves and waits until the page closed or said why not; gives whether it closed with true.
    bool save(PurchaseInvoiceEntryPage* page)
    {
        // Both spies are set up before the click, because a refusal may be signalled while the
        // click is still being handled. Either signal ends the wait. A refusal gives false, and so
        // would a page that closed with false.
        QSignalSpy refused(page, &PurchaseInvoiceEntryPage::saveFinished);
        QSignalSpy closed(page, &core::MobileStackPage::pageClosed);
        click(page->saveButton());
        EXPECT_TRUE(test::waitFor([&] { return refused.count() > 0 || closed.count() > 0; }));
        return closed.count() > 0 && closed.first().first().toBool();
    }
    // With a price of 10 and no discount or tax, the total is ten times the quantity: 3 units make
    // 30. The invoices share one date, so a test that makes several cannot tell them apart by it.
    qint64 invoice(qint64 supplier, qint64 product, qint64 quantity, const QString& payment)
    {
        return test::await(invoices.createPurchaseInvoice(supplier, QDate(2025, 3, 9), QString(), QString(), payment,
            { { { QStringLiteral("product_id"), product }, { QStringLiteral("quantity"), quantity },
                { QStringLiteral("buy_price"), 10.0 }, { QStringLiteral("discount_rate"), 0 }, { QStringLiteral("tax_rate"), 0 } } }));
    }

    core::MobilePageStack* stack = nullptr;
};

TEST_F(MobilePurchaseTest, LineAndButtonShowTheTotalAndTheInvoiceStoresIt)
{
    const qint64 supplier = addSupplier(QStringLiteral("Kuzey Gıda"));
    const qint64 product = addPricedProduct(QStringLiteral("Un"), 10, 18, 1);
    PurchaseInvoiceEntryPage* page = openEntry(supplier);
    // The rights given by openEntry() do not include adding products, so the button is not built
    // at all.
    EXPECT_EQ(page->newProductButton(), nullptr);
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Kaydet · ₺0,00"));
    type(page->searchEdit(), QStringLiteral("un"));
    ASSERT_EQ(page->suggestions().size(), 1);
    click(page->suggestions().first());
    ASSERT_EQ(page->lines().size(), 1u);
    // Taking a suggestion as a new line empties the search, ready for the next product.
    EXPECT_TRUE(page->searchEdit()->text().isEmpty());
    type(page->lines().front()->quantity, QStringLiteral("2"));
    // 2 x 10 = 20, plus 18 percent tax of 3.60, gives 23.60. The line, the save button and the
    // stored total must agree on it.
    EXPECT_EQ(page->lines().front()->total->text(), QStringLiteral("Satır: ₺23,60"));
    EXPECT_EQ(page->saveButton()->text(), QStringLiteral("Kaydet · ₺23,60"));
    EXPECT_TRUE(save(page));
    // Tax and total are rounded because they are floating-point values whose text could otherwise
    // carry stray digits. IFNULL keeps the empty waybill number from turning the whole joined text
    // into NULL.
    EXPECT_EQ(text(QStringLiteral("SELECT gross_total || '|' || discount_total || '|' || round(tax_total, 2) || '|' || round(total_amount, 2) "
                                  "|| '|' || IFNULL(waybill_number, 'NULL') || '|' || payment_type FROM purchase_invoices")),
        QStringLiteral("20.0|0.0|3.6|23.6|NULL|CARI"));
    EXPECT_EQ(text(QStringLiteral("SELECT discount_rate || '|' || tax_rate FROM purchase_invoice_items")), QStringLiteral("0.0|18.0"));
    // One in stock before the purchase plus the 2 bought.
    EXPECT_EQ(count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(product)), 3);
}

// A weighed product's line asks for the quantity in its unit and takes it with the decimal comma; the
// stock grows by exactly that and the detail shows it in the unit.
TEST_F(MobilePurchaseTest, AWeighedLineTakesItsQuantityWithDecimals)
{
    const qint64 supplier = addSupplier(QStringLiteral("Kuzey Gıda"));
    const qint64 cheese = addPricedProduct(QStringLiteral("Peynir"), 10, 0);
    exec(QStringLiteral("UPDATE products SET unit_type = 'Kg' WHERE id = %1").arg(cheese));
    PurchaseInvoiceEntryPage* page = openEntry(supplier);
    page->addProduct(0);
    ASSERT_EQ(page->lines().size(), 1u);
    QWidget* card = page->lines().front()->card;
    bool asksInKg = false;
    for (const core::KitLabel* label : card->findChildren<core::KitLabel*>())
        asksInKg = asksInKg || label->text() == QLatin1String("Miktar (Kg)");
    EXPECT_TRUE(asksInKg);
    type(page->lines().front()->quantity, QStringLiteral("2,375"));
    // 2.375 x 10 with no tax is 23.75, so the line total is worked out from the full three
    // decimals.
    EXPECT_EQ(page->lines().front()->total->text(), QStringLiteral("Satır: ₺23,75"));
    // Adding a product that already has a line raises that line by one whole unit, 2.375 to 3.375,
    // and does not start a second line. The quantity is then typed back so that the stored figures
    // below match 2.375.
    page->addProduct(0);
    EXPECT_EQ(page->lines().front()->quantity->text(), QStringLiteral("3,375"));
    type(page->lines().front()->quantity, QStringLiteral("2,375"));
    EXPECT_TRUE(save(page));
    EXPECT_NEAR(number(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(cheese)), 2.375, 1e-9);
    EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT total_amount FROM purchase_invoices")), 23.75);

    const QList<QVariantMap> rows = test::await(invoices.listPurchaseInvoices());
    // The detail page is opened from a row of the invoice list, the way it gets its data in the
    // other detail test as well, and loads the lines afterwards.
    auto* detail = showPage(new MobilePurchaseInvoiceDetailScreen(supplierServices(), userWith({ kCreate }), rows.first()));
    ASSERT_TRUE(test::waitFor([&] { return !detail->isLoading(); }));
    ASSERT_EQ(detail->lineCards().size(), 1);
    auto* amounts = detail->lineCards().first()->findChild<core::KitLabel*>(QStringLiteral("purchaseLineAmounts"));
    ASSERT_NE(amounts, nullptr);
    EXPECT_EQ(amounts->text(), QStringLiteral("2,375 Kg · ₺10,00"));
}

TEST_F(MobilePurchaseTest, SaveRefusalsComeInOrderAndWriteNothing)
{
    addPricedProduct(QStringLiteral("Elma"), 1, 0);
    PurchaseInvoiceEntryPage* page = openEntry();
    // There is a line with a product here, so the missing supplier is the one thing left to
    // refuse. The page below has a supplier but no line, which brings up the next check.
    page->addProduct(0);
    EXPECT_FALSE(save(page));
    EXPECT_EQ(lastBar(page->scaffold()), QStringLiteral("Önce tedarikçi eklemelisiniz"));
    EXPECT_EQ(lastBarColor(), QColor(0xD3, 0x2F, 0x2F));

    addSupplier(QStringLiteral("Kuzey Gıda"));
    addPricedProduct(QStringLiteral("Armut"), 1, 0);
    addPricedProduct(QStringLiteral("Kiraz"), 1, 0);
    // Taken after the last seeded row and compared once at the end, so a write by any refused save
    // from here on shows up as a difference.
    const QString before = snapshot();
    // A fresh page is opened because the earlier one had loaded before the supplier and the other
    // two products existed.
    page = openEntry();
    EXPECT_FALSE(save(page));
    EXPECT_EQ(lastBar(page->scaffold()), QStringLiteral("En az bir ürün ekleyin"));
    // The lines come out as Elma, Armut, Kiraz, so index 1 is Armut and index 2 is Kiraz in the
    // refusals below.
    for (int i = 0; i < 3; ++i)
        page->addProduct(i);
    const QString invalid = QStringLiteral("\"Armut\" için geçerli adet/fiyat girin");
    const QString halfAPiece = QStringLiteral("\"Armut\": ") + catalog::kWholeUnitDecimalRefusal;
    // Armut is counted in whole units. A half is understood with a dot or a comma and gets the
    // message about decimals, while zero, empty and negative quantities share the general one.
    const struct {
        QString quantity;
        QString refusal;
    } bads[] = { { QStringLiteral("0"), invalid }, { QStringLiteral("1.5"), halfAPiece }, { QStringLiteral("1,5"), halfAPiece },
        { QString(), invalid }, { QStringLiteral("-2"), invalid } };
    for (const auto& bad : bads) {
        SCOPED_TRACE(bad.quantity.toStdString());
        page->lines().at(1)->quantity->setText(bad.quantity);
        EXPECT_FALSE(save(page));
        EXPECT_EQ(lastBar(page->scaffold()), bad.refusal);
    }
    // Armut has to be valid again first, or its refusal would come before the check reaches Kiraz.
    // The negative price then shows that the price is checked as well as the quantity.
    page->lines().at(1)->quantity->setText(QStringLiteral("1"));
    page->lines().at(2)->buyPrice->setText(QStringLiteral("-1"));
    EXPECT_FALSE(save(page));
    EXPECT_EQ(lastBar(page->scaffold()), QStringLiteral("\"Kiraz\" için geçerli adet/fiyat girin"));
    EXPECT_EQ(snapshot(), before);
}

TEST_F(MobilePurchaseTest, SuggestionsAndAddingFollowTheSearch)
{
    // Zeta is added before Alfa so that the first supplier by name differs from the first one
    // created.
    addSupplier(QStringLiteral("Zeta"));
    const qint64 alfa = addSupplier(QStringLiteral("Alfa"));
    for (int i = 0; i < 15; ++i)
        addPricedProduct(QStringLiteral("Çay %1").arg(i), 2, 18);
    addPricedProduct(QStringLiteral("Su"), 1, 1);
    PurchaseInvoiceEntryPage* page = openEntry(999); // unknown: the first by name
    EXPECT_EQ(page->selectedSupplierId(), alfa);
    // 16 products exist. An empty search offers at most 8 of them, and a typed one at most 12 of
    // the 15 that match. The capital Ç in the search must match regardless of case too.
    EXPECT_EQ(page->suggestions().size(), 8);
    type(page->searchEdit(), QStringLiteral("ÇAY"));
    EXPECT_EQ(page->suggestions().size(), 12);
    // Index 3 is "Çay 3", as the single line with quantity 2 confirms further down. The
    // suggestions therefore follow the order of creation here; sorted as plain text, "Çay 11"
    // would be in this place.
    click(page->suggestions().at(3));
    EXPECT_TRUE(page->searchEdit()->text().isEmpty()); // a new line empties the search
    type(page->searchEdit(), QStringLiteral("çay 3"));
    ASSERT_EQ(page->suggestions().size(), 1);
    click(page->suggestions().first());
    ASSERT_EQ(page->lines().size(), 1u);
    EXPECT_EQ(page->lines().front()->quantity->text(), QStringLiteral("2"));
    EXPECT_EQ(page->searchEdit()->text(), QStringLiteral("çay 3")); // one more unit keeps it

    // The answer is queued before the click because the picker takes it from there when the page
    // asks for a date. The request it records shows the range of days the page allows.
    picker.answers.enqueue(QDate(2025, 1, 31));
    click(page->dateButton());
    ASSERT_TRUE(test::waitFor([&] { return page->dateButton()->text() == QLatin1String("31/01/2025"); }));
    EXPECT_EQ(picker.requests.last().first, QDate(2020, 1, 1));
    EXPECT_EQ(picker.requests.last().last, QDate(2026, 3, 9));
}

TEST_F(MobilePurchaseTest, ListFiltersByPaymentAndShowsTheUnitsOfEachInvoice)
{
    const qint64 supplier = addSupplier(QStringLiteral("Kuzey Gıda"));
    const qint64 product = addPricedProduct(QStringLiteral("Un"), 10, 0);
    const qint64 cash = invoice(supplier, product, 3, QStringLiteral("KASA"));
    const qint64 onAccount = invoice(supplier, product, 2, QStringLiteral("CARI"));
    const qint64 untyped = invoice(supplier, product, 1, QStringLiteral("BANKA"));
    // The type is emptied directly in the table to get an invoice without one. Such a row counts
    // as Cari in the filter and, being created last, comes before the other Cari invoice of the
    // same date.
    exec(QStringLiteral("UPDATE purchase_invoices SET payment_type = '' WHERE id = %1").arg(untyped));
    auto* page = showPage(new MobilePurchasesScreen(supplierServices(), userWith({ kCreate })));
    ASSERT_TRUE(test::waitFor([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->cards().size(), 3);
    page->filterBox()->setCurrentText(QStringLiteral("Cari"));
    QList<qint64> ids;
    for (const QVariantMap& row : page->shownRows())
        ids.append(row.value(QStringLiteral("id")).toLongLong());
    EXPECT_EQ(ids, (QList<qint64> { untyped, onAccount }));
    page->filterBox()->setCurrentText(QStringLiteral("Kasa"));
    ASSERT_EQ(page->cards().size(), 1);
    // The quantity is written with a dot and two decimals, while the amount beside it uses the
    // comma: 3 units at 10 give 30,00.
    EXPECT_EQ(page->cards().first()->findChild<core::KitLabel*>(QStringLiteral("purchaseCardQuantity"))->text(), QStringLiteral("Miktar : 3.00"));
    EXPECT_EQ(page->cards().first()->findChild<core::KitLabel*>(QStringLiteral("purchaseCardAmount"))->text(), QStringLiteral("Tutar : ₺30,00"));
    EXPECT_EQ(page->cards().first()->findChild<core::KitLabel*>(QStringLiteral("purchaseCardTitle"))->text(), QStringLiteral("#%1").arg(cash));
    // The invoice created as BANKA lost its type above, so this filter matches nothing and the
    // empty view appears, with its action button for a user who may create invoices.
    page->filterBox()->setCurrentText(QStringLiteral("Banka"));
    EXPECT_EQ(page->emptyView()->messageLabel()->text(), QStringLiteral("Alış faturası bulunamadı."));
    ASSERT_NE(page->emptyView()->actionButton(), nullptr);
}

TEST_F(MobilePurchaseTest, DetailShowsTheLinesAndItsDeletionClosesItWithTrue)
{
    const qint64 supplier = addSupplier(QStringLiteral("Kuzey Gıda"));
    const qint64 product = addPricedProduct(QStringLiteral("Un"), 10, 0);
    const qint64 id = invoice(supplier, product, 2, QStringLiteral("CARI"));
    const QList<QVariantMap> rows = test::await(invoices.listPurchaseInvoices());
    auto* page = showPage(new MobilePurchaseInvoiceDetailScreen(supplierServices(), userWith({ kCreate }), rows.first()));
    ASSERT_TRUE(test::waitFor([&] { return !page->isLoading(); }));
    EXPECT_EQ(page->scaffold()->titleLabel()->text(), QStringLiteral("#%1").arg(id));
    EXPECT_EQ(page->figures()->amountFor(QStringLiteral("Brüt")), QStringLiteral("₺20,00"));
    ASSERT_EQ(page->lineCards().size(), 1);

    // Watched from before the delete click, since the page may close as soon as the confirmation
    // is answered.
    QSignalSpy closed(page, &core::MobileStackPage::pageClosed);
    click(page->deleteAction());
    auto* confirm = waitForDialog<accounts::ui::SupplierConfirmDialog>(page);
    ASSERT_NE(confirm, nullptr);
    click(confirm->confirmButton());
    ASSERT_TRUE(closed.count() > 0 || closed.wait(test::kWaitLimitMs));
    EXPECT_TRUE(closed.first().first().toBool());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM purchase_invoices")), 0);
    // Deleting the invoice must leave the supplier owing nothing and owed nothing: the 20 bought
    // on account may not remain in the balance.
    EXPECT_NEAR(supplierBalance(supplier), 0, 1e-9);

    // The row read before the delete is reused, although its invoice is gone from the table. The
    // delete action depends on the rights, so it can be checked without waiting for the page to
    // load.
    auto* viewer = showPage(new MobilePurchaseInvoiceDetailScreen(supplierServices(), userWith({}), rows.first()));
    EXPECT_EQ(viewer->deleteAction(), nullptr);
}

TEST_F(MobilePurchaseTest, YeniUrunAddsTheSavedProductAsALine)
{
    const qint64 supplier = addSupplier(QStringLiteral("Toptancı"));
    addPricedProduct(QStringLiteral("Un"), 10, 1);
    PurchaseInvoiceEntryPage* page = openEntry(supplier, { kCreate, QStringLiteral("urunler.urun_ekleyebilir") });
    ASSERT_NE(page->newProductButton(), nullptr);
    EXPECT_EQ(page->newProductButton()->toolTip(), QStringLiteral("Yeni ürün"));

    // The form closed without a product: nothing changes.
    definedProduct.reset();
    // Awaited directly and not clicked, because a form closed without a product leaves no visible
    // change to wait for. Once the call has ended, the missing line is a real result and not just
    // an early look.
    test::await(page->addNewProductToMobilePurchase());
    EXPECT_TRUE(page->lines().empty());

    // Simit is stored after the page has loaded its products, so it can appear among the
    // suggestions below only if the page takes it in when the form hands it back.
    const qint64 id = addPricedProduct(QStringLiteral("Simit"), 3.5, 1);
    definedProduct = QVariantMap { { QStringLiteral("id"), id }, { QStringLiteral("name"), QStringLiteral("Simit") } };
    click(page->newProductButton());
    // The click returns before the form's answer has been handled, so the new line is waited for.
    ASSERT_TRUE(test::waitFor([&] { return page->lines().size() == 1u; }));
    EXPECT_EQ(page->lines().front()->productId, id);
    type(page->searchEdit(), QStringLiteral("sim"));
    EXPECT_EQ(page->suggestions().size(), 1) << "the saved product is among the suggestions";
}

} // namespace
