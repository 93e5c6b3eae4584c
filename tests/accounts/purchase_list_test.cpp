/*
 * Opens the desktop purchase invoice list over the fixture's test database and checks what it
 * shows and what a deletion changes. Each test first stores suppliers, products and invoices, then
 * opens the list, waits for its load to end and works it by clicking its buttons. Results are read
 * from three places: the table cells, the recorded message bars and the database itself. Where a
 * deletion must be refused, a snapshot taken before it has to equal the one taken after.
 */
#include "supplier_screens_fixture.h"

#include "accounts/ui/purchase_invoice_list_screen.h"
#include "accounts/ui/supplier_dialogs.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"

#include <QSignalSpy>
#include <QTableWidget>
#include <QToolButton>

using namespace tarvo;
using accounts::ui::PurchaseInvoiceListScreen;

namespace {

// The module name before the dot and the key after it are joined this way by the fixture's
// permission check, so the string must match that form exactly.
const QString kCreate = QStringLiteral("firmalar.alis_faturasi_olusturabilir");

class PurchaseListTest : public test::SupplierScreensTest {
protected:
    // Returns only after the first load has ended, because callers read rows and buttons straight
    // away. EXPECT is used since gtest's ASSERT macros cannot be used in a function that returns a
    // value.
    PurchaseInvoiceListScreen* openList(const QStringList& rights = { kCreate })
    {
        auto* screen = new PurchaseInvoiceListScreen(supplierServices(), userWith(rights), std::nullopt, false);
        show(screen);
        EXPECT_TRUE(test::waitFor([&] { return !screen->isLoading(); }));
        return screen;
    }
    // Stores an invoice with a single line at 10.0 a piece without discount or tax, so its total
    // is ten times the quantity: quantity 2 gives 20.00.
    qint64 invoice(qint64 supplier, qint64 product, qint64 quantity, const QString& payment, const QString& number = {})
    {
        return test::await(invoices.createPurchaseInvoice(supplier, QDate(2025, 3, 9), number, QString(), payment,
            { { { QStringLiteral("product_id"), product }, { QStringLiteral("quantity"), quantity }, { QStringLiteral("buy_price"), 10.0 },
                { QStringLiteral("discount_rate"), 0 }, { QStringLiteral("tax_rate"), 0 } } }));
    }
    // Gives -1 when the id is not listed. deleteRow passes the result straight on to deleteButton,
    // so the invoice has to be on the screen before that helper is called.
    int rowOf(PurchaseInvoiceListScreen* screen, qint64 id)
    {
        for (int r = 0; r < screen->rows().size(); ++r) {
            if (screen->rows().at(r).value(QStringLiteral("id")).toLongLong() == id)
                return r;
        }
        return -1;
    }
    // Deletes through the row's bin and the confirmation; gives the question that was asked.
    QString deleteRow(PurchaseInvoiceListScreen* screen, qint64 id)
    {
        // The spy must exist before the click, or a signal sent during the click would be lost.
        // For the same reason the count is checked before waiting, as wait() answers only to a new
        // signal.
        QSignalSpy done(screen, &PurchaseInvoiceListScreen::actionFinished);
        click(screen->deleteButton(rowOf(screen, id)));
        auto* confirm = waitForDialog<accounts::ui::SupplierConfirmDialog>(screen);
        EXPECT_NE(confirm, nullptr);
        if (!confirm)
            return {};
        // Read before confirming, because the dialog may be gone once its button has been clicked.
        const QString question = confirm->question();
        click(confirm->confirmButton());
        EXPECT_TRUE(done.count() > 0 || done.wait(test::kWaitLimitMs));
        return question;
    }
};

TEST_F(PurchaseListTest, RowsShowTheirCellsNewestFirst)
{
    const qint64 supplier = addSupplier(QStringLiteral("Kuzey Gıda"));
    const qint64 product = addPricedProduct(QStringLiteral("Un"), 10, 0, 0);
    invoice(supplier, product, 1, QStringLiteral("KASA"), QStringLiteral("A-1"));
    // Both invoices carry the same invoice date, so moving the clock a minute makes the second one
    // newer in time as well as in id.
    clock->advanceMsecs(60000);
    const qint64 second = invoice(supplier, product, 2, QStringLiteral("CARI"));
    // The helper takes no waybill number, so it is written straight to the row, and this has to
    // happen before the list loads.
    exec(QStringLiteral("UPDATE purchase_invoices SET waybill_number = 'IR-9' WHERE id = %1").arg(second));
    PurchaseInvoiceListScreen* screen = openList();
    QTableWidget* table = screen->table();
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("09.03.2025"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("Kuzey Gıda"));
    EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("—"));
    EXPECT_EQ(table->item(0, 3)->text(), QStringLiteral("IR-9"));
    EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("Cari (Veresiye)"));
    // Two pieces at 10.00. This invoice sits in row 0 because it was created last.
    EXPECT_EQ(table->item(0, 5)->text(), QStringLiteral("20.00 ₺"));
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("A-1"));
    EXPECT_EQ(table->item(1, 4)->text(), QStringLiteral("Kasa"));

    click(screen->detailButton(0));
    auto* detail = waitForDialog<accounts::ui::PurchaseDetailDialog>(screen);
    ASSERT_NE(detail, nullptr);
    // The title names the invoice by its id.
    EXPECT_EQ(detail->windowTitle(), QStringLiteral("Fatura Detayı — #%1").arg(second));
    ASSERT_NE(detail->table(), nullptr);
    EXPECT_EQ(detail->table()->item(0, 0)->text(), QStringLiteral("Un"));
    EXPECT_EQ(detail->table()->item(0, 3)->text(), QStringLiteral("20.00 ₺"));

    // Without the right the new and delete buttons are not created at all, so the getters give
    // null, while the table keeps its seven columns.
    PurchaseInvoiceListScreen* viewer = openList({});
    EXPECT_EQ(viewer->newInvoiceButton(), nullptr);
    EXPECT_EQ(viewer->table()->columnCount(), 7);
    EXPECT_EQ(viewer->deleteButton(0), nullptr);
}

