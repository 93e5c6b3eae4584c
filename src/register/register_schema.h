#pragma once

#include "data/sql.h"
#include "reports/branch_scope.h"

#include <optional>

namespace tarvo::cashregister {

// The indexes the period queries rely on, and the journal's running totals, created when missing
// each time the database opens. They change no table the program's other parts read, so the schema
// version stays as it is. Throws SqlError.
void prepareRegisterSchema(data::Sql& sql);

// What the journal holds in a scope, per side: income less expense, to the kuruş.
struct JournalNet {
    double cash = 0;
    double bank = 0;
};

// The journal's net per side over all its rows in the scope, from the running totals that triggers
// keep beside it: without a day-end the position covers every row ever written, and summing a
// year's rows each time is what the totals spare. Nothing when the totals cannot be trusted (missing,
// or their row count is not the journal's, as after a row replaced with INSERT OR REPLACE, which
// deletes without running delete triggers); the caller then sums the rows. Throws SqlError.
std::optional<JournalNet> journalNetFromTotals(data::Sql& sql, const reports::BranchScope& scope);

} // namespace tarvo::cashregister
