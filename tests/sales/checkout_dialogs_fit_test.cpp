#include "multi_tender_fixture.h"

#include "core/pos_preferences.h"
#include "core/ui/touch_keyboard.h"
#include "sales/ui/checkout_dialogs.h"
#include "support/screenshots.h"
#include "support/test_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>

namespace tarvo::test {
namespace {

// Every button of a dialog a user must reach: on the screen's available area and at least as wide
// as its caption needs (a narrower kit button cuts its caption short with "…").
QStringList buttonFaults(QDialog* dialog)
{
    QStringList faults;
    const QRect screen = dialog->screen()->availableGeometry();
    if (!screen.contains(dialog->frameGeometry()))
        faults.append(QStringLiteral("frame %1,%2 %3x%4 off the screen")
                          .arg(dialog->frameGeometry().x())
                          .arg(dialog->frameGeometry().y())
                          .arg(dialog->frameGeometry().width())
                          .arg(dialog->frameGeometry().height()));
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(dialog) || button->text().isEmpty())
            continue;
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!screen.contains(onScreen))
            faults.append(QStringLiteral("'%1' at %2,%3 off the screen").arg(button->text()).arg(onScreen.x()).arg(onScreen.y()));
        if (button->visibleRegion().boundingRect() != button->rect())
            faults.append(QStringLiteral("'%1' cut by its scroll area").arg(button->text()));
        if (button->width() < button->sizeHint().width())
            faults.append(QStringLiteral("'%1' %2 wide, its caption needs %3")
                              .arg(button->text())
                              .arg(button->width())
                              .arg(button->sizeHint().width()));
    }
    return faults;
}

const QList<QSize> kDesktopScreens { { 1366, 768 }, { 1024, 700 } };
const QSize kTallScreen { 1920, 1080 };

QString screenName(const QWidget* widget)
{
    const QSize size = widget->screen()->size();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// The payment dialogs over a sales window that fills the screen, with the on-screen keypads on.
class CheckoutDialogsFit : public MultiTenderFixture {
protected:
    void SetUp() override
    {
        MultiTenderFixture::SetUp();
        screen.setGeometry(screen.screen()->availableGeometry());
        QApplication::processEvents();
    }

    core::PosPreferences preferences { *db };
};

// "Parçalı Ödeme" (F4): the amount, its keypad and both tender buttons, with and without a part
// taken (a taken part adds its row beside them).
TEST_F(CheckoutDialogsFit, TheSplitPaymentDialogKeepsEveryButtonWholeOnTheScreen)
{
    if (!onTestScreen()) {
        for (const QSize size : kDesktopScreens + QList<QSize> { kTallScreen })
            EXPECT_TRUE(rerunOnScreen(size)) << size.width() << "x" << size.height();
        return;
    }
    await(core::loadPosPreferences(preferences));
    ASSERT_TRUE(preferences.virtualKeyboard());
    sales::ui::MultiTenderServices withKeys = services();
    withKeys.preferences = &preferences;
    pending.emplace(sales::ui::showMultiTenderDialog(&screen, withKeys, 1250));
    QPointer<sales::ui::MultiTenderDialog> dialog = screen.findChild<sales::ui::MultiTenderDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    // The box fits itself to the body in posted steps once shown.
    (void)waitUntil([&] { return buttonFaults(dialog).isEmpty(); });
    keepScreenshot(dialog, QStringLiteral("split-payment-") + screenName(dialog));
    EXPECT_EQ(buttonFaults(dialog), QStringList {});
    // The keypad is open where the screen has room for it, closed where its keys would push the
    // tender buttons out of sight (opened there, the body scrolls).
    auto* keypad = dialog->findChild<core::TouchKeyboard*>();
    ASSERT_TRUE(keypad);
    if (dialog->screen()->size() == kTallScreen) {
        EXPECT_TRUE(keypad->isExpanded());
    } else if (dialog->screen()->size().height() <= 700) {
        EXPECT_FALSE(keypad->isExpanded());
    }

    type(dialog, QStringLiteral("250"));
    click(dialog->findChild<QAbstractButton*>(QStringLiteral("tenderCashButton")));
    ASSERT_TRUE(waitUntil([&] { return dialog->ledger().parts().size() == 1; }));
    (void)waitUntil([&] { return buttonFaults(dialog).isEmpty(); });
    keepScreenshot(dialog, QStringLiteral("split-payment-part-") + screenName(dialog));
    EXPECT_EQ(buttonFaults(dialog), QStringList {});
    delete dialog;
}

// "Satış Tamamlandı" with every button it can offer: the reprint, the e-invoice and "Tamam".
TEST_F(CheckoutDialogsFit, TheSaleCompletedDialogKeepsEveryButtonWholeOnTheScreen)
{
    if (!onTestScreen()) {
        for (const QSize size : kDesktopScreens)
            EXPECT_TRUE(rerunOnScreen(size)) << size.width() << "x" << size.height();
        return;
    }
    struct Issuer final : sales::EInvoiceIssuer {
        QCoro::Task<sales::EInvoiceOutcome> issueEInvoiceForSale(devices::ReceiptData, std::optional<sales::InvoiceBuyer>) override
        {
            co_return sales::EInvoiceOutcome {};
        }
    } issuer;
    sales::SaleCompletedView view;
    view.message = QStringLiteral("Toplam 5000.00 ₺ tahsil edildi (Fiş #3).\nPara üstü: 0.00 ₺");
    view.offerEInvoice = true;
    view.reprint = []() -> QCoro::Task<bool> { co_return true; };
    auto showing = sales::ui::showSaleCompletedDialog(&screen, view, &issuer);
    auto* dialog = screen.findChild<sales::ui::SaleCompletedDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    (void)waitUntil([&] { return buttonFaults(dialog).isEmpty(); });
    keepScreenshot(dialog, QStringLiteral("sale-completed-") + screenName(dialog));
    ASSERT_TRUE(dialog->reprintButton());
    ASSERT_TRUE(dialog->invoiceButton());
    EXPECT_EQ(buttonFaults(dialog), QStringList {});
    QTest::keyClick(dialog, Qt::Key_Escape);
    await(std::move(showing));
}

} // namespace
} // namespace tarvo::test
