#pragma once

#include "data/sql.h"

#include <QDateTime>

namespace tarvo::platform {
class Clock;
}

namespace tarvo::accounts {

// The one-off flags of the settings table ("1" = done).
inline constexpr const char* kLegacyMigratedKey = "cari_legacy_migrated";
inline constexpr const char* kSupplierBalanceSyncKey = "cari_supplier_balance_sync_v27";

// The current-account steps run right after opening the database, in this order, each reporting its
// own failure in one logged line and never passing it on: the account history index,
// migrateLegacyCurrentAccounts, syncSupplierAccounts, syncSupplierBalancesOnce.
void runCurrentAccountMigrations(data::Sql& sql, const platform::Clock& clock);

// The index an account's movement history is read from, newest first, without touching the table.
void createCariHistoryIndex(data::Sql& sql);

// Each of the steps below runs in one transaction (a savepoint inside a caller's transaction, which
// goes on after a failed step) and catches its own errors.

// Once: moves the older customers, suppliers and their movements into the current accounts, with the
// flag in the same transaction. Supplier mirrors that already exist (an upgrade makes them first) do
// not count as moved data: they get no second insert, and the supplier's movements only when the
// mirror has none yet. True when there was nothing to do or the move committed.
bool migrateLegacyCurrentAccounts(data::Sql& sql, const QDateTime& now);

// Makes the missing supplier mirrors, then lifts the account sequence to the highest id.
void syncSupplierAccounts(data::Sql& sql, const QDateTime& now);

// Once: every supplier mirror takes minus its supplier's balance; the flag commits with it.
void syncSupplierBalancesOnce(data::Sql& sql);

// Store steps behind the above; they throw.
// Mirror balance = minus the supplier balance (0 when missing), for every supplier-type account whose
// id minus 1000000 names a supplier. The upgrade sets the flag itself after this.
void resyncSupplierMirrorBalances(data::Sql& sql);
// Raises the sqlite_sequence entry of cari_accounts to the table's highest id; never lowers it.
void fixCariAccountSequence(data::Sql& sql);

} // namespace tarvo::accounts
