#pragma once

#include "data/sql.h"

namespace tarvo::reports {

// The indexes the report queries read through, created at opening when missing. The orders' time
// index and the journal's come from the sale records and the register, which create them too.
void prepareReportsSchema(data::Sql& sql);

} // namespace tarvo::reports
