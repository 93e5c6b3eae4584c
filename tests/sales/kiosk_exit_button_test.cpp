#include "sales_screen_widget_fixture.h"

#include <QAbstractButton>

namespace tarvo::test {
namespace {

class KioskExitButtonTest : public SalesScreenWidgetTest { };

// "Kiosk Çıkış" shows only in kiosk mode; pressing it asks the shell to leave the mode and takes the
// button away, since the screen stays while the window returns to normal.
TEST_F(KioskExitButtonTest, theButtonGoesWithTheModeItLeaves)
{
    kiosk = true;
    int leaves = 0;
    exitKiosk = [&leaves] { ++leaves; };
    makeScreen();
    show();
    auto* exit = screen->findChild<QAbstractButton*>(QStringLiteral("exit-kiosk"));
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(exit->isVisible());
    EXPECT_EQ(exit->text(), QStringLiteral("Kiosk Çıkış"));
    QTest::mouseClick(exit, Qt::LeftButton);
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(exit->isVisible());
    // A later redraw of the screen keeps it away.
    screen->resize(1366, 768);
    drainEvents();
    EXPECT_FALSE(exit->isVisible());
}

} // namespace
} // namespace tarvo::test
