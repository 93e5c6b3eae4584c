#pragma once

#include "platform/alert_sound.h"

namespace tarvo::test {

// Counts the alerts it was asked to play.
class CountingAlertSound final : public platform::AlertSound {
public:
    void play() override { ++played; }
    int played = 0;
};

} // namespace tarvo::test
