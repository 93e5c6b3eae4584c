#include "core/dialog_size.h"

#include <algorithm>

namespace tarvo::core {

namespace {

// std::clamp with lo > hi is undefined, so the lower bound gives way to the upper one.
double clampToWindow(double requested, double lower, double windowBound)
{
    const double hi = std::max(0.0, windowBound);
    const double lo = std::min(lower, hi);
    return std::clamp(requested, lo, hi);
}

} // namespace

double dialogWidth(double windowWidth, double requested) { return clampToWindow(requested, 260, windowWidth - 32); }

double dialogMaxHeight(double windowHeight, double requested)
{
    return clampToWindow(requested, 200, windowHeight * 0.9 - 48);
}

} // namespace tarvo::core
