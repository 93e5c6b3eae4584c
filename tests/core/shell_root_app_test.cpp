#include "shell_fixture.h"

#include "app/ui/main_window_frame.h"
#include "core/pos_preferences.h"
#include "core/ui/kit_button.h"
#include "core/ui/kit_label.h"
#include "core/ui/root_application.h"
#include "core/ui/welcome_page.h"

#include "support/temp_data_folder.h"
#include "support/waits.h"
#include "support/test_screen.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;
using core::RootApplication;

namespace {

using test::waitFor;

// The desktop sign-in stand-in: like the real page, it puts the signed-in home in its own place.
class FakeSignIn : public QWidget {
public:
    explicit FakeSignIn(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("desktopSignIn"));
    }
    // Needs the page to sit directly in a QStackedWidget. The assertion ends only this method when
    // it does not, and the caller goes on.
    void signIn(QWidget* next)
    {
        auto* stack = qobject_cast<QStackedWidget*>(parentWidget());
        ASSERT_NE(stack, nullptr);
        // The new page goes in and becomes current before the old one leaves, so the stack is
        // never empty and shows no other page in between.
        stack->insertWidget(stack->indexOf(this), next);
        stack->setCurrentWidget(next);
        // removeWidget() neither deletes nor reparents the page, hence the hide and the deferred
        // deletion after it.
        stack->removeWidget(this);
        hide();
        deleteLater();
    }
};

// The order of the members matters: the folders come before the database in them, and the database
// before the preferences that refer to it.
struct RootWorld {
    test::TempFolders folders;
    std::unique_ptr<data::DatabaseService> database = test::makeDatabase(folders.dataFolder());
    core::PosPreferences preferences { *database };
    test::ShellWorld shell;
    bool withPhone = false;
    // Left empty it means a start without an update check; set it before open(), which copies it
    // into the pages.
    std::function<QCoro::Task<>(std::function<void()>)> updateCheck;

    // The returned root uses the preferences and the shell services of this world, so it must be
    // destroyed before the world; the tests get that by declaring the world first.
    std::unique_ptr<RootApplication> open(int width)
    {
        core::RootPages pages;
        pages.desktopSignIn = [](QWidget* parent) { return new FakeSignIn(parent); };
        // Without a phone page the desktop sign-in is used at phone widths too.
        if (withPhone) {
            pages.phoneSignIn = [](QWidget* parent) {
                auto* page = new QWidget(parent);
                page->setObjectName(QStringLiteral("phoneSignIn"));
                return page;
            };
        }
        pages.runStartupUpdateCheck = updateCheck;
        auto root = std::make_unique<RootApplication>(preferences, pages, shell.services());
        // Sized before it is shown, so the first layout is already the one for the width under
        // test.
        root->resize(width, 760);
        root->show();
        QCoreApplication::processEvents();
        return root;
    }
};

// An update check whose task does not finish in any useful time. With callBack set it reports
// through fetched after 50 ms, which separates the report from the end of the task.
QCoro::Task<> neverEnding(std::function<void()> fetched, bool callBack)
{
    if (callBack) {
        auto pause = QCoro::sleepFor(50ms);
        co_await pause;
        fetched();
    }
    auto endless = QCoro::sleepFor(60s);
    co_await endless;
}

QCoro::Task<> failingCheck(std::function<void()>)
{
    throw std::runtime_error("sunucu yok");
    // Not reached, but it makes the function a coroutine, so the exception travels in the task and
    // is not thrown at the caller directly.
    co_return;
}

// Returns the page the width switch shows after the welcome page, or null when there is no welcome
// page or the home is not a width switch. Callers check for null before they use it.
QWidget* passWelcome(RootApplication& root)
{
    core::WelcomePage* welcome = root.startGate()->welcomePage();
    EXPECT_NE(welcome, nullptr);
    if (!welcome)
        return nullptr;
    EXPECT_EQ(welcome->titleLabel()->text(), QStringLiteral("Hoş Geldiniz"));
    EXPECT_EQ(welcome->startButton()->text(), QStringLiteral("Başlayın"));
    QTest::mouseClick(welcome->startButton(), Qt::LeftButton);
    // The gate does not have to move on within the click itself, so the helper waits for it before
    // it asks for the sign-in home.
    EXPECT_TRUE(waitFor([&] { return root.startGate()->welcomePassed(); }));
    QCoreApplication::processEvents();
    auto* home = qobject_cast<core::WidthSwitch*>(root.startGate()->signInHome());
    return home ? home->currentPage() : nullptr;
}

} // namespace

