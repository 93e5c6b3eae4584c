/*
 * Tests the order history: its tiles, loading in pages, and refunds started from a line.
 * openDialog() replaces the question for the quantity with an asker that answers typedQuantity at
 * once, so no second window has to be operated. Sales are committed through the inherited fixture
 * before the dialog opens, since it reads them at loading. Refunds run asynchronously after a
 * click, so the tests wait for a message, a log entry or a stock value before they check the rest.
 */
#include "refund_session_fixture.h"

#include "core/ui/kit_button.h"
#include "core/ui/snack_bar.h"
#include "sales/ui/order_history_dialog.h"

#include <QCoroTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace tarvo::test {
namespace {

using sales::ui::OrderHistoryDialog;

// Wraps a fixed answer in a task, the form in which the dialog expects its asker to reply. The
// text is taken by value, so it lives in the coroutine's frame.
QCoro::Task<std::optional<QString>> answer(std::optional<QString> text) { co_return text; }

class OrderHistoryDialogTest : public RefundSessionFixture {
protected:
    std::unique_ptr<OrderHistoryDialog> openDialog()
    {
        auto dialog = std::make_unique<OrderHistoryDialog>(service, action, [this] { ++catalogReloads; });
        // typedQuantity is read when the question comes up, so a test can change it between two
        // clicks. The label and the sold quantity are kept to show what the dialog asked.
        dialog->setQuantityAsker([this](QWidget*, QString label, qint64, double, qint64 sold) {
            askedLabel = label;
            askedSold = sold;
            return answer(typedQuantity);
        });
        dialog->show();
        // Loads the list and waits for it, so the tiles can be checked as soon as the dialog is
        // returned.
        test::await(dialog->reloadOrderHistory());
        return dialog;
    }
    // Runs the event loop until `done` holds; the limit is generous, for a busy machine.
    template <typename Condition>
    static void waitUntil(Condition done)
    {
        static_cast<void>(QTest::qWaitFor(done, 30000)); // the checks that follow say what is missing
    }
    static QString message(QWidget* dialog)
    {
        const core::SnackBarHost* host = core::SnackBarHost::forScreen(dialog);
        return host && host->visibleBar() ? host->visibleBar()->text() : QString();
    }
    // Messages queue behind the one on screen, so this waits until `text` is the one shown.
    static void waitForMessage(QWidget* dialog, const QString& text)
    {
        waitUntil([&] { return message(dialog) == text; });
    }
    // The click only starts the refund, and callers wait for its result. A sale must be expanded
    // beforehand, otherwise there is no button to press.
    void clickFirstRefund(OrderHistoryDialog& dialog)
    {
        ASSERT_FALSE(dialog.refundButtons().isEmpty());
        QTest::mouseClick(dialog.refundButtons().first(), Qt::LeftButton);
    }

