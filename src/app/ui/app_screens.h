#pragma once

#include "core/device_status.h"
#include "core/ui/root_application.h"

namespace tarvo::cloud {
class CloudClient;
}

namespace tarvo::app {

class AppContext;

// The screens of the main window as this build has them: the desktop sign-in page with its device
// status line, the section screens that exist (the others show their plain page) and the shell's
// services from the context.
core::RootPages rootPages(AppContext& context);
core::ShellServices shellServices(AppContext& context);

// What the sign-in screens' status line reads: the version, the device code, and whether the
// configured cloud answers an HTTPS request through the program's cloud client.
core::DeviceStatusSources signInStatusSources(AppContext& context);
// That request: a GET of the configured cloud address whose answer's status, whatever it is, is given;
// 0 when no cloud is configured. The client must outlive every request.
core::CloudStatusRequest cloudStatusRequest(cloud::CloudClient* client);

// The root application of the main window. It also becomes the context's signed-in route: a user who
// signs in gets the signed-in home.
core::RootApplication* makeRootApplication(
    AppContext& context, QWidget* parent = nullptr, core::LayoutChoice layout = core::LayoutChoice::byWidth);

} // namespace tarvo::app