TEST(ShellRootApp, WelcomeLeadsToTheSignInThatFitsTheWidth)
{
    // 600 is the first desktop width and 599 the last phone width; the third case has the phone
    // width but no phone page to show.
    const struct {
        int width;
        bool withPhone;
        const char* page;
    } cases[] = { { 600, true, "desktopSignIn" }, { 599, true, "phoneSignIn" }, { 599, false, "desktopSignIn" } };
    for (const auto& c : cases) {
        RootWorld world;
        world.withPhone = c.withPhone;
        auto root = world.open(c.width);
        QWidget* page = passWelcome(*root);
        ASSERT_NE(page, nullptr) << c.width;
        EXPECT_EQ(page->objectName(), QString::fromLatin1(c.page)) << c.width << " " << c.withPhone;
    }
    {
        // Resizing across 600 switches the layout of the same gate.
        RootWorld world;
        world.withPhone = true;
        auto root = world.open(800);
        passWelcome(*root);
        // Fetched once and used after both resizes, so the switch itself has to survive them and
        // only its current page may change.
        auto* home = qobject_cast<core::WidthSwitch*>(root->startGate()->signInHome());
        root->resize(500, 760);
        QCoreApplication::processEvents();
        EXPECT_EQ(home->currentPage()->objectName(), QStringLiteral("phoneSignIn"));
        root->resize(700, 760);
        QCoreApplication::processEvents();
        EXPECT_EQ(home->currentPage()->objectName(), QStringLiteral("desktopSignIn"));
    }
}

TEST(ShellRootApp, SignInHandsTheWindowToTheShellAndSignOutBringsBackTheSignIn)
{
    RootWorld world;
    auto root = world.open(1280);
    // FakeSignIn has no Q_OBJECT macro, so qobject_cast cannot be used to reach it.
    auto* signIn = dynamic_cast<FakeSignIn*>(passWelcome(*root));
    ASSERT_NE(signIn, nullptr);
    const QVariantMap admin = test::userWith(1, QStringLiteral("ADMIN"), {});
    // The session comes before the home is built, because the sections are open only to the user
    // who is signed in.
    world.shell.signedInId = 1;
    signIn->signIn(root->buildUserHome(admin, signIn->parentWidget()));
    // The welcome chain goes; the home is the window's page.
    ASSERT_TRUE(waitFor([&] { return qobject_cast<core::WidthSwitch*>(root->currentPage()) != nullptr; }));
    // The welcome chain is removed and not merely hidden behind the home.
    EXPECT_EQ(root->pages()->count(), 1);
    auto* shell = root->currentPage()->findChild<core::MainShell*>();
    EXPECT_EQ(shell->section(), core::AppSection::dashboard);
    // The three cloud jobs of ShellWorld started with the shell.
    EXPECT_EQ(world.shell.jobsRunning, 3);

    // Sign-out: the sign-in page in the shell's place, not the welcome page.
    QTest::mouseClick(shell->rail()->logoutButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return root->currentPage()->objectName() == QLatin1String("desktopSignIn"); }));
    QPointer<core::MainShell> gone(shell);
    ASSERT_TRUE(waitFor([&] { return !gone; }));
    // The jobs may stop later than the sign-in page appears, so this is waited for on its own.
    ASSERT_TRUE(waitFor([&] { return world.shell.jobsRunning == 0; }));
    // Sign-out cleared the session through the clearStaffSession callback.
    EXPECT_FALSE(world.shell.signedInId.has_value());
    EXPECT_EQ(root->pages()->count(), 1);

    // And in again: one shell, the jobs once.
    world.shell.signedInId = 1;
    // The cast relies on the object name checked above, which only the FakeSignIn pages carry
    // here.
    auto* again = static_cast<FakeSignIn*>(root->currentPage());
    again->signIn(root->buildUserHome(admin, again->parentWidget()));
    ASSERT_TRUE(waitFor([&] { return root->currentPage()->findChild<core::MainShell*>() != nullptr; }));
    EXPECT_EQ(root->pages()->count(), 1);
    EXPECT_EQ(world.shell.jobsRunning, 3);
    // Three starts for each of the two sign-ins, with three jobs running now: the first set was
    // stopped and not doubled.
    EXPECT_EQ(world.shell.jobStarts, 6);
}

