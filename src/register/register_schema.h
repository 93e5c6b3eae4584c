#pragma once

#include "data/sql.h"

namespace tarvo::cashregister {

// The indexes the period queries rely on, created when missing each time the database opens. They
// change no table, so the schema version stays as it is. Throws SqlError.
void prepareRegisterSchema(data::Sql& sql);

} // namespace tarvo::cashregister
