/*
 * Takes a stock count through the phone pages, from starting a session to completing it. The tests
 * and the pages share one session store, so a test can start a session there directly, or read
 * back what a page has saved. Counts are typed into text dialogs, reached by search, scanner or a
 * tap on a row, and are saved one product at a time. Product stock changes only on completion,
 * together with the session's finished mark. Saves and completions end later than the click, so
 * the tests wait for signals or bars before they read the store.
 */
#include "phone_catalog_fixture.h"

#include "catalog/ui/stock_count_session_screens.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/mobile_page_scaffold.h"
#include "core/ui/report_blocks.h"
#include "devices/barcode_scanner_service.h"

#include <QKeyEvent>
#include <QSignalSpy>

using namespace tarvo;
using test::shownDialog;
using catalog::ui::CountTextDialog;
using catalog::ui::StockCountDetailScreen;
using catalog::ui::StockCountSessionsScreen;

namespace {

class PhoneStockCountTest : public test::PhoneCatalogTest {
protected:
    // Each page gets a fresh set. The store is held by shared pointer and can outlive the
    // fixture's own reference, while products and scanner are plain pointers into the fixture and
    // must outlive the page.
    catalog::ui::PhoneStockCountServices countServices()
    {
        catalog::ui::PhoneStockCountServices s;
        s.sessions = store;
        s.products = &products;
        s.scanner = &scanner;
        s.checkProductRight = catalog::sessionProductRights(session);
        return s;
    }
    StockCountSessionsScreen* openList()
    {
        auto* page = showPage(new StockCountSessionsScreen(countServices()));
        EXPECT_TRUE(test::waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    StockCountDetailScreen* openDetail(const catalog::StockCountSession& session)
    {
        auto* page = showPage(new StockCountDetailScreen(countServices(), session));
        EXPECT_TRUE(test::waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    // The labels come in the order findChildren returns them, and the caller compares the whole
    // list, so a label added to the card or moved within it changes the result.
    static QStringList texts(QWidget* card)
    {
        QStringList shown;
        for (auto* label : card->findChildren<core::KitLabel*>())
            shown.append(label->text());
        return shown;
    }
    // Finds the line by its object name, so each row needs a KitLabel called "countLine"; without
    // it findChild gives null.
    QStringList rowLines(StockCountDetailScreen* page)
    {
        QStringList lines;
        for (QWidget* row : page->rows())
            lines.append(row->findChild<core::KitLabel*>(QStringLiteral("countLine"))->text());
        return lines;
    }
    // Answers the next count text dialog: checks its start text, types the answer and confirms.
    void answerCount(const QString& expectedStart, const QString& answer)
    {
        auto* dialog = shownDialog<CountTextDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->field()->text(), expectedStart);
        dialog->field()->setText(answer);
        dialog->confirmButton()->click();
    }
    // Sends the code as key presses, as a keyboard-type scanner does, and Return ends it. It takes
    // digits only: '8' has the digit value 8 and gives Key_8, while a letter has -1 and would give
    // a wrong key. The clock is not moved between the keys, so no typing pause appears.
    void scan(const QString& code)
    {
        for (const QChar c : code) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + c.digitValue(), Qt::NoModifier, QString(c));
            scanner.handleKeyEvent(key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        scanner.handleKeyEvent(enter);
    }

    // Member initialisers run before SetUp(), so the base class must have db, notifier and clock
    // ready by the end of its constructor.
    std::shared_ptr<catalog::StockCountSessionStore> store
        = std::make_shared<catalog::StockCountSessionStore>(*db, notifier, clock);
    // Reads the same clock as the store, so a test that sets the time sets it for both.
    devices::BarcodeScannerService scanner { *clock };
};

TEST_F(PhoneStockCountTest, aNewSessionStartsFromTheListAndShowsThereAfterwards)
{
    // Fixes the session code and the start date. The code is STC with the last ten digits of the
    // milliseconds: 1734271234567 gives STC4271234567. The moment falls on 15 December 2024. It
    // must be set before the session is started.
    clock->set(QDateTime::fromMSecsSinceEpoch(1734271234567));
    StockCountSessionsScreen* list = openList();
    ASSERT_NE(list->emptyView(), nullptr);
    EXPECT_EQ(list->emptyView()->messageLabel()->text(), QStringLiteral("Stok sayımı bulunamadı..."));
    ASSERT_NE(list->emptyView()->actionButton(), nullptr);
    EXPECT_EQ(list->emptyView()->actionButton()->text(), QStringLiteral("Sayım Başlat"));

    list->emptyView()->actionButton()->click();
    auto* dialog = shownDialog<CountTextDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Yeni Stok Sayımı"));
    // The suggested name is confirmed unchanged and has to come back as the session's name below.
    EXPECT_EQ(dialog->field()->text(), QStringLiteral("gıda"));
    dialog->confirmButton()->click();

    StockCountDetailScreen* detail = waitForTopPage<StockCountDetailScreen>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->session().code, QStringLiteral("STC4271234567"));
    EXPECT_EQ(detail->session().name, QStringLiteral("gıda"));
    ASSERT_TRUE(test::waitFor([&] { return !detail->isLoading(); }));
    EXPECT_TRUE(detail->rows().isEmpty());
    detail->scaffold()->backButton()->click();

    // The same list page returns with the new card, so it has to refresh when the detail page
    // closes.
    ASSERT_TRUE(test::waitFor([&] { return topPage<StockCountSessionsScreen>() == list && list->cards().size() == 1; }));
    // An open session has no end date, which the last label shows as a dash.
    EXPECT_EQ(texts(list->cards().first()),
        QStringList({ QStringLiteral("#STC4271234567"), QStringLiteral("Devam ediyor"), QStringLiteral("gıda"),
            QStringLiteral("Başlangıç : 15/12/2024"), QStringLiteral("Bitiş :-") }));
}

TEST_F(PhoneStockCountTest, taraFindsAProductByCodeVariantOrSingleNameAndEachCountIsStoredAtOnce)
{
    const qint64 tea = addTracked(QStringLiteral("Çay 500 g"), 10, QStringLiteral("8690001112223"));
    const qint64 shirt = addTracked(QStringLiteral("Tişört"), 4);
    // The shirt has no barcode of its own; the code belongs to its size M. The count is still kept
    // under the shirt's id, not under the variant.
    addRow(QStringLiteral("product_variants"), { { "product_id", shirt }, { "size", "M" }, { "barcode", "2000000000017" }, { "stock", 4 } });
    // Two names containing "su" make that search ambiguous, and an ambiguous name must find
    // nothing instead of picking one.
    addTracked(QStringLiteral("Su 0,5 L"), 30);
    addTracked(QStringLiteral("Su 1,5 L"), 12);
    StockCountDetailScreen* page = openDetail(store->startStockCountSession(QStringLiteral("Raf")).result().value());

    // The order of the cases matters. The dialog starts with the system stock until a count
    // exists, so tea starts at 10 in the first case; that case saves 7, and the third, which finds
    // tea by name, starts at 7. The spaces around the first code must be ignored.
    const struct {
        QString typed;
        std::optional<qint64> product; // none: "Ürün bulunamadı."
        QString start;
    } cases[] = {
        { QStringLiteral(" 8690001112223 "), tea, QStringLiteral("10") },
        { QStringLiteral("2000000000017"), shirt, QStringLiteral("4") },
        { QStringLiteral("ÇAY"), tea, QStringLiteral("7") }, // the count already entered
        { QStringLiteral("su"), std::nullopt, {} }, // two names hold it
        { QStringLiteral("9999999999999"), std::nullopt, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // A new spy for each pass, created before the click, so a count of 1 means one save in
        // this pass.
        QSignalSpy saved(page, &StockCountDetailScreen::countSaved);
        page->scanAction()->click();
        auto* ask = shownDialog<CountTextDialog>();
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->windowTitle(), QStringLiteral("Tara"));
        ask->field()->setText(c.typed);
        ask->confirmButton()->click();
        // Finding nothing is a warning, not an error, and no count dialog follows.
        if (!c.product) {
            const std::optional<test::ShownBar> bar = waitForBar();
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->text, QStringLiteral("Ürün bulunamadı."));
            EXPECT_EQ(bar->rgb, core::colors::warning.rgb());
            continue;
        }
        answerCount(c.start, QStringLiteral("7"));
        // The signal marks the end of the save; reading the store earlier could still give the old
        // count.
        ASSERT_TRUE(test::waitFor([&] { return saved.count() == 1; }));
        EXPECT_EQ(store->readStockCountSessions().result().value(0).counts.value(*c.product), 7);
    }
    // Tea was counted twice but has one row, because a new count replaces the earlier one. The
    // failed searches add none.
    EXPECT_EQ(rowLines(page), QStringList({ QStringLiteral("Sistem: 10 · Sayılan: 7"), QStringLiteral("Sistem: 4 · Sayılan: 7") }));

    // A scanned code does the same; a decimal for a product counted in pieces is refused with a word.
    scan(QStringLiteral("2000000000017"));
    answerCount(QStringLiteral("7"), QStringLiteral("2,5"));
    const std::optional<test::ShownBar> refused = waitForBar();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->text, catalog::kWholeUnitDecimalRefusal);
    // Lets any write already under way finish, so the unchanged 7 shows that the refused text
    // stored nothing.
    test::drainDatabase(*db);
    EXPECT_EQ(page->session().counts.value(shirt), 7);
    // Tapping a row asks again.
    QTest::mouseClick(page->rows().at(1), Qt::LeftButton);
    // The start text is still 7 after the refusal, and the spaces around the 3 are dropped.
    answerCount(QStringLiteral("7"), QStringLiteral(" 3 "));
    ASSERT_TRUE(test::waitFor([&] { return page->session().counts.value(shirt) == 3; }));
    EXPECT_EQ(stockOf(shirt), 4) << "counts change no stock before the completion";
}

TEST_F(PhoneStockCountTest, aProductKeptByWeightIsCountedWithItsDecimals)
{
    // The unit "Kg" is what allows decimals here; the same kind of input was refused for the
    // shirt, which is counted in pieces.
    const qint64 meat = addProduct({ { QStringLiteral("name"), QStringLiteral("Kıyma") }, { QStringLiteral("stock"), 2.4 },
        { QStringLiteral("unit_type"), QStringLiteral("Kg") }, { QStringLiteral("price"), 400.0 } });
    StockCountDetailScreen* page = openDetail(store->startStockCountSession(QStringLiteral("Kasap")).result().value());
    QSignalSpy saved(page, &StockCountDetailScreen::countSaved);
    page->scanAction()->click();
    auto* ask = shownDialog<CountTextDialog>();
    ASSERT_NE(ask, nullptr);
    ask->field()->setText(QStringLiteral("kıyma"));
    ask->confirmButton()->click();
    // Start text and answer both use the decimal comma, while the store keeps the number 2.55.
    answerCount(QStringLiteral("2,4"), QStringLiteral("2,55"));
    ASSERT_TRUE(test::waitFor([&] { return saved.count() == 1; }));
    EXPECT_DOUBLE_EQ(store->readStockCountSessions().result().value(0).counts.value(meat), 2.55);
    EXPECT_EQ(rowLines(page), QStringList({ QStringLiteral("Sistem: 2,4 · Sayılan: 2,55") }));

    page->completeAction()->click();
    const std::optional<test::ShownBar> bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Stok sayımı tamamlandı"));
    // Completion sets the stock to the counted amount: 2.4 becomes 2.55, with nothing added to the
    // old value.
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT stock FROM products WHERE id = %1").arg(meat)).toDouble(), 2.55);
}

TEST_F(PhoneStockCountTest, tamamlaAppliesTheCountsOrKeepsTheSessionOpenWhenItFails)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 10);
    const qint64 water = addTracked(QStringLiteral("Su"), 10);
    catalog::StockCountSession session = store->startStockCountSession(QStringLiteral("Ay sonu")).result().value();
    // Each call returns the session with its new count, and the next call takes that result, so
    // the page opens with both counts.
    session = store->setSessionCount(session, tea, 7).result().value();
    session = store->setSessionCount(session, water, 12).result().value();
    StockCountDetailScreen* page = openDetail(session);
    EXPECT_EQ(page->scaffold()->findChild<core::KitLabel*>(QStringLiteral("countStatusText"))->text(), QStringLiteral("Devam ediyor"));

    // Makes the database reject the update of one product only. The tea update would succeed by
    // itself, so its stock staying at 10 below shows that the completion applies all counts or
    // none, in whichever order they are written.
    exec(QStringLiteral("CREATE TRIGGER fail_water BEFORE UPDATE ON products WHEN NEW.id = %1 "
                        "BEGIN SELECT RAISE(ABORT, 'engellendi'); END")
             .arg(water));
    QSignalSpy finished(page, &StockCountDetailScreen::completionFinished);
    page->completeAction()->click();
    ASSERT_TRUE(test::waitFor([&] { return finished.count() == 1; }));
    EXPECT_FALSE(finished.first().first().toBool());
    std::optional<test::ShownBar> bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Stok sayımı tamamlanamadı. Tekrar deneyin."));
    EXPECT_EQ(bar->rgb, core::colors::errorBanner.rgb());
    EXPECT_EQ(topPage<StockCountDetailScreen>(), page);
    EXPECT_TRUE(page->session().inProgress());
    // The page must leave its busy state after a failure, since the same button is used again for
    // the second try.
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(stockOf(tea), 10);
    EXPECT_TRUE(store->readStockCountSessions().result().value(0).inProgress());

    exec(QStringLiteral("DROP TRIGGER fail_water"));
    // Created after the failed try, so it records only the close that follows success. The true it
    // carries tells a completed count from a plain return.
    QSignalSpy closed(page, &core::MobileStackPage::pageClosed);
    page->completeAction()->click();
    bar = waitForBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->text, QStringLiteral("Stok sayımı tamamlandı"));
    ASSERT_EQ(closed.count(), 1) << "the detail page closes";
    EXPECT_TRUE(closed.first().first().toBool());
    // The counts replace the stock in both directions: tea goes from 10 down to 7, water from 10
    // up to 12.
    EXPECT_EQ(stockOf(tea), 7);
    EXPECT_EQ(stockOf(water), 12);
    EXPECT_FALSE(store->readStockCountSessions().result().value(0).inProgress());
}