// Three ways for the overlay to go: no check at all, a check that reports back, and a check that
// fails.
TEST(ShellRootApp, UpdateOverlayCoversTheWindowUntilTheCheckAnswers)
{
    {
        RootWorld world;
        auto root = world.open(1000);
        EXPECT_FALSE(root->updateCheckWrapper()->updateCheckRunning()); // no update check: cleared at once
        EXPECT_FALSE(root->updateCheckWrapper()->overlay()->isVisible());
    }
    {
        RootWorld world;
        world.updateCheck = [](std::function<void()> fetched) { return neverEnding(std::move(fetched), true); };
        auto root = world.open(1000);
        EXPECT_TRUE(root->updateCheckWrapper()->updateCheckRunning());
        EXPECT_TRUE(root->updateCheckWrapper()->overlay()->isVisible());
        // The task itself is still in its 60 s sleep here, so it is the callback that lifts the
        // overlay and not the end of the check.
        EXPECT_TRUE(waitFor([&] { return !root->updateCheckWrapper()->updateCheckRunning(); }));
        EXPECT_FALSE(root->updateCheckWrapper()->overlay()->isVisible());
    }
    {
        RootWorld world;
        world.updateCheck = [](std::function<void()> fetched) { return failingCheck(std::move(fetched)); };
        auto root = world.open(1000);
        // An exception from the check also releases the window, so a failed check does not keep
        // the user out.
        EXPECT_TRUE(waitFor([&] { return !root->updateCheckWrapper()->updateCheckRunning(); }));
    }
}

TEST(ShellRootApp, TextScaleRescalesEveryOpenScreen)
{
    RootWorld world;
    auto root = world.open(1280);
    core::WelcomePage* welcome = root->startGate()->welcomePage();
    // Sizes are taken before the scale changes, so the checks below compare ratios and do not
    // depend on the styles' own numbers.
    const qreal title = welcome->titleLabel()->style().size;
    const qreal button = welcome->startButton()->buttonStyle().textSize;
    const qreal appFont = QApplication::font().pointSizeF();

    // A screen that is not part of the root application rescales too.
    core::KitLabel other(QStringLiteral("Diğer"), { 20, 400, Qt::black });
    other.show();
    QCoreApplication::processEvents();

    core::PosPreferenceValues values = world.preferences.values();
    values.fontScalePercent = 130;
    world.preferences.assign(values);
    // No events are processed after assign(), so widgets that are already open have to be rescaled
    // within that call.
    EXPECT_NEAR(welcome->titleLabel()->style().size, title * 1.3, 0.01);
    EXPECT_NEAR(welcome->startButton()->buttonStyle().textSize, button * 1.3, 0.01);
    // 20 at 130 percent is 26.
    EXPECT_NEAR(other.style().size, 26, 0.01);
    EXPECT_NEAR(QApplication::font().pointSizeF(), appFont * 1.3, 0.01);

    // A label made while the scale is on takes it when it is shown.
    core::KitLabel later(QStringLiteral("Sonra"), { 10, 400, Qt::black });
    later.show();
    QCoreApplication::processEvents();
    EXPECT_NEAR(later.style().size, 13, 0.01);

    values.fontScalePercent = 85;
    world.preferences.assign(values);
    // Scaled from the label's own size: 20 at 85 percent is 17, where scaling the current 26 would
    // give 22.1.
    EXPECT_NEAR(other.style().size, 17, 0.01);
    EXPECT_NEAR(later.style().size, 8.5, 0.01);
    // The preference still says 85 percent; it is the end of the root application that takes the
    // scale away.
    root.reset();
    EXPECT_NEAR(other.style().size, 20, 0.01); // back to its own size without the root
    EXPECT_NEAR(QApplication::font().pointSizeF(), appFont, 0.01);
}

// The program's window on the smallest screen it is made for (1024 x 700) and on one below that
// (the test program's own 800 x 800 screen): maximised on the screen, and the welcome page's
// "Başlayın" inside the window, where the small screen scrolls the page instead of cutting it.
TEST(ShellRootApp, TheWindowFitsItsScreenWithTheWelcomeButtonInIt)
{
    if (!test::onTestScreen()) {
        // Runs this test again on a screen of the minimum size, and then goes on with the checks
        // on the present screen as well.
        EXPECT_TRUE(test::rerunOnScreen({ 1024, 700 }));
    }
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Taken from the available area, so a screen counts as too small when either side falls short.
    const bool belowMinimum = area.width() < 1024 || area.height() < 700;
    // Declared before the frame, so the preferences and services outlive the window that uses
    // them.
    RootWorld world;
    core::RootPages pages;
    pages.desktopSignIn = [](QWidget* parent) { return new FakeSignIn(parent); };
    pages.runStartupUpdateCheck = world.updateCheck;
    app::ui::MainWindowFrame frame;
    auto* root = new RootApplication(world.preferences, pages, world.shell.services());
    frame.setPage(root, QSize(1024, 700));
    frame.showOnAvailableArea();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    // Allows 8 pixels of width for the window's edges and waits, since a window system may resize
    // the window after it was shown.
    EXPECT_TRUE(waitFor([&] { return area.contains(frame.frameGeometry()) && frame.width() >= area.width() - 8; }))
        << frame.frameGeometry().width() << "x" << frame.frameGeometry().height();
    // The page keeps its minimum size even when the window is smaller; the frame's scroll area
    // makes up the difference.
    EXPECT_GE(root->width(), 1024);
    EXPECT_GE(root->height(), 700);
    // Below the minimum the page scrolls sideways instead of being cut.
    if (belowMinimum) {
        EXPECT_GT(frame.scrollArea()->horizontalScrollBar()->maximum(), 0);
    }

    core::WelcomePage* welcome = root->startGate()->welcomePage();
    ASSERT_TRUE(welcome);
    core::KitButton* start = welcome->startButton();
    ASSERT_TRUE(waitFor([&] { return start->isVisible(); }));
    // On a small screen the button may start outside the viewport, so it is scrolled in before its
    // place is measured.
    frame.scrollArea()->ensureWidgetVisible(start);
    const QRect inWindow(start->mapTo(&frame, QPoint(0, 0)), start->size());
    EXPECT_TRUE(frame.rect().contains(inWindow)) << inWindow.x() << "," << inWindow.y() << " below minimum: " << belowMinimum;
    // The visible region leaves out what parents clip or other widgets cover, so equality means
    // the whole button can be seen.
    EXPECT_EQ(start->visibleRegion().boundingRect(), start->rect());
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return root->startGate()->welcomePassed(); }));
}

