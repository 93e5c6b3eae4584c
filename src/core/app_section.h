#pragma once

#include "auth/permissions.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace tarvo::core {

// The sections of the main shell, in menu order.
enum class AppSection {
    dashboard,
    reports,
    pos,
    restaurant,
    products,
    customers,
    cari,
    company,
    purchases,
    accounting,
    eInvoice,
    staff,
    remoteSupport,
    settings,
};

const QList<AppSection>& allSections();
QString sectionName(AppSection section); // "AppSection.dashboard"
QString sectionLabel(AppSection section); // the menu label
QString sectionIconName(AppSection section); // a rail icon name
// The permission module whose rights open a section that has no rule of its own; empty otherwise.
QString sectionModule(AppSection section);

struct SectionMenuEntry {
    AppSection section;
    QString label;
    QString icon;

    bool operator==(const SectionMenuEntry&) const = default;
};

// Who may open which section. Both the session check and the checks are read at each call, so a
// sign-out or a change of the operation mode applies at once. References must outlive the object.
class SectionAccess {
public:
    SectionAccess(auth::StaffSessionCheck isStaffSessionValidFor, const auth::PermissionChecks& checks,
        const settings::OperationModeSource& modeSource);

    bool canOpenSection(const QVariantMap& user, AppSection section) const;
    std::optional<AppSection> firstAllowedSection(const QVariantMap& user) const;
    QList<SectionMenuEntry> sectionMenu(const QVariantMap& user) const;
    const auth::PermissionChecks& checks() const { return m_checks; }

private:
    auth::StaffSessionCheck m_isStaffSessionValidFor;
    const auth::PermissionChecks& m_checks;
    const settings::OperationModeSource& m_modeSource;
};

// The footer texts of the rail.
QString userDisplayName(const QVariantMap& user);
QString roleLabel(const QVariantMap& user, const auth::PermissionChecks& checks);

// Width rules of the window, in logical pixels. A width of 0 or less, or not a number, counts as a
// desktop window.
bool isPhoneWidth(qreal width); // greater than 0 and less than 600
int railWidthFor(qreal width); // 68 below 900, 200 below 1100, else 280

} // namespace tarvo::core
