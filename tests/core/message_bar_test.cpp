/*
 * Shows message bars on small test pages and checks their order, duration, place and colour.
 * Messages go to a host on the nearest marked page, or on the window when there is none; the host
 * shows one bar and keeps the rest waiting. One timer in the host is armed again for each bar, so
 * firing it by hand moves the queue on without real waiting.
 */
#include "core/theme_data.h"
#include "core/ui/snack_bar.h"
#include "core/ui/theme_apply.h"

#include "support/waits.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tarvo::core;

namespace {

// A shown window of 800 by 600 with one child filling its layout. Messages are sent to the child,
// while the host is looked up on the window. The window owns the child.
struct Page {
    Page()
    {
        window.resize(800, 600);
        screen = new QWidget(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(screen);
        window.show();
    }
    // Null both before the first message, when there is no host yet, and after the last bar has
    // gone.
    SnackBar* bar() const
    {
        SnackBarHost* host = SnackBarHost::existingFor(&window);
        return host ? host->visibleBar() : nullptr;
    }
    QString shownText() const { return bar() ? bar()->text() : QString(); }

    QWidget window;
    QWidget* screen;
};

} // namespace

// The bars' time is ended by the test through the host's timer, which is armed for each bar's duration.
TEST(MessageBars, ASecondMessageWaitsForTheFirstsTwoSeconds)
{
    Page page;
    showInfoSnackBar(page.screen, QStringLiteral("Kaydedildi."), QColor(0x4C, 0xAF, 0x50));
    showInfoSnackBar(page.screen, QStringLiteral("Stok güncellendi."), QColor(0x15, 0x65, 0xC0));
    SnackBarHost* host = SnackBarHost::existingFor(&page.window);
    ASSERT_NE(host, nullptr);
    QTimer* time = tarvo::test::namedTimer(host, QLatin1String(kSnackBarTimerName));
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(page.shownText(), QStringLiteral("Kaydedildi."));
    // Counts only the messages behind the visible one, so two messages give 1.
    EXPECT_EQ(host->waitingCount(), 1);
    EXPECT_TRUE(time->isActive());
    EXPECT_EQ(time->interval(), 2000);

    // Watches the bar without owning it, and turns null once the bar is deleted.
    const QPointer<SnackBar> first = page.bar();
    // The next bar is up as soon as the timer has fired, and the same timer is running again with
    // a full two seconds for it.
    ASSERT_TRUE(tarvo::test::fireTimer(time));
    EXPECT_EQ(page.shownText(), QStringLiteral("Stok güncellendi."));
    EXPECT_TRUE(page.bar()->isVisible());
    EXPECT_EQ(host->waitingCount(), 0);
    EXPECT_TRUE(time->isActive());
    EXPECT_EQ(time->interval(), 2000);
    // The old bar may outlive its replacement for a moment, so its deletion is waited for.
    ASSERT_TRUE(tarvo::test::waitFor([&] { return first.isNull(); }));

    ASSERT_TRUE(tarvo::test::fireTimer(time));
    EXPECT_EQ(page.bar(), nullptr);
    // With nothing left to show the timer must stop.
    EXPECT_FALSE(time->isActive());
}

TEST(MessageBars, LongerMessagesTakeTheirDurationAndTheTimeRunsByItself)
{
    Page page;
    showInfoSnackBar(page.screen, QStringLiteral("Kategori silindi."), Qt::darkGreen, kLongSnackBarMs);
    SnackBarHost* host = SnackBarHost::existingFor(&page.window);
    QTimer* time = tarvo::test::namedTimer(host, QLatin1String(kSnackBarTimerName));
    ASSERT_NE(time, nullptr);
    EXPECT_TRUE(time->isActive());
    EXPECT_EQ(time->interval(), 4000);
    EXPECT_EQ(page.shownText(), QStringLiteral("Kategori silindi."));

    // Left alone, a short bar goes when its own time has passed.
    Page other;
    // A duration of 50 ms keeps the test short while the real timer runs out; here nothing fires
    // it by hand.
    showInfoSnackBar(other.screen, QStringLiteral("Kaydedildi."), Qt::darkGreen, 50);
    ASSERT_EQ(other.shownText(), QStringLiteral("Kaydedildi."));
    EXPECT_TRUE(tarvo::test::waitFor([&] { return other.bar() == nullptr; }));
}

TEST(MessageBars, PlacementAndColourByKind)
{
    Page page;
    // Without a theme an info bar spans the bottom edge in the given colour.
    showInfoSnackBar(page.screen, QStringLiteral("Bilgi"), QColor(0x15, 0x65, 0xC0));
    SnackBar* info = page.bar();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isFloating());
    EXPECT_EQ(info->geometry().left(), 0);
    EXPECT_EQ(info->geometry().width(), page.window.width());
    // QRect::bottom() is the last row inside the rectangle, so in a window 600 high the lowest bar
    // ends at 599.
    EXPECT_EQ(info->geometry().bottom(), page.window.height() - 1);
    EXPECT_EQ(info->background(), QColor(0x15, 0x65, 0xC0));