// On a phone the four feature cards stand one a row, more than the screen holds: the block above the
// button scrolls to each card, while "Başlayın" stays whole on the screen.
TEST(ShellRootApp, OnAPhoneTheWelcomeCardsScrollAndTheButtonStaysOnScreen)
{
    for (const QSize size : { QSize(360, 740), QSize(400, 860) }) {
        SCOPED_TRACE(size.width());
        core::WelcomePage page;
        page.resize(size);
        page.show();
        // Positions are read only after the entrance animation has ended.
        ASSERT_TRUE(waitFor([&] { return page.entranceProgress() >= 1.0; }));
        auto* scroll = page.findChild<QScrollArea*>(QStringLiteral("welcomeScroll"));
        ASSERT_NE(scroll, nullptr);
        // Measured before anything is scrolled: the button has to be in view from the start.
        const QRect button(page.startButton()->mapTo(&page, QPoint(0, 0)), page.startButton()->size());
        EXPECT_TRUE(page.rect().contains(button)) << button.y() << "+" << button.height();
        const QList<core::KitLabel*> labels = scroll->widget()->findChildren<core::KitLabel*>();
        // Looks up a card by its title, to have a label that the scroll area must be able to bring
        // into view.
        const auto last = std::find_if(labels.cbegin(), labels.cend(),
            [](const core::KitLabel* label) { return label->text() == QStringLiteral("Çoklu Platform"); });
        // Comes before the iterator is dereferenced, because a changed title would otherwise read
        // past the list.
        ASSERT_NE(last, labels.cend());
        scroll->ensureWidgetVisible(*last);
        QCoreApplication::processEvents();
        // The label's rectangle in viewport coordinates, after the events have settled the scroll.
        const QRect shown(scroll->viewport()->mapFromGlobal((*last)->mapToGlobal(QPoint(0, 0))), (*last)->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << shown.y();
        // The cards fit the width, so the page moves up and down only.
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    }
}

// Each card's two-line text shows whole, on a laptop as on a phone: the cards grow to their lines.
TEST(ShellRootApp, TheWelcomeCardsShowTheirTextsWhole)
{
    for (const QSize size : { QSize(1366, 768), QSize(1024, 700), QSize(400, 860) }) {
        SCOPED_TRACE(size.width());
        core::WelcomePage page;
        page.resize(size);
        page.show();
        ASSERT_TRUE(waitFor([&] { return page.entranceProgress() >= 1.0; }));
        // Counts the labels found, since the loop would pass without checking anything if the
        // texts changed.
        int checked = 0;
        for (const core::KitLabel* label : page.findChildren<core::KitLabel*>()) {
            // Picks the card texts by one phrase each; other labels on the page are skipped.
            if (!label->text().contains(QStringLiteral("stok takibi")) && !label->text().contains(QStringLiteral("veresiye"))
                && !label->text().contains(QStringLiteral("müşteri ekranı")))
                continue;
            ++checked;
            const QWidget* card = label->parentWidget();
            const QRect inCard(label->mapTo(card, QPoint(0, 0)), label->size());
            // heightForWidth() gives the height the wrapped text needs at its present width, so a
            // label lower than that would cut off a line.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
            // A label of full height could still reach beyond its card, so its lower edge is
            // compared in the card's own coordinates.
            EXPECT_LE(inCard.bottom(), card->rect().bottom()) << label->text().toStdString();
        }
        EXPECT_EQ(checked, 3);
    }
}
