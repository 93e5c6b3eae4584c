/*
 * Builds the settings page the way the program does and follows its two branch cards to the
 * windows they open. The branch screens are installed on the context first, then the page is made,
 * and presses on the cards' buttons must produce top-level dialogs with known object names. The
 * dialogs are searched for among the application's windows, not under the page.
 */
#include "branch_screen_fixture.h"

#include "app/ui/app_screens.h"
#include "app/ui/settings_screens.h"
#include "branches/ui/branch_list_screen.h"
#include "branches/ui/franchise_card.h"
#include "branches/ui/franchise_panel.h"
#include "core/ui/branch_management_card.h"
#include "core/ui/kit_button.h"
#include "settings/ui/settings_page.h"

#include <QApplication>

namespace tarvo::test {
namespace {

// Waits for a visible top-level dialog with this object name and returns it, or null if none
// appears before the wait ends. With several matches the last one listed wins.
QDialog* openWindow(const QString& name)
{
    QDialog* found = nullptr;
    waitFor([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->objectName() == name && dialog->isVisible())
                found = dialog;
        return found != nullptr;
    });
    return found;
}

// The settings page of the program carries the franchise card; "Şubeleri Yönet" of the branch card
// opens the branch list above the page, and its back button closes it again; the franchise card opens
// the franchise panel.
TEST(BranchScreensWiringTest, settingsCardsOpenTheBranchListAndTheFranchisePanel)
{
    BranchRegister reg;
    reg.signInAdmin();
    reg.addBranch(QStringLiteral("Merkez"), 1, 0);
    await(reg.service().reloadBranches());
    app::installBranchScreens(*reg.context);
    EXPECT_TRUE(app::shellServices(*reg.context).branchSwitcher);
    const QVariantMap admin = reg.rows(QStringLiteral("SELECT * FROM users WHERE id = ?"), { reg.adminId }).value(0);
    std::unique_ptr<QWidget> page(app::makeSettingsPage(*reg.context, admin, nullptr));
    auto* settings = qobject_cast<settings::ui::SettingsPage*>(page.get());
    ASSERT_NE(settings, nullptr);
    page->resize(1366, 768);
    page->show();
    auto* franchise = qobject_cast<branches::ui::FranchiseCard*>(settings->card(settings::ui::SettingsCard::franchise));
    ASSERT_NE(franchise, nullptr);
    auto* branchCard = qobject_cast<core::BranchManagementCard*>(settings->card(settings::ui::SettingsCard::branches));
    ASSERT_NE(branchCard, nullptr);

    // A failed ASSERT inside press() leaves only press(), so the check on the window below is what
    // stops the test.
    press(branchCard->manageButton());
    QDialog* list = openWindow(QStringLiteral("branchListWindow"));
    ASSERT_NE(list, nullptr);
    auto* screen = list->findChild<branches::ui::BranchListScreen*>();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));
    // QPointer turns null when its object is destroyed, so the wait below proves that the back
    // button deletes the window and does not merely hide it.
    QPointer<QDialog> closing(list);
    press(screen->backButton());
    EXPECT_TRUE(waitFor([&] { return closing.isNull(); }));

    ASSERT_TRUE(waitFor([&] { return !franchise->isLoading(); }));
    press(franchise->panelButton());
    QDialog* panel = openWindow(QStringLiteral("franchisePanelWindow"));
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->findChild<branches::ui::FranchisePanel*>(), nullptr);
    // The panel window goes first, then the page, and the database is drained last, while the
    // context is still alive.
    delete panel;
    page.reset();
    drainDatabase(reg.context->database());
}

} // namespace
} // namespace tarvo::test
