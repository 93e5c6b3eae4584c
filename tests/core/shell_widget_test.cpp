/*
 * Drives a MainShell inside a ShellWorld, whose window manager records the calls it receives, and
 * checks that kiosk mode, section, menu and rail stay in step. openShell signs a user in to the
 * world and shows a shell; the tests then act through clicks, selectSection or the world's own
 * fields. Entering and leaving kiosk mode runs through the event loop, so its results are awaited
 * with waitFor, and drainEvents gives queued work its turn before a check that nothing happened.
 * The world is declared before the shells, so it is still there when they are destroyed.
 */
#include "shell_fixture.h"

#include "core/ui/access_denied_view.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/section_placeholder.h"

#include "support/await.h"
#include "support/waits.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;
using core::AppSection;
using core::MainShell;
using test::rights;
using test::userWith;
using test::waitFor;

namespace {

// The order matters because the recorded calls are compared as whole lists: the title bar goes
// before the window turns full screen.
const QStringList kEnterCalls { QStringLiteral("init"), QStringLiteral("titleBar(hidden,buttons hidden)"),
    QStringLiteral("fullScreen(on)") };
// Leaving undoes the two steps in reverse, full screen first and the title bar last.
const QStringList kLeaveCalls { QStringLiteral("init"), QStringLiteral("fullScreen(off)"),
    QStringLiteral("titleBar(normal,buttons visible)") };

const QString kKioskDelay = QLatin1String(MainShell::kKioskDelayTimerName);

// Ends every pause before kiosk mode now, as if its time had passed.
void endKioskPauses(MainShell& shell)
{
    // Quick section changes may leave several pauses or none, so the loop fires whatever it finds;
    // timers deeper in the widget tree are not touched.
    for (QTimer* pause : shell.findChildren<QTimer*>(kKioskDelay, Qt::FindDirectChildrenOnly))
        test::fireTimer(pause);
}

QStringList labelTexts(QWidget* root)
{
    QStringList texts;
    for (auto* label : root->findChildren<core::KitLabel*>())
        texts.append(label->text());
    return texts;
}

// The session id is set before the shell is built, because a shell whose user differs from the
// signed-in id does not change sections. The default width of 1280 is above the 1100 boundary of
// the layout test, so the rail has its full width. The caller owns the shell and must keep the
// world alive longer.
std::unique_ptr<MainShell> openShell(test::ShellWorld& world, const QVariantMap& user, int width = 1280)
{
    world.signedInId = user.value(QStringLiteral("id")).toLongLong();
    auto shell = std::make_unique<MainShell>(world.services(), user);
    shell->resize(width, 800);
    shell->show();
    return shell;
}

// The cashier's single right leads straight to sales, which asks for kiosk mode. The
// administrator's rights map is empty, yet the layout test finds thirteen rail entries: the role
// alone opens them.
const QVariantMap kCashier = userWith(2, QStringLiteral("USER"), rights({ { "satis", "satis_yapabilir" } }));
const QVariantMap kAdmin = userWith(1, QStringLiteral("ADMIN"), {});

} // namespace