TEST_F(PurchaseListTest, DeletionGivesTheStockBackOnlyWhileItIsThere)
{
    const qint64 supplier = addSupplier(QStringLiteral("Kuzey Gıda"));
    const qint64 product = addPricedProduct(QStringLiteral("Un"), 10, 0, 0);
    const qint64 id = invoice(supplier, product, 5, QStringLiteral("CARI"));
    // The invoice raised the stock from 0 to 5. With 4 left, taking 5 back would end at -1, so the
    // deletion has to be refused.
    exec(QStringLiteral("UPDATE products SET stock = 4 WHERE id = %1").arg(product)); // one was sold
    PurchaseInvoiceListScreen* screen = openList();
    // Taken after the manual stock change, so that a difference can come only from the deletion.
    const QString before = snapshot();
    EXPECT_EQ(deleteRow(screen, id),
        QStringLiteral("#%1 numaralı alış faturasını silmek istediğinize emin misiniz?\n\nStok girişi geri alınır. Cari (veresiye) "
                       "faturalarda tedarikçi borcu da düşülür.")
            .arg(id));
    EXPECT_EQ(lastBar(screen), QStringLiteral("Bu faturadaki ürünlerden bir kısmı satıldığı veya stoktan düşüldüğü için fatura silinemiyor."));
    EXPECT_EQ(lastBarColor(), core::colors::error);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(screen->rows().size(), 1);

    // With all 5 pieces back the deletion goes through: stock 5 - 5 = 0, and the 50 owed for the
    // CARI invoice leaves both the supplier and its mirror account.
    exec(QStringLiteral("UPDATE products SET stock = 5 WHERE id = %1").arg(product));
    deleteRow(screen, id);
    EXPECT_EQ(lastBar(screen), QStringLiteral("Alış faturası silindi"));
    EXPECT_EQ(count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(product)), 0);
    EXPECT_NEAR(supplierBalance(supplier), 0, 1e-9);
    EXPECT_NEAR(mirrorBalance(supplier), 0, 1e-9);
    EXPECT_TRUE(screen->rows().isEmpty());
}

TEST_F(PurchaseListTest, ACashInvoiceLeavesTheSupplierAndNoRightMeansNoDeletion)
{
    // The opening debt of 30 must still be there at the end, as neither a KASA nor a BANKA invoice
    // is booked on the supplier.
    const qint64 supplier = addSupplier(QStringLiteral("Kuzey Gıda"), 30);
    const qint64 product = addPricedProduct(QStringLiteral("Un"), 10, 0, 0);
    const qint64 cash = invoice(supplier, product, 2, QStringLiteral("KASA"), QStringLiteral("K-7"));
    const qint64 kept = invoice(supplier, product, 1, QStringLiteral("BANKA"));
    PurchaseInvoiceListScreen* screen = openList();
    // An invoice with a number is named by it in the question; one without is named by # and its
    // id.
    EXPECT_TRUE(deleteRow(screen, cash).startsWith(QStringLiteral("K-7 numaralı")));
    EXPECT_EQ(lastBar(screen), QStringLiteral("Alış faturası silindi"));
    EXPECT_DOUBLE_EQ(supplierBalance(supplier), 30);
    // The invoices brought in 2 + 1 pieces and the deleted one takes 2 away, which leaves 1.
    EXPECT_EQ(count(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(product)), 1);

    // The delete button was drawn while the right was held and stays clickable, so the refusal has
    // to come from the check made when the action runs.
    sessionRights.clear();
    const QString before = snapshot();
    deleteRow(screen, kept);
    EXPECT_EQ(lastBar(screen), QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(snapshot(), before);
}

} // namespace
