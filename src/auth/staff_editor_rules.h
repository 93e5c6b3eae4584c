#pragma once

#include "auth/right_keys.h"
#include "core/ordered_json.h"

#include <QString>

#include <optional>

namespace tarvo::auth {

// The account section's key, its full-access right, and the right that marks a user passive.
inline const QString& kAccount = kAccountModule;
inline const QString& kFullAccess = kFullAccessRight;
inline const QString kPassive = QStringLiteral("pasif");

struct PermissionModule;

// The rules the desktop staff editor and the phone staff form share: how a box reads and changes the
// permission map, the templates they apply, the role they save and their field checks.

// module.key when the module is an object and the value a boolean; otherwise false.
bool editorPermission(const core::OrderedJson& permissions, const QString& module, const QString& key);
// Sets module.key (creating the module when missing). Turning hesap.yonetici_yetkisi on also grants
// full access; turning it off changes only that box.
void setEditorPermission(core::OrderedJson& permissions, const QString& module, const QString& key, bool value);
// Every catalogue right of the eight modules as the full-access template holds it (all but
// masa_odeme_yapamaz), keys of their own kept; hesap becomes full access, not passive.
void grantFullAccess(core::OrderedJson& permissions);
// The all-false matrix with the four waiter rights of restoran on.
core::OrderedJson waiterTemplatePermissions();

// How many rights of the module are on, and how many it has ("<on>/<all> yetki").
struct ModuleRightCount {
    int granted = 0;
    int total = 0;
};
ModuleRightCount moduleRightCount(const core::OrderedJson& permissions, const PermissionModule& module);

// The desktop editor: BRANCH_MANAGER with the flag, else ADMIN with full access, else USER.
QString desktopStaffRole(const core::OrderedJson& permissions, bool branchManager);
// The phone form binds no branch: a stored branch manager stays one (its branch is changed on the
// desktop), anyone else is ADMIN with full access, else USER.
QString phoneStaffRole(const core::OrderedJson& permissions, const QString& storedRole);
// The map saved for the role: keys outside the catalogue only mean something to a branch manager,
// so every other role keeps catalogue rights alone.
core::OrderedJson permissionsForRole(const core::OrderedJson& permissions, const QString& role);

// Field checks on the trimmed text; nothing when the field is valid.
std::optional<QString> requiredFieldError(const QString& typed);
std::optional<QString> staffPasswordFieldError(const QString& typed, bool adding);
// The password handed to the service: as typed, or empty (unchanged) when only blanks were typed.
QString staffPasswordForSave(const QString& typed);
// The leading part of the text that is an amount: digits, one "." or ",", up to two decimals.
QString salaryPrefix(const QString& typed);

} // namespace tarvo::auth
