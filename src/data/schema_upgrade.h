#pragma once

#include "data/schema.h"
#include "data/sql.h"

namespace tarvo::data {

// The one-off flag the supplier balance step of an upgrade sets itself ("1" = done).
inline constexpr const char* kSupplierBalanceSyncFlag = "cari_supplier_balance_sync_v27";

// Brings a file of version fromVersion (1..50) to the current shape by running every numbered step
// above that version in order, inside the caller's version transaction. The first failing step
// throws an SqlError naming the old version and the step; the caller's rollback then leaves the file
// as it was. Steps that catch their own errors are checked afterwards: when SQLite ended the
// transaction under them, the upgrade fails instead of committing the remaining steps one by one.
void upgradeSchema(Sql& sql, int fromVersion, const SchemaHooks& hooks);

// Points hooks.upgrade at upgradeSchema with the other hooks as they are now.
void installSchemaUpgrade(SchemaHooks& hooks);

} // namespace tarvo::data
