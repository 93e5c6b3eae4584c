#pragma once

#include "data/sql.h"

#include <functional>

namespace tarvo::data {

inline constexpr int kSchemaVersion = 51;

// What other subsystems plug into creating and upgrading the database. Every hook runs inside the
// version transaction and throws on failure, which rolls the whole opening back.
struct SchemaHooks {
    std::function<void(Sql&)> seedFirstAdministrator; // right after users and user_logs exist
    std::function<void(Sql&)> seedHardwareSettingsRow; // the default device row (table already created)
    std::function<void(Sql&)> seedSystemCategories; // right after product_categories exists
    std::function<void(Sql&)> seedMainBranch; // right after business_branches exists
    // Brings a file of version 1..50 to the current shape. Without it such a file is refused.
    std::function<void(Sql&, int fromVersion)> upgrade;
};

// Builds every table and index of a fresh database, calling the seed hooks where they belong.
void createSchema(Sql& sql, const SchemaHooks& hooks);

// The version step of the opening: creates, upgrades or leaves alone according to user_version, and
// records the current version. The caller holds the exclusive transaction.
void applySchemaVersion(Sql& sql, const SchemaHooks& hooks);

// Adds a column when PRAGMA table_info does not list it. table, column and definition come from code.
void addColumnIfMissing(Sql& sql, const QString& table, const QString& column, const QString& definition);

// The five later columns of cari_accounts, each added only when missing.
void addCariAccountColumns(Sql& sql);

// Creates the sales screen's product search tables and their triggers when any of them is missing,
// and then notes every product for folding. True when it had to. Outside the fresh schema on purpose.
bool ensureProductSearchSchema(Sql& sql);

// The CREATE statement of one table or index by its name, as a fresh database has it; upgrade steps
// reuse these. Throws std::out_of_range for an unknown name.
const QString& schemaStatement(const QString& name);

// Every table a fresh database has, in creation order (without sqlite_sequence).
const QStringList& schemaTableNames();

} // namespace tarvo::data
