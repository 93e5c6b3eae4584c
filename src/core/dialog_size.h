#pragma once

namespace tarvo::core {

// Dialog bodies stay inside the window: width = clamp(requested, 260, window width - 32) and
// height = clamp(requested, 200, window height * 0.9 - 48). In a window too small for the lower
// bound the window's bound wins, and no size is ever below 0.
double dialogWidth(double windowWidth, double requested);
double dialogMaxHeight(double windowHeight, double requested);

} // namespace tarvo::core