TEST(ShellKiosk, CashierStartsInSalesAndTheWindowEntersKioskModeAfterTheFrame)
{
    test::ShellWorld world;
    auto shell = openShell(world, kCashier);
    EXPECT_EQ(shell->section(), AppSection::pos);
    EXPECT_TRUE(shell->kioskWanted());
    EXPECT_TRUE(shell->isKioskLayout());
    EXPECT_FALSE(shell->rail()->isVisible());
    // The pause starts after the first frame; the window is left alone until it ends.
    QTimer* pause = nullptr;
    // The predicate also stores the timer it finds. Firing it by hand below spares the test the
    // 400 ms, whose length is checked on the interval instead.
    ASSERT_TRUE(waitFor([&] { return (pause = test::namedTimer(shell.get(), kKioskDelay)) != nullptr; }));
    EXPECT_EQ(pause->interval(), 400);
    EXPECT_TRUE(world.windowManager.calls.isEmpty()) << "before the pause ends";
    ASSERT_TRUE(test::fireTimer(pause));
    ASSERT_TRUE(waitFor([&] { return world.windowManager.calls.size() == 3; }));
    EXPECT_EQ(world.windowManager.calls, kEnterCalls);
    EXPECT_TRUE(world.kiosk.isInKiosk());

    // The placeholder of the sales section holds the way back to the menu.
    auto* placeholder = qobject_cast<core::SectionPlaceholder*>(shell->sectionScreen());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->titleLabel()->text(), QStringLiteral("Satış (POS)"));
    ASSERT_NE(placeholder->backToMenuButton(), nullptr);
    EXPECT_EQ(placeholder->backToMenuButton()->text(), QStringLiteral("Menüye dön"));
    QTest::mouseClick(placeholder->backToMenuButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !world.kiosk.isInKiosk(); }));
    // Six calls by now, three in and three out. Leaving through the placeholder changes the layout
    // and the window but not the section.
    EXPECT_EQ(world.windowManager.calls, kEnterCalls + kLeaveCalls);
    EXPECT_FALSE(shell->kioskWanted());
    EXPECT_TRUE(shell->rail()->isVisible());
    EXPECT_EQ(shell->section(), AppSection::pos);
}

TEST(ShellKiosk, WithTheCustomerDisplayOpenTheWindowStaysNormal)
{
    test::ShellWorld world;
    world.displayOpen = true;
    auto shell = openShell(world, kCashier);
    // The wish for kiosk mode may still stand right after opening, hence the wait. Draining the
    // events afterwards gives a late pause or window call the chance to show itself.
    ASSERT_TRUE(waitFor([&] { return !shell->kioskWanted(); }));
    test::drainEvents();
    EXPECT_EQ(test::namedTimer(shell.get(), kKioskDelay), nullptr);
    EXPECT_TRUE(world.windowManager.calls.isEmpty()) << world.windowManager.calls.join(' ').toStdString();
    EXPECT_TRUE(shell->rail()->isVisible());
    EXPECT_EQ(shell->section(), AppSection::pos);
}

TEST(ShellKiosk, SwitchingSectionsLeavesAndEntersKioskMode)
{
    test::ShellWorld world;
    // Slow window calls would overlap if a leave started while an enter was still under way;
    // maxRunning below would then exceed 1.
    world.windowManager.delay = 20ms;
    const QVariantMap user = userWith(3, QStringLiteral("USER"), rights({ { "satis", "x" }, { "urunler", "y" } }));
    auto shell = openShell(world, user);
    ASSERT_TRUE(waitFor([&] { return world.kiosk.isInKiosk(); }));
    shell->selectSection(AppSection::products);
    EXPECT_FALSE(shell->kioskWanted());
    EXPECT_TRUE(shell->rail()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !world.kiosk.isInKiosk(); }));
    // Into the sales section from the menu: kiosk mode once the frame and the pause are over.
    auto* posEntry = shell->rail()->entries().first();
    ASSERT_EQ(posEntry->section(), AppSection::pos);
    QTest::mouseClick(posEntry, Qt::LeftButton);
    EXPECT_TRUE(shell->kioskWanted());
    ASSERT_TRUE(waitFor([&] { return world.kiosk.isInKiosk(); }));
    EXPECT_EQ(world.windowManager.calls, kEnterCalls + kLeaveCalls + kEnterCalls);
    EXPECT_EQ(world.windowManager.maxRunning, 1);

    // Leaving again before the pause is over ends in a normal window.
    shell->selectSection(AppSection::products);
    // No events run between these changes, so anything the short visit to sales set going meets a
    // shell that has already left it.
    shell->selectSection(AppSection::pos);
    shell->selectSection(AppSection::products);
    test::drainEvents();
    endKioskPauses(*shell);
    // Zero running calls can also mean that none has started yet, so the events are drained once
    // more before the state is checked.
    ASSERT_TRUE(waitFor([&] { return world.windowManager.running == 0; }));
    test::drainEvents();
    EXPECT_FALSE(world.kiosk.isInKiosk());
    EXPECT_FALSE(world.windowManager.fullScreen);
}

