#pragma once

#include "data/schema.h"
#include "data/sql.h"

#include <functional>

namespace tarvo::data {

// The one-off flag the supplier balance step of an upgrade sets itself ("1" = done).
inline constexpr const char* kSupplierBalanceSyncFlag = "cari_supplier_balance_sync_v27";

// What the upgrade needs of other subsystems besides the seeds of SchemaHooks.
struct UpgradeHooks {
    // Makes the missing supplier mirror accounts in its own savepoint and catches its own errors.
    std::function<void(Sql&)> syncSupplierAccounts;
    // Every supplier mirror takes minus its supplier's balance; throws.
    std::function<void(Sql&)> resyncSupplierMirrorBalances;
    // The installation's initial administrator password, asked for only when an administrator could
    // still hold it in plain text.
    std::function<QString()> initialAdminPassword;
};

// Brings a file of version fromVersion (1..50) to the current shape by running every numbered step
// above that version in order, inside the caller's version transaction. The first failing step
// throws an SqlError naming the old version and the step; the caller's rollback then leaves the file
// as it was. Steps that catch their own errors are checked afterwards: when SQLite ended the
// transaction under them, the upgrade fails instead of committing the remaining steps one by one.
void upgradeSchema(Sql& sql, int fromVersion, const SchemaHooks& hooks, const UpgradeHooks& upgradeHooks);

// Points hooks.upgrade at upgradeSchema with the seed hooks as they are now.
void installSchemaUpgrade(SchemaHooks& hooks, UpgradeHooks upgradeHooks);

} // namespace tarvo::data