    Page floating;
    showFloatingSnackBar(floating.screen, QStringLiteral("Eşleştirildi."), QColor(0x00, 0xC8, 0x96));
    ASSERT_NE(floating.bar(), nullptr);
    EXPECT_TRUE(floating.bar()->isFloating());
    // The tolerance covers the rounding of the alpha: in 8 bits, 0.92 becomes 235/255, about
    // 0.9216.
    EXPECT_NEAR(floating.bar()->background().alphaF(), 0.92, 0.005);
    // rgb() leaves the alpha out, so this compares the colour alone.
    EXPECT_EQ(floating.bar()->background().rgb(), QColor(0x00, 0xC8, 0x96).rgb());
    EXPECT_LT(floating.bar()->geometry().width(), floating.window.width());
    EXPECT_LT(floating.bar()->geometry().bottom(), floating.window.height() - 1);

    Page colored;
    showColoredSnackBar(colored.screen, QStringLiteral("Silinemedi."), QColor(0xF4, 0x43, 0x36));
    ASSERT_NE(colored.bar(), nullptr);
    EXPECT_TRUE(colored.bar()->isFloating());
    // Floats as well, but keeps the given colour fully opaque, unlike the floating bar above.
    EXPECT_EQ(colored.bar()->background(), QColor(0xF4, 0x43, 0x36));

    // Under a palette theme the info bar floats too.
    Page themed;
    // The theme is applied to the window before the message is shown. The same call gave a bar
    // across the whole edge on the page without a theme.
    applyTheme(&themed.window, signInPageTheme());
    showInfoSnackBar(themed.screen, QStringLiteral("Giriş başarısız."), QColor(0xFF, 0x6B, 0x6B));
    ASSERT_NE(themed.bar(), nullptr);
    EXPECT_TRUE(themed.bar()->isFloating());
}

TEST(MessageBars, ShowOnTheNearestPageAndFollowItsSize)
{
    QWidget window;
    window.resize(900, 700);
    auto* page = new QWidget(&window);
    // The page is smaller than the window, so the bar's size tells where it sits: 400 px wide on
    // the page, against 900 on the window.
    page->setGeometry(0, 0, 400, 500);
    markAsPage(page);
    auto* screen = new QWidget(page);
    window.show();
    showInfoSnackBar(screen, QStringLiteral("Kaydedildi."), Qt::darkGreen);
    EXPECT_EQ(SnackBarHost::existingFor(&window), nullptr);
    SnackBarHost* host = SnackBarHost::existingFor(page);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->visibleBar(), nullptr);
    EXPECT_EQ(host->visibleBar()->width(), 400);
    // The bar that is already up must follow the resize at once; no events are run before the
    // checks.
    page->resize(300, 500);
    EXPECT_EQ(host->visibleBar()->width(), 300);
    EXPECT_EQ(host->visibleBar()->geometry().bottom(), 499);
}
