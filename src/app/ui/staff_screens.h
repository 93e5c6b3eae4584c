#pragma once

namespace tarvo::auth::ui {
struct StaffScreenServices;
}

namespace tarvo::app {

class AppContext;

// The staff screens' services over the context.
auth::ui::StaffScreenServices staffScreenServices(AppContext& context);

} // namespace tarvo::app
