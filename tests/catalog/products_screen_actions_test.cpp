/*
 * Drives the products screen the way a user does, with clicks, typed keys and answered dialogs,
 * and checks the list, the message bar and the database behind it. A test stores its rows first,
 * signs in with a set of rights and then opens the screen, which reads the data. Answers to
 * dialogs are prepared before the step that opens them. Rows changed directly in the database
 * stand for changes made elsewhere, which the screen learns of only when it reads again. The tests
 * cover search, selection, reloads, bulk stock, deletion, the product dialog, the export and
 * campaigns.
 */
#include "products_screen_fixture.h"

#include "catalog/ui/campaigns_tab.h"
#include "cloud/data_flow_status.h"
#include "cloud/ui/data_flow_reload.h"
#include "catalog/ui/product_list_dialogs.h"
#include "core/kit_colors.h"
#include "core/ui/desktop_cards.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "support/xlsx_reader.h"

#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

using tarvo::catalog::ProductsTab;
using tarvo::catalog::QuickFilter;
using tarvo::catalog::ui::ProductDialogOutcome;
using tarvo::catalog::ui::ProductListModel;

namespace {

class ProductsScreenActionsTest : public tarvo::test::ProductsScreenTest {
protected:
    tarvo::catalog::ui::ProductListScreen* list() const { return screen->productList(); }
    QString modelText(int row, int column) const { return list()->model()->index(row, column).data().toString(); }
    // The click goes to a point 10 pixels into the header section of the check column, taken from
    // its present position in the viewport. It toggles: a second click clears the selection.
    void clickSelectAll()
    {
        QHeaderView* head = list()->table()->horizontalHeader();
        QTest::mouseClick(head->viewport(), Qt::LeftButton, {}, QPoint(head->sectionViewportPosition(ProductListModel::checkColumn) + 10, 5));
    }
    // Call this before the step that opens the dialog. The button is found by its visible text and
    // copied into the handler, which runs after this function has returned. If no button has that
    // text, nothing is clicked.
    void confirmWith(const QString& button)
    {
        answerNextDialog([button](QDialog* dialog) {
            for (auto* b : dialog->findChildren<tarvo::core::KitButton*>()) {
                if (b->text() == button) {
                    b->click();
                    return;
                }
            }
        });
    }
};

TEST_F(ProductsScreenActionsTest, theSearchNarrowsTheListWhileTheChipCountsEveryProduct)
{
    addTracked(QStringLiteral("Soğuk içecek"), 4, QStringLiteral("8690001"), QStringLiteral("İçecekler"));
    addTracked(QStringLiteral("Su"), 8, QStringLiteral("8690002"), QStringLiteral("İçecekler"));
    addTracked(QStringLiteral("Kalem"), 8, QStringLiteral("4000001"));
    addProduct({ { QStringLiteral("name"), QStringLiteral("Poşet") }, { QStringLiteral("is_stock_tracked"), 0 }, { QStringLiteral("price"), 0.25 } });
    signInWith(allRights());
    open();
    EXPECT_EQ(screen->countChip()->text(), QStringLiteral("4 ürün"));
    EXPECT_EQ(list()->model()->rowCount(), 4);

    // A tap on the barcode copies it instead of opening the product.
    QTest::mouseClick(list()->table()->viewport(), Qt::LeftButton, {},
        list()->table()->visualRect(list()->model()->index(0, ProductListModel::barcodeColumn)).center());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("8690001"));
    EXPECT_EQ(waitForBar()->text, QStringLiteral("Barkod kopyalandı: 8690001"));
    EXPECT_TRUE(dialogCalls.isEmpty());

