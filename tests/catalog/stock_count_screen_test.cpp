/*
 * Drives the stock count tab as a user would, by typing into cells, clicking the painted button
 * and ticking the header, and checks the table, the message bar and the database. Typed text goes
 * into countSheet(), which the table model shows and the equalise actions read. Equalising writes
 * the stock and a SAYIM_DUZELTMESI movement, then loads the tab again. The tests therefore wait
 * for the bar and call settle() before they read the refreshed state. Some tests change products
 * directly by SQL after loading, to make the screen's figures out of date.
 */
#include "products_screen_fixture.h"

#include "catalog/ui/stock_count_model.h"
#include "catalog/ui/stock_count_screen.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"

#include "core/ui/kit_label.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

using tarvo::catalog::ProductsTab;
using tarvo::catalog::ui::StockCountDelegate;
using tarvo::catalog::ui::StockCountModel;

namespace {

class StockCountScreenTest : public tarvo::test::ProductsScreenTest {
protected:
    // Products that a test wants to see in the table are added before this call, since the sheet
    // is filled when the tab loads.
    void openCount()
    {
        signInWith(allRights());
        open();
        screen->selectTab(ProductsTab::stockCount);
        settle();
    }
    QTableView* table() const { return screen->stockCount()->table(); }
    int rowOf(qint64 id) const { return screen->countSheet().rowOf(id); }
    // The row is looked up from the product id on each call, so tests depend on neither the sort
    // order nor an index kept across a reload.
    QModelIndex cell(qint64 id, int column) const { return table()->model()->index(rowOf(id), column); }
    // Types into the row's counted-quantity editor as a user would.
    void typeCount(qint64 id, const QString& text)
    {
        const QModelIndex index = cell(id, StockCountModel::countedColumn);
        table()->setCurrentIndex(index); // opens the editor: any change of the current cell does
        auto* editor = qobject_cast<QLineEdit*>(table()->indexWidget(index));
        // If the cell was already current, setting it again changes nothing and opens no editor,
        // so editing is started explicitly.
        if (!editor) {
            table()->edit(index);
            editor = qobject_cast<QLineEdit*>(table()->indexWidget(index));
        }
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        // Clears the old text by a key press. For an empty text this is the only edit made, since
        // keyClicks then types nothing.
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
    }
    void clickEqualize(qint64 id)
    {
        // The button is painted by the delegate and is no widget, so the click goes to the
        // viewport at the rectangle the delegate computes. Scrolling comes first because
        // visualRect depends on the scroll position.
        const QModelIndex index = cell(id, StockCountModel::actionColumn);
        table()->scrollTo(index);
        const QRect button = StockCountDelegate::equalizeRect(table()->visualRect(index));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, button.center());
    }
    QString note(qint64 id)
    {
        // Several corrections of one product would come back joined by " | ", so an exact match
        // also proves that there was just one. Without a correction the result is NULL, which
        // reads as an empty string.
        return scalar(QStringLiteral("SELECT group_concat(note, ' | ') FROM stock_movements WHERE movement_type = 'SAYIM_DUZELTMESI' AND product_id = %1").arg(id))
            .toString();
    }
};

