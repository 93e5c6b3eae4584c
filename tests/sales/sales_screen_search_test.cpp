/*
 * Drives the sales screen widget with synthetic keys and clicks, then checks the dialogs,
 * messages, cart and database rows that result. F7 looks up whatever stands in the search field,
 * F9 prints a preview of the active cart, and scanner keys share the window with typed ones. The
 * scan tests derive from the lookup fixture, so both suites start from the same eleven products,
 * an open shift and a visible screen. Work finishes asynchronously, so the helpers settle it
 * before anything is checked.
 */
#include "sales_screen_widget_fixture.h"

#include "sales/ui/price_list_dialog.h"
#include "sales/ui/product_info_dialog.h"
#include "support/waits.h"

#include <QListWidget>
#include <QProcess>
#include <QTemporaryFile>
#include <QWindow>

namespace tarvo::test {
namespace {

class SalesScreenSearch : public SalesScreenWidgetTest {
protected:
    void SetUp() override
    {
        // The rows are written before the screen is made, because products added behind a running
        // screen need a reload to be found.
        addCategory(QStringLiteral("Market"));
        ayran = addProduct(QStringLiteral("Ayran"), QStringLiteral("Market"), 12.5, 30, QStringLiteral("8690000000011"));
        addProduct(QStringLiteral("Ayran Büyük"), QStringLiteral("Market"), 20, 30, QStringLiteral("8690000000028"));
        // Nine products are one more than the eight rows the price list shows. "Kraker" is only in
        // their names and "KRK-" only in their barcodes, so either text reaches the same nine by a
        // different route.
        for (int i = 0; i < 9; ++i)
            addProduct(QStringLiteral("Kraker %1").arg(i), QStringLiteral("Market"), 5 + i, 10,
                QStringLiteral("KRK-%1").arg(i));
        openShift();
        makeScreen();
        show();
    }

    // Searches the application's top-level windows by type and returns the first visible match, or
    // null. The visibility test skips a dialog that was closed but still exists.
    template <typename Dialog>
    Dialog* openDialog() const
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    void pressF7With(const QString& text)
    {
        // A closed dialog hands the activation back to the screen (the offscreen platform does not).
        QApplication::setActiveWindow(screen.get());
        screen->searchField()->setText(text);
        // Cleared just before the key, so shownMessages afterwards holds only what this F7 press
        // caused.
        shownMessages.clear();
        QTest::keyClick(screen->searchField(), Qt::Key_F7);
        settleWork();
    }
    qint64 orderCount() { return count(QStringLiteral("SELECT COUNT(*) FROM orders")); }

