/*
 * Lays out the branch screens at fixed desktop and phone sizes, checks that their kit buttons are
 * not clipped, and keeps a screenshot of each. One register with three branches, working against
 * an edge that answers with a failure, feeds every screen through the same services object. Each
 * screen goes through the same order: resize, show, wait for loading to end, drain events, then
 * measure or photograph. The card and the phone-width branch list are photographed only.
 */
#include "branch_screen_fixture.h"

#include "branches/ui/branch_list_screen.h"
#include "branches/ui/franchise_card.h"
#include "branches/ui/franchise_panel.h"
#include "branches/ui/phone_branch_pages.h"

#include <QAbstractScrollArea>

namespace tarvo::test {
namespace {

// Every shown kit button of the screen lies whole inside it (none cut by the window's edge).
void expectButtonsWhole(QWidget* screen)
{
    for (core::KitButton* button : screen->findChildren<core::KitButton*>()) {
        // isVisibleTo() asks whether the button would show if the screen does, so buttons on
        // hidden pages are skipped.
        if (!button->isVisibleTo(screen) || qobject_cast<QAbstractScrollArea*>(button->parentWidget()))
            continue;
        bool scrolled = false;
        // Any scroll area between the button and the screen exempts it, since scrolled content may
        // rightly lie outside the window until it is scrolled in.
        for (QWidget* up = button->parentWidget(); up && up != screen; up = up->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(up))
                scrolled = true;
        if (scrolled)
            continue;
        // The rectangle is in screen coordinates and must fit entirely: in a 1366 wide window a
        // 100 wide button passes at x 1266 and fails at 1267.
        const QRect placed(button->mapTo(screen, QPoint(0, 0)), button->size());
        EXPECT_TRUE(screen->rect().contains(placed)) << button->text().toStdString() << " at " << placed.x() << "," << placed.y()
                                                    << " in " << screen->width() << "x" << screen->height();
        // A layout can keep a button inside the window by squeezing it, which the check above
        // would accept, so its width is also held to its own minimum hint.
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
    }
}

// The screens at the desktop sizes and the phone width, with their header buttons whole.
TEST(BranchScreensLookTest, screensFitTheDesktopAndPhoneWidths)
{
    // The edge is declared before the register, which takes its address, and so is destroyed after
    // it.
    BranchEdge edge;
    edge.answerAlways(branchJsonAnswer(200, { { QStringLiteral("success"), false }, { QStringLiteral("message"), QStringLiteral("Ağ yok.") } }));
    BranchRegister reg(edge.baseUrl());
    reg.signInAdmin();
    reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    reg.addBranch(QStringLiteral("Kadıköy Moda Caddesi Şubesi"), 0, 1, QStringLiteral("TARVO-K1D2"));
    reg.addBranch(QStringLiteral("Balgat"), 0, 2);
    await(reg.service().reloadBranches());
    const branches::ui::BranchScreenServices services = app::branchScreenServices(*reg.context);
    for (const QSize size : { QSize(1366, 768), QSize(1024, 700) }) {
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        branches::ui::BranchListScreen list(services);
        list.resize(size);
        list.show();
        ASSERT_TRUE(waitFor([&] { return !list.isLoading(); }));
        // Qt posts layout changes as events, so geometry is measured only after these have been
        // handled.
        drainEvents();
        expectButtonsWhole(&list);
        keepScreenshot(&list, QStringLiteral("branch_list_") + tag);

        branches::ui::FranchisePanel panel(services);
        panel.resize(size);
        panel.show();
        ASSERT_TRUE(waitFor([&] { return !panel.isLoading(); }));
        drainEvents();
        expectButtonsWhole(&panel);
        keepScreenshot(&panel, QStringLiteral("franchise_panel_") + tag);
    }
    branches::ui::FranchiseCard card(services);
    card.resize(560, 380);
    card.show();
    ASSERT_TRUE(waitFor([&] { return !card.isLoading(); }));
    drainEvents();
    keepScreenshot(&card, QStringLiteral("franchise_card"));

    const QVariantMap admin = reg.rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { reg.adminId }).value(0);
    for (const int width : { 390, 360 }) {
        const QString tag = QString::number(width);
        branches::ui::CentralPanelScreen central(services, admin, {});
        central.resize(width, 844);
        central.show();
        ASSERT_TRUE(waitFor([&] { return !central.isLoading(); }));
        drainEvents();
        expectButtonsWhole(&central);
        keepScreenshot(&central, QStringLiteral("central_panel_") + tag);

        branches::ui::MobileBranchesScreen dashboard(services, admin);
        dashboard.resize(width, 844);
        dashboard.show();
        ASSERT_TRUE(waitFor([&] { return !dashboard.isLoading(); }));
        drainEvents();
        expectButtonsWhole(&dashboard);
        keepScreenshot(&dashboard, QStringLiteral("franchise_phone_") + tag);

        branches::ui::BranchListScreen list(services);
        list.resize(width, 844);
        list.show();
        ASSERT_TRUE(waitFor([&] { return !list.isLoading(); }));
        drainEvents();
        keepScreenshot(&list, QStringLiteral("branch_list_") + tag);
    }
    // Runs while the register and its context still exist; both are destroyed when the test
    // returns.
    drainDatabase(reg.context->database());
}

} // namespace
} // namespace tarvo::test
