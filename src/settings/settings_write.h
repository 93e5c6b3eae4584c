#pragma once

#include "core/refusals.h"

#include <QString>

namespace tarvo::settings {

// How a settings write ended. Screens show the refusal as core::kNoRightText and a failure with a
// text of their own; saved and unchanged are both fine.
enum class SettingsWrite { saved, unchanged, refused, failed };

inline bool settingsWriteSucceeded(SettingsWrite outcome)
{
    return outcome == SettingsWrite::saved || outcome == SettingsWrite::unchanged;
}

} // namespace tarvo::settings
