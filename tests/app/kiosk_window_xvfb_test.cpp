/*
 * Checks kiosk mode on a real X display, in two processes. The parent run starts an Xvfb server
 * and launches the same test binary with a marker variable, the server's display and the xcb
 * platform. The child sees the marker, runs the window checks and reports through its exit code
 * and output, which the parent then examines.
 */
#include "core/kiosk_mode.h"
#include "platform/window_manager.h"

#include "support/await.h"
#include "support/child_test_run.h"
#include "support/xvfb_server.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// Marks the child process. Without it the child would take the parent's path and start yet another
// server and child.
constexpr char kChildMarker[] = "TARVO_XVFB_WINDOW_CHECK";

// The real check, run inside a child process on the X display.
void checkRealWindowManager()
{
    // On another platform plugin the checks below would say nothing about X, so the child stops
    // here.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kiosk denemesi"));
    window.resize(900, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    // The manager asks for the handle through a callback. A QWidget has no window handle until its
    // native window exists, which is why show comes first.
    tarvo::platform::QtWindowManager manager([&window] { return window.windowHandle(); });
    tarvo::core::KioskMode kiosk(manager);

    tarvo::test::await(manager.setMinimumSize(QSize(1024, 700), window.devicePixelRatioF()));
    // The window was sized 900 by 640, so this minimum is larger than its size in both directions.
    EXPECT_EQ(window.windowHandle()->minimumSize(), QSize(1024, 700));

    tarvo::test::await(kiosk.enterKioskMode());
    ASSERT_TRUE(kiosk.isInKiosk());
    // The same pointer is used again after leaving, so the QWindow must survive both switches.
    QWindow* handle = window.windowHandle();
    EXPECT_TRUE(handle->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(handle->flags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(handle->windowStates().testFlag(Qt::WindowFullScreen));
    // Geometry changes arrive asynchronously on X, so the size is polled, while flags and states
    // are checked straight away.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == handle->screen()->geometry(); }, tarvo::test::kWaitLimitMs))
        << window.geometry().width() << "x" << window.geometry().height();

    tarvo::test::await(kiosk.leaveKioskMode());
    EXPECT_FALSE(kiosk.isInKiosk());
    EXPECT_FALSE(handle->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(handle->flags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(handle->windowStates().testFlag(Qt::WindowFullScreen));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() != handle->screen()->geometry(); }, tarvo::test::kWaitLimitMs));
    EXPECT_TRUE(window.isVisible());
}

} // namespace

// Kiosk mode through the real window-manager layer on an X display: full screen and frameless, then
// restored. Run offscreen, the test starts its own Xvfb and runs itself there.
TEST(KioskWindowXvfb, FullScreenAndFramelessThenRestored)
{
    if (qEnvironmentVariableIsSet(kChildMarker)) {
        checkRealWindowManager();
        return;
    }
    tarvo::test::XvfbServer server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    QProcess child;
    QProcessEnvironment env = tarvo::test::childTestEnvironment();
    env.insert(QString::fromLatin1(kChildMarker), QStringLiteral("1"));
    env.insert(QStringLiteral("DISPLAY"), server.display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=KioskWindowXvfb.*") });
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    // An exit code of 0 is not proof enough: googletest also returns it when the filter matches
    // nothing or the test is skipped. The output checks below cover both.
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The check must really have run there.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("SKIPPED"))) << output.toStdString();
}