    int catalogReloads = 0;
    std::optional<QString> typedQuantity = QStringLiteral("2");
    QString askedLabel;
    qint64 askedSold = 0;
};

// Sells once on account and once for cash, marks the second sale as refunded, and compares the
// tiles. It then expands and collapses the lines.
TEST_F(OrderHistoryDialogTest, TilesNameTheSaleAndARefundedOneSaysSo)
{
    auto empty = openDialog();
    EXPECT_EQ(empty->emptyText(), QStringLiteral("Henüz kayıtlı satış bulunmuyor."));
    empty.reset();

    const qint64 tea = addProduct(QStringLiteral("Çay"), 50);
    const qint64 customer = addCustomer(QStringLiteral("Ayşe"));
    sales::SaleRequest onAccount = sale(QStringLiteral("Veresiye"), 20, { item(tea, 2, 10) });
    onAccount.customerId = customer;
    commit(onAccount);
    // Sets the sales a minute apart, 14:07 and 14:08, and the list must show the later one first.
    clock.advanceSecs(60);
    const qint64 refunded = commit(sale(QStringLiteral("Nakit"), 10, { item(tea, 1, 10) }));
    // Writes the refunded state straight into the table, so the display is tested without
    // depending on the refund itself.
    exec(QStringLiteral("UPDATE orders SET is_refunded = 1, total_amount = 0 WHERE id = ?"), { refunded });

    auto dialog = openDialog();
    EXPECT_EQ(dialog->tileTitles(), (QStringList { QStringLiteral("Fiş #2 — Perakende"), QStringLiteral("Fiş #1 — Ayşe") }));
    EXPECT_EQ(dialog->tileSubtitles(),
        (QStringList { QStringLiteral("0.00 ₺ • Nakit • 05.03.2026 14:08 • TAM İADE"),
            QStringLiteral("20.00 ₺ • Veresiye • 05.03.2026 14:07") }));

    test::await(dialog->toggleOrderLines(refunded));
    EXPECT_TRUE(dialog->refundButtons().isEmpty());
    // Receipt 1 is the first sale in the fresh database. Expanding it moves expandedSale to it,
    // and toggling it a second time collapses it.
    test::await(dialog->toggleOrderLines(1));
    EXPECT_EQ(dialog->expandedSale(), 1);
    EXPECT_EQ(dialog->refundButtons().size(), 1);
    test::await(dialog->toggleOrderLines(1));
    EXPECT_FALSE(dialog->expandedSale());
}

// Puts 150 sales in the table, so the first load must stop at 100 and scrolling must bring the
// other 50.
TEST_F(OrderHistoryDialogTest, ScrollingToTheEndLoadsTheNextHundred)
{
    run([](data::Sql& sql) {
        // Minutes repeat after 60 rows, so several sales share one time. Taken newest first by
        // time alone, minutes 59 to 30 give 60 rows and 29 to 17 give 39, so row 100 falls among
        // the three sales of 12:16. Paging has to cope with such a tie.
        for (int i = 0; i < 150; ++i)
            sql.execute(QStringLiteral("INSERT INTO orders (total_amount, payment_type, created_at) VALUES (1, 'Nakit', ?)"),
                { QStringLiteral("2026-03-05T12:%1:00.000").arg(i % 60, 2, 10, QLatin1Char('0')) });
    });
    auto dialog = openDialog();
    ASSERT_EQ(dialog->sales().size(), 100);
    EXPECT_TRUE(dialog->hasMoreSales());
    QScrollBar* bar = dialog->scrollArea()->verticalScrollBar();
    // The range stays 0 until the layout is done. Setting the bar to its maximum before that would
    // change nothing and load nothing.
    waitUntil([&] { return bar->maximum() > 0; });
    bar->setValue(bar->maximum());
    waitUntil([&] { return dialog->sales().size() == 150; });
    EXPECT_EQ(dialog->sales().size(), 150);
    EXPECT_FALSE(dialog->hasMoreSales());
    // The size alone would not reveal a sale loaded twice in place of a missing one; 150 different
    // ids do.
    QSet<qint64> ids;
    for (const sales::OrderHistoryRow& row : dialog->sales())
        ids.insert(row.id);
    EXPECT_EQ(ids.size(), 150);
}

// Sells 3 of a stock of 50 and tries three refunds: too many, a valid one, and one by a user
// without the right.
TEST_F(OrderHistoryDialogTest, RefundFromTheDialogChecksTheQuantityAndTheRight)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 50);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 30, { item(tea, 3, 10) }));
    signInWith(kMayRefund);
    auto dialog = openDialog();
    test::await(dialog->toggleOrderLines(orderId));

    typedQuantity = QStringLiteral("4");
    clickFirstRefund(*dialog);
    const QString invalid = QStringLiteral("Geçersiz adet. 1 ile 3 arasında girin.");
    waitForMessage(dialog.get(), invalid);
    EXPECT_EQ(message(dialog.get()), invalid);
    EXPECT_EQ(askedSold, 3);
    // The refused quantity must leave no trace in the log, which shows that the check comes before
    // the refund is recorded.
    EXPECT_EQ(count(QStringLiteral("user_logs")), 0);

    typedQuantity = QStringLiteral("2");
    clickFirstRefund(*dialog);
    const QString done = QStringLiteral("Çay — 2 adet iade edildi.");
    // Two of three pieces at 10.00 are refunded, so 30.00 - 20.00 = 10.00 is left on the receipt.
    const QString reloadedSubtitle = QStringLiteral("10.00 ₺ • Nakit • 05.03.2026 14:07");
    // The lines are read again after the list: the refund is over once they show the rest.
    waitUntil([&] {
        return message(dialog.get()) == done && dialog->tileSubtitles().value(0) == reloadedSubtitle
            && dialog->cachedLines(orderId).value(0).value("quantity").toLongLong() == 1;
    });
    EXPECT_EQ(message(dialog.get()), done);
    // Only the successful refund has changed stock so far, so the catalog is reloaded once and not
    // for the refused quantity.
    EXPECT_EQ(catalogReloads, 1);
    EXPECT_EQ(dialog->tileSubtitles().value(0), reloadedSubtitle);
    EXPECT_EQ(dialog->cachedLines(orderId).value(0).value("quantity").toLongLong(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT description FROM user_logs")).toString(),
        QStringLiteral("Satış iadesi: Çay x 2 (Fiş #%1) | Tutar: 20.00 ₺").arg(orderId));

    // The user changes while the dialog stays open, so the right has to be checked at the refund
    // and not just when the dialog is opened.
    signInWith(kMayNotRefund);
    typedQuantity = QStringLiteral("1");
    clickFirstRefund(*dialog);
    const QString refused = QStringLiteral("İade yetkiniz yok.");
    waitForMessage(dialog.get(), refused);
    EXPECT_EQ(message(dialog.get()), refused);
    // 50 - 3 sold + 2 refunded = 49. The refused third attempt must not add another piece.
    EXPECT_EQ(stockOf(tea), 49);
}

