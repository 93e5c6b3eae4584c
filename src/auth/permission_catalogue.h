#pragma once

#include "core/ordered_json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvo::auth {

// The fixed vocabulary of rights: modules with their right keys in display order, and the labels
// of the three screens that show them.
struct PermissionRight {
    QString key;
    QString tableLabel; // permission table
    QString editorLabel; // desktop staff editor
    QString phoneLabel; // phone staff form
};

struct PermissionModule {
    QString key;
    QString tableLabel; // permission table and desktop staff editor
    QString phoneLabel; // empty for "hesap": the phone form shows its two rights as rows of their own
    QList<PermissionRight> rights;
};

// satis, restoran, mobil, urunler, musteriler, firmalar, raporlar, muhasebe, hesap.
const QList<PermissionModule>& permissionCatalogue();
const PermissionModule* findPermissionModule(const QString& key);

// The roles of the permission table, in its column order.
enum class PermissionMatrixRole { admin, branchManager, supervisor, cashier, waiter, personnel };
const QList<PermissionMatrixRole>& permissionMatrixRoles();
QString permissionMatrixRoleLabel(PermissionMatrixRole role);
QString permissionMatrixRoleDescription(PermissionMatrixRole role);

enum class PermissionCellState { yes, no, na };

// Each call builds a new map, so the caller may change it. Module and key order is that of the JSON
// text stored from it.
core::OrderedJson emptyPermissionMatrix(); // every catalogue right false, in catalogue order
core::OrderedJson fullAccessPermissions(); // every right true but masa_odeme_yapamaz and pasif
core::OrderedJson branchManagerTemplate(); // partly its own keys; has no satis.fiyat_degistirebilir

// Sets module.key to true when the module is an object; a missing module is not created.
void setTemplateRight(core::OrderedJson& permissions, const QString& module, const QString& key);

// The role's template, built once and shared; copy it before changing anything.
const core::OrderedJson& permissionCatalog(PermissionMatrixRole role);

// The key under which the branch-manager template stores a catalogue right, when it has one of its own.
std::optional<QString> branchManagerAlias(const QString& module, const QString& catalogueKey);

} // namespace tarvo::auth