    // Typed key by key; QTest's key clicks take ASCII only.
    for (QChar c : QStringLiteral("İÇ")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::ShiftModifier, QString(c));
        QApplication::sendEvent(screen->searchField(), &press);
    }
    EXPECT_EQ(screen->searchField()->text(), QStringLiteral("İÇ"));
    // The capital İÇ has to match the small "iç" in the name, which takes Turkish case rules: a
    // plain comparison would not pair İ with i.
    EXPECT_EQ(list()->model()->rowCount(), 2); // by name, and by the category "İçecekler"
    EXPECT_EQ(modelText(0, ProductListModel::nameColumn), QStringLiteral("Soğuk içecek"));
    // The chip stays at the whole catalogue while the first totals card follows the search: 2
    // here, and 0 when nothing matches.
    EXPECT_EQ(screen->countChip()->text(), QStringLiteral("4 ürün"));
    EXPECT_EQ(list()->totalsCard(1)->valueLabel()->text(), QStringLiteral("4 adet"));
    EXPECT_EQ(list()->totalsCard(0)->valueLabel()->text(), QStringLiteral("2 adet"));

    screen->searchField()->setText(QStringLiteral("soğuk"));
    EXPECT_EQ(list()->model()->rowCount(), 1);
    // Part of a barcode is enough, and it need not be the beginning: 0002 is found in 8690002
    // alone.
    screen->searchField()->setText(QStringLiteral("0002"));
    EXPECT_EQ(list()->model()->rowCount(), 1);
    EXPECT_EQ(modelText(0, ProductListModel::nameColumn), QStringLiteral("Su"));
    screen->searchField()->setText(QStringLiteral("içecekler"));
    EXPECT_EQ(list()->model()->rowCount(), 2);
    // Blanks alone count as no search, so the four products are back.
    screen->searchField()->setText(QStringLiteral("   "));
    EXPECT_EQ(list()->model()->rowCount(), 4);
    // The bag is not stock tracked and has no barcode, so signs take the place of a misleading 0
    // and an empty cell.
    EXPECT_EQ(modelText(3, ProductListModel::stockColumn), QStringLiteral("∞"));
    EXPECT_EQ(modelText(3, ProductListModel::barcodeColumn), QStringLiteral("—"));
    EXPECT_EQ(modelText(3, ProductListModel::priceColumn), QStringLiteral("0.25 ₺"));

    screen->searchField()->setText(QStringLiteral("zzz"));
    EXPECT_TRUE(list()->emptyView()->isVisible());
    EXPECT_FALSE(list()->pagerBar()->isVisible());
    EXPECT_EQ(list()->totalsCard(0)->valueLabel()->text(), QStringLiteral("0 adet"));
}

// Four hundred grams of minced meat are in stock: shown with their decimals and valued as they are.
TEST_F(ProductsScreenActionsTest, aProductKeptByWeightShowsItsDecimalsAndCountsAsInStock)
{
    addProduct({ { QStringLiteral("name"), QStringLiteral("Kıyma") }, { QStringLiteral("stock"), 0.4 },
        { QStringLiteral("unit_type"), QStringLiteral("Kg") }, { QStringLiteral("price"), 400.0 },
        { QStringLiteral("buy_price"), 250.0 } });
    addTracked(QStringLiteral("Çay"), 0);
    signInWith(allRights());
    open();
    ASSERT_EQ(list()->model()->rowCount(), 2);
    EXPECT_EQ(modelText(0, ProductListModel::stockColumn), QStringLiteral("0,4"));
    EXPECT_EQ(modelText(1, ProductListModel::stockColumn), QStringLiteral("0"));
    // 0.4 kg at a buying price of 250 is 100, and at the selling price of 400 below it is 160.
    // Rounding the stock to whole units first would make both 0.
    EXPECT_EQ(list()->totalsCard(2)->valueLabel()->text(), QStringLiteral("100 ₺"));
    EXPECT_EQ(list()->totalsCard(3)->valueLabel()->text(), QStringLiteral("160 ₺"));
    // Only the tea with stock 0 may remain. Cutting 0.4 down to a whole number would wrongly list
    // the meat as well.
    list()->chooseQuickFilter(QuickFilter::outOfStock);
    ASSERT_EQ(list()->model()->rowCount(), 1);
    EXPECT_EQ(modelText(0, ProductListModel::nameColumn), QStringLiteral("Çay"));
}

