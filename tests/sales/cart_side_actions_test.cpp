/*
 * Drives the cart side of the sales screen the way a cashier would: it scans barcodes, clicks
 * inside rows, types into fields and dialogs, then compares what is shown with the cart state.
 * SetUp seeds two products and opens a shift before the screen is built. Rows are laid out by an
 * item delegate, so the click helper asks it where a part lies and sends a mouse event there. Page
 * and cart indexes start at 0 and correspond. Work begun by an action has to settle before its
 * result is read.
 */
#include "sales_screen_widget_fixture.h"

#include "core/kit_colors.h"
#include "sales/ui/cart_line_tile.h"
#include "sales/ui/sales_screen_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QStackedWidget>

namespace tarvo::test {
namespace {

using sales::ui::CartTilePart;

class CartSideActions : public SalesScreenWidgetTest {
protected:
    void SetUp() override
    {
        addCategory(QStringLiteral("Market"));
        cheese = addProduct(QStringLiteral("Peynir"), QStringLiteral("Market"), 87.40, 20, QStringLiteral("8690000000101"));
        bread = addProduct(QStringLiteral("Ekmek"), QStringLiteral("Market"), 10, 20, QStringLiteral("8690000000102"));
        openShift();
        makeScreen();
        show();
    }

    // Clicks a part of the row with the key on the page's list.
    void click(int page, const QString& key, CartTilePart part)
    {
        // Goes from key to row number, to the row's visual rectangle, to the part's rectangle from
        // the delegate's geometry(). visualRect() is in viewport coordinates, which is why the
        // event goes to the viewport and not to the view itself.
        QListView* view = cartSide().page(page)->view();
        auto* model = cartSide().page(page)->model();
        const int row = model->rowOfKey(key);
        // A fatal assertion leaves this helper but not the test that called it, so the test's next
        // lines still run after a key without a row.
        ASSERT_GE(row, 0);
        const QModelIndex index = model->index(row);
        auto* delegate = static_cast<sales::ui::CartLineTileDelegate*>(view->itemDelegate());
        const auto geometry = delegate->geometry(view->visualRect(index), model->rows().at(row));
        // A part without a branch of its own, such as CartTilePart::row, falls through to the
        // name. A new part needs a branch here, or its click lands on the name instead.
        const QRect target = part == CartTilePart::increment ? geometry.increment
            : part == CartTilePart::decrement                ? geometry.decrement
            : part == CartTilePart::quantity                 ? geometry.quantity
            : part == CartTilePart::remove                   ? geometry.remove
            : part == CartTilePart::discount                 ? geometry.discount
                                                             : geometry.name;
        ASSERT_FALSE(target.isEmpty());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, target.center());
        settleWork();
    }
    template <typename Dialog>
    Dialog* openDialog()
    {
        // A closed dialog can still exist until it is deleted, so a match must also be visible.
        // Gives the first match, or null when no such dialog is open.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    // Finds the first line of the product, or null when the cart has none. The pointer leads into
    // the list of lines, so fetch it again after an action that may change the cart.
    const sales::CartLine* lineOf(int cartIndex, qint64 productId) const
    {
        for (const auto& line : screen->state().cart(cartIndex).lines)
            if (line.productId == productId)
                return &line;
        return nullptr;
    }
    // The product must have a line in that cart, because the result of lineOf() is dereferenced
    // without a check.
    QString keyOf(int cartIndex, qint64 productId) const { return lineOf(cartIndex, productId)->key; }

    qint64 cheese = 0;
    qint64 bread = 0;
};

TEST_F(CartSideActions, RowButtonsChangeTheirLineAndSwitchToTheirCartFirst)
{
    scanCode(QStringLiteral("8690000000101"));
    screen->state().switchToCart(2);
    scanCode(QStringLiteral("8690000000102"));
    scanCode(QStringLiteral("8690000000102"));
    // The merged scan shows on the page, not only in the cart.
    ASSERT_EQ(cartSide().page(2)->model()->rowCount(), 1);
    EXPECT_EQ(cartSide().page(2)->model()->rows().at(0).quantity, 2);
    screen->state().switchToCart(0);
    settle();
    ASSERT_EQ(screen->state().activeCartIndex(), 0);

    // The cashier is dragging towards cart 3: its page is on screen before it becomes the active cart.
    cartSide().pages()->setCurrentIndex(2);
    // Changing the page left cart 0 active. The click has to make cart 2 active and then take its
    // bread from 2 to 1, while the cheese in cart 0 stays at 1.
    click(2, keyOf(2, bread), CartTilePart::decrement);
    EXPECT_EQ(screen->state().activeCartIndex(), 2);
    EXPECT_EQ(lineOf(2, bread)->quantity, 1);
    EXPECT_EQ(lineOf(0, cheese)->quantity, 1);

    click(2, keyOf(2, bread), CartTilePart::increment);
    EXPECT_EQ(lineOf(2, bread)->quantity, 2);
    click(2, keyOf(2, bread), CartTilePart::row);
    EXPECT_EQ(screen->state().cart(2).selectedLineKey, keyOf(2, bread));
    EXPECT_TRUE(cartSide().page(2)->model()->index(0).data(sales::ui::CartLineModel::SelectedRole).toBool());
    // Removing the last line must clear the selection as well, or selectedLineKey would name a
    // line that no longer exists.
    click(2, keyOf(2, bread), CartTilePart::remove);
    EXPECT_TRUE(screen->state().cart(2).lines.isEmpty());
    EXPECT_FALSE(screen->state().cart(2).selectedLineKey.has_value());
    EXPECT_TRUE(cartSide().page(2)->showsEmptyNotice());
    // Both pages are empty, but cart 2 is active and asks for products, while page 1 suggests
    // swiping on to another cart.
    EXPECT_EQ(cartSide().page(2)->emptyHint(), QStringLiteral("Ürün eklemek için sol taraftan seçin"));
    EXPECT_EQ(cartSide().page(1)->emptyHint(), QStringLiteral("Bu müşteri sepeti boş — kaydırarak diğer sepetlere geçin"));
}

TEST_F(CartSideActions, RowPartsStayWholeAndApartInANarrowWindowsCart)
{
    scanCode(QStringLiteral("8690000000101"));
    for (const QSize size : { QSize(1024, 700), QSize(1366, 768), QSize(1920, 1080) }) {
        SCOPED_TRACE(size.width());
        screen->resize(size);
        settle();
        QListView* view = cartSide().page(0)->view();
        const QModelIndex index = cartSide().page(0)->model()->index(0);
        const QRect rect = view->visualRect(index);
        auto* delegate = static_cast<sales::ui::CartLineTileDelegate*>(view->itemDelegate());
        const auto g = delegate->geometry(rect, cartSide().page(0)->model()->rows().at(0));

        // The whole name shows, and every part lies inside the row and clear of the others.
        EXPECT_GE(g.name.width(), QFontMetrics(delegate->nameFont()).horizontalAdvance(QStringLiteral("Peynir")));
        // Starting j at i + 1 compares each pair once. QRect counts whole pixels and intersects()
        // needs a shared one, so parts may sit edge to edge without failing.
        const QList<QRect> parts = { g.name, g.price, g.discount, g.decrement, g.quantity, g.increment, g.amount, g.remove };
        for (int i = 0; i < parts.size(); ++i) {
            EXPECT_FALSE(parts[i].isEmpty()) << i;
            EXPECT_TRUE(g.box.contains(parts[i])) << i;
            for (int j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].intersects(parts[j])) << i << " " << j;
        }
    }
    screen->resize(QSize(1024, 700));
    settle();
    click(0, keyOf(0, cheese), CartTilePart::increment);
    EXPECT_EQ(lineOf(0, cheese)->quantity, 2);
}

// The cases share one line and run in order: 5 sets the quantity, an empty field keeps 5, 999
// exceeds the stock of 20 and is refused, 0 removes the line. Zero must stay last, since another
// round would call keyOf() on a missing line.
TEST_F(CartSideActions, QuantityDialogKeepsOnEmptyAndRemovesOnZero)
{
    scanCode(QStringLiteral("8690000000101"));
    struct Case {
        const char* typed;
        bool viaEnter;
        std::optional<qint64> quantity; // none: the line is gone
    };
    for (const Case c : { Case { "5", true, 5 }, Case { "", false, 5 }, Case { "999", true, 5 }, Case { "0", false, std::nullopt } }) {
        SCOPED_TRACE(c.typed);
        click(0, keyOf(0, cheese), CartTilePart::quantity);
        auto* dialog = openDialog<sales::ui::QuantityDialog>();
        ASSERT_NE(dialog, nullptr);
        // Emptied first so that the typed digits do not join a value already in the field.
        dialog->field()->clear();
        QTest::keyClicks(dialog->field(), QString::fromLatin1(c.typed));
        if (c.viaEnter)
            QTest::keyClick(dialog->field(), Qt::Key_Return);
        else
            QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);
        settleWork();
        const sales::CartLine* line = lineOf(0, cheese);
        if (c.quantity) {
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->quantity, *c.quantity);
        } else {
            EXPECT_EQ(line, nullptr);
        }
    }
    EXPECT_TRUE(messages().contains(QStringLiteral("Yetersiz stok (modifier/kampanya dahil)!")));
}

