#pragma once

#include <QVariantMap>

#include <functional>

class QWidget;

namespace tarvo::auth::ui {
struct AdminSecurityServices;
}
namespace tarvo::cloud::ui {
struct ParkedEventsServices;
}

namespace tarvo::app {

class AppContext;

// The settings section's page for the signed-in user, over the context's services. Cards whose
// subsystem this build does not have yet are left out.
QWidget* makeSettingsPage(AppContext& context, const QVariantMap& user, QWidget* parent);

// The phone pages of the settings subsystem, for the phone module menu: "fx_rates", "profile" and the
// palette picker of the phone profile pages. showStaffSignIn is the navigation's way of putting the
// phone staff sign-in in place of every page it holds.
QWidget* makeCurrencyRatesScreen(AppContext& context, QWidget* parent);
QWidget* makeMobileProfileScreen(AppContext& context, const QVariantMap& user,
    std::function<void(QWidget* page)> showStaffSignIn, QWidget* parent);
QWidget* makeAppThemePicker(AppContext& context, QWidget* parent);

// The main register's list of set-aside events and short-stock sales over the context's services,
// its decisions asked of the administrator's right and written to the user log.
cloud::ui::ParkedEventsServices parkedEventsServices(AppContext& context);

// What the administrator's two-factor card reads and writes, each asked of the context when the card
// first needs it.
auth::ui::AdminSecurityServices adminSecurityServices(AppContext& context);

} // namespace tarvo::app
