#pragma once

#include "auth/permissions.h"
#include "core/app_section.h"
#include "core/operation_mode.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::auth {

// Who may open which section of the shell. Both the session check and the checks are read at each
// call, so a sign-out or a change of the operation mode applies at once. References must outlive the
// object.
class SectionAccess {
public:
    SectionAccess(StaffSessionCheck isStaffSessionValidFor, const PermissionChecks& checks,
        const core::OperationModeSource& modeSource);

    bool canOpenSection(const QVariantMap& user, core::AppSection section) const;
    std::optional<core::AppSection> firstAllowedSection(const QVariantMap& user) const;
    QList<core::SectionMenuEntry> sectionMenu(const QVariantMap& user) const;
    const PermissionChecks& checks() const { return m_checks; }

private:
    StaffSessionCheck m_isStaffSessionValidFor;
    const PermissionChecks& m_checks;
    const core::OperationModeSource& m_modeSource;
};

// The role line under the user's name in the rail and the profile pages.
QString roleLabel(const QVariantMap& user, const PermissionChecks& checks);

} // namespace tarvo::auth