TEST_F(ProductsScreenActionsTest, selectAllCoversEveryPageAndOnlyFiltersEmptyTheSelection)
{
    // The rows are inserted directly and in one transaction, which keeps 250 inserts quick. At 100
    // rows a page they fill three pages, the last with 50.
    onDb([](tarvo::data::Sql& sql) {
        sql.transaction([&] {
            for (int i = 0; i < 250; ++i)
                sql.insert(QStringLiteral("INSERT INTO products (name, stock, price) VALUES (?, 20, 1)"), { QStringLiteral("Ürün %1").arg(i) });
        });
        return 0;
    });
    signInWith(allRights());
    open();
    list()->lastPageButton()->click();
    EXPECT_EQ(list()->pagerLabel()->text(), QStringLiteral("201–250 / 250 ürün · Sayfa 3/3"));
    EXPECT_FALSE(list()->nextPageButton()->isEnabled());
    EXPECT_FALSE(list()->lastPageButton()->isEnabled());
    EXPECT_TRUE(list()->previousPageButton()->isEnabled());
    // Row numbers run on across pages, so the third page begins at 201 and not at 1.
    EXPECT_EQ(modelText(0, ProductListModel::numberColumn), QStringLiteral("201"));

    // Clicked on the last page, which shows 50 rows, yet the products of the other two pages have
    // to be selected too.
    clickSelectAll();
    EXPECT_EQ(list()->selection().size(), 250);
    EXPECT_EQ(list()->selectionLabel()->text(), QStringLiteral("250 ürün seçildi"));
    list()->firstPageButton()->click();
    EXPECT_EQ(list()->selection().size(), 250);
    clickSelectAll();
    EXPECT_TRUE(list()->selection().isEmpty());

    // Ticks one row through the model, as the check box would. The list is back on the first page
    // here, so index 3 is the fourth product.
    list()->model()->setData(list()->model()->index(3, ProductListModel::checkColumn), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(list()->selection().size(), 1);
    EXPECT_EQ(list()->model()->index(3, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xE3, 0xF2, 0xFD));
    list()->nextPageButton()->click();
    EXPECT_EQ(list()->selection().size(), 1);
    // Each product was stored with price 1, so the selection is emptied by the change of filter
    // itself and not because the ticked row dropped out. The list also returns to its first page.
    list()->chooseQuickFilter(QuickFilter::withPrice);
    EXPECT_TRUE(list()->selection().isEmpty());
    EXPECT_EQ(list()->page().pageIndex, 0);
}

TEST_F(ProductsScreenActionsTest, stockAppliedFromOtherDevicesReachesTheListWithItsSearchAndSelectionKept)
{
    const qint64 water = addTracked(QStringLiteral("Su"), 8);
    addTracked(QStringLiteral("Maden suyu"), 5);
    addTracked(QStringLiteral("Kalem"), 3);
    signInWith(allRights());
    tarvo::cloud::DataFlowStatus flow;
    tarvo::catalog::ui::ProductsScreenServices s = services();
    // The test keeps the data flow object in its own hands so that it can announce applied changes
    // itself.
    s.dataFlow = &flow;
    open({}, std::move(s));
    const QString timer = QString::fromLatin1(tarvo::cloud::ui::kDataReloadTimer);
    // The reload waits for the test to fire it, however slow the machine.
    tarvo::test::namedTimer(screen.get(), timer)->setInterval(24 * 3600 * 1000);
    // Looks a row up by name because a reload can add rows and shift positions; -1 means that the
    // name is not shown.
    const auto rowOf = [this](const QString& name) {
        for (int row = 0; row < list()->model()->rowCount(); ++row)
            if (modelText(row, ProductListModel::nameColumn) == name)
                return row;
        return -1;
    };

    screen->searchField()->setText(QStringLiteral("su"));
    ASSERT_EQ(list()->model()->rowCount(), 2);
    list()->toggleSelected(water);
    ASSERT_EQ(modelText(rowOf(QStringLiteral("Su")), ProductListModel::stockColumn), QStringLiteral("8"));

    // Applied elsewhere: the water sold out and a new product arrived with the phone's data.
    onDb([water](tarvo::data::Sql& sql) {
        sql.execute(QStringLiteral("UPDATE products SET stock = 0 WHERE id = ?"), { water });
        return sql.insert(QStringLiteral("INSERT INTO products (name, stock, price) VALUES ('Su bardağı', 40, 2)"));
    });
    flow.recordApplied({ QStringLiteral("customers") });
    // Customers do not appear in the product list, so news about them must not start a reload.
    EXPECT_FALSE(tarvo::test::timerRunning(screen.get(), timer));
    // Three hundred notices have to share one pending reload. The timer is fired once below and
    // must not be running afterwards.
    for (int i = 0; i < 300; ++i)
        flow.markOrdersChanged();
    ASSERT_TRUE(tarvo::test::fireTimer(screen.get(), timer));
    EXPECT_FALSE(tarvo::test::timerRunning(screen.get(), timer)); // the burst was one reload
    // The list stays on the page while it is read again.
    EXPECT_FALSE(screen->productsLoading());
    EXPECT_TRUE(list()->isVisible());
    // The reading goes on after the timer has fired, so the test waits for the new product before
    // it compares anything else.
    ASSERT_TRUE(tarvo::test::waitFor([&] { return rowOf(QStringLiteral("Su bardağı")) >= 0; }));
    // "Su", "Maden suyu" and "Su bardağı" match the search that is still in force. "Kalem" does
    // not, but it counts in the chip's 4.
    EXPECT_EQ(list()->model()->rowCount(), 3);
    EXPECT_EQ(screen->searchField()->text(), QStringLiteral("su"));
    EXPECT_EQ(modelText(rowOf(QStringLiteral("Su")), ProductListModel::stockColumn), QStringLiteral("0"));
    // The selection is kept by product id, so it survives the exchange of the rows.
    EXPECT_EQ(list()->selection(), QList<qint64> { water });
    EXPECT_EQ(screen->countChip()->text(), QStringLiteral("4 ürün"));

    // A product changed alone reloads as well.
    flow.recordApplied({ QStringLiteral("products") });
    EXPECT_TRUE(tarvo::test::timerRunning(screen.get(), timer));
}

TEST_F(ProductsScreenActionsTest, bulkStockAppliesACountToTrackedProductsAndAnEmptyAnswerDoesNothing)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 12);
    const qint64 bag = addProduct({ { QStringLiteral("name"), QStringLiteral("Poşet") }, { QStringLiteral("is_stock_tracked"), 0 }, { QStringLiteral("stock"), 3 } });
    const qint64 salt = addTracked(QStringLiteral("Tuz"), 1);
    signInWith(allRights());
    open();
    clickSelectAll();
    ASSERT_EQ(list()->selection().size(), 3);

    // Applies with the field left empty. An empty answer must not be read as 0, which would wipe
    // the stock of the selected products. The cast relies on the bulk stock dialog being the next
    // one to open.
    answerNextDialog([](QDialog* dialog) { static_cast<tarvo::catalog::ui::BulkStockDialog*>(dialog)->applyButton()->click(); });
    tarvo::test::await(list()->askBulkStockUpdate());
    EXPECT_EQ(list()->selection().size(), 3);
    EXPECT_EQ(stockOf(tea), 12);

    answerNextDialog([](QDialog* dialog) {
        auto* d = static_cast<tarvo::catalog::ui::BulkStockDialog*>(dialog);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Toplu stok güncelle (3 ürün)"));
        // The field drops the letter, so "7x" arrives as 7.
        QTest::keyClicks(d->stockField(), QStringLiteral("7x"));
        d->applyButton()->click();
    });
    tarvo::test::await(list()->askBulkStockUpdate());
    const auto bar = waitForBar();
    ASSERT_TRUE(bar);
    // Three products are selected but the untracked bag is passed over: it keeps its 3 and is left
    // out of the reported count.
    EXPECT_EQ(bar->text, QStringLiteral("2 ürünün stoku güncellendi"));
    EXPECT_EQ(stockOf(tea), 7);
    EXPECT_EQ(stockOf(salt), 7);
    EXPECT_EQ(stockOf(bag), 3);
    // One journal row for each product changed, marked as a count and not as a manual addition.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'SAYIM_DUZELTMESI'")), 2);
    // A bulk update that went through empties the selection, whereas the empty answer above left
    // it in place for another try.
    EXPECT_TRUE(list()->selection().isEmpty());
}