TEST_F(StockCountScreenTest, theDifferenceFollowsTheTyping)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 12, QStringLiteral("8690001"));
    const qint64 rice = addTracked(QStringLiteral("Pirinç"), 0);
    // Stock written as padded text must still show as a plain 7 in the system column.
    exec(QStringLiteral("UPDATE products SET stock = ' 7 ' WHERE id = %1").arg(rice));
    addProduct({ { QStringLiteral("name"), QStringLiteral("Takipsiz") }, { QStringLiteral("is_stock_tracked"), 0 } });
    openCount();
    ASSERT_EQ(screen->countSheet().size(), 2); // only tracked products are counted
    EXPECT_EQ(cell(rice, StockCountModel::systemColumn).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(cell(tea, StockCountModel::barcodeColumn).data().toString(), QStringLiteral("8690001"));
    EXPECT_EQ(cell(rice, StockCountModel::barcodeColumn).data().toString(), QStringLiteral("—"));

    struct Case {
        QString typed;
        QString difference;
        QColor color;
    };
    const QColor grey(0x90, 0x90, 0x90);
    // The difference is counted minus system: 9 - 12 = -3 and 15 - 12 = +3. An equal or empty
    // count shows a dash in grey, while "0" is a real count and gives -12.
    const QList<Case> cases { { "9", "-3", tarvo::core::colors::error }, { "15", "+3", tarvo::core::colors::success },
        { "12", "—", grey }, { "", "—", grey }, { "0", "-12", tarvo::core::colors::error } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // The editor stays open, so the difference has to follow each key and not wait for the
        // edit to be committed.
        typeCount(tea, c.typed);
        const QModelIndex difference = cell(tea, StockCountModel::differenceColumn);
        EXPECT_EQ(difference.data().toString(), c.difference);
        EXPECT_EQ(difference.data(Qt::ForegroundRole).value<QColor>(), c.color);
        EXPECT_EQ(screen->countSheet().countedText(tea), c.typed);
    }
}

TEST_F(StockCountScreenTest, equalisingOneRowJournalsTheCountAndReloadsTheFields)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 12);
    openCount();
    typeCount(tea, QStringLiteral("9"));
    table()->setFocus(); // leaves the editor, as a click elsewhere would
    clickEqualize(tea);
    // The bar appears when the write has been reported; settle() below then lets the reload finish
    // before the sheet is checked.
    const auto bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Stok sayımı uygulandı"));
    EXPECT_EQ(bar->rgb, tarvo::core::colors::success.rgb());
    settle();
    EXPECT_EQ(stockOf(tea), 9);
    EXPECT_EQ(note(tea), QStringLiteral("Sayım: 12 → 9"));
    // The movement holds the signed change, 9 - 12 = -3, and not the new stock.
    EXPECT_EQ(count(QStringLiteral("SELECT change_amount FROM stock_movements WHERE movement_type = 'SAYIM_DUZELTMESI'")), -3);
    EXPECT_EQ(screen->countSheet().countedText(tea), QStringLiteral("9"));
    // The reload brought the system figure to 9, so nothing differs any more.
    EXPECT_EQ(cell(tea, StockCountModel::differenceColumn).data().toString(), QStringLiteral("—"));
    EXPECT_EQ(screen->allProducts().first().stock, 9); // the product list was read again too
}

// Equalising one row reads the tab again; the counts typed on the other rows stay, while an untouched
// row shows the stock as read now.
TEST_F(StockCountScreenTest, equalisingOneRowKeepsTheCountsTypedOnTheOthers)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 12);
    const qint64 salt = addTracked(QStringLiteral("Tuz"), 4);
    const qint64 soap = addTracked(QStringLiteral("Sabun"), 6);
    const qint64 milk = addTracked(QStringLiteral("Süt"), 3);
    openCount();
    typeCount(tea, QStringLiteral("10"));
    typeCount(salt, QStringLiteral("1"));
    typeCount(soap, QStringLiteral("8"));
    // Nothing is typed on the milk row, so it is the one that has to follow the database.
    exec(QStringLiteral("UPDATE products SET stock = 2 WHERE id = %1").arg(milk)); // sold meanwhile

    clickEqualize(salt); // the editor is still open on the soap row
    const auto bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Stok sayımı uygulandı"));
    settle();
    EXPECT_EQ(stockOf(salt), 1);
    EXPECT_EQ(stockOf(tea), 12);
    EXPECT_EQ(stockOf(soap), 6);

    struct Row {
        qint64 id;
        QString counted;
        QString system;
        QString difference;
    };
    // Tea and soap keep their typed counts against the unchanged stock (10 - 12 = -2, 8 - 6 = +2).
    // Salt was equalised, so both figures are 1. Milk shows the new stock of 2 in both columns.
    const QList<Row> rows { { tea, "10", "12", "-2" }, { salt, "1", "1", "—" }, { soap, "8", "6", "+2" },
        { milk, "2", "2", "—" } };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.counted.toStdString());
        // The sheet and the model are compared separately, since the reload could refresh one and
        // leave the other behind.
        EXPECT_EQ(screen->countSheet().countedText(r.id), r.counted);
        EXPECT_EQ(cell(r.id, StockCountModel::countedColumn).data().toString(), r.counted);
        EXPECT_EQ(cell(r.id, StockCountModel::systemColumn).data().toString(), r.system);
        EXPECT_EQ(cell(r.id, StockCountModel::differenceColumn).data().toString(), r.difference);
    }

    // The kept counts are the ones a later equalising applies.
    clickEqualize(tea);
    ASSERT_TRUE(waitForBar());
    settle();
    EXPECT_EQ(stockOf(tea), 10);
    // The soap count survives a second reload as well.
    EXPECT_EQ(screen->countSheet().countedText(soap), QStringLiteral("8"));
}