TEST_F(CartSideActions, GiftRowsOfferNothing)
{
    exec(QStringLiteral("INSERT INTO promotions (name, buy_product_id, buy_quantity, free_product_id, free_quantity, "
                        "is_active, created_at) VALUES ('Ekmek hediye', ?, 1, ?, 1, 1, '2026-03-01T09:00:00')"),
        { cheese, bread });
    // The promotion went straight into the database after the screen was made, so the catalogue
    // must be loaded again before the scan can bring up the gift.
    await(screen->state().reloadSalesCatalog());
    settle();
    scanCode(QStringLiteral("8690000000101"));
    const QString gift = QStringLiteral("promo-cross-") + QString::number(bread);
    auto* model = cartSide().page(0)->model();
    ASSERT_GE(model->rowOfKey(gift), 0);
    const sales::Cart before = screen->state().activeCart();

    QListView* view = cartSide().page(0)->view();
    const QRect rect = view->visualRect(model->index(model->rowOfKey(gift)));
    auto* delegate = static_cast<sales::ui::CartLineTileDelegate*>(view->itemDelegate());
    const auto geometry = delegate->geometry(rect, model->rows().at(model->rowOfKey(gift)));
    EXPECT_TRUE(geometry.remove.isEmpty());
    EXPECT_TRUE(geometry.discount.isEmpty());
    for (const QPoint point : { geometry.name.center(), geometry.quantity.center(), geometry.amount.center() })
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    settleWork();
    EXPECT_EQ(screen->state().activeCart(), before);
    EXPECT_TRUE(visible(QStringLiteral("checkout-campaign")));
    // The cart has no bread line to take a price off, so the free bread saves nothing and the text
    // shows zero.
    EXPECT_EQ(find<core::KitLabel>(QStringLiteral("checkout-campaign"))->text(), QStringLiteral("Kampanya indirimi: -0.00 ₺"));
}

