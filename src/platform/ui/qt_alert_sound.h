#pragma once

#include "platform/alert_sound.h"

namespace tarvo::platform {

// The desktop's alert (the window system's bell).
class QtAlertSound final : public AlertSound {
public:
    void play() override;
};

} // namespace tarvo::platform
