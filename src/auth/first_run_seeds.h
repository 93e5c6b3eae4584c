#pragma once

#include "data/schema.h"
#include "data/sql.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace tarvo::auth {

// What a fresh database starts with. Each seed runs on the transaction it is given, does nothing when
// its table already has a row (so the upgrade steps can call them on old files) and throws on
// failure, which rolls the caller's transaction back.

// The first administrator "admin" with the full-access template, who must change the password at the
// first sign-in. The password is asked for only when the administrator is actually added.
void seedFirstAdministrator(data::Sql& sql, const std::function<QString()>& initialAdminPassword, const QDateTime& now);
// Creates hardware_settings when missing and adds the default device row.
void seedHardwareSettingsRow(data::Sql& sql);
// The ten system product categories.
void seedSystemCategories(data::Sql& sql);
// The main branch, named after the company when it has a name, and the setting active_branch_id.
void seedMainBranch(data::Sql& sql, const QDateTime& now);

// Fills the four seed hooks of the schema; the clock is read when a seed runs.
void installFirstRunSeeds(data::SchemaHooks& hooks, std::function<QString()> initialAdminPassword,
    std::shared_ptr<const platform::Clock> clock);

} // namespace tarvo::auth