TEST_F(CartSideActions, CollectionSummaryShowsRemainingAndChange)
{
    scanCode(QStringLiteral("8690000000101"));
    struct Case {
        const char* typed;
        QString remaining;
        QColor remainingColor;
        QString change;
        QColor changeColor;
    };
    const QColor grey(0x9E, 0x9E, 0x9E);
    // The amount due is 87.40. Paying 100 gives 100 - 87.40 = 12.60 change; paying 50 leaves 87.40
    // - 50 = 37.40 to collect. Change reads 0.00 for a short and for an exact payment alike, and
    // its colour tells the two apart.
    const QList<Case> cases { Case { "100", QStringLiteral("Kalan: 0.00 ₺"), grey, QStringLiteral("12.60 ₺"), core::colors::success },
             Case { "50", QStringLiteral("Kalan: 37.40 ₺"), core::colors::error, QStringLiteral("0.00 ₺"), core::colors::error },
             Case { "", QStringLiteral("Kalan: 87.40 ₺"), core::colors::error, QStringLiteral("0.00 ₺"), core::colors::error },
             Case { "87,40", QStringLiteral("Kalan: 0.00 ₺"), grey, QStringLiteral("0.00 ₺"), core::colors::success } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* paid = cartSide().paidField();
        paid->clear();
        // The state's text is emptied too, because the case with nothing typed sends no key events
        // that could replace the previous amount.
        screen->state().setActivePaidText({});
        QTest::keyClicks(paid, QString::fromLatin1(c.typed));
        settle();
        auto* remaining = find<core::KitLabel>(QStringLiteral("summary-remaining"));
        auto* change = find<core::KitLabel>(QStringLiteral("summary-change"));
        EXPECT_EQ(find<core::KitLabel>(QStringLiteral("summary-due"))->text(), QStringLiteral("87.40 ₺"));
        EXPECT_EQ(remaining->text(), c.remaining);
        EXPECT_EQ(remaining->style().color, c.remainingColor);
        EXPECT_EQ(change->text(), c.change);
        EXPECT_EQ(change->style().color, c.changeColor);
    }

    // A quick amount replaces what was typed.
    cartSide().paidField()->clear();
    QTest::keyClicks(cartSide().paidField(), QStringLiteral("12,5"));
    QTest::mouseClick(find(QStringLiteral("quick-50")), Qt::LeftButton);
    settle();
    EXPECT_EQ(cartSide().paidField()->text(), QStringLiteral("50"));
    EXPECT_EQ(screen->state().activePaidText(), QStringLiteral("50"));
    // Each cart keeps its own amount.
    screen->state().switchToCart(1);
    settle();
    EXPECT_EQ(cartSide().paidField()->text(), QString());
    // Titles count customers from 1, so cart index 1 is shown as number 2.
    EXPECT_EQ(find<core::KitLabel>(QStringLiteral("cart-header-title"))->text(), QStringLiteral("Müşteri 2"));
    EXPECT_EQ(cartSide().tab(0)->property("itemCount").toLongLong(), 1);
}

