/*
 * Sends enter and leave requests to the kiosk mode and compares the calls that a recording window
 * manager received, in order. Requests queue behind each other, so awaiting the last one also
 * covers those before it. A window call can be made to fail, which shows what is undone, what is
 * logged and which state remains.
 */
#include "core/kiosk_mode.h"

#include "support/await.h"
#include "support/recording_window_manager.h"
#include "support/sqlite_file.h"

#include <QCoroFuture>

#include <gtest/gtest.h>

using namespace tarvo;
using namespace std::chrono_literals;

namespace {

// These texts must match what the recorder writes for each call, arguments included.
const QString kInit = QStringLiteral("init");
const QString kHide = QStringLiteral("titleBar(hidden,buttons hidden)");
const QString kShow = QStringLiteral("titleBar(normal,buttons visible)");
const QString kFullOn = QStringLiteral("fullScreen(on)");
const QString kFullOff = QStringLiteral("fullScreen(off)");
const QStringList kEnterCalls { kInit, kHide, kFullOn };
// Leaving undoes the steps in reverse: full screen goes off before the title bar comes back.
const QStringList kLeaveCalls { kInit, kFullOff, kShow };

} // namespace

TEST(KioskMode, RequestsRunInOrderWithoutOverlapping)
{
    test::RecordingWindowManager windowManager;
    // Makes each window call last long enough that overlapping requests would raise maxRunning
    // above 1.
    windowManager.delay = 30ms;
    core::KioskMode kiosk(windowManager);
    QFuture<void> enter = kiosk.enterKioskMode();
    QFuture<void> leave = kiosk.leaveKioskMode();
    QFuture<void> again = kiosk.enterKioskMode();
    EXPECT_FALSE(leave.isFinished());
    test::await(again);
    EXPECT_TRUE(enter.isFinished());
    EXPECT_TRUE(leave.isFinished());
    // Three requests of three calls each: nine in all, with no group broken up by another.
    EXPECT_EQ(windowManager.calls, kEnterCalls + kLeaveCalls + kEnterCalls);
    EXPECT_EQ(windowManager.maxRunning, 1);
    EXPECT_TRUE(kiosk.isInKiosk());
    EXPECT_TRUE(windowManager.fullScreen);
    EXPECT_TRUE(windowManager.titleBarHidden);
}

TEST(KioskMode, RepeatedEnterOrLeaveChangesNothing)
{
    test::RecordingWindowManager windowManager;
    core::KioskMode kiosk(windowManager);
    test::await(kiosk.leaveKioskMode()); // not in kiosk mode yet
    // Not even the init call is made when there is nothing to leave.
    EXPECT_TRUE(windowManager.calls.isEmpty());
    // This future is dropped on purpose; the second request runs after it, so awaiting that one is
    // enough. The pair makes three calls, not six.
    kiosk.enterKioskMode();
    test::await(kiosk.enterKioskMode());
    EXPECT_EQ(windowManager.calls, kEnterCalls);
    kiosk.leaveKioskMode();
    test::await(kiosk.leaveKioskMode());
    EXPECT_EQ(windowManager.calls, kEnterCalls + kLeaveCalls);
    EXPECT_FALSE(kiosk.isInKiosk());
    EXPECT_FALSE(windowManager.fullScreen);
    EXPECT_FALSE(windowManager.titleBarHidden);
}

TEST(KioskMode, AFailedEnterPutsTheWindowBack)
{
    test::RecordingWindowManager windowManager;
    // The failing call is still recorded, so the enter list below is complete.
    windowManager.failing = QStringList { kFullOn };
    core::KioskMode kiosk(windowManager);
    test::LogCapture log;
    test::await(kiosk.enterKioskMode());
    // The title bar was already hidden when full screen failed: the leave calls restore it.
    EXPECT_EQ(windowManager.calls, kEnterCalls + kLeaveCalls);
    EXPECT_FALSE(windowManager.titleBarHidden);
    EXPECT_FALSE(kiosk.isInKiosk());
    EXPECT_EQ(log.count(QStringLiteral("Kiosk modu açılamadı (devam ediliyor): ")), 1);
    // A later leave has nothing to do.
    test::await(kiosk.leaveKioskMode());
    // Still the three enter calls and the three that undid them.
    EXPECT_EQ(windowManager.calls.size(), 6);
    // The chain goes on: a later enter works.
    windowManager.failing.clear();
    test::await(kiosk.enterKioskMode());
    EXPECT_TRUE(kiosk.isInKiosk());
}

TEST(KioskMode, AFailedLeaveStillEndsKioskMode)
{
    test::RecordingWindowManager windowManager;
    core::KioskMode kiosk(windowManager);
    test::await(kiosk.enterKioskMode());
    // Set only after the enter has finished, so that just the leave meets the failure.
    windowManager.failing = QStringList { kFullOff };
    test::LogCapture log;
    test::await(kiosk.leaveKioskMode());
    EXPECT_FALSE(kiosk.isInKiosk());
    EXPECT_EQ(log.count(QStringLiteral("Kiosk modu kapatılamadı: ")), 1);
    // The failure is logged once, as a failed leave, and not as a failed enter as well.
    EXPECT_EQ(log.count(QStringLiteral("açılamadı")), 0);
}
