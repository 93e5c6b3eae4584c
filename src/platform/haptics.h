#pragma once

namespace tarvo::platform {

// A short vibration for a touch that must be felt (an item added to a cart, a waiting order's alert).
// Desktop machines have none; a failing pulse is never the caller's concern.
class Haptics {
public:
    virtual ~Haptics() = default;
    virtual void pulse() = 0;
};

class NoHaptics final : public Haptics {
public:
    void pulse() override { }
};

} // namespace tarvo::platform