TEST(ShellKiosk, SigningOutFromSalesRestoresTheWindow)
{
    test::ShellWorld world;
    auto shell = openShell(world, kCashier);
    ASSERT_TRUE(waitFor([&] { return world.kiosk.isInKiosk(); }));
    shell->logout(); // the rail is hidden in kiosk mode: the sales screen signs out
    EXPECT_EQ(world.signInShown, 1);
    EXPECT_FALSE(world.signedInId.has_value());
    // The window must get back to normal with the shell already gone; the kiosk state is read from
    // the world, which remains.
    shell.reset(); // the sign-in page takes the shell's place
    ASSERT_TRUE(waitFor([&] { return !world.kiosk.isInKiosk(); }));
    EXPECT_FALSE(world.windowManager.fullScreen);
    EXPECT_FALSE(world.windowManager.titleBarHidden);
    EXPECT_EQ(world.jobsRunning, 0);
}

TEST(ShellLifecycle, CloudJobsRunExactlyOnceAcrossSignOutAndSignIn)
{
    test::ShellWorld world;
    auto first = openShell(world, kAdmin);
    EXPECT_EQ(world.jobsRunning, 3);
    {
        // A second shell while the jobs run starts nothing more.
        auto second = std::make_unique<MainShell>(world.services(), kAdmin);
        EXPECT_EQ(world.jobStarts, 3);
        // The shell that started the jobs goes first, then the one that joined them. The count is
        // read once both are gone.
        first.reset();
        second.reset();
    }
    EXPECT_EQ(world.jobsRunning, 0);
    auto again = openShell(world, kAdmin);
    EXPECT_EQ(world.jobsRunning, 3);
    EXPECT_EQ(world.jobStarts, 6);
    // The register list is asked for once per shell, after its first frame.
    ASSERT_TRUE(waitFor([&] { return world.listRegistersCalls >= 1; }));
    test::drainEvents();
    // The first two shells were gone before the test ran the event loop, so the single call is
    // that of the third. The drain before it leaves room for an unwanted second call.
    EXPECT_EQ(world.listRegistersCalls, 1);
}

TEST(ShellLifecycle, LeavingRestaurantModeMovesTheSection)
{
    test::ShellWorld world;
    // Set as a plain field because no shell is listening yet; later changes go through setMode,
    // which the shell follows.
    world.profile.mode = core::BusinessOperationMode::restaurant;
    const QVariantMap user = userWith(4, QStringLiteral("USER"), rights({ { "restoran", "x" }, { "urunler", "y" } }));
    auto shell = openShell(world, user);
    EXPECT_EQ(shell->section(), AppSection::restaurant);
    EXPECT_EQ(shell->menu().size(), 2);
    world.profile.setMode(core::BusinessOperationMode::retail);
    EXPECT_EQ(shell->section(), AppSection::products);
    EXPECT_EQ(shell->menu().size(), 1);
    EXPECT_EQ(shell->rail()->entries().size(), 1);
    EXPECT_EQ(qobject_cast<core::SectionPlaceholder*>(shell->sectionScreen())->titleLabel()->text(),
        QStringLiteral("Ürün Yönetimi"));
    // The mode coming back only redraws the menu; the section stays.
    world.profile.setMode(core::BusinessOperationMode::restaurant);
    EXPECT_EQ(shell->section(), AppSection::products);
    EXPECT_EQ(shell->menu().size(), 2);
    EXPECT_TRUE(world.windowManager.calls.isEmpty());
}

TEST(ShellLifecycle, AUserWithoutRightsGetsSalesWithoutKioskAndTheAccessDeniedPage)
{
    test::ShellWorld world;
    // The one right has the value pasif and opens no section. Sales is then just the fallback: it
    // is named as the section, but the access-denied page stands in its place and kiosk mode is
    // not wanted.
    auto shell = openShell(world, userWith(5, QStringLiteral("USER"), rights({ { "hesap", "pasif" } })));
    EXPECT_EQ(shell->section(), AppSection::pos);
    EXPECT_FALSE(shell->kioskWanted());
    EXPECT_TRUE(shell->rail()->isVisible());
    ASSERT_NE(shell->rail()->emptyMenuLabel(), nullptr);
    EXPECT_EQ(shell->rail()->emptyMenuLabel()->text(), QStringLiteral("Erişim yetkiniz bulunmuyor."));
    EXPECT_TRUE(shell->rail()->logoutButton()->isVisible());
    auto* denied = qobject_cast<core::AccessDeniedView*>(shell->sectionScreen());
    ASSERT_NE(denied, nullptr);
    QTest::mouseClick(denied->button(), Qt::LeftButton);
    test::drainEvents();
    endKioskPauses(*shell);
    test::drainEvents();
    EXPECT_EQ(shell->section(), AppSection::pos);
    EXPECT_TRUE(world.windowManager.calls.isEmpty());
}