    qint64 ayran = 0;
};

TEST_F(SalesScreenSearch, PriceLookupOpensInfoListOrWarns)
{
    // Each case expects exactly one outcome: an info dialog, a list or a warning. The fields left
    // empty or zero are checked too, as proof that the other two did not happen.
    struct Case {
        const char* typed;
        QString infoTitle; // the info dialog's product, when it opens
        int listRows; // rows of "Fiyat Gör", when it opens
        QString warning;
    };
    const QList<Case> cases {
        { "8690000000011", QStringLiteral("Ayran"), 0, {} }, // exact barcode
        { "  ayran büyük ", QStringLiteral("Ayran Büyük"), 0, {} }, // one name, any case
        { "ayran", QStringLiteral("Ayran"), 0, {} }, // an exact name wins over partial matches
        { "kraker", {}, 8, {} }, // nine match, the first eight are listed
        { "KRK-", {}, 8, {} }, // part of barcodes, case kept
        { "krk-", {}, 0, QStringLiteral("Ürün bulunamadı.") },
        { "   ", {}, 0, QStringLiteral("Barkod veya ürün adı girin (F7).") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        pressF7With(QString::fromUtf8(c.typed));
        auto* info = openDialog<sales::ui::ProductInfoDialog>();
        auto* list = openDialog<sales::ui::PriceListDialog>();
        EXPECT_EQ(info != nullptr, !c.infoTitle.isEmpty());
        // EXPECT_EQ does not end the test, so a dialog that failed to open must not be
        // dereferenced here.
        if (info) {
            EXPECT_EQ(info->windowTitle(), c.infoTitle);
        }
        EXPECT_EQ(list != nullptr, c.listRows > 0);
        if (list) {
            EXPECT_EQ(list->list()->count(), c.listRows);
        }
        EXPECT_EQ(shownMessages.isEmpty(), c.warning.isEmpty());
        if (!c.warning.isEmpty()) {
            EXPECT_EQ(shownMessages.first().text, c.warning);
            EXPECT_EQ(shownMessages.first().kind, sales::MessageKind::Warning);
        }
        // The text stays in the field in every case.
        EXPECT_EQ(screen->searchField()->text(), QString::fromUtf8(c.typed));
        // Both dialogs must be gone before the next case, or openDialog() would find the one left
        // over from this case.
        for (QDialog* dialog : { static_cast<QDialog*>(info), static_cast<QDialog*>(list) })
            if (dialog)
                dialog->reject();
        settle();
    }
    // Looking up prices seven times must not have put anything into the cart.
    EXPECT_TRUE(screen->state().activeCart().lines.isEmpty());
}

TEST_F(SalesScreenSearch, InfoDialogAddsToTheCart)
{
    pressF7With(QStringLiteral("8690000000011"));
    auto* info = openDialog<sales::ui::ProductInfoDialog>();
    ASSERT_NE(info, nullptr);
    QTest::mouseClick(info->addButton(), Qt::LeftButton);
    settleWork();
    // ASSERT rather than EXPECT, because the next line reads element 0 and needs it to exist.
    ASSERT_EQ(screen->state().activeCart().lines.size(), 1);
    EXPECT_EQ(screen->state().activeCart().lines.at(0).productId, ayran);
}

// Presses F9 three times: with an empty cart, with the printer disabled and with it enabled. Only
// the last press may produce a job, and even that one must leave the cart, orders, stock movements
// and customer display as they were.
TEST_F(SalesScreenSearch, PreviewPrintsReceiptZeroAndWritesNothing)
{
    // Nothing to print, then printing switched off: warnings, no job.
    QTest::keyClick(screen->searchField(), Qt::Key_F9);
    settle();
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Yazdırılacak ürün yok.") });
    // Scanning the same barcode twice gives two Ayran at 12.5, which is the 25.00 looked for on
    // the printed page at the end.
    scanCode(QStringLiteral("8690000000011"));
    scanCode(QStringLiteral("8690000000011"));
    devices::HardwareSettings off;
    off.printerEnabled = false;
    ASSERT_TRUE(await(hardware.applyHardwareSettings(off)));
    shownMessages.clear();
    QTest::keyClick(screen->searchField(), Qt::Key_F9);
    settle();
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Termal yazıcı kapalı — Ayarlar > Donanım.") });
    EXPECT_TRUE(printing.jobs.isEmpty());

    printing.printers = { RecordingPrintingFacility::printer(QStringLiteral("Kasa"), true) };
    ASSERT_TRUE(await(hardware.applyHardwareSettings(devices::HardwareSettings {})));
    // These snapshots are taken after the scans and the settings change, so the comparisons below
    // measure the effect of the F9 press alone.
    const sales::Cart cartBefore = screen->state().activeCart();
    const qint64 ordersBefore = orderCount();
    const qint64 movementsBefore = count(QStringLiteral("SELECT COUNT(*) FROM stock_movements"));
    const int sendsBefore = int(display.messages().size());
    shownMessages.clear();
    QTest::keyClick(screen->searchField(), Qt::Key_F9);
    // The success message arrives when the print work ends, so the test waits for it up to a
    // limit. Without the clear above, an old message would end the wait at once.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !shownMessages.isEmpty(); }, tarvo::test::kWaitLimitMs));
    EXPECT_EQ(messages(), QStringList { QStringLiteral("Fiş yazdırıldı.") });
    EXPECT_EQ(shownMessages.first().kind, sales::MessageKind::Success);
    ASSERT_EQ(printing.jobs.size(), 1);
    EXPECT_EQ(printing.jobs.at(0).name, QStringLiteral("TARVO_Fis_0"));
    EXPECT_EQ(screen->state().activeCart(), cartBefore);
    EXPECT_EQ(orderCount(), ordersBefore);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements")), movementsBefore);
    EXPECT_EQ(int(display.messages().size()), sendsBefore);

    // The printed page says what it is.
    QTemporaryFile pdf;
    // The temporary file gets its name on opening. Closing it flushes the bytes for the other
    // process, and the file stays on disk until the object is destroyed.
    ASSERT_TRUE(pdf.open());
    pdf.write(printing.jobs.at(0).pdf);
    pdf.close();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), { pdf.fileName(), QStringLiteral("-") });
    // This is also false when the program cannot be started, so the test needs pdftotext
    // installed. The "-" argument sends the extracted text to standard output, where it is read
    // below.
    ASSERT_TRUE(text.waitForFinished(10000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(page.contains(QStringLiteral("Önizleme"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("Ayran"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("25.00"))) << page.toStdString();
}

} // namespace
} // namespace tarvo::test

namespace tarvo::test {
namespace {

// Keys as the keyboard delivers them: to the screen's window, which hands each on to the focused
// field unless the scanner takes it; the scanner's clock moves by the gap before each key.
class SalesScreenScanIntoSearch : public SalesScreenSearch {
protected:
    // The gap is time on the test clock, not a real delay: 400 ms per key plays a person and 15 ms
    // a scanner. Characters go through toLatin1(), so text outside Latin-1, such as "ş", cannot be
    // typed with this helper.
    void typeKeys(const QString& text, qint64 gapMs, bool enter)
    {
        QWindow* window = screen->windowHandle();
        // A failed assertion leaves only this helper; the calling test carries on with its next
        // line.
        ASSERT_TRUE(window);
        for (const QChar c : text) {
            clock->advanceMsecs(gapMs);
            QTest::keyClick(window, c.toLatin1());
        }
        if (enter) {
            clock->advanceMsecs(gapMs);
            QTest::keyClick(window, Qt::Key_Return);
        }
        settleWork();
    }
};

TEST_F(SalesScreenScanIntoSearch, AScanIsAddedOnceAndLeavesTheSearchAsTyped)
{
    scanner.startBarcodeScanner();
    screen->searchField()->setFocus();
    // Keys are sent to the window, so typed text reaches the search field only while that field
    // has the focus.
    ASSERT_EQ(screen->windowHandle()->focusObject(), screen->searchField());

    typeKeys(QStringLiteral("ayr"), 400, false); // a person typing
    EXPECT_EQ(screen->searchField()->text(), QStringLiteral("ayr"));
    EXPECT_EQ(screen->state().searchText(), QStringLiteral("ayr"));
    // "ayr" matches "Ayran" and "Ayran Büyük". The count is kept to show that the scans do not
    // disturb the filtered grid.
    const int shownWhileSearching = screen->state().visibleProducts().size();
    EXPECT_EQ(shownWhileSearching, 2);

    // The second scan must raise the quantity of the existing line, so there is one line with
    // quantity 1, then 2. A scan handled twice would run ahead of the loop counter, and a digit
    // leaking into the field would change "ayr".
    for (int scan = 1; scan <= 2; ++scan) {
        SCOPED_TRACE(scan);
        clock->advanceMsecs(1000); // the scanner's first key comes well after the last typed one
        typeKeys(QStringLiteral("8690000000011"), 15, true);
        EXPECT_EQ(screen->searchField()->text(), QStringLiteral("ayr"));
        EXPECT_EQ(screen->state().searchText(), QStringLiteral("ayr"));
        EXPECT_EQ(screen->state().visibleProducts().size(), shownWhileSearching);
        ASSERT_EQ(screen->state().activeCart().lines.size(), 1);
        EXPECT_EQ(screen->state().activeCart().lines.at(0).productId, ayran);
        EXPECT_EQ(screen->state().activeCart().lines.at(0).quantity, scan);
    }

    // Typing goes on into the field after the scans.
    typeKeys(QStringLiteral("an"), 400, false);
    // "ayr" plus "an" gives "ayran", so the scanner held back none of the slow keys and the cursor
    // was still at the end of the text.
    EXPECT_EQ(screen->searchField()->text(), QStringLiteral("ayran"));
}

} // namespace
} // namespace tarvo::test
