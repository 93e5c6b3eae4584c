#include "auth/section_access.h"

#include "auth/right_keys.h"

namespace tarvo::auth {

using core::AppSection;

SectionAccess::SectionAccess(StaffSessionCheck isStaffSessionValidFor, const PermissionChecks& checks,
    const core::OperationModeSource& modeSource)
    : m_isStaffSessionValidFor(std::move(isStaffSessionValidFor))
    , m_checks(checks)
    , m_modeSource(modeSource)
{
}

bool SectionAccess::canOpenSection(const QVariantMap& user, AppSection section) const
{
    if (!m_isStaffSessionValidFor || !m_isStaffSessionValidFor(user))
        return false;
    if (section == AppSection::restaurant
        && m_modeSource.operationMode() != core::BusinessOperationMode::restaurant)
        return false;
    if (section == AppSection::remoteSupport)
        return isAdmin(user);
    if (isAdmin(user))
        return true;
    switch (section) {
    case AppSection::staff:
    case AppSection::settings:
        return m_checks.hasPermission(user, kAccountModule, kFullAccessRight);
    case AppSection::reports:
        return m_checks.hasPermission(user, kReportsModule, kSalesReportRight);
    default:
        return m_checks.hasAnyModulePermission(user, core::sectionModule(section));
    }
}

std::optional<AppSection> SectionAccess::firstAllowedSection(const QVariantMap& user) const
{
    for (AppSection section : core::allSections()) {
        if (canOpenSection(user, section))
            return section;
    }
    return std::nullopt;
}

QList<core::SectionMenuEntry> SectionAccess::sectionMenu(const QVariantMap& user) const
{
    QList<core::SectionMenuEntry> menu;
    for (AppSection section : core::allSections()) {
        if (canOpenSection(user, section))
            menu.append({ section, core::sectionLabel(section), core::sectionIconName(section) });
    }
    return menu;
}

QString roleLabel(const QVariantMap& user, const PermissionChecks& checks)
{
    if (isAdmin(user))
        return QStringLiteral("Yönetici");
    if (user.value(QStringLiteral("role")).toString() == QLatin1String("BRANCH_MANAGER"))
        return QStringLiteral("Şube Yöneticisi");
    if (!checks.canSeeOwnerDashboard(user) && checks.isWaiterOnlyUser(user))
        return QStringLiteral("Garson");
    return QStringLiteral("Personel");
}

} // namespace tarvo::auth
