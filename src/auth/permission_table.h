#pragma once

#include "auth/permission_catalogue.h"
#include "core/app_section.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo::auth {

// One row of the permission table: a menu row ("_section_<name>"), a module header (label "—"),
// a right (module key and right key) or a scope row ("_scope" with all_branches or franchise_panel).
struct PermissionTableRow {
    QString group;
    QString label;
    std::optional<QString> target;
    std::optional<QString> key;
    bool sectionFlag = false;
};

// The menu header, fourteen menu rows, each module's header and rights, and the two scope rows.
QList<PermissionTableRow> buildPermissionTableRows();

// The row label of a section's menu-access row.
QString sectionAccessLabel(core::AppSection section);

PermissionCellState permissionTableCell(PermissionMatrixRole role, const PermissionTableRow& row);
PermissionCellState permissionCell(PermissionMatrixRole role, const QString& module, const QString& key);
PermissionCellState scopeCell(PermissionMatrixRole role, const QString& scopeKey);
// Whether the role's template reaches the section of the main shell.
PermissionCellState sectionAccessCell(PermissionMatrixRole role, core::AppSection section);

} // namespace tarvo::auth