TEST_F(PhoneStockCountTest, aCompletedSessionOffersNoActionsAndClosingMidCompletionLosesNoStock)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 10);
    catalog::StockCountSession session = store->startStockCountSession(QStringLiteral("Raf")).result().value();
    session = store->setSessionCount(session, tea, 4).result().value();
    StockCountDetailScreen* page = openDetail(session);
    page->completeAction()->click();
    // Destroys the page while its completion may still be running. The page pointer must not be
    // used again until it is assigned anew below.
    window.reset(); // gone before the completion answered
    // Whatever had reached the database queue is finished here, so the result read next can no
    // longer change.
    ASSERT_TRUE(test::drainDatabase(*db));
    // Whether it got as far as the database or not, the stock and the mark go together.
    const bool completed = !store->readStockCountSessions().result().value(0).inProgress();
    // Both outcomes are allowed, 4 with the mark or 10 without it; a mixed state is the failure
    // this looks for.
    EXPECT_EQ(stockOf(tea), completed ? 4 : 10);
    if (!completed) {
        // The second half needs a completed session in either case, so the store finishes it
        // directly if the page did not.
        ASSERT_TRUE(store->completeStockCountSession(session).result());
    }

    page = openDetail(store->readStockCountSessions().result().value(0));
    // A completed session has no such buttons at all, which is why null is expected and not a
    // disabled button.
    EXPECT_EQ(page->completeAction(), nullptr);
    EXPECT_EQ(page->scanAction(), nullptr);
    // The system figure is now 4 as well, because completion has moved the stock from 10 to the
    // count.
    EXPECT_EQ(rowLines(page), QStringList { QStringLiteral("Sistem: 4 · Sayılan: 4") });
    QTest::mouseClick(page->rows().at(0), Qt::LeftButton);
    // That no dialog opens can only be shown by waiting a while, so the wait is kept short.
    EXPECT_EQ(shownDialog<CountTextDialog>(100), nullptr);
}

} // namespace
