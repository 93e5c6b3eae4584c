#pragma once

#include "cloud/ui/account_phone_pages.h"

#include <functional>

class QWidget;

namespace tarvo::app {

class AppContext;

// What the phone's account pages (the session gate, the business list and card, the pairing screen
// and the header chip) work with, over the context's account session and pairing. The phone
// navigation gives itself and its cloud account sign-in screen.
cloud::ui::AccountPageServices accountPageServices(AppContext& context, cloud::ui::AccountNavigator* navigator,
    std::function<QWidget*(std::function<void()> connected, QWidget* parent)> makeCloudAccountLogin);

} // namespace tarvo::app
