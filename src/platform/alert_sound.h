#pragma once

namespace tarvo::platform {

// The system's short alert sound, for screens that must catch someone's ear (a new kitchen ticket).
// Playing never fails as far as the caller is concerned.
class AlertSound {
public:
    virtual ~AlertSound() = default;
    virtual void play() = 0;
};

// For installations without sound and for contexts given none.
class SilentAlertSound final : public AlertSound {
public:
    void play() override { }
};

} // namespace tarvo::platform