TEST_F(CartSideActions, DetailsPanelFieldsBelongToTheActiveCart)
{
    exec(QStringLiteral("INSERT INTO cari_accounts (name, type, balance, created_at) VALUES ('Ali Veli', 'customer', 12.5, '2026-03-01T09:00:00')"));
    await(screen->state().reloadPosCustomers());
    scanCode(QStringLiteral("8690000000101"));
    QTest::mouseClick(find(QStringLiteral("details-header")), Qt::LeftButton);
    settle();
    ASSERT_TRUE(visible(QStringLiteral("sale-note-field")));

    QTest::keyClicks(cartSide().saleNoteField(), QStringLiteral("  paket  "));
    QTest::keyClicks(cartSide().phoneField(), QStringLiteral("0555"));
    auto* combo = find<QComboBox>(QStringLiteral("customer-combo"));
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("— Müşteri yok —"));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Ali Veli (12.50 ₺)"));
    combo->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the signal is sent by hand.
    emit combo->activated(1);
    // Auto print starts out on, as the untouched second cart shows below, so one click turns it
    // off here.
    QTest::mouseClick(find(QStringLiteral("auto-print")), Qt::LeftButton);
    settle();
    EXPECT_TRUE(visible(QStringLiteral("details-note-indicator")));
    EXPECT_TRUE(visible(QStringLiteral("details-customer-indicator")));
    EXPECT_TRUE(screen->state().activeCart().customerId.has_value());
    EXPECT_FALSE(screen->state().activeCart().autoPrintReceipt);

    // Another cart shows its own (empty) fields; coming back shows the note again, trimmed.
    screen->state().switchToCart(1);
    settle();
    EXPECT_EQ(cartSide().saleNoteField()->text(), QString());
    // One combo serves both carts: the pointer found earlier must show index 0 here and index 1
    // after switching back.
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("auto-print"))->isChecked());
    EXPECT_FALSE(visible(QStringLiteral("details-note-indicator")));
    screen->state().switchToCart(0);
    settle();
    EXPECT_EQ(cartSide().saleNoteField()->text(), QStringLiteral("paket"));
    EXPECT_EQ(cartSide().phoneField()->text(), QStringLiteral("0555"));
    EXPECT_EQ(combo->currentIndex(), 1);
}

} // namespace
} // namespace tarvo::test
