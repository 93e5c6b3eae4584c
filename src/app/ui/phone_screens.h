#pragma once

#include <QString>
#include <QVariantMap>

class QWidget;

namespace tarvo::core {
struct RootPages;
}

namespace tarvo::app {

class AppContext;

// The phone layout's pages over the context: the sign-in flow (the cloud account gate around the
// staff sign-in) and the signed-in home (the waiter shell for waiter-only users).
QWidget* makePhoneSignIn(AppContext& context, QWidget* parent);
QWidget* makePhoneHome(AppContext& context, const QVariantMap& user, QWidget* parent);
void addPhonePages(core::RootPages& pages, AppContext& context);

// The page of a phone module menu key for the signed-in user; a module this build has no phone page
// for yet shows its titled frame. Null for an unknown key.
QWidget* makePhoneModulePage(AppContext& context, const QString& key, const QVariantMap& user, QWidget* parent);

// The quick sale, the waiter shell and the waiter's profile tab.
QWidget* makeMobileSaleScreen(AppContext& context, QWidget* parent);
QWidget* makeMobileRestaurantShell(AppContext& context, const QVariantMap& user, QWidget* parent);
QWidget* makePhoneProfilePage(AppContext& context, const QVariantMap& user, QWidget* parent);

// The status views of the phone: "QR Menü" (for the restaurant hub's tile) and "Vardiya".
QWidget* makeMobileQrStatusScreen(AppContext& context, QWidget* parent);
QWidget* makeMobileShiftScreen(AppContext& context, const QVariantMap& user, QWidget* parent);

} // namespace tarvo::app
