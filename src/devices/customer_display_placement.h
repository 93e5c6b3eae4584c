#pragma once

#include "platform/window_manager.h"

#include <QCoroTask>
#include <QRectF>

#include <chrono>
#include <functional>

namespace tarvo::devices {

inline constexpr double kDisplayDefaultWidth = 1100;
inline constexpr double kDisplayDefaultHeight = 720;

// Where the customer display goes: on the second display, filling most of its visible area, when
// there is one large enough; else the default size, centred.
struct CustomerDisplayPlacement {
    QRectF bounds { 0, 0, kDisplayDefaultWidth, kDisplayDefaultHeight };
    bool placed = false;
};

// Logs why the second display is not used. The source throws when the display list cannot be read.
CustomerDisplayPlacement customerDisplayPlacement(const std::function<QList<platform::DisplayInfo>()>& displays);

// Sizes, places and shows the display window, keeping it on top for a moment so it comes to the front.
// Never throws: every failure is logged and the window keeps what it got.
QCoro::Task<> prepareCustomerDisplayWindow(platform::WindowManager* windowManager,
    std::chrono::milliseconds onTopPause = std::chrono::milliseconds(200));

} // namespace tarvo::devices