TEST_F(ProductsScreenActionsTest, deletionsReportOnlyRowsThatReallyWent)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 1);
    const qint64 salt = addTracked(QStringLiteral("Tuz"), 1);
    const qint64 soap = addTracked(QStringLiteral("Sabun"), 1);
    const qint64 milk = addTracked(QStringLiteral("Süt"), 1);
    signInWith(allRights());
    open();

    // Cancelling must leave the four rows alone. The same product is then deleted for real below.
    confirmWith(QStringLiteral("İptal"));
    tarvo::test::await(screen->deleteProductConfirmed(screen->allProducts().first()));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products")), 4);

    confirmWith(QStringLiteral("Sil"));
    tarvo::test::await(screen->deleteProductConfirmed(screen->allProducts().first()));
    auto bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Ürün silindi"));
    // A completed deletion is shown in the warning colour; the error colour is kept for one that
    // failed, as at the end of this test.
    EXPECT_EQ(bar->rgb, tarvo::core::colors::warning.rgb());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = %1").arg(tea)), 0);

    // Gone elsewhere since the list was read; another id is not in the list at all; one delete fails.
    exec(QStringLiteral("DELETE FROM products WHERE id = %1").arg(salt));
    // Makes the deletion fail for the milk alone, so one call meets a success, a failure and two
    // ids with nothing to delete.
    exec(QStringLiteral("CREATE TRIGGER keep_milk BEFORE DELETE ON products WHEN old.id = %1 BEGIN SELECT RAISE(ABORT, 'kilitli'); END").arg(milk));
    tarvo::test::await(screen->deleteSelectedProducts({ salt, soap, milk, 999 }));
    bar = waitForBar();
    ASSERT_TRUE(bar);
    // Of the four ids only the soap is really removed: salt is already gone, milk is blocked and
    // 999 does not exist. Counting the ids asked for would report 4.
    EXPECT_EQ(bar->text, QStringLiteral("1 ürün silindi"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products")), 1);
    // The list is read again after a partly failed deletion too, so the salt that vanished
    // elsewhere has left it and only the milk remains.
    EXPECT_EQ(screen->allProducts().size(), 1);

    exec(QStringLiteral("DROP TRIGGER keep_milk"));
    exec(QStringLiteral("CREATE TRIGGER keep_all BEFORE DELETE ON products BEGIN SELECT RAISE(ABORT, 'kilitli'); END"));
    confirmWith(QStringLiteral("Sil"));
    tarvo::test::await(screen->deleteProductConfirmed(screen->allProducts().first()));
    bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Ürün silinemedi."));
    EXPECT_EQ(bar->rgb, tarvo::core::colors::error.rgb());
}

TEST_F(ProductsScreenActionsTest, theProductDialogIsOpenedByRightAndItsOutcomeReported)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 1);
    signInWith(allRights());
    open();
    // No real product dialog opens in this test. The fixture records each call and answers with
    // the outcome set here.
    dialogAnswer = ProductDialogOutcome::saved;
    screen->newProductButton()->click();
    auto bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Ürün eklendi"));
    ASSERT_EQ(dialogCalls.size(), 1);
    // Id 0 stands for a new product; an existing one is passed with its own id, as the second call
    // shows.
    EXPECT_EQ(dialogCalls[0], qMakePair(qint64(0), false));

    addTracked(QStringLiteral("Yeni"), 1); // what the dialog stored
    // The list has not been read again yet, so row 0 is still the tea. A click on the name opens
    // the product, unlike one on the barcode, which copies it.
    QTest::mouseClick(list()->table()->viewport(), Qt::LeftButton, {},
        list()->table()->visualRect(list()->model()->index(0, ProductListModel::nameColumn)).center());
    bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Ürün güncellendi"));
    EXPECT_EQ(dialogCalls.value(1), qMakePair(tea, true));
    // A saved outcome makes the screen read its products again, which brings in the row stored in
    // the meantime.
    EXPECT_EQ(screen->allProducts().size(), 2);

    // The dialog does not delete by itself: it hands the wish back and the screen asks for
    // confirmation. The answer to that question has to be prepared before the editor is opened.
    dialogAnswer = ProductDialogOutcome::deleteRequested;
    confirmWith(QStringLiteral("Sil"));
    tarvo::test::await(screen->openProductEditor(screen->allProducts().first()));
    EXPECT_EQ(waitForBar()->text, QStringLiteral("Ürün silindi"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products WHERE id = %1").arg(tea)), 0);
}

TEST_F(ProductsScreenActionsTest, theSpreadsheetHoldsEveryProductWhateverTheSearch)
{
    addProduct({ { QStringLiteral("name"), QStringLiteral("Çay") }, { QStringLiteral("barcode"), QStringLiteral("8690001") },
        { QStringLiteral("category"), QStringLiteral("İçecekler") }, { QStringLiteral("stock"), 12 }, { QStringLiteral("price"), 3.5 },
        { QStringLiteral("buy_price"), 2 }, { QStringLiteral("vat_rate"), 20 } });
    // A spreadsheet would calculate this name if it were written as a formula. The checks on B3
    // make sure that it stays text.
    addProduct({ { QStringLiteral("name"), QStringLiteral("=1+1") } });
    // The file name carries the date of this clock, so setting it to 5 March 2026 gives 20260305.
    clock->set(QDateTime(QDate(2026, 3, 5), QTime(9, 0)));
    signInWith({});
    open();
    // Narrows the list to one product, yet the sheet must hold both: a heading row and two
    // products make the 3 rows expected below.
    screen->searchField()->setText(QStringLiteral("çay"));
    screen->exportButton()->click();
    // The bar says where the file went and opens it again on "Aç".
    tarvo::core::SnackBar* shown = nullptr;
    // The export ends some time after the click. The bar itself is fetched here, not just its
    // text, because its button is clicked further down.
    ASSERT_TRUE(tarvo::test::waitFor([&] {
        tarvo::core::SnackBarHost* host = tarvo::core::SnackBarHost::existingFor(screen.get());
        return host && (shown = host->visibleBar());
    }));
    // The file was opened once without being asked for; the click on "Aç" then opens the same path
    // a second time.
    ASSERT_EQ(opener.openedFiles.size(), 1);
    EXPECT_EQ(QFileInfo(opener.openedFiles[0]).fileName(), QStringLiteral("urun_listesi_20260305.xlsx"));
    EXPECT_EQ(shown->text(), QStringLiteral("Ürün listesi kaydedildi: ") + QDir::toNativeSeparators(opener.openedFiles[0]));
    EXPECT_EQ(shown->background(), tarvo::core::colors::success);
    ASSERT_NE(shown->actionButton(), nullptr);
    EXPECT_EQ(shown->actionButton()->text(), QStringLiteral("Aç"));
    QTest::mouseClick(shown->actionButton(), Qt::LeftButton);
    ASSERT_EQ(opener.openedFiles.size(), 2);
    EXPECT_EQ(opener.openedFiles[1], opener.openedFiles[0]);
    const auto book = tarvo::test::readXlsxFile(opener.openedFiles[0]);
    ASSERT_TRUE(book);
    const auto* sheet = book->sheet(QStringLiteral("Ürünler"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->rowCount, 3);
    EXPECT_EQ(sheet->cell(QStringLiteral("A2"))->text, QStringLiteral("8690001"));
    // The barcode has to be a text cell, since a spreadsheet drops leading zeros from numbers and
    // may shorten long ones. The prices, stock and tax rate further right are real numbers.
    EXPECT_TRUE(sheet->cell(QStringLiteral("A2"))->isText());
    EXPECT_EQ(sheet->cell(QStringLiteral("C2"))->text, QStringLiteral("İçecekler"));
    EXPECT_DOUBLE_EQ(sheet->cell(QStringLiteral("D2"))->number, 2);
    EXPECT_DOUBLE_EQ(sheet->cell(QStringLiteral("E2"))->number, 3.5);
    EXPECT_DOUBLE_EQ(sheet->cell(QStringLiteral("F2"))->number, 12);
    EXPECT_DOUBLE_EQ(sheet->cell(QStringLiteral("G2"))->number, 20);
    EXPECT_EQ(sheet->cell(QStringLiteral("B3"))->text, QStringLiteral("=1+1"));
    EXPECT_FALSE(sheet->cell(QStringLiteral("B3"))->hasFormula);
    EXPECT_FALSE(screen->isExporting());
}

TEST_F(ProductsScreenActionsTest, anEmptyCatalogueExportsNothing)
{
    signInWith({});
    open();
    // With no products there is only a message: no file is handed over for opening.
    screen->exportButton()->click();
    EXPECT_EQ(waitForBar()->text, QStringLiteral("Dışa aktarılacak ürün bulunamadı."));
    EXPECT_TRUE(opener.openedFiles.isEmpty());
}

TEST_F(ProductsScreenActionsTest, campaignsReadTheirProductsAndOfferChangesOnlyWithTheEditRight)
{
    const qint64 a = addTracked(QStringLiteral("A"), 1);
    const qint64 b = addTracked(QStringLiteral("B"), 1);
    const qint64 x = addTracked(QStringLiteral("X"), 1);
    // Stores an active campaign and gives back its id. The creation time is the same for each, so
    // it cannot decide the order of the cards.
    auto insert = [&](const char* name, qint64 buy, qint64 buyQty, qint64 free, qint64 freeQty) {
        return campaigns.insertPromotion({ { "name", QString::fromUtf8(name) }, { "buy_product_id", buy }, { "buy_quantity", buyQty },
            { "free_product_id", free }, { "free_quantity", freeQty }, { "is_active", 1 }, { "created_at", "2025-06-01T10:00:00" } }).result();
    };
    insert("Aynı", x, 3, x, 1);
    insert("İkili", a, 2, b, 1);
    // No product has id 77, as when a campaign outlives its product. Its card must still appear,
    // with "Ürün #77" in place of the name.
    const qint64 orphan = insert("Eski", 77, 1, b, 2);
    Q_UNUSED(orphan);

    signInWith({ QStringLiteral("urun_ekleyebilir") });
    open();
    screen->selectTab(ProductsTab::campaigns);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->campaignsTab()->cards().size() == 3; }, 30000));
    auto cards = screen->campaignsTab()->cards();
    // The cards come in the reverse order of storing, so the last campaign is first. Where the
    // bought and the free product are the same, as in the third card, the name is given once.
    EXPECT_EQ(cards[0]->rule(), QStringLiteral("1 adet Ürün #77 al → 2 adet B bedava"));
    EXPECT_EQ(cards[1]->rule(), QStringLiteral("2 adet A al → 1 adet B bedava"));
    EXPECT_EQ(cards[2]->rule(), QStringLiteral("3 adet X al → 1 bedava"));
    for (auto* card : cards)
        EXPECT_EQ(card->menuButton(), nullptr);
    EXPECT_FALSE(screen->newCampaignButton()->isVisible());
    // Goes straight to the action, since no menu is offered without the right. The action has to
    // check the right itself, and the three campaigns must stay active.
    tarvo::test::await(screen->toggleCampaign(cards[1]->campaign()));
    EXPECT_EQ(waitForBar()->text, QStringLiteral("Bu işlem için yetkiniz yok."));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM promotions WHERE is_active = 1")), 3);

    // The screen is torn down before signing in with other rights, so the card pointers gathered
    // so far are dead and are fetched again below.
    screen.reset();
    signInWith({ QStringLiteral("urun_duzenleyebilir") });
    open();
    screen->selectTab(ProductsTab::campaigns);
    // Waits for the menu button as well as for the three cards, since the button is what the edit
    // right adds.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto shown = screen->campaignsTab()->cards();
        return shown.size() == 3 && shown[1]->menuButton() != nullptr;
    }, 30000));
    EXPECT_TRUE(screen->newCampaignButton()->isVisible());
    cards = screen->campaignsTab()->cards();
    ASSERT_NE(cards[1]->menuButton(), nullptr);
    QStringList entries;
    for (QAction* action : cards[1]->menu()->actions())
        entries.append(action->text());
    EXPECT_EQ(entries, (QStringList { "Düzenle", "Pasifleştir", "Sil" }));
    // Entry 1 is "Pasifleştir", as the list checked above shows. It must switch off this one
    // campaign and leave two active.
    cards[1]->menu()->actions()[1]->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The cards are asked for anew at each try, so the wait does not depend on card objects
        // from before the change.
        const auto shown = screen->campaignsTab()->cards();
        return shown.size() == 3 && shown[1]->status() == QStringLiteral("Pasif");
    }, 30000));
    cards = screen->campaignsTab()->cards();
    EXPECT_EQ(cards[1]->status(), QStringLiteral("Pasif"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM promotions WHERE is_active = 1")), 2);

    // The rows vanish behind the screen's back. Leaving the tab and coming back is what makes it
    // read the campaigns again.
    exec(QStringLiteral("DELETE FROM promotions"));
    screen->selectTab(ProductsTab::products);
    screen->selectTab(ProductsTab::campaigns);
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->campaignsTab()->showsEmptyView(); }, 30000));
    EXPECT_TRUE(screen->campaignsTab()->firstCampaignButton()->isVisible());
}

} // namespace
