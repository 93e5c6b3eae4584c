#pragma once

#include <QSize>

#include <gtest/gtest.h>

#include <optional>

namespace tarvo::test {

// Screen sizes for tests: the offscreen platform has one screen per process, so a test that needs a
// screen of its own size runs itself again in a child process whose screen has that size.
//
//   TEST(Fit, SomethingAt1366x768) {
//       if (!tarvo::test::onTestScreen()) { EXPECT_TRUE(tarvo::test::rerunOnScreen({ 1366, 768 })); return; }
//       ... the checks, on a 1366 x 768 screen ...
//   }

// True inside the child process that rerunOnScreen started.
bool onTestScreen();
// Runs the current test again in a child process with one offscreen screen of this size (logical
// pixels, at 0,0, a desktop frame around windows) and says whether it passed there.
::testing::AssertionResult rerunOnScreen(QSize screen);

} // namespace tarvo::test
