/*
 * Checks which controls and function keys of the sales screen work under given rights, with and
 * without a shift, and where the cart goes at given sizes. The payment actions are recorders that
 * put a key's label in a shared set, so a key or a tap can be traced to its action. The tests make
 * the screen, act on it and let pending work settle before they look at the result.
 */
#include "sales_screen_widget_fixture.h"

#include "sales/ui/cart_side.h"
#include "support/screenshots.h"

#include <QGraphicsOpacityEffect>
#include <QSet>

namespace tarvo::test {
namespace {

// The screen with one product on sale and a recorder behind every payment action.
class SalesScreenKeys : public SalesScreenWidgetTest {
protected:
    void SetUp() override
    {
        addCategory(QStringLiteral("İçecek"));
        productId = addProduct(QStringLiteral("Ayran"), QStringLiteral("İçecek"), 12.5, 40, QStringLiteral("8690000000011"));
        // Returns a callback that notes its label. Buttons and keys lead to the same recorders, so
        // a tap on pay-cash shows up as F1.
        const auto record = [this](const char* key) { return [this, key] { fired.insert(QString::fromLatin1(key)); }; };
        actions.cash = record("F1");
        actions.card = record("F2");
        actions.onAccount = record("F3");
        actions.multiTender = record("F4");
        actions.splitBill = record("F6");
    }

    // The shift is opened before the screen is made and the scan puts a line in the cart, so a
    // payment key that does nothing lacks its right, not a shift or goods.
    void showWithLine(std::optional<QVariantMap> rights)
    {
        openShift();
        makeScreen(rights);
        show();
        scanCode(QStringLiteral("8690000000011"));
        screen->state().setDetailsExpanded(true);
        settle();
        test::keepScreenshotsAt(screen.get(), QStringLiteral("sales-cart-details"));
    }

    // Presses the key with the cursor in the search field and tells what it set off.
    QString press(Qt::Key key)
    {
        fired.clear();
        shownMessages.clear();
        // Taken before F5 types its barcode, so a rise counts whatever the typing or the key
        // added.
        const qint64 before = quantityOfOnScreen();
        QLineEdit* search = screen->searchField();
        search->setFocus();
        if (key == Qt::Key_F5) {
            QTest::keyClicks(search, QStringLiteral("8690000000011"));
            settle();
        }
        QTest::keyClick(search, key);
        settleWork();
        // The receipt goes to the printer layer off the UI thread: its answer is waited for; none in time
        // leaves nothing to tell.
        if (key == Qt::Key_F9 && !QTest::qWaitFor([this] { return !shownMessages.isEmpty(); }, 30000))
            return {};
        // A recorded action outranks a change in the cart, which outranks a message; an empty
        // string means that none of the three was seen.
        if (!fired.isEmpty())
            return *fired.begin();
        if (quantityOfOnScreen() > before)
            return QStringLiteral("added");
        if (!shownMessages.isEmpty())
            return shownMessages.first().text;
        return {};
    }

    // Sums quantities and not lines, so a second scan counts as added even when it raises an
    // existing line from 1 to 2.
    qint64 quantityOfOnScreen() const
    {
        qint64 total = 0;
        for (const auto& line : screen->state().activeCart().lines)
            total += line.quantity;
        return total;
    }

