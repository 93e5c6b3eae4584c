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

QCoro::Task<std::optional<QString>> answer(std::optional<QString> text) { co_return text; }

class OrderHistoryDialogTest : public RefundSessionFixture {
protected:
    std::unique_ptr<OrderHistoryDialog> openDialog()
    {
        auto dialog = std::make_unique<OrderHistoryDialog>(service, action, [this] { ++catalogReloads; });
        dialog->setQuantityAsker([this](QWidget*, QString label, qint64, double, qint64 sold) {
            askedLabel = label;
            askedSold = sold;
            return answer(typedQuantity);
        });
        dialog->show();
        test::await(dialog->reloadOrderHistory());
        return dialog;
    }
    static void settle(int ms = 50) { QTest::qWait(ms); }
    static QString message(QWidget* dialog)
    {
        const core::SnackBarHost* host = core::SnackBarHost::forScreen(dialog);
        return host && host->visibleBar() ? host->visibleBar()->text() : QString();
    }
    void clickFirstRefund(OrderHistoryDialog& dialog)
    {
        ASSERT_FALSE(dialog.refundButtons().isEmpty());
        QTest::mouseClick(dialog.refundButtons().first(), Qt::LeftButton);
        settle(150);
    }

    int catalogReloads = 0;
    std::optional<QString> typedQuantity = QStringLiteral("2");
    QString askedLabel;
    qint64 askedSold = 0;
};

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
    clock.advanceSecs(60);
    const qint64 refunded = commit(sale(QStringLiteral("Nakit"), 10, { item(tea, 1, 10) }));
    exec(QStringLiteral("UPDATE orders SET is_refunded = 1, total_amount = 0 WHERE id = ?"), { refunded });

    auto dialog = openDialog();
    EXPECT_EQ(dialog->tileTitles(), (QStringList { QStringLiteral("Fiş #2 — Perakende"), QStringLiteral("Fiş #1 — Ayşe") }));
    EXPECT_EQ(dialog->tileSubtitles(),
        (QStringList { QStringLiteral("0.00 ₺ • Nakit • 05.03.2026 14:08 • TAM İADE"),
            QStringLiteral("20.00 ₺ • Veresiye • 05.03.2026 14:07") }));

    test::await(dialog->toggleOrderLines(refunded));
    EXPECT_TRUE(dialog->refundButtons().isEmpty());
    test::await(dialog->toggleOrderLines(1));
    EXPECT_EQ(dialog->expandedSale(), 1);
    EXPECT_EQ(dialog->refundButtons().size(), 1);
    test::await(dialog->toggleOrderLines(1));
    EXPECT_FALSE(dialog->expandedSale());
}

TEST_F(OrderHistoryDialogTest, ScrollingToTheEndLoadsTheNextHundred)
{
    run([](data::Sql& sql) {
        for (int i = 0; i < 150; ++i)
            sql.execute(QStringLiteral("INSERT INTO orders (total_amount, payment_type, created_at) VALUES (1, 'Nakit', ?)"),
                { QStringLiteral("2026-03-05T12:%1:00.000").arg(i % 60, 2, 10, QLatin1Char('0')) });
    });
    auto dialog = openDialog();
    settle();
    ASSERT_EQ(dialog->sales().size(), 100);
    EXPECT_TRUE(dialog->hasMoreSales());
    QScrollBar* bar = dialog->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    settle(200);
    EXPECT_EQ(dialog->sales().size(), 150);
    EXPECT_FALSE(dialog->hasMoreSales());
    QSet<qint64> ids;
    for (const sales::OrderHistoryRow& row : dialog->sales())
        ids.insert(row.id);
    EXPECT_EQ(ids.size(), 150);
}

TEST_F(OrderHistoryDialogTest, RefundFromTheDialogChecksTheQuantityAndTheRight)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 50);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 30, { item(tea, 3, 10) }));
    signInWith(kMayRefund);
    auto dialog = openDialog();
    test::await(dialog->toggleOrderLines(orderId));

    typedQuantity = QStringLiteral("4");
    clickFirstRefund(*dialog);
    EXPECT_EQ(askedSold, 3);
    EXPECT_EQ(message(dialog.get()), QStringLiteral("Geçersiz adet. 1 ile 3 arasında girin."));
    EXPECT_EQ(count(QStringLiteral("user_logs")), 0);

    typedQuantity = QStringLiteral("2");
    settle(2100);
    clickFirstRefund(*dialog);
    EXPECT_EQ(message(dialog.get()), QStringLiteral("Çay — 2 adet iade edildi."));
    EXPECT_EQ(catalogReloads, 1);
    EXPECT_EQ(dialog->tileSubtitles().value(0), QStringLiteral("10.00 ₺ • Nakit • 05.03.2026 14:07"));
    EXPECT_EQ(dialog->cachedLines(orderId).value(0).value("quantity").toLongLong(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT description FROM user_logs")).toString(),
        QStringLiteral("Satış iadesi: Çay x 2 (Fiş #%1) | Tutar: 20.00 ₺").arg(orderId));

    signInWith(kMayNotRefund);
    typedQuantity = QStringLiteral("1");
    settle(2100);
    clickFirstRefund(*dialog);
    EXPECT_EQ(message(dialog.get()), QStringLiteral("İade yetkiniz yok."));
    EXPECT_EQ(stockOf(tea), 49);
}

TEST_F(OrderHistoryDialogTest, ARefundRecordedAfterTheDialogClosedIsStillLogged)
{
    const qint64 tea = addProduct(QStringLiteral("Çay"), 50);
    const qint64 orderId = commit(sale(QStringLiteral("Nakit"), 30, { item(tea, 3, 10) }));
    signInWith(kMayRefund);
    auto dialog = openDialog();
    test::await(dialog->toggleOrderLines(orderId));
    const QVariantMap line = dialog->cachedLines(orderId).value(0);
    // The refund is under way when the dialog goes.
    auto refunding = dialog->refundOrderLineFlow(line, orderId);
    dialog.reset();
    settle(300);
    EXPECT_EQ(stockOf(tea), 49);
    EXPECT_EQ(count(QStringLiteral("user_logs")), 1);
    EXPECT_EQ(catalogReloads, 0);
}

} // namespace
} // namespace tarvo::test
