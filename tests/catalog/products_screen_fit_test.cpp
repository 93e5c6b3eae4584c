#include "products_screen_fixture.h"

#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/page_header.h"
#include "support/desktop_fit.h"
#include "support/screenshots.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

using tarvo::catalog::ui::ProductListModel;

namespace {

class ProductsScreenFitTest : public tarvo::test::ProductsScreenTest {
protected:
    // Every button the screen can offer is there: the header's, the floating ones and four row actions.
    tarvo::catalog::ui::ProductsScreenServices fullServices()
    {
        tarvo::catalog::ui::ProductsScreenServices s = services();
        s.openQuickProductAdd = [](QWidget*) -> QCoro::Task<> { co_return; };
        s.openCategoryPanel = [](QWidget*) { };
        s.openRecipeManagement = [](QWidget*) { };
        s.openRecipeEditor = [](QWidget*, tarvo::catalog::ProductRecord) -> QCoro::Task<bool> { co_return false; };
        s.openModifierAssignment = [](QWidget*, tarvo::catalog::ProductRecord) -> QCoro::Task<bool> { co_return false; };
        s.runBackupNow = []() -> QCoro::Task<tarvo::catalog::ui::ServerBackupOutcome> { co_return {}; };
        return s;
    }
};

QRect placedIn(const QWidget* widget, const QWidget* screen) { return { widget->mapTo(screen, QPoint(0, 0)), widget->size() }; }

} // namespace

// In the desktop window at both sizes the products screen shows its title and buttons whole, the row
// actions without a sideways scroll, the pager without scrolling the window, and the floating
// buttons clear of the list's scroll bar and of the pager.
TEST_F(ProductsScreenFitTest, TheScreenFitsBothDesktopWindows)
{
    // Two pages of rows, so the list scrolls and the pager shows; the first name runs far past its cell.
    addTracked(QStringLiteral("Organik Tam Buğday Ekmeği ").repeated(12).left(300), 3, QStringLiteral("8690000009999"),
        QStringLiteral("Fırın"));
    for (int i = 1; i < 120; ++i)
        addTracked(QStringLiteral("Ürün %1").arg(i), i % 7, QStringLiteral("86900000%1").arg(10000 + i), QStringLiteral("Atıştırmalık"));
    signInWith(allRights());
    open({}, fullServices());
    ASSERT_EQ(screen->allProducts().size(), 120);
    ASSERT_TRUE(screen->newProductButton()->isVisibleTo(screen.get()));
    ASSERT_TRUE(screen->backupButton()->isVisibleTo(screen.get()));
    ASSERT_TRUE(screen->recipesButton()->isVisibleTo(screen.get()));

    for (const QSize window : tarvo::test::kDesktopWindows) {
        const std::string at = QStringLiteral("%1x%2").arg(window.width()).arg(window.height()).toStdString();
        const QStringList faults = tarvo::test::desktopFitFaults(screen.get(), window);
        EXPECT_TRUE(faults.isEmpty()) << at << "\n" << faults.join(QLatin1Char('\n')).toStdString();
        tarvo::test::keepScreenshot(screen.get(), QStringLiteral("products_screen-%1").arg(QString::fromStdString(at)));

        auto* header = screen->findChild<tarvo::core::PageHeader*>();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->titleLabel()->visibleLines().join(QLatin1Char(' ')), QStringLiteral("Ürün Yönetimi")) << at;

        QTableView* table = screen->productList()->table();
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << at;
        const QRect actions(table->horizontalHeader()->sectionViewportPosition(ProductListModel::actionsColumn), 0,
            table->columnWidth(ProductListModel::actionsColumn), 1);
        EXPECT_TRUE(table->viewport()->rect().contains(actions.topLeft()) && table->viewport()->rect().contains(actions.topRight()))
            << at << ": the actions column at " << actions.left() << ".." << actions.right() << " of " << table->viewport()->width();

        QWidget* pager = screen->productList()->pagerBar();
        ASSERT_TRUE(pager->isVisible()) << at;
        EXPECT_TRUE(screen->rect().contains(placedIn(pager, screen.get()))) << at;
        QScrollBar* rowsBar = table->verticalScrollBar();
        ASSERT_TRUE(rowsBar->isVisible()) << at;
        for (QWidget* floating : { static_cast<QWidget*>(screen->newProductButton()), static_cast<QWidget*>(screen->quickAddButton()),
                 static_cast<QWidget*>(screen->backupButton()) }) {
            const QRect button = placedIn(floating, screen.get());
            EXPECT_FALSE(button.intersects(placedIn(rowsBar, screen.get()))) << at << " " << floating->toolTip().toStdString();
            EXPECT_FALSE(button.intersects(placedIn(table->viewport(), screen.get()))) << at << " " << floating->toolTip().toStdString();
            for (QWidget* pagerButton : { static_cast<QWidget*>(screen->productList()->lastPageButton()),
                     static_cast<QWidget*>(screen->productList()->nextPageButton()) })
                EXPECT_FALSE(button.intersects(placedIn(pagerButton, screen.get()))) << at;
        }
    }
}

// A name far longer than its cell stays in the name's own band above the category: as many lines as
// fit there, the last one shortened with "…".
TEST(ProductNameLines, ALongNameKeepsToTheLinesThatFit)
{
    QFont font;
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QString longName = QStringLiteral("Organik Tam Buğday Ekmeği ").repeated(12).left(300);
    const struct {
        QString name;
        int width;
        int lines; // that fit
        qsizetype expected;
        bool elided;
    } cases[] = {
        { longName, 220, 1, 1, true },
        { longName, 220, 2, 2, true },
        { QStringLiteral("Çay"), 220, 2, 1, false },
        { QString(300, QLatin1Char('X')), 220, 2, 2, true }, // no word boundary
    };
    for (const auto& c : cases) {
        const QStringList lines = tarvo::catalog::ui::productNameLines(c.name, font, c.width, c.lines * metrics.height() + 2);
        ASSERT_EQ(lines.size(), c.expected) << c.name.left(20).toStdString() << " " << c.lines;
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), c.width) << line.toStdString();
        EXPECT_EQ(lines.last().endsWith(QChar(0x2026)), c.elided) << lines.last().toStdString();
    }
}
