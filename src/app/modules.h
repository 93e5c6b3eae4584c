#pragma once

#include "data/database_service.h"

namespace tarvo::app {

class AppContext;

// The subsystems' contributions to the database: first-run seeds, upgrade steps, the steps run right
// after opening and the background maintenance. Each subsystem adds its part here.
data::DatabaseService::Config databaseConfig(AppContext& context);

} // namespace tarvo::app
