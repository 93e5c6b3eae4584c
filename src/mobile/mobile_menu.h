#pragma once

#include "auth/permissions.h"
#include "core/app_section.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tarvo::mobile {

// One module of the phone home menu. An item without a section opens to administrators only.
struct MobileMenuItem {
    QString key;
    QString label;
    QString icon; // a kit symbol name
    std::optional<core::AppSection> section;
};

// The 22 modules in menu order.
const QList<MobileMenuItem>& mobileMenuItems();
std::optional<MobileMenuItem> mobileMenuItem(const QString& key);

// What the menu rules read besides the user record; both are asked at each call.
struct MobileMenuRules {
    std::function<bool(const QVariantMap& user, core::AppSection section)> canOpenSection;
    const auth::PermissionChecks* checks = nullptr;
    auth::StaffSessionCheck isStaffSessionValidFor;
};

// The branch pages need a valid staff session of a branch manager, an administrator or an owner.
bool branchesAccess(const MobileMenuRules& rules, const QVariantMap& user);
bool isMenuItemVisible(const MobileMenuRules& rules, const QVariantMap& user, const MobileMenuItem& item);
QList<MobileMenuItem> visibleMenuItems(const MobileMenuRules& rules, const QVariantMap& user);

// The pairing as the phone sale needs it.
struct SalePairing {
    bool paired = false;
    bool mobileRole = false;
};
// Only the sale can be locked: it needs a device paired in the mobile role.
bool isMenuItemLocked(const SalePairing& pairing, const MobileMenuItem& item);
// Why the sale is locked; empty while it is not.
QString mobileSaleAccessMessage(const SalePairing& pairing);

// Who may ring up a sale on the phone: an administrator or the sales or mobile-sale right.
bool canUseMobileSale(const auth::PermissionChecks& checks, const QVariantMap& user);

} // namespace tarvo::mobile