TEST(ShellLifecycle, ASessionThatNoLongerMatchesClosesEverySection)
{
    test::ShellWorld world;
    auto shell = openShell(world, kAdmin);
    EXPECT_EQ(shell->section(), AppSection::dashboard);
    // The shell was built for user 1. With 42 signed in, the request is ignored and the section
    // stays where it was.
    world.signedInId = 42;
    shell->selectSection(AppSection::products);
    EXPECT_EQ(shell->section(), AppSection::dashboard);
}

TEST(ShellLifecycle, TheSignedInUsersReloadedRowReplacesTheShellsRecord)
{
    test::ShellWorld world;
    auto shell = openShell(world, kCashier);
    auto sections = [&] {
        QList<AppSection> listed;
        for (const core::SectionMenuEntry& entry : shell->menu())
            listed.append(entry.section);
        return listed;
    };
    ASSERT_FALSE(sections().contains(AppSection::products));

    const auto withProducts = rights({ { "satis", "satis_yapabilir" }, { "urunler", "liste_gorebilir" } });
    // The row of user 3 carries the products right but the shell belongs to user 2, so neither the
    // menu nor the stored record may change.
    shell->replaceSignedInUser(userWith(3, QStringLiteral("USER"), withProducts));
    EXPECT_FALSE(sections().contains(AppSection::products));
    EXPECT_EQ(shell->user().value(QStringLiteral("id")).toLongLong(), 2);

    shell->replaceSignedInUser(userWith(2, QStringLiteral("USER"), withProducts));
    EXPECT_TRUE(sections().contains(AppSection::products));
    shell->selectSection(AppSection::products);
    EXPECT_EQ(shell->section(), AppSection::products);
}

TEST(ShellLayout, RailWidthFollowsTheWindowAndTheFooterNamesTheUser)
{
    test::ShellWorld world;
    auto shell = openShell(world, kAdmin);
    // The widths sit on both sides of the boundaries at 900 and 1100: 899 gives the compact rail
    // of 68, 900 the one of 200, 1100 the one of 280. Going from 1100 back to 1099 also checks
    // that the rail shrinks again.
    const struct {
        int width;
        int rail;
        bool compact;
    } cases[] = { { 899, 68, true }, { 900, 200, false }, { 1100, 280, false }, { 1099, 200, false } };
    for (const auto& c : cases) {
        shell->resize(c.width, 800);
        QCoreApplication::processEvents();
        EXPECT_EQ(shell->rail()->width(), c.rail) << c.width;
        EXPECT_EQ(shell->rail()->isCompact(), c.compact) << c.width;
    }
    shell->resize(1280, 800);
    QCoreApplication::processEvents();
    const QStringList texts = labelTexts(shell->rail());
    EXPECT_TRUE(texts.contains(QStringLiteral("Ayşe Kaya")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Yönetici · Oturum açık")));
    EXPECT_EQ(shell->rail()->logoutButton()->text(), QStringLiteral("Çıkış Yap"));
    EXPECT_EQ(shell->rail()->entries().size(), 13);
    shell->resize(800, 800);
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->rail()->userCard()->toolTip(), QStringLiteral("Ayşe Kaya · Yönetici"));
    EXPECT_EQ(shell->rail()->logoutButton()->toolTip(), QStringLiteral("Çıkış Yap"));
    EXPECT_EQ(shell->rail()->entries().first()->toolTip(), QStringLiteral("Dashboard"));
}
