#pragma once

#include <QVariantMap>

class QWidget;

namespace tarvo::accounts::ui {
struct CustomerScreenServices;
}

namespace tarvo::app {

class AppContext;

// The customer screens' services over the context; every write asks the signed-in session's right.
accounts::ui::CustomerScreenServices customerScreenServices(AppContext& context);

// The "customers" section of the shell for the signed-in user.
QWidget* makeCustomersScreen(AppContext& context, const QVariantMap& user, QWidget* parent);

// The phone page of the module "customers" for the signed-in user; saved customers and movements
// are sent on to the main register in the background.
QWidget* makeMobileCustomersScreen(AppContext& context, const QVariantMap& user, QWidget* parent);

} // namespace tarvo::app
