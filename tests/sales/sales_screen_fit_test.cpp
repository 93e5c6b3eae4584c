#include "sales_screen_widget_fixture.h"

#include "core/ui/kit_button.h"
#include "core/ui/touch_keyboard.h"

#include <QListView>
#include "sales/ui/cart_side.h"
#include "sales/ui/pos_product_grid.h"
#include "support/screenshots.h"

namespace tarvo::test {
namespace {

// The sales screen in the space the window gives it, with a line in the cart so that every payment
// button shows.
class SalesScreenFit : public SalesScreenWidgetTest {
protected:
    void SetUp() override
    {
        addCategory(QStringLiteral("İçecek"));
        addProduct(QStringLiteral("Ayran"), QStringLiteral("İçecek"), 12.5, 40, QStringLiteral("8690000000011"));
        openShift();
    }

    // The whole widget is drawn: nothing of it is cut by a scrolling parent or the window's edge.
    static ::testing::AssertionResult wholeOnScreen(const QWidget* widget, const QWidget* window)
    {
        if (!widget || !widget->isVisibleTo(window))
            return ::testing::AssertionFailure() << "not shown";
        const QRect drawn = widget->visibleRegion().boundingRect();
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        if (drawn != widget->rect() || !window->rect().contains(inWindow))
            return ::testing::AssertionFailure() << "drawn " << drawn.width() << "x" << drawn.height() << " of "
                                                 << widget->width() << "x" << widget->height() << " at "
                                                 << inWindow.x() << "," << inWindow.y();
        return ::testing::AssertionSuccess();
    }
};

// At 1024 x 700 and 1366 x 768, in the kiosk window and beside the shell's menu rail (200 wide in a
// window under 1100, 280 from there on): every function-key button with its whole caption and every
// key of the search keyboard, each row of keys on one line.
TEST_F(SalesScreenFit, EveryKeyShowsAtTheSmallScreens)
{
    const struct {
        const char* name;
        QSize size;
        bool kiosk;
    } cases[] = {
        { "1024x700 kiosk", { 1024, 700 }, true },
        { "1024x700 beside the rail", { 1024 - 200, 700 }, false },
        { "1366x768 kiosk", { 1366, 768 }, true },
        { "1366x768 beside the rail", { 1366 - 280, 768 }, false },
    };
    const QStringList functionKeys { "pay-cash", "pay-card", "pay-on-account", "pay-split", "pay-split-bill", "tile-add",
        "tile-price", "tile-print" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kiosk = c.kiosk;
        makeScreen(std::nullopt, c.size.width(), c.size.height());
        show();
        scanCode(QStringLiteral("8690000000011"));
        settle();
        ASSERT_EQ(screen->size(), c.size);
        keepScreenshot(screen.get(), QStringLiteral("sales-screen-%1").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        // The width alone still decides the layout.
        EXPECT_TRUE(screen->isWideLayout()); // a landscape window keeps the cart beside the catalogue

        for (const QString& name : functionKeys) {
            auto* button = find<QAbstractButton>(name);
            ASSERT_TRUE(button) << name.toStdString();
            EXPECT_TRUE(wholeOnScreen(button, screen.get())) << name.toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << name.toStdString() << " is cut";
        }

        auto* keyboard = screen->findChild<core::TouchKeyboard*>();
        ASSERT_TRUE(keyboard);
        // The short windows start with the keys closed; opened, they all fit.
        if (!keyboard->isExpanded()) {
            QTest::mouseClick(keyboard->header(), Qt::LeftButton);
            settle();
        }
        ASSERT_TRUE(keyboard->isExpanded());
        for (const QString& row : { QStringLiteral("1234567890"), QStringLiteral("qwertyuıopğü"),
                 QStringLiteral("asdfghjklşi"), QStringLiteral("zxcvbnmöç") }) {
            const int top = keyboard->keyFor(row.left(1))->mapTo(screen.get(), QPoint(0, 0)).y();
            for (const QChar ch : row) {
                const core::KeyboardKey* key = keyboard->keyFor(QString(ch));
                EXPECT_TRUE(wholeOnScreen(key, screen.get())) << QString(ch).toStdString();
                EXPECT_EQ(key->mapTo(screen.get(), QPoint(0, 0)).y(), top) << QString(ch).toStdString();
            }
        }
        for (const char* label : { "Boşluk", "Sil", "Enter" })
            EXPECT_TRUE(wholeOnScreen(keyboard->keyFor(QString::fromUtf8(label)), screen.get())) << label;
        screen.reset();
    }
}

// The same windows keep the product grid in use: at least two whole rows of tiles in sight below
// the search bar, while every payment button shows beside it. The search keyboard starts closed
// there; opened, it takes the room back and the grid scrolls beneath it.
TEST_F(SalesScreenFit, TheGridKeepsTwoRowsOfTilesAtTheSmallScreens)
{
    for (int i = 0; i < 11; ++i)
        addProduct(QStringLiteral("Ürün %1").arg(i), QStringLiteral("İçecek"), 10 + i, 5, QStringLiteral("86900000001%1").arg(i, 2, 10, QLatin1Char('0')));
    const struct {
        const char* name;
        QSize size;
        bool kiosk;
    } cases[] = {
        { "1024x700 kiosk", { 1024, 700 }, true },
        { "1024x700 beside the rail", { 1024 - 200, 700 }, false },
        { "1366x768 kiosk", { 1366, 768 }, true },
        { "1366x768 beside the rail", { 1366 - 280, 768 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kiosk = c.kiosk;
        makeScreen(std::nullopt, c.size.width(), c.size.height());
        show();
        scanCode(QStringLiteral("8690000000011"));
        settle();
        keepScreenshot(screen.get(), QStringLiteral("sales-grid-%1").arg(QString::fromLatin1(c.name).replace(' ', '-')));
        auto* grid = screen->findChild<sales::ui::PosProductGrid*>();
        ASSERT_TRUE(grid);
        QWidget* viewport = grid->view()->viewport();
        const QRect shown = viewport->visibleRegion().boundingRect();
        const int cellHeight = grid->tileSize().height() + sales::ui::PosProductGrid::kSpacing;
        EXPECT_GE(shown.height(), 2 * cellHeight) << "grid " << shown.height() << " high, rows " << cellHeight;
        EXPECT_GE(grid->tileSize().width(), sales::ui::PosProductGrid::kMinTileWidth);
        // The first tile of the second row is drawn whole.
        const QRect second = grid->view()->visualRect(grid->model()->index(grid->view()->width() / (grid->tileSize().width() + sales::ui::PosProductGrid::kSpacing), 0));
        EXPECT_TRUE(shown.contains(second)) << second.y() << "+" << second.height() << " in " << shown.height();
        for (const char* name : { "pay-cash", "pay-card", "pay-on-account", "pay-split", "pay-split-bill" })
            EXPECT_TRUE(wholeOnScreen(find<QAbstractButton>(QString::fromLatin1(name)), screen.get())) << name;

        auto* keyboard = screen->findChild<core::TouchKeyboard*>();
        ASSERT_TRUE(keyboard);
        EXPECT_FALSE(keyboard->isExpanded());
        QTest::mouseClick(keyboard->header(), Qt::LeftButton);
        settle();
        EXPECT_TRUE(keyboard->isExpanded());
        EXPECT_TRUE(wholeOnScreen(keyboard->keyFor(QStringLiteral("Enter")), screen.get()));
        // A resize leaves the keyboard as the user set it.
        screen->resize(c.size - QSize(0, 20));
        settle();
        EXPECT_TRUE(keyboard->isExpanded());
        screen.reset();
    }
}

} // namespace
} // namespace tarvo::test
