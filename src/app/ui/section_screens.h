#pragma once

#include "core/ui/main_shell.h"

namespace tarvo::app {

class AppContext;

// Builds the screen of a section over the context's services; null for a section whose screen this
// build does not have yet (the shell then shows its plain page).
core::SectionScreenFactory sectionScreens(AppContext& context);

} // namespace tarvo::app
