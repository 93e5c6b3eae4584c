/*
 * Checks that what a user may do on the products screen follows from two things together: the
 * user's own rights and whether the catalogue can be changed at the current place. A table of
 * places supplies the mode, the branches and the expected lock, and each test signs in, opens the
 * screen at a place and then looks or acts. One test compares rights with visible controls, one
 * calls actions directly and expects a refusal with the database unchanged, and one shows that
 * counting still works under the lock.
 */
#include "products_screen_fixture.h"

#include "catalog/ui/stock_count_model.h"
#include "catalog/ui/stock_count_screen.h"
#include "core/kit_colors.h"
#include "core/ui/kit_button.h"

#include <QTableView>

using tarvo::catalog::ProductsScreenRights;
using tarvo::catalog::ui::ProductListModel;
using tarvo::catalog::ui::ProductsScreenOptions;
using tarvo::catalog::ui::StockCountModel;

namespace {

// One setting the screen can be opened in, together with the answer expected from it.
struct Place {
    const char* name;
    // Handed to the screen as written, with its spaces and letter case, so the table also covers
    // how the text is read.
    QString mode;
    qint64 activeBranch;
    std::optional<qint64> mainBranch;
    bool supportConsole;
    bool editable; // products may be added, edited and deleted here
};

// Tests pick rows by position (0, 2 and 4), so new rows belong at the end. Spaces and letter case
// don't matter, and an unknown mode acts as local. Under central_hq the catalogue is open when the
// active branch equals the main one (1 and 1) and locked when they differ (2 and 1), but open
// again with branch 0 and no main branch. The support console is open even in central_branch mode.
const QList<Place> kPlaces {
    { "yerel", QStringLiteral("local"), 2, 1, false, true },
    { "bozuk değer yerel sayılır", QStringLiteral("  CENTRAL_HQX "), 2, 1, false, true },
    { "şube", QStringLiteral("central_branch"), 1, 1, false, false },
    { "merkez ana şube", QStringLiteral(" Central_HQ "), 1, 1, false, true },
    { "merkez başka şube", QStringLiteral("central_hq"), 2, 1, false, false },
    { "merkez şubesiz", QStringLiteral("central_hq"), 0, std::nullopt, false, true },
    { "destek konsolu", QStringLiteral("central_branch"), 2, 1, true, true },
};

class ProductsScreenRightsTest : public tarvo::test::ProductsScreenTest {
protected:
    // Must run before open(), since the screen asks for these values while it loads.
    void place(const Place& p)
    {
        catalogMode = p.mode;
        activeBranch = p.activeBranch;
        mainBranch = p.mainBranch;
    }
    void openAt(const Place& p)
    {
        place(p);
        ProductsScreenOptions options;
        options.productsOnly = p.supportConsole;
        options.embedded = p.supportConsole;
        open(options);
    }
    QStringList rowActions() const
    {
        // Reads the first row only, so at least one product must be in the list.
        return screen->productList()->model()->index(0, ProductListModel::actionsColumn).data(ProductListModel::actionsRole).toStringList();
    }
};

TEST_F(ProductsScreenRightsTest, eachRightUnlocksOnlyItsOwnPartAndTheCatalogueLockHoldsBackChangesButNotCounting)
{
    addTracked(QStringLiteral("Çay"), 4);
    for (const Place& p : kPlaces) {
        for (const QString& right : allRights()) {
            SCOPED_TRACE(std::string(p.name) + " / " + right.toStdString());
            // Each round adds another user holding exactly one right, so a control that appears
            // can only come from that right.
            signInWith({ right });
            openAt(p);
            const ProductsScreenRights r = screen->rights();
            // Both halves must hold: the adding right at the branch place matches by name, but
            // editable is false there, so false is expected.
            const bool add = right == QLatin1String("urun_ekleyebilir") && p.editable;
            const bool edit = right == QLatin1String("urun_duzenleyebilir") && p.editable;
            const bool remove = right == QLatin1String("urun_silebilir") && p.editable;
            // Counting leaves out the place on purpose: the catalogue lock doesn't apply to it.
            const bool count = right == QLatin1String("stok_sayimi_yapabilir");
            EXPECT_EQ(r.canAdd, add);
            EXPECT_EQ(r.canEdit, edit);
            EXPECT_EQ(r.canDelete, remove);
            EXPECT_EQ(r.mayCount, count);
            EXPECT_EQ(screen->catalogEditable(), p.editable);

            EXPECT_EQ(screen->newProductButton()->isVisible(), add);
            EXPECT_EQ(rowActions().contains(QStringLiteral("edit")), edit);
            EXPECT_EQ(rowActions().contains(QStringLiteral("delete")), remove);
            EXPECT_EQ(screen->tabBar()->isVisible(), !p.supportConsole);
            // The support console has a single tab and no count screen, so the count checks below
            // would follow a null pointer there.
            if (p.supportConsole) {
                EXPECT_EQ(screen->tabs().size(), 1);
                EXPECT_EQ(screen->stockCount(), nullptr);
            } else {
                screen->selectTab(tarvo::catalog::ProductsTab::stockCount);
                // The count rows must be loaded before the first one is read.
                settle();
                EXPECT_EQ(screen->stockCount()->table()->isColumnHidden(StockCountModel::checkColumn), !count);
                EXPECT_EQ(screen->stockCount()->model()->index(0, StockCountModel::actionColumn).data().toString(),
                    count ? QStringLiteral("Eşitle") : QString());
            }
            // Closes the screen before the next round signs in a different user on the same
            // session.
            screen.reset();
        }
    }
}

TEST_F(ProductsScreenRightsTest, actionsCalledWithoutTheirRightAreRefusedAndWriteNothing)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 12);
    const qint64 sugar = addTracked(QStringLiteral("Şeker"), 5);
    const QString allowedDelete = QStringLiteral("urun_silebilir");

    struct Case {
        const char* name;
        QStringList rights;
        Place place;
        std::function<QCoro::Task<>(tarvo::catalog::ui::ProductsScreen&)> act;
    };
    // Each case leaves a single reason to refuse: either the right is missing where the catalogue
    // is open, or all rights are held where it is locked.
    const QList<Case> cases {
        { "silme hakkı yok", { QStringLiteral("urun_duzenleyebilir") }, kPlaces[0],
            [&](auto& s) { return s.deleteSelectedProducts({ tea, sugar }); } },
        { "şubede silme", allRights(), kPlaces[2], [&](auto& s) { return s.deleteSelectedProducts({ tea }); } },
        { "şubede toplu stok", allRights(), kPlaces[2], [&](auto& s) { return s.setStockOfSelectedProducts({ tea }, 1); } },
        { "merkezin başka şubesinde tek silme", allRights(), kPlaces[4],
            [&](auto& s) { return s.deleteProductConfirmed(s.allProducts().first()); } },
        { "sayım hakkı yok", { QStringLiteral("urun_duzenleyebilir") }, kPlaces[0],
            [&](auto& s) {
                // Enters 3 against a stock of 12, so an equalize that slipped through would change
                // the stock and be noticed below.
                s.countSheet().setCountedText(tea, QStringLiteral("3"));
                return s.equalizeSelectedStock({ tea });
            } },
        { "ekleme hakkı yok", { allowedDelete }, kPlaces[0], [](auto& s) { return s.openProductEditor(std::nullopt); } },
        { "şubede düzenleme", allRights(), kPlaces[2], [](auto& s) { return s.openProductEditor(s.allProducts().first()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        signInWith(c.rights);
        openAt(c.place);
        screen->selectTab(tarvo::catalog::ProductsTab::stockCount);
        settle();
        // The list outlives each screen, so it is emptied to hold only this case's calls.
        dialogCalls.clear();
        // The action is called directly on the screen, so the refusal must come from the action
        // itself and not from a hidden button.
        tarvo::test::await(c.act(*screen));
        const auto bar = waitForBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->text, QStringLiteral("Bu işlem için yetkiniz yok."));
        EXPECT_EQ(bar->rgb, tarvo::core::colors::error.rgb());
        EXPECT_TRUE(dialogCalls.isEmpty());
        // Both products still there, the tea's stock still 12 and no count correction recorded:
        // together these cover the delete, bulk stock and equalize cases.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM products")), 2);
        EXPECT_EQ(stockOf(tea), 12);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'SAYIM_DUZELTMESI'")), 0);
        screen.reset();
    }
}

TEST_F(ProductsScreenRightsTest, aBranchMayStillCountItsStock)
{
    const qint64 tea = addTracked(QStringLiteral("Çay"), 12);
    signInWith({ QStringLiteral("stok_sayimi_yapabilir") });
    // The same locked branch where deleting and editing are refused above. With only the counting
    // right, a count of 9 must still replace the stock of 12.
    openAt(kPlaces[2]);
    screen->selectTab(tarvo::catalog::ProductsTab::stockCount);
    settle();
    screen->countSheet().setCountedText(tea, QStringLiteral("9"));
    tarvo::test::await(screen->applyCountedStockForProduct(tea));
    EXPECT_EQ(stockOf(tea), 9);
    EXPECT_EQ(waitForBar()->text, QStringLiteral("Stok sayımı uygulandı"));
}

} // namespace