    qint64 productId = 0;
    QSet<QString> fired;
};

// Each round builds a screen with the case's rights and compares the controls and the five payment
// keys with the case's lists. A control left out of visible is required to be hidden, so a new
// control needs a look at each case.
TEST_F(SalesScreenKeys, RightsDecideControlsAndPaymentKeys)
{
    const QStringList controls { "cart-adjustments", "adjust-basket-discount", "adjust-line-discount", "adjust-change-price",
        "adjust-service-charge", "payment-block", "pay-cash", "pay-on-account", "customer-combo", "return-mode",
        "order-history", "day-end" };
    struct Case {
        const char* name;
        std::optional<QVariantMap> rights;
        QStringList visible;
        QStringList keys; // payment keys that reach their action
    };
    // Rights are pairs of a group and a right in it. satis_yapabilir brings F1, F2, F4 and F6,
    // veresiye_satabilir brings F3, and the two together bring all five.
    const QList<Case> cases {
        { "administrator", std::nullopt,
            { "cart-adjustments", "adjust-basket-discount", "adjust-line-discount", "adjust-change-price",
                "adjust-service-charge", "payment-block", "pay-cash", "pay-on-account", "customer-combo", "return-mode",
                "order-history", "day-end" },
            { "F1", "F2", "F3", "F4", "F6" } },
        { "no rights", rights({}), {}, {} },
        { "sell only", rights({ { "satis", "satis_yapabilir" } }), { "payment-block", "pay-cash" },
            { "F1", "F2", "F4", "F6" } },
        // On account alone: F3 and the customer selector, but no payment block and so no button.
        { "on account only", rights({ { "satis", "veresiye_satabilir" } }), { "customer-combo" }, { "F3" } },
        { "sell and on account", rights({ { "satis", "satis_yapabilir" }, { "satis", "veresiye_satabilir" } }),
            { "payment-block", "pay-cash", "pay-on-account", "customer-combo" }, { "F1", "F2", "F3", "F4", "F6" } },
        // Refund alone shows the row with just the service charge, which needs no right.
        { "refund only", rights({ { "satis", "iade_yapabilir" } }),
            { "cart-adjustments", "adjust-service-charge", "return-mode", "order-history" }, {} },
        { "discount only", rights({ { "satis", "iskonto_uygulayabilir" } }),
            { "cart-adjustments", "adjust-basket-discount", "adjust-line-discount", "adjust-service-charge" }, {} },
        { "price change only", rights({ { "satis", "fiyat_degistirebilir" } }),
            { "cart-adjustments", "adjust-change-price", "adjust-service-charge" }, {} },
        { "day end only", rights({ { "muhasebe", "gun_sonu_yapabilir" } }), { "day-end" }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showWithLine(c.rights);
        for (const QString& name : controls)
            EXPECT_EQ(visible(name), c.visible.contains(name)) << name.toStdString();
        for (const auto& [key, label] : std::initializer_list<std::pair<Qt::Key, const char*>> {
                 { Qt::Key_F1, "F1" }, { Qt::Key_F2, "F2" }, { Qt::Key_F3, "F3" }, { Qt::Key_F4, "F4" }, { Qt::Key_F6, "F6" } }) {
            const QString outcome = press(key);
            EXPECT_EQ(outcome == QLatin1String(label), c.keys.contains(QLatin1String(label))) << label;
            // A key without its right must do nothing at all: a message or an added line fails
            // here, though the check above would let it pass.
            EXPECT_TRUE(outcome.isEmpty() || outcome == QLatin1String(label)) << label << ": " << outcome.toStdString();
        }
        // F5, F7 and F9 need no right.
        EXPECT_EQ(press(Qt::Key_F5), QStringLiteral("added"));
        // F5 left a search behind; it is emptied so that F7 meets an empty field and answers with
        // its prompt.
        screen->state().clearProductSearch();
        settle();
        EXPECT_EQ(press(Qt::Key_F7), QStringLiteral("Barkod veya ürün adı girin (F7)."));
        EXPECT_EQ(screen->searchField(), QApplication::focusWidget());
        EXPECT_EQ(press(Qt::Key_F9), QStringLiteral("Fiş yazdırılamadı.")); // no printer is installed
        screen.reset();
        // showWithLine opens a new shift each round, so the old row goes once the screen that used
        // it is gone.
        exec(QStringLiteral("DELETE FROM shifts"));
    }
}

TEST_F(SalesScreenKeys, WithoutAShiftTheBlockIsDimmedAndIgnoresTaps)
{
    makeScreen();
    show();
    // The open-register dialog is up and waits for an opening balance.
    QDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // The dialog is matched by its class name as text, so a renamed or moved class leaves the
        // pointer null and the assertion below fails.
        if (widget->inherits("tarvo::cashregister::ui::OpenRegisterDialog") && widget->isVisible())
            dialog = static_cast<QDialog*>(widget);
    }
    ASSERT_NE(dialog, nullptr);
    scanCode(QStringLiteral("8690000000011"));
    ASSERT_EQ(quantityOfOnScreen(), 1);

    EXPECT_TRUE(visible(QStringLiteral("payment-block")));
    EXPECT_TRUE(visible(QStringLiteral("payment-no-shift")));
    EXPECT_EQ(find<core::KitLabel>(QStringLiteral("payment-no-shift"))->text(), QStringLiteral("Satış yapmak için önce kasayı açın."));
    // The pointer is kept through the later state changes, so the block has to be updated in place
    // and not replaced.
    QWidget* block = find(QStringLiteral("payment-block"));
    EXPECT_FALSE(block->isEnabled());
    EXPECT_DOUBLE_EQ(static_cast<QGraphicsOpacityEffect*>(block->graphicsEffect())->opacity(), 0.55);
    EXPECT_TRUE(visible(QStringLiteral("open-register")));
    // The dialog goes while there is still no shift, so the tap below is turned away by the block
    // itself.
    delete dialog;
    settle();
    QTest::mouseClick(find(QStringLiteral("pay-cash")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(fired.isEmpty());

    // Once a shift is open the block is live.
    screen->state().setOpenShiftId(openShift());
    settle();
    EXPECT_FALSE(visible(QStringLiteral("payment-no-shift")));
    EXPECT_TRUE(block->isEnabled());
    QTest::mouseClick(find(QStringLiteral("pay-cash")), Qt::LeftButton);
    settle();
    // Nothing clears the set in this test, so the single F1 comes from the second tap.
    EXPECT_EQ(fired, QSet<QString> { QStringLiteral("F1") });
    // A running payment dims it again and renames the cash button.
    screen->state().setBusy(true);
    settle();
    EXPECT_FALSE(block->isEnabled());
    EXPECT_EQ(find<core::KitButton>(QStringLiteral("pay-cash"))->text(), QStringLiteral("İşleniyor..."));
}

// 900 x 1400 is wide by its width alone, while 824 x 700 and 760 x 700 are wide because they are
// wider than high. 899 x 1400 fails on shape and 759 x 700 on width.
TEST_F(SalesScreenKeys, LayoutTurnsNarrowBelowNineHundredUnlessLandscape)
{
    openShift();
    struct Case {
        int width;
        int height;
        bool wide;
        const char* firstTab;
    };
    // A window wider than high keeps the cart beside the catalogue down to 760 (1024 beside the menu).
    for (const Case c : { Case { 900, 1400, true, "Müşteri 1" }, Case { 899, 1400, false, "M1" },
             Case { 824, 700, true, "Müşteri 1" }, Case { 760, 700, true, "Müşteri 1" }, Case { 759, 700, false, "M1" } }) {
        SCOPED_TRACE(c.width);
        makeScreen(std::nullopt, c.width, c.height);
        show();
        EXPECT_EQ(screen->isWideLayout(), c.wide);
        EXPECT_EQ(cartSide().isCompact(), !c.wide);
        const QRect catalogue = find(QStringLiteral("catalogue-scroll"))->geometry();
        const QRect cart = cartSide().geometry();
        if (c.wide) {
            // QRect's right() is left + width - 1, so a cart that starts at the catalogue's edge
            // passes: a catalogue 500 wide from 0 has right 499, and the cart may start at 500.
            // The same holds for bottom() below.
            EXPECT_GE(cart.left(), catalogue.right());
            EXPECT_EQ(cart.top(), catalogue.top());
        } else {
            EXPECT_GE(cart.top(), catalogue.bottom());
            EXPECT_EQ(cart.left(), catalogue.left());
        }
        EXPECT_EQ(cartSide().tab(0)->text(), QString::fromUtf8(c.firstTab));
        screen.reset();
    }
}

} // namespace
} // namespace tarvo::test
