#include "auth/staff_editor_rules.h"

#include "auth/permission_catalogue.h"
#include "auth/staff_users.h"
#include "auth/permissions.h"

#include <QRegularExpression>

namespace tarvo::auth {

using core::OrderedJson;

namespace {

OrderedJson* moduleOf(OrderedJson& permissions, const QString& module)
{
    OrderedJson* rights = permissions.find(module);
    if (!rights || !rights->isObject()) {
        permissions.insert(module, OrderedJson::object());
        rights = permissions.find(module);
    }
    return rights;
}

} // namespace

bool editorPermission(const OrderedJson& permissions, const QString& module, const QString& key)
{
    const OrderedJson* rights = permissions.find(module);
    if (!rights || !rights->isObject())
        return false;
    const OrderedJson* value = rights->find(key);
    return value && value->isBool() && value->toBool();
}

void setEditorPermission(OrderedJson& permissions, const QString& module, const QString& key, bool value)
{
    if (!permissions.isObject())
        permissions = OrderedJson::object();
    moduleOf(permissions, module)->insert(key, value);
    if (module == kAccount && key == kFullAccess && value)
        grantFullAccess(permissions);
}

void grantFullAccess(OrderedJson& permissions)
{
    if (!permissions.isObject())
        permissions = OrderedJson::object();
    const OrderedJson full = fullAccessPermissions();
    for (const PermissionModule& module : permissionCatalogue()) {
        if (module.key == kAccount)
            continue;
        OrderedJson* rights = moduleOf(permissions, module.key);
        for (const PermissionRight& right : module.rights)
            rights->insert(right.key, editorPermission(full, module.key, right.key));
    }
    permissions.insert(kAccount, OrderedJson::object({ { kFullAccess, true }, { kPassive, false } }));
}

OrderedJson waiterTemplatePermissions()
{
    OrderedJson permissions = emptyPermissionMatrix();
    for (const QString& key : { kWaiterModuleRight, kApproveOrdersRight, kAddTableOrderRight, kNoTablePaymentRight })
        setTemplateRight(permissions, kRestaurantModule, key);
    return permissions;
}

ModuleRightCount moduleRightCount(const OrderedJson& permissions, const PermissionModule& module)
{
    ModuleRightCount count;
    for (const PermissionRight& right : module.rights) {
        ++count.total;
        if (editorPermission(permissions, module.key, right.key))
            ++count.granted;
    }
    return count;
}

QString desktopStaffRole(const OrderedJson& permissions, bool branchManager)
{
    if (branchManager)
        return QString::fromLatin1(StaffRoles::kBranchManager);
    return QString::fromLatin1(
        editorPermission(permissions, kAccount, kFullAccess) ? StaffRoles::kAdmin : StaffRoles::kUser);
}

QString phoneStaffRole(const OrderedJson& permissions, const QString& storedRole)
{
    if (storedRole == QLatin1String(StaffRoles::kBranchManager))
        return storedRole;
    return desktopStaffRole(permissions, false);
}

OrderedJson permissionsForRole(const OrderedJson& permissions, const QString& role)
{
    if (role == QLatin1String(StaffRoles::kBranchManager))
        return permissions;
    return normalizeUserPermissions(decodeJsonMap(permissions.toVariant()));
}

std::optional<QString> requiredFieldError(const QString& typed)
{
    if (typed.trimmed().isEmpty())
        return QStringLiteral("Zorunlu alan");
    return std::nullopt;
}

std::optional<QString> staffPasswordFieldError(const QString& typed, bool adding)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return adding ? std::optional<QString>(QStringLiteral("Zorunlu alan")) : std::nullopt;
    if (trimmed.size() < 6)
        return QStringLiteral("En az 6 karakter");
    return std::nullopt;
}

QString staffPasswordForSave(const QString& typed) { return typed.trimmed().isEmpty() ? QString() : typed; }

QString salaryPrefix(const QString& typed)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]*[.,]?[0-9]{0,2}"));
    return pattern.match(typed).captured(0);
}

} // namespace tarvo::auth