// Sells below the list price and checks that the line text, the price in the question and the
// logged refund all use the price actually paid.
TEST_F(OrderHistoryDialogTest, LinesShowWhatARefundPaysBackAfterTheDiscounts)
{
    // A 95 % basket discount: 195.00 at the list price, 9.75 paid.
    const qint64 cake = addProduct(QStringLiteral("Pasta"), 10);
    const qint64 discounted = commit(sale(QStringLiteral("Nakit"), 9.75, { item(cake, 1, 195) }));
    // Two lines whose 250.00 became 25.00: each refunds its tenth.
    clock.advanceSecs(60);
    const qint64 tea = addProduct(QStringLiteral("Çay"), 10);
    // The list prices give 1 × 50 + 2 × 100 = 250, of which 25 was paid, a factor of 0.1. The
    // lines therefore show 5.00 and 2 × 10.00.
    const qint64 mixed = commit(sale(QStringLiteral("Nakit"), 25, { item(cake, 1, 50), item(tea, 2, 100) }));
    signInWith(kMayRefund);
    auto dialog = openDialog();

    test::await(dialog->toggleOrderLines(discounted));
    EXPECT_EQ(dialog->lineTexts(), QStringList { QStringLiteral("1 adet × 9.75 ₺ = 9.75 ₺") });
    double askedUnit = 0;
    dialog->setQuantityAsker([&](QWidget*, QString, qint64, double unit, qint64) {
        askedUnit = unit;
        // No answer means the question was cancelled. This first flow must refund nothing, as the
        // wait for a single log entry further down confirms.
        return answer(std::nullopt);
    });
    test::await(dialog->refundOrderLineFlow(dialog->cachedLines(discounted).value(0), discounted));
    EXPECT_DOUBLE_EQ(askedUnit, 9.75);

    test::await(dialog->toggleOrderLines(mixed));
    EXPECT_EQ(dialog->lineTexts(),
        (QStringList { QStringLiteral("1 adet × 5.00 ₺ = 5.00 ₺"), QStringLiteral("2 adet × 10.00 ₺ = 20.00 ₺") }));

    // What the line says is what the refund pays.
    dialog->setQuantityAsker([](QWidget*, QString, qint64, double, qint64) { return answer(QStringLiteral("1")); });
    // The other sale was expanded in between, so this one is opened again before its line is
    // refunded.
    test::await(dialog->toggleOrderLines(discounted));
    test::await(dialog->refundOrderLineFlow(dialog->cachedLines(discounted).value(0), discounted));
    waitUntil([&] { return count(QStringLiteral("user_logs")) == 1; });
    EXPECT_EQ(scalar(QStringLiteral("SELECT description FROM user_logs")).toString(),
        QStringLiteral("Satış iadesi: Pasta x 1 (Fiş #%1) | Tutar: 9.75 ₺").arg(discounted));
}

// Guards the number format: -0.001 at two decimals would print as -0.00 unless the sign is dealt
// with. The receipt and the line price derived from it must both show 0.00.
TEST_F(OrderHistoryDialogTest, AFullyRefundedReceiptShowsNoNegativeZero)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 50);
    const qint64 receipt = commit(sale(QStringLiteral("Nakit"), 10, { item(tea, 1, 10) }));
    // What is left of the total after the refunds may be stored a hair below zero.
    exec(QStringLiteral("UPDATE orders SET is_refunded = 1, total_amount = -0.001 WHERE id = ?"), { receipt });
    auto dialog = openDialog();
    EXPECT_EQ(dialog->tileSubtitles(), QStringList { QStringLiteral("0.00 ₺ • Nakit • 05.03.2026 14:07 • TAM İADE") });
    test::await(dialog->toggleOrderLines(receipt));
    EXPECT_EQ(dialog->lineTexts(), QStringList { QStringLiteral("1 adet × 0.00 ₺ = 0.00 ₺") });
    EXPECT_TRUE(dialog->refundButtons().isEmpty());
}

// Closes the dialog in the middle of a refund. What was begun must still reach the stock and the
// log, while the callback into the closed screen must not run.
TEST_F(OrderHistoryDialogTest, ARefundRecordedAfterTheDialogClosedIsStillLogged)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 50);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 30, { item(tea, 3, 10) }));
    signInWith(kMayRefund);
    auto dialog = openDialog();
    test::await(dialog->toggleOrderLines(orderId));
    // A copy of the line, taken while the dialog and its cache still exist.
    const QVariantMap line = dialog->cachedLines(orderId).value(0);
    // The refund is under way when the dialog goes.
    auto refunding = dialog->refundOrderLineFlow(line, orderId);
    dialog.reset();
    // The asker answers the default 2, so the stock goes to 50 - 3 + 2 = 49. The log entry is
    // written as well, so the wait covers both.
    waitUntil([&] { return stockOf(tea) == 49 && count(QStringLiteral("user_logs")) == 1; });
    EXPECT_EQ(stockOf(tea), 49);
    EXPECT_EQ(count(QStringLiteral("user_logs")), 1);
    EXPECT_EQ(catalogReloads, 0);
}

} // namespace
} // namespace tarvo::test