TEST_F(StockCountScreenTest, equalisingOneRowRefusesAnUnreadableCountAndReportsAProductNoLongerTracked)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 12);
    const qint64 salt = addTracked(QStringLiteral("Tuz"), 4);
    openCount();
    // Set on the sheet directly, without an editor. A blank count must be refused with a warning
    // and not read as 0, which would empty the stock.
    screen->countSheet().setCountedText(tea, QStringLiteral(" "));
    tarvo::test::await(screen->applyCountedStockForProduct(tea));
    auto bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Geçerli bir fiziksel stok girin"));
    EXPECT_EQ(bar->rgb, tarvo::core::colors::warning.rgb());

    // Tracking goes off after the tab was loaded, so the row is still in the sheet and only the
    // write can notice. That is an error, unlike the warning for bad input.
    exec(QStringLiteral("UPDATE products SET is_stock_tracked = 0 WHERE id = %1").arg(salt));
    screen->countSheet().setCountedText(salt, QStringLiteral("2"));
    tarvo::test::await(screen->applyCountedStockForProduct(salt));
    bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Stok eşitleme başarısız"));
    EXPECT_EQ(bar->rgb, tarvo::core::colors::error.rgb());
    EXPECT_EQ(stockOf(tea), 12);
    EXPECT_EQ(stockOf(salt), 4);
    // Neither refusal may leave a movement behind.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'SAYIM_DUZELTMESI'")), 0);
}

// A product kept by weight is counted with decimals; one counted in pieces refuses them.
TEST_F(StockCountScreenTest, aMeasuredProductIsCountedWithDecimalsAndAPieceCountRefusesThem)
{
    const qint64 meat = addProduct({ { QStringLiteral("name"), QStringLiteral("Kıyma") }, { QStringLiteral("stock"), 2.4 },
        { QStringLiteral("unit_type"), QStringLiteral("Kg") }, { QStringLiteral("price"), 400.0 } });
    const qint64 tea = addTracked(QStringLiteral("Çay"), 12);
    openCount();
    // Decimals are shown with a comma, although the database holds 2.4.
    EXPECT_EQ(cell(meat, StockCountModel::systemColumn).data().toString(), QStringLiteral("2,4"));
    EXPECT_EQ(screen->countSheet().countedText(meat), QStringLiteral("2,4"));

    typeCount(meat, QStringLiteral("2,5"));
    // In doubles 2.5 - 2.4 is slightly more than 0.1, so the shown difference has to be rounded.
    EXPECT_EQ(cell(meat, StockCountModel::differenceColumn).data().toString(), QStringLiteral("+0,1"));
    table()->setFocus();
    clickEqualize(meat);
    auto bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Stok sayımı uygulandı"));
    settle();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(meat)).toDouble(), 2.5);
    EXPECT_EQ(note(meat), QStringLiteral("Sayım: 2,4 → 2,5"));
    // The stored change must be rounded too. The raw difference is about 0.10000000000000009, six
    // representable steps away from 0.1, and EXPECT_DOUBLE_EQ allows four.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT change_amount FROM stock_movements WHERE movement_type = "
                                           "'SAYIM_DUZELTMESI' AND product_id = %1").arg(meat))
                         .toDouble(),
        0.1);
    EXPECT_EQ(screen->countSheet().countedText(meat), QStringLiteral("2,5"));

    // Tea is counted in pieces. The sheet keeps the typed decimal, and the refusal comes when the
    // row is equalised.
    typeCount(tea, QStringLiteral("2,5"));
    EXPECT_EQ(screen->countSheet().countedText(tea), QStringLiteral("2,5"));
    table()->setFocus();
    clickEqualize(tea);
    bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, tarvo::catalog::kWholeUnitDecimalRefusal);
    EXPECT_EQ(bar->rgb, tarvo::core::colors::warning.rgb());
    EXPECT_EQ(stockOf(tea), 12);
    // The refused count wrote no movement, and the stock above is still 12.
    EXPECT_TRUE(note(tea).isEmpty());
}

