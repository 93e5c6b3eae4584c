#pragma once

#include "core/ui/root_application.h"

namespace tarvo::app {

class AppContext;

// The screens of the main window as this build has them: the desktop sign-in page with its device
// status line, the section screens that exist (the others show their plain page) and the shell's
// services from the context.
core::RootPages rootPages(AppContext& context);
core::ShellServices shellServices(AppContext& context);

// The root application of the main window. It also becomes the context's signed-in route: a user who
// signs in gets the signed-in home.
core::RootApplication* makeRootApplication(
    AppContext& context, QWidget* parent = nullptr, core::LayoutChoice layout = core::LayoutChoice::byWidth);

} // namespace tarvo::app