TEST_F(StockCountScreenTest, equalisingASelectionSkipsUntouchedRowsSoLaterSalesStay)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 12);
    const qint64 salt = addTracked(QStringLiteral("Tuz"), 4);
    const qint64 soap = addTracked(QStringLiteral("Sabun"), 6);
    const qint64 milk = addTracked(QStringLiteral("Süt"), 3);
    openCount();
    typeCount(tea, QStringLiteral("10"));
    typeCount(salt, QStringLiteral("1"));
    EXPECT_EQ(screen->countSheet().countedText(salt), QStringLiteral("1"));
    table()->setFocus();
    // A text the digits-only field would not take, as an on-screen keyboard may still deliver it.
    screen->countSheet().setCountedText(milk, QStringLiteral("2,5"));
    // Sold after the tab was loaded: the untouched row still shows 6.
    exec(QStringLiteral("UPDATE products SET stock = 5 WHERE id = %1").arg(soap));
    // The salt row has a valid count but can no longer be written, which makes it the third row
    // that must be skipped.
    exec(QStringLiteral("UPDATE products SET is_stock_tracked = 0 WHERE id = %1").arg(salt));

    // Clicks inside the header section of the check column, which selects all four rows. The
    // section's viewport position is used so that the click lands there wherever the column
    // stands.
    QTest::mouseClick(table()->horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(table()->horizontalHeader()->sectionViewportPosition(StockCountModel::checkColumn) + 10, 5));
    EXPECT_EQ(screen->stockCount()->selection().size(), 4);
    EXPECT_EQ(screen->stockCount()->selectionLabel()->text(), QStringLiteral("4 ürün seçildi"));
    ASSERT_TRUE(screen->stockCount()->selectionBar()->isVisible());
    screen->stockCount()->equalizeSelectedButton()->click();

    const auto bar = waitForBar();
    ASSERT_TRUE(bar);
    // Of the four selected rows only tea is applied: soap is untouched, salt is no longer tracked,
    // and milk has a decimal on a piece count. Skipped rows don't stop the others.
    EXPECT_EQ(bar->text, QStringLiteral("1 ürün eşitlendi"));
    settle();
    EXPECT_EQ(stockOf(tea), 10);
    // Still 5: writing the 6 that the row shows would have undone the sale.
    EXPECT_EQ(stockOf(soap), 5);
    EXPECT_EQ(stockOf(salt), 4);
    EXPECT_EQ(stockOf(milk), 3);
    EXPECT_EQ(note(tea), QStringLiteral("Sayım: 12 → 10"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'SAYIM_DUZELTMESI'")), 1);
    // The selection is emptied after the run and its bar hides, so the same rows aren't applied
    // twice by another click.
    EXPECT_TRUE(screen->stockCount()->selection().isEmpty());
    EXPECT_FALSE(screen->stockCount()->selectionBar()->isVisible());
}

} // namespace
